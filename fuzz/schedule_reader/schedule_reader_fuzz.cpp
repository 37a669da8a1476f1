// libFuzzer target: mutated schedule files for the schedule window's reader. Whatever
// it reads must save as a file within the reader's bounds or be refused for them, and
// that file must read back as the same rows and the same ERRCHECK; a reader that drops
// blank lines lists none.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "scheduler/JobGrid.h"
#include "scheduler/ScheduleFile.h"

using namespace qm::scheduler;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Columns 1 to 3 of the rows a save writes (column 1, trimmed, not empty).
std::vector<std::vector<AnsiString>> SavedRows(const JobGrid& grid) {
  std::vector<std::vector<AnsiString>> rows;
  for (int r = 1; r < grid.RowCount(); ++r)
    if (!Trim(grid.Cell(kJobFile, r)).empty())
      rows.push_back({grid.Cell(kJobFile, r), grid.Cell(kJobFolder, r), grid.Cell(kJobOutput, r)});
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool keepBlankRows = data[0] & 1;
  const bool stopOnError = data[0] & 2;
  // Each list goes as soon as it is read: an input as long as the line bound stays affordable.
  bool errCheck = false;
  std::vector<std::vector<AnsiString>> rows;
  TStringList again;
  {
    TStringList lines;  // split as LoadBoundedLines splits a file
    lines.SetText(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    JobGrid read;
    const ScheduleFileContent first = ReadScheduleFile(lines, read, keepBlankRows);
    Check(read.RowCount() == std::max(2, first.rows + 1) && read.FixedRows() == 1);
    for (int r = 1; r <= first.rows; ++r) {
      if (!keepBlankRows) Check(!read.Cell(kJobFile, r).empty());
      Check(read.Cell(kJobState, r) == kStateLoginUnchecked);
      for (int c = kJobNumber; c < kJobGridCols; ++c) Check(read.Cell(c, r).find_first_of("\r\n") == AnsiString::npos);
    }

    int row = 0, col = 0;
    if (FindUnsavableCell(read, row, col)) return 0;  // the window refuses these, saying why
    errCheck = first.hasErrCheck ? first.errCheck : stopOnError;
    rows = SavedRows(read);
    TStringList saved;
    ScheduleFileLines(read, errCheck, saved);
    // A save beyond the bounds is refused, naming them and its own size (as many job lines
    // without markers as the line bound list 2 rows fewer, which save as 1 line more than
    // the bound); what it would write must still read back.
    int64_t bytes = 0;
    for (const AnsiString& line : saved.Items()) bytes += static_cast<int64_t>(line.size()) + 2;
    const bool over = bytes > kMaxScheduleFileBytes || saved.Count() > kMaxScheduleFileLines;
    const AnsiString refused = ScheduleFileBoundsError(saved);
    Check(refused.empty() != over);
    if (over)
      Check(refused.find(IntToStr(kMaxScheduleFileBytes >> 20) + "MB") != AnsiString::npos &&
            refused.find(IntToStr(kMaxScheduleFileLines)) != AnsiString::npos &&
            refused.find(IntToStr(saved.Count()) + SJ("行")) != AnsiString::npos &&
            refused.find(IntToStr(bytes) + SJ("バイト")) != AnsiString::npos);
    again.SetText(saved.Text());
    Check(again.Count() == saved.Count());
  }

  for (const bool keep : {false, true}) {
    JobGrid back;
    const ScheduleFileContent second = ReadScheduleFile(again, back, keep);
    Check(second.hasErrCheck && second.errCheck == errCheck);
    Check(second.rows == static_cast<int>(rows.size()));
    Check(back.RowCount() == std::max(2, second.rows + 1));
    for (int r = 1; r <= second.rows; ++r) {
      const std::vector<AnsiString>& want = rows[static_cast<size_t>(r - 1)];
      Check(back.Cell(kJobFile, r) == want[0] && back.Cell(kJobFolder, r) == want[1] &&
            back.Cell(kJobOutput, r) == want[2]);
      for (int c = kJobStart; c < kJobState; ++c) Check(back.Cell(c, r).empty());
      Check(back.Cell(kJobState, r) == kStateLoginUnchecked);
    }
  }
  return 0;
}
