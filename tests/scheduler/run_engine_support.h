// Runs of the job list against a real data source: session files of jobs written into
// a private folder, rows with their logins, and a run started through the timer on
// the fake clock.
#pragma once
#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QWindow>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/UCSVSettingForm.h"
#include "platform/db/DBTables.h"
#include "schedule_support.h"
#include "session/PasswordBlock.h"
#include "scheduler/USaveDBParamSetForm.h"
#include "session/UDataModule_Code1.h"

namespace qm::scheduler::test {

inline std::string Cp(const std::string& utf8) { return qm::rtl::Utf8ToCp932(utf8); }

struct JobFile {
  std::string kind;                                  // PROCFLG
  std::vector<std::string> statement;                // lines, UTF-8
  std::vector<std::pair<std::string, std::string>> keys;  // further settings, UTF-8
  std::string outputRead, outputWrite;               // plain QWORD, TWORD
  std::vector<std::string> columns = {};             // column lines' fields joined by "@", UTF-8
};

// Every paint of the status bar during a run: its text and the rows drawn lime then.
class PaintRecorder : public QObject {
 public:
  explicit PaintRecorder(TScheduleForm& form) : form_(form) { form.StatusBar1.Widget()->installEventFilter(this); }
  ~PaintRecorder() override { form_.StatusBar1.Widget()->removeEventFilter(this); }
  struct Paint {
    AnsiString text, lime, memo2;
  };
  std::vector<Paint> paints;

  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::Paint || form_.RunActive != 1) return false;
    Paint p{form_.StatusBar1.SimpleText(), "", form_.Memo2.Text()};
    for (int r = 1; r < form_.JobRows.RowCount(); ++r) {
      uint32_t background = 0;
      if (form_.StringGridSchedule.OnCellColor(1, r, background) && background == kRowLime) p.lime += IntToStr(r);
    }
    paints.push_back(p);
    return false;
  }
  // The first paint whose text starts with prefix, at or after from; -1 when none.
  int Find(const AnsiString& prefix, int from = 0) const {
    for (int i = from; i < static_cast<int>(paints.size()); ++i)
      if (paints[static_cast<size_t>(i)].text.compare(0, prefix.size(), prefix) == 0) return i;
    return -1;
  }

 private:
  TScheduleForm& form_;
};

class RunEngineTest : public ScheduleTest {
 protected:
  void SetUp() override {
    ScheduleTest::SetUp();
    S().LogFileDir = dir_ + "/logs/";
    S().InstallDir = dir_ + "/install/";
    Mkdir("logs");
    Mkdir("install");
    Mkdir("jobs");
    Mkdir("out");
  }
  void TearDown() override {
    S().Database1.Close();
    for (auto it = cleanup_.rbegin(); it != cleanup_.rend(); ++it) {
      try {
        Exec(*it);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "cleanup " << *it << ": " << e.what();
      }
    }
    ScheduleTest::TearDown();
  }
  void Mkdir(const std::string& sub) {
    const std::string cmd = "mkdir -p '" + dir_ + "/" + sub + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  // The data source the jobs use; the servers' test login.
  void Use(const std::string& alias) {
    ForceUtf8Locale();
    const char* ini = std::getenv("ODBCINI");
    if (!ini || !*ini) GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
    alias_ = alias;
    const char* user = std::getenv("QM_TEST_DB_USER");
    const char* pass = std::getenv("QM_TEST_DB_PASSWORD");
    user_ = alias == "QmTestSqlite" ? "" : user ? user : "qmtest";
    password_ = alias == "QmTestSqlite" ? "" : pass ? pass : "qmtest-pass";
    driver_ = S().Session_Quarrymind.GetAliasDriverName(alias);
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
  std::vector<AnsiString> Select(const AnsiString& sql) {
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
  // A table of this test, dropped at the end.
  AnsiString Table(const std::string& stem, const AnsiString& columns) {
    const AnsiString name = "qmrun_" + stem;
    try {
      Exec("DROP TABLE " + name);
    } catch (const std::exception&) {
    }
    Exec("CREATE TABLE " + name + " (" + columns + ")");
    cleanup_.push_back("DROP TABLE " + name);
    return name;
  }

  // Writes jobs/<name> as the session writer does; the folder of the jobs.
  std::string WriteJob(const std::string& name, const JobFile& j) {
    const TDataModule_Code1 code;
    qm::session::SessionPasswords plain;
    plain.outputRead = j.outputRead;
    plain.outputWrite = j.outputWrite;
    const qm::session::StoredPasswordBlock block = qm::session::BuildPasswordBlock(code, plain, code.PasswordSeedOffsets());
    std::string s;
    for (const std::string& line : j.statement) s += Cp(line) + "\r\n";
    s += " \r\n";
    s += Cp(" /* ここから下はフォーマット設定です。変更しないでください。*/  ") + "\r\n";
    auto key = [&s](const std::string& k, const std::string& v) { s += " /* " + k + "= " + Cp(v) + " \r\n"; };
    key("PROCFLG", j.kind);
    key("DATABASE", driver_);
    key("DBNAME", alias_);
    key("USER_NAME", user_);
    s += " /* PASSWORD= " + block.lines[0] + " \r\n";
    for (const auto& [k, v] : j.keys) key(k, v);
    s += " /* QWORD= " + block.lines[2] + " \r\n";
    s += " /* KWORD= " + block.lines[1] + " \r\n";
    s += " /* TWORD= " + block.lines[3] + " \r\n";
    key("KCBKEY", "0");
    key("SETTING", "0");
    for (const std::string& c : j.columns) s += " /* " + Cp(c) + "  */ \r\n";
    s += " /* MAKEDATE= " + block.makeDate + " \r\n";
    key("VERSION", "2.2.0.0");
    s += Cp(" /* ここから上はフォーマット設定です。変更しないでください。*/  ") + "\r\n";
    WriteBytes(File("jobs/" + name), s);
    return dir_ + "/jobs/";
  }
  // A CSV export job of one query.
  JobFile Export(const std::string& sql, const std::string& sep = ",", bool header = true) {
    return {"2", {sql}, {{"CSVSEPCHAR", sep}, {"CSVTREAT", "0"}, {"CSVCOLNAME", header ? "TRUE" : "FALSE"}}, "", ""};
  }
  JobFile Import(const std::string& table, const std::string& file, const std::string& sep = ",",
                 const std::string& treat = "0", bool header = false) {
    return {"3",
            {table},
            {{"CSVTABLENAME", table},
             {"CSVFILENAME", file},
             {"CSVSEPCHAR", sep},
             {"CSVTREAT", treat},
             {"CSVCOLNAME", header ? "TRUE" : "FALSE"}},
            "",
            ""};
  }
  JobFile Statement(const std::string& sql) { return {"0", {sql}, {}, "", ""}; }
  // An Excel job of the statement: its items, named, from row 4, column B, on.
  JobFile Book(const std::string& sql, int items) {
    JobFile j{"1",
              {sql},
              {{"DATAFASTCOL", "2"},
               {"DATAFASTROW", "4"},
               {"KOUMOKUNAME", "TRUE"},
               {"MAKEDATEFLG", "FALSE"},
               {"TITLEFLG", "FALSE"},
               {"SHEETFLG", "FALSE"},
               {"TITLEBACKCOLOR", "15"},
               {"TITLEFONTCOLOR", "1"}},
              "",
              "",
              {}};
    j.columns.assign(static_cast<size_t>(items), "@@@@@@@@");
    return j;
  }

  struct Row {
    std::string name;  // session file in jobs/ (written before) or any name
    std::string output;
    JobFile job;
    bool write = true;
  };
  // The grid's rows, each with this test's login checked.
  void SetRows(const std::vector<Row>& rows) {
    std::vector<std::vector<AnsiString>> cells;
    for (const Row& r : rows) {
      const std::string folder = r.write ? WriteJob(r.name, r.job) : dir_ + "/jobs/";
      cells.push_back({r.name, folder, r.output});
    }
    Rows(cells);
    for (int r = 1; r <= static_cast<int>(rows.size()); ++r) {
      G().SetCell(kJobUser, r, user_);
      G().SetCell(kJobPassword, r, password_);
      G().SetCell(kJobAlias, r, alias_);
      G().SetCell(kJobState, r, "");
    }
  }
  // Arms the list for the clock's minute and lets the timer's first tick run it.
  void RunNow(bool stopOnError) {
    S().CheckBoxErrStopFlg.SetChecked(stopOnError);
    S().StopOnError = stopOnError ? 1 : 0;
    const TDateTime now = clock_.Now();
    Start(std::stoi(FormatDateTime("yyyy", now)), std::stoi(FormatDateTime("mm", now)),
          std::stoi(FormatDateTime("dd", now)), std::stoi(FormatDateTime("hh", now)),
          std::stoi(FormatDateTime("nn", now)));
    S().Button_ExecClick(nullptr);
    ASSERT_EQ(S().ScheduleArmed, 1);
    clock_.Advance(S().Timer1.Interval());
    S().Timer1Timer(nullptr);
    EXPECT_EQ(S().ScheduleArmed, 0);
    EXPECT_EQ(S().RunActive, 0);
  }
  // The window shown and mapped, so that what the run paints is painted.
  void ShowExposed() {
    S().Show();
    for (int i = 0; i < 50 && !S().Window()->windowHandle()->isExposed(); ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(S().Window()->windowHandle()->isExposed());
  }
  AnsiString Status(int r) { return G().Cell(kJobStatus, r); }
  AnsiString Count(int r) { return G().Cell(kJobCount, r); }
  std::string Out(const std::string& name) const { return dir_ + "/out/" + name; }
  // The log files written into the log folder.
  int LogCount() const {
    const std::string cmd = "ls '" + dir_ + "/logs' | grep -c '\\.log$' > '" + dir_ + "/count.txt'";
    [[maybe_unused]] int rc = std::system(cmd.c_str());
    return std::stoi("0" + ReadBytes(dir_ + "/count.txt"));
  }
  // The login box of a save, answered with the test's data source and login.
  void AnswerConnection() {
    const AnsiString alias = alias_, user = user_, password = password_;
    WhenModal(*SaveDBParamSetForm, [alias, user, password] {
      TSaveDBParamSetForm& f = *SaveDBParamSetForm;
      f.ComboBox_DBName.SetItemIndex(f.ComboBox_DBName.Items.IndexOf(alias));
      f.ComboBox_DBNameChange(nullptr);
      f.EditUserName.SetText(user);
      f.EditPassWord.SetText(password);
      f.Button_Ok.Click();
    });
  }
  // The CSV options of a save: "," and, as asked, the header line.
  void AnswerCsv(bool header) {
    WhenModal(*CSVSettingForm, [header] {
      TCSVSettingForm& f = *CSVSettingForm;
      f.RadioButton1.SetChecked(true);
      f.ComboBox_Format.SetItemIndex(0);
      f.CheckBox_Title.SetChecked(header);
      f.ComboBox_DataFormat.SetItemIndex(0);
      f.Button_OKClick(nullptr);
    });
  }

  std::string alias_, user_, password_, driver_;
  std::vector<AnsiString> cleanup_;
};

// A server test that saves sessions from the main window: the CSV settings and login
// windows and the code module the saves use, made on the data source of the test.
class WindowSaveTest : public RunEngineTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    RunEngineTest::SetUp();
    Use(GetParam());
    if (HasFatalFailure()) return;
    csv_ = std::make_unique<TCSVSettingForm>(nullptr);
    CSVSettingForm = csv_.get();
    param_ = std::make_unique<TSaveDBParamSetForm>(nullptr);
    SaveDBParamSetForm = param_.get();
    code_ = std::make_unique<TDataModule_Code1>();
    DataModule_Code1 = code_.get();
    pg_ = Is("QmTestPg");
  }
  void TearDown() override {
    DataModule_Code1 = nullptr;
    SaveDBParamSetForm = nullptr;
    CSVSettingForm = nullptr;
    code_.reset();
    param_.reset();
    csv_.reset();
    RunEngineTest::TearDown();
  }
  // The data source's node in the tree, as the statement's data source.
  TTreeNode* AddAliasNode() {
    TTreeNode* node = W().TreeViewDB.Items.Add(nullptr, alias_);
    DM().CurrentDatabaseNode = node;
    DM().ReadAliasDriverName(node);
    return node;
  }

  std::unique_ptr<TCSVSettingForm> csv_;
  std::unique_ptr<TSaveDBParamSetForm> param_;
  std::unique_ptr<TDataModule_Code1> code_;
  bool pg_ = false;
};

}  // namespace qm::scheduler::test
