/*
 * Drives the edit model with made-up mouse, wheel, timer and scroll bar events and checks the
 * caret, selection, text and scroll position that result. The fixture holds fake metrics, a model
 * built on them and a host that counts change reports. X and Y turn text pixels and row numbers
 * into client coordinates. A gesture is Press, MouseMove and Release in that order; a second press
 * inside the selection starts a text drag instead of a new selection.
 */
#include <gtest/gtest.h>

#include <functional>

#include "FakeMetrics.h"
#include "editor/VekEditModel.h"
#include "editor/VekKeys.h"

namespace {

struct CountingHost : IVekEditHost {
  void Changed() override { ++changes; }
  int changes = 0;
};

// Fake metrics: 8 pixels a byte, 16 a double-byte character; TextLeft 10, rows of 16
// pixels below a top margin of 4.
class VekMouse : public testing::Test {
 protected:
  VekMouse() : m(fm) {
    m.ResizeView(2000, 4 + 30 * 16);
    m.SetHost(&host);
    m.SetWordWrap(false);
  }
  static int X(int px) { return 10 + px; }
  // Aims five pixels below the top of the row: row 2 covers 36..52 and Y(2) is 41.
  static int Y(int line) { return 4 + line * 16 + 5; }
  void Press(int x, int y, bool ctrl = false) {
    m.CtrlDown = ctrl;
    m.MouseDown(TVekMouseButton::Left, x, y);
  }
  void Release(int x, int y, bool ctrl = false) {
    // Ctrl is set before MouseUp because the model reads it at the drop to choose between move and
    // copy.
    m.CtrlDown = ctrl;
    m.MouseUp(TVekMouseButton::Left, x, y);
    m.CtrlDown = false;
  }
  // Must stay declared before m, which is constructed from it.
  FakeMetrics fm;
  TVekEditModel m;
  CountingHost host;
};

}  // namespace

TEST_F(VekMouse, AClickPutsTheCaretByTheHalfOfTheCharacter) {
  m.SetText("a" + Sj("漢") + "b");  // 漢 spans pixels 8..24
  // Columns count bytes, so the far side of the double-byte character is column 3. A click exactly
  // on the middle (4 or 16) still goes to the left side.
  struct Case {
    int px, col;
  } cases[] = {{-5, 0}, {3, 0}, {4, 0}, {5, 1}, {15, 1}, {16, 1}, {17, 3}, {24, 3}, {29, 4}, {500, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.px);
    Press(X(c.px), Y(0));
    Release(X(c.px), Y(0));
    EXPECT_EQ(c.col, m.CaretCol);
  }
}

TEST_F(VekMouse, DraggingSelectsAndTheGutterSelectsWholeLines) {
  m.SetText("ab\r\ncd\r\nef\r\ngh");
  Press(X(8), Y(0));
  m.MouseMove(X(8), Y(2));
  Release(X(8), Y(2));
  EXPECT_EQ("b\r\ncd\r\ne", m.GetSelectedText());
  EXPECT_FALSE(m.MouseSelecting);

  Press(2, Y(1));  // left of the text area
  EXPECT_EQ("cd\r\n", m.GetSelectedText());
  // The selection ends at the start of the row under the mouse, so moving from row 1 to row 2 adds
  // nothing yet.
  m.MouseMove(2, Y(2));
  EXPECT_EQ("cd\r\n", m.GetSelectedText());
  m.MouseMove(2, Y(3));
  Release(2, Y(3));
  EXPECT_EQ("cd\r\nef\r\n", m.GetSelectedText());

  m.ShiftDown = true;
  Press(X(16), Y(3));
  m.ShiftDown = false;
  Release(X(16), Y(3));
  EXPECT_EQ("cd\r\nef\r\ngh", m.GetSelectedText()) << "Shift extends from the anchor";
}

TEST_F(VekMouse, DraggedTextMovesOrCopiesAndLeavesTheClipboard) {
  struct Case {
    const char* name;
    std::string text;
    // In "move lines down" the mouse selects "a\r\nb", leaving "ab\r\ncc"; the drop after the
    // first c gives "ab\r\nca\r\nbc".
    int fromPx, fromLine, toPx, toLine;  // selection by mouse
    int grabPx, grabLine, dropPx, dropLine;
    bool copy;
    std::string result;
  } cases[] = {
      {"move right", "hello world", 0, 0, 40, 0, 16, 0, 88, 0, false, " worldhello"},
      {"move left", "hello world", 48, 0, 88, 0, 64, 0, 0, 0, false, "worldhello "},
      {"copy", "hello world", 0, 0, 40, 0, 16, 0, 88, 0, true, "hello worldhello"},
      {"move lines down", "aa\r\nbb\r\ncc", 8, 0, 8, 1, 12, 0, 8, 2, false, "ab\r\nca\r\nbc"},
      {"drop on the selection", "hello world", 0, 0, 40, 0, 16, 0, 24, 0, false, "hello world"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m.SetText(c.text);
    m.Clipboard().SetText("kept");
    Press(X(c.fromPx), Y(c.fromLine));
    m.MouseMove(X(c.toPx), Y(c.toLine));
    Release(X(c.toPx), Y(c.toLine));
    ASSERT_TRUE(m.SelActive);
    Press(X(c.grabPx), Y(c.grabLine));
    ASSERT_TRUE(m.DragPending);
    m.MouseMove(X(c.dropPx), Y(c.dropLine));
    Release(X(c.dropPx), Y(c.dropLine), c.copy);
    EXPECT_EQ(c.result, m.GetText());
    EXPECT_EQ("kept", m.Clipboard().GetText());
    EXPECT_FALSE(m.DragPending || m.MouseSelecting || m.SelActive);
  }
}

TEST_F(VekMouse, DropPointIsCountedInTheWholeTextWithWordWrap) {
  m.SetWordWrap(true);
  m.SetColumn(10);
  m.SetText("0123456789abcdefghij");  // pieces 0123456789 / abcdefghij NUL NUL
  Press(X(0), Y(0));
  m.MouseMove(X(24), Y(0));
  Release(X(24), Y(0));
  ASSERT_EQ("012", m.GetSelectedText());
  Press(X(8), Y(0));
  // The drop is at column 5 of the second piece, offset 15 of the whole text. Taking out "012"
  // re-wraps the pieces, so a row and column kept from before the removal would point elsewhere;
  // offset 15 - 3 = 12 still lies between e and f.
  m.MouseMove(X(40), Y(1));
  Release(X(40), Y(1));
  EXPECT_EQ("3456789abcde012fghij", m.GetText());
}

TEST_F(VekMouse, EscCancelsADrag) {
  m.SetText("hello world");
  Press(X(0), Y(0));
  m.MouseMove(X(40), Y(0));
  Release(X(40), Y(0));
  Press(X(16), Y(0));
  m.MouseMove(X(80), Y(0));
  m.KeyDown(vek::vkEscape);
  Release(X(80), Y(0));
  EXPECT_EQ("hello world", m.GetText());
  EXPECT_FALSE(m.DragPending);
  // SetText does not count as a change either, so the total stays at zero.
  EXPECT_EQ(0, host.changes);
}

TEST_F(VekMouse, WheelAddsUpPartsOfANotch) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "row\r\n";
  m.SetText(text);
  m.MouseWheel(-120);
  EXPECT_EQ(2, m.TopLine) << "a notch scrolls two lines";
  // Half a notch moves nothing but is remembered; the next half completes it.
  m.MouseWheel(-60);
  EXPECT_EQ(2, m.TopLine);
  m.MouseWheel(-60);
  EXPECT_EQ(4, m.TopLine);
  m.MouseWheel(120);
  m.MouseWheel(240);
  EXPECT_EQ(0, m.TopLine);
}

TEST_F(VekMouse, ScrollRequestsStopAtTheirLimits) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "row\r\n";
  m.SetText(text);
  EXPECT_EQ(0, m.VScroll(SB_LINEUP));
  // VScroll returns the lines really moved, which from the top equals MaxTopLine.
  EXPECT_EQ(m.MaxTopLine, m.VScroll(SB_BOTTOM));
  EXPECT_EQ(0, m.VScroll(SB_PAGEDOWN));
  m.VScroll(SB_THUMBTRACK, 10);
  EXPECT_EQ(10, m.TopLine);
  m.VScroll(SB_TOP);
  EXPECT_EQ(0, m.TopLine);
  // Text narrower than the view: no horizontal scroll.
  m.HScroll(SB_LINERIGHT);
  EXPECT_EQ(0, m.ScrollX);
  // 400 characters take 3200 pixels, more than the 2000 pixel view.
  m.SetText(std::string(400, 'w'));
  m.HScroll(SB_PAGERIGHT);
  EXPECT_GT(m.ScrollX, 0);
  m.HScroll(SB_PAGELEFT);
  m.HScroll(SB_PAGELEFT);
  EXPECT_EQ(0, m.ScrollX);
}

TEST_F(VekMouse, EdgeTimerExtendsASelectionPastTheBottom) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "row\r\n";
  m.SetText(text);
  Press(X(0), Y(25));
  // The view is 484 pixels high and this point is at 487, so only the timer can carry the
  // selection further.
  m.MouseMove(X(0), 4 + 30 * 16 + 3);  // below the last whole row
  EXPECT_EQ(1, m.EdgeScrollDir);
  const int before = m.CaretLine;
  for (int i = 0; i < 10; ++i) m.EdgeTimerTick();
  EXPECT_GT(m.CaretLine, before + 5);
  EXPECT_GT(m.TopLine, 0);
  EXPECT_TRUE(m.SelActive);
  Release(X(0), 4 + 30 * 16 + 3);
  EXPECT_EQ(0, m.EdgeScrollDir);
  m.EdgeTimerTick();
  EXPECT_EQ(0, static_cast<int>(m.GetSelectedText().find("row\r\n")));
}

TEST_F(VekMouse, ANarrowPaneNeverLoops) {
  // No character fits into one pixel, so code that scrolls or wraps until something fits would
  // never finish.
  m.ResizeView(11, 40);  // a text area one pixel wide
  m.SetText(std::string(50, 'x'));
  Press(X(300), Y(0));
  Release(X(300), Y(0));
  m.CaretLineEnd();
  m.TypeChar('y');
  m.CaretRight(false);
  EXPECT_EQ(std::string(50, 'x') + "y", m.GetText());
}

TEST(VekScrolling, CaretStaysReachableAfterAVerticalScroll) {
  // Word wrap at Column 72 in a pane 36 characters wide: short lines at the top, long
  // pieces further down.
  std::string text;
  for (int i = 0; i < 40; ++i) text += "ab\r\n";
  for (int i = 0; i < 40; ++i) text += std::string(150, 'x') + "\r\n";
  struct Case {
    const char* name;
    std::function<void(TVekEditModel&)> scroll;
  } cases[] = {
      {"wheel", [](TVekEditModel& m) { m.MouseWheel(-120 * 25); }},
      {"scroll bar thumb", [](TVekEditModel& m) { m.VScroll(SB_THUMBTRACK, 50); }},
      {"Page Down", [](TVekEditModel& m) {
         m.KeyDown(vek::vkNext);
         m.KeyDown(vek::vkNext);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMetrics fm;
    TVekEditModel m(fm);
    m.ResizeView(10 + 36 * 8, 4 + 20 * 16);
    m.SetText(text);
    c.scroll(m);
    ASSERT_GE(m.TopLine, 40);
    const VekLine line = m.TopLine + 2;
    m.MouseDown(TVekMouseButton::Left, 10 + 8 * 8, 4 + (line - m.TopLine) * 16 + 5);
    m.MouseUp(TVekMouseButton::Left, 0, 0);
    ASSERT_EQ(line, m.CaretLine);
    // From column 8, sixty steps reach column 68, or 544 pixels, in a text area of 288. The view
    // has to follow sideways, which needs a horizontal range that knows the long lines scrolled
    // into view.
    for (int i = 0; i < 60; ++i) {
      m.KeyDown(vek::vkRight);
      ASSERT_LE(m.CaretPixelX, m.TextWidth) << "after " << i + 1 << " presses";
      ASSERT_GE(m.CaretPixelX, 0);
    }
    EXPECT_GE(m.WidestLine, m.PrefixWidth(m.Lines().Get(line), 72));
  }
}
