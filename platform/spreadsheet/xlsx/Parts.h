#pragma once
// One writer per package part, each streaming its XML into the zip.
#include <cstdint>
#include <vector>

#include "platform/spreadsheet/Model.h"
#include "platform/spreadsheet/xlsx/ZipWriter.h"

namespace qm::spreadsheet::xlsx {

// Shared strings in the order the sheets first use them: file index of each pool id
// (UINT32_MAX when unused) and the pool ids in file order.
struct SharedStrings {
  std::vector<uint32_t> fileIndex;
  std::vector<uint32_t> order;
  uint64_t references = 0;
};
SharedStrings CollectSharedStrings(const WorkbookData& b);

void WriteContentTypes(ZipWriter& zip, const WorkbookData& b);
void WriteRootRelationships(ZipWriter& zip);
void WriteWorkbookRelationships(ZipWriter& zip, const WorkbookData& b);
void WriteWorkbook(ZipWriter& zip, const WorkbookData& b);
void WriteStyles(ZipWriter& zip, const Styles& st);
void WriteSharedStrings(ZipWriter& zip, const WorkbookData& b, const SharedStrings& sst);
void WriteWorksheet(ZipWriter& zip, const SheetData& s, int index, bool active, const SharedStrings& sst);

// The pivot tables written, numbered from 1 in sheet order (table, cache and cache id
// share the number); tables whose source sheet is gone are left out.
struct PivotPart {
  const PivotData* pivot;
  int sheetIndex;  // from 1
  int number;
  std::string sourceSheet;  // UTF-8
};
std::vector<PivotPart> CollectPivots(const WorkbookData& b);
void WritePivotContentTypes(XmlWriter& w, const std::vector<PivotPart>& parts);
// Workbook relationships rId<firstId>.. to the cache definitions, and <pivotCaches>.
void WritePivotWorkbookRelationships(XmlWriter& w, const std::vector<PivotPart>& parts, int firstId);
void WritePivotCaches(XmlWriter& w, const std::vector<PivotPart>& parts, int firstId);
// The sheets' relationships to their tables, the tables, the caches and their records.
void WritePivotParts(ZipWriter& zip, const WorkbookData& b);

// The number format id a format gets in the styles part.
uint32_t NumFmtFileId(const Styles& st, uint32_t numFmt);

}  // namespace qm::spreadsheet::xlsx
