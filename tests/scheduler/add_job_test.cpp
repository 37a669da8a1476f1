// Adding jobs from session files with their login, output file and connection test
// against the real servers; inserting and deleting rows; a new login for a row; the
// login dialog itself.
#include <QComboBox>
#include <QLineEdit>
#include <QCoreApplication>
#include <QKeyEvent>

#include "add_job_support.h"

namespace qm::scheduler::test {
namespace {

// The whole message including its closing wide space, because the status cell is compared exactly,
// with the step code appended.
const AnsiString kLoginError =
    SJ("データベースに接続できないかデータベース名・ユーザー名・パスワード情報にエラーがあります。確認してください。　");

// Adds to the shared set-up the check that several tests end with: one job was added and the grid
// closes with a blank row.
class AddJob : public AddJobTest {
 protected:
  // The one job row in front of the blank row that ends the jobs.
  void ExpectOneJob() {
    // Three rows are the title row 0, the job in row 1 and the blank row 2, which is numbered as
    // well. A failed ASSERT here leaves this helper only; the calling test goes on.
    ASSERT_EQ(G().RowCount(), 3);
    EXPECT_EQ(G().Cell(kJobFile, 2), "");
    EXPECT_EQ(G().Cell(kJobNumber, 1), "1");
    EXPECT_EQ(G().Cell(kJobNumber, 2), "2");
  }
};

// Kind 1 saves a workbook, kind 2 saves a CSV file, kind 3 picks a CSV file to import and kind 0
// asks for no file. A bare name gets the extension of its kind. An .XLS name is kept as typed,
// while "report.txt" for a CSV job becomes "report.txt.csv". Both servers appear, so the
// connection test runs against each.
TEST_F(AddJob, EveryJobKindGetsItsFileDialogNameAndATestedLogin) {
  struct Case {
    const char* procflg;
    const char* alias;
    const char* typed;     // name chosen in the file dialog ("" for none)
    const char* expected;  // column 3
    DialogKind kind;
    const char* filter;
    const char* title;
  } cases[] = {
      {"1", "QmTestPg", "report", "report.xlsx", DialogKind::SaveDialog, "Excel files (*.xlsx)|*.xlsx", ""},
      {"1", "QmTestMaria", "report.XLS", "report.XLS", DialogKind::SaveDialog, "Excel files (*.xlsx)|*.xlsx", ""},
      {"2", "QmTestPg", "report", "report.CSV", DialogKind::SaveDialog, "CSV files (*.csv)|*.csv", ""},
      {"2", "QmTestMaria", "report.txt", "report.txt.csv", DialogKind::SaveDialog, "CSV files (*.csv)|*.csv", ""},
      {"3", "QmTestPg", "in", "in.CSV", DialogKind::OpenDialog, "CSV files (*.csv)|*.csv", "Importファイルの選択"},
      {"0", "QmTestMaria", "", "", DialogKind::OpenDialog, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("PROCFLG ") + c.procflg + " on " + c.alias + " typed " + c.typed);
    S().ClearScheduleGrid();
    const std::string path = Session(std::string("job") + c.procflg + ".qmf", c.procflg, c.alias);
    const AnsiString output = c.typed[0] ? AnsiString(folder_ + c.typed) : AnsiString();
    // A marker value: the import case gives the shared open dialog its own title, and the check
    // below needs to see this one come back.
    S().OpenDialog1.Title = "before";
    DialogScript script;
    script.Then(DialogAnswer::Choose(path));
    if (c.typed[0]) script.Then(DialogAnswer::Choose(output));
    // The login answer is arranged before the call that opens the dialog, because that call does
    // not return until the job has been added.
    AnswerLogin(c.alias, User(), Password());
    S().AddJobFromSessionFile();
    ASSERT_EQ(script.Seen().size(), c.typed[0] ? 2u : 1u);
    EXPECT_EQ(script.Seen()[0].kind, DialogKind::OpenDialog);
    EXPECT_EQ(script.Seen()[0].filter, "Quarrymind files (*.qmf)|*.qmf");
    if (c.typed[0]) {
      EXPECT_EQ(script.Seen()[1].kind, c.kind);
      EXPECT_EQ(script.Seen()[1].filter, c.filter);
      EXPECT_EQ(script.Seen()[1].caption, qm::rtl::Utf8ToCp932(c.title)) << "the import dialog's own title";
    }
    ExpectOneJob();
    // Columns 1 to 11 in order: file, folder, output, four cells still blank, user, password,
    // alias and state. An empty state means the job may run.
    const std::vector<AnsiString> want = {"job" + std::string(c.procflg) + ".qmf",
                                          folder_,
                                          c.typed[0] ? AnsiString(folder_ + c.expected) : AnsiString(),
                                          "", "", "", "",
                                          User(), Password(), c.alias, ""};
    EXPECT_EQ(RowCells(1), want);
    EXPECT_TRUE(S().Database1.Connected()) << "the connection test used the window's own connection";
    EXPECT_EQ(S().OpenDialog1.Title, "before") << "the open dialog's title is restored";
    if (c.procflg[0] == '3') {
      EXPECT_EQ(S().OpenDialog1.Options, unsigned(ofHideReadOnly | ofPathMustExist | ofFileMustExist | ofEnableSizing));
    }
    EXPECT_EQ(S().ExcelSettingDataDir, path);
    EXPECT_EQ(S().ScheduleDataDir, path);
    EXPECT_EQ(P().EditPassWord.Text(), "") << "the closed dialog keeps no password";
    EXPECT_EQ(S().ParamPassword, "") << "the typed password is kept in the row only";
    EXPECT_EQ(S().JobPassword, "");
    for (const AnsiString& line : S().Database1.Params.Items())
      EXPECT_EQ(line.find("PASSWORD"), AnsiString::npos) << "the tested login is not kept in the connection";
    // Closed for the next case, whose Connected check would otherwise pass on this case's
    // connection.
    S().Database1.Close();
  }
  // The last output path saved comes from the fourth case. The import case and the case without a
  // file ran after it and left the value alone.
  EXPECT_EQ(S().ExcelDataDir, AnsiString(folder_ + "report.txt.csv"));
}

// The session file and the login disagree on the server, and the login must win. The statement
// reads from DUAL, which MariaDB accepts and a plain PostgreSQL server does not have, so finding
// 42 in the output shows where it ran.
TEST_F(AddJob, AnAddedJobRunsOnTheLoginItWasGiven) {
  // The file names PostgreSQL; the row runs on MariaDB, where the dialog said (DUAL).
  const std::string path = Session("export.qmf", "2", "QmTestPg", {}, "SELECT 41 + 1 AS answer FROM DUAL",
                                   {{"CSVSEPCHAR", ","}, {"CSVCOLNAME", "TRUE"}, {"CSVTREAT", "-1"}});
  const std::string out = folder_ + "answer.csv";
  {
    DialogScript script;
    script.Then(DialogAnswer::Choose(path)).Then(DialogAnswer::Choose(AnsiString(out)));
    AnswerLogin("QmTestMaria", User(), Password());
    S().AddJobFromSessionFile();
  }
  ASSERT_EQ(G().Cell(kJobState, 1), "");
  S().RunSchedule();
  EXPECT_EQ(G().Cell(kJobStatus, 1), SJ("正常終了"));
  EXPECT_NE(ReadBytes(out).find("42"), std::string::npos) << ReadBytes(out);
}

// A wrong password does not undo the adding: the row stays with its login, state "1" and the error
// text plus step code in its status. Kind 0 is used so that no output file is asked. The password
// remains in its own cell but must not turn up in the status text.
TEST_F(AddJob, AFailedConnectionTestMarksTheRowWithTheStepCode) {
  for (const char* alias : {"QmTestPg", "QmTestMaria"}) {
    SCOPED_TRACE(alias);
    S().ClearScheduleGrid();
    const std::string path = Session("bad.qmf", "0", alias);
    DialogScript script;
    script.Then(DialogAnswer::Choose(path));
    AnswerLogin(alias, User(), "wrong password");
    S().AddJobFromSessionFile();
    ExpectOneJob();
    EXPECT_EQ(G().Cell(kJobStatus, 1), kLoginError + S().RunStepCode);
    EXPECT_EQ(G().Cell(kJobState, 1), "1");
    EXPECT_EQ(G().Cell(kJobPassword, 1), "wrong password");
    EXPECT_FALSE(S().Database1.Connected());
    EXPECT_EQ(S().JobRows.Cell(kJobStatus, 1).find("wrong password"), std::string::npos);
    EXPECT_TRUE(notices_.seen.empty()) << "adding a job shows no message for a failed test";
  }
}

// The login is asked before the output file, so cancelling it means the Excel dialog is not
// reached. Cancelling either one takes the new row out again. Closing the login by its frame is
// neither OK nor Cancel: the row stays, with state "2" and no login.
TEST_F(AddJob, CancellingRemovesTheRowAndTheFrameKeepsItWithoutALogin) {
  const std::string excel = Session("x.qmf", "1", "QmTestPg");
  struct Case {
    const char* what;
    std::function<void()> login;
    bool fileDialog;  // the Excel dialog is shown and cancelled
    bool rowStays;
  } cases[] = {
      {"login cancelled", [this] { CancelLogin(); }, false, false},
      {"Excel file dialog cancelled", [this] { AnswerLogin("QmTestPg", User(), Password()); }, true, false},
      {"login closed by its frame", [this] { CloseLogin(); }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    S().ClearScheduleGrid();
    Rows({{"kept.qmf", folder_, "kept.xlsx"}});
    // Row 1 holds an existing job and row 2 is the blank one that the new job fills. A job that
    // stays makes 4 rows with a new blank at the end; a removed one leaves 3.
    G().SetRowCount(3);
    {
      DialogScript script;
      script.Then(DialogAnswer::Choose(excel));
      if (c.fileDialog) script.Then(DialogAnswer::CancelFile());
      // Run inside the script's block and ahead of the add, so that both kinds of answer are
      // waiting when the dialogs come.
      c.login();
      S().AddJobFromSessionFile();
    }
    EXPECT_EQ(G().Cell(kJobFile, 1), "kept.qmf");
    if (c.rowStays) {
      ASSERT_EQ(G().RowCount(), 4);
      EXPECT_EQ(G().Cell(kJobFile, 2), "x.qmf");
      EXPECT_EQ(G().Cell(kJobState, 2), "2") << "it cannot run before it has a login";
      EXPECT_EQ(G().Cell(kJobUser, 2), "");
      EXPECT_EQ(G().Cell(kJobPassword, 2), "");
      EXPECT_EQ(G().Cell(kJobOutput, 2), "") << "no file was asked";
      EXPECT_FALSE(S().Database1.Connected()) << "no test was made";
    } else {
      ASSERT_EQ(G().RowCount(), 3);
      EXPECT_EQ(G().Cell(kJobFile, 2), "");
      EXPECT_EQ(G().Cell(kJobFolder, 2), "");
    }
  }
}

TEST_F(AddJob, FilesThatCannotBeJobs) {
  // A name of another kind shows the dialog again; cancelling then adds nothing.
  {
    DialogScript script;
    // The second answer is needed because the wrong extension brings the dialog back. Two rows
    // afterwards, the title and the blank, show that nothing was added.
    script.Then(DialogAnswer::Choose(AnsiString(folder_ + "notes.txt"))).Then(DialogAnswer::CancelFile());
    S().AddJobFromSessionFile();
    EXPECT_EQ(script.Seen().size(), 2u);
    EXPECT_EQ(G().RowCount(), 2);
    EXPECT_EQ(G().Cell(kJobFile, 1), "");
  }
  // A missing file stays as a failed (red) row; nothing is asked.
  {
    DialogScript script;
    // The name is given without an extension and is stored as "missing.qmf". No login or output
    // answer is prepared, as the job stops before either is asked.
    script.Then(DialogAnswer::Choose(AnsiString(folder_ + "missing")));
    S().AddJobFromSessionFile();
    ExpectOneJob();
    EXPECT_EQ(G().Cell(kJobFile, 1), "missing.qmf");
    EXPECT_EQ(G().Cell(kJobState, 1), "1");
  }
  // A statement that cannot be parsed: the parse message, and no row left behind.
  S().ClearScheduleGrid();
  const std::string broken = Session("broken.qmf", "1", "QmTestPg");
  // Setting names are matched with their case, so writing this one in small letters is enough to
  // make the file unreadable as a job.
  Break(broken, " /* PROCFLG= 1 ", " /* procflg= 1 ");
  {
    DialogScript script;
    script.Then(DialogAnswer::Choose(broken));
    S().AddJobFromSessionFile();
  }
  // Compared as a whole list, so this is also the first notice of the test: neither the wrong
  // extension nor the missing file produced one.
  EXPECT_EQ(Texts(), std::vector<AnsiString>{SJ("ロードファイル解析中にエラーが発生しました。 CST_10001")});
  EXPECT_EQ(G().RowCount(), 2);
  EXPECT_EQ(G().Cell(kJobFile, 1), "");
}

// N10Click works on the grid's current row. Both rows start with an old login and a failed state,
// so the test can tell a cleared cell from an untouched one and one row from the other.
TEST_F(AddJob, ANewLoginForARow) {
  Rows({{"a.qmf", folder_, "a.xlsx"}, {"b.qmf", folder_, "b.xlsx"}});
  for (int r = 1; r <= 2; ++r) {
    G().SetCell(kJobUser, r, "old user");
    G().SetCell(kJobPassword, r, "old password");
    G().SetCell(kJobAlias, r, "QmTestMaria");
    G().SetCell(kJobState, r, "1");
  }
  S().StringGridSchedule.SetRow(2);
  // Cancel: the row must get a login again before it runs.
  CancelLogin();
  S().N10Click(nullptr);
  // Cancel wipes the old login, alias included, and sets state "2", while file, folder and output
  // stay. The row does not fall back to its previous login.
  EXPECT_EQ(RowCells(2), (std::vector<AnsiString>{"b.qmf", folder_, "b.xlsx", "", "", "", "", "", "", "", "2"}));
  EXPECT_EQ(G().Cell(kJobAlias, 1), "QmTestMaria") << "other rows keep theirs";
  // A picture is written when a folder for it is named in the environment; the checks do not
  // depend on it.
  if (const char* env = std::getenv("QM_SCREENS_DIR")) {
    S().Show();
    S().Widget()->grab().save(QString::fromStdString(std::string(env) + "/schedule_rows_login.png"));
  }
  // OK on the first row: the row's alias preselected, the new login tested and kept.
  S().StringGridSchedule.SetRow(1);
  // A leftover alias from some other job. The dialog has to preselect the row's own alias,
  // QmTestMaria, and not this one.
  S().JobAlias = "QmTestPg";
  WhenModal(P(), [this] {
    EXPECT_EQ(P().ComboBox_DBName.Text(), "QmTestMaria");
    EXPECT_TRUE(P().Button_Ok.Enabled());
    EXPECT_EQ(P().EditPassWord.Text(), "") << "no password is offered";
    P().EditUserName.SetText(User());
    P().EditPassWord.SetText(Password());
    P().Button_Ok.Click();
  });
  S().N10Click(nullptr);
  // A login that passes its test clears the state from "1" to empty, so the row can run again.
  EXPECT_EQ(RowCells(1),
            (std::vector<AnsiString>{"a.qmf", folder_, "a.xlsx", "", "", "", "", User(), Password(), "QmTestMaria", ""}));
  EXPECT_TRUE(S().Database1.Connected());
  // A blank row: nothing is asked.
  G().SetRowCount(4);
  S().StringGridSchedule.SetRow(3);
  S().N10Click(nullptr);
  EXPECT_EQ(G().Cell(kJobState, 3), "");
}

// Each row is read as file/state, and the states 1 to 3 are set to match a, b and c. A move that
// forgot the last column would show up as a wrong pair such as "b/3". The numbers are checked
// apart, because they belong to the position and are counted anew after a change.
TEST_F(AddJob, InsertAndDeleteRowsMoveEveryCellOfTheRows) {
  auto files = [this] {
    std::vector<AnsiString> v;
    for (int r = 1; r < G().RowCount(); ++r) v.push_back(G().Cell(kJobFile, r) + "/" + G().Cell(kJobState, r));
    return v;
  };
  auto numbers = [this] {
    for (int r = 1; r < G().RowCount(); ++r) EXPECT_EQ(G().Cell(kJobNumber, r), IntToStr(r));
  };
  Rows({{"a"}, {"b"}, {"c"}});
  for (int r = 1; r <= 3; ++r) G().SetCell(kJobState, r, IntToStr(r));
  S().StringGridSchedule.SetRow(2);
  // On row 2 the blank row goes in above "b", pushing it down.
  S().N5Click(nullptr);
  EXPECT_EQ(files(), (std::vector<AnsiString>{"a/1", "/", "b/2", "c/3"}));
  numbers();
  S().StringGridSchedule.SetRow(4);
  // On the last row, if it holds a job, the blank row goes below it and not above, so a list can
  // be extended at its end.
  S().N5Click(nullptr);
  EXPECT_EQ(files(), (std::vector<AnsiString>{"a/1", "/", "b/2", "c/3", "/"})) << "a blank row below the last";
  S().StringGridSchedule.SetRow(1);
  S().N6Click(nullptr);
  EXPECT_EQ(files(), (std::vector<AnsiString>{"/", "b/2", "c/3", "/"}));
  numbers();
  // During a run the commands change nothing.
  S().RunActive = 1;
  S().N5Click(nullptr);
  S().N6Click(nullptr);
  S().AddJobFromSessionFile();  // no dialog either
  S().RunActive = 0;
  EXPECT_EQ(files(), (std::vector<AnsiString>{"/", "b/2", "c/3", "/"}));
  // Five deletions for four rows: the surplus one meets the last remaining row, which is emptied
  // and not removed.
  for (int i = 0; i < 5; ++i) S().N6Click(nullptr);
  EXPECT_EQ(files(), (std::vector<AnsiString>{"/"})) << "one blank row always stays";
}

// FormShow is called directly, so the dialog's state can be checked without a modal loop. OK is
// enabled while an alias is chosen, and the alias and driver kept by the window follow the choice.
// The steps build on each other: the second expects the alias chosen in the first.
TEST_F(AddJob, TheLoginDialogChoosesOnlyAliasesTheSessionKnows) {
  // A known alias is chosen and "決定" enabled.
  S().JobAlias = "QmTestMaria";
  P().FormShow(nullptr);
  EXPECT_EQ(P().ComboBox_DBName.Text(), "QmTestMaria");
  EXPECT_TRUE(P().Button_Ok.Enabled());
  EXPECT_EQ(S().ParamDatabaseName, "QmTestMaria");
  EXPECT_EQ(S().ParamDatabaseDriver, "MySQL (MariaDB Connector)");
  // No alias of the job: the one used before stays chosen; no list entry yet.
  S().JobAlias = "";
  S().ParamDatabaseName = "";
  P().FormShow(nullptr);
  EXPECT_EQ(P().EditDBName.Text(), "QmTestMaria");
  EXPECT_TRUE(P().Button_Ok.Enabled());
  EXPECT_EQ(S().ParamDatabaseName, "");
  // Typed text that names no entry chooses nothing.
  QLineEdit* typed = P().ComboBox_DBName.Combo()->lineEdit();
  typed->clear();
  auto type = [typed](const char* text) {
    // Sent as a key press whose text is the whole string, so the line edit treats it as typing.
    // Setting the text from code would not raise Qt's textEdited signal.
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(text));
    QCoreApplication::sendEvent(typed, &key);
  };
  // One letter short of "QmTestPg". A prefix must not select the entry, and the driver of the
  // earlier choice has to go with it.
  type("QmTestP");
  EXPECT_FALSE(P().Button_Ok.Enabled());
  EXPECT_EQ(P().EditDBName.Text(), "");
  EXPECT_EQ(S().ParamDatabaseDriver, "");
  type("g");
  EXPECT_TRUE(P().Button_Ok.Enabled()) << "the whole name of an entry chooses it";
  EXPECT_EQ(S().ParamDatabaseName, "QmTestPg");
  EXPECT_EQ(S().ParamDatabaseDriver, "PostgreSQL Unicode");
  // An alias no data source has (a file from another machine): no choice, no exception.
  S().JobAlias = "NoSuchAlias";
  P().FormShow(nullptr);
  EXPECT_EQ(P().ComboBox_DBName.ItemIndex(), -1);
  EXPECT_EQ(P().EditDBName.Text(), "");
  EXPECT_FALSE(P().Button_Ok.Enabled());
  // The password box is masked, without input method, and empty on every show.
  P().EditPassWord.SetText("secret");
  P().FormShow(nullptr);
  EXPECT_EQ(P().EditPassWord.Text(), "");
  auto* box = static_cast<QLineEdit*>(P().EditPassWord.Widget());
  EXPECT_EQ(box->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(box->testAttribute(Qt::WA_InputMethodEnabled));
}

// The checks run inside the modal loop, with the dialog on screen. Without the screenshot folder
// the captions are still checked and no picture is written.
TEST_F(AddJob, TheLoginDialogAsShown) {
  const char* env = std::getenv("QM_SCREENS_DIR");
  S().JobAlias = "QmTestPg";
  WhenModal(P(), [this, env] {
    P().EditUserName.SetText("scott");
    P().EditPassWord.SetText("tiger");
    if (env) P().Widget()->grab().save(QString::fromStdString(std::string(env) + "/param_set_form.png"));
    EXPECT_EQ(P().Caption(), "ParameterSetForm");
    EXPECT_EQ(P().Button_Ok.Caption(), SJ("決定"));
    EXPECT_EQ(P().Button_Cancel.Caption(), SJ("キャンセル"));
    // Without this the ShowModal below would not return.
    P().Close();
  });
  // Set beforehand so that a result from an earlier dialog cannot be taken for this one's; closing
  // by the frame leaves it at 0.
  S().ParamSetResult = 0;
  P().ShowModal();
  EXPECT_EQ(S().ParamSetResult, 0) << "closed by its frame";
}

}  // namespace
}  // namespace qm::scheduler::test
