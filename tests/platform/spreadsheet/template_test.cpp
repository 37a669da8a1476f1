// Templates: workbooks opened into the model, lending their sheets to an output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/spreadsheet/Model.h"
#include "platform/spreadsheet/Spreadsheet.h"
#include "sheet_support.h"

using namespace qm::spreadsheet;
using sheettest::J;
using sheettest::U;

namespace {

// Reads in binary so that two calls can be compared byte for byte. A file that cannot be opened
// gives an empty string.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A three-sheet template: Japanese names, colours, widths, merges, heights, formats,
// print areas, breaks, a frozen pane and a formula.
void WriteTemplate(const std::string& path) {
  Application app = Application::Create();
  Workbook b = app.Workbooks().Add();
  Worksheet s1 = b.WorkSheets()(1);
  s1.SetName(J("見積書"));
  s1.Cells(1, 1).SetValue(J("御見積書"));
  s1.Cells(1, 1).Font().SetSize(18);
  s1.Cells(1, 1).Font().SetBold(true);
  s1.Cells(1, 1).Font().SetColorIndex(3);
  // The fill and the border cover the whole of A3:D3, though only A3 gets a value. The tests look
  // at B3, so an empty cell must keep its style through saving, opening and copying.
  s1.Range("A3:D3").Interior().SetColorIndex(41);
  s1.Range("A3:D3").Borders(9).SetLineStyle(-4119);
  s1.Cells(3, 1).SetValue(J("品名"));
  s1.Cells(4, 2).SetValue("1500");
  s1.Cells(4, 2).SetNumberFormat(J("\\#,###;[赤]\\-#,###"));
  // Given as text and turned into a date, which the era format below shows as 令和6年1月1日.
  s1.Cells(5, 2).SetValue("2024/01/01");
  s1.Cells(5, 2).SetNumberFormat(J("ggge\"年\"m\"月\"d\"日\""));
  // A sum over one cell: its value must be 1500, the same as B4, and its text is expected in upper
  // case.
  s1.Cells(6, 2).SetFormula("=sum(B4:B4)");
  // Two texts that are easily changed on the way: one looks like the file format's own character
  // escape and must stay as typed, the other must become a Boolean.
  s1.Cells(7, 1).SetValue("_x0041_");
  s1.Cells(7, 2).SetValue("TRUE");
  s1.Range("C1:C9").SetHorizontalAlignment(-4152);
  s1.Cells(8, 3).SetWrapText(true);
  s1.Columns("A:A").SetColumnWidth(24.5);
  // Area{1, 1, 1, 4} is A1:D1. As the height of row 1 is set next to it, both go straight into the
  // sheet's data.
  Data(s1).merges.push_back(Area{1, 1, 1, 4});
  Data(s1).RowAt(1).customHeight = true;
  Data(s1).RowAt(1).height = 28.5f;
  s1.PageSetup().SetPrintArea("A1:D20");
  // The model keeps the row below the break, so the tests expect 21, directly after the last row
  // of the print area.
  s1.HPageBreaks().Add(s1.Range("A21"));
  // The freeze takes its place from the selection, so A4 must be selected first; the model then
  // records 4 as the frozen row.
  s1.Range("A4").Select();
  app.ActiveWindow().SetFreezePanes(true);
  // Add puts the new sheet behind the one given, so chaining s1 and s2 fixes the order 見積書, 明細,
  // Notes that the tests rely on.
  Worksheet s2 = b.WorkSheets().Add(s1);
  s2.SetName(J("明細"));
  s2.Cells(2, 2).SetValue(J("明細行"));
  Worksheet s3 = b.WorkSheets().Add(s2);
  s3.SetName("Notes");
  s3.Cells(1, 1).SetValue("x");
  s1.Activate();
  // The library takes paths in CP932, so the UTF-8 path is converted. Callers must use folder
  // names that CP932 can express.
  b.SaveAs(J(path.c_str()));
}

}  // namespace

TEST(Templates, OpenedSheetsLendThemselvesToTheOutputInOrder) {
  sheettest::TempDir dir;
  const std::string templ = dir.File(U(J("雛形.xlsx")));
  WriteTemplate(templ);
  // Taken before anything opens the template, to prove at the end that its bytes did not change.
  const std::string before = Bytes(templ);

  Application app = Application::Create();
  Workbook out = app.Workbooks().Add(-4167);
  // The name is kept because another workbook is opened next; the output is later fetched by this
  // name and not as the active book.
  const AnsiString outName = out.Name();
  Workbook t = app.Workbooks().Open(J(templ.c_str()), true);
  EXPECT_EQ(U(t.Name()), "雛形.xlsx");
  // The streamed part is evaluated only when the check fails, and then the list has at least one
  // entry, so the index is valid.
  EXPECT_TRUE(t.Warnings().empty()) << t.Warnings()[0];
  ASSERT_EQ(t.WorkSheets().Count(), 3);
  Worksheet first = t.WorkSheets()(1);
  EXPECT_EQ(U(first.Name()), "見積書");
  EXPECT_EQ(U(first.Cells(1, 1).Text()), "御見積書");
  EXPECT_DOUBLE_EQ(first.Cells(1, 1).Font().Size(), 18);
  EXPECT_TRUE(first.Cells(1, 1).Font().Bold());
  EXPECT_EQ(first.Cells(1, 1).Font().ColorIndex(), 3);
  // Looks at B3, which has a style but no value.
  EXPECT_EQ(first.Cells(3, 2).Interior().ColorIndex(), 41);
  EXPECT_EQ(first.Cells(3, 2).Borders(9).LineStyle(), -4119);
  EXPECT_EQ(U(first.Cells(4, 2).Text()), "\\1,500");
  EXPECT_EQ(U(first.Cells(5, 2).Text()), "令和6年1月1日");
  EXPECT_EQ(first.Cells(6, 2).Formula(), "=SUM(B4:B4)");
  EXPECT_EQ(first.Cells(7, 1).Text(), "_x0041_");
  EXPECT_EQ(first.Cells(7, 2).Value().kind, CellValue::Boolean);
  EXPECT_EQ(first.Cells(5, 3).HorizontalAlignment(), -4152);
  EXPECT_TRUE(first.Cells(8, 3).WrapText());
  // The width passes through the file's padded form, so it is compared with a small tolerance.
  EXPECT_NEAR(first.Range("A1").ColumnWidth(), 24.5, 0.01);
  EXPECT_EQ(Data(first).merges, (std::vector<Area>{Area{1, 1, 1, 4}}));
  // Row 1 is present in the model because A1 has a value and the height was set; Find gives the
  // row through a pointer.
  EXPECT_FLOAT_EQ(Data(first).rows.Find(1)->height, 28.5f);
  EXPECT_EQ(first.PageSetup().PrintArea(), "$A$1:$D$20");
  EXPECT_EQ(Data(first).rowBreaks, std::vector<int>{21});
  EXPECT_EQ(Data(first).frozenRow, 4);

  // The output workbook's way: copy every sheet behind the last, drop the blank one.
  Workbook book = app.Workbooks()(outName);
  // Copy puts the sheet behind the one given. The output starts with one blank sheet, so at step i
  // its sheet i is the last: the first copy goes behind the blank one, the second behind the first
  // copy, and the template's order is kept.
  for (int i = 1; i <= t.WorkSheets().Count(); ++i) t.WorkSheets()(i).Copy(book.WorkSheets()(i));
  // The blank sheet goes only after the loop, which counts on it being in position 1.
  book.WorkSheets()(1).Delete();
  ASSERT_EQ(book.WorkSheets().Count(), 3);
  EXPECT_EQ(app.ActiveWorkbook(), book);
  // Changes the copy only. The unchanged template bytes checked below and the value of C4 in the
  // output show that the two are separate.
  book.WorkSheets()(1).Cells(4, 3).SetValue(J("記入"));
  EXPECT_THROW(t.SaveAs(J(templ.c_str())), ESheetError);  // read-only onto its own file
  // The template is closed before the output is saved, so the copied sheets must hold their own
  // values and styles and not refer back to it.
  t.Close(false);
  const std::string outPath = dir.File("out.xlsx");
  book.SaveAs(outPath);
  EXPECT_EQ(Bytes(templ), before);  // the template is never written

  auto m = sheettest::ReadPairs(sheettest::RunPython(R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print("sheets\t" + "|".join(wb.sheetnames))
ws = wb.worksheets[0]
print("A1\t%s|%s|%s" % (ws["A1"].value, ws["A1"].font.sz, ws["A1"].font.color.rgb))
print("C4\t" + str(ws["C4"].value))
print("fill\t" + str(ws["B3"].fill.fgColor.rgb))
print("merged\t" + "|".join(str(r) for r in ws.merged_cells.ranges))
print("freeze\t" + str(ws.freeze_panes))
)PY",
                                                     outPath));
  EXPECT_EQ(m["sheets"], "見積書|明細|Notes");
  EXPECT_EQ(m["A1"], "御見積書|18.0|FFFF0000");
  EXPECT_EQ(m["C4"], "記入");
  // Palette index 41 as a colour value, read again from the empty cell B3.
  EXPECT_EQ(m["fill"], "FF3366FF");
  EXPECT_EQ(m["merged"], "A1:D1");
  EXPECT_EQ(m["freeze"], "A4");
}

TEST(Templates, AWorkbookSavedByLibreOfficeOpens) {
  sheettest::TempDir dir;
  const std::string ours = dir.File("ours.xlsx");
  WriteTemplate(ours);
  // LibreOffice writes the workbook again in its own way: its styles, theme and strings.
  std::string conv = dir.File("lo");
  std::filesystem::create_directories(conv);
  // Changes into the folder first so that lo and ours.xlsx can be given as relative names. The
  // folder path stands between single quotes without escaping, so it must not hold a quote. This
  // launch uses a profile of its own inside the test's folder.
  std::string cmd = "cd '" + dir.Path() + "' && HOME='" + dir.Path() + "' timeout 180 soffice -env:UserInstallation=file://" +
                    dir.File("profile") + " --headless --norestore --convert-to xlsx --outdir lo ours.xlsx > /dev/null 2>&1";
  // Any failure ends the test here, including the time limit, for which timeout returns a status
  // other than 0.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  Application app = Application::Create();
  Workbook t = app.Workbooks().Open(J(dir.File("lo/ours.xlsx").c_str()), true);
  ASSERT_EQ(t.WorkSheets().Count(), 3);
  Worksheet s = t.WorkSheets()(1);
  EXPECT_EQ(U(s.Name()), "見積書");
  EXPECT_EQ(U(t.WorkSheets()(2).Cells(2, 2).Text()), "明細行");
  EXPECT_EQ(U(s.Cells(1, 1).Text()), "御見積書");
  // The colour indexes 3 and 41 must be found again from style records that LibreOffice wrote, not
  // from our own.
  EXPECT_EQ(s.Cells(1, 1).Font().ColorIndex(), 3);
  EXPECT_TRUE(s.Cells(1, 1).Font().Bold());
  EXPECT_EQ(s.Cells(3, 2).Interior().ColorIndex(), 41);
  EXPECT_DOUBLE_EQ(s.Cells(4, 2).Value().number, 1500);
  EXPECT_DOUBLE_EQ(s.Cells(6, 2).Value().number, 1500);
  EXPECT_EQ(U(s.Cells(5, 2).Text()), "令和6年1月1日");
  EXPECT_EQ(Data(s).merges, (std::vector<Area>{Area{1, 1, 1, 4}}));
  // The tolerances for width and height are wider than in the direct round trip, which leaves room
  // for LibreOffice's conversion to its own units.
  EXPECT_NEAR(s.Range("A1").ColumnWidth(), 24.5, 0.3);
  EXPECT_NEAR(Data(s).rows.Find(1)->height, 28.5, 0.1);
  EXPECT_EQ(s.PageSetup().PrintArea(), "$A$1:$D$20");
  EXPECT_EQ(Data(s).rowBreaks, std::vector<int>{21});
}

// A template saved with a read password reopens only with it; every failure says which
// and names no password; the file is never written.
TEST(Templates, AReadPasswordOpensTheTemplateAndFailuresSayWhich) {
  sheettest::TempDir dir;
  const std::string plain = dir.File("plain.xlsx"), locked = dir.File("locked.xlsx"), tampered = dir.File("tampered.xlsx");
  WriteTemplate(plain);
  {
    Application app = Application::Create();
    // The second argument of SaveAs is the read password. The block ends before the file is read,
    // so this application is gone by the time the others work with it.
    app.Workbooks().Open(J(plain.c_str())).SaveAs(J(locked.c_str()), u"鍵pass");
  }
  const std::string before = Bytes(locked);
  std::ofstream(tampered, std::ios::binary) << before;
  // One byte of the encrypted package changed, the compound file left intact.
  sheettest::RunPython(R"PY(
import sys, olefile
with olefile.OleFileIO(sys.argv[1], write_mode=True) as ole:
    data = bytearray(ole.openstream("EncryptedPackage").read())
    data[200] ^= 0x40
    ole.write_stream("EncryptedPackage", bytes(data))
)PY",
                       tampered);
  // Makes sure the script did change the file; otherwise the third case would be testing an intact
  // workbook.
  ASSERT_NE(Bytes(tampered), before);

  Application app = Application::Create();
  // The wrong password differs only in the case of its last letter. The damaged file gets the
  // right password, so the password check passes and the damage itself has to be noticed.
  struct Case {
    const std::string* path;
    std::u16string password;
    const char* message;
  } cases[] = {
      {&locked, u"", "no read password was given"},
      {&locked, u"鍵pasS", "the read password is wrong"},
      {&tampered, u"鍵pass", "is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      app.Workbooks().Open(J(c.path->c_str()), true, c.password);
      // Reached only when Open returns normally. An exception of another type is not caught here
      // and fails the test too.
      ADD_FAILURE() << "opened";
    } catch (const ESheetError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
      // Looks for the first character of the password in CP932, the encoding the library's texts
      // use; a search for its UTF-8 bytes could miss it.
      EXPECT_EQ(what.find(std::string(J("鍵"))), std::string::npos) << what;
    }
  }
  // The three failed attempts must leave no workbook in the collection, and the same application
  // must still be able to open the file below.
  EXPECT_EQ(app.Workbooks().Count(), 0);
  Workbook t = app.Workbooks().Open(J(locked.c_str()), true, u"鍵pass");
  ASSERT_EQ(t.WorkSheets().Count(), 3);
  Worksheet s = t.WorkSheets()(1);
  EXPECT_EQ(U(s.Name()), "見積書");
  EXPECT_EQ(U(s.Cells(1, 1).Text()), "御見積書");
  EXPECT_EQ(Data(s).merges, (std::vector<Area>{Area{1, 1, 1, 4}}));
  t.Close(false);
  EXPECT_EQ(Bytes(locked), before);
}

TEST(Templates, FilesThatCannotBeOpenedSayWhy) {
  sheettest::TempDir dir;
  Application app = Application::Create();
  // Returns the message of the failure, or "(opened)" when there was none. That text matches none
  // of the expected messages, so a file that opens by mistake fails its check.
  auto error = [&](const std::string& path) {
    try {
      app.Workbooks().Open(J(path.c_str()), true);
    } catch (const ESheetError& e) {
      return std::string(e.what());
    }
    return std::string("(opened)");
  };
  std::ofstream(dir.File("text.xlsx")) << "not a zip";
  // The eight bytes are the signature of a compound file, the container that holds encrypted
  // workbooks. Nothing usable follows, so the signature alone must lead to the message about a
  // password.
  std::ofstream(dir.File("locked.xlsx"), std::ios::binary) << std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) << "rest";
  // Builds three small packages by hand. drawing.xlsx has a drawing reference, a macro part, a
  // formula outside SUM and AVERAGE and print settings; noworkbook.xlsx has a relationship to a
  // workbook part that is not there; broken.xlsx is the first one with its sheet XML cut off in
  // the middle.
  sheettest::RunPython(R"PY(
import sys, zipfile
d = sys.argv[1]
ct = '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>'
rels = ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
wbrels = ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
          '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>')
wb = ('<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
      '<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>')
sheet = ('<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
         '<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>hi</t></is></c><c r="B1"><f>A1*2</f><v>4</v></c></row></sheetData>'
         '<pageMargins left="0.3" right="0.3" top="0.5" bottom="0.5" header="0.2" footer="0.2"/>'
         '<pageSetup paperSize="9" orientation="landscape" fitToHeight="0" r:id="rId3"/>'
         '<headerFooter><oddFooter>&amp;C&amp;P / &amp;N</oddFooter></headerFooter>'
         '<drawing r:id="rId5"/></worksheet>')
def make(name, parts):
    with zipfile.ZipFile(d + "/" + name, "w") as z:
        for k, v in parts.items(): z.writestr(k, v)
full = {"[Content_Types].xml": ct, "_rels/.rels": rels, "xl/workbook.xml": wb, "xl/_rels/workbook.xml.rels": wbrels,
        "xl/worksheets/sheet1.xml": sheet, "xl/vbaProject.bin": "x"}
make("drawing.xlsx", full)
make("noworkbook.xlsx", {"[Content_Types].xml": ct, "_rels/.rels": rels})
broken = dict(full); broken["xl/worksheets/sheet1.xml"] = "<worksheet><sheetData><row>"
make("broken.xlsx", broken)
)PY",
                       dir.Path());
  EXPECT_NE(error(dir.File("missing.xlsx")).find("cannot be opened"), std::string::npos);
  EXPECT_NE(error(dir.File("text.xlsx")).find("not an .xlsx workbook"), std::string::npos);
  EXPECT_NE(error(dir.File("locked.xlsx")).find("password-protected"), std::string::npos);
  EXPECT_NE(error(dir.File("noworkbook.xlsx")).find("xl/workbook.xml is missing"), std::string::npos);
  std::string broken = error(dir.File("broken.xlsx"));
  // The message has to name the part inside the package as well as the file, so that a user knows
  // which workbook to replace.
  EXPECT_NE(broken.find("xl/worksheets/sheet1.xml is not well-formed"), std::string::npos) << broken;
  EXPECT_NE(broken.find("broken.xlsx"), std::string::npos) << broken;
  EXPECT_EQ(app.Workbooks().Count(), 0);  // nothing half-opened stays

  // What the model cannot carry is dropped with a warning; the rest opens.
  Workbook w = app.Workbooks().Open(J(dir.File("drawing.xlsx").c_str()));
  Worksheet s = w.WorkSheets()(1);
  EXPECT_EQ(s.Cells(1, 1).Text(), "hi");
  // A1 holds the text hi, so 4 cannot come from calculating A1*2; it must be the stored result
  // next to the formula.
  EXPECT_DOUBLE_EQ(s.Cells(1, 2).Value().number, 4);  // a formula kept as its value
  std::string all;
  // The warnings are joined into one text, so the checks do not depend on their order or number.
  for (const AnsiString& x : w.Warnings()) all += x + "\n";
  EXPECT_NE(all.find("drawings"), std::string::npos) << all;
  EXPECT_NE(all.find("macros"), std::string::npos) << all;
  EXPECT_NE(all.find("formulas other than SUM and AVERAGE"), std::string::npos) << all;
  EXPECT_THROW(app.Workbooks().Open(J(dir.File("drawing.xlsx").c_str())), ESheetError);  // already open

  // Its print settings travel with a copy of the sheet into the output.
  Workbook out = app.Workbooks().Add();
  // The copy goes behind the blank sheet, which is then deleted, leaving the copied sheet as the
  // only one and so the active one that openpyxl reads.
  s.Copy(out.WorkSheets()(1));
  out.WorkSheets()(1).Delete();
  out.SaveAs(dir.File("out.xlsx"));
  // The footer is taken from the centre part, or from the left part when the centre is empty.
  // Paper size, orientation, margins and the fit-to-page flag must equal those in the hand-made
  // sheet XML.
  auto m = sheettest::ReadPairs(sheettest::RunPython(R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print("setup\t%s|%s|%s" % (ws.page_setup.orientation, ws.page_setup.paperSize, ws.sheet_properties.pageSetUpPr.fitToPage))
print("margins\t%s|%s" % (ws.page_margins.left, ws.page_margins.top))
print("footer\t" + str(ws.oddFooter.center.text if ws.oddFooter.center.text else ws.oddFooter.left.text))
)PY",
                                                     dir.File("out.xlsx")));
  EXPECT_EQ(m["setup"], "landscape|9|True");
  EXPECT_EQ(m["margins"], "0.3|0.5");
  EXPECT_EQ(m["footer"], "&P / &N");
}

// Sheets whose few cells lie far apart (the last row, the last column): the model holds
// those cells only, through opening, copying the sheets, writing a table beside them,
// fitting, copying and deleting rows and saving; every far cell is in the file written.
TEST(Templates, FarCellsAreKeptAndCostWhatTheyHold) {
  sheettest::TempDir dir;
  const std::string made = dir.File("far.xlsx");
  // Must equal the 12 in the script below, which is plain text and does not see this constant.
  constexpr int kSheets = 12;
  // IV is column 256, the last the model holds, and XFD is column 16384, the last of the file
  // format. Each sheet therefore has four cells that stay and one that must be dropped.
  sheettest::RunPython(R"(
import sys, openpyxl
wb = openpyxl.Workbook()
for i in range(12):
    ws = wb.active if i == 0 else wb.create_sheet()
    ws.title = "S%d" % (i + 1)
    ws["A1"] = "head %d" % (i + 1)
    ws["A5"] = "left"
    ws["IV5"] = "right"
    ws["IV1048576"] = i + 1
    ws["XFD1048576"] = "beyond the model's columns"
wb.save(sys.argv[1])
)",
                       made);
  // Checks the starting point: the file is small although its cells span the whole sheet, so a
  // large cost later would come from the model.
  ASSERT_LT(std::filesystem::file_size(made), 64u * 1024);
  Application app = Application::Create();
  Workbook t = app.Workbooks().Open(J(made.c_str()), true);
  ASSERT_EQ(t.WorkSheets().Count(), kSheets);
  // All twelve sheets drop a cell, but the list is expected to hold the warning once.
  EXPECT_EQ(t.Warnings(), (std::vector<AnsiString>{"cells beyond row 1048576 or column 256 were dropped"}));
  for (int i = 1; i <= kSheets; ++i) {
    const SheetData& d = Data(t.WorkSheets()(i));
    EXPECT_EQ(d.rows.Count(), 3u) << i;  // rows 1, 5 and 1048576
    // A1, A5, IV5 and IV1048576; the cell in column XFD is gone.
    EXPECT_EQ(d.CellCount(), 4u) << i;
    EXPECT_EQ(d.LastRow(), 1048576);
  }
  Workbook out = app.Workbooks().Add();
  // The count is read again on each turn, so every copy goes behind the current last sheet and the
  // order S1 to S12 is kept.
  for (int i = 1; i <= kSheets; ++i) t.WorkSheets()(i).Copy(out.WorkSheets()(out.WorkSheets().Count()));
  out.WorkSheets()(1).Delete();
  ASSERT_EQ(out.WorkSheets().Count(), kSheets);
  Worksheet first = out.WorkSheets()(1);
  // Fills rows 10 to 109, 500 cells in all, with values that tell their origin: row 10, column 1
  // holds 101 and row 109, column 5 holds 1095.
  for (int r = 10; r < 110; ++r)
    for (int c = 1; c <= 5; ++c) first.Cells(r, c).SetValue(static_cast<double>(r * 10 + c));
  // Covers all 256 columns, most of them empty. Fitting them must not create cells, which the
  // counts below would show.
  first.Columns("A:IV").AutoFit();
  first.Range("A10:A11").EntireRow().Copy(first.Range("A200"));
  // Ten rows go, so everything below moves up by ten: the copies from rows 200 and 201 to 190 and
  // 191, and the far cell from row 1048576 to 1048566.
  first.Range("A50:A59").EntireRow().Delete();
  // Formats a whole column of over a million rows; the cell count must stay the same afterwards.
  first.Range("B:B").SetNumberFormat("0.0");
  for (int i = 1; i <= kSheets; ++i) {
    const SheetData& d = Data(out.WorkSheets()(i));
    // In the first sheet 100 rows were written, 2 copied and 10 deleted, which leaves 92 rows of 5
    // cells beside the 4 original ones: 464.
    EXPECT_EQ(d.CellCount(), i == 1 ? 4u + 92 * 5 : 4u) << i;
    EXPECT_LE(d.rows.Count(), i == 1 ? 3u + 92 : 3u) << i;
  }
  // The far cell after its move up; the first sheet was given the value 1.
  EXPECT_EQ(first.Cells(1048576 - 10, 256).Value().number, 1);
  const std::string written = dir.File("out.xlsx");
  out.SaveAs(J(written.c_str()));
  app.Quit();
  // Goes through the cells openpyxl actually holds instead of iter_rows, which would visit every
  // position up to row 1048576 in each sheet. A coordinate that is absent prints nothing and reads
  // as an empty string below.
  auto got = sheettest::ReadPairs(sheettest::RunPython(R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for i, ws in enumerate(wb.worksheets, 1):
    cells = {c.coordinate: c.value for (r, k), c in ws._cells.items() if c.value is not None}
    print("%d:title\t%s" % (i, ws.title))
    print("%d:cells\t%d" % (i, len(cells)))
    for at in ("A1", "A5", "IV5", "IV1048566", "IV1048576", "A10", "E99", "A190", "E191"):
        if at in cells: print("%d!%s\t%s" % (i, at, cells[at]))
)",
                                                       written));
  for (int i = 1; i <= kSheets; ++i) {
    SCOPED_TRACE(i);
    const std::string k = std::to_string(i);
    EXPECT_EQ(got[k + ":title"], "S" + k);
    EXPECT_EQ(got[k + "!A1"], "head " + k);
    EXPECT_EQ(got[k + "!A5"], "left");
    EXPECT_EQ(got[k + "!IV5"], "right");
    // The first sheet's far cell moved up with the deleted rows.
    EXPECT_EQ(got[k + (i == 1 ? "!IV1048566" : "!IV1048576")], k);
    // The same 464 as in the model, now counted in the saved file.
    EXPECT_EQ(got[k + ":cells"], i == 1 ? "464" : "4");
  }
  // The table, its copied rows and the rows below the deleted ones, moved up.
  EXPECT_EQ(got["1!A10"], "101");
  // Row 99 was row 109 before the deletion, hence 109 * 10 + 5.
  EXPECT_EQ(got["1!E99"], "1095");
  EXPECT_EQ(got["1!A190"], "101");
  // The copy of row 11, hence 11 * 10 + 5; it was at row 201 until the deletion.
  EXPECT_EQ(got["1!E191"], "115");
}
