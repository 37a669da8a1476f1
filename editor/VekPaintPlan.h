#pragma once
// The drawing of a view as a list of simple operations, in painting order.
#include <vector>

#include "editor/VekTypes.h"

// What an operation draws; lets the renderer stay dumb and tests find things.
enum class TPaintRole {
  LineBackground,   // band behind a line or segment
  Text,             // a line's or segment's text
  SelectedText,
  LinkText,         // underlined link span
  CrMark,           // arrow stroke
  CrMarkBox,        // the 8-pixel box after a line's text
  EofMark,          // "[EOF]"
  WideSpaceBox,     // dotted box over a full-width space
  GutterFill,
  GutterSeparator,
  LineNumber,
  BelowText,
  CaretUnderline,
  TopMargin,
  User,             // drawn by the host on the control's canvas
};

enum class TPaintOpKind {
  FillRect,  // Rect in Color
  Text,      // Text at (X, Y) top-left in Color, clipped to Clip; Underline
  Line,      // from (X, Y) towards (X2, Y2), end pixel excluded; PenWidth, Xor
  Pixels,    // Points in Color, clipped to Clip
};

struct TPaintOp {
  TPaintOpKind Kind = TPaintOpKind::FillRect;
  TPaintRole Role = TPaintRole::LineBackground;
  VekLine Line = -1;  // display line the operation belongs to, -1 for none
  TVekRect Rect;      // FillRect area
  TVekRect Clip;      // Text, Line and Pixels; empty = no clip
  int X = 0, Y = 0, X2 = 0, Y2 = 0;
  AnsiString Text;    // CP932, tabs already expanded, no terminator
  TColor Color = clBlack;
  bool Underline = false;
  int PenWidth = 1;
  bool Xor = false;
  AnsiString FontName;  // empty: the view font
  int FontSize = 0;
  std::vector<TVekPoint> Points;
  friend bool operator==(const TPaintOp&, const TPaintOp&) = default;
};

struct TVekPaintPlan {
  std::vector<TPaintOp> Ops;
};
