#pragma once
// The control's canvas as hosts see it (they draw into the top margin from
// OnUserDraw). Drawing is recorded and replayed by the widget when it paints, so
// no host code runs inside painting.
#include <vector>

#include "editor/VekPaintPlan.h"

enum class TPenMode { pmCopy, pmXor };

struct TVekPen {
  TColor Color = clBlack;
  int Width = 1;
  TPenMode Mode = TPenMode::pmCopy;
};
struct TVekBrush {
  TColor Color = clWhite;
};
struct TVekCanvasFont {
  AnsiString Name;  // empty: the view font
  int Size = 0;
  TColor Color = clBlack;
};

class TVekCanvas {
 public:
  TVekPen Pen;
  TVekBrush Brush;
  TVekCanvasFont Font;

  void MoveTo(int x, int y) { pos_ = {x, y}; }
  void LineTo(int x, int y);
  void TextOut(int x, int y, const AnsiString& text);
  void FillRect(const TVekRect& r);

  const std::vector<TPaintOp>& Ops() const { return ops_; }
  void ClearOps() { ops_.clear(); }
  // Pen, brush and font back to the control's: brush colour, pen colour, view font.
  void Prepare(TColor background, TColor penColor);

 private:
  TVekPoint pos_;
  std::vector<TPaintOp> ops_;
};
