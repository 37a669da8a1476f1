// Loads a 50 MB SQL file into the editor (line store, word wrap, Ctrl+End, the paint
// plan of the screen at its end) against reading the same file into a vector of strings.
// Each side runs in a child process of its own, so its peak resident memory
// (getrusage of the child) counts everything it mapped; the time is measured in the
// child. Seven rounds, run alternately; the median of the rounds' ratios and its spread
// are reported, with each side's median and spread.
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

// The baseline: what a plain reader of the lines would do.
size_t LoadVector(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines.size();
}

// The editor's path: the store reads the file, the view wraps it, Ctrl+End goes to
// the end and the view paints it.
size_t LoadStore(const std::string& path) {
  CellMetrics metrics;
  TVekEditModel model(metrics);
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
  const bool atEnd = model.CaretLine == last && model.TopLine > 0 && model.LastVisibleLine() == last &&
                     std::any_of(plan.Ops.begin(), plan.Ops.end(), [&](const TPaintOp& op) { return op.Line == last; });
  if (!atEnd) return 0;
  return static_cast<size_t>(model.Lines().Count());
}

struct Run {
  double seconds = 0;
  double peakMb = 0;  // of the child, less an idle child's
  size_t lines = 0;
  bool ok = false;
};

// Runs one side in a child: the child writes its time and line count to a pipe.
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
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::sscanf(buf, "%lf %zu", &r.seconds, &r.lines) == 2;
  r.peakMb = static_cast<double>(ru.ru_maxrss) / 1024.0;  // kilobytes on Linux
  return r;
}

int Child(const char* side, const char* path) {
  if (std::strcmp(side, "idle") == 0) {
    std::printf("0 0\n");
    return 0;
  }
  const auto t0 = Clock::now();
  const size_t lines = std::strcmp(side, "store") == 0 ? LoadStore(path) : LoadVector(path);
  const double s = Seconds(t0, Clock::now());
  std::printf("%.6f %zu\n", s, lines);
  return lines > 0 ? 0 : 1;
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
  size_t vecLines = 0, storeLines = 0;
  InChild(self.c_str(), "vector", path);  // warm-up of both
  InChild(self.c_str(), "store", path);
  for (int round = 0; round < bench::kRuns; ++round) {
    const Run v = InChild(self.c_str(), "vector", path);
    const Run s = InChild(self.c_str(), "store", path);
    ok = ok && v.ok && s.ok;
    vt.push_back(v.seconds), vm.push_back(v.peakMb - idle.peakMb), vecLines = v.lines;
    st.push_back(s.seconds), sm.push_back(s.peakMb - idle.peakMb), storeLines = s.lines;
  }
  std::filesystem::remove_all(dir);
  // Every line of the file is a line of the store (plus the empty last one), or more
  // once long lines are wrapped.
  ok = ok && storeLines >= vecLines;

  const bench::Spread r = bench::SpreadOf(bench::PairRatios(st, vt));
  const double vecMem = bench::SpreadOf(vm).median, storeMem = bench::SpreadOf(sm).median;
  const double timeRatio = r.median;
  const double memRatio = storeMem / fileMb;
  std::printf(
      "bench editor_load: %.2f (store time / vector time, median of %d alternated pairs, pairs %.2f-%.2f, goal 1.50; "
      "store peak memory %.2fx the %.1f MB file, goal 2.00, vector %.2fx; store %s %.1f MB %zu lines, vector %s "
      "%.1f MB %zu lines)\n",
      timeRatio, bench::kRuns, r.lo, r.hi, memRatio, fileMb, vecMem / fileMb, bench::Text(st, " s", 3).c_str(),
      storeMem, storeLines, bench::Text(vt, " s", 3).c_str(), vecMem, vecLines);
  if (!ok) std::fprintf(stderr, "editor_load: a child failed or lines were lost\n");
  return ok && timeRatio <= 1.5 && memRatio <= 2.0 ? 0 : 1;
}
