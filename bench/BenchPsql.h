#pragma once
// One psql session kept open for a benchmark's runs, so that the peer works on a warm
// connection as the program does: each command is sent on its standard input and its
// time is psql's own (\timing), read from its output with every other line.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace bench {

class WarmPsql {
 public:
  explicit WarmPsql(std::string bench) : bench_(std::move(bench)) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) Fail("pipe failed");
    const char* port = std::getenv("QM_PG_PORT");
    const char* user = std::getenv("QM_TEST_DB_USER");
    const char* db = std::getenv("QM_TEST_DB_NAME");
    const char* password = std::getenv("QM_TEST_DB_PASSWORD");
    pid_ = fork();
    if (pid_ < 0) Fail("fork failed");
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      // The password goes through the environment, never the command line.
      if (password) setenv("PGPASSWORD", password, 1);
      execlp("psql", "psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p", port ? port : "55432", "-U",
             user ? user : "qmtest", "-d", db ? db : "qmtest", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    // Not handed to the benchmark's own children: psql must see its input end with us.
    fcntl(to_, F_SETFD, FD_CLOEXEC);
    fcntl(from_, F_SETFD, FD_CLOEXEC);
    signal(SIGPIPE, SIG_IGN);
    Run("SELECT 1;");  // logged in before the first timed command
  }
  ~WarmPsql() {
    close(to_);
    close(from_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  WarmPsql(const WarmPsql&) = delete;
  WarmPsql& operator=(const WarmPsql&) = delete;

  // Seconds psql took for command (one line: SQL ended by ';', or a backslash command);
  // every line it wrote other than its time goes to sink.
  double Run(const std::string& command, const std::function<void(const std::string&)>& sink = nullptr) {
    const std::string text = "\\timing on\n" + command + "\n\\echo " + kMark + "\n";
    if (write(to_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) Fail("psql ended");
    double ms = -1;
    std::string line;
    while (ReadLine(line)) {
      if (line == kMark) {
        if (ms < 0) Fail("psql gave no time for: " + command);
        return ms / 1000.0;
      }
      if (line.rfind("Time: ", 0) == 0) ms = std::strtod(line.c_str() + 6, nullptr);
      else if (sink) sink(line);
    }
    Fail("psql ended during: " + command);
  }

 private:
  static constexpr const char* kMark = "@@qm-bench-done@@";

  [[noreturn]] void Fail(const std::string& why) const {
    std::fprintf(stderr, "bench %s: %s\n", bench_.c_str(), why.c_str());
    std::exit(1);
  }

  bool ReadLine(std::string& line) {
    line.clear();
    for (;;) {
      if (at_ == end_) {
        const ssize_t n = read(from_, buf_, sizeof buf_);
        if (n <= 0) return false;
        at_ = 0;
        end_ = static_cast<size_t>(n);
      }
      const char* start = buf_ + at_;
      const void* nl = memchr(start, '\n', end_ - at_);
      if (nl) {
        const size_t len = static_cast<size_t>(static_cast<const char*>(nl) - start);
        line.append(start, len);
        at_ += len + 1;
        return true;
      }
      line.append(start, end_ - at_);
      at_ = end_;
    }
  }

  std::string bench_;
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  char buf_[1 << 16];
  size_t at_ = 0, end_ = 0;
};

}  // namespace bench
