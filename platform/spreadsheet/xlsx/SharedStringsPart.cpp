// xl/sharedStrings.xml: the texts the sheets use, each once.
#include "platform/spreadsheet/xlsx/Parts.h"

namespace qm::spreadsheet::xlsx {

// Numbers the texts in the order the cells first use them. `fileIndex` maps a model string index
// to its place in the file, UINT32_MAX meaning not used so far, and `order` maps back. Texts A, B,
// A give 3 references but only 2 entries.
SharedStrings CollectSharedStrings(const WorkbookData& b) {
  SharedStrings out;
  out.fileIndex.assign(b.strings.Size(), UINT32_MAX);
  for (const auto& s : b.sheets)
    s->rows.ForEach([&](int, const Row& row) {
      for (const Cell& cell : row.cells) {
        if (cell.kind != CellKind::Text) continue;
        ++out.references;
        uint32_t& fi = out.fileIndex[cell.v.index];
        if (fi == UINT32_MAX) {
          fi = static_cast<uint32_t>(out.order.size());
          out.order.push_back(cell.v.index);
        }
      }
    });
  return out;
}

// Writes the entries in `order`, so that the position of each one equals the index WriteSheetData
// puts into the cells.
void WriteSharedStrings(ZipWriter& zip, const WorkbookData& b, const SharedStrings& sst) {
  XmlWriter w(zip, "xl/sharedStrings.xml");
  w.Raw("<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"")
      .Int(static_cast<long long>(sst.references))
      .Raw("\" uniqueCount=\"")
      .Int(static_cast<long long>(sst.order.size()))
      .Raw("\">");
  for (uint32_t id : sst.order) {
    std::string_view t = b.strings.At(id);
    // Without xml:space a reader may trim or collapse this white space.
    bool keepSpace = !t.empty() && (t.front() == ' ' || t.back() == ' ' || t.find('\n') != std::string_view::npos ||
                                    t.find("  ") != std::string_view::npos);
    w.Raw(keepSpace ? "<si><t xml:space=\"preserve\">" : "<si><t>").Utf8(t).Raw("</t></si>");
    w.Check();
  }
  w.Raw("</sst>");
  w.Finish();
}

}  // namespace qm::spreadsheet::xlsx
