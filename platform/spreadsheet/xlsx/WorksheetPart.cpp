// xl/worksheets/sheetN.xml, streamed row by row.
#include <charconv>
#include <cmath>

#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/Formula.h"
#include "platform/spreadsheet/xlsx/Parts.h"

namespace qm::spreadsheet::xlsx {

namespace {

// Column letters, built on the first call and kept. Entry 0 stays empty so that a column number
// indexes directly; valid columns are 1 to kMaxCols.
const std::vector<std::string>& Letters() {
  static const std::vector<std::string> t = [] {
    std::vector<std::string> v(kMaxCols + 1);
    for (int c = 1; c <= kMaxCols; ++c) v[c] = ColumnLetters(c);
    return v;
  }();
  return t;
}

// This function hides the model's type of the same name in here, which is why WriteSheetData
// spells out qm::spreadsheet::Cell.
std::string Cell(int r, int c) { return Letters()[c] + std::to_string(r); }

// Finds the rectangle around the rows that hold cells; row.first == 0 marks a row without cells.
// minR is the first such row visited and maxR the last, so ForEach has to go in ascending order.
// Row 2 with B to D and row 5 with A to C give A2:D5; a sheet without cells gives A1.
void WriteDimension(XmlWriter& w, const SheetData& s) {
  int minC = kMaxCols + 1, maxC = 0, minR = 0, maxR = 0;
  s.rows.ForEach([&](int r, const Row& row) {
    if (row.first == 0) return;
    if (!minR) minR = r;
    maxR = r;
    minC = std::min<int>(minC, row.first);
    maxC = std::max<int>(maxC, row.LastColumn());
  });
  w.Raw("<dimension ref=\"");
  if (!maxR) w.Raw("A1");
  else if (minR == maxR && minC == maxC) w.Raw(Cell(minR, minC));
  else w.Raw(Cell(minR, minC)).Raw(":").Raw(Cell(maxR, maxC));
  w.Raw("\"/>");
}

void WriteSheetViews(XmlWriter& w, const SheetData& s, bool active) {
  w.Raw("<sheetViews><sheetView workbookViewId=\"0\"");
  if (active) w.Raw(" tabSelected=\"1\"");
  w.Raw(">");
  const char* pane = nullptr;
  // frozenRow and frozenCol name the first cell that scrolls, and frozenRow 0 means no frozen
  // panes. The splits count the frozen rows and columns before it: B3 gives xSplit 1, ySplit 2 and
  // bottomRight, while A2 freezes only one row and gives bottomLeft.
  if (s.frozenRow) {
    int xs = s.frozenCol - 1, ys = s.frozenRow - 1;
    pane = xs && ys ? "bottomRight" : ys ? "bottomLeft" : "topRight";
    w.Raw("<pane");
    if (xs) w.Raw(" xSplit=\"").Int(xs).Raw("\"");
    if (ys) w.Raw(" ySplit=\"").Int(ys).Raw("\"");
    w.Raw(" topLeftCell=\"").Raw(Cell(s.frozenRow, s.frozenCol)).Raw("\" activePane=\"").Raw(pane).Raw("\" state=\"frozen\"/>");
  }
  const Area& sel = s.selection;
  std::string ref = Cell(sel.r1, sel.c1);
  if (sel.r1 != sel.r2 || sel.c1 != sel.c2) {
    ref += ':';
    ref += Cell(sel.r2, sel.c2);
  }
  w.Raw("<selection");
  // With frozen panes the selection has to name the active pane, as it otherwise belongs to the
  // top left one.
  if (pane) w.Raw(" pane=\"").Raw(pane).Raw("\"");
  w.Raw(" activeCell=\"").Raw(Cell(sel.r1, sel.c1)).Raw("\" sqref=\"").Raw(ref).Raw("\"/>");
  w.Raw("</sheetView></sheetViews>");
}

// Width as the file stores it: characters of the default font's digit plus cell padding.
double FileWidth(double chars) { return std::floor((chars * 7 + 5) / 7 * 256) / 256; }

// Joins neighbouring columns of equal width and style into one col element. A width of 0 means
// default, a negative one hidden, a positive one set by the user; runs with default width and
// style 0 are left out.
void WriteCols(XmlWriter& w, const SheetData& s) {
  bool open = false;
  for (int c = 1; c <= kMaxCols;) {
    double wd = s.colWidths[c];
    uint32_t st = s.colStyles[c];
    int e = c;
    while (e + 1 <= kMaxCols && s.colWidths[e + 1] == wd && s.colStyles[e + 1] == st) ++e;
    if (wd != 0 || st != 0) {
      if (!open) w.Raw("<cols>");
      open = true;
      w.Raw("<col min=\"").Int(c).Raw("\" max=\"").Int(e).Raw("\" width=\"");
      if (wd < 0) w.Raw("0\" hidden=\"1\"");
      else w.Number(FileWidth(wd > 0 ? wd : 8.38)).Raw("\"");
      if (wd > 0) w.Raw(" customWidth=\"1\"");
      if (st) w.Raw(" style=\"").Int(st).Raw("\"");
      w.Raw("/>");
    }
    c = e + 1;
  }
  if (open) w.Raw("</cols>");
}

void WriteSheetData(XmlWriter& w, const SheetData& s, const SharedStrings& sst) {
  const auto& letters = Letters();
  w.Raw("<sheetData>");
  // The writer's own buffer: direct appends and calls on `w` go into the same string and may be
  // mixed freely, which spares a call for each small piece.
  std::string& b = w.Buffer();
  s.rows.ForEach([&](int r, const Row& row) {
    // A row without cells is still written if it has its own height or style, which would
    // otherwise be lost.
    if (row.first == 0 && !row.customHeight && !row.customStyle) return;
    w.Raw("<row r=\"").Int(r).Raw("\"");
    if (row.customHeight) w.Raw(" ht=\"").Number(row.height).Raw("\" customHeight=\"1\"");
    if (row.customStyle) w.Raw(" s=\"").Int(row.style).Raw("\" customFormat=\"1\"");
    w.Raw(">");
    int prev = 0;
    row.ForEach([&](int c, const qm::spreadsheet::Cell& cell) {
      // An empty cell matters only for its style. One skipped here leaves `prev` alone, so the
      // next cell gets an address.
      if (cell.kind == CellKind::Empty && cell.style == 0) return;
      b += "<c";
      // A cell without an address is read as the one right after the previous cell, or as column A
      // at the start of a row. In row 5 with cells A, B and D, only D carries r="D5".
      if (c != prev + 1) {
        b += " r=\"";
        b += letters[c];
        w.Int(r);
        b += '"';
      }
      prev = c;
      if (cell.style) {
        b += " s=\"";
        w.Int(cell.style);
        b += '"';
      }
      switch (cell.kind) {
        case CellKind::Empty: b += "/>"; break;
        case CellKind::Number:
          b += "><v>";
          w.Number(cell.v.number);
          b += "</v></c>";
          break;
        case CellKind::Text:
          b += " t=\"s\"><v>";
          // `sst` must have been collected from the workbook this sheet is in; a text it has not
          // seen would have no valid index.
          w.Int(sst.fileIndex[cell.v.index]);
          b += "</v></c>";
          break;
        case CellKind::Boolean: b += cell.v.index ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>"; break;
        case CellKind::Error: b += " t=\"e\"><v>#N/A</v></c>"; break;
        case CellKind::Formula: {
          const std::string& text = s.formulas[cell.v.index].text;
          std::string value, type;
          // The result is stored beside the formula so that a reader can show it without
          // calculating. A FormulaError is a result too and is stored as an error value, while an
          // ESheetError leaves `value` empty and so no v element is written.
          try {
            double v = FormulaNumber(s, cell.v.index);
            char nb[32];
            auto res = std::to_chars(nb, nb + sizeof nb, v);
            // to_chars adds no terminating zero, so res.ptr marks the end.
            value.assign(nb, res.ptr);
          } catch (const FormulaError& e) {
            value = e.code;
            type = " t=\"e\"";
          } catch (const ESheetError&) {
            // A formula the model does not compute: the reader computes it.
          }
          b += type;
          b += "><f>";
          w.Text(FormulaForFile(text));
          b += "</f>";
          if (!value.empty()) b += "<v>" + value + "</v>";
          b += "</c>";
          break;
        }
      }
    });
    b += "</row>";
    w.Check();
  });
  w.Raw("</sheetData>");
}

void WriteMergeCells(XmlWriter& w, const SheetData& s) {
  if (s.merges.empty()) return;
  w.Raw("<mergeCells count=\"").Int(static_cast<long long>(s.merges.size())).Raw("\">");
  for (const Area& m : s.merges) w.Raw("<mergeCell ref=\"").Raw(Cell(m.r1, m.c1)).Raw(":").Raw(Cell(m.r2, m.c2)).Raw("\"/>");
  w.Raw("</mergeCells>");
}

// The page settings are held as ready XML and go out unescaped; an empty string writes nothing.
// Only the margins have a default.
void WritePageSettings(XmlWriter& w, const PageSetupData& p) {
  w.Raw(p.printOptions);
  if (p.pageMargins.empty())
    w.Raw("<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>");
  else
    w.Raw(p.pageMargins);
  w.Raw(p.pageSetup);
  w.Raw(p.headerFooter);
}

void WriteRowBreaks(XmlWriter& w, const SheetData& s) {
  if (s.rowBreaks.empty()) return;
  long long n = static_cast<long long>(s.rowBreaks.size());
  w.Raw("<rowBreaks count=\"").Int(n).Raw("\" manualBreakCount=\"").Int(n).Raw("\">");
  // The model holds the row that starts the new page, the file the row before the break: a page
  // starting at row 11 gives id 10. 16383 is the last column counted from 0, so the break spans
  // the sheet's full width.
  for (int row : s.rowBreaks) w.Raw("<brk id=\"").Int(row - 1).Raw("\" max=\"16383\" man=\"1\"/>");
  w.Raw("</rowBreaks>");
}

}  // namespace

// `index` counts from 1 and must be the sheet's position plus one, since the relationships build
// the same part name. The order of the calls below is the element order of the schema.
void WriteWorksheet(ZipWriter& zip, const SheetData& s, int index, bool active, const SharedStrings& sst) {
  std::string name = "xl/worksheets/sheet" + std::to_string(index) + ".xml";
  XmlWriter w(zip, name.c_str());
  w.Raw("<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">");
  if (s.page.fitToPage) w.Raw("<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>");
  WriteDimension(w, s);
  WriteSheetViews(w, s, active);
  w.Raw("<sheetFormatPr defaultRowHeight=\"13.5\"/>");
  WriteCols(w, s);
  WriteSheetData(w, s, sst);
  WriteMergeCells(w, s);
  WritePageSettings(w, s.page);
  WriteRowBreaks(w, s);
  w.Raw("</worksheet>");
  w.Finish();
}

}  // namespace qm::spreadsheet::xlsx
