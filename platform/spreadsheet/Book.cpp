// Application, Workbooks, Workbook, Worksheets, Worksheet and Window.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/rtl/SysUtils.h"
#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/Cp932Utf8.h"
#include "platform/spreadsheet/Formula.h"
#include "platform/spreadsheet/Model.h"
#include "platform/spreadsheet/crypto/SheetCrypto.h"
#include "platform/spreadsheet/xlsx/Packager.h"
#include "platform/spreadsheet/xlsx/Reader.h"

#include <cstdio>

namespace qm::spreadsheet {

namespace {

// Finds both objects by address and stores their indices, first the book's in the application,
// then the sheet's in the book. An object that is not in its list leaves the index as it was, so a
// new sheet has to be inserted before this is called, as Worksheets::Add and Worksheet::Copy do.
void Activate(WorkbookData& b, const SheetData* sheet) {
  ApplicationData& app = *b.app;
  for (size_t i = 0; i < app.books.size(); ++i)
    if (app.books[i].get() == &b) app.activeBook = static_cast<int>(i);
  for (size_t i = 0; i < b.sheets.size(); ++i)
    if (b.sheets[i].get() == sheet) b.activeSheet = static_cast<int>(i);
}

// Letter case is ignored, so "Data" and "DATA" are one name for sheets and for workbooks alike.
bool SameName(const AnsiString& a, const AnsiString& b) { return ::SameText(a, b); }

// A sheet name the spreadsheet takes: 1 to 31 characters, none of : \ / ? * [ ],
// no apostrophe at either end, not the name of another sheet of the workbook.
void CheckSheetName(const WorkbookData& b, const SheetData* self, const AnsiString& name) {
  const AnsiString where = "Worksheet.Name \"" + name + "\"";
  int chars = CharCount(name);
  // The limit counts characters, not bytes, so a double-byte name may take more than 31 bytes.
  // Refusing the empty name here is also what lets front() and back() be called below.
  if (chars < 1 || chars > 31) Fail(where, "a sheet name is 1 to 31 characters");
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (rtl::IsLeadByte(c) && i + 1 < name.size()) {
      ++i;
      continue;
    }
    if (c == ':' || c == '\\' || c == '/' || c == '?' || c == '*' || c == '[' || c == ']' || c < 0x20)
      Fail(where, "a sheet name cannot hold : \\ / ? * [ ]");
  }
  // back() may be the second byte of a character, but such bytes start at 0x40 and the apostrophe
  // is 0x27, so the two cannot be confused.
  if (name.front() == '\'' || name.back() == '\'') Fail(where, "a sheet name cannot begin or end with '");
  // The sheet itself is left out of the comparison, so it can be given its own name again, for
  // example with other capitals.
  for (const auto& s : b.sheets)
    if (s.get() != self && SameName(s->name, name)) Fail(where, "the workbook already has a sheet of that name");
}

AnsiString FreeSheetName(WorkbookData& b) {
  for (;;) {
    // The counter moves on even when the name is taken, and it is not set back when a sheet is
    // deleted. With the counter at 4 and a "Sheet4" present, the result is "Sheet5" and the next
    // try starts at 6.
    AnsiString n = "Sheet" + std::to_string(b.nextSheetNo++);
    bool used = false;
    for (const auto& s : b.sheets)
      if (SameName(s->name, n)) used = true;
    if (!used) return n;
  }
}

// The sheet points back to its workbook but is not yet in b.sheets; the caller inserts it where it
// belongs.
std::shared_ptr<SheetData> NewSheet(WorkbookData& b) {
  auto s = std::make_shared<SheetData>();
  s->book = &b;
  s->name = FreeSheetName(b);
  return s;
}

// Position by address, or -1 when the sheet is not in the workbook. Callers that insert after a
// sheet add 1 to it.
int IndexOf(const WorkbookData& b, const SheetData* s) {
  for (size_t i = 0; i < b.sheets.size(); ++i)
    if (b.sheets[i].get() == s) return static_cast<int>(i);
  return -1;
}

void CloseBook(ApplicationData& app, WorkbookData& b) {
  auto it = std::find_if(app.books.begin(), app.books.end(), [&](const auto& p) { return p.get() == &b; });
  if (it == app.books.end()) return;
  int idx = static_cast<int>(it - app.books.begin());
  // The list may hold the last reference to the workbook. This copy keeps b alive after the erase,
  // while its sheets and its own back pointer are still being cleared.
  std::shared_ptr<WorkbookData> keep = *it;
  app.books.erase(it);
  // Handles to the sheets and the workbook can outlive the close. The null pointers set here are
  // what their Live() tests, so later use raises an error instead of working on a closed book.
  for (auto& s : b.sheets) s->book = nullptr;
  b.app = nullptr;
  // Keeps the index on the same book when an earlier one goes: with book 2 active, closing book 0
  // gives 1. Closing the active book activates the one before it, or the new first one when it was
  // at index 0. -1 stands for no open book.
  if (app.books.empty()) app.activeBook = -1;
  else if (app.activeBook >= idx) app.activeBook = std::max(0, app.activeBook - 1);
}

}  // namespace

// These two give the model behind a handle, with the same check for a closed object as the
// handle's own methods.
SheetData& Data(const Worksheet& w) { return w.Live(); }
WorkbookData& Data(const Workbook& b) { return b.Live(); }

// Application ----------------------------------------------------------------------------

Application Application::Create() { return Application(std::make_shared<ApplicationData>()); }

ApplicationData& Application::Live() const {
  if (!app_) throw ESheetError("Application: not started");
  return *app_;
}
bool Application::DisplayAlerts() const { return Live().displayAlerts; }
void Application::SetDisplayAlerts(bool on) { Live().displayAlerts = on; }
bool Application::Visible() const { return Live().visible; }
void Application::SetVisible(bool on) { Live().visible = on; }
Workbooks Application::Workbooks() const { return spreadsheet::Workbooks(app_); }

// activeBook is -1 when no book is open, so it is tested before it is used as an index.
Workbook Application::ActiveWorkbook() const {
  ApplicationData& a = Live();
  if (a.activeBook < 0) throw ESheetError("ActiveWorkbook: no workbook is open");
  return Workbook(a.books[a.activeBook]);
}
Worksheet Application::ActiveSheet() const {
  Workbook b = ActiveWorkbook();
  return Worksheet(b.book_->sheets[b.book_->activeSheet]);
}
Worksheets Application::WorkSheets() const { return ActiveWorkbook().WorkSheets(); }
Window Application::ActiveWindow() const {
  // Called only for its error when no workbook is open. The Window holds the application, not a
  // sheet, so each of its calls works on whichever sheet is active at that time.
  ActiveWorkbook();
  return Window(app_);
}

double Application::Sum(const Range& r) const {
  SheetData& s = r.Live();
  CellSum sum;
  // An error value in the range arrives as a FormulaError, which is turned into an error naming
  // the range, so callers have one kind of exception to handle.
  try {
    SumArea(s, Area{r.r1_, r.c1_, r.r2_, r.c2_}, sum, 0);
  } catch (const FormulaError& e) {
    Fail(r.Where(), "Sum: the range holds the error " + e.code);
  }
  return sum.Total();
}

double Application::Average(const Range& r) const {
  SheetData& s = r.Live();
  CellSum sum;
  try {
    SumArea(s, Area{r.r1_, r.c1_, r.r2_, r.c2_}, sum, 0);
  } catch (const FormulaError& e) {
    Fail(r.Where(), "Average: the range holds the error " + e.code);
  }
  // Without a number there is nothing to divide by. Sum has no such test and returns the total as
  // it stands.
  if (sum.count == 0) Fail(r.Where(), "Average: the range holds no number");
  return sum.Total() / static_cast<double>(sum.count);
}

// Closes without saving. CloseBook takes each book out of the list, which is what ends the loop.
void Application::Quit() {
  ApplicationData& a = Live();
  while (!a.books.empty()) CloseBook(a, *a.books.back());
}

// Workbooks ------------------------------------------------------------------------------

int Workbooks::Count() const {
  if (!app_) throw ESheetError("Workbooks: the application is not started");
  return static_cast<int>(app_->books.size());
}

Workbook Workbooks::Add(int templ) {
  if (!app_) throw ESheetError("Workbooks.Add: the application is not started");
  if (templ != -4167) throw ESheetError("Workbooks.Add: only a one-sheet workbook (-4167) can be made");
  auto b = std::make_shared<WorkbookData>();
  // A plain back pointer: the application owns its books through shared pointers, and an owning
  // pointer here would make a cycle that is never freed.
  b->app = app_.get();
  b->name = "Book" + std::to_string(app_->nextBookNo++);
  b->sheets.push_back(NewSheet(*b));
  app_->books.push_back(b);
  app_->activeBook = static_cast<int>(app_->books.size() - 1);
  return Workbook(b);
}

namespace {

// The bytes of a workbook file, refused before they are read when the file is no
// workbook (neither a zip package nor a compound file) or larger than any template.
std::string ReadWorkbookFile(const AnsiString& path, const AnsiString& where) {
  constexpr long long kMaxFileBytes = 256ll << 20;
  const int fd = ::open(::ToOsPath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ESheetError(where + ": the file cannot be opened (missing or not readable)");
  // Closes the descriptor on every way out, including the throws below.
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Opening a folder for reading succeeds on Linux, so the file type has to be checked on the open
  // descriptor.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) throw ESheetError(where + ": not a workbook file");
  char head[8] = {};
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
  const bool zip = got >= 4 && std::memcmp(head, "PK\x03\x04", 4) == 0;
  // The signature test needs all 8 bytes, so a shorter file cannot count as a compound file. The
  // zip test needs only 4.
  const bool compound = got == 8 && sheetcrypto::IsEncryptedPackage(std::string(head, 8));
  if (!zip && !compound) throw ESheetError(where + ": not an .xlsx workbook (the file is of another kind)");
  // Tested before the buffer is allocated, since the buffer takes its size from the file's.
  if (st.st_size > kMaxFileBytes)
    throw ESheetError(where + ": the file is larger than 256 MB, too large for a template workbook");
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
  // One read may deliver less than was asked for, so the loop goes on from the offset reached. An
  // interrupted read is repeated. A read of 0 bytes means the file became shorter after its size
  // was taken, and is an error instead of a tail of zero bytes.
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw ESheetError(where + ": the file cannot be read");
    done += static_cast<size_t>(n);
  }
  return bytes;
}

}  // namespace

Workbook Workbooks::Open(const AnsiString& path, bool readOnly, const std::u16string& readPassword) {
  if (!app_) throw ESheetError("Workbooks.Open: the application is not started");
  const AnsiString where = "Workbooks.Open \"" + path + "\"";
  std::string bytes = ReadWorkbookFile(path, where);
  // A compound file: an encrypted package, decrypted before anything else is done.
  if (sheetcrypto::IsEncryptedPackage(bytes)) {
    using sheetcrypto::SheetCryptoError;
    try {
      bytes = sheetcrypto::DecryptPackage(bytes, readPassword);
    } catch (const SheetCryptoError& e) {
      // No default case: a kind not listed falls out of the switch to the general error after it.
      switch (e.kind) {
        case SheetCryptoError::WrongPassword:
          throw ESheetError(where + (readPassword.empty() ? ": the workbook is password-protected and no read password was given"
                                                          : ": the workbook is password-protected and the read password is wrong"));
        case SheetCryptoError::Unsupported:
          throw ESheetError(where + ": a password-protected or binary file that cannot be read (" + e.what() + ")");
        case SheetCryptoError::Corrupt:
          throw ESheetError(where + ": the password-protected workbook is damaged (" + e.what() + ")");
      }
      throw ESheetError(where + ": the password-protected workbook cannot be read");
    }
  }
  // Only the file name counts, not the folder: with "a/Report.xlsx" open, "b/report.xlsx" is
  // refused.
  const AnsiString name = ::ExtractFileName(path);
  for (const auto& b : app_->books)
    if (SameName(b->name, name)) throw ESheetError(where + ": a workbook of the same name is already open");
  auto b = std::make_shared<WorkbookData>();
  b->app = app_.get();
  b->name = name;
  b->path = path;
  b->readOnly = readOnly;
  // The book joins the application only after the package has been read, so a failed open leaves
  // the list and the active book unchanged.
  try {
    ReadPackage(bytes, *b);
  } catch (const ESheetError& e) {
    for (auto& s : b->sheets) s->book = nullptr;
    throw ESheetError(where + ": " + e.Message);
  }
  // Numbering of new sheets goes on after those read: a file with 3 sheets starts at "Sheet4".
  // FreeSheetName passes over any name the file already uses.
  b->nextSheetNo = static_cast<int>(b->sheets.size()) + 1;
  app_->books.push_back(b);
  app_->activeBook = static_cast<int>(app_->books.size() - 1);
  return Workbook(b);
}

Workbook Workbooks::Item(int index) const {
  if (index < 1 || index > Count()) throw ESheetError("Workbooks(" + std::to_string(index) + "): no such workbook");
  return Workbook(app_->books[index - 1]);
}

Workbook Workbooks::Item(const AnsiString& name) const {
  // Called only for its check that the application is started, before app_ is used.
  Count();
  for (const auto& b : app_->books)
    if (SameName(b->name, name)) return Workbook(b);
  throw ESheetError("Workbooks(\"" + name + "\"): no open workbook of that name");
}

// Workbook -------------------------------------------------------------------------------

WorkbookData& Workbook::Live() const {
  // A closed workbook's data still exists while a handle holds it; the cleared app pointer is what
  // marks it as closed.
  if (!book_ || !book_->app) throw ESheetError("Workbook: not open");
  return *book_;
}
AnsiString Workbook::Name() const { return Live().name; }
Worksheets Workbook::WorkSheets() const {
  Live();
  return Worksheets(book_);
}
void Workbook::Activate() const {
  WorkbookData& b = Live();
  // The active sheet is activated again, so only the application's choice of workbook changes.
  spreadsheet::Activate(b, b.sheets[b.activeSheet].get());
}

void Workbook::SaveAs(const AnsiString& path, const std::u16string& openPassword,
                      const std::u16string& writeReservationPassword) {
  WorkbookData& b = Live();
  if (path.empty()) throw ESheetError("SaveAs: no file name");
  // Both paths are made absolute first, so a relative and an absolute spelling of the same file
  // are seen as one. A read-only workbook can still be saved under another path.
  if (b.readOnly && ::ExpandFileName(path) == ::ExpandFileName(b.path))
    throw ESheetError("SaveAs \"" + path + "\": the workbook was opened read-only from that file");
  const AnsiString where = "SaveAs \"" + path + "\"";
  PackageFilter filter;
  // The filter turns the finished zip into an encrypted package and stays empty without an open
  // password. It refers to openPassword without copying it, which holds because it is used only
  // during this call.
  if (!openPassword.empty())
    filter = [&openPassword](const std::string& zip) { return sheetcrypto::EncryptPackage(zip, openPassword); };
  // The write reservation is built anew on each save, before the package is written. Saving
  // without that password therefore drops an earlier reservation.
  b.reserved = false;
  b.fileSharing = {};
  if (!writeReservationPassword.empty()) {
    sheetcrypto::ReservationHash h = sheetcrypto::MakeReservationHash(writeReservationPassword);
    // The workbook keeps the hash, its salt, the algorithm name and the spin count, not the
    // password.
    b.fileSharing = {h.algorithmName, h.hashValue, h.saltValue, h.spinCount};
    b.reserved = true;
  }
  try {
    SavePackageFile(b, ::ToOsPath(path), filter);
  } catch (const ESheetError& e) {
    throw ESheetError(where + ": " + e.Message);
  } catch (const sheetcrypto::SheetCryptoError& e) {
    throw ESheetError(where + ": the workbook cannot be encrypted (" + e.what() + ")");
  }
  // Path and name change only after the file has been written, so a failed save leaves the
  // workbook under its former name.
  b.path = path;
  b.name = ::ExtractFileName(path);
}

std::vector<AnsiString> Workbook::Warnings() const { return Live().warnings; }

void Workbook::Close(bool saveChanges) {
  WorkbookData& b = Live();
  if (saveChanges) {
    // An empty path marks a workbook made by Add and not saved since. The error comes before
    // CloseBook, so the workbook stays open and can still be saved.
    if (b.path.empty()) throw ESheetError("Workbook.Close: \"" + b.name + "\" was never saved; use SaveAs");
    SaveAs(b.path);
  }
  CloseBook(*b.app, b);
}

// Worksheets -----------------------------------------------------------------------------

int Worksheets::Count() const {
  if (!book_ || !book_->app) throw ESheetError("Worksheets: the workbook is not open");
  return static_cast<int>(book_->sheets.size());
}

Worksheet Worksheets::Item(int index) const {
  if (index < 1 || index > Count())
    throw ESheetError("Worksheets(" + std::to_string(index) + ") of \"" + book_->name + "\": no such sheet (the workbook has " +
                      std::to_string(book_->sheets.size()) + ")");
  return Worksheet(book_->sheets[index - 1]);
}

Worksheet Worksheets::Add(const Worksheet& after) {
  Count();
  SheetData& a = after.Live();
  // The position is looked up in this workbook's list, where a sheet of another workbook has none.
  if (a.book != book_.get()) throw ESheetError("Worksheets.Add: the After sheet belongs to another workbook");
  auto s = NewSheet(*book_);
  book_->sheets.insert(book_->sheets.begin() + IndexOf(*book_, &a) + 1, s);
  spreadsheet::Activate(*book_, s.get());
  return Worksheet(s);
}

// Worksheet ------------------------------------------------------------------------------

SheetData& Worksheet::Live() const {
  // The book pointer is null once the sheet is deleted or its workbook closed, even though this
  // handle still keeps the data.
  if (!sheet_ || !sheet_->book) throw ESheetError("Worksheet: no longer open");
  return *sheet_;
}

void Worksheet::Activate() const {
  SheetData& s = Live();
  spreadsheet::Activate(*s.book, &s);
}
AnsiString Worksheet::Name() const { return Live().name; }
void Worksheet::SetName(const AnsiString& name) {
  SheetData& s = Live();
  CheckSheetName(*s.book, &s, name);
  s.name = name;
  // The stored Unicode form belongs to the old name and must not outlive it.
  s.unicodeName.clear();
}

void Worksheet::Copy(const Worksheet& after) const {
  SheetData& from = Live();
  SheetData& a = after.Live();
  WorkbookData& into = *a.book;
  auto s = CloneSheet(from, into);
  // A copy within its workbook, or onto a name already used, is named "Name (2)"; a copy
  // of "Name (2)" takes the next free number of "Name", not "Name (2) (2)".
  bool clash = false;
  // The clone is not in the list yet, so it is compared only with the sheets already there. Within
  // one workbook the source itself causes the clash.
  for (const auto& o : into.sheets)
    if (SameName(o->name, s->name)) clash = true;
  if (clash) {
    // The name without its " (n)"; the same for its Unicode form.
    auto stripNumber = [](std::string& base) {
      // Takes off the ending only when at least one digit, and nothing else, stands between the
      // brackets, and some text comes before it. "Data (2)" becomes "Data", while "Data ()", "Data
      // (a)" and " (2)" stay whole.
      if (size_t open = base.rfind(" ("); open != std::string::npos && open > 0 && base.size() > open + 3 &&
          base.back() == ')') {
        bool digits = true;
        for (size_t i = open + 2; i + 1 < base.size(); ++i)
          if (base[i] < '0' || base[i] > '9') digits = false;
        if (digits) base.resize(open);
      }
    };
    AnsiString base = from.name;
    stripNumber(base);
    std::string unicodeBase = from.unicodeName;
    stripNumber(unicodeBase);
    const size_t fullBase = base.size();
    // Tries numbers until one is free: copying "Data (2)" beside "Data" finds 2 taken and gives
    // "Data (3)". Each number makes a different name, so the search ends.
    for (int n = 2;; ++n) {
      AnsiString suffix = " (" + std::to_string(n) + ")";
      AnsiString cand = base + suffix;
      // The number must fit within the 31 characters, so the base gives way: a name of 31
      // characters loses its last 4 to make room for " (2)". The base stays shortened for later
      // numbers.
      while (CharCount(cand) > 31 && !base.empty()) {
        base.pop_back();
        // When the byte just removed was the second half of a double-byte character, its first
        // half is now last and has to go too, or the name would end in half a character.
        if (!base.empty() && rtl::ByteTypeAt(base, base.size() - 1) == rtl::ByteType::Lead) base.pop_back();
        cand = base + suffix;
      }
      bool used = false;
      for (const auto& o : into.sheets)
        if (SameName(o->name, cand)) used = true;
      if (!used) {
        s->name = cand;
        // A shortened name has no Unicode form to keep.
        s->unicodeName = unicodeBase.empty() || base.size() != fullBase ? std::string() : unicodeBase + suffix;
        break;
      }
    }
  }
  // Inserting moves the shared pointers, not the sheets, so the references taken above stay valid.
  into.sheets.insert(into.sheets.begin() + IndexOf(into, &a) + 1, s);
  spreadsheet::Activate(into, s.get());
}

void Worksheet::Delete() {
  SheetData& s = Live();
  WorkbookData& b = *s.book;
  if (b.sheets.size() == 1) throw ESheetError("Worksheet.Delete \"" + s.name + "\": a workbook keeps at least one sheet");
  int idx = IndexOf(b, &s);
  b.sheets.erase(b.sheets.begin() + idx);
  // This handle still holds the sheet after the erase, so it can be marked as no longer open.
  s.book = nullptr;
  // With sheet 2 active, deleting sheet 1 gives 1, which is the same sheet at its new place.
  // Deleting the active sheet activates the one before it, or the new first one.
  if (b.activeSheet >= idx) b.activeSheet = std::max(0, b.activeSheet - 1);
}

Range Worksheet::Cells(int row, int col) const {
  SheetData& s = Live();
  if (row < 1 || row > kMaxRows || col < 1 || col > kMaxCols)
    Fail(s.name, "Cells(" + std::to_string(row) + ", " + std::to_string(col) + "): outside the sheet (rows 1 to 1048576, columns 1 to 256)");
  return spreadsheet::Range(sheet_, row, col, row, col);
}

Range Worksheet::Range(const AnsiString& address) const {
  SheetData& s = Live();
  Area a;
  if (!ParseArea(address, a)) Fail(s.name, "Range(\"" + address + "\"): not an address on the sheet (up to IV1048576)");
  return spreadsheet::Range(sheet_, a.r1, a.c1, a.r2, a.c2);
}

// The result is the smallest rectangle around both ranges, in whichever order they come: B5:C6 and
// A1 give A1:C6. The parameters are written "class Range" because the method Range hides the
// type's name inside this class.
Range Worksheet::Range(const class Range& cell1, const class Range& cell2) const {
  Live();
  if (cell1.sheet_ != sheet_ || cell2.sheet_ != sheet_) Fail(sheet_->name, "Range(cell1, cell2): the cells are on another sheet");
  return spreadsheet::Range(sheet_, std::min(cell1.r1_, cell2.r1_), std::min(cell1.c1_, cell2.c1_), std::max(cell1.r2_, cell2.r2_),
                     std::max(cell1.c2_, cell2.c2_));
}

Range Worksheet::Columns(const AnsiString& letters) const {
  SheetData& s = Live();
  // A single column is written as a pair first, "C" as "C:C", so one parser serves both forms.
  AnsiString t = letters.find(':') == std::string::npos ? letters + ":" + letters : letters;
  Area a;
  // The area must run over all rows. This refuses cell addresses that parse well, such as "A1:C5",
  // which ends at row 5.
  if (!ParseArea(t, a) || a.r1 != 1 || a.r2 != kMaxRows) Fail(s.name, "Columns(\"" + letters + "\"): not column letters (A to IV)");
  return spreadsheet::Range(sheet_, a.r1, a.c1, a.r2, a.c2);
}

PageSetup Worksheet::PageSetup() const {
  Live();
  return spreadsheet::PageSetup(sheet_);
}
HPageBreaks Worksheet::HPageBreaks() const {
  Live();
  return spreadsheet::HPageBreaks(sheet_);
}
Workbook Worksheet::Parent() const {
  SheetData& s = Live();
  // The sheet knows its workbook only by a plain pointer, while a handle needs the shared one, so
  // the owner is looked up in the application's list.
  for (const auto& b : s.book->app->books)
    if (b.get() == s.book) return Workbook(b);
  throw ESheetError("Worksheet.Parent: the workbook is closed");
}

// PageSetup and HPageBreaks --------------------------------------------------------------

AnsiString PageSetup::PrintArea() const {
  if (!sheet_->book) throw ESheetError("PageSetup: the worksheet is no longer open");
  return sheet_->page.hasPrintArea ? AreaAddress(sheet_->page.printArea) : AnsiString();
}

void PageSetup::SetPrintArea(const AnsiString& area) {
  if (!sheet_->book) throw ESheetError("PageSetup: the worksheet is no longer open");
  // An empty address removes the print area. Only the flag is cleared, and PrintArea looks at the
  // flag before it reads the area.
  if (area.empty()) {
    sheet_->page.hasPrintArea = false;
    return;
  }
  // Parsed into a local first, so a wrong address leaves the present print area untouched.
  Area a;
  if (!ParseArea(area, a)) Fail(sheet_->name, "PageSetup.PrintArea \"" + area + "\": not an address on the sheet");
  sheet_->page.hasPrintArea = true;
  sheet_->page.printArea = a;
}

int HPageBreaks::Count() const {
  if (!sheet_->book) throw ESheetError("HPageBreaks: the worksheet is no longer open");
  return static_cast<int>(sheet_->rowBreaks.size());
}

void HPageBreaks::Add(const Range& before) {
  if (!sheet_->book) throw ESheetError("HPageBreaks: the worksheet is no longer open");
  if (before.sheet_ != sheet_) Fail(sheet_->name, "HPageBreaks.Add: the range is on another sheet");
  int row = before.Row();
  if (row < 2) return;  // nothing lies above the first row
  auto& v = sheet_->rowBreaks;
  // The list stays sorted and free of duplicates: adding row 10 to 5 and 20 puts it between them,
  // and adding it again changes nothing.
  auto it = std::lower_bound(v.begin(), v.end(), row);
  if (it == v.end() || *it != row) v.insert(it, row);
}

// Window ---------------------------------------------------------------------------------

bool Window::FreezePanes() const {
  Application a(app_);
  // frozenRow alone is enough to tell: 0 means not frozen, and freezing stores a row of at least 1
  // even when only columns are held.
  return a.ActiveSheet().Live().frozenRow != 0;
}

void Window::SetFreezePanes(bool on) {
  Application a(app_);
  SheetData& s = a.ActiveSheet().Live();
  if (!on) {
    s.frozenRow = s.frozenCol = 0;
    return;
  }
  if (s.selection.r1 == 1 && s.selection.c1 == 1) return;  // nothing above or left to freeze
  // The selection's top left cell is the first one that still scrolls. With C1 selected this
  // stores row 1 and column 3, which freezes columns A and B and no row.
  s.frozenRow = s.selection.r1;
  s.frozenCol = s.selection.c1;
}

}  // namespace qm::spreadsheet
