// Generated wrapped forms on MariaDB, each run first through the driver alone (child
// processes, with the calls the program makes) and then through the program's layer whole
// and in pieces: the program refuses exactly what crashes the driver or leaves it out of
// step, runs everything else as the driver does, and its connection goes on after each.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#include "platform/db/DBTables.h"
#include "platform/db/Driver.h"
#include "shell_support.h"

namespace {

using shelltest::Env;

// The form the program runs, named where it dies on it.
const std::string* g_running = nullptr;
void NameTheForm() {
  if (g_running) std::fprintf(stderr, "The program died on the form: %s\n", g_running->c_str());
}

// The driver's outcome of each form (see odbc_driver_child.c: 'o' ran, 'e' the server's
// error, 'x' out of step; 'c' the driver killed the child), in `workers` children at a
// time; a child runs forms on one connection until one kills it, and a new one takes the
// rest.
std::vector<char> DriverOutcomes(const std::vector<std::string>& forms, const std::vector<std::string>& setup,
                                 size_t workers) {
  std::vector<char> out(forms.size(), 0);
  struct Slot {
    pid_t pid = -1;
    int fd = -1;
    size_t first = 0, next = 0, end = 0;
    std::string input;
  };
  std::vector<Slot> slots(workers);
  const size_t each = (forms.size() + workers - 1) / workers;
  const std::string child = std::string(QM_BINARY_DIR) + "/tests/platform/db/odbc_driver_child";
  const std::string cs =
      "DSN=QmTestMaria;UID={" + Env("QM_TEST_DB_USER") + "};PWD={" + Env("QM_TEST_DB_PASSWORD") + "}";
  auto spawn = [&](Slot& s) {
    int p[2];
    if (pipe(p) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, s.input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, p[1], 1);
    posix_spawn_file_actions_addclose(&fa, p[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const std::string skip = std::to_string(s.next - s.first);
    char* argv[] = {const_cast<char*>(child.c_str()), const_cast<char*>(cs.c_str()), const_cast<char*>(skip.c_str()),
                    nullptr};
    if (posix_spawn(&s.pid, child.c_str(), &fa, nullptr, argv, environ) != 0) s.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(p[1]);
    s.fd = p[0];
  };
  auto put = [](std::string& to, const std::string& sql) { to += std::to_string(sql.size()) + "\n" + sql; };
  char dir[] = "/tmp/qm-wf-XXXXXX";
  if (!mkdtemp(dir)) return out;
  for (size_t w = 0; w < workers; ++w) {
    Slot& s = slots[w];
    s.first = s.next = std::min(forms.size(), w * each);
    s.end = std::min(forms.size(), (w + 1) * each);
    s.input = std::string(dir) + "/" + std::to_string(w);
    std::string text;
    for (const std::string& q : setup) put(text, q);
    put(text, "--forms--");
    for (size_t k = s.first; k < s.end; ++k) put(text, forms[k]);
    std::ofstream(s.input, std::ios::binary) << text;
    if (s.next < s.end) spawn(s);
  }
  for (;;) {
    std::vector<pollfd> fds;
    for (const Slot& s : slots)
      if (s.fd >= 0) fds.push_back({s.fd, POLLIN, 0});
    if (fds.empty()) break;
    if (poll(fds.data(), fds.size(), 60000) <= 0) {
      ADD_FAILURE() << "a driver child answers nothing for 60 s";
      break;
    }
    for (Slot& s : slots) {
      if (s.fd < 0) continue;
      pollfd one = {s.fd, POLLIN, 0};
      if (poll(&one, 1, 0) <= 0) continue;
      char buf[256];
      const ssize_t n = read(s.fd, buf, sizeof buf);
      if (n > 0) {
        for (ssize_t i = 0; i < n && s.next < s.end; ++i) out[s.next++] = buf[i];
        continue;
      }
      if (n < 0) continue;
      close(s.fd);
      s.fd = -1;
      int status = 0;
      waitpid(s.pid, &status, 0);
      if (s.next >= s.end) continue;
      if (WIFEXITED(status)) {
        ADD_FAILURE() << "a driver child could not connect (exit " << WEXITSTATUS(status) << ")";
        continue;
      }
      out[s.next++] = 'c';
      if (s.next < s.end) spawn(s);
    }
  }
  for (const Slot& s : slots) std::remove(s.input.c_str());
  rmdir(dir);
  return out;
}

struct Collect : qm::db::RowWriter {
  void AddNull() override {}
  void AddText(std::string_view) override {}
};

// The program's outcome: ran ('o'), the server's error ('e'), refused before it was sent
// ('r'), or refused as a statement whose rows are known only when it runs ('u').
char ProgramRun(const std::function<std::unique_ptr<qm::db::DriverCursor>()>& run) {
  try {
    auto cur = run();
    Collect row;
    while (cur && cur->FetchRow(row)) {
    }
    return 'o';
  } catch (const EDBEngineError& e) {
    const AnsiString m = e.Errors(0).Message();
    if (m.find(SJ("この文は送りませんでした")) == AnsiString::npos) return 'e';
    return m.find(SJ("実行するまで分からない")) != AnsiString::npos ? 'u' : 'r';
  }
}

std::string Replace(const std::string& pattern, const std::string& body) {
  std::string out;
  for (const char c : pattern) out += c == '@' ? body : std::string(1, c);
  return out;
}

std::string Doubled(std::string s, char q) {
  for (size_t i = s.find(q); i != std::string::npos; i = s.find(q, i + 2)) s.insert(i, 1, q);
  return s;
}

TEST(OdbcWrappedForms, OnMariaDbTheProgramRefusesExactlyWhatTheDriverCannotRunAndRunsTheRest) {
  ForceUtf8Locale();
  if (Env("ODBCINI").empty() || Env("QM_TEST_DB_USER").empty())
    GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
  auto c = DriverForAlias("QmTestMaria", nullptr)->Connect("QmTestMaria", Env("QM_TEST_DB_USER"), Env("QM_TEST_DB_PASSWORD"));
  const std::string id = std::to_string(getpid());
  const std::string t = "qm_wf_" + id, p = "qm_wf_p_" + id, pn = "qm_wf_pn_" + id, tr = "qm_wf_tr_" + id,
                    tt = "qm_wf_tt_" + id, th = "qm_wf_th_" + id, to = "qm_wf_to_" + id;
  struct Drop {
    qm::db::DriverConnection& c;
    std::vector<std::string> sql;
    ~Drop() {
      for (auto it = sql.rbegin(); it != sql.rend(); ++it) try {
          c.Execute(*it, {});
        } catch (const std::exception&) {
        }
    }
  } drop{*c, {}};
  drop.sql = {"DROP TABLE IF EXISTS " + t,      "DROP TABLE IF EXISTS " + tt,    "DROP TABLE IF EXISTS " + th,
              "DROP TABLE IF EXISTS " + to,     "DROP PROCEDURE IF EXISTS " + p, "DROP PROCEDURE IF EXISTS " + pn};
  c->Execute("CREATE TABLE " + t + " (a INT PRIMARY KEY, b INT, n INT)", {});
  c->Execute("INSERT INTO " + t + " VALUES (1, 0, 0)", {});
  // Triggers on a table of their own, and the handler on another: a table held open by
  // a handler waits every change of it.
  c->Execute("CREATE TABLE " + tt + " (a INT, b INT, n INT)", {});
  c->Execute("CREATE TABLE " + th + " (a INT PRIMARY KEY)", {});
  // What rebuilds or locks a table works on one that nothing reads.
  c->Execute("CREATE TABLE " + to + " (a INT PRIMARY KEY)", {});
  c->Execute("CREATE PROCEDURE " + p + "() SELECT a FROM " + t + " UNION ALL SELECT 2", {});
  c->Execute("CREATE PROCEDURE " + pn + "() DO 1", {});
  // What each connection holds before the forms: a prepared statement, a text, an open
  // handler.
  const std::vector<std::string> setup = {"PREPARE qm_s FROM 'SELECT 7'", "SET @qm_q = 'SELECT 8'",
                                          "SET @qm_d = 'DO 1'", "SET lock_wait_timeout = 5", "HANDLER " + th + " OPEN"};
  for (const std::string& s : setup) c->Execute(s, {});
  long version = 0;
  {
    struct Version : qm::db::RowWriter {
      std::string v;
      void AddNull() override {}
      void AddText(std::string_view s) override { v = s; }
    } row;
    auto cur = c->Execute("SELECT VERSION()", {});
    ASSERT_TRUE(cur->FetchRow(row));
    long parts[3] = {0, 0, 0};
    std::sscanf(row.v.c_str(), "%ld.%ld.%ld", &parts[0], &parts[1], &parts[2]);
    version = parts[0] * 10000 + parts[1] * 100 + parts[2];
  }
  const std::string kept = std::to_string(version), skipped = std::to_string(version + 1);

  const std::vector<std::string> bodies = {
      "SELECT 1",
      "SELECT a FROM " + t,
      "SELECT 1 INTO @qm_x",
      "WITH w AS (SELECT 4) SELECT * FROM w",
      "VALUES (1)",
      "SHOW TABLES LIKE 'qm_none'",
      "CHECK TABLE " + to,
      "OPTIMIZE TABLE " + to,
      "HELP 'contents'",
      "XA RECOVER",
      "REPAIR TABLE " + to,
      "CACHE INDEX " + to + " IN default",
      "LOAD INDEX INTO CACHE " + to,
      "HANDLER " + th + " READ FIRST",
      "DELETE FROM " + t + " WHERE a < 0 RETURNING a",
      "DO 1",
      "SET @qm_y = 2",
      "CALL " + p + "()",
      "CALL " + pn + "()",
      "EXECUTE qm_s",
      "EXECUTE IMMEDIATE 'SELECT 1'",
      "EXECUTE IMMEDIATE 'DO 1'",
      "EXECUTE IMMEDIATE @qm_q",
      "EXECUTE IMMEDIATE @qm_d",
      "EXECUTE IMMEDIATE CONCAT('SELECT ', 9)",
      "BEGIN NOT ATOMIC SELECT 1; END",
      "BEGIN NOT ATOMIC DO 1; SET @qm_z = 3; END",
      "BEGIN NOT ATOMIC IF 1 THEN SELECT 2; END IF; END",
      "CREATE OR REPLACE TRIGGER " + tr + " BEFORE INSERT ON " + tt + " FOR EACH ROW SET NEW.b = 1",
      "CREATE OR REPLACE TRIGGER " + tr + " BEFORE INSERT ON " + tt +
          " FOR EACH ROW BEGIN SET NEW.b = 1; SET NEW.n = 2; END",
      "CREATE OR REPLACE PROCEDURE " + pn + "() BEGIN DO 1; DO 2; END",
  };
  // "@" is the body; each wraps it as the server reads it, some so that the server skips
  // it.
  const std::vector<std::string> wrappers = {
      "@",
      "SET STATEMENT max_statement_time=10 FOR @",
      "set statement sql_mode='', max_statement_time=(1+2) for @",
      "/*!@*/",
      "/*M!@*/",
      "/*!100000 @ */",
      "/*!" + kept + " @ */",
      "/*M!" + kept + " @ */",
      "/*!" + skipped + " @ */ SELECT 5",
      "/*!999999 SELECT 1 */ @",
      "/*!999999 SELECT /* x */ 1 */ @",
      "/*M!999999 SELECT /* x */ 1 */ @",
      "/*!999999 a /* b /* c */ d */ @",
      "/*!SET STATEMENT max_statement_time=10 FOR*/ @",
      "SET STATEMENT max_statement_time=10 FOR /*!999999 SELECT 1 */ @",
      "/*!" + kept + " SET STATEMENT max_statement_time=10 FOR */ @",
      "(@)",
      "EXECUTE IMMEDIATE '@'",
      "SET STATEMENT max_statement_time=10 FOR EXECUTE IMMEDIATE \"@\"",
      "/*!999999 SELECT 1 */ /*!@*/",
      "SET STATEMENT sql_mode='' FOR SET STATEMENT max_statement_time=10 FOR @",
      "/*!999999 it's skipped */ @",
  };
  // Comments and line breaks before the first word, of the whole form and of the body.
  const std::vector<std::string> leads = {"", "/* c */ ", "-- c\n", "# c\n", "\n\n", "\t/* a */\n/*+ hint */ "};
  std::vector<std::string> forms;
  for (const std::string& w : wrappers)
    for (const std::string& b : bodies) {
      const std::string body = w.find("IMMEDIATE '") != std::string::npos    ? Doubled(b, '\'')
                               : w.find("IMMEDIATE \"") != std::string::npos ? Doubled(b, '"')
                                                                             : b;
      for (const std::string& outer : leads) forms.push_back(outer + Replace(w, body));
      for (const char* inner : {"/* i */ ", "\n-- i\n"}) forms.push_back(Replace(w, std::string(inner) + body));
    }
  ASSERT_GE(forms.size(), 5000u);

  const auto started = std::chrono::steady_clock::now();
  const std::vector<char> driver = DriverOutcomes(forms, setup, 4);
  const double driverSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  qm::db::ReadOptions pieces;
  pieces.inBlocks = true;
  std::map<std::string, int> counts;
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_set_death_callback(NameTheForm);
#endif
  int shown = 0;
  for (size_t k = 0; k < forms.size(); ++k) {
    const std::string& sql = forms[k];
    const char d = driver[k];
    g_running = &sql;
    const char whole = ProgramRun([&] { return c->Execute(sql, {}); });
    ASSERT_EQ(ProgramRun([&] { return c->Execute("SELECT 1", {}); }), 'o') << "after, whole: " << sql;
    const char piece = ProgramRun([&] { return c->Read(sql, {}, pieces); });
    ASSERT_EQ(ProgramRun([&] { return c->Execute("SELECT 1", {}); }), 'o') << "after, in pieces: " << sql;
    ++counts[std::string(1, d) + whole + piece];
    const bool failsInDriver = d == 'c' || d == 'x';
    // What the driver cannot run is refused; what it runs is sent, and ends as there,
    // except a wrapped statement whose rows are known only when it runs. A refusal of
    // what the driver fails anyway sends nothing either way.
    auto refused = [](char o) { return o == 'r' || o == 'u'; };
    const bool right = failsInDriver ? refused(whole) && whole == piece
                       : d == 'e'    ? (whole == 'e' || refused(whole)) && piece == whole
                                     : (whole == d || whole == 'u') && (piece == d || piece == 'u');
    if (!right && shown++ < 30)
      ADD_FAILURE() << "driver " << d << ", whole " << whole << ", in pieces " << piece << ": " << sql;
  }
  g_running = nullptr;
  std::string summary;
  for (const auto& [k, n] : counts) summary += k + "=" + std::to_string(n) + " ";
  RecordProperty("outcomes", summary);
  std::printf("forms %zu (driver alone %.1f s, the program %.1f s); driver/whole/pieces outcomes: %s\n", forms.size(),
              driverSeconds,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() - driverSeconds,
              summary.c_str());
  EXPECT_EQ(shown, 0);

  c->Execute("HANDLER " + th + " CLOSE", {});
}

}  // namespace
