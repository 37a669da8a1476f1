#pragma once
// The job list as plain rows of twelve cells: row 0 the captions, column 0 the row
// numbers, columns 1 to 7 shown (file, folder, output, start, end, count, status),
// columns 8 to 11 never shown (user, password, alias, row state). Every cell travels
// with its row; a write outside the rows and columns held does nothing. The routines
// here work on the rows alone, without a view.
#include <array>

#include "excel/SettingGrid.h"
#include "platform/rtl/AnsiString.h"

namespace qm::scheduler {

enum JobColumn : int {
  kJobNumber = 0,
  kJobFile = 1,
  kJobFolder = 2,
  kJobOutput = 3,
  kJobStart = 4,
  kJobEnd = 5,
  kJobCount = 6,
  kJobStatus = 7,
  kJobUser = 8,
  kJobPassword = 9,
  kJobAlias = 10,
  kJobState = 11,
};
constexpr int kJobGridCols = 12, kJobVisibleCols = 8;
// Columns that move or clear with a row (column 0 is always renumbered).
constexpr int kJobColumnCount = 11;

// Row states in column 11.
inline constexpr const char* kStateFailed = "1";
inline constexpr const char* kStateLoginUnchecked = "2";

class JobGrid : public qm::excel::SettingGrid {
 public:
  JobGrid() : SettingGrid(kJobGridCols, kJobVisibleCols) {}
  int DataRows() const { return RowCount() - 1; }
};

// The job's session file: its folder (column 2) and name (column 1), with a "/"
// between them when the folder does not end with one (a hand-edited schedule's).
AnsiString JobFilePath(const JobGrid& grid, int row);

// The captions of columns 1 to 7 (index 0 is empty).
const std::array<AnsiString, kJobVisibleCols>& JobCaptions();

// text, trimmed by the caller, with ((width - 6 * bytes) div 8) leading blanks when
// 6 * bytes < width, else unchanged (bytes: CP932, two per full-width character).
AnsiString CenterCaption(const AnsiString& text, int width);
// Every caption of columns 1 to 7 re-centred for the column's current width.
void CenterCaptions(JobGrid& grid);
// The seven captions written afresh, centred.
void WriteCaptions(JobGrid& grid);

// Column 0 of every data row := its number.
void NumberJobRows(JobGrid& grid);
// Removes the rows whose column 1 is empty (one data row always stays), empties the
// run columns 4 to 7 of the others, renumbers.
void RemoveBlankJobRows(JobGrid& grid);
// One blank data row.
void ClearJobRows(JobGrid& grid);
// Columns 1 to 11 of every row, captions included, emptied.
void ClearJobCells(JobGrid& grid);

// Background of a cell of the job grid ($BBGGRR), or 0 for the grid's own: a failed
// row red; a row whose login is unchecked, or any data row while a schedule file is
// read, aqua; the row about to run lime while a run is active.
constexpr uint32_t kRowRed = 0x0000FF, kRowAqua = 0xFFFF00, kRowLime = 0x00FF00;
uint32_t JobRowColor(const JobGrid& grid, int row, bool loading, bool runActive, int runRow);

}  // namespace qm::scheduler
