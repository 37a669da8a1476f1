// xl/workbook.xml: the sheets in order, the active tab, print areas.
#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/xlsx/Parts.h"

namespace qm::spreadsheet::xlsx {

namespace {

void WriteFileSharing(XmlWriter& w, const FileSharingData& f) {
  w.Raw("<fileSharing readOnlyRecommended=\"0\" algorithmName=\"").Text(f.algorithmName).Raw("\" hashValue=\"").Text(f.hashValue);
  w.Raw("\" saltValue=\"").Text(f.saltValue).Raw("\" spinCount=\"").Int(f.spinCount).Raw("\"/>");
}

// activeTab counts from 0 and the value goes out unchanged, so activeSheet must be zero-based too.
void WriteBookViews(XmlWriter& w, const WorkbookData& b) {
  w.Raw("<bookViews><workbookView activeTab=\"").Int(b.activeSheet).Raw("\"/></bookViews>");
}

// The r:id has to match WriteWorkbookRelationships, where rId1 leads to sheet1.xml, and so on in
// the same sheet order.
void WriteSheets(XmlWriter& w, const WorkbookData& b) {
  w.Raw("<sheets>");
  for (size_t i = 0; i < b.sheets.size(); ++i) {
    w.Raw("<sheet name=\"").Utf8(NameUtf8(*b.sheets[i])).Raw("\" sheetId=\"").Int(static_cast<long long>(i + 1));
    w.Raw("\" r:id=\"rId").Int(static_cast<long long>(i + 1)).Raw("\"/>");
  }
  w.Raw("</sheets>");
}

// 'Sheet name'!$A$1:$C$5, the apostrophes of the name doubled.
void WriteSheetReference(XmlWriter& w, const SheetData& s, const Area& a) {
  // Going byte by byte is fine in UTF-8, as no multi-byte sequence contains an apostrophe byte.
  // Bob's becomes 'Bob''s'.
  std::string quoted;
  for (char c : NameUtf8(s)) {
    quoted += c;
    if (c == '\'') quoted += c;
  }
  w.Raw("'").Utf8(quoted).Raw("'!").Raw(AreaAddress(a));
}

// The first loop only finds out whether a print area exists, so that no empty list is written.
void WriteDefinedNames(XmlWriter& w, const WorkbookData& b) {
  bool any = false;
  for (const auto& s : b.sheets) any = any || s->page.hasPrintArea;
  if (!any) return;
  w.Raw("<definedNames>");
  for (size_t i = 0; i < b.sheets.size(); ++i) {
    const SheetData& s = *b.sheets[i];
    if (!s.page.hasPrintArea) continue;
    // localSheetId is the zero-based position of the sheet, unlike sheetId, which starts at 1.
    w.Raw("<definedName name=\"_xlnm.Print_Area\" localSheetId=\"").Int(static_cast<long long>(i)).Raw("\">");
    WriteSheetReference(w, s, s.page.printArea);
    w.Raw("</definedName>");
  }
  w.Raw("</definedNames>");
}

}  // namespace

// The schema sets the order of the elements: fileSharing comes before workbookPr, pivotCaches
// after calcPr.
void WriteWorkbook(ZipWriter& zip, const WorkbookData& b) {
  XmlWriter w(zip, "xl/workbook.xml");
  w.Raw("<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">");
  if (b.reserved) WriteFileSharing(w, b.fileSharing);
  w.Raw("<workbookPr/>");
  WriteBookViews(w, b);
  WriteSheets(w, b);
  WriteDefinedNames(w, b);
  w.Raw("<calcPr calcId=\"124519\"/>");
  // The start number must equal the one in WriteWorkbookRelationships, or the caches would point
  // at the wrong parts.
  WritePivotCaches(w, CollectPivots(b), static_cast<int>(b.sheets.size() + 3));
  w.Raw("</workbook>");
  w.Finish();
}

}  // namespace qm::spreadsheet::xlsx
