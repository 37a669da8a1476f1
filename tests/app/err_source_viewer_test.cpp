// The compile-error viewer: filled from the catalog of an Oracle unit through the
// recording driver, the F3/F4 walk over its error rows, the caret on each error, and the
// ruler with its XOR caret-column mark drawn on the pane's recorded canvas.
#include <gtest/gtest.h>

#include <set>

#include "editor/VekStrings.h"
#include "viewers_support.h"

using qm::db::RecordingDriver;

namespace {

class ErrSourceViewerTest : public ViewersTest {
 protected:
  // Shows the compile errors of P1 with the source lines and errors given.
  void ShowUnit(const std::vector<AnsiString>& source, const std::vector<std::vector<AnsiString>>& errors) {
    std::vector<std::vector<AnsiString>> rows;
    for (size_t i = 0; i < source.size(); ++i) rows.push_back({source[i] + "\n", IntToStr(static_cast<int>(i) + 1)});
    fake_->Queue(RecordingDriver::Rows({"TEXT", "LINE"}, rows));
    fake_->Queue(RecordingDriver::Rows({"LINE", "POSITION", "TEXT"}, errors));
    W().S1Click(nullptr);
  }
  std::vector<std::vector<AnsiString>> Errors(int n) {
    std::vector<std::vector<AnsiString>> e;
    for (int i = 1; i <= n; ++i) e.push_back({IntToStr(i), IntToStr(i + 1), "PLS-00103: error " + IntToStr(i)});
    return e;
  }
  std::vector<AnsiString> Source(int n) {
    std::vector<AnsiString> s;
    for (int i = 1; i <= n; ++i) s.push_back("  X" + IntToStr(i) + " := " + IntToStr(i) + ";");
    return s;
  }
  TStringGrid& G() { return E().StringGrid_ErrPosition; }
  TVekEdit& M() { return E().Memo_ErrSourceData; }
};

TEST_F(ErrSourceViewerTest, ErrorSourceCommandFillsAndShowsTheViewer) {
  Unit("Procedure", "P1");
  ShowUnit(Source(3), Errors(2));
  const std::vector<AnsiString> sent = fake_->Statements();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[0].find("FROM USER_SOURCE"), AnsiString::npos) << sent[0];
  EXPECT_NE(sent[1].find("LINE,POSITION,TEXT"), AnsiString::npos) << sent[1];
  EXPECT_EQ(E().Edit_Object_Name.Text(), "P1");
  EXPECT_EQ(E().Edit_Err_Point.Text(), "2");
  EXPECT_EQ(G().RowCount(), 3);
  EXPECT_TRUE(E().Visible());
  // A table has no compile errors: nothing is asked, the viewer still shows.
  fake_->ClearCalls();
  Unit("Table", "EMP");
  W().S1Click(nullptr);
  EXPECT_TRUE(fake_->Statements().empty());
}

TEST_F(ErrSourceViewerTest, WalkingDownAndUpScrollsAsTheRowsBelowAllow) {
  Unit("Package Body", "P1");
  ShowUnit(Source(12), Errors(10));
  ASSERT_EQ(G().RowCount(), 11);
  EXPECT_EQ(DM().ErrorRow, 1);
  // F3: with seven or more rows below the top row the new row becomes the top row.
  const struct {
    int row, top;
  } down[] = {{2, 2}, {3, 3}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}, {9, 4}, {10, 4}, {1, 1}};
  for (const auto& d : down) {
    EM().N2.Click();
    SCOPED_TRACE(d.row);
    EXPECT_EQ(DM().ErrorRow, d.row);
    EXPECT_EQ(G().Row(), d.row);
    EXPECT_EQ(G().TopRow(), d.top);
    // Error n stands at line n, position n + 1.
    EXPECT_EQ(M().CaretLine(), d.row - 1);
    EXPECT_EQ(M().CaretCol(), d.row);
  }
  // F4 on row 1 goes to the last row with the last rows in view.
  EM().N4.Click();
  EXPECT_EQ(DM().ErrorRow, 10);
  EXPECT_EQ(G().TopRow(), std::max(1, G().RowCount() - G().VisibleRowCount()));
  EXPECT_EQ(M().CaretLine(), 9);
  // From a top row below the first, with seven rows from the current one to the end.
  G().SetTopRow(5);
  DM().ErrorRow = 4;
  EM().N4.Click();
  EXPECT_EQ(DM().ErrorRow, 3);
  EXPECT_EQ(G().TopRow(), 3);
  EM().N4.Click();  // 11 - 3 = 8 rows: scrolls again
  EXPECT_EQ(G().TopRow(), 2);
  // A click on a row goes to its error.
  G().SetRow(6);
  E().StringGrid_ErrPositionClick(nullptr);
  EXPECT_EQ(DM().ErrorRow, 6);
  EXPECT_EQ(M().CaretLine(), 5);
  EXPECT_EQ(M().CaretCol(), 6);
  // The shortcuts of the window's own menu.
  EXPECT_EQ(EM().N2.ShortCut(), TextToShortCut("F3"));
  EXPECT_EQ(EM().N4.ShortCut(), TextToShortCut("F4"));
}

TEST_F(ErrSourceViewerTest, RefillingTheListStartsAtItsFirstError) {
  Unit("Function", "F1");
  ShowUnit(Source(12), Errors(10));
  for (int i = 0; i < 8; ++i) EM().N2.Click();
  EXPECT_EQ(DM().ErrorRow, 9);
  ShowUnit(Source(3), Errors(2));
  EXPECT_EQ(DM().ErrorRow, 1);
  EXPECT_EQ(G().Row(), 1);
  EM().N2.Click();
  EXPECT_EQ(DM().ErrorRow, 2);
  EXPECT_EQ(M().CaretLine(), 1);
}

TEST_F(ErrSourceViewerTest, WithoutErrorsTheWalkStaysOnTheEmptyRow) {
  Unit("Procedure", "P1");
  ShowUnit(Source(3), {});
  ASSERT_EQ(G().RowCount(), 2);
  M().SetCaretPosition(2, 1, 0);
  for (TMenuItem* key : {&EM().N2, &EM().N4}) {
    key->Click();
    EXPECT_EQ(DM().ErrorRow, 1);
    EXPECT_EQ(G().Row(), 1);
    EXPECT_EQ(M().CaretLine(), 1);
    EXPECT_EQ(M().CaretCol(), 2);
  }
  E().StringGrid_ErrPositionClick(nullptr);
  EXPECT_EQ(M().CaretLine(), 1);
}

TEST_F(ErrSourceViewerTest, ErrorsAfterAWrappedLineFindTheirLogicalLine) {
  Unit("Procedure", "P1");
  // Line 1 is longer than the pane's 200 columns and wraps.
  const AnsiString longLine = "  V := '" + AnsiString(240, 'a') + "';";
  ShowUnit({longLine, "  BEGIN NULL; END;", "END;"}, {{"1", "230", "e1"}, {"2", "5", "e2"}, {"3", "1", "e3"}});
  int pieces = 0;
  while (pieces < M().Lines().Count() && M().Lines().Get(pieces).find("BEGIN") == AnsiString::npos) ++pieces;
  ASSERT_GE(pieces, 1);
  EM().N2.Click();  // row 2: line 2, position 5
  EXPECT_EQ(M().CaretLine(), pieces);
  EXPECT_EQ(M().CaretCol(), 4);
  EM().N2.Click();  // row 3: line 3, position 1 is the start of that line
  EXPECT_EQ(M().CaretLine(), pieces + 1);
  EXPECT_EQ(M().CaretCol(), 0);
  EM().N2.Click();  // row 1 again: position 230 of the wrapped line
  const int firstPiece = static_cast<int>(M().Lines().Get(0).size());
  EXPECT_EQ(M().CaretLine(), pieces > 1 ? 1 : 0);
  EXPECT_EQ(M().CaretCol(), pieces > 1 ? 229 - firstPiece : 229);
}

TEST_F(ErrSourceViewerTest, RulerTicksNumbersAndTheCaretMark) {
  Unit("Procedure", "P1");
  ShowUnit(Source(3), Errors(2));
  TVekCanvas& canvas = M().Canvas();
  canvas.ClearOps();
  const int x1 = M().TextLeft();
  const int cw = M().CharWidth();
  auto X = [&](int n) { return (n - 1) * cw + M().LeftMargin() + M().GutterWidth() - M().ScrollX(); };
  E().Memo_ErrSourceDataUserDraw(&M(), 1, 25, x1, 600);
  int shortTicks = 0, longTicks = 0, marks = 0;
  std::vector<std::pair<int, AnsiString>> numbers;
  for (const TPaintOp& op : canvas.Ops()) {
    if (op.Kind == TPaintOpKind::Text) numbers.push_back({op.X, op.Text});
    if (op.Kind != TPaintOpKind::Line) continue;
    if (op.Xor) {
      ++marks;
      EXPECT_EQ(op.X, M().GetCaretX());
      EXPECT_EQ(op.PenWidth, 5);
      EXPECT_EQ(op.Color, 0xFFFFFFu ^ 0x808080u);
    } else if (op.Y == 10 && op.Y2 == 4) {
      ++shortTicks;
    } else if (op.Y == 10 && op.Y2 == 0) {
      ++longTicks;
    }
  }
  EXPECT_EQ(shortTicks, 25);
  EXPECT_EQ(longTicks, 2);
  EXPECT_EQ(marks, 1);
  ASSERT_EQ(numbers.size(), 2u);
  EXPECT_EQ(numbers[0], std::make_pair(X(10) + 1, AnsiString("10")));
  EXPECT_EQ(numbers[1], std::make_pair(X(20) + 1, AnsiString("20")));
  const TPaintOp& base = canvas.Ops()[canvas.Ops().size() - 2];
  EXPECT_EQ(base.X, x1);
  EXPECT_EQ(base.X2, X(25) + 1);

  // The mark follows the caret: drawn twice at the same place an XOR mark is gone, so
  // the marks left standing are the one at the caret's x.
  auto standing = [&] {
    std::set<int> xs;
    for (const TPaintOp& op : canvas.Ops())
      if (op.Xor && !xs.erase(op.X)) xs.insert(op.X);
    return xs;
  };
  const int before = M().GetCaretX();
  for (int col : {6, 0, 12}) {
    M().SetCaretPosition(col, 1, 0);
    EXPECT_EQ(standing(), std::set<int>{M().GetCaretX()}) << col;
    EXPECT_EQ(E().CaretMarkX, M().GetCaretX());
  }
  EXPECT_NE(before, M().GetCaretX());
  // Without a repaint of the band the old mark is drawn over first.
  const size_t ops = canvas.Ops().size();
  const int old = E().CaretMarkX;
  E().DrawCaretColumnMark(false);
  ASSERT_EQ(canvas.Ops().size(), ops + 2);
  EXPECT_EQ(canvas.Ops()[ops].X, old);
  EXPECT_EQ(canvas.Ops()[ops].Y, 0);
  EXPECT_EQ(canvas.Ops()[ops].Y2, 8);
  EXPECT_EQ(canvas.Ops()[ops + 1].X, M().GetCaretX());
  EXPECT_EQ(canvas.Pen.Mode, TPenMode::pmCopy);
  EXPECT_EQ(canvas.Pen.Width, 1);

  // An empty visible range draws only the mark.
  canvas.ClearOps();
  E().Memo_ErrSourceDataUserDraw(&M(), 5, 4, x1, 600);
  ASSERT_EQ(canvas.Ops().size(), 1u);
  EXPECT_TRUE(canvas.Ops()[0].Xor);
  // Columns left of the text area get no tick.
  canvas.ClearOps();
  E().Memo_ErrSourceDataUserDraw(&M(), 1, 3, X(3), 600);
  int ticks = 0;
  for (const TPaintOp& op : canvas.Ops()) ticks += op.Kind == TPaintOpKind::Line && !op.Xor && op.Y2 == 4;
  EXPECT_EQ(ticks, 1);
}

TEST_F(ErrSourceViewerTest, ManyCaretMovesKeepTheRecordedMarksBounded) {
  Unit("Procedure", "P1");
  ShowUnit(Source(3), Errors(2));
  E().Memo_ErrSourceDataUserDraw(&M(), 1, 40, M().TextLeft(), 600);
  for (int i = 0; i < 2000; ++i) M().SetCaretPosition(i % 7, i % 3, 0);
  EXPECT_LT(M().Canvas().Ops().size(), 700u);
  EXPECT_EQ(E().CaretMarkX, M().GetCaretX());
}

}  // namespace
