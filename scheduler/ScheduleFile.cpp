/*
 * Converts between job rows and the lines of a schedule file, and reads and writes such lines on
 * disk. For saving, FindUnsavableCell checks the grid and ScheduleFileBoundsError the lines that
 * ScheduleFileLines made; the writers call neither, so the caller must do so first. For loading,
 * LoadBoundedLines limits the input, then ReadScheduleFile sizes the grid before it fills any
 * cell.
 */
#include "scheduler/ScheduleFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/rtl/AtomicFileWriter.h"
#include "platform/rtl/Cp932Find.h"
#include "platform/rtl/SysUtils.h"
#include "scheduler/JobGrid.h"

namespace qm::scheduler {

const AnsiString& ScheduleBeginMarker() {
  return SJ("/* ここから下はフォーマット設定です。変更しないでください。*/");
}
const AnsiString& ScheduleEndMarker() { return SJ("/* ここから上はフォーマット設定です。変更しないでください。*/"); }
// The blanks around the marker are not needed for reading, as the reader looks for the marker
// anywhere in a line.
const AnsiString& ScheduleBeginLine() {
  static const AnsiString line = " " + ScheduleBeginMarker() + "  ";
  return line;
}
const AnsiString& ScheduleEndLine() {
  static const AnsiString line = " " + ScheduleEndMarker() + "  ";
  return line;
}
AnsiString ErrCheckLine(bool stopOnError) { return stopOnError ? " /* ERRCHECK= 1" : " /* ERRCHECK= 0"; }

namespace {

// The check and the writer share this test, so a cell is reported only if its row would be
// written. A file name of blanks alone counts as none.
bool Saved(const JobGrid& grid, int row) { return !Trim(grid.Cell(kJobFile, row)).empty(); }

bool Holds(std::string_view line, std::string_view marker) {
  return qm::rtl::FindOnBoundary(line, marker) != AnsiString::npos;
}

}  // namespace

// Row and col are set only when the result is true; otherwise they keep the caller's values.
bool FindUnsavableCell(const JobGrid& grid, int& row, int& col) {
  for (int r = 1; r < grid.RowCount(); ++r) {
    if (!Saved(grid, r)) continue;
    for (int c = kJobFile; c <= kJobOutput; ++c) {
      const AnsiString& cell = grid.Cell(c, r);
      // The format has no quoting: a "," would shift the later columns and a line break would
      // split the job in two. Neither byte can be a CP932 trail byte, so a plain byte search is
      // enough.
      if (cell.find_first_of(",\r\n") != AnsiString::npos) {
        row = r;
        col = c;
        return true;
      }
    }
  }
  return false;
}

void ScheduleFileLines(const JobGrid& grid, bool stopOnError, TStringList& lines) {
  lines.Clear();
  for (int r = 1; r < grid.RowCount(); ++r) {
    if (!Saved(grid, r)) continue;
    lines.Add(grid.Cell(kJobFile, r) + "," + grid.Cell(kJobFolder, r) + "," + grid.Cell(kJobOutput, r));
  }
  // Written even when there are no jobs, since the reader takes the first begin marker as the end
  // of the job lines.
  lines.Add(ScheduleBeginLine());
  lines.Add(ErrCheckLine(stopOnError));
  lines.Add(ScheduleEndLine());
}

AnsiString ScheduleFileBoundsError(const TStringList& lines) {
  int64_t bytes = 0;
  for (const AnsiString& line : lines.Items()) bytes += static_cast<int64_t>(line.size()) + 2;  // CR LF
  const int64_t count = lines.Count();
  if (bytes <= kMaxScheduleFileBytes && count <= kMaxScheduleFileLines) return AnsiString();
  return SJ("スケジュールファイルとしては大きすぎるため保存できません（上限") + IntToStr(kMaxScheduleFileBytes >> 20) +
         SJ("MB・") + IntToStr(kMaxScheduleFileLines) + SJ("行、このスケジュールは") + IntToStr(count) + SJ("行・") +
         IntToStr(bytes) + SJ("バイト）");
}

namespace {

// Cuts line at each "," into at most kept pieces, each handed to put(k, from, length);
// the scan ends with the last piece kept.
template <typename Put>
void CutJobLine(const AnsiString& line, int kept, Put&& put) {
  int k = 0;
  size_t from = 0;
  // For "a,b,,d" with kept 3 the pieces are "a", "b" and an empty one, and "d" is never reached. A
  // line ending in "," gives an empty last piece if kept allows it.
  for (size_t comma; k < kept && (comma = line.find(',', from)) != AnsiString::npos; from = comma + 1)
    put(k++, from, comma - from);
  if (k < kept) put(k, from, line.size() - from);
}

// Column 1 of the line's row would be empty.
bool BlankJobLine(const AnsiString& line) { return line.empty() || line.front() == ','; }

}  // namespace

ScheduleFileContent ReadScheduleJobs(const TStringList& lines, bool keepBlankRows, int keptPieces,
                                     const std::function<void(int rows)>& sizeRows,
                                     const std::function<void(int row, int k, AnsiString piece)>& putPiece) {
  ScheduleFileContent out;
  const int n = lines.Count();
  // Jobs end at the first begin marker, but the settings are read between the last begin and the
  // last end marker, hence two begin indexes.
  int firstBegin = -1, begin = 0, end = 0;
  for (int i = 0; i < n; ++i) {
    if (Holds(lines[i], ScheduleBeginMarker())) {
      if (firstBegin < 0) firstBegin = i;
      begin = i;
    }
    if (Holds(lines[i], ScheduleEndMarker())) end = i;
  }
  // No job line holds a marker: they end before the first begin-marker line.
  const int jobLines = firstBegin >= 0 ? firstBegin : n - 2;
  // Counting and filling must use this same test, or putPiece would get rows beyond the number
  // given to sizeRows.
  auto isRow = [&](const AnsiString& line) { return keepBlankRows ? !line.empty() : !BlankJobLine(line); };
  // Counted first, so that the list is sized once.
  int rows = 0;
  // Without a marker, five lines give jobs from the first three; with two lines or fewer the limit
  // is not above 0 and neither loop runs.
  for (int i = 0; i < jobLines; ++i)
    if (isRow(lines[i])) ++rows;
  sizeRows(rows);
  int row = 1;
  for (int i = 0; i < jobLines; ++i) {
    const AnsiString& line = lines[i];
    if (!isRow(line)) continue;
    CutJobLine(line, keptPieces, [&](int k, size_t from, size_t length) { putPiece(row, k, line.substr(from, length)); });
    ++row;
  }
  out.rows = rows;
  // Without markers both indexes are 0 and the loop does not run. If several lines hold ERRCHECK,
  // the last one decides.
  for (int i = begin + 1; i <= end && i < n; ++i) {
    const AnsiString& line = lines[i];
    if (line.size() <= 4) continue;
    const size_t eq = line.find('=', 4);
    if (eq == AnsiString::npos) continue;
    if (Trim(line.substr(4, eq - 4)) != "ERRCHECK") continue;
    out.hasErrCheck = true;
    out.errCheck = Trim(line.substr(eq + 1)) == "1";
  }
  return out;
}

ScheduleFileContent ReadScheduleFile(const TStringList& lines, JobGrid& grid, bool keepBlankRows) {
  // Piece k goes into column 1 + k, and column 11 takes the row state: pieces beyond are
  // never seen.
  return ReadScheduleJobs(
      lines, keepBlankRows, kJobState - kJobFile,
      [&](int rows) {
        // One row more than the jobs, for the captions; with no jobs, 2 leaves one data row.
        grid.SetRowCount(std::max(2, rows + 1));
        grid.SetFixedRows(1);
      },
      [&](int row, int k, AnsiString piece) {
        grid.SetCell(kJobFile + k, row, piece);
        // Every job line has a piece 0, so each row gets its state exactly once.
        if (k == 0) grid.SetCell(kJobState, row, kStateLoginUnchecked);  // logins are not stored
      });
}

void LoadBoundedLines(const AnsiString& path, const AnsiString& kindName, TStringList& lines) {
  const AnsiString tooLarge = kindName + SJ("としては大きすぎるため開けません（上限") + IntToStr(kMaxScheduleFileBytes >> 20) +
                              SJ("MB・") + IntToStr(kMaxScheduleFileLines) + SJ("行）：") + path;
  // Without O_NONBLOCK a FIFO's open waits for a writer; the kind is checked after it.
  const int fd = ::open(ToOsPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) throw EInOutError(SJ("ファイルが存在しません：") + path);
    throw EInOutError(SJ("ファイルを開けません：") + path + " (" + std::strerror(errno) + ")");
  }
  // Closes the descriptor on every way out, including the throws below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // Asked of the open descriptor, not the path, so kind and size belong to the very file that is
  // read.
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw EInOutError(SJ("ファイルを開けません：") + path + " (" + std::strerror(errno) + ")");
  if (!S_ISREG(st.st_mode)) throw EInOutError(SJ("ファイルではないため開けません：") + path);
  if (st.st_size > kMaxScheduleFileBytes) throw EInOutError(tooLarge);
  // The size read, and one byte more: a file that grows meanwhile is still bounded.
  AnsiString data(static_cast<size_t>(st.st_size) + 1, '\0');
  size_t got = 0;
  for (;;) {
    // A full buffer means more may follow, so it doubles, up to one byte past the bound; filling
    // that byte proves the file too large. A 100-byte file gets 101 bytes, and the read returning
    // 0 ends the loop without growth.
    if (got == data.size()) {
      if (got > static_cast<size_t>(kMaxScheduleFileBytes)) throw EInOutError(tooLarge);
      data.resize(std::min(data.size() * 2, static_cast<size_t>(kMaxScheduleFileBytes) + 1));
    }
    const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    // A signal interrupted the read before any data came, so it is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EInOutError(SJ("ファイルを読み込めません：") + path + " (" + std::strerror(errno) + ")");
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  data.resize(got);
  // The lines counted first: a file of too many is refused before they are made.
  size_t count = 0;
  for (size_t i = 0; i < got; ++i) {
    if (data[i] == '\n' || data[i] == '\r') {
      ++count;
      if (data[i] == '\r' && i + 1 < got && data[i + 1] == '\n') ++i;
    }
  }
  if (got > 0 && data[got - 1] != '\n' && data[got - 1] != '\r') ++count;
  if (count > static_cast<size_t>(kMaxScheduleFileLines)) throw EInOutError(tooLarge);
  std::vector<AnsiString>& items = lines.Items();
  items.clear();
  items.reserve(count);
  size_t start = 0;
  // Must split by the same rules as the count above, so that the reserved space fits. For "a", CR,
  // LF, "b" the CR ends "a", the LF is skipped and start becomes 3, leaving "b" for the line after
  // the loop.
  for (size_t i = 0; i < got; ++i) {
    if (data[i] != '\n' && data[i] != '\r') continue;
    items.emplace_back(data, start, i - start);
    if (data[i] == '\r' && i + 1 < got && data[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < got) items.emplace_back(data, start, got - start);
}

void SaveLinesReplacing(const TStringList& lines, const AnsiString& path) {
  qm::rtl::AtomicFileWriter file(ToOsPath(path), path);
  file.Write(lines.Text());
  file.Commit();
}

AnsiString SaveLinesAsNew(const TStringList& lines, const AnsiString& path) {
  qm::rtl::AtomicFileWriter file(ToOsPath(path), path);
  file.Write(lines.Text());
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  // A dot is an extension only after the last "/": "/a.b/log" becomes "/a.b/log_2", but
  // "/a/log.txt" becomes "/a/log_2.txt".
  const bool hasExt = dot != AnsiString::npos && (slash == AnsiString::npos || dot > slash);
  // The content is written once, above; each turn only tries another name, the last being "_999".
  for (int k = 1; k < 1000; ++k) {
    const AnsiString name = k == 1 ? path
                            : hasExt ? path.substr(0, dot) + "_" + IntToStr(k) + path.substr(dot)
                                     : path + "_" + IntToStr(k);
    // Never over a file: a name taken meanwhile moves on to the next.
    if (file.CommitAsNew(ToOsPath(name))) return name;
  }
  // Set by hand so that the message built next gives "already exists" as its reason.
  errno = EEXIST;
  throw EInOutError("Cannot create file \"" + path + "\": " + std::strerror(errno));
}

}  // namespace qm::scheduler
