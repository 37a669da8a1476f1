#pragma once
// Builds the paint plan of the visible lines of a TVekEditModel: line text with
// quote colour, selection parts, CR and EOF marks, full-width-space boxes, links,
// gutter numbers, the caret-line underline and the top margin.
#include "editor/VekEditModel.h"
#include "editor/VekPaintPlan.h"

class TVekPainter {
 public:
  TVekPainter(const TVekEditModel& model, TVekPaintPlan& plan) : m_(model), plan_(plan) {}

  // The whole client area, as a full repaint draws it.
  void PaintAll();

  void PaintLineRange(VekLine first, VekLine last);
  void PaintLine(VekLine l);
  // Selected parts take the selection colours, or the given background and text colour.
  struct TSegmentColors {
    TColor Back, Text;
  };
  void PaintLineSegment(VekLine l, int from, int to, bool selected, const TSegmentColors* colors = nullptr);
  // The marked find hit, over the lines it covers.
  void PaintHitMark(VekLine first, VekLine last);
  void PaintLinks(VekLine first, VekLine last, const TVekRect* clip);
  void PaintSelection();
  void PaintBelowText(VekLine first, VekLine last);
  void PaintGutter(VekLine first, VekLine last);
  void PaintCaretUnderline();

 private:
  void PaintLineMark(int x, int y, VekLine l, bool eof);
  void PaintCrArrow(int x, int y, VekLine l, TColor color);
  void PaintEof(int x, int y, VekLine l, const TVekRect& box);
  void PaintWideSpaces(const AnsiString& text, int startX, int y, VekLine l, const TVekRect& clip, bool selected);
  void PaintSpan(VekLine l, int a, int b, int len, const TVekRect* clip);
  void Fill(const TVekRect& r, TColor c, TPaintRole role, VekLine l);
  void Text(int x, int y, const AnsiString& text, TColor c, const TVekRect& clip, TPaintRole role, VekLine l,
            bool underline = false);
  void Line(int x1, int y1, int x2, int y2, TColor c, const TVekRect& clip, TPaintRole role, VekLine l);
  TVekRect Band(VekLine l, int left, int right) const;

  const TVekEditModel& m_;
  TVekPaintPlan& plan_;
};
