// Saved workbooks read back by independent readers: openpyxl and LibreOffice headless.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/spreadsheet/Model.h"
#include "platform/spreadsheet/Spreadsheet.h"
#include "platform/spreadsheet/xlsx/Packager.h"
#include "sheet_support.h"

using namespace qm::spreadsheet;
using sheettest::J;
using sheettest::U;

namespace {

// A report the way the Excel output writes one: title, styled item-name row, data rows,
// totals, formats per column, widths, merged title, frozen panes, print area, page break.
void WriteReport(Application& app) {
  // The book has to start with a single sheet: the one added at the end is then the second, and
  // the dump expects exactly 売上データ|Sheet2.
  Workbook book = app.Workbooks().Add(-4167);
  Worksheet s = app.ActiveWorkbook().WorkSheets()(1);
  s.Activate();
  s.SetName(J("売上データ"));
  s.Cells(1, 1).SetValue(J("売上一覧"));
  // The font is reached through Characters() and not through the cell, yet it must end up as the
  // cell's own font. The openpyxl test reads A1.font as ＭＳゴシック, 15 and FF0000FF, the last being
  // colour index 5.
  Font title = s.Cells(1, 1).Characters().Font();
  title.SetSize(15);
  title.SetName(J("ＭＳゴシック"));
  title.SetColorIndex(5);
  title.SetBold(false);
  s.Cells(2, 1).SetValue(J("2024/01/05 09:30:00 現在データ"));
  const char* heads[] = {"名前", "金額", "日付", "率", "コード"};
  for (int c = 1; c <= 5; ++c) s.Cells(3, c).SetValue(J(heads[c - 1]));
  // Every field is a string, so SetValue has to work out the type of each cell: 1234 comes back as
  // int, 2000.5 as float and 2024/01/01 as datetime. The rows also carry awkward texts: XML
  // special characters, a leading blank, a control character, and ソ, whose second CP932 byte
  // equals the backslash.
  struct Row {
    const char* name;
    const char* amount;
    const char* date;
    const char* rate;
    const char* code;
  } rows[] = {
      {"山田 太郎", "1234", "2024/01/01", "0.125", "00123"},
      {"A&B <Co>", "-500", "2019/05/01 08:00:00", "0.5", "0042"},
      {" leading blank", "0", "1989/01/08", "1", "1234567890123456789"},
      {"東京\x01", "2000.5", "2004/12/31 11:22:33", "0.0001", "=1+1"},
      {"ソフト", "12", "2000/02/29", "-0.25", "_x0041_"},
  };
  // The text format has to be in place before the values arrive. Column E then keeps 00123 with
  // its zeros, the 19-digit code with all its digits and =1+1 as plain text; set afterwards, the
  // format would find values already converted.
  s.Range("E4:E8").SetNumberFormat("@");
  for (int i = 0; i < 5; ++i) {
    const char* v[] = {rows[i].name, rows[i].amount, rows[i].date, rows[i].rate, rows[i].code};
    for (int c = 1; c <= 5; ++c) s.Cells(4 + i, c).SetValue(J(v[c - 1]));
  }
  s.Cells(9, 1).SetValue(J("合計"));
  // Written in lower case on purpose: the saved formula is expected as =SUM(B4:B8).
  s.Cells(9, 2).SetFormula("=sum(B4:B8)");
  s.Cells(9, 4).SetFormula("=AVERAGE(D4:D8)");
  // In CP932 the backslash byte is the yen sign, and Japanese Excel names the colour 赤. The file
  // must hold forms that other readers know, so the expected format has a quoted ¥ and [Red].
  s.Range("B4:B9").SetNumberFormat(J("\\#,###;[赤]\\-#,###"));
  // The era format makes the dates in the rows matter: 1989/01/08 and 2019/05/01 are the first
  // days of Heisei and Reiwa, and 2024/01/01 shows as 令和6年1月1日.
  s.Range("C4:C8").SetNumberFormat(J("ggge\"年\"m\"月\"d\"日\""));
  s.Range("D4:D9").SetNumberFormat("0.00%");
  // Item-name row style.
  Range head = s.Range(s.Cells(3, 1), s.Cells(3, 5));
  // The settings of this row are all read back from one cell, B3: centred both ways, a thin bottom
  // edge, solid fill FFFFFF00 for index 6 and font FFFF0000 for index 3.
  head.SetHorizontalAlignment(-4108);
  head.SetVerticalAlignment(-4108);
  head.Borders(9).SetLineStyle(1);
  head.Borders(9).SetWeight(2);
  head.Borders(9).SetColorIndex(-4105);
  head.Interior().SetColorIndex(6);
  head.Interior().SetPattern(1);
  head.Font().SetColorIndex(3);
  head.Font().SetItalic(true);
  head.Font().SetBold(true);
  // Wrapping and shrinking go to different cells, A3 and B3, so each is checked without the other.
  s.Cells(3, 1).SetWrapText(true);
  s.Cells(3, 2).SetShrinkToFit(true);
  // Edge 7 gets only a line style and edge 10 only a weight; either alone must produce a line. A5,
  // in the middle of the range, is expected to read thin on the left and medium on the right.
  s.Range(s.Cells(4, 1), s.Cells(8, 1)).Borders(7).SetLineStyle(1);
  s.Range(s.Cells(4, 1), s.Cells(8, 1)).Borders(10).SetWeight(-4138);
  s.Columns("A:A").SetColumnWidth(20);
  // Must come after the values, because the width is fitted to what the column holds. The 19-digit
  // code then makes it wider than 19.
  s.Columns("E").AutoFit();
  // Merge and row height are put straight into the sheet's data behind the handle. Area{1, 1, 1,
  // 3} is A1:C1, and the height of 30 is set along with the flag that marks it as custom.
  Data(s).merges.push_back(Area{1, 1, 1, 3});
  Data(s).RowAt(3).customHeight = true;
  Data(s).RowAt(3).height = 30;
  // Freezing works from the current selection, so row 4 is selected first and rows 1 to 3 stay in
  // view (pane cell A4). A1 is selected only after that, or the panes would freeze at another
  // place.
  s.Range("A4:E4").Select();
  app.ActiveWindow().SetFreezePanes(true);
  s.Range("A1").Select();
  s.PageSetup().SetPrintArea("A1:E9");
  // The break lies above row 6. In the file a break carries the number of the row before it, which
  // is why the dump expects 5.
  s.HPageBreaks().Add(s.Range("A6"));
  Worksheet second = book.WorkSheets().Add(s);
  second.Cells(1, 1).SetValue("second");
  // The saved book records which sheet is active, and the dump expects the first one and not the
  // sheet just added.
  s.Activate();
}

// Prints one key, a tab and a value per line, the form ReadPairs splits. Cell values carry their
// Python type name, so the number 1234 (int:1234) cannot pass for the text 1234 (str:1234).
// Formats are printed only when they differ from General, and formulas appear as their text
// because the workbook is loaded without data_only.
const char* kOpenpyxlDump = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
def out(k, v): print(f"{k}\t{v}")
out("sheets", "|".join(wb.sheetnames))
out("active", wb.active.title)
ws = wb.worksheets[0]
for row in ws.iter_rows():
    for c in row:
        if c.value is not None:
            out(c.coordinate, f"{type(c.value).__name__}:{c.value}")
        if c.number_format != "General":
            out(c.coordinate + ".fmt", c.number_format)
f = ws["A1"].font
out("A1.font", f"{f.name}|{f.sz}|{f.color.rgb if f.color else None}|{f.b}")
h = ws["B3"]
out("B3.style", f"{h.font.b}|{h.font.i}|{h.font.color.rgb}|{h.fill.patternType}|{h.fill.fgColor.rgb}|"
    f"{h.alignment.horizontal}|{h.alignment.vertical}|{h.alignment.shrink_to_fit}|{h.border.bottom.style}")
out("A3.wrap", ws["A3"].alignment.wrap_text)
out("A5.border", f"{ws['A5'].border.left.style}|{ws['A5'].border.right.style}")
out("A.width", ws.column_dimensions["A"].width)
out("E.width", ws.column_dimensions["E"].width)
out("row3.height", ws.row_dimensions[3].height)
out("merged", "|".join(str(m) for m in ws.merged_cells.ranges))
out("freeze", ws.freeze_panes)
out("print", ws.print_area)
out("breaks", "|".join(str(b.id) for b in ws.row_breaks.brk))
)PY";

}  // namespace

TEST(Readback, OpenpyxlReadsValuesTypesStylesAndLayout) {
  sheettest::TempDir dir;
  Application app = Application::Create();
  WriteReport(app);
  std::string path = dir.File("report.xlsx");
  app.ActiveWorkbook().SaveAs(path);
  auto m = sheettest::ReadPairs(sheettest::RunPython(kOpenpyxlDump, path));
  // Keys are those the dump prints. A literal _x0041_ in E8 must come back as those seven
  // characters, although the file format uses that form as an escape for the letter A; the writer
  // therefore has to escape the text itself.
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {
      {"sheets", "売上データ|Sheet2"},
      {"active", "売上データ"},
      {"A1", "str:売上一覧"},
      {"A1.font", "ＭＳゴシック|15.0|FF0000FF|False"},
      {"A4", "str:山田 太郎"},
      {"A5", "str:A&B <Co>"},
      {"A6", "str: leading blank"},
      {"A7", "str:東京_x0001_"},  // openpyxl leaves the control character escaped
      {"A8", "str:ソフト"},
      {"B4", "int:1234"},
      {"B5", "int:-500"},
      {"B7", "float:2000.5"},
      {"B4.fmt", "\"¥\"#,###;[Red]\"¥\"\\-#,###"},
      {"C4", "datetime:2024-01-01 00:00:00"},
      {"C7", "datetime:2004-12-31 11:22:33"},
      {"C4.fmt", "[$-411]ggge\"年\"m\"月\"d\"日\""},
      {"D4", "float:0.125"},
      {"D4.fmt", "0.00%"},
      {"E4", "str:00123"},
      {"E6", "str:1234567890123456789"},
      {"E7", "str:=1+1"},
      {"E8", "str:_x0041_"},
      {"E4.fmt", "@"},
      {"B9", "str:=SUM(B4:B8)"},
      {"D9", "str:=AVERAGE(D4:D8)"},
      {"B3.style", "True|True|FFFF0000|solid|FFFFFF00|center|center|True|thin"},
      {"A3.wrap", "True"},
      {"A5.border", "thin|medium"},
      {"row3.height", "30.0"},
      {"merged", "A1:C1"},
      {"freeze", "A4"},
      {"print", "['$A$1:$E$9']"},
      {"breaks", "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // A key the dump did not print yields an empty string here, so a lost cell shows up as a plain
    // mismatch under its own trace.
    EXPECT_EQ(m[c.key], c.value);
  }
  // The file stores a width with the cell padding added, so the 20 set in WriteReport is read as
  // about 20.7.
  EXPECT_NEAR(std::stod(m["A.width"]), 20.7, 0.05);
  EXPECT_GT(std::stod(m["E.width"]), 19);  // the 19-digit code
}

TEST(Readback, LibreOfficeShowsTheTextsTheModelShows) {
  sheettest::TempDir dir;
  Application app = Application::Create();
  WriteReport(app);
  Worksheet s = app.ActiveWorkbook().WorkSheets()(1);
  std::string path = dir.File("report.xlsx");
  app.ActiveWorkbook().SaveAs(path);
  auto sheets = sheettest::LibreOfficeCsv(path, dir);
  // Stops here on a wrong count, since the comparisons below look the sheets up by name.
  ASSERT_EQ(sheets.size(), 2u);
  // Our texts as CSV lines; the yen byte shows as the yen sign in the other reader.
  std::string expected;
  // Nine rows by five columns is the whole used area of the first sheet. Empty cells still take
  // their comma: row 1 is the title followed by four commas.
  for (int r = 1; r <= 9; ++r) {
    std::string line;
    for (int c = 1; c <= 5; ++c) {
      std::string t = U(s.Cells(r, c).Text());
      // The search runs on the UTF-8 text, where a backslash byte is a real one; in CP932 it would
      // also hit the second byte of ソ in ソフト. The loop ends because the replacement holds no
      // backslash.
      for (size_t p; (p = t.find('\\')) != std::string::npos;) t.replace(p, 1, "¥");
      // Only texts with a comma, a quote or a line break are quoted, as in the other reader's
      // output: 1234 shows as ¥1,234 and so becomes "¥1,234" within quotes.
      bool quote = t.find_first_of(",\"\n") != std::string::npos;
      if (quote) {
        // Doubles each quote. The step of 2 passes over both the inserted quote and the old one; a
        // smaller step would find the same quote again without end.
        for (size_t p = 0; (p = t.find('"', p)) != std::string::npos; p += 2) t.insert(p, "\"");
        t = "\"" + t + "\"";
      }
      line += (c > 1 ? "," : "") + t;
    }
    expected += line + "\n";
  }
  EXPECT_EQ(sheets[U(s.Name())], expected);
  // These two look at the expected text itself, so the test cannot pass merely because both sides
  // lack the era date of C4 or the yen amount of B5.
  EXPECT_NE(expected.find("令和6年1月1日"), std::string::npos);
  EXPECT_NE(expected.find("¥-500"), std::string::npos);
  EXPECT_EQ(sheets["Sheet2"], "second\n");
}

TEST(SaveAs, ReplacesOnlyWhenComplete) {
  sheettest::TempDir dir;
  Application app = Application::Create();
  Workbook b = app.Workbooks().Add();
  b.WorkSheets()(1).Cells(1, 1).SetValue("new");
  std::string path = dir.File("out.xlsx");
  // The unnamed stream is closed at the end of the statement, so the old contents are on disk
  // before a save is tried.
  std::ofstream(path) << "old contents";
  // A folder that is not there: the error names the file, nothing is written.
  EXPECT_THROW(b.SaveAs(dir.File("missing/out.xlsx")), ESheetError);
  {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "old contents");
  }
  b.SaveAs(path);
  // A successful save renames the open workbook after its file, and the collection finds the same
  // workbook under the new name.
  EXPECT_EQ(b.Name(), "out.xlsx");
  EXPECT_EQ(app.Workbooks()("out.xlsx"), b);
  EXPECT_EQ(sheettest::RunPython("import sys, openpyxl\nprint(openpyxl.load_workbook(sys.argv[1]).active['A1'].value)\n", path),
            "new\n");
  // Counts everything in the folder, so leftovers of the failed save would be noticed as well as
  // those of the good one.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
    ++files;
    EXPECT_EQ(e.path().filename(), "out.xlsx");  // no temporary file left behind
  }
  EXPECT_EQ(files, 1);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // 0044 is the read bit of group and of others, and one of them is enough: 0644 gives 0044, while
  // 0600 gives 0. A umask of 077 in the environment would make this fail.
  EXPECT_NE(st.st_mode & 0044, 0u);  // readable like any saved file, not 0600
}

// Both passwords, checked by independent code: msoffcrypto-tool decrypts with the password
// (and its integrity check) and refuses another; the fileSharing hash is recomputed from
// the password. A Japanese password checks the UTF-16 form.
TEST(SaveAs, PasswordsAreReadByIndependentTools) {
  sheettest::TempDir dir;
  Application app = Application::Create();
  Workbook b = app.Workbooks().Add();
  b.WorkSheets()(1).Cells(1, 1).SetValue(J("秘密の値"));
  // An empty string means that password is not given. The three cases cover each password alone
  // and both together.
  struct Case {
    const char* file;
    std::u16string open, reserve;
  } cases[] = {
      {"open.xlsx", u"開く pw1", u""},
      {"reserve.xlsx", u"", u"予約 pw2"},
      {"both.xlsx", u"open3", u"reserve3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir.File(c.file);
    // The same open workbook is saved each time, so the passwords of one call must not carry over
    // into the next file.
    b.SaveAs(path, c.open, c.reserve);
    const std::string open = qm::rtl::Utf16ToUtf8(c.open), reserve = qm::rtl::Utf16ToUtf8(c.reserve);
    // The passwords are pasted between quotes in the script, so a case must not use a quote or a
    // backslash. An encrypted book is recognised by the compound file signature. "refused no" is
    // printed only if a wrong password or the right one less its last character decrypts. The hash
    // starts from salt plus UTF-16LE password, then hashes the result with a 4-byte counter
    // spinCount times.
    auto m = sheettest::ReadPairs(sheettest::RunPython(R"PY(
import base64, hashlib, io, struct, sys, zipfile, msoffcrypto, openpyxl
import xml.etree.ElementTree as ET
open_pw, reserve_pw = ")PY" + open + R"PY(", ")PY" + reserve + R"PY("
raw = open(sys.argv[1], "rb").read()
print("encrypted\t" + str(raw[:8] == bytes.fromhex("D0CF11E0A1B11AE1")))
data = io.BytesIO(raw)
if open_pw:
    for pw in ("wrong", open_pw[:-1]):
        try:
            f = msoffcrypto.OfficeFile(io.BytesIO(raw)); f.load_key(password=pw, verify_password=True)
            out = io.BytesIO(); f.decrypt(out); print("refused\tno")
        except Exception:
            pass
    f = msoffcrypto.OfficeFile(io.BytesIO(raw))
    f.load_key(password=open_pw, verify_password=True)
    data = io.BytesIO(); f.decrypt(data, verify_integrity=True)
print("A1\t" + str(openpyxl.load_workbook(data).active["A1"].value))
ns = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
fs = ET.fromstring(zipfile.ZipFile(data).read("xl/workbook.xml")).find(ns + "fileSharing")
if fs is None:
    print("fileSharing\tnone")
else:
    n = int(fs.get("spinCount"))
    h = hashlib.sha512(base64.b64decode(fs.get("saltValue")) + reserve_pw.encode("utf-16-le")).digest()
    for i in range(n):
        h = hashlib.sha512(h + struct.pack("<I", i)).digest()
    print("fileSharing\t%s|%d|%s" % (fs.get("algorithmName"), n, base64.b64encode(h).decode() == fs.get("hashValue")))
)PY",
                                                       path));
    EXPECT_EQ(m["encrypted"], c.open.empty() ? "False" : "True");
    // Uses count so that the absence of the line is what passes: both wrong passwords were turned
    // away.
    EXPECT_EQ(m.count("refused"), 0u);
    EXPECT_EQ(m["A1"], "秘密の値");
    EXPECT_EQ(m["fileSharing"], c.reserve.empty() ? "none" : "SHA-512|100000|True");
  }
  // A plain save after a reserved one writes no fileSharing.
  b.SaveAs(dir.File("plain.xlsx"));
  EXPECT_FALSE(Data(b).reserved);
}

TEST(SavePackage, FilterMakesTheFileBytesAndFileSharingIsWritten) {
  sheettest::TempDir dir;
  Application app = Application::Create();
  Workbook b = app.Workbooks().Add();
  WorkbookData& data = Data(b);
  data.reserved = true;
  // Algorithm, hash, salt and spin count, in that order. The strings are expected in the XML
  // exactly as given here, so no hash is computed on this path.
  data.fileSharing = {"SHA-512", "aGFzaA==", "c2FsdA==", 100000};
  const std::string path = dir.File("book.xlsx");
  std::string seen;
  // The filter receives the finished package in memory, and what it returns is what lands in the
  // file. Keeping a copy in seen lets the test compare both sides.
  SavePackageFile(data, path, [&](const std::string& zip) {
    seen = zip;
    return "wrapped:" + zip;
  });
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes, "wrapped:" + seen);
  EXPECT_EQ(seen.substr(0, 2), "PK");
  // The package itself carries the reservation in its workbook part.
  std::ofstream(dir.File("plain.xlsx"), std::ios::binary) << seen;
  // Reads the package as the filter received it, not book.xlsx, which holds the wrapped bytes.
  std::string xml = sheettest::RunPython(
      "import sys, zipfile\nprint(zipfile.ZipFile(sys.argv[1]).read('xl/workbook.xml').decode())\n", dir.File("plain.xlsx"));
  // The match pins the place as well as the attributes: the workbook schema wants fileSharing
  // before workbookPr.
  EXPECT_NE(xml.find("<fileSharing readOnlyRecommended=\"0\" algorithmName=\"SHA-512\" hashValue=\"aGFzaA==\" "
                     "saltValue=\"c2FsdA==\" spinCount=\"100000\"/><workbookPr/>"),
            std::string::npos)
      << xml;
  // A filter that fails leaves the file as it was and no temporary file behind.
  EXPECT_THROW(SavePackageFile(data, path, [](const std::string&) -> std::string { throw ESheetError("wrong"); }),
               ESheetError);
  // The earlier stream has already been read to its end, so the file is opened again to see its
  // present bytes.
  std::ifstream again(path, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), bytes);
  int files = 0;
  // Only names that begin with a dot are counted, because book.xlsx and plain.xlsx belong in this
  // folder. Each comparison adds 0 or 1.
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) files += e.path().filename().string()[0] == '.';
  EXPECT_EQ(files, 0);
}
