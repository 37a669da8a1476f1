// The path helpers and the sheet helpers on the in-process spreadsheet: path parts,
// column letters and A1 parts, new and template workbooks, sheets, edges and the
// group-row bookkeeping.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "excel/PathHelpers.h"
#include "excel/SheetHelpers.h"
#include "platform/rtl/SysUtils.h"

using namespace qm::excel;
namespace ss = qm::spreadsheet;

namespace {

// Each object has its own new folder, removed with its content by the destructor, also when a
// failed ASSERT leaves the test early.
class TempFolder {
 public:
  TempFolder() {
    char t[] = "/tmp/qm-xlhelp-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable array and not a literal.
    // path_ copies the result before the array goes out of scope.
    path_ = mkdtemp(t);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& n) const { return path_ + "/" + n; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

TEST(PathHelpers, SplitsByCharactersAndTestsFilesAndFolders) {
  TempFolder dir;
  const AnsiString file = AnsiString(dir.File("sales.qmf"));
  std::ofstream(dir.File("sales.qmf")) << "x";
  const AnsiString folder = AnsiString(dir.Path()) + "/";
  const AnsiString hyou = SJ("表");  // 0x95 0x5C: its second byte is a backslash, not a separator
  struct Case {
    AnsiString path, folder, name;
  } cases[] = {
      {file, folder, "sales.qmf"},
      {folder, folder, ""},
      {"sales.qmf", "sales.qmf", ""},
      {"", "", ""},
      {"//server/share/a.xlsx", "//server/share/", "a.xlsx"},
      {"/" + hyou + ".xlsx", "/", hyou + ".xlsx"},
      {"/d/" + hyou + "/" + hyou, "/d/" + hyou + "/", hyou},
      {"C:\\data\\x.qmf", "C:\\data\\x.qmf", ""},
  };
  // Only a forward slash separates. A path without one, such as "sales.qmf" or the one with
  // backslashes, comes back whole as the folder part with an empty name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const PathParts p = SplitPathToFolderAndName(c.path);
    EXPECT_EQ(p.SplitFolderPath, c.folder);
    EXPECT_EQ(p.SplitFileName, c.name);
  }
  AnsiString r = "kept";
  // Parts 1 and 2 are the folder and the name. For a missing file part 2 is empty, while parts 3
  // and 4 still give its folder and name.
  ExtractPathPart(file, 2, r);
  EXPECT_EQ(r, "sales.qmf");
  ExtractPathPart(file, 1, r);
  EXPECT_EQ(r, folder);
  ExtractPathPart(AnsiString(dir.File("missing.qmf")), 2, r);
  EXPECT_EQ(r, "");
  ExtractPathPart(AnsiString(dir.File("missing.qmf")), 4, r);
  EXPECT_EQ(r, "missing.qmf");
  ExtractPathPart(AnsiString(dir.File("missing.qmf")), 3, r);
  EXPECT_EQ(r, folder);
  r = "kept";
  // An unknown part number leaves the caller's text as it was.
  ExtractPathPart(file, 5, r);
  EXPECT_EQ(r, "kept");

  EXPECT_TRUE(FileExistsCheck(file));
  EXPECT_FALSE(FileExistsCheck(folder));
  EXPECT_FALSE(FileExistsCheck(""));
  EXPECT_TRUE(PathFolderExists(file));
  // Only the folder of the path has to exist, not the file itself.
  EXPECT_TRUE(PathFolderExists(AnsiString(dir.File("missing.qmf"))));
  EXPECT_FALSE(PathFolderExists(AnsiString(dir.File("nofolder/x.qmf"))));
  EXPECT_FALSE(PathFolderExists(""));
}

TEST(SheetHelpers, ColumnLettersNumbersAndAddressParts) {
  // The letters count in base 26 without a zero: 27 is 1*26+1, "AA", and 252 is 9*26+18, "IR".
  // Zero and negative numbers have no letters.
  const std::pair<int, const char*> letters[] = {{1, "A"},   {26, "Z"},  {27, "AA"}, {52, "AZ"},
                                                 {53, "BA"}, {252, "IR"}, {0, ""},   {-3, ""}};
  for (const auto& [n, l] : letters) {
    EXPECT_EQ(GetColumnLetters(n), l) << n;
    // Numbers below 1 all give empty text, which reads back as 0, so they cannot make the round
    // trip.
    if (n > 0) {
      EXPECT_EQ(ColumnNumber(l), n) << l;
    }
  }
  EXPECT_EQ(ColumnNumber("ap"), 42);
  EXPECT_EQ(ColumnNumber("AP"), 42);
  EXPECT_EQ(ColumnNumber(""), 0);
  // Three letters are not read as a column and give 0.
  EXPECT_EQ(ColumnNumber("ABC"), 0);
  EXPECT_EQ(LetterNumber("1"), 0);
  // The parts are column number, row and letters as typed. Blanks are dropped, so " B 5" reads as
  // B5. Without a digit, as in "AB", the letters are not taken either and the column is 0.
  const std::pair<const char*, std::array<AnsiString, 3>> parts[] = {
      {"ap153", {"42", "153", "ap"}}, {" B 5", {"2", "5", "B"}}, {"12", {"0", "12", ""}}, {"AB", {"0", "", ""}}};
  ExcelEngineState st;
  AnsiString code;
  SheetHelpers sh(st, code);
  // The member writes its parts into the state and the static function returns them; both must
  // agree for every address.
  for (const auto& [address, want] : parts) {
    AnsiString result;
    sh.SplitCellAddress(address, result);
    EXPECT_EQ(result, "OK");
    EXPECT_EQ(st.CellAddressParts, want) << address;
    EXPECT_EQ(SheetHelpers::ParseCellAddress(address), want) << address;
  }
  // The three parts of the first cell are followed by the three of the last one.
  const auto block = SheetHelpers::ParseTemplateBlock("A1", "ap153");
  EXPECT_EQ(block, (std::vector<AnsiString>{"1", "1", "A", "42", "153", "ap"}));
}

TEST(SheetHelpers, WorkbooksSheetsEdgesAndGroupStarts) {
  ExcelEngineState st;
  AnsiString code;
  SheetHelpers sh(st, code);
  sh.StartExcel();
  EXPECT_EQ(code, "PMA_240005");
  // With an empty source the first call makes a new workbook with one sheet.
  sh.OpenOutputWorkbook({});
  EXPECT_EQ(st.SheetNo, 1);
  EXPECT_EQ(st.ExcelSheetCount, 1);
  sh.ActivateSheet(1, "data");
  EXPECT_EQ(st.ExcelSheet.Name(), "data");
  // A second call adds a sheet behind the last one.
  sh.OpenOutputWorkbook({});
  EXPECT_EQ(st.SheetNo, 2);
  EXPECT_EQ(st.ExcelSheetCount, 2);
  sh.ActivateSheet(1);
  EXPECT_EQ(st.ExcelSheet.Name(), "data");
  // A refused sheet name leaves the step code.
  EXPECT_THROW(sh.ActivateSheet(2, "a/b"), std::exception);
  EXPECT_EQ(code, "PMS_230003");

  // The arguments are the row, the first and last column, and the edge: 1 draws the bottom edge
  // (border 9), 0 the top edge (border 8), and 2 neither.
  sh.DrawRowEdge(3, 2, 4, 1);
  sh.DrawRowEdge(4, 2, 4, 0);
  sh.DrawRowEdge(6, 2, 4, 2);
  EXPECT_EQ(st.ExcelSheet.Cells(3, 3).Borders(9).LineStyle(), 1);
  EXPECT_EQ(st.ExcelSheet.Cells(4, 4).Borders(8).Weight(), 2);
  EXPECT_NE(st.ExcelSheet.Cells(6, 3).Borders(9).LineStyle(), 1);
  EXPECT_NE(st.ExcelSheet.Cells(6, 3).Borders(8).LineStyle(), 1);

  sh.WriteTitleCell("T", 1, 1);
  EXPECT_EQ(st.ExcelSheet.Cells(1, 1).Font().Size(), 15);
  EXPECT_FALSE(st.ExcelSheet.Cells(1, 1).Font().Bold());
  sh.WriteDataAsOfCell(2, 1, "2024/01/02 03:04:05");
  EXPECT_EQ(st.ExcelSheet.Cells(2, 1).Text(), SJ("2024/01/02 03:04:05 現在データ"));
  // SetColumnWidth takes no arguments and works on the column and width given here, so this call
  // must come first.
  sh.ColumnLetters(3, 20);
  sh.SetColumnWidth();
  EXPECT_EQ(st.ExcelSheet.Columns("C:C").ColumnWidth(), 20);

  // CopyRange copies nothing while the last record is written.
  st.ExcelSheet.Cells(10, 1).SetValue("x");
  // The last argument is the number of records. Record 1 of 2 copies into A11; record 2 is the
  // last, so A12 stays empty.
  st.ExcelRecordNo = 1;
  sh.CopyRange("A10", "A11", 2);
  st.ExcelRecordNo = 2;
  sh.CopyRange("A10", "A12", 2);
  EXPECT_EQ(st.ExcelSheet.Cells(11, 1).Text(), "x");
  EXPECT_EQ(st.ExcelSheet.Cells(12, 1).Text(), "");

  st.ExcelGroups.assign(3, {});
  for (auto [i, item, start] : {std::tuple{0, "2", "5"}, std::tuple{1, "3", "5"}, std::tuple{2, "2", "7"}}) {
    st.ExcelGroups[static_cast<size_t>(i)].ItemNo = item;
    st.ExcelGroups[static_cast<size_t>(i)].StartRow = start;
  }
  st.ExcelGroupRowsAtRecord = 0;
  // Only the first entry moves, from 5 to 6. The second starts at the same row but belongs to item
  // 3, and the third belongs to item 2 but starts at row 7. The row counter goes up by one with
  // it.
  sh.ShiftGroupStarts(2);
  EXPECT_EQ(st.ExcelGroups[0].StartRow, "6");
  EXPECT_EQ(st.ExcelGroups[1].StartRow, "5");
  EXPECT_EQ(st.ExcelGroups[2].StartRow, "7");
  EXPECT_EQ(st.ExcelGroupRowsAtRecord, 1);
  st.ExcelServer.Quit();
}

TEST(SheetHelpers, TemplateSheetsBecomeTheOutputSheetsAndTheTemplateIsNotChanged) {
  TempFolder dir;
  const std::string tpl = dir.File("tpl.xlsx");
  {
    auto app = ss::Application::Create();
    auto book = app.Workbooks().Add();
    book.WorkSheets()(1).SetName("one");
    // Add takes the sheet to insert behind, which gives the order one, two, three.
    book.WorkSheets().Add(book.WorkSheets()(1)).SetName("two");
    book.WorkSheets().Add(book.WorkSheets()(2)).SetName("three");
    book.WorkSheets()(1).Cells(1, 1).SetValue("kept");
    book.SaveAs(AnsiString(tpl));
    app.Quit();
  }
  // Taken after the template is saved and before it is opened, so any later write to the file
  // would change it.
  const auto stamp = std::filesystem::last_write_time(tpl);
  ExcelEngineState st;
  AnsiString code;
  SheetHelpers sh(st, code);
  sh.StartExcel();
  sh.OpenOutputWorkbook({AnsiString(tpl), "", "", ""});
  EXPECT_EQ(st.TemplateBookName, "tpl.xlsx");
  // Output starts on the template's first sheet, although the count already covers all three.
  EXPECT_EQ(st.SheetNo, 1);
  EXPECT_EQ(st.ExcelSheetCount, 3);
  sh.ActivateSheet(1);
  EXPECT_EQ(st.ExcelSheet.Name(), "one");
  EXPECT_EQ(st.ExcelSheet.Cells(1, 1).Text(), "kept");
  // Changes the open workbook only; the file's time is compared after the server has quit.
  st.ExcelSheet.Cells(1, 1).SetValue("changed");
  EXPECT_EQ(st.ExcelApplication.Workbooks()(st.ExcelBookName).WorkSheets()(3).Name(), "three");
  st.ExcelServer.Quit();
  EXPECT_EQ(std::filesystem::last_write_time(tpl), stamp);

  // A template that does not exist fails at its opening step.
  ExcelEngineState st2;
  SheetHelpers sh2(st2, code);
  sh2.StartExcel();
  EXPECT_THROW(sh2.OpenOutputWorkbook({AnsiString(dir.File("none.xlsx")), "", "", ""}), std::exception);
  EXPECT_EQ(code, "PMB_250007");
  st2.ExcelServer.Quit();
}

TEST(SheetHelpers, TheTemplatePasswordIsWipedOnceTheTemplateIsOpenOrRefused) {
  TempFolder dir;
  const std::string tpl = dir.File("secret.xlsx");
  const AnsiString password = qm::rtl::Utf8ToCp932("鍵ワード");
  {
    auto app = ss::Application::Create();
    auto book = app.Workbooks().Add();
    book.WorkSheets()(1).Cells(1, 1).SetValue("inside");
    // The file is saved with a UTF-16 password while the helper is given CP932 text, so opening it
    // also proves the conversion for characters outside ASCII.
    book.SaveAs(AnsiString(tpl), u"鍵ワード");
    app.Quit();
  }
  struct Case {
    const char* templatePassword;
    bool opens;
  } cases[] = {{"鍵ワード", true}, {"wrong", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templatePassword);
    ExcelEngineState st;
    AnsiString code;
    SheetHelpers sh(st, code);
    sh.StartExcel();
    // The order is template path, template password, then the output's two passwords, which arrive
    // in QWORD and TWORD.
    const WorkbookSource src{AnsiString(tpl), qm::rtl::Utf8ToCp932(c.templatePassword), qm::rtl::Utf8ToCp932("開く"), "w"};
    if (c.opens) {
      sh.OpenOutputWorkbook(src);
      sh.ActivateSheet(1);
      EXPECT_EQ(st.ExcelSheet.Cells(1, 1).Text(), "inside");
    } else {
      EXPECT_THROW(sh.OpenOutputWorkbook(src), ss::ESheetError);
    }
    // Checked after both outcomes: the password must be gone when the open throws, too.
    EXPECT_TRUE(st.KWORD.empty());
    // The output's passwords stay for the save.
    EXPECT_EQ(st.QWORD, u"開く");
    EXPECT_EQ(st.TWORD, u"w");
    st.ExcelServer.Quit();
  }
}

}  // namespace
