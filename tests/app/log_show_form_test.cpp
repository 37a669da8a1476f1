// The run-log and schedule viewer on files as the scheduler writes them: records over
// one, two and three lines, Japanese texts whose trail bytes are "@" or "\", counts by
// outcome and red rows; schedule files with their ERRCHECK line; reopening a row's file.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QTableView>

#include "viewers_support.h"

using qm::rtl::Utf8ToCp932;
using qm::ui::DialogAnswer;
using qm::ui::DialogButton;
using qm::ui::DialogScript;

namespace {

// Builds one job record in UTF-8. Each field is a label and a value in 「」, fields are parted by
// "@/", and "@/;" ends the record. The field order is the order of the grid's columns, so the
// tests find the file name in column 1, the path in 2, the fixed record count "12" in 6 and the
// status in 7.
std::string Record(const std::string& r, const std::string& name, const std::string& dir, const std::string& status) {
  return "スケジュール番号:「" + r + "」@/ファイル名：「" + name + "」@/ファイルパス：「" + dir +
         "」@/保存場所：「/out/a.xlsx」@/開始時間：「2025/03/10 10:00:00」@/終了時間：「2025/03/10 10:01:00」"
         "@/レコード数：「12」@/ステータス：「" + status + "」@/;";
}

// The log's first line ends in "@/;" just as a job record does, yet it must not be listed or
// counted as a job.
const std::string kHeader =
    "スケジュール開始時間:「2025/03/10 10:00:00」@/スケジュール終了時間:「2025/03/10 10:31:12」"
    "@/Version:「Quarrymind 2.2.0.0」@/;";

// Fixture for the log and schedule viewer: it writes small CP932 files, feeds them through the
// scripted file dialog and reads back the grid, the four count boxes and the row colours.
class LogShowFormTest : public ViewersTest {
 protected:
  // The base set-up runs first, because the lines after it use the schedule form and the test
  // directory.
  void SetUp() override {
    ViewersTest::SetUp();
    ScheduleForm->LogFileFilter = "Log files (*.log)|*.log";
    ScheduleForm->ScheduleFileFilter = "Schedule files (*.qms)|*.qms";
    ScheduleForm->LogFileDir = dir_ + "/";
  }
  // The conversion to CP932 is what puts "@" (0x40) and "\" (0x5C) into the file as trail bytes: ァ
  // becomes 0x83 0x40 and ソ becomes 0x83 0x5C.
  std::string Log(const std::string& utf8Lines) { return WriteFile("run.log", Utf8ToCp932(utf8Lines)); }
  // Queues the path behind the answers the script already holds, then runs the open command. A
  // test can therefore put a wrong choice first and have this path answer the next dialog.
  void Open(DialogScript& script, const std::string& path) {
    script.Then(DialogAnswer::Choose(path));
    L().LogsChe1Click(nullptr);
  }
  AnsiString Cell(int c, int r) { return L().StringGridLog.Cell(c, r); }
  // A row counts as red when the colour handler both returns true and sets 0x0000FF, which is red
  // in the blue-green-red order of VCL colours. Column 3 stands for the row.
  bool Red(int row) {
    uint32_t c = 0;
    return L().StringGridLog.OnCellColor(3, row, c) && c == 0x0000FF;
  }
  // The boxes in a fixed order: jobs, normal ends, errors, unprocessed jobs.
  std::vector<AnsiString> Boxes() {
    return {L().MemoScheduleCnt.Text(), L().MemoOKCnt.Text(), L().MemoErrCnt.Text(), L().MemoMishori.Text()};
  }
};

// In CP932 the name part "ァ/;" is 0x83 0x40 0x2F 0x3B, whose last three bytes equal the record end
// "@/;". A reader that searches bytes without regard to lead bytes would cut record 2 there.
TEST_F(LogShowFormTest, RecordsOverOneTwoAndThreeLinesAreListedWhole) {
  DM().LogViewMode = 1;
  L().FormShow(nullptr);
  // Record 2 breaks its file name after "ァ/;" (trail byte "@" before "/;"); record 3
  // breaks its status twice and holds "「」" and "ァ/" and "ソ" (trail byte "\") inside.
  const std::string path = Log(kHeader + "\r\n" + Record("1", "a.qmf", "/d/", "正常終了") + "\r\n" +
                               Record("2", "売上ァ/;\r\n集計.qmf", "/d/", "正常終了") + "\r\n\r\n" +
                               Record("3", "c.qmf", "/d/", "ファイル「ァ/ソ」が\r\n存在しません。 CES_270006\r\n確認してください。") +
                               "\r\n" + Record("4", "ァイル.qmf", "/データ/", "未処理") + "\r\n");
  DialogScript script;
  Open(script, path);
  EXPECT_EQ(script.Seen().size(), 1u);
  // One title row and four records; the header line and the blank line between records 2 and 3 add
  // no rows.
  ASSERT_EQ(L().StringGridLog.RowCount(), 5);
  EXPECT_EQ(Cell(1, 1), "a.qmf");
  // The pieces of a broken value are joined with nothing between them, so the line break leaves no
  // trace in the cell.
  EXPECT_EQ(Cell(1, 2), Utf8ToCp932("売上ァ/;集計.qmf"));
  EXPECT_EQ(Cell(2, 2), "/d/");
  EXPECT_EQ(Cell(7, 2), Utf8ToCp932("正常終了"));
  EXPECT_EQ(Cell(1, 3), "c.qmf");
  EXPECT_EQ(Cell(7, 3), Utf8ToCp932("ファイル「ァ/ソ」が存在しません。 CES_270006確認してください。"));
  EXPECT_EQ(Cell(6, 3), "12");
  EXPECT_EQ(Cell(1, 4), Utf8ToCp932("ァイル.qmf"));
  EXPECT_EQ(Cell(2, 4), Utf8ToCp932("/データ/"));
  EXPECT_EQ(Cell(7, 4), Utf8ToCp932("未処理"));
  EXPECT_EQ(Trim(Cell(7, 0)), Utf8ToCp932("ステータス"));
  // Four jobs: records 1 and 2 ended normally, record 3 has an error text as its status, and
  // record 4 is unprocessed.
  EXPECT_EQ(Boxes(), (std::vector<AnsiString>{"4", "2", "1", "1"}));
  EXPECT_FALSE(Red(1));
  EXPECT_FALSE(Red(2));
  EXPECT_TRUE(Red(3));
  // An unprocessed job is painted red like a failed one, although the two are counted in different
  // boxes.
  EXPECT_TRUE(Red(4));
  EXPECT_FALSE(Red(0));
}

TEST_F(LogShowFormTest, DialogComesBackUntilALogFileAndCancelChangesNothing) {
  DM().LogViewMode = 1;
  const std::string path = Log(kHeader + "\r\n" + Record("1", "a.qmf", "/d/", "正常終了") + "\r\n");
  {
    DialogScript script;
    script.Then(DialogAnswer::Choose(dir_ + "/x.txt"));
    Open(script, path);
    // Two dialogs were shown: "x.txt" does not pass as a log file, so the dialog returned and took
    // the path that Open had queued.
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_EQ(script.Seen()[0].initialDir, ScheduleForm->LogFileDir);
    EXPECT_EQ(script.Seen()[0].filter, "Log files (*.log)|*.log");
  }
  EXPECT_EQ(Cell(1, 1), "a.qmf");
  {
    DialogScript script;
    script.Then(DialogAnswer::CancelFile());
    L().LogsChe1Click(nullptr);
  }
  EXPECT_EQ(Cell(1, 1), "a.qmf");
  EXPECT_EQ(Boxes(), (std::vector<AnsiString>{"1", "1", "0", "0"}));
}

// The dialog accepts "missing.log" by its extension; that the file does not exist comes out when
// it is read, as a second box with the error icon.
TEST_F(LogShowFormTest, UnreadableLogAndRecordsWithoutFileName) {
  DM().LogViewMode = 1;
  {
    DialogScript script;
    script.Then(DialogAnswer::Choose(dir_ + "/missing.log")).Press(DialogButton::Ok);
    L().LogsChe1Click(nullptr);
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_EQ(script.Seen()[1].text, SJ("ログファイルの読み込みに失敗しました。") + "\r\n" +
                                         SJ("ファイルが存在しません：") + dir_ + "/missing.log");
    EXPECT_EQ(script.Seen()[1].icon, qm::ui::DialogIcon::Error);
  }
  // Nothing was listed: the grid and the boxes are as they were.
  EXPECT_EQ(L().StringGridLog.RowCount(), 2);
  EXPECT_EQ(Boxes(), (std::vector<AnsiString>(4, "")));
  // A record without a file name counts as a job but towards no outcome: all boxes 0.
  const std::string path =
      Log(kHeader + "\r\n" + Record("1", "", "/d/", "正常終了") + "\r\n" + Record("2", "b.qmf", "/d/", "正常終了") + "\r\n");
  DialogScript script;
  Open(script, path);
  EXPECT_EQ(L().StringGridLog.RowCount(), 2);
  EXPECT_EQ(Cell(1, 1), "b.qmf");
  // Two jobs were read but one row is listed, and even the job box then shows 0, so JobCount is
  // where the 2 can be seen.
  EXPECT_EQ(L().JobCount, 2);
  EXPECT_EQ(Boxes(), (std::vector<AnsiString>(4, "0")));
}

// These two lines enclose the settings part of a schedule file. The lines before the first one are
// jobs, and the ERRCHECK line stands between the two.
const std::string kBegin = " /* ここから下はフォーマット設定です。変更しないでください。*/  ";
const std::string kEnd = " /* ここから上はフォーマット設定です。変更しないでください。*/  ";

// Each job line holds file name, path and output file parted by commas. Numbers in column 0 are
// given by the viewer, as the file has none.
TEST_F(LogShowFormTest, ScheduleFilesListTheirJobs) {
  DM().LogViewMode = 2;
  L().FormShow(nullptr);
  EXPECT_EQ(L().Caption(), "ScheduleShowForm");
  EXPECT_FALSE(L().MemoOKCnt.Visible());
  const std::string path = WriteFile("jobs.qms", Utf8ToCp932("sales.qmf,/data/,/out/sales.xlsx\r\ncleanup.qmf,/data/,\r\n"
                                                             "在庫ァ.qmf,/データ/,/out/stock.csv\r\n" +
                                                             kBegin + "\r\n /* ERRCHECK= 1\r\n" + kEnd + "\r\n"));
  {
    DialogScript script;
    Open(script, path);
    EXPECT_EQ(script.Seen().size(), 1u);
  }
  TStringGrid& g = L().StringGridScheduleLogShowForm;
  ASSERT_EQ(g.RowCount(), 4);
  EXPECT_EQ(g.Cell(0, 1), "1");
  EXPECT_EQ(g.Cell(0, 3), "3");
  EXPECT_EQ(g.Cell(1, 1), "sales.qmf");
  EXPECT_EQ(g.Cell(2, 1), "/data/");
  EXPECT_EQ(g.Cell(3, 1), "/out/sales.xlsx");  // kept, not shown
  // The second job's line ends in a comma, so its output file is empty but the job is still
  // listed.
  EXPECT_EQ(g.Cell(3, 2), "");
  EXPECT_EQ(g.Cell(1, 3), Utf8ToCp932("在庫ァ.qmf"));
  EXPECT_EQ(Trim(g.Cell(1, 0)), Utf8ToCp932("スケジュールデータ"));
  EXPECT_EQ(Boxes(), (std::vector<AnsiString>{"3", "0", "0", "0"}));
  EXPECT_TRUE(L().CheckBoxErrStopFlg.Checked());
  EXPECT_EQ(ScheduleForm->ScheduleDataDir, path);
  // All lines of the file are kept, not just the jobs: three jobs, the two enclosing lines and the
  // ERRCHECK line make 6.
  EXPECT_EQ(ScheduleForm->ScheduleLines.Count(), 6);

  // ERRCHECK other than 1 clears the box; a file without jobs says so.
  const std::string empty =
      WriteFile("none.qms", Utf8ToCp932(kBegin + "\r\n /* ERRCHECK= yes\r\n" + kEnd + "\r\n"));
  {
    DialogScript script;
    script.Then(DialogAnswer::Choose(empty)).Press(DialogButton::Ok);
    L().LogsChe1Click(nullptr);
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_EQ(script.Seen()[1].text, SJ("設定が記述されていません。確認してください。"));
    EXPECT_EQ(script.Seen()[1].icon, qm::ui::DialogIcon::Information);
  }
  EXPECT_FALSE(L().CheckBoxErrStopFlg.Checked());
  // The rows of the file opened before are gone; the title row and one blank row are left.
  EXPECT_EQ(g.RowCount(), 2);
  EXPECT_EQ(g.Cell(0, 1), "");
  EXPECT_EQ(Boxes(), (std::vector<AnsiString>(4, "0")));
  // Cancelling keeps the rows and sets the boxes to 0.
  {
    // Lists the three jobs again, so that the cancel that follows has rows to keep.
    DialogScript script;
    Open(script, path);
  }
  {
    DialogScript script;
    script.Then(DialogAnswer::CancelFile());
    L().LogsChe1Click(nullptr);
    EXPECT_EQ(script.Seen()[0].text, path);  // the last file is proposed
  }
  EXPECT_EQ(g.RowCount(), 4);
  EXPECT_EQ(Boxes(), (std::vector<AnsiString>(4, "0")));
}

// The row's extension decides what happens: a .sql file is put into the open dialog's name without
// a session load, while a .qmf file is read into LoadedFileLines and handed to LoadSessionText.
TEST_F(LogShowFormTest, DoubleClickReopensTheRowsSessionFile) {
  DM().LogViewMode = 1;
  WriteFile("job.qmf", "SELECT 1\r\n");
  WriteFile("run.sql", "SELECT 2\r\n");
  int loads = 0;
  AnsiString answer;
  L().LoadSessionText = [&](TObject*) {
    ++loads;
    return answer;
  };
  TStringGrid& g = L().StringGridLog;
  g.SetRowCount(3);
  g.SetCell(1, 1, "run.sql");
  // The path ends in "/" because path and name are joined as they stand.
  g.SetCell(2, 1, dir_ + "/");
  g.SetCell(1, 2, "job.qmf");
  g.SetCell(2, 2, dir_ + "/");
  g.SetRow(1);
  L().StringGridLogDblClick(nullptr);
  EXPECT_EQ(loads, 0);
  EXPECT_EQ(L().OpenDialog1.FileName, dir_ + "/run.sql");
  g.SetRow(2);
  // A marker value: loading a session must leave this setting as it was.
  ScheduleForm->ExcelSettingDataDir = "kept";
  L().StringGridLogDblClick(nullptr);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(DM().SqlTextState, 2);
  ASSERT_EQ(DM().LoadedFileLines->Count(), 1);
  EXPECT_EQ((*DM().LoadedFileLines)[0], "SELECT 1");
  EXPECT_EQ(ScheduleForm->ExcelSettingDataDir, "kept");
  // A failure text of the reader follows the message.
  answer = "PST_10001";
  DialogScript script;
  script.Press(DialogButton::Ok);
  L().StringGridLogDblClick(nullptr);
  ASSERT_EQ(script.Seen().size(), 1u);
  EXPECT_EQ(script.Seen()[0].text,
            SJ("Message     :設定ファイル読み出し中にエラーが発生しました。設定ファイルにエラーがある可能性があります。 ") +
                "PST_10001");
}

// The layout is applied for mode 1 and then for mode 0 on the same form, so each mode has to set
// its own widths instead of relying on those of a new form.
TEST_F(LogShowFormTest, LayoutFollowsTheScreenMode) {
  ScheduleForm->ScreenMode = 1;
  L().ApplyLogViewLayout();
  EXPECT_EQ(L().Width(), 760);
  EXPECT_EQ(L().StringGridScheduleLogShowForm.ColWidth(2), 122);
  EXPECT_EQ(Trim(L().StringGridScheduleLogShowForm.Cell(1, 0)), Utf8ToCp932("データパス"));
  ScheduleForm->ScreenMode = 0;
  L().ApplyLogViewLayout();
  EXPECT_EQ(L().Width(), 1000);
  EXPECT_EQ(L().StringGridScheduleLogShowForm.ColWidth(0), 157);
}

// ---- field viewers, about box, overview text

TEST_F(LogShowFormTest, FieldViewerShowsTheChosenFieldOfTheGridsRow) {
  // The viewer is bound to the grid's data source and not to a copied text, so it follows the
  // current record whether the query moves (Next) or the grid's row does.
  fake_->When("FROM T", qm::db::RecordingDriver::Rows({"ID", "NOTE"}, {{"1", Utf8ToCp932("長い説明の文")}, {"2", "other"}}));
  TQuery& q = DM().Query_Main;
  q.SQL.Clear();
  q.SQL.Add("SELECT ID, NOTE FROM T");
  q.SetDatabaseName("QmOracle");
  q.Open();
  DM().DataSource_Quarrymind.SetDataSet(&q);
  // Field indexes start at 0, so 1 selects NOTE.
  W().DBGrid.SetSelectedIndex(1);
  W().DBGridDblClick(nullptr);
  EXPECT_EQ(DataShowForm->Caption(), SJ("項目名：") + "NOTE");
  EXPECT_EQ(DataShowForm->DBMemo_DataShow.Text(), Utf8ToCp932("長い説明の文"));
  q.Next();
  EXPECT_EQ(DataShowForm->DBMemo_DataShow.Text(), "other");
  // Moving the grid's row moves the record the viewer shows.
  QTableView* v = W().DBGrid.View();
  v->setCurrentIndex(v->model()->index(0, 1));
  EXPECT_EQ(q.RecNo(), 1);
  EXPECT_EQ(DataShowForm->DBMemo_DataShow.Text(), Utf8ToCp932("長い説明の文"));
  // Closing unbinds the field, by the button here and by Close further down; otherwise the hidden
  // viewer would keep following the query.
  DataShowForm->Button_Close.Click();
  EXPECT_EQ(DataShowForm->DBMemo_DataShow.DataField(), "");
  EXPECT_EQ(DataShowForm->DBMemo_DataShow.Text(), "");
  W().DBGrid.SetSelectedIndex(0);
  W().DBGridDblClick(nullptr);
  EXPECT_EQ(DataShowForm->Caption(), SJ("項目名：") + "ID");
  EXPECT_EQ(DataShowForm->DBMemo_DataShow.Text(), "1");
  DataShowForm->Close();
  EXPECT_EQ(DataShowForm->DBMemo_DataShow.DataField(), "");
  // Leaves the data source without a data set once the query is no longer needed.
  DM().DataSource_Quarrymind.SetDataSet(nullptr);
}

TEST_F(LogShowFormTest, AboutBoxAndOverviewText) {
  AboutBox->FormShow(nullptr);
  EXPECT_EQ(AboutBox->Label_Version.Caption(), "Version 2.2.0.0");
  EXPECT_EQ(AboutBox->Label_ProductName.Caption(), "Quarrymind");
  EXPECT_EQ(AboutBox->Label_ProductName.Left(), 136);
  EXPECT_EQ(AboutBox->OKButton.ModalResult, mrOk);
  EXPECT_EQ(InstructionManualForm->Caption(), SJ("Quarrymind概要説明"));
  // The form's text is CP932, so the Japanese words searched for are converted with SJ first.
  const AnsiString text = InstructionManualForm->Memo1.Text();
  EXPECT_NE(text.find("Version 2.2.0.0"), AnsiString::npos);
  EXPECT_NE(text.find(SJ("スケジュール")), AnsiString::npos);
  EXPECT_NE(text.find(SJ("ストアドプロシージャ")), AnsiString::npos);
}

}  // namespace
