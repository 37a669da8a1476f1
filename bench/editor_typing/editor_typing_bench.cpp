// Keystrokes through the real editor widget (key event, model, repaint of the
// offscreen window), at the end, the middle and the start of a 1,000,000-line and a
// 4,000,000-line wrapped text and at the end of a 1 MB single wrapped line, each
// without and with a selection in view. Each case runs three rounds; the median
// round's mean and p99 and the worst keystroke of all rounds are reported. Goals:
// p99 under 1 ms, worst under 16 ms (one frame). The full re-wrap of the
// 1,000,000-line text is set against a plain split of the same text, as a side figure.
// An argument runs only the cases whose name holds it (for profiling); the ratio
// line is printed for a full run only.
#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchStats.h"
#include "editor/VekEdit.h"
#include "editor/VekEditSub.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::string MakeText(unsigned lines) {
  const std::string kanji = qm::rtl::Utf8ToCp932("社員番号, 氏名 AS ﾌﾘｶﾞﾅ -- 全角　空白");
  std::string text;
  text.reserve(60u * lines);
  for (unsigned i = 0; i < lines; ++i) {
    switch (i % 4) {
      case 0: text += "SELECT " + kanji + " FROM t" + std::to_string(i); break;
      case 1: text += "\tWHERE t.id = " + std::to_string(i * 7) + " AND t.name LIKE '%http://example.jp/%' OR 1=1"; break;
      case 2: break;
      default: text += std::string(i % 150, 'x') + ";"; break;
    }
    if (i + 1 < lines) text += "\r\n";
  }
  return text;
}

// One logical line of about 1 MB: words, blanks and a link now and then.
std::string MakeLongLine() {
  std::string line;
  line.reserve(1u << 20);
  for (unsigned i = 0; line.size() < (1u << 20); ++i)
    line += (i % 50 == 0 ? "see http://example.jp/doc/" + std::to_string(i) + " " : "word" + std::to_string(i) + " ");
  return line;
}

// The plain split the full re-wrap is set against.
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

void Send(TVekEdit& edit, int key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(&edit, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(&edit, &release);
}

struct Stats {
  double mean = 0, p99 = 0, worst = 0;
};

Stats Summarise(std::vector<double> t) {
  Stats s;
  if (t.empty()) return s;
  std::sort(t.begin(), t.end());
  double sum = 0;
  for (double v : t) sum += v;
  s.mean = sum / static_cast<double>(t.size());
  s.p99 = t[std::min(t.size() - 1, static_cast<size_t>(static_cast<double>(t.size()) * 0.99))];
  s.worst = t.back();
  return s;
}

// One keystroke: the event and the repaint it asked for, as the event loop runs them.
double Keystroke(TVekEdit& edit, int key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  const auto t0 = Clock::now();
  Send(edit, key, text, mods);
  QApplication::processEvents();
  return Seconds(t0, Clock::now());
}

struct Case {
  std::string name;
  Stats stats;
};

// Three rounds of keystrokes; the median round by p99, the worst of all.
template <class Round>
Case Measure(const std::string& name, Round round) {
  std::vector<Stats> rounds;
  double worst = 0;
  for (int r = 0; r < 3; ++r) {
    std::vector<double> times;
    round(times);
    rounds.push_back(Summarise(times));
    worst = std::max(worst, rounds.back().worst);
  }
  std::sort(rounds.begin(), rounds.end(), [](const Stats& a, const Stats& b) { return a.p99 < b.p99; });
  Case c{name, rounds[1]};
  c.stats.worst = worst;
  std::printf("  %-36s mean %7.1f us  p99 %7.1f us  worst %8.1f us\n", c.name.c_str(), c.stats.mean * 1e6,
              c.stats.p99 * 1e6, c.stats.worst * 1e6);
  std::fflush(stdout);
  return c;
}

const QString kTyped = QStringLiteral("SELECT name FROM employees WHERE id = 42 ");
constexpr int kKeys = 400;

// Types kKeys characters at the caret, then removes them again with Backspace, so
// every round starts from the same text.
void TypeAndTakeBack(TVekEdit& edit, std::vector<double>& times) {
  for (int i = 0; i < kKeys; ++i) {
    const QString ch = kTyped.mid(i % kTyped.size(), 1);
    times.push_back(Keystroke(edit, ch == " " ? Qt::Key_Space : Qt::Key_A, ch));
  }
  for (int i = 0; i < kKeys; ++i) times.push_back(Keystroke(edit, Qt::Key_Backspace, QString()));
}

// With a selection in view: one character typed first, then Shift+Left selects it
// and typing replaces it, both keystrokes measured; Backspace takes it back.
void SelectAndReplace(TVekEdit& edit, std::vector<double>& times) {
  Keystroke(edit, Qt::Key_X, QStringLiteral("x"));
  for (int i = 0; i < kKeys; ++i) {
    times.push_back(Keystroke(edit, Qt::Key_Left, QString(), Qt::ShiftModifier));
    times.push_back(Keystroke(edit, Qt::Key_X, QStringLiteral("x")));
  }
  Keystroke(edit, Qt::Key_Backspace, QString());
}

const char* g_only = nullptr;  // run only the cases whose name holds it
bool Wanted(const std::string& name) { return !g_only || name.find(g_only) != std::string::npos; }

// Each case types at its place after the caret was put there; the text must come
// back unchanged.
struct Place {
  std::string name;
  int line;  // -1: the end of the text (Ctrl+End)
};

bool PlaceCases(TVekEdit& edit, const std::string& text, const std::string& size, const std::vector<Place>& places,
                std::vector<Case>& cases) {
  bool any = false;
  for (const Place& p : places)
    for (const char* kind : {"", ", selection"}) any = any || Wanted(size + p.name + kind);
  if (!any) return true;
  edit.SetText(text);
  QApplication::processEvents();
  bool ok = true;
  for (const Place& p : places) {
    for (const bool selection : {false, true}) {
      const std::string name = size + p.name + (selection ? ", selection" : "");
      if (!Wanted(name)) continue;
      cases.push_back(Measure(name, [&](std::vector<double>& times) {
        if (p.line < 0) {
          Send(edit, Qt::Key_End, QString(), Qt::ControlModifier);
        } else {
          edit.SetCaretPosition(0, p.line, 0);
        }
        QApplication::processEvents();
        if (selection)
          SelectAndReplace(edit, times);
        else
          TypeAndTakeBack(edit, times);
      }));
      ok = ok && edit.GetText() == text;
    }
  }
  return ok;
}

bool LinesCases(TVekEdit& edit, unsigned count, const std::string& size, std::vector<Case>& cases) {
  const std::vector<Place> places{{", end", -1}, {", middle", static_cast<int>(count) / 2}, {", start", 0}};
  bool any = false;
  for (const Place& p : places) any = any || Wanted(size + p.name) || Wanted(size + p.name + ", selection");
  return !any || PlaceCases(edit, MakeText(count), size, places, cases);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  if (argc > 1) g_only = argv[1];
  TVekEdit edit;
  edit.resize(1200, 800);
  edit.show();
  edit.setFocus();
  QApplication::processEvents();

  std::vector<Case> cases;
  bool ok = LinesCases(edit, 1000000, "1,000,000 lines", cases);

  // Side figure: the full re-wrap of the same text against a plain split, alternately,
  // after a warm-up round.
  std::vector<double> rewrap, split;
  size_t pieces = 0, lines = 0;
  if (!g_only) {
    const std::string million = MakeText(1000000);
    edit.SetText(million);
    std::vector<std::string> plain;
    for (int round = 0; round <= bench::kRuns; ++round) {
      auto a = Clock::now();
      lines = PlainSplit(million, plain);
      auto b = Clock::now();
      edit.SetColumn(round % 2 == 0 ? 60 : 72);
      auto c = Clock::now();
      pieces = static_cast<size_t>(edit.Lines().Count());
      if (round == 0) continue;
      split.push_back(Seconds(a, b));
      rewrap.push_back(Seconds(b, c));
    }
    edit.SetColumn(72);
  }

  ok = LinesCases(edit, 4000000, "4,000,000 lines", cases) && ok;
  ok = PlaceCases(edit, MakeLongLine(), "1 MB line", {{", end", -1}}, cases) && ok;

  double worstP99 = 0, worstKey = 0;
  for (const Case& c : cases) {
    worstP99 = std::max(worstP99, c.stats.p99);
    worstKey = std::max(worstKey, c.stats.worst);
  }
  if (!ok) std::fprintf(stderr, "editor_typing: the text did not come back unchanged\n");
  if (g_only) return ok ? 0 : 1;
  std::printf("  full re-wrap %s to %zu pieces, plain split %s of %zu lines (%s, median of %d alternated pairs)\n",
              bench::Text(rewrap, " s", 3).c_str(), pieces, bench::Text(split, " s", 3).c_str(), lines,
              bench::Text(bench::PairRatios(rewrap, split)).c_str(), bench::kRuns);
  const bool met = worstP99 < 0.001 && worstKey < 0.016;
  std::printf(
      "bench editor_typing: %.2f (worst p99 keystroke / 1 ms through the widget, offscreen 1200x800; worst "
      "keystroke %.1f ms, goal under 16 ms)\n",
      worstP99 / 0.001, worstKey * 1e3);
  return ok && met ? 0 : 1;
}
