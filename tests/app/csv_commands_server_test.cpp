// The File menu's CSV export and import and the statement-file runner against the real
// servers that scripts/test starts, with the options dialog and the error list driven
// as a user would; the busy pointer of those commands, of the SQL tab's run and of a
// table's count.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMainWindow>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "app/AllForms.h"
#include "core/forms_support.h"
#include "platform/db/DBTables.h"
#include "platform/db/Driver.h"
#include "platform/db/RecordingDriver.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Screen.h"
#include "shell_support.h"

using qm::ui::DialogAnswer;
using qm::ui::DialogButton;
using qm::ui::DialogIcon;
using qm::ui::DialogKind;
using qm::ui::DialogScript;

namespace {

using shelltest::ReadFile;

void Click(TControl& b) { static_cast<QAbstractButton*>(b.Widget())->click(); }

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

class CsvCommandsTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    csv_ = std::make_unique<TCSVSettingForm>(nullptr);
    CSVSettingForm = csv_.get();
    errList_ = std::make_unique<TErrSQLForm>(nullptr);
    ErrSQLForm = errList_.get();
    errShow_ = std::make_unique<TErrSQLShowForm>(nullptr);
    ErrSQLShowForm = errShow_.get();
  }
  void TearDown() override {
    DM().Query_Main.Close();
    DM().Table_Quarrymind.Close();
    for (auto it = cleanup_.rbegin(); it != cleanup_.rend(); ++it) {
      try {
        Exec(*it);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "cleanup " << *it << ": " << e.what();
      }
    }
    errShow_.reset();
    errList_.reset();
    csv_.reset();
    CSVSettingForm = nullptr;
    ErrSQLForm = nullptr;
    ErrSQLShowForm = nullptr;
    FormsTest::TearDown();
  }

  void Connect(const char* alias) {
    ForceUtf8Locale();
    const char* ini = std::getenv("ODBCINI");
    if (!ini || !*ini) GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
    TStringList names;
    ScheduleForm->Session_Quarrymind.GetAliasNames(names);
    if (names.IndexOf(alias) < 0) GTEST_FAIL() << alias << " is not configured: run scripts/test.";
    alias_ = alias;
    node_ = W().TreeViewDB.Items.Add(nullptr, alias);
    DM().CurrentDatabaseNode = node_;
    DM().ReadAliasDriverName(node_);
    DM().LineBreak = "\n";
  }
  bool Is(const char* alias) const { return alias_ == alias; }
  void Exec(const AnsiString& sql) {
    TQuery q;
    q.SetSessionName("SessionDB");
    q.SetDatabaseName(alias_);
    q.ParamCheck = false;
    q.SQL.Add(sql);
    q.ExecSQL();
  }
  // Every row of a query, values joined by "|", NULL as "<null>".
  std::vector<AnsiString> Rows(const AnsiString& sql) {
    TQuery q;
    q.SetSessionName("SessionDB");
    q.SetDatabaseName(alias_);
    q.ParamCheck = false;
    q.SQL.Add(sql);
    q.Open();
    std::vector<AnsiString> out;
    for (; !q.Eof(); q.Next()) {
      AnsiString row;
      for (int i = 0; i < q.FieldCount(); ++i)
        row += (i ? "|" : "") + (q.Fields[i].IsNull() ? AnsiString("<null>") : q.Fields[i].AsString());
      out.push_back(row);
    }
    return out;
  }
  // Another session of the test's alias, as database.
  void OpenOther(TDatabase& other, const AnsiString& database) {
    other.SetDatabaseName(database);
    other.SetAliasName(alias_);
    other.Open();
  }
  // The summary's line on a transaction left open.
  static AnsiString StaysOpenText() {
    return SJ("トランザクションは開いたままです（コミットもロールバックもしていません）。");
  }
  // The first column of every row as another session, open as database, reads them,
  // each followed by ";".
  static AnsiString ColumnSeenBy(const AnsiString& database, const AnsiString& sql) {
    TQuery q;
    q.SetDatabaseName(database);
    q.ParamCheck = false;
    q.SQL.Add(sql);
    q.Open();
    AnsiString out;
    for (; !q.Eof(); q.Next()) out += q.Fields[0].AsString() + ";";
    return out;
  }
  // A table named after the test and the server, dropped at the end.
  AnsiString MakeTable(const char* stem, const AnsiString& columns) {
    const AnsiString name = AnsiString("qmcsv_") + stem;
    try {
      Exec("DROP TABLE " + name);
    } catch (const std::exception&) {
    }
    Exec("CREATE TABLE " + name + " (" + columns + ")");
    cleanup_.push_back("DROP TABLE " + name);
    return name;
  }
  std::string Folder() {
    char tmpl[] = "/tmp/qm-csv-XXXXXX";
    std::string d = mkdtemp(tmpl);
    folders_.push_back(d);
    return d;
  }
  ~CsvCommandsTest() override {
    for (const std::string& d : folders_) {
      std::string cmd = "rm -rf '" + d + "'";
      [[maybe_unused]] int rc = std::system(cmd.c_str());
    }
  }

  // The options dialog as the user fills it: a list choice (index) or a typed
  // separator, the header box and, for an import, the blank handling.
  void AnswerOptions(int listIndex, const AnsiString& typed, bool header, int blanks = -1) {
    WhenModal(*CSVSettingForm, [=, this] {
      TCSVSettingForm& f = *CSVSettingForm;
      seenTitleCaption_ = f.CheckBox_Title.Caption();
      seenBlankListShown_ = f.ComboBox_DataFormat.Visible();
      if (typed.empty()) {
        Click(f.RadioButton1);
        f.ComboBox_Format.SetItemIndex(listIndex);
      } else {
        Click(f.RadioButton2);
        f.Edit_Format.SetText(typed);
      }
      f.CheckBox_Title.SetChecked(header);
      f.ComboBox_DataFormat.SetItemIndex(blanks);
      Click(f.Button_OK);
    });
  }
  void Export(DialogScript& script, const std::string& path) {
    script.Then(DialogAnswer::Choose(path));
    W().CSV1Click(nullptr);
  }
  void Import(DialogScript& script, const std::string& path) {
    script.Then(DialogAnswer::Choose(path));
    W().CSV2Click(nullptr);
  }
  // A statement file run by the menu command (the file chosen in its dialog, the summary
  // answered) that lists failures: the list's statements and messages.
  std::vector<std::pair<AnsiString, AnsiString>> RunListingFile(DialogScript& script, const std::string& path) {
    script.Then(DialogAnswer::Choose(path));
    script.Press(DialogButton::Ok);
    std::vector<std::pair<AnsiString, AnsiString>> listed;
    WhenModal(*ErrSQLForm, [&] {
      TStringGrid& g = ErrSQLForm->StringGrid_Err;
      for (int r = 1; r < g.RowCount(); ++r) listed.push_back({g.Cell(1, r), g.Cell(2, r)});
      Click(ErrSQLForm->Button_Close);
    });
    W().SQL2Click(nullptr);
    return listed;
  }
  void ShowStatement(const AnsiString& sql) {
    DM().Query_Main.Close();
    DM().Query_Main.SQL.Clear();
    DM().Query_Main.SQL.Add(sql);
    DM().Query_Main.SetDatabaseName(alias_);
    DM().DataSource_Quarrymind.SetDataSet(&DM().Query_Main);
    DM().Query_Main.Open();
    W().EditTblViewName.SetText(SJ("ＳＱＬ実行データ"));
  }

  AnsiString alias_;
  TTreeNode* node_ = nullptr;
  std::vector<AnsiString> cleanup_;
  std::vector<std::string> folders_;
  AnsiString seenTitleCaption_;
  bool seenBlankListShown_ = false;
  std::unique_ptr<TCSVSettingForm> csv_;
  std::unique_ptr<TErrSQLForm> errList_;
  std::unique_ptr<TErrSQLShowForm> errShow_;
};

class CsvOn : public CsvCommandsTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    CsvCommandsTest::SetUp();
    Connect(GetParam());
  }
};

const char* kColumns = "id INT, name VARCHAR(40), amount NUMERIC(10,2), note VARCHAR(40)";

TEST_P(CsvOn, TableExportedWithTabsImportsIntoAnEmptyCopyAsTheSameRows) {
  const AnsiString src = MakeTable("src", kColumns);
  const AnsiString dst = MakeTable("dst", kColumns);
  Exec("INSERT INTO " + src + " VALUES (1, '" + SJ("日本語の名前") + "', 12.5, NULL)");
  Exec("INSERT INTO " + src + " VALUES (2, 'a,b', 3, 'x y')");
  Exec("INSERT INTO " + src + " VALUES (3, NULL, -0.25, '" + SJ("ｶﾅ①～") + "')");
  DM().ShowTableRows(node_, src);
  W().EditTblViewName.SetText(src);
  const std::string dir = Folder();

  DialogScript script;
  AnswerOptions(1, "", true);  // "タブ区切り", header
  Export(script, dir + "/rows");
  ASSERT_EQ(script.Pending(), 0u);
  ASSERT_EQ(script.Seen().size(), 1u) << script.Seen().back().text;
  EXPECT_EQ(script.Seen()[0].kind, DialogKind::SaveDialog);
  EXPECT_EQ(script.Seen()[0].text, src);  // the table's name is offered
  EXPECT_EQ(seenTitleCaption_, SJ("項目名出力"));
  EXPECT_FALSE(seenBlankListShown_);
  const std::string file = ReadFile(dir + "/rows.csv");
  // The server's digits: the scale of NUMERIC(10,2) where the server keeps it.
  const bool scale = !Is("QmTestSqlite");
  EXPECT_EQ(file, qm::rtl::Utf8ToCp932(std::string("id\tname\tamount\tnote\r\n1\t日本語の名前\t") +
                                       (scale ? "12.50" : "12.5") + "\t\r\n2\ta,b\t" + (scale ? "3.00" : "3") +
                                       "\tx y\r\n3\t\t-0.25\tｶﾅ①～\r\n"));
  EXPECT_EQ(W().StatusBar1.SimpleText(), SJ("CSVExportﾃﾞｰﾀ作成 [3]"));
  EXPECT_EQ(DM().SessionFileDir, dir + "/rows.csv");
  EXPECT_TRUE(W().DBGrid.Visible());

  DM().ShowTableRows(node_, dst);
  // The count of the empty table, as its click showed it.
  DM().DataCount_Flg = 1;
  W().MemoDataCnt.SetText("0");
  AnswerOptions(1, "", true, 0);  // tab, first line skipped, null insert
  Import(script, dir + "/rows.csv");
  ASSERT_EQ(script.Seen().size(), 2u) << script.Seen().back().text;
  EXPECT_EQ(script.Seen()[1].kind, DialogKind::OpenDialog);
  EXPECT_EQ(script.Seen()[1].text, dir + "/rows.csv");  // the file written last is offered
  EXPECT_EQ(seenTitleCaption_, SJ("項目名有無（チェックで１行目を省く）"));
  EXPECT_TRUE(seenBlankListShown_);
  EXPECT_EQ(CSVSettingForm->CheckBox_Title.Caption(), SJ("項目名出力"));
  EXPECT_EQ(ScheduleForm->CSVFILENAME, dir + "/rows.csv");
  EXPECT_EQ(W().StatusBar1.SimpleText(), SJ("CSVデータImport [3]"));
  const AnsiString order = " ORDER BY id";
  EXPECT_EQ(Rows("SELECT * FROM " + dst + order), Rows("SELECT * FROM " + src + order));
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM " + dst + " WHERE name IS NULL OR note IS NULL"),
            std::vector<AnsiString>{"2"});
  // The grid shows the imported rows, and the count box counts them.
  ASSERT_TRUE(DM().Table_Quarrymind.Active());
  EXPECT_EQ(DM().Table_Quarrymind.RecordCount(), 3);
  EXPECT_EQ(W().MemoDataCnt.Text(), "3");
  EXPECT_EQ(DM().ResultRowCount, 3);
}

// Every kind of value through export and import into an empty copy: equal as the
// servers compare them, except the rows whose change the export's notice announced.
TEST_P(CsvOn, EveryValueComesBackOrItsChangeIsAnnounced) {
  if (Is("QmTestSqlite")) GTEST_SKIP() << "the SQLite driver has no import here";
  const bool pg = Is("QmTestPg");
  const AnsiString columns =
      pg ? "id INT, ts TIMESTAMP, tz TIMESTAMPTZ, tm TIME, d DATE, inf DATE, ninf TIMESTAMP, b BYTEA, "
           "n NUMERIC(10,3), w TEXT, t TEXT"
         : "id INT, ts DATETIME(6), tz DATETIME, tm TIME(6), d DATE, inf DATE, ninf DATETIME, b BLOB, "
           "n DECIMAL(10,3), w VARCHAR(20), t VARCHAR(20)";
  const AnsiString src = MakeTable("every", columns);
  const AnsiString dst = MakeTable("every_copy", columns);
  const AnsiString wave = qm::rtl::Utf8ToCp932("a") + (pg ? "' || chr(12316) || '" : "") + "b";
  if (pg)
    Exec("INSERT INTO " + src + " VALUES "
         "(1, '2024-01-02 03:04:05.123456', '2024-01-02 03:04:05.5+09', '03:04:05.25', '0044-03-15 BC', "
         "'infinity', 'infinity', '\\x00410d0a42', 1.500, '" + wave + "', NULL), "
         "(2, '0044-03-15 03:04:05.5 BC', 'infinity', '24:00:00', '12345-06-07', '-infinity', '-infinity', "
         "'\\x', 3, 'plain', ''), "
         "(4, '12345-01-02 03:04:05', '-infinity', '23:59:59', '2024-02-29', '4713-01-01 BC', "
         "'9999-12-31 23:59:59', '\\x', 0.010, 'x', 'y'), "
         "(3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
  else
    Exec("INSERT INTO " + src + " VALUES "
         "(1, '2024-01-02 03:04:05.123456', '2024-01-02 03:04:05', '-03:04:05.25', '0001-01-01', '9999-12-31', "
         "'1000-01-01 00:00:00', x'00410d0a42', 1.500, CONCAT('a', _utf8mb4 0xE3809C, 'b'), NULL), "
         "(2, '2024-01-02 03:04:05', '2024-01-02 03:04:05', '838:59:59', '2024-02-29', '2024-01-01', "
         "'2024-01-01 00:00:00', x'', 3, 'plain', ''), "
         "(3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
  DM().ShowTableRows(node_, src);
  W().EditTblViewName.SetText(src);
  const std::string dir = Folder();
  DialogScript script;
  AnswerOptions(0, "", true);
  script.Then(DialogAnswer::Choose(dir + "/every.csv"));
  script.Press(DialogButton::Ok);  // the notice
  W().CSV1Click(nullptr);
  ASSERT_EQ(script.Seen().size(), 2u);
  const AnsiString notice = script.Seen()[1].text;
  EXPECT_NE(notice.find(SJ("Shift-JISで別の文字に置き換わる文字：「1」文字")), AnsiString::npos) << notice;
  EXPECT_NE(notice.find(SJ("空の文字列「1」件")), AnsiString::npos) << notice;
  EXPECT_EQ(notice.find(SJ("改行を含む値")), AnsiString::npos) << notice;  // the bytes' CR LF is hex
  EXPECT_EQ(notice.find(SJ("ODBCドライバーが変換した")), AnsiString::npos) << notice;  // dates as the server wrote them

  DM().ShowTableRows(node_, dst);
  AnswerOptions(0, "", true, 0);  // header skipped, null insert
  Import(script, dir + "/every.csv");
  ASSERT_EQ(script.Seen().size(), 3u) << script.Seen().back().text;
  EXPECT_EQ(W().StatusBar1.SimpleText(), (pg ? SJ("CSVデータImport [4]") : SJ("CSVデータImport [3]")));
  DM().Table_Quarrymind.Close();
  // Equal both ways but for the announced columns; those differ in the announced rows only.
  const AnsiString kept = "id, ts, tz, tm, d, inf, ninf, b, n";
  for (const AnsiString& from : {src, dst}) {
    const AnsiString to = from == src ? dst : src;
    SCOPED_TRACE(from);
    EXPECT_EQ(Rows("SELECT " + kept + " FROM " + from + " EXCEPT SELECT " + kept + " FROM " + to),
              std::vector<AnsiString>{});
    EXPECT_EQ(Rows("SELECT id FROM (SELECT * FROM " + from + " EXCEPT SELECT * FROM " + to + ") x ORDER BY id"),
              (std::vector<AnsiString>{"1", "2"}));
  }
  // The announced changes: the wave dash came back as a full-width tilde, the empty text as NULL.
  EXPECT_EQ(Rows("SELECT w, t FROM " + dst + " WHERE id IN (1, 2) ORDER BY id"),
            (std::vector<AnsiString>{SJ("a～b") + "|<null>", "plain|<null>"}));
}

TEST_P(CsvOn, StatementExportWithoutHeaderNotesValuesHoldingTheSeparator) {
  const AnsiString src = MakeTable("stmt", kColumns);
  Exec("INSERT INTO " + src + " VALUES (1, 'two words', 1, NULL)");
  Exec("INSERT INTO " + src + " VALUES (2, 'x', NULL, 'line\nbreak')");
  ShowStatement("SELECT id, name, note FROM " + src + " ORDER BY id");
  const std::string dir = Folder();

  DialogScript script;
  AnswerOptions(-1, "#8", false);  // typed "#8": one blank
  script.Then(DialogAnswer::Choose(dir + "/out.txt"));
  script.Press(DialogButton::Ok);  // the note on values that do not come back
  W().CSV1Click(nullptr);
  ASSERT_EQ(script.Seen().size(), 2u);
  EXPECT_EQ(script.Seen()[1].icon, DialogIcon::Information);
  EXPECT_NE(script.Seen()[1].text.find(SJ("区切り文字を含む値：「1」件")), AnsiString::npos) << script.Seen()[1].text;
  EXPECT_NE(script.Seen()[1].text.find(SJ("改行を含む値：「1」件")), AnsiString::npos);
  EXPECT_EQ(ReadFile(dir + "/out.txt.csv"), "1 two words \r\n2 x line\nbreak\r\n");
  EXPECT_EQ(DM().ResultRowCount, 2);
  EXPECT_EQ(W().StatusBar1.SimpleText(), SJ("CSVExportﾃﾞｰﾀ作成 [2]"));

  // Read back with "#8" too: the blank splits, so the line is too long for two fields.
  const AnsiString two = MakeTable("two", "a VARCHAR(20), b VARCHAR(20)");
  WriteFile(dir + "/two.csv", "p q\r\nr s t\r\n");
  DM().ShowTableRows(node_, two);
  AnswerOptions(-1, "#8", false, 2);
  script.Then(DialogAnswer::Choose(dir + "/two.csv"));
  script.Press(DialogButton::Ok);  // the failure
  W().CSV2Click(nullptr);
  ASSERT_EQ(script.Seen().size(), 4u);
  EXPECT_NE(script.Seen()[3].text.find(SJ("「2」行目")), AnsiString::npos) << script.Seen()[3].text;
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM " + two), std::vector<AnsiString>{"0"});
}

TEST_P(CsvOn, FailingLineIsNamedAndTheTableStaysAsItWas) {
  const AnsiString dst = MakeTable("fail", "id INT NOT NULL, name VARCHAR(20)");
  Exec("INSERT INTO " + dst + " VALUES (0, 'before')");
  const std::string dir = Folder();
  // 2,000 good lines, one without its id (NOT NULL) at line 1,500.
  std::string text;
  for (int i = 1; i <= 2000; ++i)
    text += (i == 1500 ? std::string() : std::to_string(i)) + ",n" + std::to_string(i) + "\r\n";
  WriteFile(dir + "/nulls.csv", text);
  // Line 3 holds one value too many.
  WriteFile(dir + "/wide.csv", "1,a\r\n2,b\r\n3,c,extra\r\n4,d\r\n");
  DM().ShowTableRows(node_, dst);

  struct Case {
    const char* file;
    const char* line;
    int count;  // the count setting
  };
  const Case cases[] = {{"/nulls.csv", "「1500」行目", 1}, {"/wide.csv", "「3」行目", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    DM().DataCount_Flg = c.count;
    W().MemoDataCnt.SetText("");
    DialogScript script;
    AnswerOptions(0, "", false, 0);
    script.Then(DialogAnswer::Choose(dir + c.file));
    script.Press(DialogButton::Ok);
    W().CSV2Click(nullptr);
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_EQ(script.Seen()[1].kind, DialogKind::ShowMessage);
    const AnsiString& msg = script.Seen()[1].text;
    EXPECT_NE(msg.find(qm::rtl::Utf8ToCp932(c.line)), AnsiString::npos) << msg;
    EXPECT_NE(msg.find(SJ("テーブルは変更されていません。")), AnsiString::npos) << msg;
    EXPECT_EQ(W().StatusBar1.SimpleText(), "");
    EXPECT_EQ(Rows("SELECT id, name FROM " + dst), std::vector<AnsiString>{"0|before"});
    EXPECT_TRUE(W().DBGrid.Visible());
    // The table as it stands, counted only with the count on.
    EXPECT_EQ(W().MemoDataCnt.Text(), c.count ? "1" : "");
  }
}

TEST_P(CsvOn, CancelledOptionsWriteNothing) {
  const AnsiString src = MakeTable("cancel", kColumns);
  DM().ShowTableRows(node_, src);
  const std::string dir = Folder();
  DialogScript script;
  WhenModal(*CSVSettingForm, [] { Click(CSVSettingForm->Button_Cancel); });
  W().CSV1Click(nullptr);
  EXPECT_TRUE(script.Seen().empty());
  EXPECT_EQ(ScheduleForm->CsvSettingResult, 2);
  EXPECT_EQ(ScheduleForm->CSVSEPCHAR, "");
  EXPECT_EQ(W().StatusBar1.SimpleText(), SJ("CSVExportﾃﾞｰﾀ作成 [0]"));
}

// The import is a transaction of its own: inside the one the user opened (each way an
// engine opens one) it is refused before anything is sent, and the user's COMMIT and
// ROLLBACK keep and drop exactly the user's rows, as another session sees them.
TEST_P(CsvOn, AnImportInsideTheUsersTransactionIsRefusedAndTheUsersRowsStayTheUsers) {
  const AnsiString t = MakeTable("txnimport", "id INT, name VARCHAR(10), amount INT");
  const std::string dir = Folder();
  WriteFile(dir + "/rows.csv", "id,name,amount\r\n81,x,810\r\n");
  struct Case {
    const char* opens;
    const char* ends;
    const char* otherSees;  // after the end
  };
  std::vector<Case> cases;
  if (Is("QmTestPg"))
    cases = {{"BEGIN", "ROLLBACK", ""}, {"BEGIN", "COMMIT", "80;"}, {"START TRANSACTION", "ROLLBACK", ""}};
  else if (Is("QmTestMaria"))
    cases = {{"START TRANSACTION", "ROLLBACK", ""}, {"BEGIN", "COMMIT", "80;"}, {"SET autocommit = 0", "ROLLBACK", ""}};
  else
    cases = {{"BEGIN", "ROLLBACK", ""}, {"BEGIN IMMEDIATE", "COMMIT", "80;"}};
  TDatabase other;
  OpenOther(other, "QmImportOther");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.opens) + " ... " + c.ends);
    Exec("DELETE FROM " + t);
    Exec(c.opens);
    Exec("INSERT INTO " + t + " VALUES (80, 'w', 800)");
    DM().ShowTableRows(node_, t);
    W().EditTblViewName.SetText(t);
    DialogScript script;
    AnswerOptions(0, "", true, 0);  // comma, first line skipped, null insert
    script.Then(DialogAnswer::Choose(dir + "/rows.csv"));
    script.Press(DialogButton::Ok);
    W().CSV2Click(nullptr);
    ASSERT_EQ(script.Seen().size(), 2u);
    const AnsiString& msg = script.Seen()[1].text;
    EXPECT_NE(msg.find(SJ("トランザクションが開いています")), AnsiString::npos) << msg;
    EXPECT_NE(msg.find(SJ("テーブルは変更されていません。")), AnsiString::npos) << msg;
    EXPECT_EQ(ColumnSeenBy("QmImportOther", "SELECT id FROM " + t + " ORDER BY id"), "");
    DM().Table_Quarrymind.Close();
    EXPECT_EQ(Rows("SELECT id FROM " + t + " ORDER BY id"), std::vector<AnsiString>{"80"});
    Exec(c.ends);
    if (Is("QmTestMaria")) Exec("SET autocommit = 1");
    EXPECT_EQ(ColumnSeenBy("QmImportOther", "SELECT id FROM " + t + " ORDER BY id"), c.otherSees);
  }
  other.Close();
}

INSTANTIATE_TEST_SUITE_P(Servers, CsvOn, ::testing::Values("QmTestPg", "QmTestMaria", "QmTestSqlite"),
                         [](const auto& info) {
                           return std::string(info.param).substr(6);
                         });

// The CSV command on a shown statement writes the rows of the run that is shown, never a
// run of its own: another session's commit, random() and a temporary sequence leave the
// file equal to the grid, also with the row count on.
class ShownOn : public CsvCommandsTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    CsvCommandsTest::SetUp();
    Connect(GetParam());
  }
  // What the grid holds, as the file writes it (comma, no header).
  std::string GridText() {
    TQuery& q = DM().Query_Main;
    std::string text;
    for (int r = 0; r < q.FetchedRowCount(); ++r) {
      for (int k = 0; k < q.FieldCount(); ++k) text += (k ? "," : "") + std::string(q.CellDisplayText(r, k));
      text += "\r\n";
    }
    return text;
  }
};

TEST_P(ShownOn, TheFileHoldsTheRowsTheGridShows) {
  const bool pg = Is("QmTestPg");
  const AnsiString t = MakeTable("shown", "id INT, v VARCHAR(10), d DATE");
  AnsiString values;
  for (int i = 1; i <= 500; ++i) values += (i > 1 ? ", (" : "(") + IntToStr(i) + ", 'before', '2024-01-02')";
  Exec("INSERT INTO " + t + " VALUES " + values);
  const AnsiString seq = "qmcsv_tseq";
  Exec(pg ? "CREATE TEMP SEQUENCE " + seq : "CREATE TEMPORARY SEQUENCE " + seq);
  cleanup_.push_back(pg ? "DROP SEQUENCE " + seq : "DROP TEMPORARY SEQUENCE " + seq);
  TDatabase other;  // another session
  other.SetDatabaseName("QmCsvOther");
  other.SetAliasName(alias_);
  other.Open();
  auto otherExec = [&](const AnsiString& sql) {
    TQuery q;
    q.SetDatabaseName("QmCsvOther");
    q.ParamCheck = false;
    q.SQL.Add(sql);
    q.ExecSQL();
  };
  struct Case {
    const char* name;
    AnsiString sql;
    int rows;
    bool counted;                  // run as the editor's run with the row count on
    std::function<void()> before;  // between the showing and the export
    const char* everyV;            // the value of every row's v, when one
  };
  const Case cases[] = {
      {"random()", AnsiString(pg ? "SELECT round(random() * 1000000) AS r" : "SELECT ROUND(RAND() * 1000000) AS r") +
                       ", id, d FROM " + t + " WHERE id <= 300 ORDER BY id",
       300, false, nullptr, nullptr},
      {"a temporary sequence, counted",
       AnsiString(pg ? "SELECT nextval('" + seq + "') AS n" : "SELECT NEXTVAL(" + seq + ") AS n") + ", id, d FROM " + t +
           " WHERE id <= 3",
       3, true, nullptr, nullptr},
      {"another session's update", "SELECT id, v FROM " + t + " WHERE id BETWEEN 100 AND 399 ORDER BY id", 300, false,
       [&] { otherExec("UPDATE " + t + " SET v = 'after'"); }, "before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.counted) {
      DM().DataCount_Flg = 1;
      W().Memo_SQL->SetText(c.sql);
      DM().AnalyzeSelect();
      ASSERT_EQ(DM().StatementKind, 1);
      DM().OpenAnalyzedSelect();
      ASSERT_TRUE(DM().Query_Main.Active());
      DM().DataSource_Quarrymind.SetDataSet(&DM().Query_Main);
      W().EditTblViewName.SetText(SJ("ＳＱＬ実行データ"));
      EXPECT_EQ(W().MemoDataCnt.Text().substr(0, 1), "3");
    } else {
      ShowStatement(c.sql);
    }
    const std::string firstShown = GridText();  // the rows the grid read so far
    if (c.before) c.before();
    const std::string dir = Folder();
    DialogScript script;
    AnswerOptions(0, "", false);
    script.Then(DialogAnswer::Choose(dir + "/shown.csv"));
    // PostgreSQL's dates come as its driver gave them: the notice counts them.
    const bool notice = pg && c.sql.find(", d FROM") != AnsiString::npos;
    if (notice) script.Press(DialogButton::Ok);
    W().CSV1Click(nullptr);
    ASSERT_EQ(script.Seen().size(), notice ? 2u : 1u) << script.Seen().back().text;
    if (notice) {
      EXPECT_NE(script.Seen()[1].text.find(SJ("変換した日付・時刻の値：「") + IntToStr(c.rows) + SJ("」件")),
                AnsiString::npos)
          << script.Seen()[1].text;
    }
    EXPECT_EQ(W().StatusBar1.SimpleText(), SJ("CSVExportﾃﾞｰﾀ作成 [") + IntToStr(c.rows) + "]");
    // The grid keeps every row, the file holds them as the grid shows them.
    ASSERT_TRUE(DM().Query_Main.Active());
    EXPECT_EQ(DM().Query_Main.FetchedRowCount(), c.rows);
    const std::string grid = GridText();
    EXPECT_EQ(grid.substr(0, firstShown.size()), firstShown);
    const std::string file = ReadFile(dir + "/shown.csv");
    EXPECT_EQ(file, grid);
    if (c.everyV) {
      const std::string v = std::string(",") + c.everyV + "\r\n";
      size_t n = 0;
      for (size_t at = file.find(v); at != std::string::npos; at = file.find(v, at + 1)) ++n;
      EXPECT_EQ(n, static_cast<size_t>(c.rows));
    }
    DM().Query_Main.Close();
  }
  // The sequence was drawn by the one run: 1 to 3.
  const AnsiString next = Rows(pg ? "SELECT nextval('" + seq + "')" : "SELECT NEXTVAL(" + seq + ")")[0];
  EXPECT_EQ(next, "4");
  other.Close();
}

INSTANTIATE_TEST_SUITE_P(Servers, ShownOn, ::testing::Values("QmTestPg", "QmTestMaria"),
                         [](const auto& info) {
                           return std::string(info.param).substr(6);
                         });

TEST_F(CsvCommandsTest, ExportFailingMidwayLeavesTheExistingFileAsItWas) {
  Connect("QmTestPg");
  // A view opened from the tree, shown without a failure; read again for the file, as its
  // date is to be the server's text, 2,000 rows at a time, the division by zero comes with
  // the third block once the divisor has changed.
  const AnsiString at = MakeTable("failat", "n INT");
  Exec("CREATE VIEW qmcsv_failview AS SELECT g, 10 / (g - (SELECT COALESCE(MAX(n), 0) FROM " + at +
       ")) AS q, DATE '2025-01-01' AS d FROM generate_series(1, 5000) AS g");
  cleanup_.push_back("DROP VIEW qmcsv_failview");
  DM().ShowTableRows(node_, "public.qmcsv_failview");
  ASSERT_TRUE(DM().Table_Quarrymind.Active());
  W().EditTblViewName.SetText("qmcsv_failview");
  Exec("INSERT INTO " + at + " VALUES (4500)");
  const std::string dir = Folder();
  WriteFile(dir + "/keep.csv", "old contents\r\n");
  DialogScript script;
  AnswerOptions(0, "", true);
  script.Then(DialogAnswer::Choose(dir + "/keep.csv"));
  script.Press(DialogButton::Ok);
  W().CSV1Click(nullptr);
  ASSERT_EQ(script.Seen().size(), 2u);
  EXPECT_NE(script.Seen()[1].text.find("Message     :"), AnsiString::npos);
  EXPECT_NE(script.Seen()[1].text.find(SJ("既存のファイルは変更されていません。")), AnsiString::npos);
  EXPECT_EQ(ReadFile(dir + "/keep.csv"), "old contents\r\n");
  EXPECT_EQ(W().StatusBar1.SimpleText(), "");
  EXPECT_TRUE(W().DBGrid.Visible());
  // No temporary file is left behind.
  std::string cmd = "test $(ls -A '" + dir + "' | wc -l) -eq 1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  DM().Table_Quarrymind.Close();
}

// A failed export's message holds the server's cause, the value it quotes cut short.
TEST_F(CsvCommandsTest, ExportFailureShowsTheServersCauseWithAShortValue) {
  Connect("QmTestPg");
  // A view opened from the tree, shown without a failure; read again for the file (its
  // date is to be the server's text), the cast fails at row 4,500, in the third block, on
  // a value of 40 "x", CR LF and more.
  const AnsiString at = MakeTable("castat", "n INT");
  Exec("CREATE VIEW qmcsv_castview AS SELECT g, CASE WHEN g = (SELECT MAX(n) FROM " + at +
       ") THEN CAST(repeat('x', g - 4460) || chr(13) || chr(10) || 'tail' AS integer) END AS n, "
       "DATE '2025-01-01' AS d FROM generate_series(1, 5000) AS g");
  cleanup_.push_back("DROP VIEW qmcsv_castview");
  DM().ShowTableRows(node_, "public.qmcsv_castview");
  ASSERT_TRUE(DM().Table_Quarrymind.Active());
  W().EditTblViewName.SetText("qmcsv_castview");
  Exec("INSERT INTO " + at + " VALUES (4500)");
  const std::string dir = Folder();
  DialogScript script;
  AnswerOptions(0, "", true);
  script.Then(DialogAnswer::Choose(dir + "/cast.csv"));
  script.Press(DialogButton::Ok);
  W().CSV1Click(nullptr);
  ASSERT_EQ(script.Seen().size(), 2u);
  const AnsiString& msg = script.Seen()[1].text;
  EXPECT_NE(msg.find("invalid input syntax for type integer: \"" + std::string(29, 'x') + "...\""), AnsiString::npos)
      << msg;
  EXPECT_EQ(msg.find("tail"), AnsiString::npos) << msg;
  DM().Table_Quarrymind.Close();
}

// On MariaDB a table of an engine without transactions keeps the rows stored before
// the failing line: the message names that line and counts them. A transactional one
// is left as it was.
TEST_F(CsvCommandsTest, AFailedImportSaysWhatStayedInTheTable) {
  Connect("QmTestMaria");
  const std::string dir = Folder();
  WriteFile(dir + "/walk.csv", "id,name\r\n1,a\r\n2,b\r\n1,dup\r\n4,d\r\n");  // line 4 repeats line 2's key
  struct Case {
    const char* engine;
    std::vector<AnsiString> rows;
    const char* said;  // about the table
  } cases[] = {{"MyISAM", {"1|a", "2|b"}, "エラーの前の「2」行はテーブルに登録されています。"},
               {"InnoDB", {}, "テーブルは変更されていません。"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engine);
    const AnsiString t = MakeTable((std::string("walk_") + c.engine).c_str(), "id INT PRIMARY KEY, name VARCHAR(10)");
    Exec("ALTER TABLE " + t + " ENGINE=" + c.engine);
    DM().ShowTableRows(node_, t);
    DialogScript script;
    AnswerOptions(0, "", true, 0);  // comma, first line skipped, null insert
    script.Then(DialogAnswer::Choose(dir + "/walk.csv"));
    script.Press(DialogButton::Ok);  // the failure
    W().CSV2Click(nullptr);
    ASSERT_EQ(script.Seen().size(), 2u);
    const AnsiString& msg = script.Seen()[1].text;
    EXPECT_NE(msg.find(SJ("「4」行目：")), AnsiString::npos) << msg;
    EXPECT_NE(msg.find("Duplicate entry '1' for key 'PRIMARY'"), AnsiString::npos) << msg;
    EXPECT_NE(msg.find(qm::rtl::Utf8ToCp932(c.said)), AnsiString::npos) << msg;
    if (!c.rows.empty()) {
      EXPECT_EQ(msg.find(SJ("テーブルは変更されていません")), AnsiString::npos) << msg;
    }
    DM().Table_Quarrymind.Close();
    EXPECT_EQ(Rows("SELECT id, name FROM " + t + " ORDER BY id"), c.rows);
  }
}

// Dates and timestamps on PostgreSQL: a table opened from the tree is read again for the
// file and written as the server writes them; a statement's rows are written as its run
// gave them, through the driver's conversion, and the notice counts them (not the times).
TEST_F(CsvCommandsTest, PostgreSqlDatesAreTheServersTextOrTheNoticeCountsThem) {
  Connect("QmTestPg");
  const AnsiString src = MakeTable("eras", "id INT, d DATE, ts TIMESTAMPTZ, tm TIME");
  Exec("INSERT INTO " + src + " VALUES (1, '0044-03-15 BC', 'infinity', '03:04:05.5'), "
       "(2, 'infinity', '-infinity', NULL), (3, '12345-06-07', '2024-01-02 03:04:05.25+00', '24:00:00'), "
       "(4, NULL, NULL, NULL)");
  const std::string dir = Folder();
  {
    DM().ShowTableRows(node_, "public." + src);
    W().EditTblViewName.SetText(src);
    DialogScript script;
    AnswerOptions(0, "", false);
    Export(script, dir + "/table");
    ASSERT_EQ(script.Seen().size(), 1u) << script.Seen().back().text;  // no notice
    const std::string file = ReadFile(dir + "/table.csv");
    for (const char* line : {"1,0044/03/15 BC,infinity,03:04:05.5\r\n", "2,infinity,-infinity,\r\n",
                             "3,12345/06/07,2024/01/02 03:04:05.25+00,24:00:00\r\n", "4,,,\r\n"})
      EXPECT_NE(file.find(line), std::string::npos) << line << " in\n" << file;
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 4);
    DM().Table_Quarrymind.Close();
  }
  struct Case {
    const char* tail;  // what follows the statement
    const char* file;
  };
  const Case cases[] = {{"", "plain"}, {";", "semicolon"}, {" ; -- the last line", "comment"},
                        {"\n/* done */ ;\n", "block"}, {" FOR UPDATE", "locked"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ShowStatement("SELECT id, d, ts, tm FROM " + src + " ORDER BY id" + c.tail);
    DialogScript script;
    AnswerOptions(0, "", false);
    script.Then(DialogAnswer::Choose(dir + "/" + c.file + ".csv"));
    script.Press(DialogButton::Ok);
    W().CSV1Click(nullptr);
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_EQ(script.Seen()[1].icon, DialogIcon::Information);
    EXPECT_NE(script.Seen()[1].text.find(SJ("PostgreSQLのODBCドライバーが変換した日付・時刻の値：「6」件")),
              AnsiString::npos)
        << script.Seen()[1].text;
    EXPECT_EQ(W().StatusBar1.SimpleText(), SJ("CSVExportﾃﾞｰﾀ作成 [4]"));
    // The file holds what the grid shows.
    TQuery& q = DM().Query_Main;
    ASSERT_EQ(q.FetchedRowCount(), 4);
    std::string grid;
    for (int r = 0; r < 4; ++r) {
      for (int k = 0; k < 4; ++k) grid += (k ? "," : "") + std::string(q.CellDisplayText(r, k));
      grid += "\r\n";
    }
    EXPECT_EQ(ReadFile(dir + "/" + c.file + ".csv"), grid);
  }
}

TEST_F(CsvCommandsTest, CharactersCp932CannotHoldAreCountedAndTheNoticeSaysHowMany) {
  Connect("QmTestPg");
  // chr() builds the characters on the server: U+1F600, U+20BB7 (𠮷), U+00A6, U+301C.
  const AnsiString src = MakeTable("lost", "id INT, t TEXT");
  Exec("INSERT INTO " + src + " VALUES (1, 'a' || chr(128512) || 'b' || chr(166)), (2, chr(134071) || '" +
       SJ("野家") + "'), (3, NULL), (4, chr(12316) || '" + SJ("①") + "' || chr(8722)), (5, '')");
  ShowStatement("SELECT id, t FROM " + src + " ORDER BY id");
  const std::string dir = Folder();

  DialogScript script;
  AnswerOptions(0, "", false);
  script.Then(DialogAnswer::Choose(dir + "/lost.csv"));
  script.Press(DialogButton::Ok);  // the notice
  W().CSV1Click(nullptr);
  ASSERT_EQ(script.Seen().size(), 2u);
  EXPECT_EQ(script.Seen()[1].icon, DialogIcon::Information);
  const AnsiString& notice = script.Seen()[1].text;
  EXPECT_NE(notice.find(SJ("Shift-JISに変換できない文字：「3」文字（「?」で出力）")), AnsiString::npos) << notice;
  // WAVE DASH and MINUS SIGN are written, but come back as FULLWIDTH TILDE and HYPHEN-MINUS.
  EXPECT_NE(notice.find(SJ("Shift-JISで別の文字に置き換わる文字：「2」文字")), AnsiString::npos) << notice;
  // NULL and the empty text are both written as nothing.
  EXPECT_NE(notice.find(SJ("NULLの値「1」件と空の文字列「1」件")), AnsiString::npos) << notice;
  EXPECT_EQ(notice.find(SJ("区切り文字を含む値")), AnsiString::npos) << notice;
  EXPECT_EQ(ReadFile(dir + "/lost.csv"), qm::rtl::Utf8ToCp932("1,a?b?\r\n2,?野家\r\n3,\r\n4,〜①\u2212\r\n5,\r\n"));
  // The grid still shows the server's text.
  EXPECT_EQ(DM().Query_Main.CellDisplayText(0, 1), "a\U0001F600b\u00A6");

  // Nothing lost, nothing to note: NULL without an empty text comes back as it was.
  ShowStatement("SELECT id, t FROM " + src + " WHERE id IN (1, 3) AND t IS NULL ORDER BY id");
  AnswerOptions(0, "", false);
  script.Then(DialogAnswer::Choose(dir + "/kept.csv"));
  W().CSV1Click(nullptr);
  ASSERT_EQ(script.Seen().size(), 3u) << script.Seen().back().text;
  EXPECT_EQ(script.Seen()[2].kind, DialogKind::SaveDialog);
}

TEST_F(CsvCommandsTest, AStatementThatWritesIsNotRunAgainByTheExport) {
  Connect("QmTestPg");
  const AnsiString t = MakeTable("returning", "id INT");
  // More rows than the first fetch holds: the rows come from the statement's own result.
  ShowStatement("INSERT INTO " + t + " SELECT g FROM generate_series(1, 5000) AS g RETURNING id");
  const std::string dir = Folder();
  DialogScript script;
  AnswerOptions(0, "", false);
  script.Then(DialogAnswer::Choose(dir + "/ret.csv"));
  W().CSV1Click(nullptr);
  EXPECT_EQ(W().StatusBar1.SimpleText(), SJ("CSVExportﾃﾞｰﾀ作成 [5000]"));
  DM().Query_Main.Close();
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM " + t), std::vector<AnsiString>{"5000"});
  const std::string file = ReadFile(dir + "/ret.csv");
  EXPECT_EQ(file.substr(0, 6), "1\r\n2\r\n");
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 5000);
}

TEST_F(CsvCommandsTest, BytesThatAreNotCp932AreCountedAndTheFirstLineIsNamed) {
  Connect("QmTestPg");
  const AnsiString t = MakeTable("badbytes", "id INT, t VARCHAR(20)");
  const std::string dir = Folder();
  // A UTF-16 byte-order mark on line 2, a lone lead byte at the end of line 4.
  WriteFile(dir + "/bad.csv", "1,ok\r\n2,\xff\xfex\r\n3," + SJ("漢字") + "\r\n4,b\x82\r\n");
  DM().ShowTableRows(node_, t);
  DialogScript script;
  AnswerOptions(0, "", false, 0);
  script.Then(DialogAnswer::Choose(dir + "/bad.csv"));
  script.Press(DialogButton::Ok);
  W().CSV2Click(nullptr);
  ASSERT_EQ(script.Seen().size(), 2u);
  EXPECT_EQ(script.Seen()[1].icon, DialogIcon::Warning);
  EXPECT_NE(script.Seen()[1].text.find(SJ("「3」箇所（最初は「2」行目）")), AnsiString::npos) << script.Seen()[1].text;
  EXPECT_EQ(W().StatusBar1.SimpleText(), SJ("CSVデータImport [4]"));
  EXPECT_EQ(Rows("SELECT id, t FROM " + t + " ORDER BY id"),
            (std::vector<AnsiString>{"1|ok", "2|??x", "3|" + SJ("漢字"), "4|b?"}));
}

TEST_F(CsvCommandsTest, ImportGoesIntoTheChosenTableWhateverItsNameHolds) {
  struct Case {
    const char* alias;
    const char* node;     // as the tree names the table
    const char* create;   // the table, and one of the name a split at "." would reach
    const char* decoy;
    const char* chosen;   // the chosen table, and the decoy, as SQL names them
    const char* other;
    const char* cleanup;
  } cases[] = {
      {"QmTestPg", "qmcsv_s.Mixed Case", "CREATE SCHEMA qmcsv_s; CREATE TABLE qmcsv_s.\"Mixed Case\" (id INT)",
       "CREATE TABLE public.\"Mixed Case\" (id INT)", "qmcsv_s.\"Mixed Case\"", "public.\"Mixed Case\"",
       "DROP SCHEMA qmcsv_s CASCADE; DROP TABLE public.\"Mixed Case\""},
      {"QmTestMaria", "qmtest_csvx.y", "CREATE TABLE `qmtest_csvx.y` (id INT)",
       "CREATE DATABASE qmtest_csvx; CREATE TABLE qmtest_csvx.y (id INT)", "`qmtest_csvx.y`", "qmtest_csvx.y",
       "DROP TABLE `qmtest_csvx.y`; DROP DATABASE qmtest_csvx"},
  };
  const std::string dir = Folder();
  WriteFile(dir + "/ids.csv", "1\r\n2\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alias);
    Connect(c.alias);
    auto run = [&](const char* statements) {
      std::stringstream list(statements);
      for (std::string one; std::getline(list, one, ';');) Exec(one);
    };
    try {
      run(c.cleanup);
    } catch (const std::exception&) {
    }
    run(c.create);
    run(c.decoy);
    DM().ShowTableRows(node_, c.node);
    DialogScript script;
    AnswerOptions(0, "", false, 0);
    Import(script, dir + "/ids.csv");
    EXPECT_EQ(script.Seen().size(), 1u) << script.Seen().back().text;
    EXPECT_EQ(W().StatusBar1.SimpleText(), SJ("CSVデータImport [2]"));
    EXPECT_EQ(Rows(AnsiString("SELECT COUNT(*) FROM ") + c.chosen), std::vector<AnsiString>{"2"});
    EXPECT_EQ(Rows(AnsiString("SELECT COUNT(*) FROM ") + c.other), std::vector<AnsiString>{"0"});
    DM().Table_Quarrymind.Close();
    run(c.cleanup);
  }
}

// ---------------------------------------------------------------- statement files

class StatementFileOn : public CsvCommandsTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    CsvCommandsTest::SetUp();
    Connect(GetParam());
  }
};

TEST_P(StatementFileOn, RunsEveryStatementAndListsExactlyTheFailedOnes) {
  const AnsiString t = MakeTable("run", "id INT, name VARCHAR(40)");
  const std::string dir = Folder();
  const std::string path = dir + "/run.sql";
  WriteFile(path,
            "/* setup of the rows */\r\n"
            "INSERT INTO " + t + " VALUES (1, 'a;b');\r\n"
            "INSERT INTO " + t + " VALUES (2, 'it''s /* not a comment */');  -- two\r\n"
            "INSERT INTO " + t + "\r\n"
            "  VALUES (3, 'x:y');\r\n"
            "INSERT INTO qmcsv_missing VALUES (4);\r\n"
            "UPDATE " + t + " SET name = 'c' WHERE id = 3;\r\n"
            "SELECT id FROM " + t + ";\r\n"
            "INSERT INTO " + t + " VALUES (5 'no comma');\r\n"
            "DELETE FROM " + t + " WHERE id = 99;\r\n"
            "INSERT INTO " + t + " VALUES (6, '--');\r\n"
            "-- INSERT INTO " + t + " VALUES (7, 'commented out');\r\n"
            "UPDATE " + t + " SET name = name WHERE id = 1;\r\n"
            "INSERT INTO " + t + " VALUES (8, 'last');\r\n"
            "INSERT INTO " + t + " VALUES (9, 'after the last semicolon')\r\n");
  DM().SessionFileDir = path;
  ScheduleForm->OpenedFilePath = path;

  DialogScript script;
  script.Then(DialogAnswer::Choose(path));
  script.Press(DialogButton::Ok);  // the summary
  std::vector<std::pair<AnsiString, AnsiString>> listed;
  AnsiString shownSql, shownMessage;
  WhenModal(*ErrSQLForm, [&] {
    TStringGrid& g = ErrSQLForm->StringGrid_Err;
    for (int r = 1; r < g.RowCount(); ++r) listed.push_back({g.Cell(1, r), g.Cell(2, r)});
    EXPECT_EQ(g.Cell(0, 1), "1");
    EXPECT_EQ(g.Cell(0, 2), "2");
    // A double click on the second row shows its statement and message.
    WhenModal(*ErrSQLShowForm, [&] {
      shownSql = ErrSQLShowForm->Memo_SQL.GetText();
      shownMessage = ErrSQLShowForm->Memo_Message.GetText();
      Click(ErrSQLShowForm->Button_Ok);
    });
    g.SetRow(2);
    ErrSQLForm->StringGrid_ErrDblClick(&g);
    Click(ErrSQLForm->Button_Close);
  });
  W().SQL2Click(nullptr);

  ASSERT_EQ(script.Seen().size(), 2u);
  EXPECT_EQ(script.Seen()[0].text, path);  // the statement file used last is offered
  EXPECT_EQ(script.Seen()[0].filter, ScheduleForm->SqlTextFilter);
  EXPECT_EQ(script.Seen()[1].kind, DialogKind::ShowMessage);
  EXPECT_EQ(script.Seen()[1].text, SJ("SQLを「12」個実行しエラーSQLは「2」個でした。") + "\r\n" +
                                       SJ("最後の「;」の後の文（「15」行目から）も1個のSQLとして実行しました。"));
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].first, "INSERT INTO qmcsv_missing VALUES (4)");
  EXPECT_EQ(listed[1].first, "INSERT INTO " + t + " VALUES (5 'no comma')");
  EXPECT_EQ(listed[0].second.rfind("Message     :", 0), 0u);
  EXPECT_NE(listed[0].second.find("qmcsv_missing"), AnsiString::npos) << listed[0].second;
  // The server's words lead the message, where the column shows its start (MariaDB's
  // client library adds no tags of its own).
  for (const auto& row : listed) {
    ASSERT_GT(row.second.size(), 13u);
    EXPECT_NE(row.second[13], '[') << row.second;
  }
  if (!Is("QmTestPg")) {
    EXPECT_EQ(listed[0].second.rfind("Message     :Table ", 0), 0u) << listed[0].second;
    EXPECT_EQ(listed[0].second.find(" [ma-"), AnsiString::npos) << listed[0].second;
  }
  EXPECT_NE(listed[1].second.find(Is("QmTestPg") ? "syntax error" : "SQL syntax"), AnsiString::npos)
      << listed[1].second;
  EXPECT_EQ(shownSql, listed[1].first);
  EXPECT_EQ(shownMessage.rfind("Message     :", 0), 0u) << shownMessage;
  EXPECT_EQ(Rows("SELECT id, name FROM " + t + " ORDER BY id"),
            (std::vector<AnsiString>{"1|a;b", "2|it's /* not a comment */", "3|c", "6|--", "8|last",
                                     "9|after the last semicolon"}));
  EXPECT_EQ(ScheduleForm->OpenedFilePath, "");
  EXPECT_TRUE(DM().Query_ExecSQL.ParamCheck);
  EXPECT_EQ(DM().Query_ExecSQL.SQL.Count(), 0);
}

TEST_P(StatementFileOn, AFileWithoutErrorsSaysSoAndShowsNoList) {
  const AnsiString t = MakeTable("ok", "id INT");
  const std::string path = Folder() + "/ok.txt";
  WriteFile(path, "INSERT INTO " + t + " VALUES (1);\nINSERT INTO " + t + " VALUES (2);\n");
  DialogScript script;
  script.Then(DialogAnswer::Choose(path));
  script.Press(DialogButton::Ok);
  W().SQL2Click(nullptr);
  ASSERT_EQ(script.Seen().size(), 2u);
  EXPECT_EQ(script.Seen()[1].text, SJ("SQLを「2」個実行しエラーSQLはありませんでした。"));
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM " + t), std::vector<AnsiString>{"2"});
}

// The server gets the file's statements and nothing of the program's between them: the
// session's own counts (MariaDB's; a ping is an admin command there, a query a question)
// read by the file's first and last statements.
TEST_F(CsvCommandsTest, OnMariaDbTheServerGetsOnlyTheFilesStatementsBetweenItsFirstAndLast) {
  Connect("QmTestMaria");
  const AnsiString counts = MakeTable("counts", "at VARCHAR(8), pings BIGINT, questions BIGINT");
  const AnsiString t = MakeTable("between", "id INT");
  auto reading = [&](const char* at) {
    return "INSERT INTO " + counts + " SELECT '" + at +
           "', (SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME = 'COM_ADMIN_COMMANDS'), "
           "(SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME = 'QUESTIONS');\n";
  };
  const int kBetween = 10;
  std::string text = reading("first");
  for (int i = 0; i < kBetween; ++i) text += "INSERT INTO " + std::string(t) + " VALUES (" + std::to_string(i) + ");\n";
  text += reading("last");
  const std::string path = Folder() + "/between.sql";
  WriteFile(path, text);
  DialogScript script;
  script.Then(DialogAnswer::Choose(path));
  script.Press(DialogButton::Ok);
  W().SQL2Click(nullptr);
  ASSERT_EQ(script.Seen().size(), 2u);
  EXPECT_EQ(script.Seen()[1].text, SJ("SQLを「12」個実行しエラーSQLはありませんでした。"));
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM " + t), std::vector<AnsiString>{IntToStr(kBetween)});
  const std::vector<AnsiString> got = Rows("SELECT at, pings, questions FROM " + counts + " ORDER BY at");
  ASSERT_EQ(got.size(), 2u);
  auto field = [](const AnsiString& row, int k) {
    std::stringstream in(row);
    std::string v;
    for (int i = 0; i <= k; ++i) std::getline(in, v, '|');
    return std::stoll(v);
  };
  const AnsiString& first = got[0];  // "first" sorts before "last"
  const AnsiString& last = got[1];
  EXPECT_EQ(field(last, 1) - field(first, 1), 0) << "pings between the statements";
  EXPECT_EQ(field(last, 2) - field(first, 2), kBetween + 1) << "queries: the statements after the first";
}

// A connection lost between two of the file's statements fails the next one, listed with
// the loss, and nothing after it runs, as psql ends a file there (on a new connection the
// rest would run without the session's transaction and settings); the box says so.
TEST_F(CsvCommandsTest, AConnectionLostBetweenTheFilesStatementsFailsTheNextAndNothingAfterItRuns) {
  auto fake = std::make_shared<qm::db::RecordingDriver>();
  fake->AddDataSource("QmLostLink", "ORACLE");
  qm::db::ScopedDriver use(fake);
  Connect("QmLostLink");
  fake->LoseConnectionAfter("VALUES (1)");
  const std::string path = Folder() + "/lost.sql";
  WriteFile(path, "INSERT INTO t VALUES (1);\nINSERT INTO t VALUES (2);\nINSERT INTO t VALUES (3);\n"
                  "INSERT INTO t VALUES (4);\n");
  DialogScript script;
  const std::vector<std::pair<AnsiString, AnsiString>> listed = RunListingFile(script, path);
  ASSERT_EQ(script.Seen().size(), 2u);
  EXPECT_EQ(script.Seen()[1].text, SJ("SQLを「2」個実行しエラーSQLは「1」個でした。") + "\r\n" +
                                       SJ("「2」行目の文で接続が切れたため、その後の文「2」個は実行していません（一覧に載せています）。"));
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].first, "INSERT INTO t VALUES (2)");
  EXPECT_NE(listed[0].second.find("Communication link failure"), AnsiString::npos) << listed[0].second;
  EXPECT_EQ(listed[1].first, "INSERT INTO t VALUES (3)");
  EXPECT_EQ(listed[1].second, "Message     :" + SJ("実行していません（「3」行目）：「2」行目の文で接続が切れました。"));
  EXPECT_EQ(listed[2].first, "INSERT INTO t VALUES (4)");
  std::vector<AnsiString> received;
  for (const AnsiString& sql : fake->Statements())
    if (sql.find("INSERT") != AnsiString::npos) received.push_back(sql);
  EXPECT_EQ(received, (std::vector<AnsiString>{"INSERT INTO t VALUES (1)"}));
  EXPECT_EQ(fake->Connects(), 1);
  EXPECT_TRUE(DM().Query_ExecSQL.ProbeConnection);
}

// psql's lines in a statement file, as psql runs them (checked against it): "\;" joins two
// statements that both run, \copy's data are never sent, a comment between two numbers
// parts them (the server refuses "3 0"), psql's commands are listed by line; a file with
// \if runs nothing and the box names the line.
TEST_P(StatementFileOn, PsqlLinesRunAsPsqlRunsThem) {
  if (!Is("QmTestPg")) return;  // psql's own lines
  const AnsiString t = MakeTable("psqllines", "id INT");
  const std::string tt = std::string(t), path = Folder() + "/psql.sql", refused = Folder() + "/if.sql";
  WriteFile(path, "INSERT INTO " + tt + " VALUES (4) \\; INSERT INTO " + tt + " VALUES (5);\n"
                  "\\copy " + tt + " from stdin\nINSERT INTO " + tt + " VALUES (66);\n\\.\n"
                  "INSERT INTO " + tt + " VALUES (3/**/0);\n"
                  "\\echo a \\echo b\n");
  std::vector<std::pair<AnsiString, AnsiString>> listed;
  {
    DialogScript script;
    listed = RunListingFile(script, path);
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_EQ(script.Seen()[1].text.rfind(SJ("SQLを「2」個実行しエラーSQLは「1」個でした。"), 0), 0u) << script.Seen()[1].text;
  }
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0].first, "\\copy " + t + " from stdin");
  EXPECT_NE(listed[0].second.find(SJ("（「2」行目）")), AnsiString::npos) << listed[0].second;
  EXPECT_EQ(listed[1].first, "INSERT INTO " + t + " VALUES (3 0)");
  EXPECT_NE(listed[1].second.find("syntax error"), AnsiString::npos) << listed[1].second;
  EXPECT_EQ(listed[2].first, "\\echo a");
  EXPECT_EQ(listed[3].first, "\\echo b");
  EXPECT_NE(listed[3].second.find(SJ("（「6」行目）")), AnsiString::npos) << listed[3].second;
  EXPECT_EQ(Rows("SELECT id FROM " + t + " ORDER BY id"), (std::vector<AnsiString>{"4", "5"}));

  WriteFile(refused, "INSERT INTO " + tt + " VALUES (7);\n\\if false\nINSERT INTO " + tt +
                     " VALUES (8);\n\\else\nINSERT INTO " + tt + " VALUES (9);\n\\endif\n");
  DialogScript second;
  second.Then(DialogAnswer::Choose(refused));
  second.Press(DialogButton::Ok);
  W().SQL2Click(nullptr);
  ASSERT_EQ(second.Seen().size(), 2u);
  EXPECT_EQ(second.Seen()[1].text.rfind(SJ("「2」行目に「\\if false」があるため、ファイルのSQLを1個も実行していません。"), 0),
            0u)
      << second.Seen()[1].text;
  EXPECT_EQ(Rows("SELECT id FROM " + t + " ORDER BY id"), (std::vector<AnsiString>{"4", "5"}));
}

// psql's \g sends the statement before it again: the same text whether that statement
// failed or ran, and the list shows each failure with it.
TEST_P(StatementFileOn, AStatementSentAgainByGIsTheSameTextAfterItFailedOrRan) {
  if (!Is("QmTestPg")) return;  // psql's own lines
  const AnsiString t = MakeTable("gagain", "id INT");
  const std::string tt = std::string(t), path = Folder() + "/g.sql";
  WriteFile(path, "INSERT INTO " + tt + " VALUES (1/0);\n\\g\n"
                  "INSERT INTO " + tt + " VALUES (2);\n\\g\n\\g\n");
  DialogScript script;
  const std::vector<std::pair<AnsiString, AnsiString>> listed = RunListingFile(script, path);
  ASSERT_EQ(script.Seen().size(), 2u);
  EXPECT_EQ(script.Seen()[1].text.rfind(SJ("SQLを「5」個実行しエラーSQLは「2」個でした。"), 0), 0u) << script.Seen()[1].text;
  ASSERT_EQ(listed.size(), 2u);
  for (const auto& [shown, message] : listed) {
    EXPECT_EQ(shown, "INSERT INTO " + t + " VALUES (1/0)");
    EXPECT_NE(message.find("division by zero"), AnsiString::npos) << message;
  }
  EXPECT_EQ(Rows("SELECT id FROM " + t + " ORDER BY id"), (std::vector<AnsiString>{"2", "2", "2"}));
}

// A statement that ends its own session (the server's kill) loses the connection: it is
// listed with the loss, nothing after it runs (psql stops there, the mariadb client's
// later statements all fail), and the next file connects anew.
TEST_P(StatementFileOn, NothingRunsAfterAStatementThatLostTheConnection) {
  if (Is("QmTestSqlite")) return;  // a file database has no connection to lose
  const AnsiString t = MakeTable("lost", "id INT");
  const std::string tt = std::string(t), path = Folder() + "/lost.sql", next = Folder() + "/next.sql";
  const std::string kill = Is("QmTestPg") ? "SELECT pg_terminate_backend(pg_backend_pid())" : "KILL CONNECTION_ID()";
  WriteFile(path, "INSERT INTO " + tt + " VALUES (1);\n" + kill + ";\nINSERT INTO " + tt + " VALUES (2);\n" +
                      "INSERT INTO " + tt + " VALUES (3);\n");
  WriteFile(next, "INSERT INTO " + tt + " VALUES (4);\n");
  std::vector<std::pair<AnsiString, AnsiString>> listed;
  {
    DialogScript script;
    listed = RunListingFile(script, path);
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_EQ(script.Seen()[1].text.rfind(SJ("SQLを「2」個実行しエラーSQLは「1」個でした。") + "\r\n" +
                                              SJ("「2」行目の文で接続が切れたため、その後の文「2」個は実行していません"),
                                          0),
              0u)
        << script.Seen()[1].text;
  }
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].first, AnsiString(kill));
  EXPECT_EQ(listed[1].second, "Message     :" + SJ("実行していません（「3」行目）：「2」行目の文で接続が切れました。"));
  EXPECT_EQ(listed[2].first, "INSERT INTO " + t + " VALUES (3)");
  {
    DialogScript script;
    script.Then(DialogAnswer::Choose(next));
    script.Press(DialogButton::Ok);
    W().SQL2Click(nullptr);
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_EQ(script.Seen()[1].text.rfind(SJ("SQLを「1」個実行しエラーSQLはありませんでした。"), 0), 0u)
        << script.Seen()[1].text;
  }
  EXPECT_EQ(Rows("SELECT id FROM " + t + " ORDER BY id"), (std::vector<AnsiString>{"1", "4"}));
}

// A transaction the file opens and leaves open is the user's too: nothing commits it, the
// summary says it stays open, and the session's ROLLBACK or COMMIT ends it.
TEST_P(StatementFileOn, ATransactionTheFileLeavesOpenStaysOpenAndTheSummarySaysSo) {
  const AnsiString t = MakeTable("txn", "id INT");
  const std::string path = Folder() + "/txn.sql";
  WriteFile(path, std::string(Is("QmTestPg") ? "BEGIN" : "START TRANSACTION") + ";\nINSERT INTO " + t +
                      " VALUES (1);\n");
  DialogScript script;
  script.Then(DialogAnswer::Choose(path));
  script.Press(DialogButton::Ok);
  W().SQL2Click(nullptr);
  ASSERT_EQ(script.Seen().size(), 2u);
  EXPECT_EQ(script.Seen()[1].text, SJ("SQLを「2」個実行しエラーSQLはありませんでした。") + "\r\n" + StaysOpenText());
  EXPECT_TRUE(ScheduleForm->Session_Quarrymind.FindDatabase(alias_)->TransactionOpen());
  Exec("COMMIT");
  // A new connection sees the row.
  ScheduleForm->Session_Quarrymind.FindDatabase(alias_)->Close();
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM " + t), std::vector<AnsiString>{"1"});
}

// Whether the file left a transaction open is the server's word, as psql and the
// mariadb client leave it: one the file opened stays open until the session ends it (on
// MariaDB holding its rows past a failed statement; PostgreSQL aborts it at the failure,
// and the summary says only ROLLBACK ends it); one the file ended is told as the server
// ended it: committed, or rolled back (a COMMIT of an aborted transaction too, listed).
TEST_P(StatementFileOn, WhetherATransactionStaysOpenIsTheServersWord) {
  const bool pg = Is("QmTestPg");
  const AnsiString t = MakeTable("filetxn", "id INT, v VARCHAR(10)");
  const AnsiString stays = StaysOpenText();
  const AnsiString aborted = SJ("トランザクションはエラーで中断したまま開いています（サーバーはROLLBACKでしか終えません。"
                                "コミットもロールバックもしていません）。");
  const AnsiString committed = SJ("トランザクションはコミットされました。");
  const AnsiString rolledBack = SJ("トランザクションはロールバックされました（その変更は残っていません）。");
  TDatabase other;
  OpenOther(other, "QmFileOther2");
  auto seenByOther = [&] { return ColumnSeenBy("QmFileOther2", "SELECT id FROM " + t + " ORDER BY id"); };
  const std::string tt = std::string(t);
  const std::string failing = "BEGIN;\nINSERT INTO " + tt + " VALUES (9, 'file');\nINSERT INTO qmcsv_nosuch VALUES (1);\n"
                              "INSERT INTO " + tt + " VALUES (10, 'file');\n";
  struct Case {
    const char* name;
    std::string file;
    const char* summary;  // its first line
    int failures;         // listed
    AnsiString state;     // the summary's line on the transaction
    bool staysOpen;
    const char* otherSees;
  };
  std::vector<Case> cases = {
      // On PostgreSQL the failure aborts the transaction, as under psql: the last INSERT fails too.
      {"opened, a failure inside, no COMMIT", failing,
       pg ? "SQLを「4」個実行しエラーSQLは「2」個でした。" : "SQLを「4」個実行しエラーSQLは「1」個でした。", pg ? 2 : 1,
       pg ? aborted : stays, true, ""},
      {"opened and committed", "BEGIN;\nINSERT INTO " + tt + " VALUES (11, 'file');\nCOMMIT;\n",
       "SQLを「3」個実行しエラーSQLはありませんでした。", 0, committed, false, "11;"},
      {"opened and rolled back", "BEGIN;\nINSERT INTO " + tt + " VALUES (11, 'file');\nROLLBACK;\n",
       "SQLを「3」個実行しエラーSQLはありませんでした。", 0, rolledBack, false, ""},
  };
  if (pg) {
    // The server answers the COMMIT of the aborted transaction with ROLLBACK: listed so.
    cases.push_back({"opened, a failure inside, COMMIT", failing + "COMMIT;\n", "SQLを「5」個実行しエラーSQLは「3」個でした。",
                     3, rolledBack, false, ""});
  } else {
    cases.push_back({"autocommit off, then COMMIT",
                     "SET autocommit = 0;\nINSERT INTO " + tt + " VALUES (12, 'file');\nCOMMIT;\n",
                     "SQLを「3」個実行しエラーSQLはありませんでした。", 0, committed, false, "12;"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("DELETE FROM " + t);
    const std::string path = Folder() + "/filetxn.sql";
    WriteFile(path, c.file);
    DialogScript script;
    script.Then(DialogAnswer::Choose(path));
    script.Press(DialogButton::Ok);
    std::vector<AnsiString> listed;
    if (c.failures)
      WhenModal(*ErrSQLForm, [&] {
        TStringGrid& g = ErrSQLForm->StringGrid_Err;
        for (int r = 1; r < g.RowCount(); ++r) listed.push_back(g.Cell(1, r) + " / " + g.Cell(2, r));
        Click(ErrSQLForm->Button_Close);
      });
    W().SQL2Click(nullptr);
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_EQ(script.Seen()[1].text, qm::rtl::Utf8ToCp932(c.summary) + "\r\n" + c.state);
    ASSERT_EQ(listed.size(), static_cast<size_t>(c.failures));
    if (c.failures == 3) {
      EXPECT_EQ(listed[2].rfind("COMMIT / ", 0), 0u) << listed[2];
      EXPECT_NE(listed[2].find("ROLLBACK"), AnsiString::npos) << listed[2];
    }
    TDatabase& own = *ScheduleForm->Session_Quarrymind.FindDatabase(alias_);
    EXPECT_EQ(own.TransactionOpen(), c.staysOpen);
    EXPECT_EQ(seenByOther(), c.otherSees);
    if (c.staysOpen) {
      if (pg) {
        // The aborted transaction takes no statement but its end.
        EXPECT_EQ(own.StateOfTransaction(), qm::db::TransactionState::kAborted);
        try {
          Rows("SELECT COUNT(*) FROM " + t);
          ADD_FAILURE() << "read in an aborted transaction";
        } catch (const EDBEngineError& e) {
          EXPECT_EQ(e.Errors(0).SqlState(), "25P02") << e.what();
        }
      } else {
        // The file's rows are the session's, the failure took none of them.
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM " + t), std::vector<AnsiString>{"2"});
      }
      Exec("ROLLBACK");
      EXPECT_EQ(seenByOther(), "");
    }
    if (!pg) Exec("SET autocommit = 1");
    EXPECT_FALSE(own.TransactionOpen());
  }
  other.Close();
}

// A transaction the user's statements left open is the user's: the file's statements
// run in it and nothing ends it. So is one the file's own statements leave open: the
// summary says it stays open.
TEST_P(StatementFileOn, ATransactionTheUserOpenedIsLeftToTheUser) {
  const bool pg = Is("QmTestPg");
  const AnsiString t = MakeTable("usertxn", "id INT, v VARCHAR(10)");
  Exec("INSERT INTO " + t + " VALUES (1, 'old'), (2, 'old')");
  const AnsiString begin = pg ? "BEGIN" : "START TRANSACTION";
  const AnsiString stays = StaysOpenText();
  TDatabase other;
  OpenOther(other, "QmFileOther");
  auto seenByOther = [&] { return ColumnSeenBy("QmFileOther", "SELECT v FROM " + t + " ORDER BY id"); };
  struct Case {
    const char* name;
    bool userBegins;      // the editor's BEGIN and UPDATE before the file
    std::string file;
    const char* summary;  // its first line
    bool staysOpen;
    const char* otherSees;  // before the ROLLBACK
    const char* afterRollback;
  };
  const Case cases[] = {
      {"the user's, a file that only reads", true, "SELECT 1;\n", "SQLを「1」個実行しエラーSQLはありませんでした。", true,
       "old;old;", "old;old;"},
      {"the user's, a file that writes in it", true, "UPDATE " + std::string(t) + " SET v = 'file' WHERE id = 2;\n",
       "SQLを「1」個実行しエラーSQLはありませんでした。", true, "old;old;", "old;old;"},
      {"the file's own, without changes", false, std::string(begin) + ";\nSELECT 1;\n",
       "SQLを「2」個実行しエラーSQLはありませんでした。", true, "old;old;", "old;old;"},
      {"the file's own, with changes", false,
       std::string(begin) + ";\nUPDATE " + std::string(t) + " SET v = 'file' WHERE id = 2;\n",
       "SQLを「2」個実行しエラーSQLはありませんでした。", true, "old;old;", "old;old;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("UPDATE " + t + " SET v = 'old'");
    if (c.userBegins) {
      Exec(begin);
      Exec("UPDATE " + t + " SET v = 'mine' WHERE id = 1");
    }
    const std::string path = Folder() + "/txn.sql";
    WriteFile(path, c.file);
    DialogScript script;
    script.Then(DialogAnswer::Choose(path));
    script.Press(DialogButton::Ok);
    W().SQL2Click(nullptr);
    ASSERT_EQ(script.Seen().size(), 2u);
    const AnsiString expected = qm::rtl::Utf8ToCp932(c.summary) + (c.staysOpen ? "\r\n" + stays : AnsiString());
    EXPECT_EQ(script.Seen()[1].text, expected);
    EXPECT_EQ(ScheduleForm->Session_Quarrymind.FindDatabase(alias_)->TransactionOpen(), c.staysOpen);
    EXPECT_EQ(seenByOther(), c.otherSees);
    Exec("ROLLBACK");
    EXPECT_EQ(seenByOther(), c.afterRollback);
    AnsiString own;  // as the window's own connection now reads them
    for (const AnsiString& v : Rows("SELECT v FROM " + t + " ORDER BY id")) own += v + ";";
    EXPECT_EQ(own, c.afterRollback);
  }
  other.Close();
}

// Each statement of a file runs as psql runs it: every row of a SELECT computed, an
// error at any row that statement's failure with none of its writes kept, a
// data-modifying WITH run.
TEST_F(CsvCommandsTest, AFilesSelectRunsToItsEndOnceAndAFailureAtAnyRowKeepsNothing) {
  Connect("QmTestPg");
  const AnsiString log = MakeTable("filelog", "n INT");
  const AnsiString bump = "qmcsv_filebump";
  Exec("CREATE OR REPLACE FUNCTION " + bump + "(g INT) RETURNS INT LANGUAGE sql AS 'INSERT INTO " + log +
       " VALUES (g); SELECT g'");
  cleanup_.push_back("DROP FUNCTION " + bump + "(INT)");
  const std::string path = Folder() + "/rows.sql";
  WriteFile(path, "SELECT " + bump + "(g) FROM generate_series(1, 5000) AS g;\n"
                  "SELECT 1 / (g - 3000) FROM generate_series(1, 5000) AS g;\n"
                  "SELECT " + bump + "(g), 1 / (g - 2500) FROM generate_series(1, 5000) AS g;\n"
                  "WITH d AS (INSERT INTO " + log + " VALUES (-1), (-2) RETURNING n) SELECT n FROM d;\n");
  DialogScript script;
  script.Then(DialogAnswer::Choose(path));
  script.Press(DialogButton::Ok);
  std::vector<AnsiString> listed;
  WhenModal(*ErrSQLForm, [&] {
    TStringGrid& g = ErrSQLForm->StringGrid_Err;
    for (int r = 1; r < g.RowCount(); ++r) listed.push_back(g.Cell(2, r));
    Click(ErrSQLForm->Button_Close);
  });
  W().SQL2Click(nullptr);
  ASSERT_EQ(script.Seen().size(), 2u);
  EXPECT_EQ(script.Seen()[1].text, SJ("SQLを「4」個実行しエラーSQLは「2」個でした。"));
  ASSERT_EQ(listed.size(), 2u);
  for (const AnsiString& m : listed) EXPECT_NE(m.find("division by zero"), AnsiString::npos) << m;
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM " + log + " WHERE n > 0"), std::vector<AnsiString>{"5000"});
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM " + log + " WHERE n < 0"), std::vector<AnsiString>{"2"});
}

// A file's own transaction as psql leaves it: an error inside it ends it on the server,
// the statements after it fail, and its COMMIT commits nothing.
TEST_F(CsvCommandsTest, AnErrorInAFilesTransactionEndsItAsUnderPsql) {
  Connect("QmTestPg");
  const AnsiString t = MakeTable("filetx", "n INT");
  const std::string path = Folder() + "/tx.sql";
  WriteFile(path, "BEGIN;\nINSERT INTO " + t + " VALUES (1);\nINSERT INTO " + t + " VALUES (1 / 0);\nINSERT INTO " + t +
                      " VALUES (2);\nCOMMIT;\nINSERT INTO " + t + " VALUES (3);\n");
  DialogScript script;
  script.Then(DialogAnswer::Choose(path));
  script.Press(DialogButton::Ok);
  std::vector<AnsiString> listed;
  WhenModal(*ErrSQLForm, [&] {
    TStringGrid& g = ErrSQLForm->StringGrid_Err;
    for (int r = 1; r < g.RowCount(); ++r) listed.push_back(g.Cell(2, r));
    Click(ErrSQLForm->Button_Close);
  });
  W().SQL2Click(nullptr);
  ASSERT_EQ(script.Seen().size(), 2u);
  // The server answers the COMMIT with ROLLBACK, as psql shows it: listed, and the summary says so.
  EXPECT_EQ(script.Seen()[1].text, SJ("SQLを「6」個実行しエラーSQLは「3」個でした。") + "\r\n" +
                                       SJ("トランザクションはロールバックされました（その変更は残っていません）。"));
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_NE(listed[0].find("division by zero"), AnsiString::npos) << listed[0];
  EXPECT_NE(listed[1].find("current transaction is aborted"), AnsiString::npos) << listed[1];
  EXPECT_NE(listed[2].find("ROLLBACK"), AnsiString::npos) << listed[2];
  EXPECT_EQ(Rows("SELECT n FROM " + t + " ORDER BY n"), std::vector<AnsiString>{"3"});
}

// After a file holding only BEGIN the transaction is the user's as psql leaves it: the
// runner's word on it took no snapshot, so SET TRANSACTION still comes first, and the
// user's COMMIT keeps the user's row.
TEST_F(CsvCommandsTest, AFileEndingInBeginLeavesTheTransactionUnstartedForTheUser) {
  Connect("QmTestPg");
  const AnsiString t = MakeTable("onlybegin", "n INT");
  const std::string path = Folder() + "/begin.sql";
  WriteFile(path, "BEGIN;\n");
  {
    DialogScript script;
    script.Then(DialogAnswer::Choose(path));
    script.Press(DialogButton::Ok);
    W().SQL2Click(nullptr);
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_EQ(script.Seen()[1].text, SJ("SQLを「1」個実行しエラーSQLはありませんでした。") + "\r\n" + StaysOpenText());
  }
  W().PageControl_Quarrymind.SetActivePage(&W().TabSheetSQL);
  QApplication::setActiveWindow(W().Window());
  QApplication::processEvents();
  auto run = [&](const AnsiString& sql) {
    W().Memo_SQL->SetText(sql);
    W().Memo_SQL->Model().Modified = true;
    DialogScript box;
    box.Press(DialogButton::Ok);
    W().SpeedButton11Click(nullptr);
    return box.Seen().empty() ? AnsiString("<no box>") : box.Seen()[0].text;
  };
  const AnsiString done = SJ("SQLを実行しました。");
  EXPECT_NE(run("SET TRANSACTION ISOLATION LEVEL SERIALIZABLE").find(done), AnsiString::npos);
  EXPECT_EQ(Rows("SHOW transaction_isolation"), std::vector<AnsiString>{"serializable"});
  EXPECT_NE(run("INSERT INTO " + t + " VALUES (1)").find(done), AnsiString::npos);
  const AnsiString commit = run("COMMIT");
  EXPECT_NE(commit.find(done), AnsiString::npos) << commit;
  TDatabase other;
  OpenOther(other, "QmBeginOther");
  EXPECT_EQ(ColumnSeenBy("QmBeginOther", "SELECT n FROM " + t), "1;");
  other.Close();
}

// SQLite: the summary tells the transaction as the engine holds it after the file, as on
// the other servers: left open (the user's or the file's), committed or rolled back by
// the file, and another session sees exactly what was committed.
TEST_F(CsvCommandsTest, OnSqliteTheSummaryTellsTheTransactionsState) {
  Connect("QmTestSqlite");
  const AnsiString t = MakeTable("sqlitetxn", "n INT");
  const AnsiString open = StaysOpenText();
  const AnsiString committed = SJ("トランザクションはコミットされました。");
  const AnsiString rolledBack = SJ("トランザクションはロールバックされました（その変更は残っていません）。");
  struct Case {
    const char* name;
    const char* userOpens;  // before the file, in the window's session
    std::string file;
    int statements;
    const AnsiString* said;  // the summary's line on the transaction
    const char* userEnds;
    const char* otherSees;  // at the end
  };
  const std::string ins = "INSERT INTO " + std::string(t) + " VALUES (1);\n";
  const Case cases[] = {
      {"the user's, left open", "BEGIN IMMEDIATE", ins, 1, &open, "COMMIT", "1;"},
      {"the user's, rolled back by the user", "BEGIN", ins, 1, &open, "ROLLBACK", ""},
      {"the file's, left open", nullptr, "BEGIN;\n" + ins, 2, &open, "ROLLBACK", ""},
      {"the file's, committed", nullptr, "BEGIN;\n" + ins + "COMMIT;\n", 3, &committed, nullptr, "1;"},
      {"the file's, rolled back", nullptr, "BEGIN;\n" + ins + "ROLLBACK;\n", 3, &rolledBack, nullptr, ""},
  };
  TDatabase other;
  OpenOther(other, "QmSqliteOther");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("DELETE FROM " + t);
    if (c.userOpens) Exec(c.userOpens);
    const std::string path = Folder() + "/txn.sql";
    WriteFile(path, c.file);
    DialogScript script;
    script.Then(DialogAnswer::Choose(path));
    script.Press(DialogButton::Ok);
    W().SQL2Click(nullptr);
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_EQ(script.Seen()[1].text, SJ("SQLを「") + IntToStr(c.statements) + SJ("」個実行しエラーSQLはありませんでした。") +
                                         "\r\n" + *c.said);
    if (c.userEnds) Exec(c.userEnds);
    EXPECT_FALSE(ScheduleForm->Session_Quarrymind.FindDatabase(alias_)->TransactionOpen());
    EXPECT_EQ(ColumnSeenBy("QmSqliteOther", "SELECT n FROM " + t), c.otherSees);
  }
  other.Close();
}

// In the SQL tab the COMMIT of a transaction an error aborted is told as the rollback the
// server made of it, in its box; a COMMIT that commits says the statement ran.
TEST_F(CsvCommandsTest, InTheSqlTabACommitTheServerRolledBackIsToldAsARollback) {
  Connect("QmTestPg");
  const AnsiString t = MakeTable("tabcommit", "n INT");
  W().PageControl_Quarrymind.SetActivePage(&W().TabSheetSQL);
  QApplication::setActiveWindow(W().Window());
  QApplication::processEvents();
  auto run = [&](const AnsiString& sql) {
    W().Memo_SQL->SetText(sql);
    W().Memo_SQL->Model().Modified = true;
    DialogScript script;
    script.Press(DialogButton::Ok);
    W().SpeedButton11Click(nullptr);
    return script.Seen().empty() ? AnsiString("<no box>") : script.Seen()[0].text;
  };
  const AnsiString done = SJ("SQLを実行しました。");
  for (const bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "an error inside" : "no error");
    EXPECT_NE(run("BEGIN").find(done), AnsiString::npos);
    EXPECT_NE(run("INSERT INTO " + t + " VALUES (5)").find(done), AnsiString::npos);
    if (fails) {
      EXPECT_NE(run("INSERT INTO " + t + " VALUES (1 / 0)").find("division by zero"), AnsiString::npos);
    }
    const AnsiString box = run("COMMIT");
    if (fails) {
      EXPECT_EQ(box.rfind("Message     :", 0), 0u) << box;
      EXPECT_NE(box.find("ROLLBACK"), AnsiString::npos) << box;
      EXPECT_EQ(box.find(done), AnsiString::npos) << box;
    } else {
      EXPECT_NE(box.find(done), AnsiString::npos) << box;
    }
    EXPECT_FALSE(ScheduleForm->Session_Quarrymind.FindDatabase(alias_)->TransactionOpen());
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM " + t), std::vector<AnsiString>{fails ? "0" : "1"});
  }
}

// A file whose comment never closes runs nothing: its clients (but psql) would skip the
// statements after the comment's start unseen.
TEST_F(CsvCommandsTest, AFileEndingInsideACommentRunsNothing) {
  Connect("QmTestMaria");
  const AnsiString t = MakeTable("filecomment", "n INT");
  const std::string path = Folder() + "/comment.sql";
  WriteFile(path, "INSERT INTO " + t + " VALUES (1);\n/* a note\nINSERT INTO " + t + " VALUES (2);\n");
  DialogScript script;
  script.Then(DialogAnswer::Choose(path));
  script.Press(DialogButton::Ok);
  W().SQL2Click(nullptr);
  ASSERT_EQ(script.Seen().size(), 2u);
  EXPECT_NE(script.Seen()[1].text.find(SJ("「2」行目のコメントが閉じていない")), AnsiString::npos) << script.Seen()[1].text;
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM " + t), std::vector<AnsiString>{"0"});
}

// The main window's run and export of a statement run it once: its count and the file
// take the run's own rows, so a function it calls moves once per row.
TEST_P(CsvOn, TheWindowsRunAndExportMoveAFunctionOncePerRow) {
  const AnsiString t = MakeTable("oncerows", "id INT, day DATE");
  Exec("INSERT INTO " + t + " VALUES (1, '2024-01-01'), (2, '2024-01-02'), (3, '2024-01-03')");
  const AnsiString many = MakeTable("oncemany", "id INT, day DATE");
  for (int i = 0; i < 5; ++i) {
    AnsiString values;
    for (int k = 1; k <= 1000; ++k) values += (k > 1 ? ", (" : "(") + IntToStr(i * 1000 + k) + ", '2024-01-01')";
    Exec("INSERT INTO " + many + " VALUES " + values);
  }
  const AnsiString counter = MakeTable("oncecount", "n INT");
  const AnsiString bump = "qmcsv_oncebump";
  if (Is("QmTestPg")) {
    Exec("CREATE OR REPLACE FUNCTION " + bump + "() RETURNS INT LANGUAGE sql AS 'INSERT INTO " + counter +
         " VALUES (1); SELECT CAST(COUNT(*) AS INT) FROM " + counter + "'");
    cleanup_.push_back("DROP FUNCTION " + bump + "()");
  } else if (Is("QmTestMaria")) {
    Exec("DROP FUNCTION IF EXISTS " + bump);
    Exec("CREATE FUNCTION " + bump + "() RETURNS INT MODIFIES SQL DATA BEGIN INSERT INTO " + counter +
         " VALUES (1); RETURN (SELECT COUNT(*) FROM " + counter + "); END");
    cleanup_.push_back("DROP FUNCTION " + bump);
  } else {
    GTEST_SKIP() << "SQLite has no functions that write";
  }
  struct Case {
    const char* name;
    AnsiString sql;
    int rows, bumps;
    const char* start;  // the file's first lines
  };
  const Case cases[] = {
      {"every row held", "SELECT " + bump + "() AS v, id FROM " + t + " ORDER BY id", 3, 3, "v,id\r\n1,1\r\n2,2\r\n3,3\r\n"},
      // More rows than the grid holds, and dates.
      {"every row of a longer result", "SELECT " + bump + "() AS v, id, day FROM " + many + " ORDER BY id", 5000, 5000,
       "v,id,day\r\n4,1,2024/01/01\r\n"},
      // A function called at one row only.
      {"one row's call",
       "SELECT CASE WHEN id = 3000 THEN " + bump + "() ELSE 0 END AS v, id, day FROM " + many + " ORDER BY id", 5000, 1,
       "v,id,day\r\n0,1,2024/01/01\r\n"},
  };
  int bumps = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Run with its count, as F4 runs an analysed SELECT, then exported.
    DM().DataCount_Flg = 1;
    W().Memo_SQL->SetText(c.sql);
    DM().AnalyzeSelect();
    ASSERT_EQ(DM().StatementKind, 1);
    DM().OpenAnalyzedSelect();
    ASSERT_TRUE(DM().Query_Main.Active());
    DM().DataSource_Quarrymind.SetDataSet(&DM().Query_Main);
    EXPECT_EQ(W().MemoDataCnt.Text().substr(0, IntToStr(c.rows).size()), IntToStr(c.rows));
    const std::string dir = Folder();
    DialogScript script;
    AnswerOptions(0, "", true);
    script.Then(DialogAnswer::Choose(dir + "/once.csv"));
    // Written from the run's own rows, PostgreSQL's dates as its driver gave them: the notice counts them.
    const bool notice = Is("QmTestPg") && c.rows > 3;
    if (notice) script.Press(DialogButton::Ok);
    W().CSV1Click(nullptr);
    ASSERT_EQ(script.Seen().size(), notice ? 2u : 1u) << script.Seen().back().text;
    if (notice) {
      EXPECT_NE(script.Seen()[1].text.find(SJ("変換した日付・時刻の値：「5000」件")), AnsiString::npos)
          << script.Seen()[1].text;
    }
    DM().Query_Main.Close();
    bumps += c.bumps;
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM " + counter), std::vector<AnsiString>{IntToStr(bumps)});
    const std::string file = ReadFile(dir + "/once.csv");
    EXPECT_EQ(file.substr(0, std::string(c.start).size()), c.start);
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), c.rows + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, StatementFileOn, ::testing::Values("QmTestPg", "QmTestMaria"),
                         [](const auto& info) {
                           return std::string(info.param).substr(6);
                         });

// ---------------------------------------------------------------- the busy pointer

// The pointer the whole program shows now: the override cursor's shape, or none.
int PointerShown() {
  const QCursor* c = QGuiApplication::overrideCursor();
  return c ? static_cast<int>(c->shape()) : -1;
}

// Another session of the server holds a table locked, so that a statement of the
// window's that reads it waits; a thread of the test sees the wait from that session,
// takes what the pointer shows then (the window's thread is held in the driver) and lets
// the lock go.
class TableLock {
 public:
  TableLock(const char* alias, const AnsiString& table) : table_(table) {
    const char* user = std::getenv("QM_TEST_DB_USER");
    const char* password = std::getenv("QM_TEST_DB_PASSWORD");
    c_ = qm::db::ConnectDataSource(alias, user ? user : "", password ? password : "");
  }
  ~TableLock() {
    if (watcher_.joinable()) watcher_.join();
  }
  void Hold() {
    seen_ = -2;
    Exec("BEGIN");
    Exec("LOCK TABLE " + table_ + " IN ACCESS EXCLUSIVE MODE");
    watcher_ = std::thread([this] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (std::chrono::steady_clock::now() < deadline) {
        if (Value("SELECT COUNT(*) FROM pg_locks WHERE NOT granted AND relation = '" + table_ + "'::regclass") != "0") {
          seen_ = PointerShown();
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      Exec("COMMIT");
    });
  }
  // What the pointer showed while a statement waited for the lock (-2: none waited).
  int Released() {
    watcher_.join();
    return seen_;
  }

 private:
  struct Collect : qm::db::RowWriter {
    std::vector<std::string> values;
    void AddNull() override { values.emplace_back("<null>"); }
    void AddText(std::string_view t) override { values.emplace_back(t); }
  };
  void Exec(const AnsiString& sql) { c_->Execute(sql, {}); }
  std::string Value(const AnsiString& sql) {
    auto cur = c_->Execute(sql, {});
    Collect row;
    return cur->FetchRow(row) && !row.values.empty() ? row.values[0] : "<none>";
  }
  AnsiString table_;
  std::unique_ptr<qm::db::DriverConnection> c_;
  std::thread watcher_;
  std::atomic<int> seen_{-2};
};

// From a run's start to its end, errors included, the busy pointer shows over the window
// (its statements hold the window's thread); a box in the middle of a run shows the
// normal one, and after the run the controls' own pointers show again.
TEST_F(CsvCommandsTest, TheBusyPointerShowsWhileAStatementRuns) {
  Connect("QmTestPg");
  // A date column: the table's export reads the table once more for the server's date text.
  const AnsiString t = MakeTable("busy", "id INT, made DATE");
  Exec("INSERT INTO " + t + " VALUES (1, DATE '2024-01-02'), (2, NULL)");
  TTreeNode* tableKind = W().TreeViewDB.Items.AddChild(node_, "Table");
  TTreeNode* table = W().TreeViewDB.Items.AddChild(tableKind, "public." + t);
  W().PageControl_Quarrymind.SetActivePage(&W().TabSheetSQL);
  QApplication::setActiveWindow(W().Window());
  QApplication::processEvents();
  const std::string dir = Folder();
  WriteFile(dir + "/busy.sql", "UPDATE " + t + " SET id = id;\nSELECT 1 / 0;\n");
  auto run = [&](const AnsiString& sql) {
    W().Memo_SQL->SetText(sql);
    W().Memo_SQL->Model().Modified = true;
    W().SpeedButton11Click(nullptr);
  };
  // What a box in the middle of the command showed: the screen's cursor and the pointer.
  std::vector<std::pair<TCursor, int>> atBoxes;
  auto box = [&](DialogScript& script) {
    script.Press(DialogButton::Ok).WhileOpen([&] { atBoxes.push_back({Screen->Cursor(), PointerShown()}); });
  };
  struct Case {
    const char* what;
    std::function<void(DialogScript&)> before;  // the answers the command asks for, the table shown
    std::function<void()> command;
    std::vector<std::pair<TCursor, int>> boxes;  // what each box showed
  } cases[] = {
      {"a SELECT, counted as it is read", [&](DialogScript&) { DM().DataCount_Flg = 1; },
       [&] { run("SELECT id FROM " + t); }, {}},
      {"a statement, then its notice", [&](DialogScript& s) { DM().DataCount_Flg = 0; box(s); },
       [&] { run("UPDATE " + t + " SET id = id"); }, {{crHourGlass, Qt::ArrowCursor}}},
      {"a SELECT failing at its first row", [&](DialogScript& s) { DM().DataCount_Flg = 1; box(s); },
       [&] { run("SELECT 1 / (id - id) FROM " + t); }, {{crHourGlass, Qt::ArrowCursor}}},
      {"a statement file with a failing statement",
       [&](DialogScript& s) {
         s.Then(DialogAnswer::Choose(dir + "/busy.sql"));
         box(s);  // the summary, after the run
         WhenModal(*ErrSQLForm, [&] { Click(ErrSQLForm->Button_Close); });
       },
       [&] { W().SQL2Click(nullptr); }, {{crDefault, -1}}},
      {"a table opened from the tree, counted as it is read",
       [&](DialogScript&) {
         DM().DataCount_Flg = 1;
         W().TreeViewDB.SetSelected(table);
       },
       [&] { DM().ShowTreeNodeObject(); }, {}},
      {"the export of a table opened from the tree",
       [&](DialogScript& s) {
         DM().DataCount_Flg = 0;
         DM().ShowTableRows(node_, "public." + t);
         AnswerOptions(0, "", true);
         s.Then(DialogAnswer::Choose(dir + "/busy.csv"));
       },
       [&] { W().CSV1Click(nullptr); }, {}},
  };
  TableLock lock("QmTestPg", t);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    atBoxes.clear();
    {
      DialogScript script;
      c.before(script);
      lock.Hold();
      c.command();
      EXPECT_EQ(lock.Released(), static_cast<int>(Qt::WaitCursor));
      EXPECT_EQ(script.Pending(), 0u);
    }
    EXPECT_EQ(atBoxes, c.boxes);
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_EQ(PointerShown(), -1);
  }
  const std::string exported = ReadFile(dir + "/busy.csv");
  EXPECT_EQ(std::count(exported.begin(), exported.end(), '\n'), 3) << exported;
}

}  // namespace
