#pragma once
// What the CSV and schedule benchmarks share: the main window and the windows its CSV
// commands reach, offscreen with a private registry; the options dialog answered as a
// user would; a job row run by the schedule window's timer; psql runs; timing and file
// checks.
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Forms.h"
#include "app/UCSVSettingForm.h"
#include "app/UQuarrymind.h"
#include "core/UDataModule_Quarrymind.h"
#include "excel/UExcelSettingForm.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "scheduler/JobGrid.h"
#include "scheduler/USaveDBParamSetForm.h"
#include "scheduler/UScheduleForm.h"

namespace csvbench {

// 1,000,000 rows of five columns, as the fetch benchmark reads them.
inline const char* kSourceTable = "qmbench_csv_src";
inline const char* kSourceRows =
    "SELECT g AS id, 'name-' || g AS name, (g % 100000) / 100.0 AS amount, "
    "timestamp '2024-01-01' + g * interval '1 second' AS made, md5(g::text) AS note "
    "FROM generate_series(1, 1000000) AS g";
constexpr long kRows = 1000000;

inline double Seconds(const std::function<void()>& work) {
  const auto t0 = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

[[noreturn]] inline void Fail(const std::string& bench, const std::string& why) {
  std::fprintf(stderr, "bench %s: %s\n", bench.c_str(), why.c_str());
  std::exit(1);
}

// psql -c command on the benchmark database; false when it failed.
inline bool Psql(const std::string& command) {
  const char* port = std::getenv("QM_PG_PORT");
  const char* user = std::getenv("QM_TEST_DB_USER");
  const char* db = std::getenv("QM_TEST_DB_NAME");
  const char* password = std::getenv("QM_TEST_DB_PASSWORD");
  const pid_t pid = fork();
  if (pid == 0) {
    if (password) setenv("PGPASSWORD", password, 1);
    execlp("psql", "psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p", port ? port : "55432", "-U",
           user ? user : "qmtest", "-d", db ? db : "qmtest", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline long CountLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  long n = 0;
  std::string line;
  while (std::getline(in, line)) ++n;
  return n;
}

// The main window with its data module, schedule window and options dialog.
class Windows {
 public:
  Windows() {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ForceUtf8Locale();
    char tmpl[] = "/tmp/qm-bench-XXXXXX";
    dir_ = mkdtemp(tmpl);
    setenv("QUARRYMIND_REGISTRY_DIR", dir_.c_str(), 1);
    main_ = std::make_unique<TQuarrymind>(nullptr);
    Quarrymind = main_.get();
    main_->DoCreate();
    dm_ = std::make_unique<TDataModule_Quarrymind>(nullptr);
    DataModule_Quarrymind = dm_.get();
    dm_->DoCreate();
    schedule_ = std::make_unique<TScheduleForm>(nullptr);
    ScheduleForm = schedule_.get();
    csv_ = std::make_unique<TCSVSettingForm>(nullptr);
    CSVSettingForm = csv_.get();
    main_->DBGrid.SetDataSource(&dm_->DataSource_Quarrymind);
    main_->SetBounds(0, 0, 983, 715);
    main_->Widget()->show();
    QApplication::processEvents();
  }
  ~Windows() {
    main_->DBGrid.SetDataSource(nullptr);
    main_->TreeViewDB.Items.Clear();
    csv_.reset();
    schedule_.reset();
    dm_.reset();
    main_.reset();
    std::string cmd = "rm -rf '" + dir_ + "'";
    [[maybe_unused]] int rc = std::system(cmd.c_str());
  }
  TQuarrymind& W() { return *main_; }
  TDataModule_Quarrymind& DM() { return *dm_; }
  const std::string& Dir() const { return dir_; }

  // The alias node of the tree, connected and current.
  TTreeNode* Connect(const AnsiString& alias) {
    TTreeNode* node = main_->TreeViewDB.Items.Add(nullptr, alias);
    dm_->CurrentDatabaseNode = node;
    dm_->ReadAliasDriverName(node);
    return node;
  }

  // The options dialog answered with the comma separator, the header box and, for an
  // import, null insert.
  void AnswerOptions(bool header) {
    QTimer::singleShot(0, [header] {
      TCSVSettingForm& f = *CSVSettingForm;
      static_cast<QAbstractButton*>(f.RadioButton1.Widget())->click();
      f.ComboBox_Format.SetItemIndex(0);
      f.CheckBox_Title.SetChecked(header);
      f.ComboBox_DataFormat.SetItemIndex(0);
      static_cast<QAbstractButton*>(f.Button_OK.Widget())->click();
    });
  }

 private:
  std::string dir_;
  std::unique_ptr<TQuarrymind> main_;
  std::unique_ptr<TDataModule_Quarrymind> dm_;
  std::unique_ptr<TScheduleForm> schedule_;
  std::unique_ptr<TCSVSettingForm> csv_;
};

// The query's rows shown in the main window's grid, as a user's run of it leaves them.
inline void ShowResult(Windows& w, const AnsiString& alias, const AnsiString& query) {
  TDataModule_Quarrymind& dm = w.DM();
  dm.Query_Main.Close();
  dm.Query_Main.SQL.Clear();
  dm.Query_Main.SQL.Add(query);
  dm.Query_Main.SetDatabaseName(alias);
  dm.DataSource_Quarrymind.SetDataSet(&dm.Query_Main);
  dm.Query_Main.Open();
  w.W().EditTblViewName.SetText(SJ("ＳＱＬ実行データ"));
}

// The CSV command on the shown result as a user gives it (comma and header, then the
// file name, and OK to the notice on values that do not come back where one is due);
// fails the benchmark unless all rows went out.
inline void ExportShown(Windows& w, const std::string& path, long rows, const std::string& bench,
                        bool notice = false) {
  qm::ui::DialogScript script;
  script.Then(qm::ui::DialogAnswer::Choose(path));
  if (notice) script.Press(qm::ui::DialogButton::Ok);
  w.AnswerOptions(true);
  w.W().CSV1Click(nullptr);
  if (w.W().StatusBar1.SimpleText() != SJ("CSVExportﾃﾞｰﾀ作成 [") + std::to_string(rows) + "]")
    Fail(bench, "export ended with: " + qm::rtl::Cp932ToUtf8(w.W().StatusBar1.SimpleText()));
}

// The main window's export of query's rows to path as a user makes it: the rows shown,
// then the CSV command with comma and header (and OK to the notice where one is due);
// fails the benchmark unless every row went out.
inline void ExportLikeAUser(Windows& w, const AnsiString& alias, const AnsiString& query, const std::string& path,
                            const std::string& bench, bool notice = false) {
  ShowResult(w, alias, query);
  ExportShown(w, path, kRows, bench, notice);
  w.DM().Query_Main.Close();
}

// The schedule window's list as one job row (the session file in folder, its output, the
// alias and the servers' test login, or the login named), armed for this minute and run
// by the timer's due tick as the window runs it; the time of the tick, which is the time
// of the run.
inline double RunOneJobRow(TScheduleForm& sf, const AnsiString& file, const AnsiString& folder, const AnsiString& output,
                           const AnsiString& alias, const std::string& bench, const char* login = nullptr) {
  using namespace qm::scheduler;
  const char* user = login ? login : std::getenv("QM_TEST_DB_USER");
  const char* password = std::getenv("QM_TEST_DB_PASSWORD");
  JobGrid& g = sf.JobRows;
  g.SetRowCount(2);
  g.SetCell(kJobFile, 1, file);
  g.SetCell(kJobFolder, 1, folder);
  g.SetCell(kJobOutput, 1, output);
  g.SetCell(kJobUser, 1, user ? user : "qmtest");
  g.SetCell(kJobPassword, 1, password ? password : "qmtest-pass");
  g.SetCell(kJobAlias, 1, alias);
  g.SetCell(kJobState, 1, "");
  g.SetCell(kJobStatus, 1, "");
  g.SetCell(kJobCount, 1, "");
  const TDateTime now = ::Now();
  sf.EditFirstYear.SetText(FormatDateTime("yyyy", now));
  sf.EditFirstMonth.SetText(FormatDateTime("mm", now));
  sf.EditFirstDay.SetText(FormatDateTime("dd", now));
  sf.EditFirstHour.SetText(FormatDateTime("hh", now));
  sf.EditFirstMinute.SetText(FormatDateTime("nn", now));
  sf.Button_ExecClick(nullptr);
  if (sf.ScheduleArmed != 1) Fail(bench, "the schedule was not armed");
  return Seconds([&] { sf.Timer1Timer(nullptr); });
}

// Runs action once form runs its modal loop; the benchmark fails when it never does.
inline void WhenModal(const char* bench, TForm& form, std::function<void()> action, int tries = 0) {
  QTimer::singleShot(tries ? 10 : 0, [bench, &form, action, tries] {
    if (form.Modal()) action();
    else if (tries < 3000) WhenModal(bench, form, action, tries + 1);
    else Fail(bench, "a window was never shown");
  });
}

// The statement a user types and saves as a job with the main window's CSV export job
// command: the options with comma and header, the file name, then the connection (the
// save reads the settings window's state and asks for the connection in its dialog:
// ExcelSettingForm and SaveDBParamSetForm must stand).
inline void SaveExportJob(Windows& w, const AnsiString& alias, const AnsiString& statement, const std::string& path,
                          const char* bench) {
  TDataModule_Quarrymind& dm = w.DM();
  w.W().Memo_SQL->SetText(statement);
  dm.AnalyzeSelect();
  dm.SqlTextState = 2;
  const char* user = std::getenv("QM_TEST_DB_USER");
  const char* password = std::getenv("QM_TEST_DB_PASSWORD");
  w.AnswerOptions(true);
  qm::ui::DialogScript script;
  script.Then(qm::ui::DialogAnswer::Choose(AnsiString(path)));
  WhenModal(bench, *SaveDBParamSetForm, [alias, user, password] {
    TSaveDBParamSetForm& f = *SaveDBParamSetForm;
    f.ComboBox_DBName.SetItemIndex(f.ComboBox_DBName.Items.IndexOf(alias));
    f.ComboBox_DBNameChange(nullptr);
    f.EditUserName.SetText(user ? user : "qmtest");
    f.EditPassWord.SetText(password ? password : "qmtest-pass");
    f.Button_Ok.Click();
  });
  w.W().CSV3Click(nullptr);
  if (!std::filesystem::exists(path)) Fail(bench, "the main window saved no session file");
}

// The schedule window as a job's run in a child finds it: the Excel settings window it
// reads made, the window created and shown, its run log in w's folder.
class ScheduleWindow {
 public:
  explicit ScheduleWindow(Windows& w) : excel_(std::make_unique<TExcelSettingForm>(nullptr)), sf_(*ScheduleForm) {
    ExcelSettingForm = excel_.get();
    sf_.FormCreate(nullptr);
    sf_.LogFileDir = w.Dir() + "/";
    sf_.Show();
    QApplication::processEvents();
  }
  ~ScheduleWindow() {
    sf_.Database1.Close();
    ExcelSettingForm = nullptr;
  }
  ScheduleWindow(const ScheduleWindow&) = delete;
  ScheduleWindow& operator=(const ScheduleWindow&) = delete;
  TScheduleForm& Form() { return sf_; }

 private:
  std::unique_ptr<TExcelSettingForm> excel_;
  TScheduleForm& sf_;
};

// Whether two files hold the same bytes.
inline bool SameBytes(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  std::vector<char> ba(1 << 20), bb(1 << 20);
  for (;;) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    const std::streamsize na = fa.gcount(), nb = fb.gcount();
    if (na != nb || std::memcmp(ba.data(), bb.data(), static_cast<size_t>(na)) != 0) return false;
    if (na == 0) return true;
  }
}

// Runs this benchmark's program again as a child with the given arguments; what it
// printed. Fails the benchmark, naming what, unless the child ended well.
inline std::string RunChild(const std::string& bench, const std::vector<std::string>& args, const std::string& what) {
  int fds[2];
  if (pipe(fds) != 0) Fail(bench, "pipe failed");
  const std::string name = "bench_" + bench;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv{const_cast<char*>(name.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(bench, "the child run of " + what + " failed");
  return out;
}

// This process's peak resident memory (VmHWM) in kB: what a child process measures of
// itself, without the pages it shared with its parent before exec.
inline long PeakKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// The window's connection to alias closed and opened again (a server process that has
// just started, as a job's first statement meets).
inline void Reconnect(const char* bench, const AnsiString& alias) {
  TSession* session = TSession::Find("SessionDB");
  TDatabase* db = session ? session->FindDatabase(alias) : nullptr;
  if (!db) Fail(bench, "the window holds no database for " + alias);
  db->Close();
  session->OpenDatabase(alias);
}

// Runs sql on the alias through the session the windows use.
inline void Exec(const AnsiString& alias, const AnsiString& sql) {
  TQuery q;
  q.SetSessionName("SessionDB");
  q.SetDatabaseName(alias);
  q.ParamCheck = false;
  q.SQL.Add(sql);
  q.ExecSQL();
}

inline AnsiString Value(const AnsiString& alias, const AnsiString& sql) {
  TQuery q;
  q.SetSessionName("SessionDB");
  q.SetDatabaseName(alias);
  q.ParamCheck = false;
  q.SQL.Add(sql);
  q.Open();
  return q.Eof() ? AnsiString() : q.Fields[0].AsString();
}

// The source table, made once.
inline void EnsureSource(const AnsiString& alias) {
  if (Value(alias, AnsiString("SELECT COUNT(*) FROM pg_tables WHERE tablename = '") + kSourceTable + "'") == "1" &&
      Value(alias, AnsiString("SELECT COUNT(*) FROM ") + kSourceTable) == std::to_string(kRows))
    return;
  Exec(alias, AnsiString("DROP TABLE IF EXISTS ") + kSourceTable);
  Exec(alias, AnsiString("CREATE TABLE ") + kSourceTable + " AS " + kSourceRows);
  Exec(alias, AnsiString("ALTER TABLE ") + kSourceTable + " ADD PRIMARY KEY (id)");
  Exec(alias, AnsiString("ANALYZE ") + kSourceTable);
}

}  // namespace csvbench
