// Pivot tables in the package: xl/pivotCache/pivotCacheDefinitionN.xml (the source and
// its fields' items) with pivotCacheRecordsN.xml, xl/pivotTables/pivotTableN.xml (the
// fields' places and the layout of the rendered cells), the sheets' relationships to
// their tables and the workbook's list of caches. One cache per table.
#include <cmath>
#include <cstdio>

#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/PivotModel.h"
#include "platform/spreadsheet/TypedInput.h"
#include "platform/spreadsheet/xlsx/Parts.h"

namespace qm::spreadsheet::xlsx {

namespace {

const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Leaves the element open; whoever writes it adds the entries and the closing tag.
const char* kRelsHead = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";

// "A1:C5", no "$" (LibreOffice finds no source behind a ref with "$").
std::string PlainRef(const Area& a) {
  std::string s = ColumnLetters(a.c1) + std::to_string(a.r1);
  // A single cell is written as B3, not B3:B3.
  if (a.r1 != a.r2 || a.c1 != a.c2) s += ":" + ColumnLetters(a.c2) + std::to_string(a.r2);
  return s;
}

// Serial day on the file format's 1900 base as yyyy-mm-ddThh:mm:ss.
std::string IsoDate(double serial) {
  // floor rather than a cast keeps the time of day from going negative for a negative serial.
  double whole = std::floor(serial);
  long long secs = std::llround((serial - whole) * 86400.0);
  long long days = static_cast<long long>(whole);
  // Rounding can reach a full day: 1.999999 has 86,399.9 seconds, which round to 86,400, so the
  // date moves on to day 2 at 00:00:00 and no 24:00:00 is written.
  if (secs >= 86400) {
    secs -= 86400;
    ++days;
  }
  // The day on the file format's base (serial 60 is its 1900-02-29).
  int y = 0, m = 0, d = 0;
  SerialDate(static_cast<double>(days), y, m, d);
  char buf[160];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02lld:%02lld:%02lld", y, m, d, secs / 3600, secs / 60 % 60, secs % 60);
  return buf;
}

void Relationship(XmlWriter& w, const std::string& id, const char* type, const std::string& target) {
  w.Raw("<Relationship Id=\"").Raw(id).Raw("\" Type=\"").Raw(kRelNs).Raw("/").Raw(type).Raw("\" Target=\"").Raw(target).Raw("\"/>");
}

// A relationships part with the one relationship rId1.
void OneRelationship(ZipWriter& zip, const std::string& part, const char* type, const std::string& target) {
  XmlWriter w(zip, part.c_str());
  w.Raw(kRelsHead);
  Relationship(w, "rId1", type, target);
  w.Raw("</Relationships>");
  w.Finish();
}

void SharedItem(XmlWriter& w, const CellValue& v) {
  switch (v.kind) {
    case CellValue::Empty: w.Raw("<m/>"); break;
    case CellValue::Number: w.Raw("<n v=\"").Number(v.number).Raw("\"/>"); break;
    case CellValue::Date: w.Raw("<d v=\"").Raw(IsoDate(v.number)).Raw("\"/>"); break;
    case CellValue::Text:
      w.Raw("<s v=\"");
      (v.unicode.empty() ? w.Text(v.text) : w.Utf8(v.unicode)).Raw("\"/>");
      break;
    case CellValue::Boolean: w.Raw(v.number != 0 ? "<b v=\"1\"/>" : "<b v=\"0\"/>"); break;
    case CellValue::Error: w.Raw("<e v=\"").Text(v.text).Raw("\"/>"); break;
  }
}

// The kinds of values a field holds, as the sharedItems attributes tell them.
void SharedItemsHead(XmlWriter& w, const PivotFieldData& f) {
  // One pass collects the kinds and the range; the attributes are then derived from these flags,
  // so the order of the items does not matter. integer starts out true and is used only together
  // with number.
  bool text = false, number = false, date = false, other = false, blank = false, integer = true;
  double lo = 0, hi = 0;
  bool any = false;
  for (const CellValue& v : f.items) {
    switch (v.kind) {
      case CellValue::Empty: blank = true; break;
      case CellValue::Text: text = true; break;
      case CellValue::Boolean:
      case CellValue::Error: other = true; break;
      case CellValue::Number:
      case CellValue::Date:
        (v.kind == CellValue::Date ? date : number) = true;
        // One fraction, or a size of 1e15 or more, clears this for good: 1, 2.5, 3 ends as false.
        integer = integer && v.number == std::floor(v.number) && std::fabs(v.number) < 1e15;
        // The first value sets both ends, otherwise the starting 0 would count: 5 and 9 must give
        // 5 to 9, not 0 to 9.
        lo = any ? std::min(lo, v.number) : v.number;
        hi = any ? std::max(hi, v.number) : v.number;
        any = true;
        break;
    }
  }
  w.Raw("<sharedItems");
  if (!text && !blank && !other) w.Raw(" containsSemiMixedTypes=\"0\"");
  if (!text) w.Raw(" containsString=\"0\"");
  // Numbers and dates count as one group and blanks as none: text with numbers makes 2 and is
  // mixed, numbers with dates make 1 and are not.
  if ((text ? 1 : 0) + (number || date ? 1 : 0) + (other ? 1 : 0) > 1) w.Raw(" containsMixedTypes=\"1\"");
  if (number || date) {
    if (number) w.Raw(" containsNumber=\"1\"");
    if (number && integer) w.Raw(" containsInteger=\"1\"");
    if (date) w.Raw(" containsDate=\"1\"");
    if (date && !number && !text && !other) w.Raw(" containsNonDate=\"0\"");
    // Dates without numbers give their range as ISO dates; once a number is among them the range
    // is given as serial numbers.
    if (date && !number) {
      w.Raw(" minDate=\"").Raw(IsoDate(lo)).Raw("\" maxDate=\"").Raw(IsoDate(hi)).Raw("\"");
    } else {
      w.Raw(" minValue=\"").Number(lo).Raw("\" maxValue=\"").Number(hi).Raw("\"");
    }
  }
  if (blank) w.Raw(" containsBlank=\"1\"");
  w.Raw(" count=\"").Int(static_cast<long long>(f.items.size())).Raw("\">");
}

// Writes the definition with the source range and each field's items, then, when the data is
// saved, its relationships and the records. The three parts are tied by the table's number in
// their names and by rId1.
void WriteCacheDefinition(ZipWriter& zip, const PivotPart& part) {
  const PivotData& p = *part.pivot;
  const std::string n = std::to_string(part.number);
  {
    XmlWriter w(zip, ("xl/pivotCache/pivotCacheDefinition" + n + ".xml").c_str());
    w.Raw("<pivotCacheDefinition xmlns=\"").Raw(kMain).Raw("\" xmlns:r=\"").Raw(kRelNs).Raw("\"");
    // rId1 is the link to the records written further down; without saved data there is no such
    // part, so the attribute must go too.
    if (p.saveData) w.Raw(" r:id=\"rId1\"");
    else w.Raw(" saveData=\"0\"");
    w.Raw(" refreshOnLoad=\"1\" createdVersion=\"3\" refreshedVersion=\"3\" minRefreshableVersion=\"3\"");
    if (p.saveData) w.Raw(" recordCount=\"").Int(static_cast<long long>(p.recordCount)).Raw("\"");
    w.Raw("><cacheSource type=\"worksheet\"><worksheetSource ref=\"").Raw(PlainRef(p.sourceArea)).Raw("\" sheet=\"");
    w.Utf8(part.sourceSheet).Raw("\"/></cacheSource>");
    w.Raw("<cacheFields count=\"").Int(static_cast<long long>(p.fields.size())).Raw("\">");
    for (const PivotFieldData& f : p.fields) {
      w.Raw("<cacheField name=\"").Utf8(f.name).Raw("\" numFmtId=\"0\">");
      SharedItemsHead(w, f);
      // The place of a value in this list is its index: the cache records and the table's items
      // refer to it by that number.
      for (const CellValue& v : f.items) SharedItem(w, v);
      w.Raw("</sharedItems></cacheField>");
      w.Check();
    }
    w.Raw("</cacheFields></pivotCacheDefinition>");
    w.Finish();
  }
  // Must agree with WritePivotContentTypes, which announces a records part only for saved data.
  if (!p.saveData) return;
  OneRelationship(zip, "xl/pivotCache/_rels/pivotCacheDefinition" + n + ".xml.rels", "pivotCacheRecords",
                  "pivotCacheRecords" + n + ".xml");
  XmlWriter w(zip, ("xl/pivotCache/pivotCacheRecords" + n + ".xml").c_str());
  w.Raw("<pivotCacheRecords xmlns=\"").Raw(kMain).Raw("\" xmlns:r=\"").Raw(kRelNs).Raw("\" count=\"");
  w.Int(static_cast<long long>(p.recordCount)).Raw("\">");
  for (size_t r = 0; r < p.recordCount; ++r) {
    w.Raw("<r>");
    // A record holds one index into the items per field, in field order, so f.records needs
    // recordCount entries.
    for (const PivotFieldData& f : p.fields) w.Raw("<x v=\"").Int(f.records[r]).Raw("\"/>");
    w.Raw("</r>");
    w.Check();
  }
  w.Raw("</pivotCacheRecords>");
  w.Finish();
}

// One <i> of rowItems or colItems: r = leading items shared with the line before.
void AxisItem(XmlWriter& w, const PivotAxisLine& line, const PivotAxisLine* before, const std::vector<std::vector<uint32_t>>& pos,
              bool withData, int dataCount) {
  w.Raw("<i");
  // A grand total line names no items, only the data field it sums, and data field 0 is left out
  // as the default.
  if (line.grand) {
    w.Raw(" t=\"grand\"");
    if (withData && line.dataField) w.Raw(" i=\"").Int(line.dataField).Raw("\"");
    w.Raw("><x");
    if (withData && line.dataField) w.Raw(" v=\"").Int(line.dataField).Raw("\"");
    w.Raw("/></i>");
    return;
  }
  // The line as numbers: for each field the item's place in display order, then the data field if
  // there are several.
  std::vector<int> v;
  for (size_t k = 0; k < line.items.size(); ++k) v.push_back(static_cast<int>(pos[k][line.items[k]]));
  if (withData && dataCount > 1) v.push_back(line.dataField);
  std::vector<int> prev;
  // Nothing is shared with a grand total line, so prev stays empty and the line after it is
  // written in full.
  if (before && !before->grand) {
    for (size_t k = 0; k < before->items.size(); ++k) prev.push_back(static_cast<int>(pos[k][before->items[k]]));
    if (withData && dataCount > 1) prev.push_back(before->dataField);
  }
  size_t same = 0;
  while (same + 1 < v.size() && same < prev.size() && prev[same] == v[same]) ++same;
  if (same) w.Raw(" r=\"").Int(static_cast<long long>(same)).Raw("\"");
  if (withData && line.dataField) w.Raw(" i=\"").Int(line.dataField).Raw("\"");
  w.Raw(">");
  for (size_t k = same; k < v.size(); ++k) {
    if (v[k]) w.Raw("<x v=\"").Int(v[k]).Raw("\"/>");
    else w.Raw("<x/>");
  }
  w.Raw("</i>");
}

// Turns each field's display order around, from item index to place: order 2, 0, 1 gives places 1,
// 2, 0. The outer index is the field's place on the axis, not its number, as AxisItem expects.
std::vector<std::vector<uint32_t>> AxisPositions(const PivotData& p, const std::vector<int>& axis) {
  std::vector<std::vector<uint32_t>> out;
  for (int f : axis) {
    const PivotFieldData& fd = p.fields[f];
    std::vector<uint32_t> pos(fd.items.size());
    for (uint32_t i = 0; i < fd.order.size(); ++i) pos[fd.order[i]] = i;
    out.push_back(std::move(pos));
  }
  return out;
}

// Writes the link to the cache, then the table: its place on the sheet, the fields, the row and
// column lines and the data fields. Fields are referred to by their index in p.fields, the order
// in which the cache lists them too.
void WriteTableDefinition(ZipWriter& zip, const PivotPart& part) {
  const PivotData& p = *part.pivot;
  const PivotLayout& L = p.layout;
  const std::string n = std::to_string(part.number);
  const int nD = static_cast<int>(p.data.size());
  OneRelationship(zip, "xl/pivotTables/_rels/pivotTable" + n + ".xml.rels", "pivotCacheDefinition",
                  "../pivotCache/pivotCacheDefinition" + n + ".xml");
  XmlWriter w(zip, ("xl/pivotTables/pivotTable" + n + ".xml").c_str());
  // cacheId is what WritePivotCaches lists for this table; both take it from the part's number.
  w.Raw("<pivotTableDefinition xmlns=\"").Raw(kMain).Raw("\" name=\"").Text(p.name).Raw("\" cacheId=\"").Int(part.number);
  w.Raw("\" applyNumberFormats=\"0\" applyBorderFormats=\"0\" applyFontFormats=\"0\" applyPatternFormats=\"0\""
        " applyAlignmentFormats=\"0\" applyWidthHeightFormats=\"1\" dataCaption=\"").Text(SJ("データ"));
  w.Raw("\" grandTotalCaption=\"").Text(SJ("総計")).Raw("\" updatedVersion=\"3\" minRefreshableVersion=\"3\"");
  w.Raw(" createdVersion=\"3\" useAutoFormatting=\"1\" itemPrintTitles=\"1\" indent=\"0\" outline=\"0\" outlineData=\"0\"");
  w.Raw(" compact=\"0\" compactData=\"0\"");
  if (!p.rowGrand) w.Raw(" rowGrandTotals=\"0\"");
  if (!p.colGrand) w.Raw(" colGrandTotals=\"0\"");
  if (p.pageOrder == 2) w.Raw(" pageOverThenDown=\"1\"");
  w.Raw(">");
  w.Raw("<location ref=\"").Raw(PlainRef(L.table)).Raw("\" firstHeaderRow=\"").Int(L.firstHeaderRow);
  w.Raw("\" firstDataRow=\"").Int(L.firstDataRow).Raw("\" firstDataCol=\"").Int(L.firstDataCol).Raw("\"");
  if (!p.pages.empty()) w.Raw(" rowPageCount=\"").Int(L.pageRows).Raw("\" colPageCount=\"").Int(L.pageCols).Raw("\"");
  w.Raw("/>");

  w.Raw("<pivotFields count=\"").Int(static_cast<long long>(p.fields.size())).Raw("\">");
  for (size_t i = 0; i < p.fields.size(); ++i) {
    const PivotFieldData& f = p.fields[i];
    w.Raw("<pivotField");
    if (f.orientation == 1) w.Raw(" axis=\"axisRow\"");
    else if (f.orientation == 2) w.Raw(" axis=\"axisCol\"");
    else if (f.orientation == 3) w.Raw(" axis=\"axisPage\"");
    // The break keeps the attribute single when a field is summed up twice, say as sum and count;
    // a repeated attribute is not well-formed XML.
    for (const PivotDataFieldData& d : p.data)
      if (d.field == static_cast<int>(i)) {
        w.Raw(" dataField=\"1\"");
        break;
      }
    w.Raw(" compact=\"0\" outline=\"0\" showAll=\"0\" defaultSubtotal=\"0\"");
    if (f.orientation >= 1 && f.orientation <= 3) {
      // The items appear in display order, each naming its index in the cache; the places in this
      // list are what AxisItem refers to. Order 2, 0, 1 writes x values 2, 0, 1.
      w.Raw("><items count=\"").Int(static_cast<long long>(f.order.size())).Raw("\">");
      for (uint32_t item : f.order) w.Raw("<item x=\"").Int(item).Raw("\"/>");
      w.Raw("</items></pivotField>");
    } else {
      w.Raw("/>");
    }
    w.Check();
  }
  w.Raw("</pivotFields>");

  // An empty axis gets no element at all. Field -2 is the format's placeholder for the data
  // fields.
  auto fieldList = [&w](const char* element, const std::vector<int>& axis, bool withData) {
    long long count = static_cast<long long>(axis.size()) + (withData ? 1 : 0);
    if (count == 0) return;
    w.Raw("<").Raw(element).Raw(" count=\"").Int(count).Raw("\">");
    for (int f : axis) w.Raw("<field x=\"").Int(f).Raw("\"/>");
    if (withData) w.Raw("<field x=\"-2\"/>");
    w.Raw("</").Raw(element).Raw(">");
  };
  auto items = [&w](const char* element, const std::vector<PivotAxisLine>& lines, const std::vector<std::vector<uint32_t>>& pos,
                    bool withData, int dataCount) {
    w.Raw("<").Raw(element).Raw(" count=\"").Int(static_cast<long long>(lines.size())).Raw("\">");
    for (size_t k = 0; k < lines.size(); ++k) {
      AxisItem(w, lines[k], k ? &lines[k - 1] : nullptr, pos, withData, dataCount);
      w.Check();
    }
    w.Raw("</").Raw(element).Raw(">");
  };
  fieldList("rowFields", p.rows, false);
  items("rowItems", L.rowLines, AxisPositions(p, p.rows), false, nD);
  // The placeholder is added from two data fields on, matching AxisItem, which then ends each
  // ordinary line with the data field. Two data fields and no column field give a count of 1.
  fieldList("colFields", p.cols, nD >= 2);
  items("colItems", L.colLines, AxisPositions(p, p.cols), true, nD);
  if (!p.pages.empty()) {
    w.Raw("<pageFields count=\"").Int(static_cast<long long>(p.pages.size())).Raw("\">");
    for (int f : p.pages) w.Raw("<pageField fld=\"").Int(f).Raw("\" hier=\"-1\"/>");
    w.Raw("</pageFields>");
  }
  if (nD) {
    w.Raw("<dataFields count=\"").Int(nD).Raw("\">");
    for (const PivotDataFieldData& d : p.data) {
      w.Raw("<dataField name=\"").Utf8(d.caption).Raw("\" fld=\"").Int(d.field).Raw("\" subtotal=\"");
      w.Raw(PivotFunctionFileName(d.function)).Raw("\" baseField=\"0\" baseItem=\"0\"/>");
    }
    w.Raw("</dataFields>");
  }
  w.Raw("</pivotTableDefinition>");
  w.Finish();
}

}  // namespace

// Numbers are given after the filter, so they have no gaps: of three tables with the second left
// out, the others are 1 and 2. Several writers call this on their own, so the workbook must not
// change during a save. The parts point into the sheets' pivots and are valid only as long as
// those are.
std::vector<PivotPart> CollectPivots(const WorkbookData& b) {
  std::vector<PivotPart> parts;
  for (size_t i = 0; i < b.sheets.size(); ++i)
    for (const auto& p : b.sheets[i]->pivots) {
      std::shared_ptr<SheetData> src = p->source.lock();
      // Also leaves out a table whose source now belongs to another workbook, or one not marked as
      // rendered.
      if (!src || src->book != &b || !p->rendered) continue;  // its source is gone: the cells stay, the table not
      parts.push_back(PivotPart{p.get(), static_cast<int>(i + 1), static_cast<int>(parts.size() + 1), NameUtf8(*src)});
    }
  return parts;
}

void WritePivotContentTypes(XmlWriter& w, const std::vector<PivotPart>& parts) {
  const char* kType = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  for (const PivotPart& p : parts) {
    const std::string n = std::to_string(p.number);
    w.Raw("<Override PartName=\"/xl/pivotTables/pivotTable").Raw(n).Raw(".xml\" ContentType=\"").Raw(kType).Raw("pivotTable+xml\"/>");
    w.Raw("<Override PartName=\"/xl/pivotCache/pivotCacheDefinition").Raw(n).Raw(".xml\" ContentType=\"").Raw(kType);
    w.Raw("pivotCacheDefinition+xml\"/>");
    if (p.pivot->saveData) {
      w.Raw("<Override PartName=\"/xl/pivotCache/pivotCacheRecords").Raw(n).Raw(".xml\" ContentType=\"").Raw(kType);
      w.Raw("pivotCacheRecords+xml\"/>");
    }
  }
}

// Table 2 with firstId 5 gets rId6. WritePivotCaches counts the same way, so both must be given
// the same firstId.
void WritePivotWorkbookRelationships(XmlWriter& w, const std::vector<PivotPart>& parts, int firstId) {
  for (const PivotPart& p : parts)
    Relationship(w, "rId" + std::to_string(firstId + p.number - 1), "pivotCacheDefinition",
                 "pivotCache/pivotCacheDefinition" + std::to_string(p.number) + ".xml");
}

void WritePivotCaches(XmlWriter& w, const std::vector<PivotPart>& parts, int firstId) {
  // A workbook without pivot tables gets no list, not an empty one.
  if (parts.empty()) return;
  w.Raw("<pivotCaches>");
  for (const PivotPart& p : parts)
    w.Raw("<pivotCache cacheId=\"").Int(p.number).Raw("\" r:id=\"rId").Int(firstId + p.number - 1).Raw("\"/>");
  w.Raw("</pivotCaches>");
}

void WritePivotParts(ZipWriter& zip, const WorkbookData& b) {
  const std::vector<PivotPart> parts = CollectPivots(b);
  // CollectPivots goes sheet by sheet, so a sheet's tables stand together and one relationships
  // part takes them all; the inner loop moves i on. Tables on sheets 1, 1 and 3 give sheet1 with
  // tables 1 and 2, then sheet3 with table 3.
  for (size_t i = 0; i < parts.size();) {
    const int sheet = parts[i].sheetIndex;
    XmlWriter w(zip, ("xl/worksheets/_rels/sheet" + std::to_string(sheet) + ".xml.rels").c_str());
    w.Raw(kRelsHead);
    for (; i < parts.size() && parts[i].sheetIndex == sheet; ++i)
      Relationship(w, "rIdPt" + std::to_string(parts[i].number), "pivotTable",
                   "../pivotTables/pivotTable" + std::to_string(parts[i].number) + ".xml");
    w.Raw("</Relationships>");
    w.Finish();
  }
  for (const PivotPart& p : parts) {
    WriteTableDefinition(zip, p);
    WriteCacheDefinition(zip, p);
  }
}

}  // namespace qm::spreadsheet::xlsx
