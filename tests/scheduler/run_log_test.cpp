// Run logs: the bytes of a run with a failed row and rows left unprocessed, the places
// a log falls back to, two runs in one second, and the run-log viewer reading the file,
// statuses of any text included.
#include <unistd.h>

#include "app/ULogShowForm.h"
#include "schedule_support.h"

namespace qm::scheduler::test {
namespace {

// Writes run logs from a grid of job rows and checks them byte by byte, then loads them into the
// viewer form and compares its cells with the grid. The fixture gives each test its own log and
// installation folders and a fixed clock, which decides the file name. StoppedRun fills the grid
// and Expected holds the log that grid must give, so the two have to change together. The
// round-trip tests build their own rows to cover values that clash with the log's separators.
class RunLogTest : public ScheduleTest {
 protected:
  void SetUp() override {
    ScheduleTest::SetUp();
    S().LogFileDir = dir_ + "/logs/";
    S().InstallDir = dir_ + "/install/";
    // The folders must exist before a test writes: the fallback test tells a present folder from a
    // missing one, and changes into cwd to catch logs written to the current directory.
    std::system(("mkdir -p '" + dir_ + "/logs' '" + dir_ + "/install' '" + dir_ + "/cwd'").c_str());
    // The file name comes from this time, not from the run's own: 10:31:12 gives
    // 2025_03_10_10_31_12.log although StoppedRun ends at 10:12:41.
    clock_.Set(2025, 3, 10, 10, 31, 12);
  }
  // A run of four rows stopped at row 2: row 1 done, row 2 failed, rows 3 and 4 not run.
  void StoppedRun() {
    const AnsiString stop = "2025/03/10 10:12:41";
    // The "ァ" in the second name ends in the byte of "@" in CP932. No "/" follows it, so Expected
    // has this name unescaped under the plain caption.
    Rows({{"sales.qmf", "/data/", "/out/sales.xlsx"},
          {SJ("在庫ァ集計.qmf"), "/data/", "/out/stock.xlsx"},
          {"cleanup.qmf", "/data/", ""},
          {"load.qmf", "/data/", "/in/a.csv"}});
    // Start, end, record count and status of each row. The padding before 15230 is deliberate,
    // since the log must hold the count without it, and the line break in row 2's status forces
    // the escaped form of that field.
    const char* cells[4][4] = {{"2025/03/10 10:00:00", "2025/03/10 10:12:40", "  15230", "正常終了"},
                               {"2025/03/10 10:12:40", "2025/03/10 10:12:41", "", "ファイルが存在しません。確認してください。\r\n CES_270006"},
                               {"2025/03/10 10:12:41", "2025/03/10 10:12:41", "", "未処理"},
                               {"2025/03/10 10:12:41", "2025/03/10 10:12:41", "", "未処理"}};
    // The four columns are adjacent from kJobStart on, and grid row 0 is the heading, so cells[0]
    // lands in row 1. The literals are UTF-8 while the grid holds CP932.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) G().SetCell(kJobStart + c, r + 1, qm::rtl::Utf8ToCp932(cells[r][c]));
    G().SetCell(kJobState, 2, "1");
    // A password is set so that the exact comparison with Expected also shows that it stays out of
    // the log.
    G().SetCell(kJobPassword, 1, "tiger");
    S().RunStartTime = "2025/03/10 10:00:00";
    S().RunEndTime = stop;
  }
  // One header record and four job records, each ending "@/;" and CR LF. Only row 2's status has
  // the escaped caption, its line break written as %0D%0A.
  static std::string Expected() {
    return qm::rtl::Utf8ToCp932(
        "スケジュール開始時間:「2025/03/10 10:00:00」@/スケジュール終了時間:「2025/03/10 10:12:41」@/Version:「Quarrymind 2.2.0.0」@/;\r\n"
        "スケジュール番号:「1」@/ファイル名：「sales.qmf」@/ファイルパス：「/data/」@/保存場所：「/out/sales.xlsx」@/開始時間：「2025/03/10 10:00:00」@/終了時間：「2025/03/10 10:12:40」@/レコード数：「15230」@/ステータス：「正常終了」@/;\r\n"
        "スケジュール番号:「2」@/ファイル名：「在庫ァ集計.qmf」@/ファイルパス：「/data/」@/保存場所：「/out/stock.xlsx」@/開始時間：「2025/03/10 10:12:40」@/終了時間：「2025/03/10 10:12:41」@/レコード数：「」@/ステータス（%符号化）：「ファイルが存在しません。確認してください。%0D%0A CES_270006」@/;\r\n"
        "スケジュール番号:「3」@/ファイル名：「cleanup.qmf」@/ファイルパス：「/data/」@/保存場所：「」@/開始時間：「2025/03/10 10:12:41」@/終了時間：「2025/03/10 10:12:41」@/レコード数：「」@/ステータス：「未処理」@/;\r\n"
        "スケジュール番号:「4」@/ファイル名：「load.qmf」@/ファイルパス：「/data/」@/保存場所：「/in/a.csv」@/開始時間：「2025/03/10 10:12:41」@/終了時間：「2025/03/10 10:12:41」@/レコード数：「」@/ステータス：「未処理」@/;\r\n");
  }
};

TEST_F(RunLogTest, BytesOfAStoppedRun) {
  StoppedRun();
  EXPECT_EQ(S().WriteRunLog(), 0);
  EXPECT_EQ(S().LastRunLogPath, dir_ + "/logs/2025_03_10_10_31_12.log");
  EXPECT_EQ(ReadBytes(S().LastRunLogPath), Expected());
  // The lines kept in memory match the file: the header and four rows.
  EXPECT_EQ(S().RunLogLines.Count(), 5);
}

TEST_F(RunLogTest, TwoRunsInOneSecondKeepBothLogs) {
  StoppedRun();
  ASSERT_EQ(S().WriteRunLog(), 0);
  const std::string first = S().LastRunLogPath;
  // Changes the header but not the clock, so the second log wants the same name while its bytes
  // differ. That lets the checks below tell an untouched first file from an overwritten one.
  S().RunEndTime = "2025/03/10 10:31:12";
  ASSERT_EQ(S().WriteRunLog(), 0);
  EXPECT_EQ(S().LastRunLogPath, dir_ + "/logs/2025_03_10_10_31_12_2.log");
  EXPECT_EQ(ReadBytes(first), Expected());
  EXPECT_NE(ReadBytes(S().LastRunLogPath), Expected());
  // The suffix goes on counting past names already taken: none, _2, _3.
  ASSERT_EQ(S().WriteRunLog(), 0);
  EXPECT_EQ(S().LastRunLogPath, dir_ + "/logs/2025_03_10_10_31_12_3.log");
}

TEST_F(RunLogTest, FallsBackToTheInstallationFolderThenTheCurrentDirectory) {
  StoppedRun();
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir((dir_ + "/cwd").c_str()), 0);
  // The order of the cases matters, because files from earlier ones stay. The second case leaves a
  // log in install, so the third gets _2 there; the fourth leaves one in the current directory, so
  // the fifth gets _2 as well.
  struct Case {
    const char* what;
    std::string logDir, installDir;
    std::string written;  // relative to the current directory when it does not begin "/"
  } cases[] = {
      {"log folder", dir_ + "/logs/", dir_ + "/install/", dir_ + "/logs/2025_03_10_10_31_12.log"},
      {"log folder gone", dir_ + "/gone/", dir_ + "/install/", dir_ + "/install/2025_03_10_10_31_12.log"},
      {"log folder not writable", "/proc/", dir_ + "/install/", dir_ + "/install/2025_03_10_10_31_12_2.log"},
      {"both gone", dir_ + "/gone/", dir_ + "/gone2/", "QMFLog2025_03_10_10_31_12.log"},
      {"no setting", "", "", "QMFLog2025_03_10_10_31_12_2.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    S().LogFileDir = c.logDir;
    S().InstallDir = c.installDir;
    EXPECT_EQ(S().WriteRunLog(), 0);
    EXPECT_EQ(S().LastRunLogPath, c.written);
    // A relative path resolves against cwd, which is still the current directory here.
    EXPECT_EQ(ReadBytes(c.written), Expected());
  }
  // Nowhere writable: result 1, no exception, no file.
  ASSERT_EQ(chdir("/proc"), 0);
  // All three places now refuse a new file, the current directory included. An empty
  // LastRunLogPath is what tells the caller that no log exists.
  S().LogFileDir = "/proc/";
  S().InstallDir = "/sys/";
  EXPECT_EQ(S().WriteRunLog(), 1);
  EXPECT_EQ(S().LastRunLogPath, "");
  // The current directory belongs to the whole process, so later tests would otherwise run in
  // /proc.
  ASSERT_EQ(chdir(here), 0);
}

TEST_F(RunLogTest, TheViewerReadsTheLog) {
  StoppedRun();
  ASSERT_EQ(S().WriteRunLog(), 0);
  TLogShowForm viewer(nullptr);
  LogShowForm = &viewer;
  TStringList lines;
  lines.LoadFromFile(S().LastRunLogPath);
  viewer.ReadRunLogLines(lines);
  TStringGrid& g = viewer.StringGridLog;
  // The header record gets no row of its own: five rows are the grid's heading and four jobs.
  ASSERT_EQ(g.RowCount(), 5);
  for (int r = 1; r <= 4; ++r) {
    EXPECT_EQ(g.Cell(0, r), IntToStr(r));
    // Stops at the end time because the count differs by its padding: the job grid holds "  15230"
    // and the viewer "15230", checked separately below.
    for (int c = kJobFile; c <= kJobEnd; ++c) EXPECT_EQ(g.Cell(c, r), G().Cell(c, r)) << r << "," << c;
  }
  EXPECT_EQ(g.Cell(6, 1), "15230");
  EXPECT_EQ(g.Cell(7, 2), SJ("ファイルが存在しません。確認してください。") + "\r\n CES_270006");
  EXPECT_EQ(viewer.MemoScheduleCnt.Text(), "4");
  EXPECT_EQ(viewer.MemoOKCnt.Text(), "1");
  EXPECT_EQ(viewer.MemoErrCnt.Text(), "1");
  // Rows not run are counted apart from errors, so 1 done, 1 failed and 2 not run add up to the 4
  // scheduled.
  EXPECT_EQ(viewer.MemoMishori.Text(), "2");
  // The global points at a local form, so it is cleared before that form is destroyed.
  LogShowForm = nullptr;
}

// A status is escaped only if it holds CR, LF or the bytes "@/", and the caption then says so.
// Within an escaped value "%" becomes %25, so a literal "%0A" is written %250A and reads back as
// "%0A", not as a line break. A "/" is escaped only straight after an "@" byte: in "a@\r\n/b" it
// stays, as %0D%0A already parts the two.
TEST_F(RunLogTest, EveryStatusReadsBackAsItWasWritten) {
  struct Case {
    const char* what;
    AnsiString status;
    std::string written;  // the status field as the log holds it
  } cases[] = {
      {"a line break before \"/\"", "a@\r\n/b", SJ("ステータス（%符号化）：「") + "a@%0D%0A/b" + SJ("」")},
      {"the separator itself", "a@/b", SJ("ステータス（%符号化）：「") + "a@%2Fb" + SJ("」")},
      {"the record's end", SJ("失敗@/;") + "\r\n" + SJ("次"), SJ("ステータス（%符号化）：「失敗@%2F;%0D%0A次」")},
      {"CR and LF alone, percent signs", "100%\rdone\n%0A", SJ("ステータス（%符号化）：「") + "100%25%0Ddone%0A%250A" + SJ("」")},
      {"a break at the end", SJ("エラー") + "\r\n", SJ("ステータス（%符号化）：「エラー%0D%0A」")},
      // "ソ" and "表" end in the byte of "\", "　" in that of "@".
      {"trail bytes", SJ("ソ表　/") + "\r\n", SJ("ステータス（%符号化）：「ソ表　%2F%0D%0A」")},
      {"no break: as it stands", SJ("50%の「値」@ /x"), SJ("ステータス：「50%の「値」@ /x」")},
      {"normal", SJ("正常終了"), SJ("ステータス：「正常終了」")},
      {"empty", "", SJ("ステータス：「」")},
  };
  // Times and count stay blank in every row, which gives the check below one fixed text to find
  // just before the status field.
  Rows(std::vector<std::vector<AnsiString>>(std::size(cases), {"job.qmf", "/data/", ""}));
  for (size_t i = 0; i < std::size(cases); ++i) G().SetCell(kJobStatus, static_cast<int>(i) + 1, cases[i].status);
  ASSERT_EQ(S().WriteRunLog(), 0);
  TStringList lines;
  lines.LoadFromFile(S().LastRunLogPath);
  ASSERT_EQ(lines.Count(), static_cast<int>(std::size(cases)) + 1);  // one line per record
  TLogShowForm viewer(nullptr);
  LogShowForm = &viewer;
  viewer.ReadRunLogLines(lines);
  TStringGrid& g = viewer.StringGridLog;
  ASSERT_EQ(g.RowCount(), static_cast<int>(std::size(cases)) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const AnsiString& line = lines[static_cast<int>(i) + 1];
    // Index 0 is the header, so case i is on line i + 1. The cut leaves the status field and the
    // record's end.
    EXPECT_EQ(line.substr(line.find(SJ("」@/レコード数：「」@/")) + SJ("」@/レコード数：「」@/").size()), c.written + "@/;");
    EXPECT_EQ(g.Cell(7, static_cast<int>(i) + 1), c.status);
    EXPECT_EQ(g.Cell(1, static_cast<int>(i) + 1), "job.qmf");
  }
  EXPECT_EQ(viewer.MemoOKCnt.Text(), "1");
  // Everything but the one normal status counts as an error here, the empty status included: 8 of
  // the 9 cases.
  EXPECT_EQ(viewer.MemoErrCnt.Text(), IntToStr(static_cast<int>(std::size(cases)) - 1));

  // A log of an earlier run, its status under the plain caption, reads as it stands,
  // percent signs and all.
  const std::string old =
      qm::rtl::Utf8ToCp932("スケジュール開始時間:「」@/;\r\nスケジュール番号:「1」@/ファイル名：「a.qmf」@/ファイルパス：「/d/」@/"
                           "保存場所：「」@/開始時間：「」@/終了時間：「」@/レコード数：「」@/ステータス：「a%0D%0Ab%2F」@/;\r\n");
  lines.SetText(old);
  // Reads into the same viewer again, so row 1 shows the old log's status only if the second read
  // replaces the first one's rows.
  viewer.ReadRunLogLines(lines);
  EXPECT_EQ(g.Cell(7, 1), "a%0D%0Ab%2F");
  LogShowForm = nullptr;
}

// The escaping rule is applied field by field: one record can mix plain and escaped captions, and
// the viewer must decode only the latter.
TEST_F(RunLogTest, EveryFieldReadsBackAsItWasWritten) {
  struct Case {
    const char* what;
    std::vector<AnsiString> cells;  // columns 1 to 7
    std::string field;              // what the log holds for the case's odd column
  } cases[] = {
      {"a folder ending \"@/\"", {"a.qmf", "/data/x@/", "/out/a.csv", "", "", "1", SJ("正常終了")},
       SJ("ファイルパス（%符号化）：「/data/x@%2F」")},
      {"a file name with the record's end", {"b@/;.qmf", "/d/", "", "", "", "", SJ("正常終了")},
       SJ("ファイル名（%符号化）：「b@%2F;.qmf」")},
      {"an output with a line break and a percent sign", {"c.qmf", "/d/", "/o/100%\r\n@/x", "", "", "", "x"},
       SJ("保存場所（%符号化）：「/o/100%25%0D%0A@%2Fx」")},
      // "ァ" ends in the byte of "@": escaped as well, and read back whole.
      {"a trail byte before \"/\"", {SJ("ァ/.qmf"), "/d/", "", "", "", "", SJ("正常終了")},
       SJ("ファイル名（%符号化）：「ァ%2F.qmf」")},
      {"times and a count", {"e.qmf", "/d/", "", "10@/00", "11@/00", "2@/", SJ("正常終了")},
       SJ("レコード数（%符号化）：「2@%2F」")},
      {"brackets and \"@\" alone stay as they are", {SJ("「f」@.qmf"), "/d@ /", "", "", "", "", SJ("正常終了")},
       SJ("ファイル名：「「f」@.qmf」")},
      // A value cut after a lead byte: the lone byte takes the first byte of "」" (0x81)
      // as its trail when the field is read by characters.
      {"values ending in a lone lead byte",
       {AnsiString("g.qmf") + "\x82", AnsiString("/d/") + "\x81", AnsiString("/o/\r\n") + "\xE0", "",
        AnsiString("11:00") + "\x9F", "", SJ("正常終了")},
       SJ("ファイル名：「") + "g.qmf" + "\x82" + SJ("」")},
      {"a status ending in a lone lead byte, the record's last field",
       {"h.qmf", "/d/", "", "", "", "", SJ("エラー") + "\xFC"}, SJ("ステータス：「エラー") + "\xFC" + SJ("」")},
  };
  Rows(std::vector<std::vector<AnsiString>>(std::size(cases), {"", "", ""}));
  // Overwrites the blank rows with all seven columns; cells[0] belongs to kJobFile, hence the
  // subtraction.
  for (size_t i = 0; i < std::size(cases); ++i)
    for (int c = kJobFile; c <= kJobStatus; ++c)
      G().SetCell(c, static_cast<int>(i) + 1, cases[i].cells[static_cast<size_t>(c - kJobFile)]);
  ASSERT_EQ(S().WriteRunLog(), 0);
  TStringList lines;
  lines.LoadFromFile(S().LastRunLogPath);
  ASSERT_EQ(lines.Count(), static_cast<int>(std::size(cases)) + 1);
  TLogShowForm viewer(nullptr);
  LogShowForm = &viewer;
  viewer.ReadRunLogLines(lines);
  TStringGrid& g = viewer.StringGridLog;
  ASSERT_EQ(g.RowCount(), static_cast<int>(std::size(cases)) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const int r = static_cast<int>(i) + 1;
    // The "@/" on both sides makes this match a whole field, caption included, so a value escaped
    // without need or cut short fails.
    EXPECT_NE(lines[r].find("@/" + c.field + "@/"), AnsiString::npos) << lines[r];
    EXPECT_EQ(g.Cell(0, r), IntToStr(r));
    // Covers the columns the field text does not, such as the start "10@/00" and end "11@/00" in
    // the case that looks only at the count.
    for (int col = kJobFile; col <= kJobStatus; ++col) EXPECT_EQ(g.Cell(col, r), G().Cell(col, r)) << col;
  }
  EXPECT_EQ(viewer.MemoOKCnt.Text(), "6");
  // The two errors are the statuses "x" and the one ending in a lone lead byte; the other six
  // cases are normal.
  EXPECT_EQ(viewer.MemoErrCnt.Text(), "2");

  // Fields of a log written before, under their plain captions, read as they stand.
  lines.SetText(qm::rtl::Utf8ToCp932(
      "スケジュール開始時間:「」@/;\r\nスケジュール番号:「1」@/ファイル名：「a%2F.qmf」@/ファイルパス：「/d%0A/」@/"
      "保存場所：「%25」@/開始時間：「」@/終了時間：「」@/レコード数：「」@/ステータス：「正常終了」@/;\r\n"));
  // The plain caption alone decides: "%25" must stay three characters and not turn into "%".
  viewer.ReadRunLogLines(lines);
  EXPECT_EQ(g.Cell(1, 1), "a%2F.qmf");
  EXPECT_EQ(g.Cell(2, 1), "/d%0A/");
  EXPECT_EQ(g.Cell(3, 1), "%25");
  LogShowForm = nullptr;
}

}  // namespace
}  // namespace qm::scheduler::test
