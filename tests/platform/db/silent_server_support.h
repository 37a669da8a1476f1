// A server that takes connections and never answers, as one whose postmaster is
// stopped: a loopback socket that listens (the kernel completes each connection) and
// never reads. Data sources of both drivers can be pointed at it.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qm::test {

class SilentServer {
 public:
  static constexpr const char* kPg = "QmSilentPg";
  static constexpr const char* kMaria = "QmSilentMaria";

  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      Close();
      return;
    }
    port_ = ntohs(a.sin_port);
  }
  ~SilentServer() {
    Close();
    if (!saved_.empty()) setenv("ODBCINI", saved_.c_str(), 1);
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  bool Listening() const { return fd_ >= 0; }
  int Port() const { return port_; }
  // Stops listening: connections still waiting are reset, so a login waiting on them ends.
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  // The user's data sources and kPg and kMaria on this server, and the sections of
  // extra, in a private copy the driver manager reads from now on (before this process's
  // first connection).
  void AddDataSources(const std::string& extra = "") {
    const char* ini = std::getenv("ODBCINI");
    saved_ = ini ? ini : "";
    std::ostringstream text;
    if (ini) text << std::ifstream(ini).rdbuf();
    const std::string db = std::getenv("QM_TEST_DB_NAME") ? std::getenv("QM_TEST_DB_NAME") : "qmtest";
    text << "\n[" << kPg << "]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=" << port_
         << "\nDatabase=" << db << "\n\n[" << kMaria << "]\nDriver=MySQL (MariaDB Connector)\nServer=127.0.0.1\nPort="
         << port_ << "\nDatabase=" << db << "\n\n" << extra;
    char tmpl[] = "/tmp/qm-silent-XXXXXX";
    dir_ = mkdtemp(tmpl);
    const std::string path = dir_ + "/user.ini";
    std::ofstream(path) << text.str();
    setenv("ODBCINI", path.c_str(), 1);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::string saved_, dir_;
};

}  // namespace qm::test
