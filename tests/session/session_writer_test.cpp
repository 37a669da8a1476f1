// The session-file writer: every mode written byte for byte as the format lays it out
// (fixed making time), the plain statement file, and the refusals and failures that
// leave the old file as it was.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "platform/rtl/AtomicFileWriter.h"
#include "session/SessionFileLines.h"
#include "session_files_support.h"

using qm::ui::DialogAnswer;
using qm::ui::DialogButton;
using qm::ui::DialogScript;
using qm::session::SessionPasswords;

namespace {

// Sets up the jobs and holds the values expected of them. ExcelControls, ExcelValues, Passwords
// and Save share their literals, so a changed one must be changed in its partner too: the title
// cell set to column 2, row 1 comes back as TITLECOL 2 and TITLEROW 1, and the "QmB" and "scott"
// that Save answers with come back as DBNAME and USER_NAME.
class SessionWriterTest : public SessionFilesTest {
 protected:
  void TwoItemsFromTree() { EmpItems("  ", "", "9"); }
  // The items of an Excel job, set after its switches, and the break item among them.
  void ExcelItems() {
    TwoItemsFromTree();
    X().FillPageBreakItems(2);
  }
  // Every Excel control away from its default.
  // Switches first: turning a report or the pivot on resets the item-name switch and the
  // grids' cells, as in the window.
  void ExcelControls() {
    TExcelSettingForm& x = X();
    x.CheckBoxKoteiOut.SetChecked(false);
    x.CheckBoxKakuchoIchiran.SetChecked(true);
    x.EditFastCol.SetText("3");
    x.EditFastRow.SetText("6");
    x.CheckBoxTitle.SetChecked(true);
    x.EditTitle.SetText(SJ("売上 一覧"));
    x.EditTitleFastCol.SetText("2");
    x.EditTitleFastRow.SetText("1");
    x.CheckBoxSheetName.SetChecked(true);
    x.EditSheetName.SetText(SJ("東京"));
    x.CheckBoxDate.SetChecked(false);
    x.CheckBoxKoumokuName.SetChecked(true);
    x.CheckBoxItalic.SetChecked(true);
    x.CheckBoxBold.SetChecked(false);
    x.CheckBoxActiveWindow.SetChecked(true);
    x.EditHinaFileName.SetText("/tmp/hina.xlsx");
    x.EditTitleFormat.SetText(SJ("太字"));
    // The format's shown name and its code are two separate values: the edit's text is expected
    // under FROWSETTING and this code under FROWCODE. The row format below works the same way with
    // RFNAME and RFCODE.
    DM().TitleFormatCode = "007/   /   /   /,";
    x.EditTitleFast.SetText("1");
    x.EditTitleEnd.SetText("2");
    x.ComboBoxAutoFormat.SetItemIndex(3);
    x.ComboBoxRowFormat.SetItemIndex(1);
    x.EditRowFormatColName.SetText(SJ("合計欄"));
    x.EditRowFormat.SetText(SJ("数値"));
    DM().RowFormatCode = "005/  2/   /   /,";
    x.EditHinaEndCell.SetText("h20");
    x.EditKurikaeshiFarst.SetText("B6");
    x.EditKurikaeshiEnd.SetText("J6");
    x.EditKCRowCnt.SetText("5");
    x.FillPageBreakItems(2);
    DM().TitleBackColorIndex = 36;
    DM().TitleFontColorIndex = 5;
    // The pivot's controls get values away from their defaults even for the round with the pivot
    // off. That round then proves that the saved file follows the pivot switch and not what these
    // controls still hold.
    x.EditFastColPivotTable.SetText("4");
    x.EditFastRowPivotTable.SetText("7");
    x.CheckBoxTitlePivotTable.SetChecked(true);
    x.EditTitlePivotTable.SetText("PT");
    x.EditTitleFastColPivotTable.SetText("3");
    x.EditTitleFastRowPivotTable.SetText("1");
    x.CheckBoxSheetNamePivotTable.SetChecked(true);
    x.EditSheetNamePivotTable.SetText("Pivot");
    x.CheckBoxDatePivotTable.SetChecked(true);
    x.EditDateFastColPivotTable.SetText("6");
    x.EditDateFastRowPivotTable.SetText("2");
    x.CheckBoxPivotTableName.SetChecked(true);
    x.EditPivotTableName.SetText("Sales");
    x.CheckBoxPivotRowSum.SetChecked(true);
    x.CheckBoxPivotColSum.SetChecked(false);
    x.CheckBoxRepDataSave.SetChecked(true);
    x.ComboBoxPageLayout.SetItemIndex(1);
    x.ComboBoxReportFormat.SetItemIndex(2);
    x.ComboBoxPivotLayout.SetItemIndex(4);
    x.EditReadHinaPassWord.SetText("hina1");
    x.EditReadPassWord.SetText("read2");
    x.EditWritePassWord.SetText("write3");
  }
  // The values of ExcelControls as the key table writes them; pivot decides the pivot keys.
  std::map<std::string, AnsiString> ExcelValues(bool pivot) {
    // These keys are expected in both rounds. The pivot's first cell (PTDATAFASTCOL 4,
    // PTDATAFASTROW 7) is among them, so it is written even when PTOUT is FALSE.
    std::map<std::string, AnsiString> v = {
        {"PROCFLG", "1"}, {"DATABASE", "MySQL ODBC 8.0 Unicode Driver"}, {"DBNAME", "QmB"}, {"USER_NAME", "scott"},
        {"DATAFASTCOL", "3"}, {"DATAFASTROW", "6"}, {"TITLE", SJ("売上 一覧")}, {"TITLEFLG", "TRUE"},
        {"SHEETFLG", "TRUE"}, {"SHEETNAME", SJ("東京")}, {"TITLECOL", "2"}, {"TITLEROW", "1"},
        {"MAKEDATEFLG", "FALSE"}, {"KOUMOKUNAME", "TRUE"}, {"PATTERNFILE", "/tmp/hina.xlsx"},
        {"FROWSETTING", SJ("太字")}, {"FROWCODE", "007/   /   /   /,"}, {"FROWFASTCOL", "1"}, {"FROWENDCOL", "2"},
        {"AFORMATDATA", "3"}, {"RF", "1"}, {"RFCOLNAME", SJ("合計欄")}, {"RFNAME", SJ("数値")},
        {"RFCODE", "005/  2/   /   /,"}, {"PTOUT", pivot ? "TRUE" : "FALSE"}, {"PTDATAFASTCOL", "4"},
        {"PTDATAFASTROW", "7"}, {"KOTEIFLG", "FALSE"}, {"KOTEIHINACELL", "h20"}, {"KCFC", "B6"}, {"KCEC", "J6"},
        {"KCPC", "5"}, {"KCFLG", "TRUE"}, {"KCBKEY", "2"}, {"TITLEHOLD", "TRUE"}, {"TITLEBACKCOLOR", "36"},
        {"TITLEFONTCOLOR", "5"}, {"TITLEITALIC", "TRUE"}, {"TITLEBOLD", "FALSE"}};
    const std::map<std::string, AnsiString> on = {
        {"PTTITLEFLG", "TRUE"}, {"PTTITLE", "PT"}, {"PTTITLECOL", "3"}, {"PTTITLEROW", "1"}, {"PTSHEETFLG", "TRUE"},
        {"PTSHEETNAME", "Pivot"}, {"PTMAKEDATEFLG", "TRUE"}, {"PTMAKEDATECOL", "6"}, {"PTMAKEDATEROW", "2"},
        {"PTNAMEFLG", "TRUE"}, {"PTNAME", "Sales"}, {"PTOUTROWSUM", "TRUE"}, {"PTOUTCOLSUM", "FALSE"},
        {"PTREPDATASAVE", "TRUE"}, {"PTPAGELAYOUT", "1"}, {"PTREPLAYOUT", "2"}, {"PTAFORMATPIVOT", "4"}};
    // With the pivot off the switches are FALSE and the layout indexes 0, although the controls
    // hold other values. The texts and cells that belong to those switches, such as PTTITLE and
    // PTTITLECOL, are not listed here.
    const std::map<std::string, AnsiString> off = {
        {"PTTITLEFLG", "FALSE"}, {"PTSHEETFLG", "FALSE"}, {"PTMAKEDATEFLG", "FALSE"}, {"PTNAMEFLG", "FALSE"},
        {"PTOUTROWSUM", "FALSE"}, {"PTOUTCOLSUM", "FALSE"}, {"PTREPDATASAVE", "FALSE"}, {"PTPAGELAYOUT", "0"},
        {"PTREPLAYOUT", "0"}, {"PTAFORMATPIVOT", "0"}};
    // Neither map shares a key with the common ones, so this adds entries and overwrites none.
    for (const auto& [k, val] : pivot ? on : off) v[k] = val;
    return v;
  }
  // The passwords are kept apart from the key table and handed to Expected on their own. Without
  // excel the three workbook passwords stay as SessionPasswords creates them; with it they must
  // equal the last three texts set in ExcelControls.
  SessionPasswords Passwords(const char* db, bool excel) {
    SessionPasswords p;
    p.password = db;
    if (excel) {
      p.templateRead = "hina1";
      p.outputRead = "read2";
      p.outputWrite = "write3";
    }
    return p;
  }
  // Saves through the dialogs, with path as the chosen file. The result 0 does not prove that a
  // file was written, since a cancelled or refused save returns 0 as well, so callers have to look
  // at the file too. The mode is not the PROCFLG found in the file: modes 1, 2, 3, 4 and 5 give
  // PROCFLG 1, 2, 2, 3 and 0.
  int Save(const char* mode, const std::string& path) {
    DialogScript script;
    script.Then(DialogAnswer::Choose(path));
    AnswerConnection("QmB", "scott", "tiger");
    return DM().SaveSessionFile(mode);
  }
};

TEST_F(SessionWriterTest, ExcelJobOfATableWithAndWithoutPivot) {
  ExcelControls();
  ExcelItems();
  // The table's columns quoted; one without an alias keeps its name as the caption.
  const std::vector<std::string> statement = {"SELECT \"EMP_NO\"  AS \"No\" , ", "       \"NAME\"    AS \"NAME\" ",
                                              "  FROM \"EMP\"  "};
  const std::string labels = SJ("数値");
  for (bool pivot : {false, true}) {
    SCOPED_TRACE(pivot ? "pivot on" : "pivot off");
    X().CheckBoxPivotTable.SetChecked(pivot);
    // The items are filled again after the switch, because turning the pivot on resets the grid's
    // cells. Filled before it, they would be gone from the saved column lines.
    ExcelItems();
    const std::string path = File(pivot ? "on.qmf" : "off.qmf");
    ASSERT_EQ(Save("1", pivot ? path : File("off")), 0);  // a name without extension gets ".qmf"
    std::vector<std::string> columns;
    // Each item has one line: its number, then fields parted by "@". The pivot fills the later
    // fields of item 10 with its row role, its sum and the PF1 code; item 20 has no pivot role, so
    // its line is the same in both rounds.
    if (pivot)
      columns = {" 10@" + labels + "@005/  1/   /   /,@@@" + SJ("行") + "@" + SJ("合計") + "@PF1/   /1  /   /,@  ",
                 " 20@@@@A@@@@  "};
    else
      columns = {" 10@" + labels + "@005/  1/   /   /,@@@@@@  ", " 20@@@@A@@@@  "};
    EXPECT_EQ(ReadBytes(path), Expected(statement, ExcelValues(pivot), columns, Passwords("tiger", true)));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The file carries the connection's and the workbook's passwords, so its mode must shut out
    // group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // An Excel job is remembered in ExcelSettingDataDir, while the CSV and statement jobs below
    // are remembered in SessionFileDir.
    EXPECT_EQ(S().ExcelSettingDataDir, path);
  }
}

TEST_F(SessionWriterTest, ExcelJobOfAShowStatementKeepsItsTextAndItemNames) {
  ExcelControls();
  ExcelItems();
  DM().StatementKind = 4;
  W().Memo_SQL->Lines().Clear();
  W().Memo_SQL->Lines().Add("SHOW TABLES\r\n");
  // The two zero bytes mark the end of the memo's text. They need the explicit length 2, because a
  // std::string built from the bare literal would stop at the first zero and add nothing.
  W().Memo_SQL->Lines().Add("  LIKE 'E%'" + std::string("\0\0", 2));
  const std::string labels = SJ("数値");
  for (bool pivot : {false, true}) {
    SCOPED_TRACE(pivot ? "pivot on" : "pivot off");
    X().CheckBoxPivotTable.SetChecked(pivot);
    ExcelItems();
    // Set again after the switch and the items, so that the save sees kind 4 whatever those steps
    // did to it.
    DM().StatementKind = 4;
    const std::string path = File("show.qmf");
    ASSERT_EQ(Save("1", path), 0);
    // Unlike the table job, each line also carries the item's own name and alias, as in
    // "EMP_NO/No", since a SHOW statement has no select list to hold them. Item 20 ends in four
    // separators with the pivot on and in five with it off, so the two forms can't be built from
    // one pattern.
    std::vector<std::string> columns;
    if (pivot)
      columns = {" 10@" + labels + "@005/  1/   /   /,@EMP_NO/No@@" + SJ("行") + "@" + SJ("合計") +
                     "@PF1/   /1  /   /,@  ",
                 " 20@@@NAME/  @A@@@@  "};
    else
      columns = {" 10@" + labels + "@005/  1/   /   /,@EMP_NO/No@@@@@@  ", " 20@@@NAME/  @A@@@@@  "};
    // The statement is expected as one text with its inner line break, not as two lines: it is
    // kept as typed up to the end mark, without the trailing blank that the built SELECT lines
    // get.
    EXPECT_EQ(ReadBytes(path), Expected({"SHOW TABLES\r\n  LIKE 'E%'"}, ExcelValues(pivot), columns,
                                        Passwords("tiger", true)));
  }
}

TEST_F(SessionWriterTest, CsvExportFromTheAnalysisGrid) {
  // In this state the statement is put together from its parts and not read from the memo. Each
  // part line loses its trailing blanks and gets one back, so " FROM EMP   " becomes " FROM EMP ",
  // and the blank WHERE line disappears.
  DM().SqlTextState = 2;
  DM().SelectText = "SELECT ";
  DM().FromLines->Add(" FROM EMP   ");
  DM().WhereLines->Add("    ");
  DM().WhereLines->Add(" WHERE NO > 1");
  TStringGrid& a = W().StringGrid_AnalyzeSQL;
  a.SetRowCount(3);
  // Items start at row 1, with the name in column 1 and the alias in column 2. The empty alias
  // gives "NO  , ", with nothing between the two blanks, while the alias N is written in quotes
  // after its name.
  a.SetCell(1, 1, "NO");
  a.SetCell(2, 1, "");
  a.SetCell(1, 2, "NAME");
  a.SetCell(2, 2, "N");
  DialogScript script;
  script.Then(DialogAnswer::Choose(File("exp.qmf")));
  // The first argument decides the separator and the second the column-name switch: 1 and true are
  // expected as CSVSEPCHAR "#9" and CSVCOLNAME TRUE. A call without a third argument goes with
  // CSVTREAT -1.
  AnswerCsv(1, true);
  AnswerConnection("QmA", "u", "");
  ASSERT_EQ(DM().SaveSessionFile("2"), 0);
  EXPECT_EQ(ReadBytes(File("exp.qmf")),
            Expected({"SELECT NO  , ", "       NAME \"N\" ", " FROM EMP ", " WHERE NO > 1 "},
                     {{"PROCFLG", "2"}, {"DATABASE", "PostgreSQL Unicode"}, {"DBNAME", "QmA"}, {"USER_NAME", "u"},
                      {"CSVSEPCHAR", "#9"}, {"CSVTREAT", "-1"}, {"CSVCOLNAME", "TRUE"}},
                     {}, Passwords("", false)));
  EXPECT_EQ(DM().SessionFileDir, File("exp.qmf"));
}

TEST_F(SessionWriterTest, CsvExportFromTheExcelGridAsksFirstAndStoresABlankAsItsCode) {
  TwoItemsFromTree();
  DM().SqlTextState = 2;
  DM().SelectText = "SELECT ";
  DM().FromLines->Add("FROM EMP");
  {
    // Answering No leads to a second dialog, the notice that the save was stopped, and that one
    // needs its own Ok. The block ends this script before the next one is set up.
    DialogScript script;
    script.Press(DialogButton::No).Press(DialogButton::Ok);
    EXPECT_EQ(DM().SaveSessionFile("3"), 0);
    EXPECT_EQ(script.Seen()[1].text, SJ("中止しました。"));
  }
  EXPECT_FALSE(std::filesystem::exists(File("x.qmf")));
  DialogScript script;
  script.Press(DialogButton::Yes).Then(DialogAnswer::Choose(File("x.qmf")));
  AnswerCsv(2, false);
  AnswerConnection("QmA", "u", "p");
  ASSERT_EQ(DM().SaveSessionFile("3"), 0);
  const std::string labels = SJ("数値");
  // The item lines of a CSV job stop after the label and the format code. The same items in an
  // Excel job carry the further fields for alias and pivot.
  EXPECT_EQ(ReadBytes(File("x.qmf")),
            Expected({"SELECT EMP_NO \"No\" , ", "       NAME    ", " FROM EMP "},
                     {{"PROCFLG", "2"}, {"DATABASE", "PostgreSQL Unicode"}, {"DBNAME", "QmA"}, {"USER_NAME", "u"},
                      {"CSVSEPCHAR", "#8"}, {"CSVTREAT", "-1"}, {"CSVCOLNAME", "FALSE"}},
                     {" 10@" + labels + "@005/  1/   /   /,@  ", " 20@@@  "}, Passwords("p", false)));
}

TEST_F(SessionWriterTest, CsvImportHasNoStatementAndNamesTableAndFile) {
  DM().Table_Quarrymind.SetTableName("EMP");
  DialogScript script;
  // The order of the answers matters: the import asks for the data file first and for the session
  // file second. Swapped, the job would be written to in.csv and would name imp.qmf as its data.
  script.Then(DialogAnswer::Choose(File("in.csv"))).Then(DialogAnswer::Choose(File("imp.qmf")));
  AnswerCsv(0, true, 1);
  AnswerConnection("QmA", "u", "p");
  ASSERT_EQ(DM().SaveSessionFile("4"), 0);
  EXPECT_EQ(ReadBytes(File("imp.qmf")),
            Expected({}, {{"PROCFLG", "3"}, {"DATABASE", "PostgreSQL Unicode"}, {"DBNAME", "QmA"}, {"USER_NAME", "u"},
                          {"CSVTABLENAME", "EMP"}, {"CSVFILENAME", File("in.csv")}, {"CSVSEPCHAR", ","},
                          {"CSVTREAT", "1"}, {"CSVCOLNAME", "TRUE"}},
                     {}, Passwords("p", false)));
  EXPECT_EQ(script.Seen()[0].caption, SJ("Importファイルの選択"));
  // The import puts its own caption on the open dialog while it asks. Afterwards the title must be
  // empty again, so that a later use of the same dialog doesn't show the import's words.
  EXPECT_EQ(DM().OpenDialog1.Title, "");
  EXPECT_TRUE(DM().OpenDialog1.Options & ofFileMustExist);
  // The CSV form serves import and export alike, so after an import its check box must carry the
  // wording for output.
  EXPECT_EQ(CSVSettingForm->CheckBox_Title.Caption(), SJ("項目名出力"));
}

// Names of a table picked in the tree that are pieces of SQL, and aliases that close
// their quotes: each written as one identifier of the alias's kind, with its quote
// doubled; a typed expression that names no column of the open table stays as typed.
TEST_F(SessionWriterTest, TableColumnsAndAliasesAreWrittenAsQuotedIdentifiers) {
  struct Case {
    const char* alias;
    const char* driver;
    char quote;
    bool open;  // the table's columns known
  };
  const std::string column = "setval('s', 999) AS x, id";
  // Holds both kinds of quote, so in each case one of them would close the identifier early if it
  // were not doubled and the other must pass through unchanged.
  const std::string closing = "a\" , 1 AS \"b` , 2 AS `c";
  const Case cases[] = {{"QmA", "PostgreSQL Unicode", '"', false},
                        {"QmB", "MySQL ODBC 8.0 Unicode Driver", '`', false},
                        {"QmA", "PostgreSQL Unicode", '"', true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.driver) + (c.open ? ", columns known" : ""));
    // Quotes a name the way the writer is expected to: with '"' as the quote, a"b becomes "a""b",
    // and a backquote in it stays single.
    auto q = [&c](const std::string& name) {
      std::string out(1, c.quote);
      for (char ch : name) out += ch == c.quote ? std::string(2, ch) : std::string(1, ch);
      return out + c.quote;
    };
    // The text must not be longer than width, because the unsigned subtraction would wrap to a
    // huge count. The width used below is the longer of the two texts plus one, which keeps this
    // true.
    auto pad = [](std::string text, size_t width) { return text + std::string(width - text.size(), ' '); };
    // The quote follows this driver and not the connection answered in the save dialog: Save
    // answers with QmB in every case, yet the PostgreSQL cases expect double quotes.
    DM().DriverName = c.driver;
    DM().SqlTextState = 1;
    DM().SelectedObjectNode = W().TreeViewDB.Items.AddChild(W().TreeViewDB.Items.AddChild(a_, "Table"), "T");
    DM().Table_Quarrymind.Close();
    if (c.open) {
      // The column names have to be in place before Open runs its query. They are the odd name and
      // SAL, with no rows, since just the names matter here.
      fake_->When("SELECT * FROM", qm::db::RecordingDriver::Rows({AnsiString(column), "SAL"}, {}));
      DM().Table_Quarrymind.SetSessionName("SessionDB");
      DM().Table_Quarrymind.SetDatabaseName(c.alias);
      DM().Table_Quarrymind.SetQualifiedName("", "T");
      DM().Table_Quarrymind.Open();
    }
    qm::excel::SettingGrid& g = X().ExcelGridRows;
    g.SetRowCount(3);
    g.SetCell(qm::excel::kItemName, 1, column);
    g.SetCell(qm::excel::kItemAlias, 1, "");
    // Decides between the two rules. With the table closed its columns are unknown and the text is
    // quoted as a name; with it open the text matches neither known column, so it stays an
    // expression.
    g.SetCell(qm::excel::kItemName, 2, "SAL * 2");
    g.SetCell(qm::excel::kItemAlias, 2, closing);
    DM().StatementKind = 1;
    const std::string first = q(column), second = c.open ? "SAL * 2" : q("SAL * 2");
    const size_t width = std::max(first.size(), second.size()) + 1;
    const std::string from = "  FROM " + q("T") + "  \r\n";
    const std::string path = File("q.qmf");
    ASSERT_EQ(Save("1", path), 0);
    // Both items are padded to one width so that the AS words line up. The first has no alias, so
    // its own quoted name serves as the caption.
    const std::string excel = "SELECT " + pad(first, width) + " AS " + q(column) + " , \r\n" + "       " +
                              pad(second, width) + " AS " + q(closing) + " \r\n" + from;
    // Compares just the start of the file, which is the statement; the settings block after it is
    // not this test's concern.
    EXPECT_EQ(ReadBytes(path).substr(0, excel.size()), excel);
    // The same items as a CSV job: no AS, the alias quoted all the same.
    DialogScript script;
    script.Press(DialogButton::Yes).Then(DialogAnswer::Choose(path));
    AnswerCsv(0, false);
    AnswerConnection(c.alias, "u", "p");
    ASSERT_EQ(DM().SaveSessionFile("3"), 0);
    // A CSV job does not pad the names, and an item without an alias gets no caption at all, so
    // the first item is followed directly by its blanks and comma.
    const std::string csv = "SELECT " + first + "  , \r\n" + "       " + second + " " + q(closing) + " \r\n" + from;
    EXPECT_EQ(ReadBytes(path).substr(0, csv.size()), csv);
    DM().Table_Quarrymind.Close();
  }
}

TEST_F(SessionWriterTest, AnImportTableKeepsItsSchemaAndReadsBackAsTheSameTable) {
  struct Case {
    const char* driver;
    AnsiString schema, table, stored;
  };
  // Schema and table are joined by a dot, and a blank in the name needs no quotes. A dot inside
  // the schema would make the cut ambiguous, since x.y.t could be split in two places, so both
  // parts are quoted then. Without a schema the MySQL name db.t is stored unchanged.
  const Case cases[] = {{"PostgreSQL Unicode", "s", "Mixed Case", "s.Mixed Case"},
                        {"PostgreSQL Unicode", "x.y", "t", "\"x.y\".\"t\""},
                        {"MySQL ODBC 8.0 Unicode Driver", "", "db.t", "db.t"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    DM().DriverName = c.driver;
    DM().Table_Quarrymind.SetQualifiedName(c.schema, c.table);
    DialogScript script;
    script.Then(DialogAnswer::Choose(File("in.csv"))).Then(DialogAnswer::Choose(File("imp.qmf")));
    AnswerCsv(0, true, 1);
    AnswerConnection("QmA", "u", "p");
    ASSERT_EQ(DM().SaveSessionFile("4"), 0);
    EXPECT_NE(ReadBytes(File("imp.qmf")).find(" /* CSVTABLENAME= " + c.stored + " \r\n"), std::string::npos);
    EXPECT_EQ(S().CSVTABLENAME, c.stored);
  }
}

TEST_F(SessionWriterTest, StatementOnlyAsSessionOrAsPlainFile) {
  W().Memo_SQL->Lines().Clear();
  W().Memo_SQL->Lines().Add("SELECT 1  \r\n");
  // The blanks and the tab at the line ends are there to be cut: both the session file and the
  // plain file must hold "SELECT 1" and "  FROM DUAL", with the indent kept.
  W().Memo_SQL->Lines().Add("  FROM DUAL\t" + std::string("\0\0", 2));
  {
    DialogScript script;
    script.Press(DialogButton::Yes).Then(DialogAnswer::Choose(File("stmt.qmf")));
    AnswerConnection("QmA", "u", "p");
    DM().SaveSqlText();
  }
  EXPECT_EQ(ReadBytes(File("stmt.qmf")),
            Expected({"SELECT 1", "  FROM DUAL"},
                     {{"PROCFLG", "0"}, {"DATABASE", "PostgreSQL Unicode"}, {"DBNAME", "QmA"}, {"USER_NAME", "u"}},
                     {}, Passwords("p", false)));
  // A marker value: a plain statement file is no session file, so saving one must leave the
  // remembered path alone.
  DM().SessionFileDir = "/kept";
  {
    DialogScript script;
    // No picks the plain file instead of the session form. The chosen name has no extension and
    // gets ".sql" here, not ".qmf".
    script.Press(DialogButton::No).Then(DialogAnswer::Choose(File("plain")));
    DM().SaveSqlText();
  }
  EXPECT_EQ(ReadBytes(File("plain.sql")), "SELECT 1\r\n  FROM DUAL\r\n");
  EXPECT_EQ(DM().SessionFileDir, "/kept");
}

// Each save of a job offers the file remembered only when it is a job of the same kind:
// Enter never aims a CSV job at the statement job saved before it, nor the other way.
// A CSV export job without a file of its own is offered the name box's name in that folder.
TEST_F(SessionWriterTest, EachJobsSaveOffersOnlyAFileOfItsOwnKind) {
  W().Memo_SQL->Lines().Clear();
  W().Memo_SQL->Lines().Add("SELECT NO FROM EMP" + std::string("\0\0", 2));
  DM().SqlTextState = 2;
  DM().SelectText = "SELECT ";
  DM().FromLines->Add(" FROM EMP ");
  TStringGrid& a = W().StringGrid_AnalyzeSQL;
  a.SetRowCount(2);
  a.SetCell(1, 1, "NO");
  // Saves a job of mode into name and gives back the file name the save dialog offered.
  auto save = [&](const char* mode, const std::string& name) {
    DialogScript script;
    if (std::string(mode) == "5") script.Press(DialogButton::Yes);
    script.Then(DialogAnswer::Choose(File(name)));
    if (std::string(mode) == "2") AnswerCsv(1, true);
    AnswerConnection("QmA", "u", "");
    EXPECT_EQ(DM().SaveSessionFile(mode), 0);
    const auto& seen = script.Seen();
    return seen.empty() ? AnsiString("(no dialog)") : seen.back().text;
  };
  const std::string folder = File("");
  const AnsiString csvName = SJ("ＳＱＬ実行データ") + ".qmf";
  struct Step {
    const char* what;
    const char* mode;
    std::string name;
    AnsiString offered;
    AnsiString nameBox = SJ("ＳＱＬ実行データ");
  } steps[] = {
      {"the first statement job: nothing remembered", "5", "stmt.qmf", ""},
      {"the statement job again: its own file", "5", "stmt.qmf", File("stmt.qmf")},
      {"a CSV job after it: a name of its own in that folder", "2", "csv.qmf", folder + csvName},
      {"the CSV job again: its own file", "2", "csv.qmf", File("csv.qmf")},
      {"a statement job after it: that folder, no name", "5", "stmt2.qmf", folder},
      {"a CSV job whose name box would reach another folder: no name", "2", "csv2.qmf", folder, "../x"},
  };
  // Starts with nothing remembered; the first step's empty offer depends on it.
  DM().SessionFileDir = "";
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    W().EditTblViewName.SetText(st.nameBox);
    EXPECT_EQ(save(st.mode, st.name), st.offered);
    EXPECT_EQ(DM().SessionFileDir, File(st.name));
  }
  // The files hold the jobs they were saved as.
  EXPECT_NE(ReadBytes(File("stmt.qmf")).find(" /* PROCFLG= 0 "), std::string::npos);
  EXPECT_NE(ReadBytes(File("csv.qmf")).find(" /* PROCFLG= 2 "), std::string::npos);
}

TEST_F(SessionWriterTest, WordWrappedStatementIsSavedAsItsLogicalLines) {
  W().Memo_SQL->Lines().Clear();
  // Display pieces of one logical line: only the last carries the terminator.
  W().Memo_SQL->Lines().Add("SELECT AAAA, ");
  // The line break ends the logical line, so the two pieces join into "SELECT AAAA, BBBB FROM T"
  // and the blank after the comma survives. The last entry holds nothing but the end mark and
  // counts as an empty line, which is why the file ends in two line breaks.
  W().Memo_SQL->Lines().Add("BBBB FROM T\r\n");
  W().Memo_SQL->Lines().Add(std::string("\0\0", 2));
  DialogScript script;
  script.Press(DialogButton::No).Then(DialogAnswer::Choose(File("w.txt")));
  DM().SaveSqlText();
  EXPECT_EQ(ReadBytes(File("w.txt")), "SELECT AAAA, BBBB FROM T\r\n\r\n");
}

TEST_F(SessionWriterTest, CancelOrALineBreakWritesNothing) {
  TwoItemsFromTree();
  WriteBytes(File("old.qmf"), "old");
  {
    DialogScript script;
    script.Then(DialogAnswer::Choose(File("old.qmf")));
    // The file is already chosen when the connection form is cancelled. Choosing it must therefore
    // neither touch old.qmf nor replace the remembered path.
    WhenModal(*SaveDBParamSetForm, [] { SaveDBParamSetForm->Button_Cancel.Click(); });
    S().ExcelSettingDataDir = "/remembered";
    EXPECT_EQ(DM().SaveSessionFile("1"), 0);
  }
  EXPECT_EQ(S().ExcelSettingDataDir, "/remembered");
  EXPECT_EQ(S().ParamSetResult, 0);
  X().CheckBoxTitle.SetChecked(true);
  // The settings are stored one to a line, so a line break inside a value would split it. The save
  // is refused instead, with a message that names the key TITLE but must not show the password.
  X().EditTitle.SetText("a\nb");
  {
    DialogScript script;
    script.Then(DialogAnswer::Choose(File("old.qmf"))).Press(DialogButton::Ok);
    AnswerConnection("QmB", "scott", "tiger");
    EXPECT_EQ(DM().SaveSessionFile("1"), 0);
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_NE(script.Seen()[1].text.find("TITLE"), AnsiString::npos);
    EXPECT_EQ(script.Seen()[1].text.find("tiger"), AnsiString::npos);
  }
  EXPECT_EQ(ReadBytes(File("old.qmf")), "old");
}

TEST_F(SessionWriterTest, FailedWriteLeavesTheOldFileAndSaysSo) {
  WriteBytes(File("ro.qmf"), "old");
  // Replacing a file by renaming another over it needs write permission on the folder, not on the
  // file. This case therefore pins that the old file's own read-only mode is respected.
  chmod(File("ro.qmf").c_str(), 0400);
  W().Memo_SQL->Lines().Clear();
  W().Memo_SQL->Lines().Add("SELECT 1" + std::string("\0\0", 2));
  {
    DialogScript script;
    script.Press(DialogButton::Yes).Then(DialogAnswer::Choose(File("ro.qmf"))).Press(DialogButton::Ok);
    AnswerConnection("QmA", "u", "secret9");
    DM().SaveSqlText();
    ASSERT_EQ(script.Seen().size(), 3u);
    // The message names the file and the cause.
    const AnsiString said = script.Seen()[2].text;
    const AnsiString head = SJ("設定保存中にエラーが発生しました。") + "\r\n" + SJ("ファイル：") + File("ro.qmf") + "\r\n";
    EXPECT_EQ(said.substr(0, head.size()), head) << said;
    EXPECT_GT(said.size(), head.size()) << "no cause";
  }
  EXPECT_EQ(ReadBytes(File("ro.qmf")), "old");
  // No temporary file is left beside it.
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    EXPECT_NE(e.path().filename().string().rfind("ro.qmf.", 0), 0u) << e.path();
  // A password the block cannot hold fails the same way, without naming it; its fault
  // reaches the user.
  const struct {
    const char* password;
    const char* fault;
  } refused[] = {{"has blank", "使用できない文字"}, {"p123456789012345678901234567890123456789012", "文字を超えています"}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.password);
    DialogScript again;
    again.Press(DialogButton::Yes).Then(DialogAnswer::Choose(File("new.qmf"))).Press(DialogButton::Ok);
    AnswerConnection("QmA", "u", r.password);
    DM().SaveSqlText();
    EXPECT_FALSE(std::filesystem::exists(File("new.qmf")));
    ASSERT_EQ(again.Seen().size(), 3u);
    EXPECT_EQ(again.Seen()[2].text.find(r.password), AnsiString::npos);
    // The fault is written in UTF-8 here while the message is in code page 932, so it is converted
    // before the search; the raw bytes would not match.
    EXPECT_NE(again.Seen()[2].text.find(qm::rtl::Utf8ToCp932(r.fault)), AnsiString::npos) << again.Seen()[2].text;
  }
}

TEST_F(SessionWriterTest, SaveKilledPartWayKeepsTheOldFileAndTheNextSaveLeavesOnlyIt) {
  auto saveStatement = [this](const std::string& sql) {
    W().Memo_SQL->Lines().Clear();
    W().Memo_SQL->Lines().Add(sql + std::string("\0\0", 2));
    DialogScript script;
    script.Press(DialogButton::Yes).Then(DialogAnswer::Choose(File("job.qmf")));
    AnswerConnection("QmA", "u", "secret9");
    DM().SaveSqlText();
  };
  auto names = [this] {
    // Sorted because a directory iterator gives its entries in no set order.
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  saveStatement("SELECT 1");
  const std::string old = ReadBytes(File("job.qmf"));
  ASSERT_NE(old.find("SELECT 1"), std::string::npos);
  // A child rewrites the file and is killed once the text is written, and once the new
  // file has its passing name, just before it would take the old one's place.
  for (const char* stage : {"written", "linked"}) {
    SCOPED_TRACE(stage);
    const std::vector<std::string> before = names();
    const pid_t pid = fork();
    if (pid == 0) {
      // Static, so that the hook's lambda can read the stage without capturing it; a lambda with a
      // capture could not be turned into a plain function pointer. It is set in the child alone,
      // so the parent's saves run without the hook.
      static const char* at;
      at = stage;
      qm::rtl::AtomicFileWriter::SetStageHook([](const char* s) {
        // SIGKILL cannot be caught, so no destructor or exit handler gets a chance to tidy up,
        // just as in a real sudden death.
        if (std::string(s) == at) raise(SIGKILL);
      });
      qm::session::SessionFileLines lines = qm::session::SessionFileLines::Load(File("job.qmf"));
      lines.text[0] = "SELECT 2";
      lines.Save(File("job.qmf"));
      // Reached if the hook did not fire. Leaving by _exit keeps the child from running on into
      // the parent's test code and exit handlers, and the normal exit makes the parent's signal
      // check fail.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(ReadBytes(File("job.qmf")), old);
    // The list is taken anew in each round, so the count is measured against what was there just
    // before this child. For the "written" stage the number of names is left open.
    if (std::string(stage) == "linked") {
      EXPECT_EQ(names().size(), before.size() + 1);  // the passing name
    }
  }
  // The next save in the folder clears what the killed ones left.
  saveStatement("SELECT 3");
  EXPECT_NE(ReadBytes(File("job.qmf")).find("SELECT 3"), std::string::npos);
  // Looks for leftovers under both kinds of passing name: any name that contains ".~qm-save-" and
  // any that begins with "job.qmf.". The finished job.qmf has no second dot and matches neither.
  for (const std::string& n : names()) {
    EXPECT_EQ(n.find(".~qm-save-"), std::string::npos) << n;
    EXPECT_EQ(n.rfind("job.qmf.", 0), std::string::npos) << n;
  }
  struct stat st {};
  ASSERT_EQ(stat(File("job.qmf").c_str(), &st), 0);
  // The mode is checked again because the file now in place is a new one and not the old one
  // rewritten.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SessionWriterTest, TabTextsAreSavedAsLogicalLines) {
  W().Memo_Source->Lines().Clear();
  W().Memo_Source->Lines().Add("CREATE VIEW V AS ");
  W().Memo_Source->Lines().Add("SELECT 1   \r\n");
  W().Memo_Source->Lines().Add("FROM DUAL" + std::string("\0\0", 2));
  DialogScript script;
  script.Then(DialogAnswer::Choose(File("v.txt")));
  // This save asks no question about the form, so the script holds the file choice alone. Joining
  // and trimming follow the statement's rules, but unlike a plain statement file this one becomes
  // the remembered path.
  DM().SaveSourceText();
  EXPECT_EQ(ReadBytes(File("v.txt")), "CREATE VIEW V AS SELECT 1\r\nFROM DUAL\r\n");
  EXPECT_EQ(DM().SessionFileDir, File("v.txt"));
  EXPECT_EQ(script.Seen()[0].filter, S().TextSqlFilter);
}

}  // namespace
