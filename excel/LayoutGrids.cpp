/*
 * Keeps the item grid and the pivot grid paired while rows are loaded, inserted, deleted or
 * packed, and derives the counts, group list and captions an output needs. Names come from the
 * analysis grid into the item grid; SyncPivotGrid, a separate call, mirrors them into the pivot
 * grid and renumbers the links. Results go into the shared ExcelEngineState, where order matters:
 * ExcelGroupCount has to be current before NumberExcelGridRows, which sets the ExcelItemCount that
 * BuildItemCaptions reads.
 */
#include "excel/LayoutGrids.h"

#include <algorithm>
#include <map>

#include "core/SqlIdentifiers.h"
#include "core/StatementAnalyzer.h"
#include "excel/FormatCodes.h"
#include "excel/TextScan.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/SysUtils.h"

namespace qm::excel {

QueryFieldInfo QueryFieldInfo::Of(const TQuery& output, const TQuery& main) {
  QueryFieldInfo info;
  info.outputOpen = output.Active();
  for (int i = 0; info.outputOpen && i < output.FieldCount(); ++i)
    info.outputFieldNames.push_back(output.Fields[i].FieldName());
  info.mainFieldCount = main.FieldCount();
  return info;
}

AnsiString RowNumberText(int row) { return "   " + IntToStr(row); }

// Width is reckoned in bytes, so a double-byte character takes 12 pixels. A 4-byte caption in a
// 100-pixel column uses 24, leaves 76 and gets 76 / 8 = 9 blanks.
AnsiString CenterTitle(const AnsiString& caption, int width) {
  const int used = 6 * static_cast<int>(caption.size());
  const int spare = width - used;
  if (used < width && spare >= 8) return AnsiString(static_cast<size_t>(spare / 8), ' ') + caption;
  return caption;
}

LayoutGrids::LayoutGrids(SettingGrid& items, SettingGrid& pivot, ExcelEngineState& state,
                         const qm::core::AnalyzeGridPort& analysis)
    : items_(items), pivot_(pivot), state_(state), analysis_(analysis) {}

bool LayoutGrids::HasAnalysis() const { return analysis_.RowCount() >= 2 && !analysis_.Cell(1, 1).empty(); }

QueryFieldInfo LayoutGrids::QueryFields() const { return Queries ? Queries() : QueryFieldInfo(); }

void LayoutGrids::SetCountText(const AnsiString& text) {
  if (ShowCount) ShowCount(text);
}

void LayoutGrids::ClearExcelGrid() {
  for (int r = 1; r < items_.RowCount(); ++r) items_.ClearRow(r, 1, ItemDataCols);
  items_.SetRowCount(2);
  items_.SetFixedRows(1);
  items_.SetFixedCols(1);
}

// The field count is the named rows when they equal the output query's fields, else the open
// output query's fields, else Query_Main's. Group items are then taken off: 5 named rows, an open
// output of 7 fields and ExcelGroupCount 2 give ExcelItemCount 5.
void LayoutGrids::NumberExcelGridRows() {
  int named = 0;
  for (int r = 1; r < items_.RowCount(); ++r) {
    items_.SetCell(kItemNo, r, RowNumberText(r));
    if (!Trim(items_.Cell(kItemName, r)).empty()) ++named;
  }
  const QueryFieldInfo q = QueryFields();
  int fields = q.mainFieldCount;
  if (named == q.OutputFieldCount()) fields = named;
  else if (q.outputOpen) fields = q.OutputFieldCount();
  state_.ExcelItemCount = fields - state_.ExcelGroupCount;
}

void LayoutGrids::NumberPivotGridRows() {
  for (int r = 1; r < pivot_.RowCount(); ++r) pivot_.SetCell(kPivotNo, r, RowNumberText(r));
}

// The link column is emptied too, so the next SyncPivotGrid finds no pairs and leaves the pivot
// settings at their row positions.
void LayoutGrids::ClearItemFormats() {
  for (int r = 1; r < items_.RowCount(); ++r) items_.ClearRow(r, kItemWidth, ItemDataCols);
  items_.Repaint();
}

void LayoutGrids::ClearPivotGrid() {
  for (int r = 1; r < pivot_.RowCount(); ++r) pivot_.ClearRow(r, 1, PivotDataCols);
  pivot_.SetRowCount(2);
  pivot_.SetFixedRows(1);
  pivot_.SetFixedCols(1);
  SyncPivotGrid();
}

// Fills just the item grid; the pivot grid gets row numbers only, so a caller that wants it
// mirrored calls SyncPivotGrid afterwards.
void LayoutGrids::LoadItemsFromAnalysis() {
  SetCountText(AnsiString());
  ResetExcelGrid();
  if (HasAnalysis()) {
    items_.SetRowCount(analysis_.RowCount());
    for (int r = 1; r < items_.RowCount(); ++r) {
      items_.SetCell(kItemNo, r, RowNumberText(r));
      items_.SetCell(kItemName, r, analysis_.Cell(1, r));
      items_.SetCell(kItemAlias, r, analysis_.Cell(2, r));
    }
    items_.SetColWidth(kItemLabels, items_.RowCount() <= 16 ? 400 : 388);
    SetCountText(IntToStr(items_.RowCount() - 1));
  } else {
    items_.SetRowCount(2);
  }
  NumberExcelGridRows();
  NumberPivotGridRows();
}

// With item links 1, empty, 2 after an insertion at row 2, pivot row 2 gets blank settings, the
// old pivot row 2 moves to row 3, and the links of both grids become 1, 2, 3.
void LayoutGrids::SyncPivotGrid() {
  if (HasAnalysis()) {
    // The role, function and code of each pivot row, by its link number.
    std::map<AnsiString, std::vector<AnsiString>> byLink;
    // Copied before the resize and the rewriting below, which would overwrite rows still to be
    // read. Of two pivot rows with the same link, the first one counts.
    for (int r = 1; r < pivot_.RowCount(); ++r) {
      const AnsiString& link = pivot_.Cell(kPivotLink, r);
      if (!link.empty() && !byLink.count(link))
        byLink[link] = {pivot_.Cell(kPivotRoleLabel, r), pivot_.Cell(kPivotFunctionLabel, r), pivot_.Cell(kPivotCode, r)};
    }
    // One matching link is enough to move settings by link. With no match at all, role, function
    // and code stay on their row.
    bool linked = false;
    for (int r = 1; r < items_.RowCount() && !linked; ++r)
      linked = byLink.count(items_.Cell(kItemLink, r)) > 0;
    pivot_.SetRowCount(items_.RowCount());
    for (int r = 1; r < items_.RowCount(); ++r) {
      if (linked) {
        // Rows were inserted or moved since the links were numbered: settings follow their item.
        auto it = byLink.find(items_.Cell(kItemLink, r));
        const std::vector<AnsiString> none(3);
        const std::vector<AnsiString>& keep = it == byLink.end() ? none : it->second;
        pivot_.SetCell(kPivotRoleLabel, r, keep[0]);
        pivot_.SetCell(kPivotFunctionLabel, r, keep[1]);
        pivot_.SetCell(kPivotCode, r, keep[2]);
      }
      pivot_.SetCell(kPivotNo, r, RowNumberText(r));
      pivot_.SetCell(kPivotName, r, items_.Cell(kItemName, r));
      pivot_.SetCell(kPivotAlias, r, items_.Cell(kItemAlias, r));
      pivot_.SetCell(kPivotLink, r, IntToStr(r));
      items_.SetCell(kItemLink, r, IntToStr(r));
    }
    pivot_.SetColWidth(kPivotFunctionLabel, pivot_.RowCount() <= 17 ? 237 : 220);
  } else {
    pivot_.SetCell(kPivotLink, 1, "1");
    items_.SetCell(kItemLink, 1, "1");
    pivot_.SetRowCount(2);
  }
  NumberPivotGridRows();
  pivot_.Repaint();
}

void LayoutGrids::SyncPivotNames() {
  const int r = items_.Row();
  const AnsiString& link = items_.Cell(kItemLink, r);
  // An empty link would match every pivot row that has none.
  if (link.empty()) return;
  for (int p = 1; p < pivot_.RowCount(); ++p) {
    if (pivot_.Cell(kPivotLink, p) != link) continue;
    pivot_.SetCell(kPivotName, p, items_.Cell(kItemName, r));
    pivot_.SetCell(kPivotAlias, p, items_.Cell(kItemAlias, r));
  }
}

// Does nothing without an analysis, where SyncPivotGrid would cut the pivot grid down to one row.
// On the last row the new row is appended below instead of taking the current position.
void LayoutGrids::InsertExcelGridRow() {
  if (!HasAnalysis()) return;
  const int last = items_.RowCount() - 1;
  const int r = std::clamp(state_.ExcelGridRow, 1, last);
  if (r < last) {
    items_.SetRowCount(items_.RowCount() + 1);
    // Bottom up, so that each row is read before it is overwritten. Links travel with the rows,
    // and the cleared row has none, which gives it blank pivot settings in SyncPivotGrid.
    for (int row = items_.RowCount() - 1; row > r; --row) items_.CopyRow(row - 1, row, 1, ItemDataCols);
    items_.ClearRow(r, 1, ItemDataCols);
    SyncPivotGrid();
  } else {
    if (items_.RowCount() > 2 || !Trim(items_.Cell(kItemName, 1)).empty()) items_.SetRowCount(items_.RowCount() + 1);
    SyncPivotGrid();
  }
  NumberExcelGridRows();
  NumberPivotGridRows();
}

// Rows below the match move up with their links, which are not renumbered here: the remaining
// pairs still match by value.
void LayoutGrids::DeleteLinkedPivotRow() {
  const AnsiString link = items_.Cell(kItemLink, items_.Row());
  if (link.empty()) return;  // an unlinked item row owns no pivot row
  int found = 0;
  for (int r = 1; r < pivot_.RowCount() && !found; ++r)
    if (pivot_.Cell(kPivotLink, r) == link) found = r;
  if (!found) return;
  const int last = pivot_.RowCount() - 1;
  for (int r = found; r < last; ++r) pivot_.CopyRow(r + 1, r, 1, PivotDataCols);
  pivot_.ClearRow(last, 1, PivotDataCols);
  if (last > 1) pivot_.SetRowCount(pivot_.RowCount() - 1);
  // The remembered row fell off the end: with 4 rows and PivotMouseRow 3, deletion leaves 3 rows
  // and the cursor goes to row 2.
  if (state_.PivotMouseRow >= pivot_.RowCount()) {
    pivot_.SetCol(state_.PivotMouseCol);
    pivot_.SetRow(state_.PivotMouseRow - 1);
  }
  pivot_.Repaint();
  NumberPivotGridRows();
}

void LayoutGrids::DeleteExcelGridRow() {
  const int r = std::max(items_.Row(), 1);
  state_.ExcelGridRow = r;
  // Has to run before the item rows shift, because it finds the pivot row through the link in the
  // current item row.
  DeleteLinkedPivotRow();
  const int last = items_.RowCount() - 1;
  for (int row = r; row < last; ++row) items_.CopyRow(row + 1, row, 1, ItemDataCols);
  items_.ClearRow(last, 1, ItemDataCols);
  if (last > 1) items_.SetRowCount(items_.RowCount() - 1);
  if (state_.MouseGridRow >= items_.RowCount()) {
    items_.SetCol(state_.MouseGridCol);
    items_.SetRow(state_.MouseGridRow - 1);
  }
  items_.Repaint();
  NumberExcelGridRows();
  NumberPivotGridRows();
}

// i counts the rows as they were, row is where that row stands now. With A, blank, blank, B, both
// i = 2 and i = 3 look at row 2 and remove it; i = 4 finds B there and keeps it. Column 0 is not
// moved, as its numbers belong to positions.
void LayoutGrids::CompactGrid(SettingGrid& grid, int dataCols) {
  const int rows = grid.RowCount();
  int removed = 0;
  for (int i = 1; i < rows; ++i) {
    const int row = i - removed;
    if (!Trim(grid.Cell(1, row)).empty()) continue;
    for (int below = row + 1; below < grid.RowCount(); ++below) {
      grid.CopyRow(below, below - 1, 1, dataCols);
      grid.ClearRow(below, 1, dataCols);
    }
    ++removed;
    grid.SetRowCount(grid.RowCount() - 1);
  }
  if (grid.RowCount() < 2) {
    grid.SetRowCount(2);
    grid.SetFixedRows(1);
    grid.SetFixedCols(1);
  }
}

void LayoutGrids::CompactExcelGrid() {
  CompactGrid(items_, ItemDataCols);
  ShowItemCount();
}

void LayoutGrids::CompactPivotGrid() { CompactGrid(pivot_, PivotDataCols); }

void LayoutGrids::ShowItemCount() { SetCountText(IntToStr(items_.RowCount() - 1)); }

void LayoutGrids::PackExcelGrid(int mode) {
  if (mode == 1) {
    CompactGrid(items_, ItemDataCols);
  } else if (mode == 0) {
    for (int r = 1; r < items_.RowCount(); ++r) items_.ClearRow(r, 1, ItemDataCols);
    items_.SetRowCount(2);
  }
  if (items_.RowCount() < 2) items_.SetRowCount(2);
  items_.SetFixedRows(1);
}

AnsiString LayoutGrids::CenterExcelGridTitle(const AnsiString& caption, int col) const {
  return CenterTitle(caption, items_.ColWidth(col));
}

AnsiString LayoutGrids::CenterPivotGridTitle(const AnsiString& caption, int col) const {
  return CenterTitle(caption, pivot_.ColWidth(col));
}

// Blanks put in by an earlier call are trimmed first; otherwise they would count as part of the
// caption's width.
void LayoutGrids::CenterExcelGridTitles() {
  for (int c = 1; c <= 4; ++c) items_.SetCell(c, 0, CenterExcelGridTitle(Trim(items_.Cell(c, 0)), c));
}

void LayoutGrids::CenterPivotGridTitles() {
  for (int c = 1; c <= 4; ++c) pivot_.SetCell(c, 0, CenterPivotGridTitle(Trim(pivot_.Cell(c, 0)), c));
}

void LayoutGrids::CountGroupRecords(const AnsiString& formats) { state_.ExcelGroupCount += GroupRecordCount(formats); }

// groupOfItem picks the key within this item's key cell, while ExcelGroupNo runs on across items.
// From 0 or 1 the first group goes to ExcelGroups[0] and ExcelGroupNo becomes 2, so without a
// reset a new pass continues behind the old groups.
void LayoutGrids::CollectGroupItems(const AnsiString& formats, int itemRow, const std::function<void()>& applyTextFormat) {
  int groupOfItem = 0;
  for (const AnsiString& record : FormatRecords(formats)) {
    const AnsiString code = RecordCode(record);
    if (code == "006") {
      if (applyTextFormat) applyTextFormat();
      continue;
    }
    if (code != "103" && code != "104") continue;
    ++groupOfItem;
    const int g = std::max(state_.ExcelGroupNo, 1);
    if (static_cast<int>(state_.ExcelGroups.size()) < g) state_.ExcelGroups.resize(static_cast<size_t>(g));
    ExcelGroupItem& item = state_.ExcelGroups[static_cast<size_t>(g - 1)];
    item.KeyText = DelimitedToken(items_.Cell(kItemGroupKeys, itemRow), groupOfItem, 1, kGroupKeySeparator);
    item.ItemNo = IntToStr(itemRow);
    item.Code = code;
    int color = 0;
    const AnsiString param = Trim(RecordParam(record, 1));
    item.ColorIndex = !param.empty() && TryStrToInt(param, color) ? IntToStr(color) : AnsiString(code == "103" ? "40" : "36");
    state_.ExcelGroupNo = g + 1;
  }
}

namespace {

// "*" or "t.*": the item stands for columns the query names (neither byte is ever a trail
// byte).
bool IsStarItem(const AnsiString& name) {
  const AnsiString item = Trim(name);
  return item == "*" || (item.size() > 2 && item.compare(item.size() - 2, 2, ".*") == 0);
}

}  // namespace

void LayoutGrids::BuildItemCaptions(bool showStatement, QueryText sent, const std::vector<AnsiString>* aliasNames) {
  state_.ItemCaptions.Clear();
  const QueryFieldInfo q = QueryFields();
  const int rows = items_.RowCount();
  const int k = state_.ExcelItemCount;
  // The count agrees when it equals the data rows with or without the group items: with 5 rows and
  // 2 groups, 5 and 3 agree. A count of 7 disagrees, and 7 captions are made, all from field names
  // when showStatement is off.
  const bool disagree = rows - 1 - state_.ExcelGroupCount != k && rows - 1 != k;
  const int count = disagree ? k : rows - 1;
  auto fieldName = [&q](int i) { return i < q.OutputFieldCount() ? q.outputFieldNames[static_cast<size_t>(i)] : AnsiString(); };
  for (int i = 0; i < count; ++i) {
    const AnsiString& name = items_.Cell(kItemName, i + 1);
    const AnsiString& alias = items_.Cell(kItemAlias, i + 1);
    // An output query made from the items carries no aliases, so its name for an
    // expression is the server's own ("?column?" on PostgreSQL): only a star is headed by
    // the query's names there.
    // The server's names are the headings as they are; a name or alias of the grid is
    // written without its quotes.
    const size_t row = static_cast<size_t>(i + 1);
    const AnsiString* server = aliasNames && row < aliasNames->size() ? &(*aliasNames)[row] : nullptr;
    // The order of the cases decides. Under kWrittenList the comparison ignores case, so alias
    // Total against field total keeps the grid's spelling.
    if ((disagree && !showStatement) || IsStarItem(name) || sent == QueryText::kWholeStatement)
      state_.ItemCaptions.Add(fieldName(i));
    else if (sent == QueryText::kWrittenList && !Trim(alias).empty() && !fieldName(i).empty() &&
             !SameText(qm::core::UnquoteIdentifier(Trim(alias)), fieldName(i)))
      state_.ItemCaptions.Add(fieldName(i));
    else if (sent == QueryText::kFromItems && server && !server->empty())
      state_.ItemCaptions.Add(*server);
    else state_.ItemCaptions.Add(StripEnclosingQuotes(!Trim(alias).empty() ? alias : name));
  }
}

}  // namespace qm::excel
