// [Content_Types].xml: the content type of every part.
#include "platform/spreadsheet/xlsx/Parts.h"

namespace qm::spreadsheet::xlsx {

// The two Default entries cover the .rels parts and plain XML; a part with a type of its own needs
// an Override with its exact path.
void WriteContentTypes(ZipWriter& zip, const WorkbookData& b) {
  XmlWriter w(zip, "[Content_Types].xml");
  w.Raw("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>");
  // Sheets are numbered from 1 in workbook order, the same numbers WriteParts gives to
  // WriteWorksheet, so sheet index 0 is sheet1.xml.
  for (size_t i = 0; i < b.sheets.size(); ++i)
    w.Raw("<Override PartName=\"/xl/worksheets/sheet").Int(static_cast<long long>(i + 1))
        .Raw(".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>");
  w.Raw("<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "<Override PartName=\"/xl/sharedStrings.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>");
  // CollectPivots is run afresh here and numbers the tables just as it does for WritePivotParts.
  WritePivotContentTypes(w, CollectPivots(b));
  w.Raw("</Types>");
  w.Finish();
}

}  // namespace qm::spreadsheet::xlsx
