// Screenshots under Xvfb for people to look at: the compile-error viewer, the run-log
// and schedule viewer, the field and messages viewers, the about box, the overview text
// and the password change dialog (build/screens/).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <cstdlib>
#include <string>

#include "platform/rtl/SysUtils.h"
#include "viewers_support.h"

using qm::db::RecordingDriver;
using qm::rtl::Utf8ToCp932;

namespace {

// Takes the pictures in a second process. SavesTheShots deletes the old pictures, starts this same
// test binary again under xvfb-run with QM_VIEWERS_SCREENS_CHILD set and a filter for Shots, then
// checks the child's exit code and that every file in kShots exists. Shots fills one window after
// another from rows given to the driver, text set directly and a written schedule file, and hands
// each to Shoot, which saves the window with ImageMagick's import. The two processes share the
// folder from ScreensDir and the file names in it.
std::string ScreensDir() { return std::string(QM_BINARY_DIR) + "/../screens"; }

// The names must match the ones Shots passes to Shoot. A picture left out here is neither deleted
// before the run nor looked for after it.
const char* const kShots[] = {"err-source-viewer.png", "run-log-viewer.png", "schedule-viewer.png",
                              "field-viewer.png",      "messages-viewer.png", "about-box.png",
                              "overview-text.png",     "password-dialog.png"};

// Keeps events running for at least 700 ms, since showing and painting a window under X takes
// several rounds of events. The 50 ms limit on each call lets the elapsed time be looked at again
// soon.
void Settle() {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 700) QApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Returns whether import ended with 0. The window is shown, raised and left to settle first
// because import copies what the X server has drawn at that moment; it is hidden again so that it
// does not cover the next one. Under the xcb platform winId is the X window number that import
// expects.
bool Shoot(TForm& form, const std::string& name) {
  form.Window()->show();
  form.Window()->raise();
  Settle();
  const std::string cmd = "import -window " + std::to_string(form.Window()->winId()) + " '" + ScreensDir() + "/" +
                          name + "' 2>/dev/null";
  const bool ok = std::system(cmd.c_str()) == 0;
  form.Window()->hide();
  Settle();
  return ok;
}

class ViewersScreens : public ViewersTest {};

TEST_F(ViewersScreens, Shots) {
  // A plain run of all tests stops here; the parent test sets the variable when it starts the
  // child on the virtual display.
  if (!std::getenv("QM_VIEWERS_SCREENS_CHILD")) GTEST_SKIP() << "run by ViewersScreensUnderXvfb";
  qm::ui::DialogScript none;
  DM().ScreenMode = 1;

  // Compile errors of a package body, the third error current.
  TTreeNode* kind = W().TreeViewDB.Items.AddChild(alias_, "Package Body");
  DM().SelectedObjectNode = W().TreeViewDB.Items.AddChild(kind, "PKG_ORDERS");
  const char* source[] = {"PACKAGE BODY PKG_ORDERS IS",
                          "  PROCEDURE ADD_ORDER(P_ID NUMBER) IS",
                          "  BEGIN",
                          "    INSERT INTO ORDERS (ID, CREATED) VALUES (P_ID SYSDATE);",
                          "    -- 注文を登録する",
                          "    COMMIT",
                          "  END ADD_ORDER;",
                          "  FUNCTION COUNT_ORDERS RETURN NUMBER IS",
                          "    N NUMBER;",
                          "  BEGIN",
                          "    SELECT COUNT(*) INTO N FROM ORDER_LIST;",
                          "    RETURN N;",
                          "  END;",
                          "END PKG_ORDERS;"};
  std::vector<std::vector<AnsiString>> rows;
  for (size_t i = 0; i < std::size(source); ++i)
    rows.push_back({Utf8ToCp932(source[i]) + "\n", IntToStr(static_cast<int>(i) + 1)});
  // Queued results are handed out in order, so the source text has to come before the error
  // positions.
  fake_->Queue(RecordingDriver::Rows({"TEXT", "LINE"}, rows));
  fake_->Queue(RecordingDriver::Rows({"LINE", "POSITION", "TEXT"},
                                     {{"4", "52", "PLS-00103: Encountered the symbol \"SYSDATE\""},
                                      {"7", "3", "PLS-00103: Encountered the symbol \"END\""},
                                      {"11", "33", "PL/SQL: ORA-00942: table or view does not exist"},
                                      {"11", "5", "PL/SQL: SQL Statement ignored"}}));
  W().S1Click(nullptr);
  EM().N2.Click();
  EM().N2.Click();
  E().Memo_ErrSourceDataHost.SetFocus();
  EXPECT_TRUE(Shoot(E(), "err-source-viewer.png"));

  // A run log with a failed and an unprocessed job.
  DM().LogViewMode = 1;
  L().FormShow(nullptr);
  TStringList log;
  // The first line describes the whole run, each later one a job. A field is a label with its
  // value in 「」 and ends in "@/"; a semicolon ends the line. "ァ" in the second job's name is 0x83
  // 0x40 in CP932, so its second byte is that of "@".
  log.SetText(Utf8ToCp932(
      "スケジュール開始時間:「2025/03/10 10:00:00」@/スケジュール終了時間:「2025/03/10 10:31:12」@/Version:「Quarrymind 2.2.0.0」@/;\r\n"
      "スケジュール番号:「1」@/ファイル名：「sales.qmf」@/ファイルパス：「/data/」@/保存場所：「/out/sales.xlsx」@/開始時間：「2025/03/10 10:00:00」@/終了時間：「2025/03/10 10:12:40」@/レコード数：「15230」@/ステータス：「正常終了」@/;\r\n"
      "スケジュール番号:「2」@/ファイル名：「在庫ァ集計.qmf」@/ファイルパス：「/data/」@/保存場所：「/out/stock.xlsx」@/開始時間：「2025/03/10 10:12:40」@/終了時間：「2025/03/10 10:12:41」@/レコード数：「」@/ステータス：「ファイルが存在しません。確認してください。 CES_270006」@/;\r\n"
      "スケジュール番号:「3」@/ファイル名：「cleanup.qmf」@/ファイルパス：「/data/」@/保存場所：「」@/開始時間：「2025/03/10 10:12:41」@/終了時間：「2025/03/10 10:12:41」@/レコード数：「」@/ステータス：「未処理」@/;\r\n"));
  L().ReadRunLogLines(log);
  EXPECT_TRUE(Shoot(L(), "run-log-viewer.png"));

  // The same form shows run logs (1) and schedules (2), so the mode is changed before FormShow is
  // called again.
  DM().LogViewMode = 2;
  L().FormShow(nullptr);
  // A job is one line of file name, folder and output file; cleanup.qmf has an empty output. The
  // settings stand after the jobs, between the two marker lines.
  const std::string qms = WriteFile(
      "jobs.qms", Utf8ToCp932("sales.qmf,/data/,/out/sales.xlsx\r\ncleanup.qmf,/data/,\r\n在庫ァ集計.qmf,/data/,/out/stock.xlsx\r\n"
                              " /* ここから下はフォーマット設定です。変更しないでください。*/  \r\n /* ERRCHECK= 1\r\n"
                              " /* ここから上はフォーマット設定です。変更しないでください。*/  \r\n"));
  // The form has just shown the log, so the count is set back before the schedule is loaded.
  L().JobCount = 0;
  L().LoadScheduleFile(qms);
  L().NumberGridRows();
  L().MemoScheduleCnt.SetText(IntToStr(L().JobCount - 1));
  EXPECT_TRUE(Shoot(L(), "schedule-viewer.png"));

  // These rows are tied to the statement's text, not to a place in the queue.
  fake_->When("FROM CUSTOMERS", RecordingDriver::Rows({"ID", "NOTE"}, {{"1", Utf8ToCp932(
      "お客様からのご要望：納品書の書式を変更してほしい。特に合計欄の位置と、消費税の表示を分けること。"
      "次回の打ち合わせで確認する。")}, {"2", "short"}}));
  TQuery& q = DM().Query_Main;
  q.SQL.Add("SELECT ID, NOTE FROM CUSTOMERS");
  q.SetDatabaseName("QmOracle");
  q.Open();
  DM().DataSource_Quarrymind.SetDataSet(&q);
  // Columns count from 0, so 1 is NOTE, the long text the field viewer is to show.
  W().DBGrid.SetSelectedIndex(1);
  W().DBGridDblClick(nullptr);
  // The note is a single long line; wrapping it at the window's width brings all of it into the
  // picture.
  DataShowForm->DBMemo_DataShow.Edit()->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  EXPECT_TRUE(Shoot(*DataShowForm, "field-viewer.png"));
  DataShowForm->Close();
  // Takes back the link made above, so the shared data source no longer refers to the query in the
  // steps that follow.
  DM().DataSource_Quarrymind.SetDataSet(nullptr);

  ShowDataForm->SetCaption(SJ("ＥｒｒＭｅｓｓａｇｅ"));
  ShowDataForm->Memo_Data.SetText("PLS-00103: Encountered the symbol \"SYSDATE\"\r\nPL/SQL: ORA-00942: table or view does not exist");
  EXPECT_TRUE(Shoot(*ShowDataForm, "messages-viewer.png"));

  AboutBox->FormShow(nullptr);
  EXPECT_TRUE(Shoot(*AboutBox, "about-box.png"));
  EXPECT_TRUE(Shoot(*InstructionManualForm, "overview-text.png"));

  TPassWordSetForm passwords(nullptr);
  passwords.FormShow(nullptr);
  passwords.EditOldHinaReadPassWord.SetText("secret");
  passwords.EditNewHinaReadPassWord.SetText("newsecret");
  EXPECT_TRUE(Shoot(passwords, "password-dialog.png"));
}

TEST(ViewersScreensUnderXvfb, SavesTheShots) {
  // Both tools are needed; without either one the test is skipped, not failed.
  if (std::system("command -v xvfb-run >/dev/null && command -v import >/dev/null") != 0) GTEST_SKIP() << "no xvfb";
  const std::string screens = ScreensDir();
  std::system(("mkdir -p '" + screens + "'").c_str());
  // Otherwise a picture left from an earlier run would satisfy the check at the end.
  for (const char* name : kShots) std::remove((screens + "/" + name).c_str());
  char tmpl[] = "/tmp/qm-shots-XXXXXX";
  // mkdtemp makes the folder with access for its owner alone, which Qt expects of XDG_RUNTIME_DIR.
  const std::string run = mkdtemp(tmpl);
  const std::string supp = std::string(QM_SOURCE_DIR) + "/tests/app/xcb_leaks.supp";
  // The binary is named by this process's own number because /proc/self would mean whichever
  // program in the chain opens it. The path stays valid since this process waits in system() until
  // the child is done. The child's output goes to viewers-screens.log beside the pictures.
  const std::string cmd = "XDG_RUNTIME_DIR='" + run + "' QM_VIEWERS_SCREENS_CHILD=1 xvfb-run -a -s '-screen 0 1280x1024x24' " +
                          "env QT_QPA_PLATFORM=xcb LSAN_OPTIONS=suppressions='" + supp + "' /proc/" +
                          std::to_string(getpid()) + "/exe --gtest_filter=ViewersScreens.Shots > '" + screens +
                          "/viewers-screens.log' 2>&1";
  const int rc = std::system(cmd.c_str());
  std::system(("rm -rf '" + run + "'").c_str());
  EXPECT_EQ(rc, 0);
  // The exit code is not enough: a child whose test was skipped also ends with 0.
  for (const char* name : kShots) EXPECT_TRUE(FileExists(screens + "/" + name)) << name;
}

}  // namespace
