// What the window shows while a run holds the loop: each job's row drawn as running
// from its first moment and the step it is at in the status bar, as painted; and a run
// log that could not be written, said in the status bar.
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QWindow>
#include <QWidget>
#include <cctype>
#include <string>
#include <vector>

#include "run_engine_support.h"

namespace qm::scheduler::test {
namespace {

class RunProgress : public RunEngineTest {
 protected:
  void SetUp() override {
    RunEngineTest::SetUp();
    Use("QmTestSqlite");
    if (HasFatalFailure()) return;
    src_ = Table("progress", "id INTEGER, name VARCHAR(20)");
    Exec("INSERT INTO " + src_ + " VALUES (1, 'a'), (2, 'b'), (3, 'c')");
  }
  AnsiString src_;
};

TEST_F(RunProgress, EachJobIsDrawnRunningWithItsStepFromItsFirstMoment) {
  SetRows({{"export.qmf", Out("e.csv"), Export("SELECT id, name FROM " + src_ + " ORDER BY id")},
           {"update.qmf", "", Statement("UPDATE " + src_ + " SET name = 'z' WHERE id = 3")}});
  ShowExposed();
  PaintRecorder rec(S());
  RunNow(false);
  ASSERT_EQ(Status(1), SJ("正常終了"));
  ASSERT_EQ(Status(2), SJ("正常終了"));
  auto names = [&rec](int i, const char* file) {
    return i >= 0 && rec.paints[static_cast<size_t>(i)].text.find(AnsiString("<") + file + ">") != AnsiString::npos;
  };
  // Row 1: prepared, counted, opened, written, each painted before it runs.
  const int prepared = rec.Find(SJ("スケジュール準備中…"));
  ASSERT_GE(prepared, 0) << "nothing was painted as the first job began";
  EXPECT_EQ(rec.paints[static_cast<size_t>(prepared)].lime, "1");
  EXPECT_EQ(rec.paints[static_cast<size_t>(prepared)].memo2, "1");
  const int counting = rec.Find(SJ("CSVExportﾃﾞｰﾀ件数取得中…"), prepared);
  const int opening = rec.Find(SJ("CSVExportﾃﾞｰﾀ抽出中… [3件]"), counting);
  const int writing = rec.Find(SJ("CSVExportﾃﾞｰﾀ作成中… ["), opening);
  for (int i : {prepared, counting, opening, writing}) EXPECT_TRUE(names(i, "export.qmf")) << i;
  EXPECT_GT(counting, prepared);
  EXPECT_GT(opening, counting);
  EXPECT_GT(writing, opening);
  for (int i : {counting, opening}) {
    ASSERT_GE(i, 0);
    EXPECT_EQ(rec.paints[static_cast<size_t>(i)].lime, "1");
  }
  // Row 2: its own row and its step.
  const int statement = rec.Find(SJ("SQL実行中…"), writing);
  ASSERT_GE(statement, 0);
  EXPECT_TRUE(names(statement, "update.qmf"));
  EXPECT_EQ(rec.paints[static_cast<size_t>(statement)].lime, "2");
  EXPECT_EQ(rec.paints[static_cast<size_t>(statement)].memo2, "2");
}

TEST_F(RunProgress, ARunLogThatCannotBeWrittenIsSaidInTheStatusBar) {
  SetRows({{"update.qmf", "", Statement("UPDATE " + src_ + " SET name = 'y' WHERE id = 1")}});
  // No log folder, no installation folder, and a current directory that is gone: no
  // place takes the log (whoever runs the test).
  S().LogFileDir = dir_ + "/nolog/";
  S().InstallDir = dir_ + "/noinstall/";
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  const std::string gone = dir_ + "/gone";
  Mkdir("gone");
  ASSERT_EQ(chdir(gone.c_str()), 0);
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  RunNow(false);
  ASSERT_EQ(chdir(here), 0);
  EXPECT_EQ(Status(1), SJ("正常終了"));
  EXPECT_EQ(S().LastRunLogPath, "");
  const AnsiString bar = S().StatusBar1.SimpleText();
  const AnsiString summary = SJ("スケジュール終了〔エラー件数 0〕");
  EXPECT_EQ(bar.substr(0, summary.size()), summary);
  EXPECT_NE(bar.find(SJ("ログファイルを作成できませんでした：")), AnsiString::npos) << bar;
  EXPECT_NE(bar.find("QMFLog"), AnsiString::npos) << "the last place tried is named: " << bar;
  EXPECT_EQ(bar.find('\n'), AnsiString::npos);
}

}  // namespace
}  // namespace qm::scheduler::test
