/*
 * Records each host drawing call as a TPaintOp holding the pen, brush or font values of that
 * moment, so later changes to them leave recorded operations alone. LineTo also advances the
 * position, so successive calls chain on from MoveTo.
 */
#include "editor/VekCanvas.h"

void TVekCanvas::LineTo(int x, int y) {
  TPaintOp op;
  op.Kind = TPaintOpKind::Line;
  op.Role = TPaintRole::User;
  op.X = pos_.X;
  op.Y = pos_.Y;
  op.X2 = x;
  op.Y2 = y;
  op.Color = ColorToRGB(Pen.Color);
  op.PenWidth = Pen.Width;
  op.Xor = Pen.Mode == TPenMode::pmXor;
  ops_.push_back(std::move(op));
  pos_ = {x, y};
}

void TVekCanvas::TextOut(int x, int y, const AnsiString& text) {
  TPaintOp op;
  op.Kind = TPaintOpKind::Text;
  op.Role = TPaintRole::User;
  op.X = x;
  op.Y = y;
  op.Text = text;
  op.Color = ColorToRGB(Font.Color);
  op.FontName = Font.Name;
  op.FontSize = Font.Size;
  ops_.push_back(std::move(op));
}

void TVekCanvas::FillRect(const TVekRect& r) {
  TPaintOp op;
  op.Kind = TPaintOpKind::FillRect;
  op.Role = TPaintRole::User;
  op.Rect = r;
  op.Color = ColorToRGB(Brush.Color);
  ops_.push_back(std::move(op));
}

// Resets the drawing attributes only; the recorded operations and the current position stay.
void TVekCanvas::Prepare(TColor background, TColor penColor) {
  Brush.Color = background;
  Pen = TVekPen{penColor, 1, TPenMode::pmCopy};
  Font = TVekCanvasFont{};
}
