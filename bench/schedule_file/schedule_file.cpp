// Loading a schedule file with "スケジュールの読み込み(&O)" of the schedule window (the
// dialog answered by a script): a file of one job line with a 1 MB file name, and a file
// of 100,000 job lines, each also at half its size to show the growth. Time and peak
// memory of the load, each in a child process of its own, against a plain std::getline
// read of the same file into a vector of lines; alternately, median of three after a
// warm-up; the rows loaded checked against the rows written.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/BenchStats.h"
#include "CsvBench.h"
#include "platform/rtl/AnsiString.h"

namespace {

const char* kBench = "schedule_file";

long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0 && line[std::string(key).size()] == ':') return std::stol(line.substr(line.find(':') + 1));
  return -1;
}

std::string Trailer() {
  return SJ(" /* ここから下はフォーマット設定です。変更しないでください。*/  ") + "\r\n /* ERRCHECK= 1\r\n" +
         SJ(" /* ここから上はフォーマット設定です。変更しないでください。*/  ") + "\r\n";
}

// The file name of the long line: Japanese text (trail bytes "\" and "@" among it).
std::string LongName(size_t bytes) {
  const std::string unit = SJ("売上ソ集計ァ") + "x";
  std::string s;
  while (s.size() < bytes) s += unit;
  return s.substr(0, bytes - bytes % unit.size()) + ".qmf";
}

std::string RowName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "job%06d.qmf", i);
  return name;
}

// kind "long" or "rows", n the line's bytes or the rows.
void WriteFile(const std::string& path, const std::string& kind, size_t n) {
  std::ofstream f(path, std::ios::binary);
  if (kind == "long") {
    f << LongName(n) << ",/data/jobs/,/out/long.csv\r\n";
  } else {
    for (size_t i = 0; i < n; ++i) f << RowName(static_cast<int>(i)) << ",/data/jobs/,/out/" << i << ".csv\r\n";
  }
  f << Trailer();
}

struct Result {
  double seconds = 0;
  double peakMb = 0;
};

// In the child: the load (ours or the plain read), checked; the time and the peak growth
// of resident memory over the load.
int Child(const std::string& who, const std::string& kind, size_t n, const std::string& path) {
  std::unique_ptr<csvbench::Windows> w;
  TScheduleForm* sf = nullptr;
  if (who == "ours") {
    w = std::make_unique<csvbench::Windows>();
    sf = ScheduleForm;
    sf->FormCreate(nullptr);
    sf->Show();
    QApplication::processEvents();
  }
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = StatusKb("VmRSS");
  size_t rows = 0;
  std::string first;
  const double t = csvbench::Seconds([&] {
    if (sf) {
      qm::ui::DialogScript script;
      script.Then(qm::ui::DialogAnswer::Choose(path));
      sf->N4Click(nullptr);
      QApplication::processEvents();  // painted
      rows = static_cast<size_t>(sf->JobRows.RowCount() - 2);  // the captions and the blank row to add to
      first = sf->JobRows.Cell(qm::scheduler::kJobFile, 1);
    } else {
      std::ifstream in(path, std::ios::binary);
      std::vector<std::string> lines;
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      rows = lines.size() - 3;  // the three trailer lines
      first = lines.empty() ? std::string() : lines[0].substr(0, lines[0].find(','));
    }
  });
  const long growth = StatusKb("VmHWM") - before;
  const size_t wanted = kind == "long" ? 1 : n;
  const std::string name = kind == "long" ? LongName(n) : RowName(0);
  if (rows != wanted || first != name) {
    std::fprintf(stderr, "%s %s: %zu rows loaded of %zu written%s\n", who.c_str(), kind.c_str(), rows, wanted,
                 first != name ? ", the first file name differs" : "");
    return 1;
  }
  std::printf("%.6f %.3f\n", t, static_cast<double>(growth) / 1024.0);
  std::fflush(stdout);
  if (sf) sf->Hide();
  w.reset();
  qm::ui::ShutdownQtApplication();
  return 0;
}

// Runs this program as a child for one load; false when it did not end within limit s.
bool RunChild(const char* self, const std::string& who, const std::string& kind, size_t n, const std::string& path,
              int limit, Result& r) {
  int fds[2];
  if (pipe(fds) != 0) csvbench::Fail(kBench, "pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    const std::string count = std::to_string(n);
    execl(self, self, "--child", who.c_str(), kind.c_str(), count.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  int status = 0;
  bool ended = false;
  for (int waited = 0; waited < limit * 10; ++waited) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    usleep(100000);
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    close(fds[0]);
    return false;
  }
  char out[128] = {};
  const ssize_t got = read(fds[0], out, sizeof out - 1);
  close(fds[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got <= 0 || std::sscanf(out, "%lf %lf", &r.seconds, &r.peakMb) != 2)
    csvbench::Fail(kBench, who + " " + kind + ": the load failed");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--child") return Child(argv[2], argv[3], std::stoul(argv[4]), argv[5]);
  const char* limitText = std::getenv("QM_BENCH_TIMEOUT");
  const int limit = limitText ? std::atoi(limitText) : 120;
  char tmpl[] = "/tmp/qmbench-schedule-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  struct Size {
    const char* kind;
    size_t n;
    const char* what;
  } sizes[] = {{"long", 1u << 19, "512 KB line"}, {"long", 1u << 20, "1 MB line"},
               {"rows", 50'000, "50,000 rows"},   {"rows", 100'000, "100,000 rows"}};
  std::string summary;
  double worstSeconds = 0, worstMb = 0;
  Result last[2];  // the half size of each kind, then compared with the full one
  for (const Size& s : sizes) {
    const std::string path = dir + "/" + s.kind + std::to_string(s.n) + ".qms";
    WriteFile(path, s.kind, s.n);
    std::vector<double> ourT, ourM, bareT, bareM;
    bool finished = true;
    for (int round = 0; round <= bench::kRuns && finished; ++round) {
      Result o, b;
      finished = RunChild(argv[0], "ours", s.kind, s.n, path, limit, o);
      if (!finished) break;
      RunChild(argv[0], "bare", s.kind, s.n, path, limit, b);
      if (round == 0) continue;  // warm-up
      ourT.push_back(o.seconds);
      ourM.push_back(o.peakMb);
      bareT.push_back(b.seconds);
      bareM.push_back(b.peakMb);
    }
    char part[256];
    if (!finished) {
      std::snprintf(part, sizeof part, "%s%s: did not finish in %d s", summary.empty() ? "" : "; ", s.what, limit);
      summary += part;
      worstSeconds = -1;
      continue;
    }
    const Result ours{bench::SpreadOf(ourT).median, bench::SpreadOf(ourM).median};
    const Result bare{bench::SpreadOf(bareT).median, bench::SpreadOf(bareM).median};
    Result& half = last[s.kind[0] == 'r' ? 1 : 0];
    const bool full = half.seconds > 0;
    std::snprintf(part, sizeof part, "%s%s %s %s (std::getline %.3f s %.1f MB)", summary.empty() ? "" : "; ", s.what,
                  bench::Text(ourT, " s", 3).c_str(), bench::Text(ourM, " MB", 1).c_str(), bare.seconds, bare.peakMb);
    summary += part;
    if (full) {
      std::snprintf(part, sizeof part, ", x%.2f time x%.2f memory over half the size", ours.seconds / half.seconds,
                    ours.peakMb / std::max(half.peakMb, 0.1));
      summary += part;
      if (worstSeconds >= 0) {
        worstSeconds = std::max(worstSeconds, ours.seconds);
        worstMb = std::max(worstMb, ours.peakMb);
      }
    } else {
      half = ours;
    }
  }
  [[maybe_unused]] const int rc = std::system(("rm -rf '" + dir + "'").c_str());
  if (worstSeconds < 0)
    std::printf("bench schedule_file: did not finish (schedule window load; %s)\n", summary.c_str());
  else
    std::printf("bench schedule_file: %.3f s, %.1f MB (the slower and larger of the two loads through the schedule "
                "window's load command, median of 7, alternated with a plain std::getline read; goal under 2 s and "
                "200 MB each; %s)\n",
                worstSeconds, worstMb, summary.c_str());
  return 0;
}
