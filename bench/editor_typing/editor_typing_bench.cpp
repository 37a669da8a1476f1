// Types 10,000 characters one by one at the end of a 1,000,000-line text with word
// wrap on, then re-wraps the whole text at a new column; the re-wrap is set against a
// plain split of the same text into lines in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/CellMetrics.h"
#include "editor/VekEditModel.h"
#include "editor/VekEditSub.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::string MakeText() {
  const std::string kanji = qm::rtl::Utf8ToCp932("社員番号, 氏名 AS ﾌﾘｶﾞﾅ -- 全角　空白");
  std::string text;
  text.reserve(70u * 1000000u);
  for (unsigned i = 0; i < 1000000; ++i) {
    switch (i % 4) {
      case 0: text += "SELECT " + kanji + " FROM t" + std::to_string(i); break;
      case 1: text += "\tWHERE t.id = " + std::to_string(i * 7) + " AND t.name LIKE '%http://example.jp/%' OR 1=1"; break;
      case 2: break;
      default: text += std::string(i % 150, 'x') + ";"; break;
    }
    if (i + 1 < 1000000) text += "\r\n";
  }
  return text;
}

// The baseline: the same text cut into lines, nothing more.
size_t PlainSplit(const std::string& text, std::vector<std::string>& out) {
  out.clear();
  size_t start = 0;
  for (;;) {
    size_t p = text.find("\r\n", start);
    if (p == std::string::npos) {
      out.push_back(text.substr(start));
      return out.size();
    }
    out.push_back(text.substr(start, p + 2 - start));
    start = p + 2;
  }
}

}  // namespace

int main() {
  const std::string text = MakeText();
  CellMetrics metrics;
  TVekEditModel model(metrics);
  model.ResizeView(1200, 800);
  model.SetText(text);
  model.CaretTextEnd();

  const std::string typed = "SELECT name FROM employees WHERE id = 42 ";
  double worstKey = 0;
  auto t0 = Clock::now();
  for (int i = 0; i < 10000; ++i) {
    auto k0 = Clock::now();
    model.TypeChar(static_cast<unsigned char>(typed[static_cast<size_t>(i) % typed.size()]));
    worstKey = std::max(worstKey, Seconds(k0, Clock::now()));
  }
  const double perKey = Seconds(t0, Clock::now()) / 10000;

  double rewrap = 1e9, split = 1e9;
  size_t pieces = 0, lines = 0;
  std::vector<std::string> plain;
  for (int round = 0; round < 3; ++round) {
    auto a = Clock::now();
    lines = PlainSplit(text, plain);
    auto b = Clock::now();
    model.SetColumn(round % 2 == 0 ? 60 : 72);
    auto c = Clock::now();
    pieces = static_cast<size_t>(model.Lines().Count());
    split = std::min(split, Seconds(a, b));
    rewrap = std::min(rewrap, Seconds(b, c));
  }
  const bool ok = perKey < 0.001 && model.GetText().size() == text.size() + 10000;
  std::printf(
      "bench editor_typing: %.2f (full re-wrap time / plain split time; re-wrap %.3f s to %zu pieces, split %.3f s "
      "of %zu lines; keystroke %.1f us mean, %.1f us worst, limit 1000 us)\n",
      rewrap / split, rewrap, pieces, split, lines, perKey * 1e6, worstKey * 1e6);
  return ok ? 0 : 1;
}
