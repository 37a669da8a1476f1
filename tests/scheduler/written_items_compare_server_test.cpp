// The query built from a statement's items, along each path that builds one, against the
// user's statement run alone: the main window's Excel output, the Excel job saved with
// the Excel window's save (設定の保存(Excel)) as the scheduler reads and builds it, and the
// Excel window's CSV save as its job sends it. Generated select lists (operators with
// and without blanks, unary minus, negative literals, concatenation, nesting, comments,
// a CASE over lines, typed literals, MariaDB's select modifiers, quoted aliases, ORDER BY
// an alias) and SHOW statements; every text is run by the engine's own client (psql,
// mariadb), and each built query must give the rows of the user's statement. Against
// PostgreSQL and MariaDB.
#include <QApplication>
#include <QMainWindow>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "app/UCSVSettingForm.h"
#include "run_engine_support.h"
#include "scheduler/USaveDBParamSetForm.h"
#include "session/SessionFileLines.h"
#include "shell_support.h"

namespace qm::scheduler::test {
namespace {

using qm::ui::DialogAnswer;
using qm::ui::DialogButton;
using qm::ui::DialogScript;

// Select lists made of the pieces users write, in several forms each.
class StatementMaker {
 public:
  StatementMaker(bool pg, std::string table) : pg_(pg), t_(std::move(table)), random_(20261217u) {}

  std::string Select() {
    const int items = Pick(1, 5);
    std::string sql = Pick({"SELECT", "select", "Select"});
    sql += Modifiers();
    // The first item is id: the rows are ordered by it, by position or by its alias.
    const std::string alias = Alias(0);
    sql += " id" + alias;
    for (int k = 1; k <= items; ++k) sql += Separator() + Expression() + Alias(k);
    sql += Pick({" ", "\n", "  \n "}) + "FROM " + t_;
    if (Pick(0, 3) == 0) sql += Pick({" WHERE a - -1 > -100", "\nWHERE -a < 100", " WHERE id>-1"});
    sql += Pick({" ", "\n"}) + "ORDER BY " + (alias.empty() || Pick(0, 1) == 0 ? std::string("1") : OrderName(alias));
    return sql;
  }

  std::string Show() {
    if (pg_) return Pick({"SHOW DateStyle", "show TimeZone", "SHOW server_version_num", "SHOW search_path"});
    return Pick({"SHOW TABLES LIKE 'qmrun_cmp%'", "show variables like 'sql_mode'", "SHOW COLUMNS FROM " + t_});
  }

 private:
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
  std::string Pick(std::initializer_list<std::string> of) {
    auto it = of.begin();
    std::advance(it, Pick(0, static_cast<int>(of.size()) - 1));
    return *it;
  }
  std::string Cased(std::string w) {
    switch (Pick(0, 2)) {
      case 0:
        return w;
      case 1:
        for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return w;
      default:
        for (size_t i = 0; i < w.size(); i += 2) w[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(w[i])));
        return w;
    }
  }

  std::string Modifiers() {
    if (pg_) return Pick(0, 3) == 0 ? " " + Cased(Pick({"DISTINCT", "ALL"})) : std::string();
    if (Pick(0, 2) == 0) return "";
    std::vector<std::string> words;
    const auto maybe = [&](std::initializer_list<std::string> one) {
      if (Pick(0, 1)) words.push_back(Pick(one));
    };
    maybe({"ALL", "DISTINCT", "DISTINCTROW"});
    maybe({"HIGH_PRIORITY"});
    maybe({"STRAIGHT_JOIN"});
    maybe({"SQL_SMALL_RESULT", "SQL_BIG_RESULT"});
    maybe({"SQL_BUFFER_RESULT"});
    maybe({"SQL_CACHE", "SQL_NO_CACHE"});
    maybe({"SQL_CALC_FOUND_ROWS"});
    if (words.empty()) words.push_back("SQL_NO_CACHE");
    std::shuffle(words.begin(), words.end(), random_);
    std::string out;
    for (const std::string& w : words) out += Pick({" ", "  ", "\n ", " /* m */ "}) + Cased(w);
    return out;
  }

  std::string Separator() { return Pick({", ", ",", " ,", ",\n  ", ", /* c, d */ ", ",\n"}); }

  std::string Expression() {
    const std::vector<std::string> both = {
        "a + b", "a+b", "a +b", "id - -1", "id - - 1", "-a - -b", "-a- -b", "a * -1", "-(a)", "- a", "-1", "- 1",
        "-2.5", "(a + b) * 2", "((a - b))*-2", "a % 3", "COALESCE(a, -(b))", "ABS(-(a - b))", "GREATEST(a, b, - -id)",
        "a /* c */ + b", "a/**/-b", "a + b -- note\n", "CASE\nWHEN a > 0 THEN 'p' ELSE 'n' END",
        "CASE a WHEN 2 THEN -1\nELSE - -a END", "case when a<b then-1 else+1 end", "a > b", "a <> -b",
        "TIMESTAMP '2024-01-02 03:04:05'", "ts", "v", "(SELECT -MIN(a) FROM " + t_ + ")", "a\n  - b",
    };
    const std::vector<std::string> pg = {"'v' || -id", "v || 'x'", "v||'-'||a", "(a||'-')||b", "id::text || 'k'",
                                         "-id::int", "DATE '2024-02-28' + 1", "E'a\\'b' || v"};
    const std::vector<std::string> maria = {"CONCAT('v', -id)", "CONCAT(v,'-',a)", "id--1", "id --1", "a # c\n+ b",
                                            "a -- c\n- b", "'2024-02-28' + INTERVAL 1 DAY", "a DIV 2", "'a\\'b'"};
    const std::vector<std::string>& own = pg_ ? pg : maria;
    const size_t i = static_cast<size_t>(Pick(0, static_cast<int>(both.size() + own.size()) - 1));
    return i < both.size() ? both[i] : own[i - both.size()];
  }

  // An alias of item k, in one of the forms the engine takes; none at times.
  std::string Alias(int k) {
    const std::string n = std::to_string(k);
    switch (Pick(0, 4)) {
      case 0:
        return "";
      case 1:
        return " AS x" + n;
      case 2:
        return Pick({" AS ", " as ", "\n AS "}) + (pg_ ? "\"K" + n + "\"" : Pick({"'x" + n + "'", "`K" + n + "`", "\"q" + n + "\""}));
      case 3:
        return pg_ ? " \"Mixed" + n + "\"" : " `Mixed" + n + "`";
      default:
        return " y" + n;
    }
  }
  // How ORDER BY names the alias (a MariaDB text would be a constant).
  std::string OrderName(const std::string& alias) {
    std::string name = alias.substr(alias.find_last_of(" \n") + 1);
    if (!pg_ && (name[0] == '\'' || name[0] == '"')) name = "`" + name.substr(1, name.size() - 2) + "`";
    return name;
  }

  bool pg_;
  std::string t_;
  std::mt19937 random_;
};

class WrittenItemsCompare : public WindowSaveTest {
 protected:
  void SetUp() override {
    WindowSaveTest::SetUp();
    if (HasFatalFailure()) return;
    node_ = AddAliasNode();
    DM().LineBreak = "\r\n";
    W().PageControl_Quarrymind.SetActivePage(&W().TabSheetSQL);
    QApplication::setActiveWindow(W().Window());
    QApplication::processEvents();
  }
  void TearDown() override {
    DM().Query_Main.Close();
    WindowSaveTest::TearDown();
  }
  TExcelSettingForm& X() { return *excel_; }

  // The statement typed in the SQL tab and run by its run command.
  void RunInTab(const std::string& sql) {
    AnsiString pane = sql;
    for (size_t at = 0; (at = pane.find('\n', at)) != AnsiString::npos; at += 2) pane.replace(at, 1, "\r\n");
    W().Memo_SQL->SetText(pane);
    W().Memo_SQL->Model().Modified = true;
    QApplication::setActiveWindow(W().Window());
    DialogScript none;
    W().SpeedButton11Click(nullptr);
    EXPECT_TRUE(none.Seen().empty()) << sql << ": " << (none.Seen().empty() ? AnsiString() : none.Seen()[0].text);
  }
  // What the Excel command does before it shows its window.
  void OpenExcelWindow() {
    X().ClearExcelGrid();
    X().ClearPivotGrid();
    X().LoadItemsFromAnalysis();
    X().SyncPivotGrid();
    X().EditFastCol.SetText("1");
    X().EditFastRow.SetText("1");
    X().CheckBoxKoumokuName.SetChecked(true);
  }
  // The Excel window's save of the mode ("1" Excel, "3" CSV) into jobs/name.
  bool Save(const char* mode, const std::string& name) {
    const std::string path = dir_ + "/jobs/" + name;
    DialogScript script;
    if (std::string(mode) == "3") {
      script.Press(DialogButton::Yes);
      AnswerCsv(true);
    }
    script.Then(DialogAnswer::Choose(path));
    AnswerConnection();
    return DM().SaveSessionFile(mode) == 0 && FileExists(path);
  }
  // The saved file as the scheduler reads and analyses a job's.
  bool ReadAsJob(const std::string& name) {
    TScheduleForm& sf = S();
    sf.JobRows.SetRowCount(2);
    sf.JobRows.SetCell(qm::scheduler::kJobUser, 1, user_);
    sf.JobRows.SetCell(qm::scheduler::kJobPassword, 1, password_);
    sf.RunRow = 1;
    sf.RunActive = 0;
    sf.ParamSetResult = 0;
    sf.JobFileLines.Clear();
    for (const AnsiString& l : qm::session::SessionFileLines::Load(dir_ + "/jobs/" + name).text) sf.JobFileLines.Add(l);
    AnsiString error = "unset";
    sf.LoadSessionText(error);
    if (!error.empty()) return false;
    sf.AnalyzeSelect();
    return true;
  }
  // The query the saved Excel job builds and sends.
  std::string ExcelJobText(const std::string& name) {
    if (!ReadAsJob(name)) return "<unread>";
    TScheduleForm& sf = S();
    sf.Query_Excel_Out.SetSessionName("SessionDB");
    sf.Query_Excel_Out.SetDatabaseName(alias_);
    sf.LoadItemsFromAnalysis();
    sf.BuildOutputQuery();
    return sf.Query_Excel_Out.SQL.Text();
  }
  // The query the saved CSV job sends.
  std::string CsvJobText(const std::string& name) {
    if (!ReadAsJob(name)) return "<unread>";
    S().OpenAnalyzedSelect();
    return S().Query1.SQL.Text();
  }

  // Each text's rows as the engine's client gives them, in one run of the client.
  std::vector<std::vector<std::string>> ClientResults(const std::vector<std::string>& texts) {
    const auto env = shelltest::Env;
    const std::string file = dir_ + "/compare.sql";
    {
      std::ofstream out(file, std::ios::binary);
      for (size_t i = 0; i < texts.size(); ++i) {
        out << (pg_ ? "\\echo @@" + std::to_string(i) + "\n" : "SELECT '@@" + std::to_string(i) + "';\n");
        out << texts[i] << "\n;\n";
      }
      out << (pg_ ? "\\echo @@end\n" : "SELECT '@@end';\n");
    }
    setenv("PGPASSWORD", env("QM_TEST_DB_PASSWORD").c_str(), 1);
    setenv("MYSQL_PWD", env("QM_TEST_DB_PASSWORD").c_str(), 1);
    const std::string cmd =
        pg_ ? "psql -X -At -F '|' -h 127.0.0.1 -p " + env("QM_PG_PORT") + " -U " + env("QM_TEST_DB_USER") + " -d " +
                  env("QM_TEST_DB_NAME") + " -f '" + file + "' 2>/dev/null"
            : "mariadb --no-defaults --batch --raw -N --force -h 127.0.0.1 -P " + env("QM_MARIA_PORT") + " -u " +
                  env("QM_TEST_DB_USER") + " " + env("QM_TEST_DB_NAME") + " < '" + file + "' 2>/dev/null";
    std::vector<std::vector<std::string>> results(texts.size());
    std::istringstream in(shelltest::Output(cmd));
    long at = -1;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("@@", 0) == 0) {
        at = line == "@@end" ? -1 : std::stol(line.substr(2));
        continue;
      }
      if (at >= 0 && static_cast<size_t>(at) < results.size()) results[static_cast<size_t>(at)].push_back(line);
    }
    return results;
  }

  TTreeNode* node_ = nullptr;
};

TEST_P(WrittenItemsCompare, EveryBuiltQueryGivesTheRowsOfTheUsersStatement) {
  const std::string t = std::string(Table("cmp", pg_ ? "id INTEGER, a INTEGER, b INTEGER, v VARCHAR(10), ts TIMESTAMP"
                                                     : "id INTEGER, a INTEGER, b INTEGER, v VARCHAR(10), ts DATETIME"));
  Exec("INSERT INTO " + t + " VALUES (1, 2, -3, 'x', '2024-01-02 03:04:05'), (2, -5, 7, 'yy', '2024-02-29 00:00:00'), "
       "(3, 0, 1, 'z z', '2023-12-31 23:59:59'), (4, 10, -10, 'w', '2024-06-01 12:00:00')");
  StatementMaker maker(pg_, t);
  constexpr int kSelects = 500, kShows = 12;
  std::vector<std::string> statements;
  for (int i = 0; i < kSelects; ++i) statements.push_back(maker.Select());
  for (int i = 0; i < kShows; ++i) statements.push_back(maker.Show());
  // The user's statement alone, then what each path sends for it.
  constexpr const char* kPaths[] = {"the window's Excel output", "the saved Excel job", "the Excel window's CSV save"};
  std::vector<std::string> texts;
  for (size_t i = 0; i < statements.size(); ++i) {
    const std::string& sql = statements[i];
    const bool show = i >= kSelects;
    RunInTab(sql);
    DM().Query_Main.Close();
    OpenExcelWindow();
    X().BuildOutputQuery();
    texts.push_back(sql);
    texts.push_back(DM().Query_Excel_Out.SQL.Text());
    const std::string n = std::to_string(i);
    texts.push_back(Save("1", "xl" + n + ".qmf") ? ExcelJobText("xl" + n + ".qmf") : "<not saved>");
    // A SHOW has no CSV save of its items: the CSV job runs what an export runs.
    texts.push_back(show ? sql : Save("3", "csv" + n + ".qmf") ? CsvJobText("csv" + n + ".qmf") : "<not saved>");
  }
  const std::vector<std::vector<std::string>> results = ClientResults(texts);
  int same = 0, total = 0;
  for (size_t i = 0; i < statements.size(); ++i) {
    const std::vector<std::string>& user = results[i * 4];
    EXPECT_FALSE(user.empty()) << "the statement gives no rows: " << statements[i];
    for (size_t p = 0; p < 3; ++p) {
      ++total;
      const std::vector<std::string>& built = results[i * 4 + 1 + p];
      if (built == user && !user.empty()) {
        ++same;
        continue;
      }
      ADD_FAILURE() << kPaths[p] << " differs for\n" << statements[i] << "\nsent:\n" << texts[i * 4 + 1 + p]
                    << "\nrows: " << built.size() << " (the statement's " << user.size() << ")"
                    << (built.empty() ? "" : "\nfirst: " + built[0]) << (user.empty() ? "" : "\nexpected: " + user[0]);
    }
  }
  std::printf("[ compare  ] %s: %d of %d built queries gave the statement's rows (%zu statements)\n", GetParam(), same,
              total, statements.size());
  std::fflush(stdout);
  EXPECT_EQ(same, total);
}

INSTANTIATE_TEST_SUITE_P(Servers, WrittenItemsCompare, ::testing::Values("QmTestPg", "QmTestMaria"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param) == "QmTestPg" ? "Pg" : "Maria";
                         });

}  // namespace
}  // namespace qm::scheduler::test
