// Schedule files: the bytes written, read back into the same grid, ERRCHECK both ways
// and through the hand-off, malformed files, names, refused cells, and the run-log and
// schedule viewer reading what is written here.
#include "app/ULogShowForm.h"
#include "schedule_support.h"

namespace qm::scheduler::test {
namespace {

using qm::ui::DialogAnswer;
using qm::ui::DialogButton;
using qm::ui::DialogScript;

class ScheduleFileTest : public ScheduleTest {
 protected:
  // Saves the grid through the menu command, the dialog answering name.
  void Save(const std::string& name) {
    DialogScript script;
    script.Then(DialogAnswer::Choose(name));
    S().N3Click(nullptr);
  }
  void Open(const std::string& path) {
    DialogScript script;
    script.Then(DialogAnswer::Choose(path));
    S().N4Click(nullptr);
  }
  void HandOff(const std::string& path) {
    S().ScheduleDataDir = path;
    S().OpenedByHandOff = 1;
    S().N4Click(nullptr);
    S().OpenedByHandOff = 0;
  }
  std::vector<std::vector<AnsiString>> Jobs(int lastCol = kJobOutput) {
    std::vector<std::vector<AnsiString>> out;
    for (int r = 1; r < G().RowCount(); ++r) {
      std::vector<AnsiString> row;
      for (int c = kJobFile; c <= lastCol; ++c) row.push_back(G().Cell(c, r));
      out.push_back(row);
    }
    return out;
  }
};

TEST_F(ScheduleFileTest, WrittenBytesReadBackIntoTheSameGrid) {
  const AnsiString stock = SJ("在庫ソ集計.qmf");  // "ソ" ends in the byte of "\"
  Rows({{"sales.qmf", "/data/", "/out/sales.xlsx"}, {"", "", ""}, {"cleanup.qmf", "/data/", ""},
        {stock, SJ("/データ/"), "/out/stock.csv"}});
  G().SetCell(kJobStatus, 1, SJ("正常終了"));
  G().SetCell(kJobPassword, 1, "tiger");
  G().SetCell(kJobUser, 1, "scott");
  G().SetCell(kJobAlias, 1, "QmPg");
  Save(File("jobs"));
  const std::string expected = "sales.qmf,/data/,/out/sales.xlsx\r\ncleanup.qmf,/data/,\r\n" + stock + "," +
                               SJ("/データ/") + ",/out/stock.csv\r\n" + ScheduleTrailer("1");
  EXPECT_EQ(ReadBytes(File("jobs.qms")), expected);  // no password, user, alias or status
  EXPECT_EQ(S().ScheduleDataDir, File("jobs.qms"));

  S().Button_Delete_AllClick(nullptr);
  S().CheckBoxErrStopFlg.SetChecked(false);
  Open(File("jobs.qms"));
  const std::vector<std::vector<AnsiString>> jobs = {{"sales.qmf", "/data/", "/out/sales.xlsx"},
                                                     {"cleanup.qmf", "/data/", ""},
                                                     {stock, SJ("/データ/"), "/out/stock.csv"},
                                                     {"", "", ""}};  // one blank row to add to
  EXPECT_EQ(Jobs(), jobs);
  for (int r = 1; r <= 3; ++r) {
    EXPECT_EQ(G().Cell(kJobNumber, r), IntToStr(r));
    EXPECT_EQ(G().Cell(kJobState, r), "2");  // logins are entered again
    for (int c = kJobStart; c <= kJobAlias; ++c) EXPECT_EQ(G().Cell(c, r), "") << c;
  }
  EXPECT_TRUE(S().CheckBoxErrStopFlg.Checked());
  EXPECT_EQ(S().StopOnError, 1);
  EXPECT_EQ(S().LoadingSchedule, 0);
  EXPECT_EQ(G().Cell(kJobFile, 0), CenterCaption(SJ("スケジュールデータ"), G().ColWidth(kJobFile)));
  EXPECT_EQ(S().SelectionStartRow, 1);
  EXPECT_EQ(S().ScheduleDataDir, File("jobs.qms"));

  // Saved again, the file is the same to the byte.
  Save(File("again.qms"));
  EXPECT_EQ(ReadBytes(File("again.qms")), expected);
}

TEST_F(ScheduleFileTest, ErrCheckRoundTripsAlsoThroughTheHandOff) {
  Rows({{"a.qmf", "/d/", ""}});
  S().CheckBoxErrStopFlg.SetChecked(false);
  Save(File("off.qms"));
  EXPECT_EQ(ReadBytes(File("off.qms")), "a.qmf,/d/,\r\n" + ScheduleTrailer("0"));
  for (const bool handOff : {false, true}) {
    SCOPED_TRACE(handOff ? "hand-off" : "menu");
    S().CheckBoxErrStopFlg.SetChecked(true);
    if (handOff) HandOff(File("off.qms"));
    else Open(File("off.qms"));
    EXPECT_FALSE(S().CheckBoxErrStopFlg.Checked());
    EXPECT_EQ(S().StopOnError, 0);
    EXPECT_EQ(G().Cell(kJobFile, 1), "a.qmf");
    EXPECT_EQ(G().RowCount(), 3);
  }
  struct Case {
    const char* value;
    bool checked;
  } cases[] = {{"1", true}, {"  1 ", true}, {"0", false}, {"yes", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    WriteBytes(File("e.qms"), "a.qmf,/d/,\r\n" + ScheduleTrailer(c.value));
    S().CheckBoxErrStopFlg.SetChecked(!c.checked);
    EXPECT_FALSE(S().LoadScheduleFile(File("e.qms")));
    EXPECT_EQ(S().CheckBoxErrStopFlg.Checked(), c.checked);
  }
}

TEST_F(ScheduleFileTest, MalformedFiles) {
  const std::string trailer = ScheduleTrailer("1");
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::vector<AnsiString>> jobs;  // columns 1 to 4, then the added blank row
    bool emptyNotice;
    bool checked;  // "エラーで中断" afterwards (it starts off)
  } cases[] = {
      {"an empty line at the end", "a.qmf,/d/,/o/a.xlsx\r\n" + trailer + "\r\n",
       {{"a.qmf", "/d/", "/o/a.xlsx", ""}, {"", "", "", ""}}, false, true},
      {"LF and CR line ends", "a.qmf,/d/,\nb.qmf,/d/,\r" + trailer,
       {{"a.qmf", "/d/", "", ""}, {"b.qmf", "/d/", "", ""}, {"", "", "", ""}}, false, true},
      // Column 4 is a run column, emptied with the blank rows.
      {"three commas", "a.qmf,/d/,x,y\r\n" + trailer, {{"a.qmf", "/d/", "x", ""}, {"", "", "", ""}}, false, true},
      {"no comma", "a.qmf\r\n" + trailer, {{"a.qmf", "", "", ""}, {"", "", "", ""}}, false, true},
      {"no markers: the last two lines are no jobs", "a.qmf,/d/,\r\nb.qmf,/d/,\r\nc.qmf,/d/,\r\nd.qmf,/d/,\r\n",
       {{"a.qmf", "/d/", "", ""}, {"b.qmf", "/d/", "", ""}, {"", "", "", ""}}, false, false},
      {"two lines only", "a.qmf,/d/,\r\nb.qmf,/d/,\r\n", {{"", "", "", ""}}, true, false},
      {"markers only", trailer, {{"", "", "", ""}}, true, true},
      {"an empty file", "", {{"", "", "", ""}}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(File("m.qms"), c.bytes);
    S().CheckBoxErrStopFlg.SetChecked(false);
    notices_.seen.clear();
    EXPECT_FALSE(S().LoadScheduleFile(File("m.qms")));
    EXPECT_EQ(Jobs(kJobStart), c.jobs);
    EXPECT_EQ(S().CheckBoxErrStopFlg.Checked(), c.checked);
    if (c.emptyNotice) {
      ASSERT_EQ(notices_.seen.size(), 1u);
      EXPECT_EQ(notices_.seen[0].text, SJ("設定が記述されていません。確認してください。"));
      EXPECT_EQ(notices_.seen[0].type, mtInformation);
    } else {
      EXPECT_TRUE(notices_.seen.empty());
    }
    // The hand-off form says nothing about an empty list and keeps its blank rows.
    notices_.seen.clear();
    HandOff(File("m.qms"));
    EXPECT_TRUE(notices_.seen.empty());
  }
  // The hand-off form removes no blank rows: a fourth piece stays in column 4.
  WriteBytes(File("m.qms"), "a.qmf,/d/,x,y\r\n" + trailer);
  HandOff(File("m.qms"));
  EXPECT_EQ(G().Cell(kJobStart, 1), "y");
  // A file that cannot be read: true, the grid emptied, no message.
  EXPECT_TRUE(S().LoadScheduleFile(File("gone.qms")));
  EXPECT_TRUE(notices_.seen.empty());
  EXPECT_EQ(G().Cell(kJobFile, 1), "");
  EXPECT_THROW(HandOff(File("gone.qms")), std::exception);
}

TEST_F(ScheduleFileTest, NamesEmptyGridsAndCellsThatCannotBeSaved) {
  // An empty grid: no dialog, nothing written.
  {
    DialogScript none;
    S().N3Click(nullptr);
    EXPECT_TRUE(none.Seen().empty());
  }
  Rows({{"a.qmf", "/d/", ""}});
  struct Case {
    const char* typed;
    const char* written;
  } cases[] = {{"jobs", "jobs.qms"}, {"upper.QMS", "upper.QMS"}, {"jobs.txt", "jobs.txt.qms"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Save(File(c.typed));
    EXPECT_TRUE(FileExists(File(c.written)));
  }
  // The dialog starts with the last schedule file while it exists.
  {
    DialogScript script;
    script.Then(DialogAnswer::CancelFile());
    S().N3Click(nullptr);
    EXPECT_EQ(script.Seen()[0].text, File("jobs.txt.qms"));
    EXPECT_EQ(script.Seen()[0].filter, "Schedule files (*.qms)|*.qms");
  }
  std::remove(File("jobs.txt.qms").c_str());
  {
    DialogScript script;
    script.Then(DialogAnswer::CancelFile());
    S().N4Click(nullptr);
    EXPECT_EQ(script.Seen()[0].text, "");
  }
  // A comma or a line break in a saved cell is refused before any dialog.
  for (const char* bad : {"a,b.qmf", "/d/\r\nx/"}) {
    SCOPED_TRACE(bad);
    Rows({{"a.qmf", "/d/", ""}, {"b.qmf", "/d/", bad}});
    notices_.seen.clear();
    DialogScript none;
    S().N3Click(nullptr);
    ASSERT_EQ(notices_.seen.size(), 1u);
    EXPECT_NE(notices_.seen[0].text.find(SJ("スケジュール番号「2」")), AnsiString::npos);
    EXPECT_EQ(notices_.seen[0].type, mtWarning);
  }
  // A file that cannot be written says so.
  Rows({{"a.qmf", "/d/", ""}});
  notices_.seen.clear();
  Save(File("no/such/folder/x.qms"));
  ASSERT_EQ(notices_.seen.size(), 1u);
  EXPECT_EQ(notices_.seen[0].type, mtError);
}

TEST_F(ScheduleFileTest, TheViewerListsTheRowsWritten) {
  Rows({{"sales.qmf", "/data/", "/out/sales.xlsx"}, {SJ("在庫ァ集計.qmf"), "/data/", ""}});
  S().CheckBoxErrStopFlg.SetChecked(false);
  Save(File("view.qms"));
  TLogShowForm viewer(nullptr);
  LogShowForm = &viewer;
  ASSERT_TRUE(viewer.LoadScheduleFile(File("view.qms")));
  TStringGrid& g = viewer.StringGridScheduleLogShowForm;
  EXPECT_EQ(g.RowCount(), 3);
  for (int r = 1; r <= 2; ++r)
    for (int c = kJobFile; c <= kJobOutput; ++c) EXPECT_EQ(g.Cell(c, r), G().Cell(c, r)) << r << "," << c;
  EXPECT_FALSE(viewer.CheckBoxErrStopFlg.Checked());
  LogShowForm = nullptr;
}

}  // namespace
}  // namespace qm::scheduler::test
