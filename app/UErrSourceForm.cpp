/*
 * Shows a unit's source with its compile errors and moves the caret to the error picked. The
 * current error is the data module's ErrorRow: a click stores the row there, and GotoErrorPosition
 * reads it back, takes line and position from the grid and converts them to the wrapped display.
 * The pane's paint event draws the column ruler and the caret mark, and each selection change
 * moves the mark. Painting and mark moves share CaretMarkX and the ruler fields, so the mark can
 * be taken away exactly where it was drawn.
 */
#include "app/UErrSourceForm.h"

#include "app/Forms.h"
#include "core/UDataModule_Quarrymind.h"

#include "editor/VekStrings.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr TColor kRulerGray = 0x808080;
// Caret moves between two rulers add two recorded lines each; past this many the
// ruler is recorded afresh so that painting stays short.
constexpr size_t kMaxMarkOps = 512;

// A piece ends its logical line with CR LF or with two NUL bytes; a piece with neither is
// continued by the next one.
bool EndsLogicalLine(const AnsiString& piece) {
  return piece.size() >= 2 && ((piece[piece.size() - 2] == '\r' && piece.back() == '\n') ||
                               (piece[piece.size() - 2] == '\0' && piece.back() == '\0'));
}

int BodyLength(const AnsiString& piece) {
  return static_cast<int>(piece.size()) - (EndsLogicalLine(piece) ? 2 : 0);
}

// A logical line and byte column as the pane's display line and column: with word wrap
// a long line stands in several pieces, only the last carrying the terminator.
void ToDisplayPosition(TVekStrings& lines, int logicalLine, int col, int& outCol, int& outLine) {
  int logical = 0, i = 0;
  const int count = lines.Count();
  while (i < count && logical < logicalLine) {
    if (EndsLogicalLine(lines.Get(i))) ++logical;
    ++i;
  }
  if (i >= count) {
    outLine = logicalLine;  // beyond the text: the pane clamps it
    outCol = col;
    return;
  }
  // Stops at the piece holding the terminator, so a column past the end never runs into the next
  // logical line.
  while (i + 1 < count && !EndsLogicalLine(lines.Get(i)) && col > BodyLength(lines.Get(i))) {
    col -= BodyLength(lines.Get(i));
    ++i;
  }
  outLine = i;
  outCol = col;
}

bool ReadWholeNumber(const AnsiString& text, int& out) {
  const AnsiString t = Trim(text);
  // Nine digits at most, so the value fits an int and stoi cannot overflow. Signs and inner blanks
  // are refused as well.
  if (t.empty() || t.size() > 9) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  out = std::stoi(t);
  return true;
}

}  // namespace

TErrSourceForm::TErrSourceForm(TComponent* owner) : TForm(owner) {
  Name = "ErrSourceForm";
  SetCaption(SJ("ErrSourceForm"));
  SetBounds(0, 0, 770, 538);

  Panel_ErrSourceForm_Header.SetParent(this);
  Panel_ErrSourceForm_Header.SetHeight(57);
  Panel_ErrSourceForm_Header.SetAlign(alTop);
  Label1.SetParent(&Panel_ErrSourceForm_Header);
  Label1.SetCaption(SJ("Object Name："));
  Label1.SetBounds(12, 20, 96, 18);
  Edit_Object_Name.SetParent(&Panel_ErrSourceForm_Header);
  Edit_Object_Name.SetBounds(110, 16, 300, 24);
  Edit_Object_Name.SetReadOnly(true);
  Label2.SetParent(&Panel_ErrSourceForm_Header);
  Label2.SetCaption(SJ("Err Point："));
  Label2.SetBounds(440, 20, 80, 18);
  Edit_Err_Point.SetParent(&Panel_ErrSourceForm_Header);
  Edit_Err_Point.SetBounds(520, 16, 80, 24);
  Edit_Err_Point.SetReadOnly(true);

  // Bottom panels stack upwards in this order: the button row, then the error list.
  Panel_ErrSourceForm_Bottom.SetParent(this);
  Panel_ErrSourceForm_Bottom.SetHeight(52);
  Panel_ErrSourceForm_Bottom.SetAlign(alBottom);
  Button_Close.SetParent(&Panel_ErrSourceForm_Bottom);
  Button_Close.SetCaption(SJ("閉じる"));
  Button_Close.SetBounds(325, 9, 120, 33);
  Button_Close.OnClick = [this](TObject*) { Close(); };

  Panel1.SetParent(this);
  Panel1.SetHeight(173);
  Panel1.SetAlign(alBottom);
  StringGrid_ErrPosition.SetParent(&Panel1);
  StringGrid_ErrPosition.SetAlign(alClient);
  StringGrid_ErrPosition.SetColCount(4);
  StringGrid_ErrPosition.SetRowCount(2);
  StringGrid_ErrPosition.SetFixedRows(1);
  StringGrid_ErrPosition.SetFixedCols(1);
  StringGrid_ErrPosition.DefaultRowHeight = 20;
  StringGrid_ErrPosition.ColWidths[0] = 40;
  StringGrid_ErrPosition.ColWidths[1] = 57;
  StringGrid_ErrPosition.ColWidths[2] = 57;
  StringGrid_ErrPosition.ColWidths[3] = 772;
  StringGrid_ErrPosition.SetRowSelect(true);
  // Both events share one handler, which gives the same result when it runs twice for one row.
  StringGrid_ErrPosition.OnClick = [this](TObject* s) { StringGrid_ErrPositionClick(s); };
  StringGrid_ErrPosition.OnDblClick = [this](TObject* s) { StringGrid_ErrPositionClick(s); };

  Panel_ErrSourceForm_Base.SetParent(this);
  Panel_ErrSourceForm_Base.SetAlign(alClient);
  Memo_ErrSourceDataHost.SetParent(&Panel_ErrSourceForm_Base);
  Memo_ErrSourceDataHost.SetAlign(alClient);
  TVekEdit& m = Memo_ErrSourceData;
  m.SetReadOnly(true);
  m.SetTopMargin(11);
  m.SetLeftMargin(1);
  m.SetShowLineNumber(true);
  m.SetLineNoColumn(1);
  m.SetColumn(200);
  m.SetWordWrap(true);
  m.SetTabCount(4);
  m.SetShowCR(false);
  m.SetShowEOF(false);
  m.SetShowDblSpace(true);
  TVekFont font = m.Font();
  font.Name = "FixedSys";
  font.SetHeight(-19);
  font.Color = clBlack;
  m.SetFont(font);
  m.SetColor(clWhite);
  m.SetHorzScrollBar(false);
  m.SetVertScrollBar(true);
  m.OnUserDraw = [this](TVekEdit* s, int c1, int c2, int x1, int x2) { Memo_ErrSourceDataUserDraw(s, c1, c2, x1, x2); };
  m.OnSelectionChange = [this](TVekEdit* s) { Memo_ErrSourceDataSelectionChange(s); };
  m.RecreateView();

  // Laid out for the screen mode when created, shown and closed.
  auto layout = [](TObject*) {
    // The data module may be absent, in which case the bounds set above stay.
    if (DataModule_Quarrymind) DataModule_Quarrymind->LayoutErrSourceForm();
  };
  OnCreate = layout;
  OnShow = layout;
  OnClose = [layout](TObject* s, TCloseAction&) { layout(s); };
  OnResize = [this](TObject* s) { FormResize(s); };
}

// 60 is half the button's width of 120.
void TErrSourceForm::FormResize(TObject*) { Button_Close.SetLeft(Width() / 2 - 60); }

void TErrSourceForm::StringGrid_ErrPositionClick(TObject*) {
  if (!DataModule_Quarrymind) return;
  // Stored before the jump, because GotoErrorPosition takes its row from the data module and not
  // from the grid.
  DataModule_Quarrymind->ErrorRow = StringGrid_ErrPosition.Row();
  GotoErrorPosition();
  Memo_ErrSourceDataHost.SetFocus();
}

void TErrSourceForm::GotoErrorPosition() {
  if (!DataModule_Quarrymind) return;
  const int row = DataModule_Quarrymind->ErrorRow;
  const AnsiString lineText = StringGrid_ErrPosition.Cell(1, row);
  if (lineText.empty()) return;
  int line = 0, position = 0;
  // Text that is not a plain number leaves the caret where it is.
  if (!ReadWholeNumber(lineText, line) || !ReadWholeNumber(StringGrid_ErrPosition.Cell(2, row), position)) return;
  int col = 0, displayLine = 0;
  ToDisplayPosition(Memo_ErrSourceData.Lines(), std::max(0, line - 1), std::max(0, position - 1), col, displayLine);
  Memo_ErrSourceData.SetCaretPosition(col, displayLine, 0);
}

void TErrSourceForm::ErrorListRefilled() {
  if (DataModule_Quarrymind) DataModule_Quarrymind->ErrorRow = 1;
  // Row 0 is the fixed title row, so the first error is row 1.
  StringGrid_ErrPosition.SetRow(1);
  StringGrid_ErrPosition.SetTopRow(1);
}

void TErrSourceForm::Memo_ErrSourceDataUserDraw(TVekEdit* Sender, int c1, int c2, int x1, int) {
  TVekEdit& m = Sender ? *Sender : Memo_ErrSourceData;
  // Kept so that Memo_ErrSourceDataSelectionChange can draw the same ruler without waiting for a
  // paint event.
  rulerC1_ = c1;
  rulerC2_ = c2;
  rulerX1_ = x1;
  TVekCanvas& canvas = m.Canvas();
  canvas.Pen.Color = kRulerGray;
  canvas.Font.Name = "Terminal";
  canvas.Font.Size = 6;
  canvas.Font.Color = kRulerGray;
  // Left edge of text column n, counted from 1. With characters 10 wide, a margin of 1, a gutter
  // of 40 and no scrolling, column 11 is at 100 + 1 + 40 = 141.
  auto X = [&](int n) { return (n - 1) * m.CharWidth() + m.LeftMargin() + m.GutterWidth() - m.ScrollX(); };
  for (int n = c1; n <= c2; ++n) {
    // Columns scrolled off to the left would land on the gutter.
    if (X(n) < x1) continue;
    canvas.MoveTo(X(n), 10);
    canvas.LineTo(X(n), 4);
  }
  for (int n = c1; n <= c2; ++n) {
    // Every tenth column gets its number and a tick of full height over the short one.
    if (X(n) < x1 || n % 10 != 0) continue;
    canvas.TextOut(X(n) + 1, 1, IntToStr(n));
    canvas.MoveTo(X(n), 10);
    canvas.LineTo(X(n), 0);
  }
  if (c1 <= c2 && x1 < X(c2)) {
    canvas.MoveTo(x1, 10);
    canvas.LineTo(X(c2) + 1, 10);
  }
  // The old mark is gone with the old ruler, so only the new one is drawn; removing it again would
  // leave a stray mark.
  DrawCaretColumnMark(true);
  // Taken after the mark, so only later caret moves count towards kMaxMarkOps.
  rulerOps_ = canvas.Ops().size();
}

void TErrSourceForm::Memo_ErrSourceDataSelectionChange(TVekEdit*) {
  TVekCanvas& canvas = Memo_ErrSourceData.Canvas();
  if (canvas.Ops().size() > rulerOps_ + kMaxMarkOps) {
    canvas.ClearOps();
    // Draws ruler and mark and sets rulerOps_ anew; the last argument is not used by the handler.
    Memo_ErrSourceDataUserDraw(&Memo_ErrSourceData, rulerC1_, rulerC2_, rulerX1_, 0);
    return;
  }
  DrawCaretColumnMark(false);
}

void TErrSourceForm::DrawCaretColumnMark(bool repainted) {
  TVekEdit& m = Memo_ErrSourceData;
  TVekCanvas& canvas = m.Canvas();
  // On white the pen is FFFFFF xor 808080 = 7F7F7F, which turns the background into the ruler's
  // gray. A second pass over the same pixels gives white back.
  canvas.Pen.Color = (m.Color() ^ kRulerGray) & 0xFFFFFF;
  canvas.Pen.Mode = TPenMode::pmXor;
  canvas.Pen.Width = 5;
  if (!repainted) {
    // Has to match the earlier stroke in place, length and pen width, or parts of the old mark
    // remain.
    canvas.MoveTo(CaretMarkX, 0);
    canvas.LineTo(CaretMarkX, 8);
  }
  const int x = m.GetCaretX();
  canvas.MoveTo(x, 0);
  canvas.LineTo(x, 8);
  // The ruler code sets only the pen's colour, so mode and width must be put back here.
  canvas.Pen.Mode = TPenMode::pmCopy;
  canvas.Pen.Width = 1;
  CaretMarkX = x;
}
