/*
 * Writes, centres, packs, empties and colours the rows of a job list, keeping no state but a
 * constant caption table. Re-centring trims the old blanks first, so it can be repeated after each
 * width change without adding to them. Removing blank rows packs the list, then shrinks it, and
 * renumbers last, when the final row count is known.
 */
#include "scheduler/JobGrid.h"

#include <algorithm>

#include "excel/LayoutGrids.h"
#include "platform/rtl/SysUtils.h"

namespace qm::scheduler {

const std::array<AnsiString, kJobVisibleCols>& JobCaptions() {
  static const std::array<AnsiString, kJobVisibleCols> captions = {
      AnsiString(),       SJ("スケジュールデータ"), SJ("データパス"), SJ("セーブ・ロードデータパス"),
      SJ("開始時刻"),     SJ("終了時刻"),           SJ("データ数"),   SJ("ステータス")};
  return captions;
}

AnsiString JobFilePath(const JobGrid& grid, int row) {
  const AnsiString& folder = grid.Cell(kJobFolder, row);
  const AnsiString& file = grid.Cell(kJobFile, row);
  // "/" is below every trail byte: the last byte is the folder's own.
  if (folder.empty() || folder.back() == '/') return folder + file;
  return folder + "/" + file;
}

AnsiString CenterCaption(const AnsiString& text, int width) { return qm::excel::CenterTitle(text, width); }

void CenterCaptions(JobGrid& grid) {
  for (int c = kJobFile; c <= kJobStatus; ++c)
    grid.SetCell(c, 0, CenterCaption(Trim(grid.Cell(c, 0)), grid.ColWidth(c)));
}

void WriteCaptions(JobGrid& grid) {
  for (int c = kJobFile; c <= kJobStatus; ++c) grid.SetCell(c, 0, CenterCaption(JobCaptions()[c], grid.ColWidth(c)));
}

void NumberJobRows(JobGrid& grid) {
  for (int r = 1; r < grid.RowCount(); ++r) grid.SetCell(kJobNumber, r, IntToStr(r));
}

void RemoveBlankJobRows(JobGrid& grid) {
  // One pass: each kept row moves up once, to the next free row.
  const int rows = grid.RowCount();
  if (rows < 2) return;  // captions only
  int kept = 1;
  // With files A, none and B in rows 1 to 3, A stays, B moves up to row 2 and row 3 is emptied;
  // kept ends at 3, the captions plus two jobs.
  for (int r = 1; r < rows; ++r) {
    if (grid.Cell(kJobFile, r).empty()) continue;
    if (kept != r) {
      grid.CopyRow(r, kept, kJobFile, kJobColumnCount);
      grid.ClearRow(r, kJobFile, kJobColumnCount);
    }
    // Also done for a row that did not move, so no kept job shows results of an earlier run.
    grid.ClearRow(kept, kJobStart, kJobStatus);
    ++kept;
  }
  for (int r = kept; r < rows; ++r) grid.ClearRow(r, kJobFile, kJobColumnCount);
  grid.SetRowCount(std::max(kept, 2));  // the one data row stays, blank
  NumberJobRows(grid);
}

void ClearJobRows(JobGrid& grid) {
  for (int r = 1; r < grid.RowCount(); ++r) grid.ClearRow(r, kJobFile, kJobColumnCount);
  grid.SetRowCount(2);
  grid.SetFixedRows(1);
  grid.SetFixedCols(1);
}

void ClearJobCells(JobGrid& grid) {
  for (int r = 0; r < grid.RowCount(); ++r) grid.ClearRow(r, kJobFile, kJobColumnCount);
}

uint32_t JobRowColor(const JobGrid& grid, int row, bool loading, bool runActive, int runRow) {
  uint32_t color = 0;
  const AnsiString& state = grid.Cell(kJobState, row);
  if (state == kStateFailed) color = kRowRed;
  else if (row >= 1 && (state == kStateLoginUnchecked || loading)) color = kRowAqua;
  // Tested last, so the running row is lime even when it is marked failed. runRow counts from 0:
  // runRow 0 colours grid row 1.
  if (runActive && row >= 1 && row == runRow + 1) color = kRowLime;
  return color;
}

}  // namespace qm::scheduler
