// The run engine's rules, and runs of the job list on the fake clock against SQLite:
// row checks and their statuses, stop on error on and off, one connection per login,
// the run log written once, no box during a run, and a run on the real timer.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

#include "platform/db/RecordingDriver.h"
#include "run_engine_support.h"

namespace qm::scheduler::test {
namespace {

using qm::ui::DialogScript;

TEST(RunEngineRules, PadLeftToCountsBytes) {
  struct Case {
    AnsiString text;
    int width;
    AnsiString padded;
  } cases[] = {
      {"15", 7, "     15"}, {"1234567", 7, "1234567"}, {"12345678", 7, "12345678"}, {"", 3, "   "}, {"-1", 7, "     -1"},
      {SJ("件"), 4, "  " + SJ("件")},  // two bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TScheduleForm::PadLeftTo(c.text, c.width), c.padded);
  }
}

TEST(RunEngineRules, ExcelFailureStatusIsOneLine) {
  struct Case {
    const char *status, *detail, *expected;
  } cases[] = {
      {"Excel作成エラー", "ORA-00942: table missing\r\n", "データ抽出エラー <<Excel作成エラー:ORA-00942: table missing>>"},
      {"Excel作成エラー", "line1\r\nline2\nline3\r", "データ抽出エラー <<Excel作成エラー:line1  line2 line3>>"},
      {"Excel作成エラー", "", "エラー <<Excel作成エラー>>"},
      {"", "lost\n", "データ抽出エラー <<lost>>"},
      {"", "a\tb\x01" "c\x7F", "データ抽出エラー <<a b c >>"},
      {"", "", ""},
      // A value the server quotes keeps its line break escaped, on the status's one line.
      {"SQLエラー", "ERROR: invalid input syntax for type integer: \"a\r\nb\";\nError while executing the query",
       "データ抽出エラー <<SQLエラー:ERROR: invalid input syntax for type integer: \"a\\r\\nb\"; Error while executing the query>>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    EXPECT_EQ(ExcelFailureStatus(qm::rtl::Utf8ToCp932(c.status), c.detail), qm::rtl::Utf8ToCp932(c.expected));
  }
}

TEST(RunEngineRules, StatusWithCauseKeepsTheServersTextOnOneLine) {
  struct Case {
    const char *cause, *withCause, *withText;
  } cases[] = {
      {"", "SQL実行時エラー", "SQL実行時エラー"},
      // PostgreSQL's lost connection: its tabs become blanks too.
      {"server closed the connection unexpectedly\n\tThis probably means the server terminated abnormally\n",
       "SQL実行時エラー <<server closed the connection unexpectedly  This probably means the server terminated abnormally>>",
       "SQL実行時エラー <<server closed the connection unexpectedly  This probably means the server terminated abnormally>>"},
      {"Duplicate entry 'a\r\nb' for key 'PRIMARY'\r\n", "SQL実行時エラー <<Duplicate entry 'a\\r\\nb' for key 'PRIMARY'>>",
       "SQL実行時エラー <<Duplicate entry 'a  b' for key 'PRIMARY'>>"},
      // A text of our own around a cause already shortened is not read again.
      {"「2」行目：near 'SELECT * FROM a_very_long_tab...　テーブルは変更されていません。",
       "SQL実行時エラー <<「2」行目：near 'SELECT * FROM a_very_long_tab...>>",
       "SQL実行時エラー <<「2」行目：near 'SELECT * FROM a_very_long_tab...　テーブルは変更されていません。>>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    const AnsiString status = SJ("SQL実行時エラー"), cause = qm::rtl::Utf8ToCp932(c.cause);
    EXPECT_EQ(StatusWithCause(status, cause), qm::rtl::Utf8ToCp932(c.withCause));
    EXPECT_EQ(StatusWithText(status, cause), qm::rtl::Utf8ToCp932(c.withText));
  }
}

TEST(RunEngineRules, GroupPasswordsDifferOnlyForTheSameOutput) {
  const RememberedPasswords remembered{true, "p", "w"}, none{false, "p", "w"};
  struct Case {
    const RememberedPasswords& previous;
    const char *q, *t, *output, *previousOutput;
    bool differ;
  } cases[] = {
      {remembered, "q", "w", "/o/a.xlsx", "/o/a.xlsx", true},
      {remembered, "p", "x", "/o/a.xlsx", "/o/a.xlsx", true},
      {remembered, "p", "w", "/o/a.xlsx", "/o/a.xlsx", false},
      {remembered, "q", "w", "/o/b.xlsx", "/o/a.xlsx", false},
      {remembered, "q", "w", "/o/A.xlsx", "/o/a.xlsx", false},  // exact comparison
      {none, "q", "w", "/o/a.xlsx", "/o/a.xlsx", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.q) + c.t + c.output);
    EXPECT_EQ(GroupPasswordsDiffer(c.previous, c.q, c.t, c.output, c.previousOutput), c.differ);
  }
}

class SqliteRunTest : public RunEngineTest {
 protected:
  void SetUp() override {
    RunEngineTest::SetUp();
    Use("QmTestSqlite");
    if (HasFatalFailure()) return;
    stem_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : stem_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    src_ = Table(stem_, "id INTEGER, name VARCHAR(20)");
    Exec("INSERT INTO " + src_ + " VALUES (1, 'a'), (2, 'b'), (3, 'c')");
  }
  std::string stem_;
  AnsiString src_;
};

TEST_F(SqliteRunTest, StopOnErrorStopsAtTheFirstFailureElseRunsEveryRow) {
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "stop on error" : "go on");
    DialogScript none;  // any box fails the test
    notices_.seen.clear();
    clock_.Set(2025, 3, 10, 10, 30, 5);
    SetRows({{"one.qmf", Out("one.csv"), Export("SELECT id, name FROM " + src_ + " ORDER BY id")},
             {"gone.qmf", "", {}, false},
             {"two.qmf", Out("two.csv"), Export("SELECT name FROM " + src_ + " WHERE id = 2")},
             {"three.qmf", "", Statement("UPDATE " + src_ + " SET name = 'z' WHERE id = 3")}});
    const int logsBefore = LogCount();
    RunNow(stop);
    EXPECT_EQ(Status(1), SJ("正常終了"));
    EXPECT_EQ(Count(1), "      4");
    EXPECT_EQ(Status(2), SJ("ファイルが存在しません。確認してください。") + " CES_270006");
    EXPECT_EQ(G().Cell(kJobState, 2), kStateFailed);
    EXPECT_EQ(Count(2), "");
    EXPECT_EQ(S().RunErrorCount, 1);
    EXPECT_EQ(S().StatusBar1.SimpleText(), SJ("スケジュール終了〔エラー件数 1〕"));
    EXPECT_EQ(LogCount(), logsBefore + 1);
    const std::string log = ReadBytes(S().LastRunLogPath);
    if (stop) {
      for (int r : {3, 4}) {
        EXPECT_EQ(Status(r), SJ("未処理"));
        EXPECT_EQ(G().Cell(kJobStart, r), S().RunEndTime);
        EXPECT_EQ(G().Cell(kJobEnd, r), S().RunEndTime);
      }
      EXPECT_EQ(Select("SELECT name FROM " + src_ + " WHERE id = 3"), std::vector<AnsiString>{"c"});
      EXPECT_FALSE(FileExists(Out("two.csv")));
      EXPECT_NE(log.find(Cp("ステータス：「未処理」")), std::string::npos);
    } else {
      EXPECT_EQ(Status(3), SJ("正常終了"));
      EXPECT_EQ(Count(3), "      2");  // the header line counts
      EXPECT_EQ(ReadBytes(Out("two.csv")), "name\r\nb\r\n");
      EXPECT_EQ(Status(4), SJ("正常終了"));
      EXPECT_EQ(Select("SELECT name FROM " + src_ + " WHERE id = 3"), std::vector<AnsiString>{"z"});
      Exec("UPDATE " + src_ + " SET name = 'c' WHERE id = 3");
      EXPECT_EQ(log.find(Cp("未処理")), std::string::npos);
    }
    EXPECT_EQ(ReadBytes(Out("one.csv")), "id,name\r\n1,a\r\n2,b\r\n3,c\r\n");
    // Every row in the log as the grid shows it, the header first.
    EXPECT_EQ(S().RunLogLines.Count(), 5);
    EXPECT_NE(log.find(Cp("ステータス：「ファイルが存在しません。確認してください。 CES_270006」")), std::string::npos);
    EXPECT_EQ(log.find(Cp("スケジュール開始時間:「") + S().RunStartTime + Cp("」@/スケジュール終了時間:「") + S().RunEndTime),
              0u);
    EXPECT_TRUE(none.Seen().empty());
    EXPECT_TRUE(notices_.seen.empty());
    std::remove(Out("one.csv").c_str());
    std::remove(Out("two.csv").c_str());
  }
}

TEST_F(SqliteRunTest, AJobCountPastTheIntRangeIsKeptWhole) {
  // The CSV routines count lines in 64 bits; the job keeps the count as they give it.
  const int64_t lines = int64_t{5'000'000'000};
  S().JobRecordCount = lines;
  EXPECT_EQ(S().JobRecordCount, lines);
  EXPECT_EQ(IntToStr(S().JobRecordCount), "5000000000");
}

TEST_F(SqliteRunTest, EachCheckOfARowFailsItWithItsStatus) {
  Mkdir("jobs/bad");
  WriteBytes(File("jobs/bad/plain.qmf"), "SELECT 1\r\n");  // no settings section
  SetRows({{"unchecked.qmf", "", Statement("SELECT 1")},
           {"nofolder.qmf", "", Statement("SELECT 1")},
           {"plain.qmf", "", {}, false},
           {"kind.qmf", "", {"7", {"SELECT 1"}, {}, "", ""}},
           {"login.qmf", "", Statement("SELECT 1")},
           {"badsql.qmf", "", Statement("INSERT INTO qmrun_no_such_table VALUES (1)")},
           {"noquery.qmf", Out("noquery.csv"), Export("DELETE FROM " + src_ + " WHERE id = 99")},
           {"nooutput.qmf", "", Export("SELECT 1")},
           {"bare.qmf", "bare.csv", Export("SELECT 1")},
           {"nosep.qmf", Out("nosep.csv"), Export("SELECT 1", "")}});
  G().SetCell(kJobState, 1, kStateLoginUnchecked);
  G().SetCell(kJobFolder, 2, dir_ + "/none/");
  G().SetCell(kJobFolder, 3, dir_ + "/jobs/bad/");
  G().SetCell(kJobAlias, 5, "QmNoSuchAlias");
  WriteBytes(Out("noquery.csv"), "kept\r\n");
  RunNow(false);
  struct Expect {
    int row;
    const char* status;  // UTF-8; a prefix when it ends with "*"
  } expected[] = {
      {1, "ユーザー名・パスワード未チェックのため実行できません CES_270004"},
      {2, "パスが存在しません。確認してください。 CES_270005"},
      {3, "データ解析エラー CST_10001*"},
      {4, "設定ファイルの処理区分（PROCFLG）が不正なため実行できません CES_270008"},
      {5, "データベースに接続できないかデータベース名・ユーザー名・パスワード情報にエラーがあります。確認してください。 CES_270010"},
      {6, "SQL実行時エラー <<*"},  // with the engine's message (the server tests read it)
      {7, "CSV作成エラー：SQLが抽出（SELECT）文ではないためCSVに出力できません。 CEC_360006"},
      {8, "セーブファイルが指定されていません。確認してください。 CEC_360001"},
      {9, "パスが存在しません。確認してください。 CEC_360002"},
      {10, "区切り文字指定エラー CEC_360004"},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.row);
    AnsiString want = qm::rtl::Utf8ToCp932(e.status);
    if (!want.empty() && want.back() == '*') {
      want.pop_back();
      EXPECT_EQ(Status(e.row).substr(0, want.size()), want);
    } else {
      EXPECT_EQ(Status(e.row), want);
    }
    EXPECT_FALSE(G().Cell(kJobEnd, e.row).empty());
    EXPECT_EQ(G().Cell(kJobState, e.row), e.row == 1 ? kStateLoginUnchecked : kStateFailed);
  }
  EXPECT_EQ(Count(4), "");  // an unknown kind runs nothing, and that is no success
  EXPECT_EQ(S().RunErrorCount, 10);
  // The earlier job's rows are not written for a statement that gives none.
  EXPECT_EQ(ReadBytes(Out("noquery.csv")), "kept\r\n");
  EXPECT_EQ(Select("SELECT COUNT(*) FROM " + src_), std::vector<AnsiString>{"3"});
}

// The grid is painted between the steps of a job too (a progress text, a cell that
// changed): whenever it is, one row is lime, the one that runs (the first without an
// end time, or RunRow while its end is being written), never a row that has not begun.
TEST_F(SqliteRunTest, TheLimeRowIsTheRowThatRuns) {
  SetRows({{"one.qmf", Out("one.csv"), Export("SELECT id, name FROM " + src_ + " ORDER BY id")},
           {"two.qmf", "", Statement("UPDATE " + src_ + " SET name = 'y' WHERE id = 2")},
           {"gone.qmf", "", {}, false},
           {"four.qmf", Out("four.csv"), Export("SELECT name FROM " + src_)}});
  std::vector<std::string> wrong;
  int looked = 0;
  clock_.onRead = [&] {
    if (S().RunActive != 1) return;
    ++looked;
    int running = 0;
    for (int r = 1; r < G().RowCount() && running == 0; ++r)
      if (G().Cell(kJobEnd, r).empty()) running = r;
    std::string lime;
    for (int r = 1; r < G().RowCount(); ++r) {
      uint32_t background = 0;
      if (S().StringGridSchedule.OnCellColor(1, r, background) && background == kRowLime) lime += std::to_string(r);
    }
    const bool right = running == 0 || lime == std::to_string(running) || lime == std::to_string(S().RunRow);
    if (!right)
      wrong.push_back("RunRow " + std::to_string(S().RunRow) + ", first row without an end " + std::to_string(running) +
                      ", lime rows: " + (lime.empty() ? "none" : lime));
  };
  RunNow(false);
  clock_.onRead = nullptr;
  EXPECT_GT(looked, 8);
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong, first: " << (wrong.empty() ? "" : wrong.front());
  EXPECT_EQ(Status(1), SJ("正常終了"));
  EXPECT_EQ(Status(3), SJ("ファイルが存在しません。確認してください。") + " CES_270006");
  EXPECT_EQ(Status(4), SJ("正常終了"));
}

// Input given while a job runs: "閉じる" (or the window's close) lets the running job end,
// runs no row after it, ends the run with its log and closes the window, and the status
// line says so at once; any other input of the window is dropped; another window's click
// runs after the run, never inside it.
TEST_F(SqliteRunTest, ClosingTheWindowDuringAJobClosesItWhenTheJobEnds) {
  auto click = [](QWidget* w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
      QCoreApplication::postEvent(w, new QMouseEvent(t, at, w->mapToGlobal(at), Qt::LeftButton,
                                                     t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                     Qt::NoModifier));
  };
  const struct {
    const char* what;
    std::function<void()> give;
    bool closes;
  } cases[] = {
      {"click on 閉じる", [&] { click(S().Button_Cancel.Widget()); }, true},
      {"space on 閉じる",
       [&] {
         QCoreApplication::postEvent(S().Button_Cancel.Widget(),
                                     new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
       },
       true},
      {"the window's close", [&] { QCoreApplication::postEvent(S().Window(), new QCloseEvent); }, true},
      {"click on 中止", [&] { click(S().Button_Exec.Widget()); }, false},
  };
  TForm other(nullptr);
  TButton button(&other);
  button.SetParent(&other);
  button.SetBounds(10, 10, 80, 25);
  int clicks = 0;
  bool clickedDuringTheRun = false;
  button.OnClick = [&](TObject*) {
    ++clicks;
    clickedDuringTheRun = clickedDuringTheRun || S().RunActive == 1;
  };
  other.Show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetRows({{"one.qmf", Out("one.csv"), Export("SELECT id, name FROM " + src_ + " ORDER BY id")},
             {"two.qmf", Out("two.csv"), Export("SELECT name FROM " + src_)},
             {"three.qmf", "", Statement("UPDATE " + src_ + " SET name = 'z' WHERE id = 3")}});
    ShowExposed();
    clicks = 0;
    const int logsBefore = LogCount();
    PaintRecorder paints(S());
    bool given = false;
    clock_.onRead = [&] {
      if (given || S().RunActive != 1 || S().RunRow != 1) return;
      given = true;
      c.give();
      click(button.Widget());
    };
    DialogScript none;
    RunNow(false);
    clock_.onRead = nullptr;
    ASSERT_TRUE(given);
    EXPECT_EQ(Status(1), SJ("正常終了"));
    EXPECT_EQ(ReadBytes(Out("one.csv")), "id,name\r\n1,a\r\n2,b\r\n3,c\r\n");
    EXPECT_EQ(LogCount(), logsBefore + 1);
    const AnsiString note = SJ("〔閉じる：実行中のジョブの終了後に中止して閉じます〕");
    if (c.closes) {
      EXPECT_FALSE(S().Showing()) << "the window stayed open";
      for (int r : {2, 3}) EXPECT_EQ(Status(r), SJ("未処理"));
      EXPECT_FALSE(FileExists(Out("two.csv")));
      EXPECT_EQ(Select("SELECT name FROM " + src_ + " WHERE id = 3"), std::vector<AnsiString>{"c"});
      EXPECT_NE(ReadBytes(S().LastRunLogPath).find(Cp("ステータス：「未処理」")), std::string::npos);
      // Said while row 1 ran.
      const int said = paints.Find(note);
      ASSERT_GE(said, 0) << "the status line never said the window closes after the job";
      EXPECT_EQ(paints.paints[static_cast<size_t>(said)].memo2, "1");
    } else {
      EXPECT_TRUE(S().Showing());
      EXPECT_EQ(Status(3), SJ("正常終了"));
      EXPECT_EQ(paints.Find(note), -1);
      Exec("UPDATE " + src_ + " SET name = 'c' WHERE id = 3");
    }
    EXPECT_EQ(S().ScheduleArmed, 0);
    EXPECT_TRUE(none.Seen().empty());
    EXPECT_EQ(clicks, 0) << "the other window's click ran inside the run";
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 1) << "the other window's click was lost";
    EXPECT_FALSE(clickedDuringTheRun);
    std::remove(Out("one.csv").c_str());
    std::remove(Out("two.csv").c_str());
  }
  other.Hide();
}

TEST_F(SqliteRunTest, JobsOnOneLoginShareTheConnection) {
  // A temporary table lives as long as the connection that made it.
  const AnsiString temp = "qmrun_temp_" + AnsiString(stem_);
  SetRows({{"make.qmf", "", Statement("CREATE TEMPORARY TABLE " + temp + " AS SELECT 42 AS x")},
           {"same.qmf", Out("same.csv"), Export("SELECT x FROM " + temp)},
           {"other.qmf", Out("other.csv"), Export("SELECT x FROM " + temp)}});
  G().SetCell(kJobUser, 3, "someone");  // another login: connected anew
  RunNow(false);
  EXPECT_EQ(Status(1), SJ("正常終了"));
  EXPECT_EQ(Status(2), SJ("正常終了"));
  EXPECT_EQ(ReadBytes(Out("same.csv")), "x\r\n42\r\n");
  EXPECT_EQ(Status(3).substr(0, SJ("CSVファイル出力エラー").size()), SJ("CSVファイル出力エラー"));
  EXPECT_FALSE(FileExists(Out("other.csv")));
  EXPECT_EQ(S().OpenUserName, "someone");
}

TEST_F(SqliteRunTest, DifferentPasswordsForOneOutputFailTheSecondRow) {
  JobFile first = Export("SELECT id FROM " + src_), second = first;
  first.outputRead = "p";
  second.outputRead = "q";
  SetRows({{"p.qmf", Out("group.csv"), first}, {"q.qmf", Out("group.csv"), second}, {"r.qmf", Out("r.csv"), second}});
  RunNow(true);
  EXPECT_EQ(Status(1), SJ("正常終了"));
  EXPECT_EQ(Status(2), SJ("Excelﾊﾟｽﾜｰﾄﾞが前ｽｹｼﾞｭｰﾙのﾊﾟｽﾜｰﾄﾞと異なるため処理を中止しました。 ") + " CES_270016");
  EXPECT_EQ(Status(3), SJ("未処理"));
}

TEST_F(SqliteRunTest, AnExcelJobWritesItsWorkbookAndTheNextRowRuns) {
  DialogScript none;
  const JobFile book{"1",
                     {"SELECT id FROM " + src_},
                     {{"DATAFASTCOL", "2"},
                      {"DATAFASTROW", "4"},
                      {"TITLEBACKCOLOR", "15"},
                      {"TITLEFONTCOLOR", "1"},
                      {"MAKEDATEFLG", "FALSE"}},
                     "",
                     ""};
  SetRows({{"book.qmf", Out("book.xlsx"), book},
           {"after.qmf", Out("after.csv"), Export("SELECT id FROM " + src_ + " WHERE id = 1", ",", false)}});
  RunNow(false);
  EXPECT_EQ(Status(1), SJ("正常終了"));
  EXPECT_EQ(Count(1), "      3");
  EXPECT_TRUE(FileExists(Out("book.xlsx")));
  EXPECT_EQ(Status(2), SJ("正常終了"));
  EXPECT_EQ(ReadBytes(Out("after.csv")), "1\r\n");
  EXPECT_TRUE(none.Seen().empty());
}

// The rules of a run between its rows, each row list run once; the break of any of them
// fails a case: a row that failed its group's password check is not compared with the
// next (nor is any failed row), a failing job routine stops the run under stop on error
// whatever the job's kind, and the earlier rows of a group whose workbook the writer gave
// up are failed with it.
// A statement job takes a trigger whole, its body's ";" with it, as the SQL pane does;
// a statement after it, or a transaction's BEGIN and END, is more than one.
TEST_F(SqliteRunTest, ATriggerIsOneStatementAndAStatementAfterItIsASecond) {
  DialogScript none;
  const std::string t = src_;
  const AnsiString refused =
      SJ("SQL実行時エラー：設定ファイルのSQLが複数あるため実行しませんでした。SQLは1つだけ書いてください。 CES_270012");
  SetRows({{"trg.qmf", "",
            Statement("CREATE TRIGGER qmrun_trg AFTER INSERT ON " + t + "\nBEGIN\n  UPDATE " + t +
                      " SET name = 'g' WHERE id = 1;\n  DELETE FROM " + t + " WHERE id = 3;\nEND;")},
           {"two.qmf", "",
            Statement("CREATE TRIGGER qmrun_two AFTER INSERT ON " + t + " BEGIN DELETE FROM " + t +
                      "; END; DELETE FROM " + t)},
           {"txn.qmf", "", Statement("BEGIN; DELETE FROM " + t + "; END;")}});
  RunNow(false);
  EXPECT_TRUE(none.Seen().empty());
  EXPECT_EQ(Status(1), SJ("正常終了"));
  EXPECT_EQ(Status(2), refused);
  EXPECT_EQ(Status(3), refused);
  EXPECT_EQ(Select("SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY 1"),
            std::vector<AnsiString>{"qmrun_trg"});
  Exec("INSERT INTO " + src_ + " VALUES (4, 'd')");
  EXPECT_EQ(Select("SELECT id, name FROM " + src_ + " ORDER BY id"),
            (std::vector<AnsiString>{"1|g", "2|b", "4|d"}));
}

// Oracle (the recording driver): a statement job sends a PL/SQL unit whole, with the ";"
// after its last END and without sqlplus's "/" line, and a statement without its ";".
class OracleRunTest : public RunEngineTest {
 protected:
  void SetUp() override {
    RunEngineTest::SetUp();
    fake_ = std::make_shared<qm::db::RecordingDriver>();
    fake_->AddDataSource("QmOraJobs", "Oracle in OraClient19");
    use_ = std::make_unique<qm::db::ScopedDriver>(fake_);
    Use("QmOraJobs");
  }
  void TearDown() override {
    RunEngineTest::TearDown();
    use_.reset();
  }
  std::shared_ptr<qm::db::RecordingDriver> fake_;
  std::unique_ptr<qm::db::ScopedDriver> use_;
};

TEST_F(OracleRunTest, PlSqlUnitsAreOneStatementJob) {
  DialogScript none;
  const AnsiString refused =
      SJ("SQL実行時エラー：設定ファイルのSQLが複数あるため実行しませんでした。SQLは1つだけ書いてください。 CES_270012");
  struct Case {
    const char* title;
    std::vector<std::string> lines;
    const char* sent;  // nullptr: refused
  } cases[] = {
      {"anonymous block", {"BEGIN", "  NULL;", "END;"}, "BEGIN\n  NULL;\nEND;"},
      {"procedure and its / line", {"CREATE OR REPLACE PROCEDURE p IS BEGIN UPDATE t SET a = 1; END;", "/"},
       "CREATE OR REPLACE PROCEDURE p IS BEGIN UPDATE t SET a = 1; END;"},
      {"DECLARE block", {"DECLARE n NUMBER;", "BEGIN SELECT COUNT(*) INTO n FROM t; END;"},
       "DECLARE n NUMBER;\nBEGIN SELECT COUNT(*) INTO n FROM t; END;"},
      {"a statement's ;", {"UPDATE t SET a = 1;"}, "UPDATE t SET a = 1"},
      {"a block, its / line, a query", {"BEGIN NULL; END;", "/", "SELECT 1 FROM dual"}, nullptr},
  };
  std::vector<Row> rows;
  for (size_t i = 0; i < std::size(cases); ++i)
    rows.push_back({"ora" + std::to_string(i) + ".qmf", "", {"0", cases[i].lines, {}, "", ""}});
  SetRows(rows);
  RunNow(false);
  EXPECT_TRUE(none.Seen().empty());
  const std::vector<AnsiString> sent = fake_->Statements();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.title);
    const int row = static_cast<int>(i) + 1;
    if (c.sent) {
      EXPECT_EQ(Status(row), SJ("正常終了"));
      // The statement's text is its lines joined by the one line break.
      EXPECT_EQ(std::count(sent.begin(), sent.end(), AnsiString(c.sent)), 1);
    } else {
      EXPECT_EQ(Status(row), refused);
    }
  }
  for (const AnsiString& s : sent) EXPECT_EQ(s.find("dual"), AnsiString::npos) << s;
  if (HasFailure())
    for (const AnsiString& s : sent) ADD_FAILURE() << "sent: " << s;
}

// A query the analysis takes whole goes without the ";" Oracle refuses, in an Excel job
// (its run and its count) as in a CSV job of the same file.
TEST_F(OracleRunTest, AQueryTakenWholeGoesWithoutItsFinalSemicolonInEveryJob) {
  DialogScript none;
  const AnsiString query = "WITH x AS (SELECT 1 a FROM dual)\nSELECT a FROM x";
  fake_->When("SELECT a FROM x", qm::db::RecordingDriver::Rows({"A"}, {{"1"}, {"2"}}));
  fake_->When("COUNT(*)", qm::db::RecordingDriver::Rows({"COUNT(*)"}, {{"2"}}));
  const std::vector<std::string> lines = {"WITH x AS (SELECT 1 a FROM dual)", "SELECT a FROM x;"};
  JobFile book = Book("", 1), csv = Export("");
  book.statement = csv.statement = lines;
  SetRows({{"book.qmf", Out("book.xlsx"), book}, {"csv.qmf", Out("csv.csv"), csv}});
  RunNow(false);
  EXPECT_TRUE(none.Seen().empty());
  EXPECT_EQ(Status(1), SJ("正常終了"));
  EXPECT_EQ(Status(2), SJ("正常終了"));
  EXPECT_EQ(Trim(Count(1)), "2");
  const std::vector<AnsiString> sent = fake_->Statements();
  // The Excel job's run and the CSV job's, each the query as written to its ";".
  EXPECT_EQ(std::count(sent.begin(), sent.end(), query), 2);
  bool counted = false;
  for (const AnsiString& s : sent) {
    EXPECT_EQ(s.find(';'), AnsiString::npos) << s;
    if (s.find("COUNT(*)") != AnsiString::npos && s.find(query) != AnsiString::npos) counted = true;
  }
  EXPECT_TRUE(counted);
  if (HasFailure())
    for (const AnsiString& s : sent) ADD_FAILURE() << "sent: " << s;
}

TEST_F(SqliteRunTest, RulesBetweenTheRowsOfARun) {
  const JobFile book{"1",
                     {"SELECT id FROM " + std::string(src_)},
                     {{"DATAFASTCOL", "2"},
                      {"DATAFASTROW", "4"},
                      {"TITLEBACKCOLOR", "15"},
                      {"TITLEFONTCOLOR", "1"},
                      {"MAKEDATEFLG", "FALSE"}},
                     "",
                     ""};
  auto exportWith = [&](const std::string& password) {
    JobFile j = Export("SELECT id FROM " + std::string(src_));
    j.outputRead = password;
    return j;
  };
  const std::string update = "UPDATE " + std::string(src_) + " SET name = 'z' WHERE id = 3";
  const AnsiString differ = SJ("Excelﾊﾟｽﾜｰﾄﾞが前ｽｹｼﾞｭｰﾙのﾊﾟｽﾜｰﾄﾞと異なるため処理を中止しました。 ") + " CES_270016";
  struct Case {
    const char* name;
    std::vector<Row> rows;
    bool stop;
    // Rows and their status (a prefix when it ends with "*"); "" for a row done.
    std::vector<std::pair<int, AnsiString>> statuses;
    int errors;
    std::function<void()> duringRun = {};
  };
  const AnsiString done = SJ("正常終了"), untouched = SJ("未処理");
  const std::vector<Case> cases = {
      {"a row that failed the group's passwords is not compared with the next",
       {{"p1.qmf", Out("g.csv"), exportWith("p")},
        {"q1.qmf", Out("g.csv"), exportWith("q")},
        {"p2.qmf", Out("g.csv"), exportWith("p")},
        {"q2.qmf", Out("g.csv"), exportWith("q")}},
       false,
       {{1, done}, {2, differ}, {3, done}, {4, differ}},
       2},
      {"a row failed otherwise is not compared with the next either",
       {{"p3.qmf", Out("h.csv"), exportWith("p")},
        {"gone.qmf", Out("h.csv"), {}, false},
        {"q3.qmf", Out("h.csv"), exportWith("q")}},
       false,
       {{1, done}, {2, SJ("ファイルが存在しません。確認してください。 CES_270006")}, {3, done}},
       1},
      {"a failing statement job stops the run",
       {{"bad.qmf", "", Statement("INSERT INTO qmrun_no_such_table VALUES (1)")},
        {"upd1.qmf", "", Statement(update)}},
       true,
       {{1, SJ("SQL実行時エラー <<[SQLite]no such table: qmrun_no_such_table (1)>> CES_270012")}, {2, untouched}},
       1},
      {"a failing Excel job stops the run",
       {{"book.qmf", dir_ + "/no-such-folder/b.xlsx", book}, {"upd2.qmf", "", Statement(update)}},
       true,
       {{1, SJ("エクセル作成中にエラーが発生しました。：*")}, {2, untouched}},
       1},
      {"a failing CSV export stops the run",
       {{"del.qmf", Out("del.csv"), Export("DELETE FROM " + std::string(src_) + " WHERE id = 99")},
        {"upd3.qmf", "", Statement(update)}},
       true,
       {{1, SJ("CSV作成エラー：SQLが抽出（SELECT）文ではないためCSVに出力できません。 CEC_360006")}, {2, untouched}},
       1},
      {"a failing CSV import stops the run",
       {{"imp.qmf", Out("missing.csv"), Import(std::string(src_), Out("missing.csv"))},
        {"upd4.qmf", "", Statement(update)}},
       true,
       {{1, "*"}, {2, untouched}},
       1},
      {"the writer gives up the group: its earlier rows fail with it",
       {{"g1.qmf", Out("given-up.xlsx"), book}, {"g2.qmf", Out("given-up.xlsx"), book}, {"upd5.qmf", "", Statement(update)}},
       false,
       {{1, SJ("Excel作成エラー <<同じ出力ファイルの後のスケジュールが失敗したため保存されませんでした>>")},
        {2, SJ("保存パスが不正です。確認してください。*")},
        {3, done}},
       2,
       // The second row's session file goes while its sheet is written.
       [this] {
         if (S().RunRow == 2 && S().RunStepCode == "CES_270013") std::remove(File("jobs/g2.qmf").c_str());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogScript none;
    Exec("UPDATE " + src_ + " SET name = 'c' WHERE id = 3");
    SetRows(c.rows);
    const int logsBefore = LogCount();
    clock_.onRead = c.duringRun;
    RunNow(c.stop);
    clock_.onRead = nullptr;
    for (const auto& [row, status] : c.statuses) {
      SCOPED_TRACE(row);
      if (!status.empty() && status.back() == '*') {
        const AnsiString head = status.substr(0, status.size() - 1);
        EXPECT_EQ(Status(row).substr(0, head.size()), head) << Status(row);
        EXPECT_NE(Status(row), done);
        EXPECT_EQ(G().Cell(kJobState, row), kStateFailed);
      } else {
        EXPECT_EQ(Status(row), status);
        EXPECT_EQ(G().Cell(kJobState, row), status == done || status == untouched ? "" : kStateFailed);
      }
      if (status == untouched) {
        EXPECT_EQ(G().Cell(kJobStart, row), S().RunEndTime);
        EXPECT_EQ(G().Cell(kJobEnd, row), S().RunEndTime);
      }
    }
    EXPECT_EQ(S().RunErrorCount, c.errors);
    EXPECT_EQ(LogCount(), logsBefore + 1);
    if (c.stop) {
      EXPECT_EQ(Select("SELECT name FROM " + src_ + " WHERE id = 3"), std::vector<AnsiString>{"c"});
    }
    EXPECT_FALSE(FileExists(Out("given-up.xlsx")));
    EXPECT_TRUE(none.Seen().empty());
  }
}

// Once a run has ended, none of its logins or passwords is left in the window or the
// connection's parameters: the rows keep theirs, the next run logs in anew.
TEST_F(SqliteRunTest, NoPasswordOutlivesTheRun) {
  JobFile grouped = Export("SELECT id FROM " + std::string(src_));
  grouped.outputRead = "open-secret";
  grouped.outputWrite = "write-secret";
  SetRows({{"a.qmf", Out("a.csv"), grouped}, {"b.qmf", Out("b.csv"), Statement("SELECT 1")}});
  for (int r = 1; r <= 2; ++r) G().SetCell(kJobPassword, r, "row-secret");
  bool seenDuring = false;
  clock_.onRead = [&] {
    if (S().RunActive == 1 && S().OpenPassword == "row-secret") seenDuring = true;
  };
  RunNow(false);
  clock_.onRead = nullptr;
  ASSERT_EQ(Status(1), SJ("正常終了"));
  ASSERT_EQ(Status(2), SJ("正常終了"));
  EXPECT_TRUE(seenDuring);  // the run did log in with the row's password
  EXPECT_EQ(S().OpenPassword, "");
  EXPECT_EQ(S().JobPassword, "");
  EXPECT_EQ(S().StoredPassword, "");
  EXPECT_EQ(S().JobSettings.QWORD, "");
  EXPECT_EQ(S().JobSettings.TWORD, "");
  EXPECT_EQ(S().PreviousJobPasswords.open, "");
  EXPECT_EQ(S().PreviousJobPasswords.write, "");
  for (const AnsiString& line : S().Database1.Params.Items()) EXPECT_EQ(line.find("PASSWORD"), AnsiString::npos) << line;
  // The connection stays open; the rows keep their passwords for the next run.
  EXPECT_TRUE(S().Database1.Connected());
  EXPECT_EQ(G().Cell(kJobPassword, 1), "row-secret");
  RunNow(false);
  EXPECT_EQ(Status(1), SJ("正常終了"));
  EXPECT_EQ(S().Database1.Params.Items().size(), 1u);
}

TEST_F(SqliteRunTest, TheRealTimerStartsTheRunAtTheCurrentMinute) {
  S().SetClock(nullptr);
  SetRows({{"one.qmf", Out("real.csv"), Export("SELECT id FROM " + src_ + " ORDER BY id", ",", false)}});
  const TDateTime now = ::Now();
  Start(std::stoi(FormatDateTime("yyyy", now)), std::stoi(FormatDateTime("mm", now)),
        std::stoi(FormatDateTime("dd", now)), std::stoi(FormatDateTime("hh", now)),
        std::stoi(FormatDateTime("nn", now)));
  DialogScript none;
  S().Button_ExecClick(nullptr);
  ASSERT_EQ(S().ScheduleArmed, 1);
  QElapsedTimer waited;
  waited.start();
  while (S().LastRunLogPath.empty() && waited.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_FALSE(S().LastRunLogPath.empty()) << "the run did not end within 20 s";
  EXPECT_EQ(S().ScheduleArmed, 0);
  EXPECT_EQ(S().Timer1.Interval(), 0);
  EXPECT_EQ(Status(1), SJ("正常終了"));
  EXPECT_EQ(ReadBytes(Out("real.csv")), "1\r\n2\r\n3\r\n");
  EXPECT_NE(ReadBytes(S().LastRunLogPath).find(Cp("ステータス：「正常終了」")), std::string::npos);
  EXPECT_TRUE(none.Seen().empty());
}

}  // namespace
}  // namespace qm::scheduler::test
