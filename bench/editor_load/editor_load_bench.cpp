// Loads a 50 MB SQL file into the editor (line store, word wrap, Ctrl+End, the paint
// plan of the screen at its end) against reading the same file into a vector of strings
// (std::getline, the CR of each CR LF dropped). Each side runs in a child process of its
// own, so its peak resident memory (getrusage of the child) counts everything it mapped;
// the time is measured in the child. After its timing each child sums the text of the
// lines it holds (the store's wrapped pieces joined into the file's lines), and both
// sides must hold the same number of lines with the same text. Seven rounds, run
// alternately; the median of the rounds' ratios and its spread are reported, with each
// side's median and spread.
// Goals: time within 1.5x the vector read, peak memory within 2x the file size.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchStats.h"
#include "bench/CellMetrics.h"
#include "editor/VekEditModel.h"
#include "editor/VekEditSub.h"
#include "editor/VekKeys.h"
#include "editor/VekPainter.h"

namespace {

std::string MakeFile(const std::filesystem::path& dir) {
  const std::string path = (dir / "big.sql").string();
  std::ofstream out(path, std::ios::binary);
  const std::string kanji = qm::rtl::Utf8ToCp932("社員番号, 氏名 AS ﾌﾘｶﾞﾅ -- 全角　空白");
  const size_t target = 50u * 1024 * 1024;
  size_t written = 0;
  for (unsigned i = 0; written < target; ++i) {
    std::string line;
    switch (i % 5) {
      case 0: line = "SELECT " + kanji; break;
      case 1: line = "  FROM table_" + std::to_string(i) + " t"; break;
      case 2: line = " WHERE t.id = " + std::to_string(i * 7) + "\tAND t.name LIKE '%http://example.jp/%'"; break;
      case 3: line = ""; break;
      default: line = std::string(i % 97, 'x') + ";"; break;
    }
    line += "\r\n";
    out << line;
    written += line.size();
  }
  return path;
}

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// A checksum of lines (FNV-1a, 64 bits): their bytes, each line ended by a mark of its
// own, so that a line's text may be added in pieces.
struct LineSum {
  unsigned long long h = 1469598103934665603ULL;
  size_t lines = 0;
  void Add(std::string_view s) {
    unsigned long long x = h;
    for (const char c : s) x = (x ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    h = x;
  }
  void End() {
    h = (h ^ 0x100) * 1099511628211ULL;
    ++lines;
  }
};

// The baseline: what a plain reader of CR LF lines would do.
std::vector<std::string> LoadVector(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

LineSum SumOf(const std::vector<std::string>& lines) {
  LineSum sum;
  for (const std::string& l : lines) {
    sum.Add(l);
    sum.End();
  }
  return sum;
}

// The file's lines as the store holds them: a piece without a terminator is continued by
// the next; the empty last line after the file's last line break is none of the file's.
LineSum SumOf(const TVekStrings& store) {
  LineSum sum;
  const int n = store.Count();
  bool open = false;
  for (int i = 0; i < n; ++i) {
    std::string_view v = store.View(i);
    const bool ends = HasLineTerminator(v);
    if (ends) v.remove_suffix(2);
    if (i == n - 1 && !open && v.empty()) break;
    sum.Add(v);
    open = !ends;
    if (ends) sum.End();
  }
  if (open) sum.End();
  return sum;
}

// The editor's path: the store reads the file, the view wraps it, Ctrl+End goes to
// the end and the view paints it. False unless the last line is in view and painted.
bool LoadStore(TVekEditModel& model, const std::string& path) {
  model.ResizeView(1200, 800);
  model.SetShowLineNumber(true);
  model.CreateView();
  model.Lines().LoadFromFile(path);
  model.UpdateView();
  model.CtrlDown = true;
  model.KeyDown(vek::vkEnd);
  model.CtrlDown = false;
  TVekPaintPlan plan;
  TVekPainter(model, plan).PaintAll();
  const int last = model.Lines().Count() - 1;
  // The last line is in view and painted.
  return model.CaretLine == last && model.TopLine > 0 && model.LastVisibleLine() == last &&
         std::any_of(plan.Ops.begin(), plan.Ops.end(), [&](const TPaintOp& op) { return op.Line == last; });
}

struct Run {
  double seconds = 0;
  double peakMb = 0;  // of the child, less an idle child's
  size_t lines = 0;  // of the file, as the side holds them
  size_t pieces = 0;  // the store's lines (the file's, wrapped)
  unsigned long long sum = 0;  // of the lines' text
  bool ok = false;
};

// Runs one side in a child: the child writes its time, its lines and their sum to a pipe.
Run InChild(const char* self, const char* side, const std::string& path) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    execl(self, self, "--child", side, path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char buf[256] = {};
  ssize_t n = 0, got = 0;
  while ((n = read(fds[0], buf + got, sizeof buf - 1 - static_cast<size_t>(got))) > 0) got += n;
  close(fds[0]);
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  Run r;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         std::sscanf(buf, "%lf %zu %zu %llx", &r.seconds, &r.lines, &r.pieces, &r.sum) == 4;
  r.peakMb = static_cast<double>(ru.ru_maxrss) / 1024.0;  // kilobytes on Linux
  return r;
}

int Child(const char* side, const char* path) {
  if (std::strcmp(side, "idle") == 0) {
    std::printf("0 0 0 0\n");
    return 0;
  }
  if (std::strcmp(side, "store") == 0) {
    CellMetrics metrics;
    TVekEditModel model(metrics);
    const auto t0 = Clock::now();
    const bool atEnd = LoadStore(model, path);
    const double s = Seconds(t0, Clock::now());
    const LineSum sum = SumOf(model.Lines());
    std::printf("%.6f %zu %d %llx\n", s, sum.lines, model.Lines().Count(), sum.h);
    return atEnd ? 0 : 1;
  }
  const auto t0 = Clock::now();
  const std::vector<std::string> lines = LoadVector(path);
  const double s = Seconds(t0, Clock::now());
  const LineSum sum = SumOf(lines);
  std::printf("%.6f %zu %zu %llx\n", s, sum.lines, lines.size(), sum.h);
  return lines.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return Child(argv[2], argv[3]);
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  std::string tmpl = (std::filesystem::temp_directory_path() / "qm_bench_editor_load_XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  const std::filesystem::path dir = tmpl;
  const std::string path = MakeFile(dir);
  const double fileMb = static_cast<double>(std::filesystem::file_size(path)) / 1048576.0;

  bool ok = true;
  const Run idle = InChild(self.c_str(), "idle", path);
  std::vector<double> vt, vm, st, sm;
  size_t vecLines = 0, storeLines = 0, storePieces = 0;
  bool same = true;  // every run's lines and text the first vector read's
  const Run want = InChild(self.c_str(), "vector", path);  // warm-up of both
  InChild(self.c_str(), "store", path);
  ok = want.ok;
  for (int round = 0; round < bench::kRuns; ++round) {
    const Run v = InChild(self.c_str(), "vector", path);
    const Run s = InChild(self.c_str(), "store", path);
    ok = ok && v.ok && s.ok;
    for (const Run* run : {&v, &s}) same = same && run->lines == want.lines && run->sum == want.sum;
    vt.push_back(v.seconds), vm.push_back(v.peakMb - idle.peakMb), vecLines = v.lines;
    st.push_back(s.seconds), sm.push_back(s.peakMb - idle.peakMb), storeLines = s.lines, storePieces = s.pieces;
  }
  std::filesystem::remove_all(dir);

  const bench::Spread r = bench::SpreadOf(bench::PairRatios(st, vt));
  const double vecMem = bench::SpreadOf(vm).median, storeMem = bench::SpreadOf(sm).median;
  const double timeRatio = r.median;
  const double memRatio = storeMem / fileMb;
  std::printf(
      "bench editor_load: %.2f (store time / vector time, median of %d alternated pairs, pairs %.2f-%.2f, goal 1.50; "
      "store peak memory %.2fx the %.1f MB file, goal 2.00, vector %.2fx; store %s %.1f MB, vector %s %.1f MB; "
      "%zu lines on both, %s; the store's %zu lines once wrapped)\n",
      timeRatio, bench::kRuns, r.lo, r.hi, memRatio, fileMb, vecMem / fileMb, bench::Text(st, " s", 3).c_str(),
      storeMem, bench::Text(vt, " s", 3).c_str(), vecMem, storeLines,
      same ? "the same text (checksum of every line)" : "TEXT DIFFERS", storePieces);
  if (!ok) std::fprintf(stderr, "bench editor_load: a child failed\n");
  if (!same)
    std::fprintf(stderr, "bench editor_load: the store holds %zu lines, the vector %zu, or their text differs\n",
                 storeLines, vecLines);
  return ok && same && timeRatio <= 1.5 && memRatio <= 2.0 ? 0 : 1;
}
