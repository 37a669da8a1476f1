/*
 * Runs external programs through the shell and turns what they produce into strings and maps the
 * tests can compare. Commands are built from quoted arguments and go through one runner that
 * collects the output and the exit status; a non-zero status is recorded as a test failure with
 * that output attached. Python scripts report as key and tab lines that are parsed into a map,
 * while LibreOffice writes files into a subfolder of the caller's temporary folder, which are then
 * read or located. The LibreOffice calls share one profile folder that lives as long as the
 * program.
 */
#include "sheet_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace sheettest {

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place, so the string's own buffer is passed and t
  // holds the real name afterwards.
  std::string t = (std::filesystem::temp_directory_path() / "qm-sheet-XXXXXX").string();
  if (!mkdtemp(t.data())) ADD_FAILURE() << "mkdtemp failed";
  path_ = t;
}

TempDir::~TempDir() {
  // With an error_code a failed removal is ignored instead of throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

namespace {

// Sets status only when the shell could be started, so callers preset it to -1 and a failed popen
// counts as a failure too. The value is the wait status of pclose, which is 0 only for a normal
// exit with code 0.
std::string Run(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  *status = pclose(p);
  return out;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  // A single quote cannot stand inside single quotes, so it closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

std::string RunPython(const std::string& script, const std::string& arg) {
  TempDir dir;
  std::string path = dir.File("reader.py");
  std::ofstream(path) << script;
  int status = -1;
  // Error output is merged in, so a Python traceback appears in the failure message. The script
  // file is already closed at this point, and its folder goes when the function returns.
  std::string out = Run("/usr/bin/python3 " + Quote(path) + " " + Quote(arg) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  return out;
}

std::map<std::string, std::string> ReadPairs(const std::string& output) {
  std::map<std::string, std::string> m;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    // Splits at the first tab, so a value may hold further tabs. Lines without a tab are skipped,
    // and a repeated key keeps its last value.
    size_t tab = line.find('\t');
    if (tab != std::string::npos) m[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return m;
}

CsvGrid ParseCsv(const std::string& text) {
  CsvGrid g;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream ls(line);
    while (std::getline(ls, cell, ',')) cells.push_back(cell);
    // getline reports no empty field after a final comma, so "a,b," would give two cells; this
    // adds the third.
    if (!line.empty() && line.back() == ',') cells.push_back("");
    g.push_back(cells);
  }
  return g;
}

std::string At(const CsvGrid& g, size_t row, size_t col) {
  return row < g.size() && col < g[row].size() ? g[row][col] : std::string();
}

// One LibreOffice profile for the whole test program: making a profile is most of a cold
// start, which a loaded machine stretches to minutes when every conversion pays it.
static std::string SharedProfile() {
  // Made on the first call and removed with its contents when the program ends normally.
  static const TempDir profiles;
  return profiles.File("lo-profile");
}

std::map<std::string, std::string> LibreOfficeCsv(const std::string& xlsx, const TempDir& dir) {
  std::string profile = SharedProfile();
  std::string out = dir.File("csv");
  std::filesystem::create_directories(out);
  // Every sheet (-1), UTF-8 (76), texts as shown (formatted).
  std::string cmd = "HOME=" + Quote(dir.Path()) + " timeout 180 soffice -env:UserInstallation=file://" + profile +
                    " --headless --norestore --convert-to " +
                    Quote("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1") + " --outdir " +
                    Quote(out) + " " + Quote(xlsx) + " 2>&1";
  int status = -1;
  std::string log = Run(cmd, &status);
  EXPECT_EQ(status, 0) << log;
  // One file per sheet: <name of the workbook>-<sheet name>.csv
  std::map<std::string, std::string> sheets;
  // For report.xlsx the prefix is "report-", so report-Sheet2.csv is stored under Sheet2.
  const std::string stem = std::filesystem::path(xlsx).stem().string() + "-";
  for (const auto& e : std::filesystem::directory_iterator(out)) {
    std::string name = e.path().stem().string();
    if (name.rfind(stem, 0) == 0) name = name.substr(stem.size());
    std::ifstream in(e.path());
    std::stringstream ss;
    ss << in.rdbuf();
    sheets[name] = ss.str();
  }
  EXPECT_FALSE(sheets.empty()) << log;
  return sheets;
}

}  // namespace sheettest

namespace sheettest {

std::string LibreOfficeConvert(const std::string& input, const std::string& convertTo, const std::string& inFilter,
                               const TempDir& dir) {
  const std::string profile = SharedProfile();
  const std::string out = dir.File("converted");
  std::filesystem::create_directories(out);
  std::string cmd = "HOME=" + Quote(dir.Path()) + " timeout 180 soffice -env:UserInstallation=file://" + profile +
                    " --headless --norestore";
  if (!inFilter.empty()) cmd += " --infilter=" + Quote(inFilter);
  cmd += " --convert-to " + Quote(convertTo) + " --outdir " + Quote(out) + " " + Quote(input) + " 2>&1";
  int status = -1;
  const std::string log = Run(cmd, &status);
  EXPECT_EQ(status, 0) << log;
  // Matches by stem, since the extension of the result depends on convertTo.
  for (const auto& e : std::filesystem::directory_iterator(out))
    if (e.path().stem() == std::filesystem::path(input).stem()) return e.path().string();
  ADD_FAILURE() << "LibreOffice wrote nothing: " << log;
  return {};
}

std::map<std::string, std::string> CellValues(const std::string& xlsx) {
  // Values are printed as they are, so a cell text with a line break would be cut at the break by
  // ReadPairs. A float such as 1500.0 is printed as 1500.
  static const char* const kReader = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                v = c.value
                if isinstance(v, float) and v.is_integer(): v = int(v)
                print(f"{ws.title}!{c.coordinate}\t{v}")
)";
  return ReadPairs(RunPython(kReader, xlsx));
}

}  // namespace sheettest
