#pragma once
// The schedule file (.qms): one job line per row ("file,folder,output"), then the begin
// marker, " /* ERRCHECK= 1" or 0, and the end marker; CP932, every line ending CR LF.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/StringList.h"

namespace qm::scheduler {

class JobGrid;

// The marker lines as written, and the texts a reader looks for in them.
const AnsiString& ScheduleBeginLine();
const AnsiString& ScheduleEndLine();
const AnsiString& ScheduleBeginMarker();
const AnsiString& ScheduleEndMarker();
AnsiString ErrCheckLine(bool stopOnError);

// The first data row (1-based) and column whose cell cannot be written as it stands
// (a "," or a line break in columns 1 to 3 of a row that is saved); false when none.
bool FindUnsavableCell(const JobGrid& grid, int& row, int& col);
// The lines of the file for the rows whose column 1, trimmed, is not empty.
void ScheduleFileLines(const JobGrid& grid, bool stopOnError, TStringList& lines);
// Empty when a file of lines (as ScheduleFileLines makes them) is within the bounds a
// reader takes (LoadBoundedLines); else the reason to show, with the bounds and the
// file's size.
AnsiString ScheduleFileBoundsError(const TStringList& lines);

// What a schedule file held besides its job rows: the rows read, and the ERRCHECK value
// when the marker section has one.
struct ScheduleFileContent {
  int rows = 0;
  bool hasErrCheck = false;
  bool errCheck = false;
};
// Reads the job lines of a schedule file into rows 1 on of grid, which gets one row per
// job (at least one data row). Piece k of a line, cut at each ",", goes into column
// 1 + k, and "2" (login not checked) into column 11, so pieces past column 10 are not
// kept. Job lines end at the first begin-marker line; without one, the last two lines are
// not read as jobs. A line whose column 1 would be empty becomes a row only with
// keepBlankRows, an empty line never. Time and memory go with the bytes of the lines,
// whatever their shape.
ScheduleFileContent ReadScheduleFile(const TStringList& lines, JobGrid& grid, bool keepBlankRows);
// The same reading for a list of another shape: sizeRows is told the number of job rows
// first, then putPiece gets pieces 0 to keptPieces - 1 (those the line has, at least
// one) of each job row, rows counted from 1.
ScheduleFileContent ReadScheduleJobs(const TStringList& lines, bool keepBlankRows, int keptPieces,
                                     const std::function<void(int rows)>& sizeRows,
                                     const std::function<void(int row, int k, AnsiString piece)>& putPiece);

// A schedule file or a run log lists jobs, each in a line of some hundred bytes: a file
// far beyond these bounds is none.
constexpr int64_t kMaxScheduleFileBytes = int64_t{64} << 20;
// A build may set a smaller line bound (the fuzz build does, so that its inputs reach it).
#ifndef QM_SCHEDULE_FILE_LINE_BOUND
#define QM_SCHEDULE_FILE_LINE_BOUND 1000000
#endif
constexpr int kMaxScheduleFileLines = QM_SCHEDULE_FILE_LINE_BOUND;
// Reads path into lines (CR LF, CR or LF ends a line; a last line without a break
// counts), in one pass. Only a regular file within the bounds is read; it is opened so
// that a FIFO cannot block. Raises EInOutError with the reason as the text to show;
// kindName ("スケジュールファイル", "ログファイル") names the file in it.
void LoadBoundedLines(const AnsiString& path, const AnsiString& kindName, TStringList& lines);

// Writes lines (each with CR LF) to a new file beside path and renames it over path, so
// a failed write leaves the old file whole. Raises EInOutError.
void SaveLinesReplacing(const TStringList& lines, const AnsiString& path);
// Writes lines to path, or, when path exists already, to the first free name made by
// putting "_2", "_3", ... before its extension; never replaces a file. Returns the name
// written. Raises EInOutError.
AnsiString SaveLinesAsNew(const TStringList& lines, const AnsiString& path);

}  // namespace qm::scheduler
