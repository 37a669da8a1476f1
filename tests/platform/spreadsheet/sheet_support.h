#pragma once
// Helpers of the spreadsheet tests: a fresh folder per test, the independent readers.
#include <map>
#include <string>
#include <vector>

#include "platform/rtl/AnsiString.h"

namespace sheettest {

// A fresh mkdtemp folder, removed with its files at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs a Python script with the system interpreter (where openpyxl is installed) and
// returns its standard output; fails the test when it exits non-zero.
std::string RunPython(const std::string& script, const std::string& arg);
// key<TAB>value lines of a reader script, as a map.
std::map<std::string, std::string> ReadPairs(const std::string& output);
// The value of every cell that holds one, as openpyxl reads it, by "sheet!A1" (whole
// floating numbers as integers).
std::map<std::string, std::string> CellValues(const std::string& xlsx);
// The sheets of a workbook as LibreOffice headless shows them, converted to CSV (UTF-8):
// the text of each sheet by its name.
std::map<std::string, std::string> LibreOfficeCsv(const std::string& xlsx, const TempDir& dir);

// The cells of a CSV text (no quoted commas), by row and column from 0; At gives ""
// outside it.
using CsvGrid = std::vector<std::vector<std::string>>;
CsvGrid ParseCsv(const std::string& text);
std::string At(const CsvGrid& g, size_t row, size_t col);

inline AnsiString J(const char* utf8) { return qm::rtl::Utf8ToCp932(utf8); }
inline std::string U(const AnsiString& cp932) { return qm::rtl::Cp932ToUtf8(cp932); }

}  // namespace sheettest

namespace sheettest {

// Converts a file with LibreOffice headless (one launch, a private profile in dir):
// `convertTo` is the --convert-to argument, `inFilter` the --infilter one (empty: none).
// Returns the converted file's path ("" when it is missing, with the failure reported).
std::string LibreOfficeConvert(const std::string& input, const std::string& convertTo, const std::string& inFilter,
                               const TempDir& dir);

}  // namespace sheettest
