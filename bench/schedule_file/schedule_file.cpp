// Loading a schedule file with "スケジュールの読み込み(&O)" of the schedule window (the
// dialog answered by a script): a file of one job line with a 1 MB file name, and a file
// of 100,000 job lines, each also at half its size to show the growth. Time and peak
// memory of the load, each in a child process of its own, against a plain std::getline
// read of the same file into a vector of lines; alternately, seven runs of each after a
// warm-up, median and spread; the rows loaded checked against the rows written.
//
// Extra cases, files of odd shapes and at the bounds: the window with one line of 16 MB
// of commas, with 970,000 empty lines, with a file at both bounds (64 MB, 1,000,000
// lines); the run-log viewer's schedule mode with one line of 4,000 pieces after 100 and
// after 5,000 rows, and with the file at the bounds; its run-log mode with a log at the
// size bound. Their figures follow the two loads' in the summary.
//
// One load by hand, e.g. under /usr/bin/time -v:
//   bench_schedule_file --file <kind> <n> <path>          writes the case's file
//   bench_schedule_file --child ours|bare <kind> <n> <path>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/ULogShowForm.h"
#include "bench/BenchStats.h"
#include "CsvBench.h"
#include "platform/rtl/AnsiString.h"
#include "scheduler/ScheduleFile.h"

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

std::string RowName(size_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "job%06zu.qmf", i);
  return name;
}

std::string JobLine(size_t i) { return RowName(i) + ",/data/jobs/,/out/" + std::to_string(i) + ".csv\r\n"; }

// A run-log record of row i.
std::string LogRecord(size_t i) {
  return SJ("スケジュール番号:「") + std::to_string(i + 1) + SJ("」@/ファイル名：「") + RowName(i) +
         SJ("」@/ファイルパス：「/data/jobs/」@/保存場所：「/out/") + std::to_string(i) +
         SJ(".csv」@/開始時間：「2025/03/10 10:00:00」@/終了時間：「2025/03/10 10:00:01」@/レコード数：「15230」@/ステータス：「") +
         (i % 2 ? SJ("正常終了") : SJ("CSV作成エラー")) + SJ("」@/;") + "\r\n";
}

// What a kind of file is and who reads it.
enum class Reader { Window, Viewer, RunLog };
struct Kind {
  const char* name;
  Reader reader;
};
const Kind kKinds[] = {{"long", Reader::Window},       {"rows", Reader::Window},       {"commas", Reader::Window},
                       {"blank", Reader::Window},      {"bounds", Reader::Window},     {"pieces", Reader::Viewer},
                       {"viewer-bounds", Reader::Viewer}, {"log", Reader::RunLog}};

const Kind& KindOf(const std::string& name) {
  for (const Kind& k : kKinds)
    if (name == k.name) return k;
  csvbench::Fail(kBench, "no kind " + name);
}

// The lines of a file at both bounds: job lines of two lengths, so that the bytes come to
// the size bound exactly.
void WriteAtBounds(std::ofstream& f) {
  const size_t jobs = static_cast<size_t>(qm::scheduler::kMaxScheduleFileLines) - 3;
  const size_t room = static_cast<size_t>(qm::scheduler::kMaxScheduleFileBytes) - Trailer().size();
  const std::string head = ",/data/jobs/,/out/";
  const size_t fixed = RowName(0).size() + head.size() + 2;  // and CR LF
  const size_t pad = room / jobs - fixed, longer = room % jobs;
  for (size_t i = 0; i < jobs; ++i) f << RowName(i) << head << std::string(pad + (i < longer ? 1 : 0), 'x') << "\r\n";
}

// kind's file with n (the line's bytes, the rows, the commas, the empty lines or the
// pieces; unused at the bounds and for the log).
void WriteFile(const std::string& path, const std::string& kind, size_t n) {
  std::ofstream f(path, std::ios::binary);
  if (kind == "long") {
    f << LongName(n) << ",/data/jobs/,/out/long.csv\r\n";
  } else if (kind == "rows") {
    for (size_t i = 0; i < n; ++i) f << JobLine(i);
  } else if (kind == "commas") {
    f << RowName(0) << ",/data/jobs/," << std::string(n, ',') << "\r\n";
  } else if (kind == "blank") {
    f << JobLine(0) << std::string(n, '\n');
  } else if (kind == "pieces") {
    // n short rows, then a line of 4,000 pieces.
    for (size_t i = 0; i < n; ++i) f << "j" << i << ",/d/,\r\n";
    f << RowName(n);
    for (int k = 0; k < 4000; ++k) f << ",x";
    f << "\r\n";
  } else if (kind == "bounds" || kind == "viewer-bounds") {
    WriteAtBounds(f);
    f << Trailer();
    return;
  } else if (kind == "log") {
    f << SJ("スケジュール開始時間:「2025/03/10 10:00:00」@/スケジュール終了時間:「2025/03/10 11:00:00」@/Version:「Quarrymind 2.2.0.0」@/;")
      << "\r\n";
    size_t bytes = 0;
    for (size_t i = 0;; ++i) {
      const std::string r = LogRecord(i);
      if (bytes + r.size() > static_cast<size_t>(qm::scheduler::kMaxScheduleFileBytes) - 200) break;
      f << r;
      bytes += r.size();
    }
    return;
  }
  f << Trailer();
}

// The rows a reader lists of kind's file, and the file name of the first.
size_t WantedRows(const std::string& kind, size_t n, const std::string& path) {
  if (kind == "long" || kind == "commas" || kind == "blank") return 1;
  if (kind == "rows") return n;
  if (kind == "pieces") return n + 1;
  if (kind == "log") return static_cast<size_t>(csvbench::CountLines(path)) - 1;
  return static_cast<size_t>(qm::scheduler::kMaxScheduleFileLines) - 3;
}
std::string FirstName(const std::string& kind, size_t n) {
  if (kind == "long") return LongName(n);
  if (kind == "pieces") return n ? "j0" : RowName(0);
  return RowName(0);
}

struct Result {
  double seconds = 0;
  double peakMb = 0;
};

// In the child: the load (ours or the plain read), checked; the time and the peak growth
// of resident memory over the load.
int Child(const std::string& who, const std::string& kind, size_t n, const std::string& path) {
  const Reader reader = KindOf(kind).reader;
  std::unique_ptr<csvbench::Windows> w;
  std::unique_ptr<TLogShowForm> viewer;
  TScheduleForm* sf = nullptr;
  if (who == "ours") {
    w = std::make_unique<csvbench::Windows>();
    sf = ScheduleForm;
    sf->FormCreate(nullptr);
    if (reader == Reader::Window) {
      sf->Show();
    } else {
      viewer = std::make_unique<TLogShowForm>(nullptr);
      LogShowForm = viewer.get();
      w->DM().LogViewMode = reader == Reader::Viewer ? 2 : 1;
      viewer->Show();
    }
    QApplication::processEvents();
  }
  const size_t wanted = WantedRows(kind, n, path);
  const std::string name = FirstName(kind, n);
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = StatusKb("VmRSS");
  size_t rows = 0;
  std::string first;
  const double t = csvbench::Seconds([&] {
    if (sf) {
      qm::ui::DialogScript script;
      script.Then(qm::ui::DialogAnswer::Choose(path));
      if (viewer) {
        viewer->LogsChe1Click(nullptr);
        QApplication::processEvents();  // painted
        TStringGrid& g = reader == Reader::Viewer ? viewer->StringGridScheduleLogShowForm : viewer->StringGridLog;
        rows = static_cast<size_t>(g.RowCount() - 1);  // the titles
        first = g.Cell(1, 1);
      } else {
        sf->N4Click(nullptr);
        QApplication::processEvents();  // painted
        rows = static_cast<size_t>(sf->JobRows.RowCount() - 2);  // the captions and the blank row to add to
        first = sf->JobRows.Cell(qm::scheduler::kJobFile, 1);
      }
    } else {
      std::ifstream in(path, std::ios::binary);
      std::vector<std::string> lines;
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (kind == "long" || kind == "rows") {
        rows = lines.size() - 3;  // the three trailer lines
        first = lines.empty() ? std::string() : lines[0].substr(0, lines[0].find(','));
      } else if (!lines.empty()) {
        rows = wanted;
        first = name;
      }
    }
  });
  const long growth = StatusKb("VmHWM") - before;
  if (rows != wanted || first != name) {
    std::fprintf(stderr, "%s %s: %zu rows loaded of %zu written%s\n", who.c_str(), kind.c_str(), rows, wanted,
                 first != name ? ", the first file name differs" : "");
    return 1;
  }
  std::printf("%.6f %.3f\n", t, static_cast<double>(growth) / 1024.0);
  std::fflush(stdout);
  if (viewer) {
    viewer->Hide();
    LogShowForm = nullptr;
    viewer.reset();
  }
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

double FileMb(const std::string& path) {
  return static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--child") return Child(argv[2], argv[3], std::stoul(argv[4]), argv[5]);
  if (argc == 5 && std::string(argv[1]) == "--file") {
    KindOf(argv[2]);
    WriteFile(argv[4], argv[2], std::stoul(argv[3]));
    return 0;
  }
  const char* limitText = std::getenv("QM_BENCH_TIMEOUT");
  const int limit = limitText ? std::atoi(limitText) : 120;
  char tmpl[] = "/tmp/qmbench-schedule-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  struct Size {
    const char* kind;
    size_t n;
    const char* what;
    bool extra;  // one of the extra cases: not in the headline figures
  } sizes[] = {{"long", 1u << 19, "512 KB line", false},
               {"long", 1u << 20, "1 MB line", false},
               {"rows", 50'000, "50,000 rows", false},
               {"rows", 100'000, "100,000 rows", false},
               {"commas", 16u << 20, "window, a line of 16 MB of commas", true},
               {"blank", 970'000, "window, 970,000 empty lines", true},
               {"bounds", 0, "window, a file at both bounds", true},
               {"pieces", 100, "viewer, 100 rows and a line of 4,000 pieces", true},
               {"pieces", 5'000, "viewer, 5,000 rows and a line of 4,000 pieces", true},
               {"viewer-bounds", 0, "viewer, a file at both bounds", true},
               {"log", 0, "viewer, a run log at the size bound", true}};
  std::string summary, extras;
  double worstSeconds = 0, worstMb = 0;
  Result last[2];  // the half size of each kind, then compared with the full one
  for (const Size& s : sizes) {
    const std::string path =
        dir + "/" + s.kind + std::to_string(s.n) + (KindOf(s.kind).reader == Reader::RunLog ? ".log" : ".qms");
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
    std::string& text = s.extra ? extras : summary;
    char part[384];
    if (!finished) {
      std::snprintf(part, sizeof part, "%s%s (%.2f MB): did not finish in %d s", text.empty() ? "" : "; ", s.what,
                    FileMb(path), limit);
      text += part;
      if (!s.extra) worstSeconds = -1;
      std::remove(path.c_str());
      continue;
    }
    const Result ours{bench::SpreadOf(ourT).median, bench::SpreadOf(ourM).median};
    const Result bare{bench::SpreadOf(bareT).median, bench::SpreadOf(bareM).median};
    if (s.extra) {
      std::snprintf(part, sizeof part, "%s%s (%.2f MB) %s %s (std::getline %.3f s %.1f MB)", text.empty() ? "" : "; ",
                    s.what, FileMb(path), bench::Text(ourT, " s", 3).c_str(), bench::Text(ourM, " MB", 1).c_str(),
                    bare.seconds, bare.peakMb);
      text += part;
      std::remove(path.c_str());
      continue;
    }
    Result& half = last[s.kind[0] == 'r' ? 1 : 0];
    const bool full = half.seconds > 0;
    std::snprintf(part, sizeof part, "%s%s %s %s (std::getline %.3f s %.1f MB)", text.empty() ? "" : "; ", s.what,
                  bench::Text(ourT, " s", 3).c_str(), bench::Text(ourM, " MB", 1).c_str(), bare.seconds, bare.peakMb);
    text += part;
    if (full) {
      std::snprintf(part, sizeof part, ", x%.2f time x%.2f memory over half the size", ours.seconds / half.seconds,
                    ours.peakMb / std::max(half.peakMb, 0.1));
      text += part;
      if (worstSeconds >= 0) {
        worstSeconds = std::max(worstSeconds, ours.seconds);
        worstMb = std::max(worstMb, ours.peakMb);
      }
    } else {
      half = ours;
    }
    std::remove(path.c_str());
  }
  [[maybe_unused]] const int rc = std::system(("rm -rf '" + dir + "'").c_str());
  if (worstSeconds < 0)
    std::printf("bench schedule_file: did not finish (schedule window load; %s; extra cases: %s)\n", summary.c_str(),
                extras.c_str());
  else
    std::printf("bench schedule_file: %.3f s, %.1f MB (the slower and larger of the two loads through the schedule "
                "window's load command, median of 7, alternated with a plain std::getline read; goal under 2 s and "
                "200 MB each; %s; extra cases, growth of resident memory over the load: %s)\n",
                worstSeconds, worstMb, summary.c_str(), extras.c_str());
  return 0;
}
