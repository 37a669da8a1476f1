// Looks of the pivot formats (Format(n)): fills, fonts and borders over the parts of a
// rendered table. Colours are palette indices; 0 leaves a part as it is.
#include "platform/spreadsheet/PivotModel.h"

namespace qm::spreadsheet {

namespace {

struct PivotLook {
  int headFill, headFont;
  bool headBold;
  int labelFill;
  bool labelBold, labelItalic;
  int bodyFill;
  int totalFill;
  bool totalBold;
  int outline;    // line style around the table; 0 none
  int inner;      // line style between the body's rows; 0 none
  int totalLine;  // line style above the grand total row; 0 none
};

// Report1 .. Report10 (0 .. 9). Approximated: the spreadsheet's report formats also
// switch the table to an indented outline layout; here the tabular layout stays and
// only their fills, fonts and lines are given.
// Table1 .. Table10 (10 .. 19): grid looks, close to the spreadsheet's own colours.
// Classic (20): the grey headings and thin frame of the classic pivot table.
// None (21): no looks at all.
constexpr PivotLook kLooks[22] = {
    // headFill headFont headBold labelFill labelBold labelItalic bodyFill totalFill totalBold outline inner totalLine
    {0, 0, true, 0, true, false, 0, 0, true, 0, 0, 1},              // Report1
    {0, 11, true, 0, true, false, 0, 0, true, 0, 0, -4119},         // Report2
    {15, 0, true, 0, false, false, 0, 15, true, 0, 0, 1},           // Report3
    {11, 2, true, 0, true, false, 0, 0, true, 0, 0, 1},             // Report4
    {0, 0, true, 0, false, true, 0, 0, true, 0, 1, 1},              // Report5
    {37, 0, true, 0, true, false, 0, 37, true, 0, 0, 1},            // Report6
    {0, 53, true, 0, true, true, 0, 0, true, 0, 0, -4119},          // Report7
    {16, 2, true, 15, true, false, 0, 16, true, 0, 0, 1},           // Report8
    {55, 2, true, 0, true, false, 0, 55, true, 0, 0, 0},            // Report9
    {40, 0, true, 0, true, false, 0, 40, true, 1, 0, 1},            // Report10
    {15, 0, true, 0, false, false, 0, 15, true, 1, 1, 1},           // Table1
    {11, 2, true, 0, false, false, 0, 11, true, 1, 1, 1},           // Table2
    {0, 0, true, 0, false, false, 0, 0, true, 1, 0, -4119},         // Table3
    {49, 2, true, 35, false, false, 0, 49, true, 1, 1, 1},          // Table4
    {53, 2, true, 40, false, false, 0, 40, true, 1, 1, 1},          // Table5
    {16, 2, true, 15, false, false, 0, 16, true, 1, 1, 1},          // Table6
    {0, 5, true, 0, true, false, 36, 0, true, 1, 1, -4119},         // Table7
    {56, 2, true, 48, false, false, 0, 56, true, 1, 1, 1},          // Table8
    {37, 0, true, 34, false, false, 0, 37, true, 1, 1, 1},          // Table9
    {44, 0, true, 36, false, false, 0, 44, true, 1, 1, 1},          // Table10
    {15, 0, true, 0, true, false, 0, 0, true, 1, 0, 1},             // Classic
    {0, 0, false, 0, false, false, 0, 0, false, 0, 0, 0},           // None
};

void Fill(const Range& r, int color) {
  if (color <= 0) return;
  r.Interior().SetColorIndex(color);
  r.Interior().SetPattern(1);
}

void Style(const Range& r, bool bold, bool italic, int color) {
  if (bold) r.Font().SetBold(true);
  if (italic) r.Font().SetItalic(true);
  if (color > 0) r.Font().SetColorIndex(color);
}

void Line(const Range& r, int edge, int style) {
  if (style == 0) return;
  r.Borders(edge).SetLineStyle(style);
  r.Borders(edge).SetWeight(2);
}

}  // namespace

void ApplyPivotFormat(const PivotData& p, int format) {
  if (format < 0 || format > 21) return;
  const PivotLook& k = kLooks[format];
  const PivotLayout& L = p.layout;
  const Area& t = L.table;
  const int headLast = t.r1 + L.firstDataRow - 1;
  const bool grandRow = !L.rowLines.empty() && L.rowLines.back().grand;
  int grandCols = 0;
  for (const PivotAxisLine& c : L.colLines) grandCols += c.grand ? 1 : 0;
  const int bodyLast = grandRow ? t.r2 - 1 : t.r2;
  const int labelLast = t.c1 + L.firstDataCol - 1;

  Range head = p.Cells(t.r1, t.c1, std::min(headLast, t.r2), t.c2);
  Fill(head, k.headFill);
  Style(head, k.headBold, false, k.headFont);
  if (L.pageRows) {
    Range pages = p.Cells(L.whole.r1, L.whole.c1, L.whole.r1 + L.pageRows - 1, L.whole.c2);
    Fill(pages, k.headFill);
    Style(pages, k.headBold, false, k.headFont);
  }
  if (bodyLast > headLast) {
    if (labelLast >= t.c1) {
      Range labels = p.Cells(headLast + 1, t.c1, bodyLast, labelLast);
      Fill(labels, k.labelFill);
      Style(labels, k.labelBold, k.labelItalic, 0);
    }
    if (t.c2 > labelLast) {
      Range body = p.Cells(headLast + 1, labelLast + 1, bodyLast, t.c2 - grandCols);
      Fill(body, k.bodyFill);
      if (bodyLast > headLast + 1) Line(p.Cells(headLast + 1, t.c1, bodyLast, t.c2), 12, k.inner);
    }
  }
  if (grandCols)
    Style(p.Cells(t.r1 + 1, t.c2 - grandCols + 1, t.r2, t.c2), k.totalBold, false, 0);
  if (grandRow) {
    Range total = p.Cells(t.r2, t.c1, t.r2, t.c2);
    Fill(total, k.totalFill);
    Style(total, k.totalBold, false, k.headFill > 0 && k.totalFill == k.headFill ? k.headFont : 0);
    Line(total, 8, k.totalLine);
  }
  Range all = p.Cells(t.r1, t.c1, t.r2, t.c2);
  for (int edge : {7, 8, 9, 10}) Line(all, edge, k.outline);
  if (k.outline) Line(head, 9, k.outline);
}

}  // namespace qm::spreadsheet
