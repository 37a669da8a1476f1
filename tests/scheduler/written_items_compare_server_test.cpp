// The query built from a statement's items, along each path that builds one, against the
// user's statement run alone: the main window's Excel output, the Excel job saved with
// the Excel window's save (設定の保存(Excel)) as the scheduler reads and builds it, and the
// Excel window's CSV save as its job sends it. Generated select lists (operators with
// and without blanks, unary minus, negative literals, concatenation, nesting, comments,
// a CASE over lines, typed literals, MariaDB's select modifiers, quoted aliases, ORDER BY
// an alias) and SHOW statements; every text is run by the engine's own client (psql,
// mariadb), and each built query must give the rows of the user's statement. Against
// PostgreSQL and MariaDB. The workbooks of generated lists, the alias forms among them,
// are compared with the client's rows and column names (SQLite too).
#include <QApplication>
#include <QMainWindow>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "app/UCSVSettingForm.h"
#include "platform/shell/Shell.h"
#include "platform/spreadsheet/TypedInput.h"
#include "platform/spreadsheet/sheet_support.h"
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

  // Generated select lists through the window's Excel output and its saved session run by
  // the schedule window, both workbooks against the client: the lists whose number leaves
  // part when divided by parts (the parts run as tests of their own).
  // aliasForms: the lists of AliasFormMaker.
  void CompareWorkbooks(int part, int parts, bool aliasForms = false);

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

// Select lists of the constructs users write (nested brackets, unary chains, operators,
// comments of every kind between tokens, versioned comments holding commas and
// modifiers, hints, line breaks in items and after modifiers and aliases, CASE, casts,
// windows, subqueries, IN, BETWEEN, COLLATE, quoted and Japanese aliases), in UTF-8.
// The first item is id, which orders the rows; aliases() tells the items with one.
class ListMaker {
 public:
  enum Engine { kPg, kMaria, kLite };
  ListMaker(Engine e, std::string table) : e_(e), t_(std::move(table)), random_(20261218u) {}

  std::string Select(std::vector<bool>& aliased) {
    aliased.clear();
    std::string sql = Pick({"SELECT", "select"}) + Modifiers();
    aliased.push_back(false);
    sql += Gap() + "id";
    const int items = Pick(1, 5);
    for (int k = 1; k <= items; ++k) {
      const std::string item = Expression();
      sql += Pick({",", ", ", " ,", ",\n", "\n, "}) + Gap() + item;
      const std::string alias = Alias(k);
      // A comma in a versioned comment the server runs gives a column before the alias's.
      if (item.find("/*!,") != std::string::npos) aliased.push_back(false);
      aliased.push_back(!alias.empty());
      sql += alias;
    }
    if (e_ == kMaria && Pick(0, 5) == 0) sql += Pick({" /*!999999 , 99 AS zz */", " /*!50700 , 98 AS zy */"});
    sql += Pick({" ", "\n", " -- c\n", " /* f */ "}) + "FROM " + t_ + Pick({" ", "\n"}) + "ORDER BY 1";
    return sql;
  }

 private:
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
  std::string Pick(std::initializer_list<std::string> of) {
    auto it = of.begin();
    std::advance(it, Pick(0, static_cast<int>(of.size()) - 1));
    return *it;
  }
  // Blanks, line breaks and comments between two tokens.
  std::string Gap() {
    switch (Pick(0, 7)) {
      case 0:
        return "\n";
      case 1:
        return " /* g, h */ ";
      case 2:
        return "-- g, h\n";
      case 3:
        return e_ == kMaria ? "# g, h\n" : e_ == kPg ? "/* a /* b, */ c */" : "/* a, */";
      case 4:
        return e_ == kMaria ? "/*!999999 , 9 */ " : " ";
      default:
        return " ";
    }
  }
  std::string Modifiers() {
    switch (e_) {
      case kPg:
        return Pick(0, 3) == 0 ? Pick({" DISTINCT", "\nDISTINCT\n", " ALL\n"}) : std::string(" ");
      case kLite:
        return Pick(0, 3) == 0 ? Pick({" ALL", "\nALL\n"}) : std::string(" ");
      case kMaria:
        break;
    }
    switch (Pick(0, 8)) {
      case 0:
        return "\nDISTINCT\n";
      case 1:
        return " SQL_NO_CACHE\nDISTINCT\n";
      case 2:
        return "\nDISTINCTROW ";
      case 3:
        return " /*!40001 SQL_NO_CACHE */ ";
      case 4:
        return " /*!999999 SQL_NO_CACHE */ ";
      case 5:
        return " /*+ MAX_EXECUTION_TIME(10000) */ ";
      case 6:
        return " HIGH_PRIORITY\n/* m */ STRAIGHT_JOIN ";
      default:
        return " ";
    }
  }
  std::string Expression() {
    std::vector<std::string> all = {
        "a + b", "a+b", "id - -1", "-a - -b", "- - -a", "-(-(a))", "((a - b))*-2", "(a + (b * (id - 1)))",
        "a % 3", "COALESCE(a, -(b))", "ABS(-(a - b))", "a\n  - b", "a /* c, d */ + b", "a -- c, d\n+ b",
        "CASE\nWHEN a > 0 THEN 'p' ELSE 'n' END", "CASE a WHEN 2 THEN -1\nELSE - -a END", "a > b", "a <> -b",
        "a IN (1, 2, -5)", "a NOT IN (0)", "a BETWEEN -5 AND 2", "id * 2 = 4", "v", "ts", "(SELECT -MIN(a) FROM " + t_ + ")",
        "CAST(a AS INTEGER)", "v COLLATE " + std::string(e_ == kPg ? "\"C\"" : e_ == kMaria ? "utf8mb4_bin" : "NOCASE"),
        "LENGTH(v)", "UPPER(v)",
    };
    if (e_ == kPg)
      for (const char* x : {"'v' || -id", "id::text || 'k'", "-id::int", "SUM(a) OVER (ORDER BY id)",
                            "ROW_NUMBER() OVER (PARTITION BY b > 0 ORDER BY id)", "era", "LENGTH( v /* x /* y */ b * */ )"})
        all.push_back(x);
    if (e_ == kMaria)
      for (const std::string& x : {std::string("CONCAT('v', -id)"), std::string("id--1"), std::string("a DIV 2"),
                                   std::string("SUM(a) OVER (ORDER BY id)"),
                                   "(SELECT /*+ MAX_EXECUTION_TIME(1000) */ MAX(a) FROM " + t_ + ")",
                                   std::string("id /*!, 7 */"), std::string("a /*M!100100 + 1 */"),
                                   std::string("'2024-02-28' + INTERVAL 1 DAY")})
        all.push_back(x);
    if (e_ == kLite)
      for (const char* x : {"'v' || -id", "a / 2.0", "SUM(a) OVER (ORDER BY id)", "typeof(v)"}) all.push_back(x);
    return all[static_cast<size_t>(Pick(0, static_cast<int>(all.size()) - 1))];
  }
  std::string Alias(int k) {
    const std::string n = std::to_string(k);
    const std::string q = e_ == kMaria ? "`" : "\"";
    switch (Pick(0, 6)) {
      case 0:
      case 1:
        return "";
      case 2:
        return Pick({" AS x", "\nAS x", " as\nx"}) + n + Pick({"", "\n", " -- a\n"});
      case 3:
        return Pick({" AS ", "\n AS "}) + q + "K" + n + q + Pick({"", "\n"});
      case 4:
        return " y" + n + Pick({"", "\n"});
      case 5:
        return Pick({" ", "\n"}) + (e_ == kMaria ? "別名" : q + "別名") + n + (e_ == kMaria ? "" : q) + "\n";
      default:
        return e_ == kMaria ? " AS 'x" + n + "'" : " AS " + q + "a b" + n + q;
    }
  }

  Engine e_;
  std::string t_;
  std::mt19937 random_;
};

// Select lists of the forms whose alias a reader of its own may read otherwise than the
// server: named windows, adjacent texts, texts and back-quoted names as aliases, versioned
// comments holding AS or the FROM, bracket names, quotes inside quoted names,
// OPERATOR(...), U&"..." names, names that begin with a digit or "$", plain names the
// server folds. aliased tells the items the server names by an alias.
class AliasFormMaker {
 public:
  AliasFormMaker(ListMaker::Engine e, std::string table) : e_(e), t_(std::move(table)), random_(20261219u) {}

  std::string Select(std::vector<bool>& aliased) {
    aliased.assign(1, false);
    std::string sql = Pick({"SELECT", "select"}) + Pick({" ", "\n"}) + "id";
    const int items = Pick(1, 4);
    for (int k = 1; k <= items; ++k) {
      const Expr x = Expression();
      const Form f = Alias(x, k);
      sql += Pick({", ", ",\n", " ,"}) + x.text + f.text;
      aliased.push_back(f.aliased);
    }
    // The FROM, at times in a versioned comment the server runs.
    std::string from = "FROM " + t_;
    if (e_ == ListMaker::kMaria)
      from = Pick({from, from, "/*!100100 " + from + " */", "/*M!100100 " + from + " */", "/*! " + from + "\n*/",
                   "/*!50600 " + from + " */"});
    return sql + Pick({" ", "\n"}) + from + " WINDOW w AS (ORDER BY id)" + Pick({" ", "\n"}) + "ORDER BY 1";
  }

 private:
  struct Expr {
    std::string text;
    bool word = false;    // ends with a name a quote may follow without a blank
    bool quoted = false;  // ends with a text (MariaDB joins a text after it to it)
  };
  struct Form {
    std::string text;
    bool aliased = false;
  };
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
  std::string Pick(std::initializer_list<std::string> of) {
    auto it = of.begin();
    std::advance(it, Pick(0, static_cast<int>(of.size()) - 1));
    return *it;
  }
  Expr Expression() {
    std::vector<Expr> all = {{"a + b"}, {"v", true}, {"count(*) OVER w"}, {"SUM(a) OVER w"}, {"id", true},
                             {"(a)"}, {"ROW_NUMBER() OVER w"}};
    if (e_ == ListMaker::kPg)
      for (const char* x : {"a OPERATOR(pg_catalog.+) b", "a OPERATOR(pg_catalog.*) -b", "b OPERATOR(+) a"})
        all.push_back({x});
    if (e_ == ListMaker::kMaria)
      for (const char* x : {"'x' 'y'", "'x' \"y\""}) all.push_back({x, false, true});
    if (e_ == ListMaker::kLite) all.push_back({"[v]"});
    return all[static_cast<size_t>(Pick(0, static_cast<int>(all.size()) - 1))];
  }
  Form Alias(const Expr& x, int k) {
    const std::string n = std::to_string(k);
    std::vector<Form> forms = {{""}, {""}, {" AS x" + n, true}, {" y" + n, true}};
    switch (e_) {
      case ListMaker::kPg:
        for (const std::string& f : {" AS \"\"\"q" + n + "\"\"\"", " \"a\"\"b" + n + "\"", " AS U&\"d\\0061t" + n + "\"",
                                     " U&\"\\0041\\+000062c" + n + "\"", " AS \"K" + n + "\""})
          forms.push_back({f, true});
        break;
      case ListMaker::kMaria:
        if (x.quoted) break;  // a text after it is one with it
        for (const std::string& f : {" 'k" + n + "'", " AS \"q" + n + "\"", " AS ```q" + n + "```", " AS `a``b" + n + "`",
                                     " AS 'a\\'b" + n + "'", " AS \"p\"\"q" + n + "\"", " " + n + "x", " AS $x" + n,
                                     " /*!100100 AS zz" + n + " */", " /*M!100100 AS zm" + n + " */",
                                     " /*!50600 AS zo" + n + " */"})
          forms.push_back({f, true});
        if (x.word) forms.push_back({"'g" + n + "'", true});
        break;
      case ListMaker::kLite:
        for (const std::string& f : {" AS [c" + n + "]", " [x y" + n + "]", " 'k" + n + "'", " AS 'a''b" + n + "'",
                                     " AS \"a\"\"b" + n + "\"", " AS ```q" + n + "```"})
          forms.push_back({f, true});
        if (x.word) forms.push_back({"'g" + n + "'", true});
        break;
    }
    return forms[static_cast<size_t>(Pick(0, static_cast<int>(forms.size()) - 1))];
  }

  ListMaker::Engine e_;
  std::string t_;
  std::mt19937 random_;
};

// Each text's column names and rows as the engine's client gives them (psql and sqlite3
// as CSV, mariadb --xml), a NULL empty, in one run of the client.
struct ClientResult {
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> rows;
};

// The cell typed input makes of a client's text, as the reader gives it back: "n:" and a
// number (a date as its serial), "s:" and a text, "" for none. A date is typed as the
// program writes dates (2024/01/02).
std::string TypedCell(std::string utf8) {
  if (utf8.empty()) return "";
  const auto digits = [&utf8](size_t b, size_t e) {
    for (size_t i = b; i < e; ++i)
      if (utf8[i] < '0' || utf8[i] > '9') return false;
    return true;
  };
  if (utf8.size() >= 10 && digits(0, 4) && utf8[4] == '-' && digits(5, 7) && utf8[7] == '-' && digits(8, 10) &&
      (utf8.size() == 10 || utf8[10] == ' '))
    utf8[4] = utf8[7] = '/';
  AnsiString format;
  const qm::spreadsheet::CellValue v = qm::spreadsheet::ParseTyped(qm::rtl::Utf8ToCp932(utf8), format);
  if (v.kind == qm::spreadsheet::CellValue::Number || v.kind == qm::spreadsheet::CellValue::Date ||
      v.kind == qm::spreadsheet::CellValue::Boolean) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "n:%.10g", v.number);
    return buf;
  }
  return "s:" + utf8;
}

// Every generated select list, typed in the SQL tab and run, through the window's Excel
// output and through its Excel session saved with the window's save and run by the
// schedule window's timer: both workbooks hold the client's rows, each value as typed
// input takes the client's text, under the server's column names (where an item has an
// alias, the name the server gives the column).
void WrittenItemsCompare::CompareWorkbooks(int part, int parts, bool aliasForms) {
  const bool lite = std::string(GetParam()) == "QmTestSqlite";
  const ListMaker::Engine engine = pg_ ? ListMaker::kPg : lite ? ListMaker::kLite : ListMaker::kMaria;
  const std::string t = std::string(Table(
      (aliasForms ? "cmpa" : "cmpw") + std::to_string(part), pg_   ? "id INTEGER, a INTEGER, b INTEGER, v VARCHAR(20), ts TIMESTAMP, era TIMESTAMP(1)"
              : lite ? "id INTEGER, a INTEGER, b INTEGER, v VARCHAR(20), ts TIMESTAMP"
                     : "id INTEGER, a INTEGER, b INTEGER, v VARCHAR(20), ts DATETIME"));
  // Texts typed input would change (a number with zeros before it, a date, an exponent);
  // dates and times with a fraction and an era or an offset (SQLite's driver gives a
  // TIMESTAMP's text as stored; PostgreSQL's gives no offset).
  std::string rows = pg_ ? "(1, 2, -3, '007', '2024-01-02 03:04:05', '0044-03-15 12:00:00.5 BC'), "
                           "(2, -5, 7, '2024/02/29', '2024-02-29 00:00:00', '2024-06-01 00:00:01'), "
                           "(3, 0, 1, 'z z', '2023-12-31 23:59:59', '0001-01-01 00:00:00 BC'), "
                           "(4, 10, -10, '1e3', '2024-06-01 12:00:00', NULL)"
                         : lite ? "(1, 2, -3, '007', '2024-01-01 18:04:05.25+00'), (2, -5, 7, '2024/02/29', '2024-02-29 00:00:00'), "
                                  "(3, 0, 1, 'z z', '0044-03-15 12:00:00.5 BC'), (4, 10, -10, '1e3', '2024-06-01 12:00:00')"
                                : "(1, 2, -3, '007', '2024-01-02 03:04:05'), (2, -5, 7, '2024/02/29', '2024-02-29 00:00:00'), "
                                  "(3, 0, 1, 'z z', '2023-12-31 23:59:59'), (4, 10, -10, '1e3', '2024-06-01 12:00:00')";
  Exec("INSERT INTO " + t + " VALUES " + rows);
  ListMaker lists(engine, t);
  AliasFormMaker forms(engine, t);
  const auto select = [&](std::vector<bool>& a) { return aliasForms ? forms.Select(a) : lists.Select(a); };
  const int kGenerated =
      std::atoi(std::getenv("QM_COMPARE_LISTS") ? std::getenv("QM_COMPARE_LISTS") : aliasForms ? "600" : "1000");
  int kLists = 0;  // this part's lists
  std::vector<std::string> statements;
  std::vector<std::vector<bool>> aliased;
  std::vector<Row> jobRows;
  // The window opens each workbook it writes: the opening is only noted.
  int opened = 0;
  qm::shell::SetRecorder([&opened](const qm::shell::ShellCall&) { ++opened; });
  const auto started = std::chrono::steady_clock::now();
  for (int g = 0; g < kGenerated; ++g) {
    aliased.emplace_back();
    const std::string sql = select(aliased.back());
    if (g % parts != part) {
      aliased.pop_back();
      continue;
    }
    const int i = kLists++;
    statements.push_back(sql);
    if (std::getenv("QM_TRACE_LISTS")) std::fprintf(stderr, "@@ %s\n", sql.c_str());
    RunInTab(Cp(sql));
    DM().Query_Main.Close();
    DM().UnquoteAliases();
    OpenExcelWindow();
    const std::string n = std::to_string(i);
    {
      DialogScript script;
      script.Press(DialogButton::Yes).Then(DialogAnswer::Choose(AnsiString(Out("w" + n + ".xlsx"))));
      X().Button_Excel_Out.Click();
    }
    // A hint changes no row on these servers: the query sent holds every one written.
    const auto hints = [](const std::string& text) {
      size_t count = 0;
      for (size_t at = 0; (at = text.find("/*+", at)) != std::string::npos; ++at) ++count;
      return count;
    };
    EXPECT_EQ(hints(DM().Query_Excel_Out.SQL.Text()), hints(sql)) << sql << "\nsent:\n" << DM().Query_Excel_Out.SQL.Text();
    EXPECT_TRUE(Save("1", "wb" + n + ".qmf")) << sql;
    jobRows.push_back({"wb" + n + ".qmf", Out("j" + n + ".xlsx"), {}, false});
  }
  qm::shell::SetRecorder(nullptr);
  EXPECT_EQ(opened, kLists);
  SetRows(jobRows);
  {
    DialogScript none;
    RunNow(false);
    EXPECT_TRUE(none.Seen().empty());
  }
  // The client's names and rows, all statements in one run.
  std::vector<ClientResult> client(statements.size());
  {
    const auto env = shelltest::Env;
    const std::string file = dir_ + "/compare.sql";
    {
      std::ofstream out(file, std::ios::binary);
      if (pg_) out << "\\pset format csv\n";
      if (lite) out << ".headers on\n.mode csv\n";
      for (size_t i = 0; i < statements.size(); ++i) {
        out << (pg_ ? "\\echo @@" + std::to_string(i) + "\n" : "SELECT '@@" + std::to_string(i) + "' AS m;\n");
        out << statements[i] << "\n;\n";
      }
    }
    setenv("PGPASSWORD", env("QM_TEST_DB_PASSWORD").c_str(), 1);
    setenv("MYSQL_PWD", env("QM_TEST_DB_PASSWORD").c_str(), 1);
    // Names holding line breaks come quoted (CSV) or in an attribute (XML).
    const std::string cmd =
        pg_ ? "psql -X -h 127.0.0.1 -p " + env("QM_PG_PORT") + " -U " + env("QM_TEST_DB_USER") + " -d " +
                  env("QM_TEST_DB_NAME") + " -f '" + file + "' 2>/dev/null"
        : lite ? "sqlite3 -nullvalue '' '" + env("QM_SERVERS_DIR") + "/sqlite/test.db' < '" + file + "' 2>/dev/null"
               : "mariadb --no-defaults --xml --force -h 127.0.0.1 -P " + env("QM_MARIA_PORT") + " -u " +
                     env("QM_TEST_DB_USER") + " " + env("QM_TEST_DB_NAME") + " < '" + file + "' 2>/dev/null";
    const std::string output = shelltest::Output(cmd);
    std::vector<std::vector<std::string>> records;
    if (pg_ || lite) {
      std::vector<std::string> record(1);
      bool quoted = false;
      for (size_t k = 0; k < output.size(); ++k) {
        const char ch = output[k];
        if (quoted) {
          if (ch == '"' && k + 1 < output.size() && output[k + 1] == '"') record.back() += output[++k];
          else if (ch == '"') quoted = false;
          else record.back() += ch;
        } else if (ch == '"') {
          quoted = true;
        } else if (ch == ',') {
          record.emplace_back();
        } else if (ch == '\n') {
          records.push_back(record);
          record.assign(1, std::string());
        } else if (ch != '\r') {
          record.back() += ch;
        }
      }
    } else {
      // mariadb --xml: each row's fields by name, a NULL as xsi:nil; a names record before
      // the rows of each result.
      const auto unescape = [](std::string v) {
        std::string u;
        for (size_t k = 0; k < v.size(); ++k) {
          if (v[k] != '&') {
            u += v[k];
            continue;
          }
          const size_t semi = v.find(';', k);
          const std::string e = v.substr(k + 1, semi - k - 1);
          u += e == "lt" ? "<" : e == "gt" ? ">" : e == "amp" ? "&" : e == "quot" ? "\"" : e == "apos" ? "'"
               : e[0] == '#' ? std::string(1, static_cast<char>(std::stoi(e.substr(1)))) : "?";
          k = semi;
        }
        return u;
      };
      for (size_t set = output.find("<resultset"); set != std::string::npos; set = output.find("<resultset", set + 1)) {
        const size_t setEnd = std::min(output.find("</resultset>", set), output.find("<resultset", set + 1));
        bool first = true;
        for (size_t row = output.find("<row>", set); row < setEnd; row = output.find("<row>", row + 1)) {
          const size_t rowEnd = output.find("</row>", row);
          std::vector<std::string> names, values;
          for (size_t f = output.find("<field name=\"", row); f < rowEnd; f = output.find("<field name=\"", f + 1)) {
            const size_t nameEnd = output.find('"', f + 13);
            names.push_back(unescape(output.substr(f + 13, nameEnd - f - 13)));
            const size_t close = output.find('>', nameEnd);
            if (output[close - 1] == '/') {
              values.emplace_back();  // NULL
              continue;
            }
            const size_t valueEnd = output.find("</field>", close);
            values.push_back(unescape(output.substr(close + 1, valueEnd - close - 1)));
          }
          if (first && !(names.size() == 1 && names[0] == "m")) records.push_back(names);
          first = false;
          records.push_back(values);
        }
      }
    }
    long at = -1;
    bool header = false;
    for (std::vector<std::string>& f : records) {
      if (f.size() == 1 && f[0].rfind("@@", 0) == 0) {
        at = std::stol(f[0].substr(2));
        header = true;
        continue;
      }
      if (f.size() == 1 && f[0] == "m") continue;  // the marker's own heading
      if (at < 0 || static_cast<size_t>(at) >= client.size()) continue;
      if (header) {
        client[static_cast<size_t>(at)].names = f;
        header = false;
        continue;
      }
      client[static_cast<size_t>(at)].rows.push_back(f);
    }
  }
  // Every workbook read back in one run of the reader.
  std::map<std::string, std::string> cells;
  {
    const std::string list = dir_ + "/workbooks.txt";
    {
      std::ofstream out(list, std::ios::binary);
      for (int i = 0; i < kLists; ++i)
        out << Out("w" + std::to_string(i) + ".xlsx") << "\n" << Out("j" + std::to_string(i) + ".xlsx") << "\n";
    }
    // The sheet's XML read as it is stored (openpyxl per workbook would take most of the
    // test's time): a number as stored (a date as its serial), a text from the shared
    // strings or inline.
    static const char* const kReader = R"(
import sys, os, re, zipfile
from xml.etree import ElementTree as ET
NS = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
def text(e):
    return ''.join(t.text or '' for t in e.iter(NS + 't'))
def letters(n):
    s = ''
    while n:
        n, r = divmod(n - 1, 26)
        s = chr(65 + r) + s
    return s
def value(c, shared):
    t = c.get('t', 'n')
    v = c.find(NS + 'v')
    if t == 'inlineStr': return 's:' + text(c.find(NS + 'is'))
    if v is None: return None
    if t == 's': return 's:' + shared[int(v.text)]
    if t in ('str', 'e'): return 's:' + (v.text or '')
    return 'n:%.10g' % float(v.text)
for path in open(sys.argv[1], encoding='utf-8').read().split('\n'):
    if not path or not os.path.exists(path): continue
    name = os.path.basename(path)
    z = zipfile.ZipFile(path)
    shared = []
    if 'xl/sharedStrings.xml' in z.namelist():
        shared = [text(si) for si in ET.fromstring(z.read('xl/sharedStrings.xml')).iter(NS + 'si')]
    sheet = sorted(n for n in z.namelist() if re.match(r'xl/worksheets/sheet\d+\.xml$', n))[0]
    rownum = 0
    for row in ET.fromstring(z.read(sheet)).iter(NS + 'row'):
        rownum = int(row.get('r') or rownum + 1)
        colnum = 0
        for c in row.iter(NS + 'c'):
            ref = c.get('r')
            if ref:
                colnum = 0
                for ch in re.match(r'[A-Z]+', ref).group(0): colnum = colnum * 26 + ord(ch) - 64
            else:
                colnum += 1
                ref = letters(colnum) + str(rownum)
            v = value(c, shared)
            if v is not None: print(name + '!' + ref + '\t' + v.replace('\n', '\\n'))
)";
    cells = sheettest::ReadPairs(sheettest::RunPython(kReader, list));
  }
  int same = 0;
  for (int i = 0; i < kLists; ++i) {
    const std::string& sql = statements[static_cast<size_t>(i)];
    // An item the server names by no alias is headed alike by the window and the job.
    const auto heading = [&](const char* kind, size_t col) {
      const auto it = cells.find(kind + std::to_string(i) + ".xlsx!" + std::string(1, static_cast<char>('A' + col)) + "1");
      return it == cells.end() ? std::string() : it->second;
    };
    for (size_t col = 0; col < aliased[static_cast<size_t>(i)].size(); ++col)
      if (!aliased[static_cast<size_t>(i)][col] && heading("w", col) != heading("j", col))
        ADD_FAILURE() << "heading " << col + 1 << " differs: the window's [" << heading("w", col) << "], the job's ["
                      << heading("j", col) << "] for\n" << sql;
    const ClientResult& c = client[static_cast<size_t>(i)];
    EXPECT_FALSE(c.rows.empty()) << "the client gives no rows: " << sql;
    EXPECT_EQ(Status(i + 1), SJ("正常終了")) << sql;
    bool ok = !c.rows.empty();
    for (const char* kind : {"w", "j"}) {
      const std::string book = std::string(kind) + std::to_string(i) + ".xlsx";
      const auto cell = [&](size_t col, size_t row) {
        const auto it = cells.find(book + "!" + std::string(1, static_cast<char>('A' + col)) + std::to_string(row));
        return it == cells.end() ? std::string() : it->second;
      };
      std::string diff;
      for (size_t col = 0; col < c.names.size() && col < aliased[static_cast<size_t>(i)].size(); ++col)
        if (aliased[static_cast<size_t>(i)][col] && cell(col, 1) != "s:" + c.names[col])
          diff += " heading " + std::to_string(col + 1) + " [" + cell(col, 1) + "] not [" + c.names[col] + "];";
      if (cell(c.names.size(), 1) != "") diff += " a column more;";
      for (size_t r = 0; r < c.rows.size() && diff.size() < 400; ++r)
        for (size_t col = 0; col < c.rows[r].size(); ++col)
          if (cell(col, r + 2) != TypedCell(c.rows[r][col]))
            diff += " " + std::string(1, static_cast<char>('A' + col)) + std::to_string(r + 2) + " [" + cell(col, r + 2) +
                    "] not [" + TypedCell(c.rows[r][col]) + "];";
      if (cell(0, c.rows.size() + 2) != "") diff += " a row more;";
      if (!diff.empty()) {
        ok = false;
        ADD_FAILURE() << (std::string(kind) == "w" ? "the window's workbook" : "the job's workbook") << " differs for\n"
                      << sql << "\n" << diff;
      }
    }
    same += ok;
  }
  std::printf("[ compare  ] %s: %d of %d select lists gave the client's rows in both workbooks (%.1f s)\n", GetParam(),
              same, kLists,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  std::fflush(stdout);
}

INSTANTIATE_TEST_SUITE_P(Servers, WrittenItemsCompare, ::testing::Values("QmTestPg", "QmTestMaria"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param) == "QmTestPg" ? "Pg" : "Maria";
                         });

TEST_P(WrittenItemsCompare, EveryWorkbookHoldsTheClientsRowsUnderTheServersNames1of4) { CompareWorkbooks(0, 4); }
TEST_P(WrittenItemsCompare, EveryWorkbookHoldsTheClientsRowsUnderTheServersNames2of4) { CompareWorkbooks(1, 4); }
TEST_P(WrittenItemsCompare, EveryWorkbookHoldsTheClientsRowsUnderTheServersNames3of4) { CompareWorkbooks(2, 4); }
TEST_P(WrittenItemsCompare, EveryWorkbookHoldsTheClientsRowsUnderTheServersNames4of4) { CompareWorkbooks(3, 4); }
TEST_P(WrittenItemsCompare, AliasFormsAreHeadedByTheServersNames1of2) { CompareWorkbooks(0, 2, true); }
TEST_P(WrittenItemsCompare, AliasFormsAreHeadedByTheServersNames2of2) { CompareWorkbooks(1, 2, true); }

// A statement led by a versioned comment the server skips runs in the SQL tab as the
// client runs it: its text as written, no procedure call read into the comment.
class VersionedCommentRun : public WrittenItemsCompare {};

TEST_P(VersionedCommentRun, AStatementLedByASkippedVersionedCommentRunsAsTheClientRunsIt) {
  const std::string t = std::string(Table("cmpv", "id INTEGER"));
  Exec("INSERT INTO " + t + " VALUES (3), (4)");
  struct Case {
    std::string sql;
    std::vector<std::string> values;
  } cases[] = {
      {"/*!999999 SELECT 1 */ SELECT id FROM " + t + "\nORDER BY id", {"3", "4"}},
      {"/*!999999 EXECUTE IMMEDIATE 'SELECT 1' */ SELECT 5", {"5"}},
      {"/*!50700 EXECUTE IMMEDIATE 'VALUES (1)' */ SELECT 6", {"6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    RunInTab(c.sql);
    ASSERT_TRUE(DM().Query_Main.Active());
    // Sent with the comment that leads it.
    EXPECT_NE(std::string(DM().Query_Main.SQL.Text()).find(c.sql.substr(0, c.sql.find("*/") + 2)), std::string::npos)
        << DM().Query_Main.SQL.Text();
    std::vector<std::string> values;
    for (DM().Query_Main.First(); !DM().Query_Main.Eof(); DM().Query_Main.Next())
      values.push_back(std::string(DM().Query_Main.Fields[0].AsString()));
    EXPECT_EQ(values, c.values);
    DM().Query_Main.Close();
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, VersionedCommentRun, ::testing::Values("QmTestMaria"),
                         [](const ::testing::TestParamInfo<const char*>&) { return std::string("Maria"); });

// SQLite, whose built queries the test above has no client for, in the workbooks' comparison.
class WrittenWorkbooksCompare : public WrittenItemsCompare {};

TEST_P(WrittenWorkbooksCompare, EveryWorkbookHoldsTheClientsRowsUnderTheServersNames1of4) { CompareWorkbooks(0, 4); }
TEST_P(WrittenWorkbooksCompare, EveryWorkbookHoldsTheClientsRowsUnderTheServersNames2of4) { CompareWorkbooks(1, 4); }
TEST_P(WrittenWorkbooksCompare, EveryWorkbookHoldsTheClientsRowsUnderTheServersNames3of4) { CompareWorkbooks(2, 4); }
TEST_P(WrittenWorkbooksCompare, EveryWorkbookHoldsTheClientsRowsUnderTheServersNames4of4) { CompareWorkbooks(3, 4); }
TEST_P(WrittenWorkbooksCompare, AliasFormsAreHeadedByTheServersNames1of2) { CompareWorkbooks(0, 2, true); }
TEST_P(WrittenWorkbooksCompare, AliasFormsAreHeadedByTheServersNames2of2) { CompareWorkbooks(1, 2, true); }

INSTANTIATE_TEST_SUITE_P(Servers, WrittenWorkbooksCompare, ::testing::Values("QmTestSqlite"),
                         [](const ::testing::TestParamInfo<const char*>&) { return std::string("Sqlite"); });

}  // namespace
}  // namespace qm::scheduler::test
