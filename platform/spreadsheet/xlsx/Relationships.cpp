// _rels/.rels and xl/_rels/workbook.xml.rels.
#include "platform/spreadsheet/xlsx/Parts.h"

namespace qm::spreadsheet::xlsx {

namespace {
const char* kRelsHead = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
const char* kOfficeRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Values go out through Raw without escaping, so pass only text free of markup characters; `type`
// is the tail appended to kOfficeRel.
void Relationship(XmlWriter& w, const std::string& id, const char* type, const std::string& target) {
  w.Raw("<Relationship Id=\"").Raw(id).Raw("\" Type=\"").Raw(kOfficeRel).Raw(type).Raw("\" Target=\"").Raw(target).Raw("\"/>");
}
}  // namespace

void WriteRootRelationships(ZipWriter& zip) {
  XmlWriter w(zip, "_rels/.rels");
  w.Raw(kRelsHead);
  Relationship(w, "rId1", "officeDocument", "xl/workbook.xml");
  w.Raw("</Relationships>");
  w.Finish();
}

// The ids must agree with those in WriteWorkbook: n sheets take rId1 to rIdn, then come styles,
// shared strings and, from n + 3, the pivot parts. With two sheets, styles is rId3, shared strings
// rId4 and pivots start at rId5, the same sheets.size() + 3 that WriteWorkbook passes on.
void WriteWorkbookRelationships(ZipWriter& zip, const WorkbookData& b) {
  XmlWriter w(zip, "xl/_rels/workbook.xml.rels");
  w.Raw(kRelsHead);
  size_t n = b.sheets.size();
  for (size_t i = 0; i < n; ++i)
    Relationship(w, "rId" + std::to_string(i + 1), "worksheet", "worksheets/sheet" + std::to_string(i + 1) + ".xml");
  Relationship(w, "rId" + std::to_string(n + 1), "styles", "styles.xml");
  Relationship(w, "rId" + std::to_string(n + 2), "sharedStrings", "sharedStrings.xml");
  WritePivotWorkbookRelationships(w, CollectPivots(b), static_cast<int>(n + 3));
  w.Raw("</Relationships>");
  w.Finish();
}

}  // namespace qm::spreadsheet::xlsx
