// Schedule files: the bytes written, read back into the same grid, ERRCHECK both ways
// and through the hand-off, malformed files, files of odd shapes and at the bounds,
// names, refused cells and lists, and the run-log and schedule viewer reading what is
// written here.
#include <QAbstractItemModel>
#include <QTableView>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "app/ULogShowForm.h"
#include "schedule_support.h"
#include "scheduler/ScheduleFile.h"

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
      // Pieces past the grid's columns are not kept.
      {"a megabyte of commas", "a.qmf,/d/,/o/" + std::string(1 << 20, ',') + "\r\n" + trailer,
       {{"a.qmf", "/d/", "/o/", ""}, {"", "", "", ""}}, false, true},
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
  // The hand-off form removes no blank rows: a fourth piece stays in column 4, and pieces
  // go on to column 10; column 11 holds the row state.
  WriteBytes(File("m.qms"), "a.qmf,/d/,x,y,5,6,7,u,p,q,s,t,13\r\n" + trailer);
  HandOff(File("m.qms"));
  EXPECT_EQ(G().Cell(kJobStart, 1), "y");
  EXPECT_EQ(G().Cell(kJobAlias, 1), "q");
  EXPECT_EQ(G().Cell(kJobState, 1), kStateLoginUnchecked);
  WriteBytes(File("m.qms"), "a.qmf,/d/,x,y\r\n" + trailer);
  HandOff(File("m.qms"));
  EXPECT_EQ(G().Cell(kJobStart, 1), "y");
  // A file that cannot be read: true, the grid as it was, a notice says why.
  notices_.seen.clear();
  EXPECT_TRUE(S().LoadScheduleFile(File("gone.qms")));
  ASSERT_EQ(notices_.seen.size(), 1u);
  EXPECT_EQ(notices_.seen[0].text,
            SJ("スケジュールの読み込みに失敗しました。") + "\r\n" + SJ("ファイルが存在しません：") + File("gone.qms"));
  EXPECT_EQ(G().Cell(kJobStart, 1), "y");
  EXPECT_THROW(HandOff(File("gone.qms")), std::exception);
  EXPECT_EQ(G().Cell(kJobStart, 1), "y");
}

AnsiString Cp932(const std::string& utf8) { return qm::rtl::Utf8ToCp932(utf8); }

// Text of whole CP932 characters, some with the trail bytes "\" and "@", of at least n bytes.
AnsiString LongText(size_t n) {
  const AnsiString unit = SJ("在庫ソ集計ァ") + "x/* ,";
  AnsiString s;
  s.reserve(n + unit.size());
  while (s.size() < n) s += unit.substr(0, unit.size() - 1);  // no comma: one piece
  return s;
}

TEST_F(ScheduleFileTest, ALongLineAndManyRowsLoadAsWritten) {
  // A 1 MB line whose last piece holds the begin marker's text inside a character (after
  // a lead byte): no marker, the piece stays. Then 20,000 rows.
  const AnsiString name = LongText(1 << 20) + ".qmf";
  const AnsiString tail = LongText(1 << 20) + "\x83" + ScheduleBeginMarker();
  std::string bytes = name + ",/d/," + tail + "\r\n";
  constexpr int kRows = 20000;
  for (int i = 0; i < kRows; ++i) bytes += "job" + std::to_string(i) + ".qmf,/d/,\r\n";
  WriteBytes(File("long.qms"), bytes + ScheduleTrailer("0"));
  S().CheckBoxErrStopFlg.SetChecked(true);
  Open(File("long.qms"));
  EXPECT_TRUE(notices_.seen.empty());
  ASSERT_EQ(G().RowCount(), kRows + 3);  // the captions, the jobs and one blank row
  EXPECT_EQ(G().Cell(kJobFile, 1), name);
  EXPECT_EQ(G().Cell(kJobFolder, 1), "/d/");
  EXPECT_EQ(G().Cell(kJobOutput, 1), tail);
  EXPECT_EQ(G().Cell(kJobFile, kRows + 1), "job" + std::to_string(kRows - 1) + ".qmf");
  EXPECT_EQ(G().Cell(kJobNumber, kRows + 1), IntToStr(kRows + 1));
  EXPECT_EQ(G().Cell(kJobState, kRows + 1), kStateLoginUnchecked);
  EXPECT_FALSE(S().CheckBoxErrStopFlg.Checked());

  // Blank lines among many rows are removed, the others keep their order.
  bytes.clear();
  for (int i = 0; i < kRows; ++i) bytes += i % 2 ? "j" + std::to_string(i) + ".qmf,/d/,\r\n" : std::string(",,\r\n");
  WriteBytes(File("blanks.qms"), bytes + ScheduleTrailer("0"));
  EXPECT_FALSE(S().LoadScheduleFile(File("blanks.qms")));
  ASSERT_EQ(G().RowCount(), kRows / 2 + 2);
  EXPECT_EQ(G().Cell(kJobFile, 1), "j1.qmf");
  EXPECT_EQ(G().Cell(kJobFile, kRows / 2), "j" + std::to_string(kRows - 1) + ".qmf");
  EXPECT_EQ(G().Cell(kJobNumber, kRows / 2), IntToStr(kRows / 2));
  EXPECT_EQ(G().Cell(kJobFile, kRows / 2 + 1), "");

  // The run-log viewer reads a record of a 1 MB file name.
  const std::string record = Cp932("スケジュール番号:「1」@/ファイル名：「") + name + Cp932("」@/ファイルパス：「/d/」@/保存場所：「」@/開始時間：「」@/終了時間：「」@/レコード数：「0」@/ステータス：「正常終了」@/;");
  WriteBytes(File("long.log"), Cp932("スケジュール開始時間:「」@/;") + "\r\n" + record + "\r\n");
  TLogShowForm viewer(nullptr);
  LogShowForm = &viewer;
  DM().LogViewMode = 1;
  {
    DialogScript script;
    script.Then(DialogAnswer::Choose(File("long.log")));
    viewer.LogsChe1Click(nullptr);
    EXPECT_EQ(script.Seen().size(), 1u);
  }
  EXPECT_EQ(viewer.StringGridLog.Cell(1, 1), name);
  EXPECT_EQ(viewer.StringGridLog.Cell(7, 1), SJ("正常終了"));
  EXPECT_EQ(viewer.MemoOKCnt.Text(), "1");
  LogShowForm = nullptr;
}

TEST_F(ScheduleFileTest, BlankLinesNeverBecomeRows) {
  // Rows the view is told of while the file is read: each reset of its model.
  QAbstractItemModel* view = S().StringGridSchedule.View()->model();
  int most = 0;
  const QMetaObject::Connection watch =
      QObject::connect(view, &QAbstractItemModel::modelReset, [&] { most = std::max(most, view->rowCount()); });
  std::string bytes = "a.qmf,/d/,\r\n";
  for (int i = 0; i < 20000; ++i) bytes += i % 2 ? "\n" : "\r\n";
  bytes += ",/d/,x\r\nb.qmf,/d/,\r\n";
  WriteBytes(File("blank.qms"), bytes + ScheduleTrailer("1"));
  struct Case {
    const char* how;
    std::vector<AnsiString> files;  // column 1 of the rows, the blank row added included
  } cases[] = {
      {"LoadScheduleFile", {"a.qmf", "b.qmf", ""}},
      // The hand-off form keeps a row without a file name, but no empty line.
      {"hand-off", {"a.qmf", "", "b.qmf", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Rows({{"old.qmf", "/d/", ""}});
    most = 0;
    if (c.how[0] == 'L') EXPECT_FALSE(S().LoadScheduleFile(File("blank.qms")));
    else HandOff(File("blank.qms"));
    std::vector<AnsiString> files;
    for (int r = 1; r < G().RowCount(); ++r) files.push_back(G().Cell(kJobFile, r));
    EXPECT_EQ(files, c.files);
    EXPECT_LE(most, static_cast<int>(c.files.size()) + 1);  // and the captions
  }
  QObject::disconnect(watch);
}

TEST_F(ScheduleFileTest, TheViewerKeepsNoPiecesPastItsColumns) {
  // 100 rows, then a line of 4,000 pieces: what a job line stores (file, folder, output)
  // is kept, nothing after it.
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes += "j" + std::to_string(i) + ".qmf,/d/,\r\n";
  bytes += "wide.qmf,/d/,/o/";
  for (int k = 4; k <= 4000; ++k) bytes += "," + std::to_string(k);
  WriteBytes(File("wide.qms"), bytes + "\r\n" + ScheduleTrailer("0"));
  TLogShowForm viewer(nullptr);
  LogShowForm = &viewer;
  TStringGrid& g = viewer.StringGridScheduleLogShowForm;
  const size_t restrides = g.Restrides();
  ASSERT_TRUE(viewer.LoadScheduleFile(File("wide.qms")));
  EXPECT_EQ(g.RowCount(), 102);
  EXPECT_EQ(g.Cell(1, 100), "j99.qmf");
  const std::vector<AnsiString> wide = {"wide.qmf", "/d/", "/o/"};
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(g.Cell(c, 101), wide[static_cast<size_t>(c - 1)]) << c;
  for (int c : {4, 5, 6, 7, 8, 100, 4000}) EXPECT_EQ(g.Cell(c, 101), "") << c;
  // The rows are laid out anew at most once per column the grid holds, not once per piece.
  EXPECT_LE(g.Restrides() - restrides, 8u);
  LogShowForm = nullptr;
}

TEST_F(ScheduleFileTest, TheViewerListsWhatTheScheduleWindowReads) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<AnsiString> files;  // column 1 of the jobs listed
    bool checked;                   // "エラーで中断" afterwards (it starts off)
  } cases[] = {
      {"an empty line after the end marker", "a.qmf,/d/,/o/a.xlsx\r\nb.qmf,/d/,\r\n" + ScheduleTrailer("1") + "\r\n",
       {"a.qmf", "b.qmf"}, true},
      {"notes after the end marker", "a.qmf,/d/,\r\n" + ScheduleTrailer("1") + "notes\r\nmore\r\n", {"a.qmf"}, true},
      {"no markers: the last two lines are no jobs", "a.qmf,/d/,\r\nb.qmf,/d/,\r\nc.qmf,/d/,\r\nd.qmf,/d/,\r\n",
       {"a.qmf", "b.qmf"}, false},
      // After a lead byte the marker's text is inside a character: no marker.
      {"a marker's text inside a character", "a.qmf,/d/,x\x83" + ScheduleBeginMarker() + "\r\nb.qmf,/d/,\r\n" + ScheduleTrailer("1"),
       {"a.qmf", "b.qmf"}, true},
      {"blank lines and a line without a file name", "a.qmf,/d/,\r\n\r\n,/d/,x\r\nb.qmf,/d/,\r\n" + ScheduleTrailer("0"),
       {"a.qmf", "b.qmf"}, false},
      {"pieces past the output", "a.qmf,/d/,x,y,5,6,7\r\n" + ScheduleTrailer("1"), {"a.qmf"}, true},
  };
  TLogShowForm viewer(nullptr);
  LogShowForm = &viewer;
  DM().LogViewMode = 2;
  TStringGrid& g = viewer.StringGridScheduleLogShowForm;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(File("same.qms"), c.bytes);
    S().CheckBoxErrStopFlg.SetChecked(false);
    EXPECT_FALSE(S().LoadScheduleFile(File("same.qms")));
    std::vector<std::vector<AnsiString>> window = Jobs(kJobStatus);
    window.pop_back();  // the blank row added to
    viewer.CheckBoxErrStopFlg.SetChecked(false);
    {
      DialogScript script;
      script.Then(DialogAnswer::Choose(File("same.qms")));
      viewer.LogsChe1Click(nullptr);
      EXPECT_EQ(script.Seen().size(), 1u);
    }
    std::vector<std::vector<AnsiString>> listed;
    std::vector<AnsiString> files;
    for (int r = 1; r < g.RowCount(); ++r) {
      std::vector<AnsiString> row;
      for (int col = kJobFile; col <= kJobStatus; ++col) row.push_back(g.Cell(col, r));
      listed.push_back(row);
      files.push_back(row[0]);
    }
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(listed, window);
    EXPECT_EQ(viewer.MemoScheduleCnt.Text(), IntToStr(static_cast<int>(c.files.size())));
    EXPECT_EQ(viewer.CheckBoxErrStopFlg.Checked(), c.checked);
    EXPECT_EQ(S().CheckBoxErrStopFlg.Checked(), c.checked);
  }
  LogShowForm = nullptr;
}

// Files that are no schedule file or run log: a folder, a FIFO (no writer: an open that
// waits would hang the test), a device, a file over the size or the line bound, none.
class RefusedFileTest : public ScheduleFileTest {
 protected:
  struct Odd {
    std::string path;
    AnsiString reason;  // the reading's text, the path after it
  };
  std::vector<Odd> OddFiles(const std::string& ext, const char* kindName) {
    const std::string dir = File("odd-" + ext);
    const std::string made = "mkdir -p '" + dir + "/folder." + ext + "' && mkfifo '" + dir + "/fifo." + ext +
                             "' && ln -s /dev/zero '" + dir + "/device." + ext + "' && truncate -s " +
                             std::to_string(kMaxScheduleFileBytes + 1) + " '" + dir + "/big." + ext + "'";
    EXPECT_EQ(std::system(made.c_str()), 0);
    WriteBytes(dir + "/lines." + ext, std::string(static_cast<size_t>(kMaxScheduleFileLines) + 1, '\n'));
    const AnsiString notFile = SJ("ファイルではないため開けません：");
    const AnsiString tooLarge = Cp932(std::string(kindName) + "としては大きすぎるため開けません（上限64MB・1000000行）：");
    return {{dir + "/folder." + ext, notFile},  {dir + "/fifo." + ext, notFile},
            {dir + "/device." + ext, notFile},  {dir + "/big." + ext, tooLarge},
            {dir + "/lines." + ext, tooLarge},  {dir + "/gone." + ext, SJ("ファイルが存在しません：")}};
  }
};

TEST_F(RefusedFileTest, TheScheduleWindowKeepsItsRowsAndSaysWhy) {
  const AnsiString failed = SJ("スケジュールの読み込みに失敗しました。") + "\r\n";
  for (const Odd& odd : OddFiles("qms", "スケジュールファイル")) {
    SCOPED_TRACE(odd.path);
    const AnsiString why = odd.reason + odd.path;
    for (const char* how : {"LoadScheduleFile", "menu", "hand-off"}) {
      SCOPED_TRACE(how);
      // Rows not saved yet, one of them run already.
      Rows({{"kept.qmf", "/d/", "/o/kept.csv"}, {"also.qmf", "/d/", ""}});
      G().SetCell(kJobStatus, 1, SJ("正常終了"));
      G().SetCell(kJobUser, 2, "scott");
      S().CheckBoxErrStopFlg.SetChecked(true);
      const std::vector<std::vector<AnsiString>> before = Jobs(kJobState);
      notices_.seen.clear();
      if (how[0] == 'L') {
        EXPECT_TRUE(S().LoadScheduleFile(odd.path));
      } else if (how[0] == 'm') {
        Open(odd.path);
      } else {
        // The failure goes to the caller (it reads the dialog's starting file, which is
        // none for a file that does not exist as one).
        EXPECT_THROW(HandOff(odd.path), std::exception);
        S().OpenedByHandOff = 0;
      }
      EXPECT_EQ(Jobs(kJobState), before);
      EXPECT_TRUE(S().CheckBoxErrStopFlg.Checked());
      if (how[0] == 'h') {
        EXPECT_TRUE(notices_.seen.empty());
      } else {
        ASSERT_EQ(notices_.seen.size(), 1u);
        EXPECT_EQ(notices_.seen[0].text, failed + why);
        EXPECT_EQ(notices_.seen[0].type, mtError);
      }
    }
  }
  // While a run is active the window's own notices open no box: the status bar says it.
  const std::string fifo = File("odd-qms/fifo.qms");
  S().SetNotifier(nullptr);
  S().RunActive = 1;
  {
    DialogScript none;
    EXPECT_TRUE(S().LoadScheduleFile(fifo));
    EXPECT_TRUE(none.Seen().empty());
  }
  S().RunActive = 0;
  S().SetNotifier(&notices_);
  EXPECT_EQ(S().StatusBar1.SimpleText(), failed + SJ("ファイルではないため開けません：") + fifo);
  EXPECT_EQ(G().Cell(kJobFile, 1), "kept.qmf");
}

TEST_F(RefusedFileTest, TheViewerKeepsItsRowsAndSaysWhy) {
  TLogShowForm viewer(nullptr);
  LogShowForm = &viewer;
  struct Mode {
    int mode;
    const char* ext;
    const char* kindName;
    const char* failed;
    std::string good;
  } modes[] = {
      {1, "log", "ログファイル", "ログファイルの読み込みに失敗しました。",
       Cp932("スケジュール開始時間:「」@/;\r\nスケジュール番号:「1」@/ファイル名：「a.qmf」@/ファイルパス：「/d/」@/保存場所：「」"
             "@/開始時間：「」@/終了時間：「」@/レコード数：「0」@/ステータス：「正常終了」@/;\r\n")},
      {2, "qms", "スケジュールファイル", "スケジュールの読み込みに失敗しました。", "a.qmf,/d/,\r\n" + ScheduleTrailer("1")},
  };
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.ext);
    DM().LogViewMode = m.mode;
    viewer.FormShow(nullptr);
    TStringGrid& g = m.mode == 1 ? viewer.StringGridLog : viewer.StringGridScheduleLogShowForm;
    const std::string good = File(std::string("good.") + m.ext);
    WriteBytes(good, m.good);
    {
      DialogScript script;
      script.Then(DialogAnswer::Choose(good));
      viewer.LogsChe1Click(nullptr);
      ASSERT_EQ(script.Seen().size(), 1u);
    }
    ASSERT_EQ(g.Cell(1, 1), "a.qmf");
    const int rows = g.RowCount();
    const std::vector<AnsiString> boxes = {viewer.MemoScheduleCnt.Text(), viewer.MemoOKCnt.Text()};
    const int jobs = viewer.JobCount;
    for (const Odd& odd : OddFiles(m.ext, m.kindName)) {
      SCOPED_TRACE(odd.path);
      DialogScript script;
      script.Then(DialogAnswer::Choose(odd.path)).Press(DialogButton::Ok);
      viewer.LogsChe1Click(nullptr);
      ASSERT_EQ(script.Seen().size(), 2u);
      EXPECT_EQ(script.Seen()[1].text, qm::rtl::Utf8ToCp932(m.failed) + "\r\n" + odd.reason + odd.path);
      EXPECT_EQ(script.Seen()[1].icon, qm::ui::DialogIcon::Error);
      EXPECT_EQ(g.RowCount(), rows);
      EXPECT_EQ(g.Cell(1, 1), "a.qmf");
      EXPECT_EQ(g.Cell(2, 1), "/d/");
      EXPECT_EQ((std::vector<AnsiString>{viewer.MemoScheduleCnt.Text(), viewer.MemoOKCnt.Text()}), boxes);
      EXPECT_EQ(viewer.JobCount, jobs);
    }
  }
  LogShowForm = nullptr;
}

TEST_F(RefusedFileTest, AFileAtTheBoundsLoadsAndOneOverIsRefused) {
  // A job and the marker lines, then, where the size counts, NUL bytes after the end
  // marker up to the size (read, but no job).
  const std::string jobs = "a.qmf,/d/,\r\n" + ScheduleTrailer("1");
  const int64_t bytes = kMaxScheduleFileBytes;
  const size_t lines = static_cast<size_t>(kMaxScheduleFileLines);
  struct Case {
    const char* what;
    std::string text;
    int64_t size;  // the file made this long, or 0
    bool loads;
  } cases[] = {
      {"at the size bound", jobs, bytes, true},
      {"a byte over it", jobs, bytes + 1, false},
      {"at the line bound", std::string(lines - 4, '\n') + jobs, 0, true},
      {"a line over it", std::string(lines - 3, '\n') + jobs, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = File("bound.qms");
    WriteBytes(path, c.text);
    if (c.size) {
      ASSERT_EQ(truncate(path.c_str(), c.size), 0);
    }
    Rows({{"kept.qmf", "/d/", ""}});
    S().CheckBoxErrStopFlg.SetChecked(false);
    notices_.seen.clear();
    EXPECT_EQ(S().LoadScheduleFile(path), !c.loads);
    EXPECT_EQ(S().CheckBoxErrStopFlg.Checked(), c.loads);
    if (c.loads) {
      EXPECT_TRUE(notices_.seen.empty());
      EXPECT_EQ(G().RowCount(), 3);
      EXPECT_EQ(G().Cell(kJobFile, 1), "a.qmf");
    } else {
      ASSERT_EQ(notices_.seen.size(), 1u);
      EXPECT_NE(notices_.seen[0].text.find(SJ("大きすぎるため開けません")), AnsiString::npos);
      EXPECT_EQ(G().Cell(kJobFile, 1), "kept.qmf");
    }
  }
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

TEST_F(ScheduleFileTest, AListTheReaderWouldRefuseIsNotSaved) {
  // Two jobs whose lines and the marker lines come to the size bound: what the bound
  // counts is what a save writes (a file of that size loads, see the bounds test).
  const size_t room = static_cast<size_t>(kMaxScheduleFileBytes) - ScheduleTrailer("1").size() - 2 * 12;
  const AnsiString second(room - room / 2, 'y');
  Rows({{"a.qmf", "/d/", AnsiString(room / 2, 'x')}, {"b.qmf", "/d/", second}});
  {
    TStringList lines;
    ScheduleFileLines(G(), true, lines);
    EXPECT_EQ(ScheduleFileBoundsError(lines), "");
    EXPECT_EQ(lines.Text().size(), static_cast<size_t>(kMaxScheduleFileBytes));
  }
  // A byte more: refused before the dialog, in a box, or in the status bar while a run is
  // active.
  G().SetCell(kJobOutput, 2, second + "y");
  const AnsiString refused = SJ("スケジュールの保存に失敗しました。") + "\r\n" +
                             SJ("スケジュールファイルとしては大きすぎるため保存できません（上限64MB・1000000行、"
                                "このスケジュールは5行・67108865バイト）");
  notices_.seen.clear();
  {
    DialogScript none;
    S().N3Click(nullptr);
    EXPECT_TRUE(none.Seen().empty());
  }
  ASSERT_EQ(notices_.seen.size(), 1u);
  EXPECT_EQ(notices_.seen[0].text, refused);
  EXPECT_EQ(notices_.seen[0].type, mtError);
  S().SetNotifier(nullptr);
  S().RunActive = 1;
  {
    DialogScript none;
    S().N3Click(nullptr);
    EXPECT_TRUE(none.Seen().empty());
  }
  S().RunActive = 0;
  S().SetNotifier(&notices_);
  EXPECT_EQ(S().StatusBar1.SimpleText(), refused);

  // As many job lines as the line bound leaves room for beside the marker lines, then one
  // more (a file of 1,000,000 lines without markers lists 999,998). A save writes a line
  // per saved row and the three marker lines; the lines of that many rows are made here
  // as a save makes them, without a grid of a million rows.
  JobGrid grid;
  grid.SetRowCount(3);
  grid.SetCell(kJobFile, 1, "a");
  grid.SetCell(kJobFile, 2, "a");
  TStringList two;
  ScheduleFileLines(grid, true, two);
  ASSERT_EQ(two.Count(), 5);
  TStringList lines;
  for (int r = 0; r < kMaxScheduleFileLines - 3; ++r) lines.Add(two[0]);
  for (int i = 2; i < two.Count(); ++i) lines.Add(two[i]);
  EXPECT_EQ(ScheduleFileBoundsError(lines), "");
  lines.Insert(0, two[0]);
  EXPECT_NE(ScheduleFileBoundsError(lines).find(SJ("このスケジュールは1000001行")), AnsiString::npos);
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
