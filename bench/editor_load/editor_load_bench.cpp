// Loads a 50 MB SQL file into the editor's line store and builds the paint plan of
// one screen at its end, against reading the same file into a vector of strings.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/CellMetrics.h"
#include "editor/VekEditModel.h"
#include "editor/VekEditSub.h"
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

size_t HeapInUse() { return mallinfo2().uordblks; }

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Result {
  double seconds;
  size_t bytes;
  size_t lines;
};

Result RunVector(const std::string& path) {
  malloc_trim(0);
  size_t before = HeapInUse();
  auto t0 = Clock::now();
  std::vector<std::string> lines;
  {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
  }
  auto t1 = Clock::now();
  return {Seconds(t0, t1), HeapInUse() - before, lines.size()};
}

Result RunStore(const std::string& path) {
  malloc_trim(0);
  size_t before = HeapInUse();
  auto t0 = Clock::now();
  CellMetrics metrics;
  TVekEditModel model(metrics);
  model.ResizeView(1200, 800);
  model.SetShowLineNumber(true);
  model.CreateView();
  model.Lines().LoadFromFile(path);
  model.UpdateView();
  model.TopLine = model.MaxTopLine;
  model.UpdateView();
  TVekPaintPlan plan;
  TVekPainter(model, plan).PaintAll();
  auto t1 = Clock::now();
  size_t bytes = HeapInUse() - before;
  if (plan.Ops.empty()) std::fprintf(stderr, "empty paint plan\n");
  return {Seconds(t0, t1), bytes, static_cast<size_t>(model.Lines().Count())};
}

}  // namespace

int main() {
  auto dir = std::filesystem::temp_directory_path() / ("qm_bench_editor_load_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = MakeFile(dir);

  double vecTime = 1e9, storeTime = 1e9;
  size_t vecBytes = 0, storeBytes = 0, vecLines = 0, storeLines = 0;
  for (int round = 0; round < 3; ++round) {
    Result v = RunVector(path);
    Result s = RunStore(path);
    vecTime = std::min(vecTime, v.seconds);
    storeTime = std::min(storeTime, s.seconds);
    vecBytes = v.bytes;
    storeBytes = s.bytes;
    vecLines = v.lines;
    storeLines = s.lines;
  }
  std::filesystem::remove_all(dir);

  const double timeRatio = storeTime / vecTime;
  const double memRatio = static_cast<double>(storeBytes) / static_cast<double>(vecBytes);
  std::printf(
      "bench editor_load: %.2f (store time / vector time; memory ratio %.2f; store %.3f s %.1f MB %zu lines, "
      "vector %.3f s %.1f MB %zu lines; limit 2.00 each)\n",
      timeRatio, memRatio, storeTime, storeBytes / 1048576.0, storeLines, vecTime, vecBytes / 1048576.0, vecLines);
  return timeRatio <= 2.0 && memRatio <= 2.0 ? 0 : 1;
}
