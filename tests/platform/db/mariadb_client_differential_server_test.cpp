// The program against the mariadb client on the same generated forms: the wrapped forms
// the MariaDB ODBC driver could not read, CP932 text with every ASCII-range trail byte
// beside quotes, comments and ";", statements on both sides of 32 KB, compound
// statements in versioned comments, and NO_BACKSLASH_ESCAPES and ANSI_QUOTES sessions.
// Each form gives the same rows of its first result and the same error as the client
// (mariadb --default-character-set=cp932 --comments: without --comments the client strips
// comments, nested ones in a versioned comment wrongly, and sends another text; the file
// in CP932 as the program's text is),
// and "SELECT 7" runs after it on the program's connection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/db/DBTables.h"
#include "platform/db/Driver.h"
#include "shell_support.h"

namespace {

using shelltest::Env;

// What a form gave: the server's error number, or the rows of its first result with
// columns (values UTF-8, NULL as "\N"); neither: it sent no rows.
struct Outcome {
  // The server's own number, such as 1064 for a syntax error; 0 means there was none.
  int error = 0;
  // True for a result with columns even if it has no rows, so an empty result is kept apart from a
  // statement that returns none.
  bool rows = false;
  std::vector<std::vector<std::string>> values;
  bool operator==(const Outcome& o) const { return error == o.error && rows == o.rows && values == o.values; }
};

std::string Describe(const Outcome& o) {
  if (o.error) return "error " + std::to_string(o.error);
  if (!o.rows) return "no rows";
  std::string s = std::to_string(o.values.size()) + " rows";
  // Three rows and 40 bytes a value are enough to tell two outcomes apart in a failure message.
  for (size_t r = 0; r < o.values.size() && r < 3; ++r) {
    s += " [";
    for (size_t c = 0; c < o.values[r].size(); ++c) s += (c ? "|" : "") + o.values[r][c].substr(0, 40);
    s += "]";
  }
  return s;
}

// Values are only ever appended, so whoever fetches rows must clear the list between them, or a
// row would still hold the one before.
struct Collect : qm::db::RowWriter {
  std::vector<std::string> values;
  // The same mark that Client writes for a NULL field, so that the two sides compare equal.
  void AddNull() override { values.emplace_back("\\N"); }
  void AddText(std::string_view t) override { values.emplace_back(t); }
};

// Only the first result is read; the cursor is then let go, and what follows on the connection
// shows whether the rest was cleared away. A missing cursor or one without columns leaves rows
// false.
Outcome Ours(qm::db::DriverConnection& c, const std::string& cp932) {
  Outcome o;
  try {
    auto cur = c.Execute(cp932, {});
    if (cur && !cur->Columns().empty()) {
      o.rows = true;
      for (Collect row; cur->FetchRow(row); row.values.clear()) o.values.push_back(row.values);
    }
  } catch (const EDBEngineError& e) {
    // An error can come while rows are being fetched. The rows read so far are dropped, so such a
    // form counts as an error alone.
    o = {};
    o.error = e.Errors(0).NativeError();
  }
  return o;
}

// Turns the five named XML entities back into characters, so a&lt;b gives a<b. Another entity
// becomes a question mark, which then shows up as a difference.
std::string XmlText(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const size_t semi = s.find(';', i);
    const std::string_view e = s.substr(i + 1, semi - i - 1);
    out += e == "lt" ? "<" : e == "gt" ? ">" : e == "amp" ? "&" : e == "quot" ? "\"" : e == "apos" ? "'" : "?";
    i = semi;
  }
  return out;
}

// The client's outcome of each form: its output (XML results and "ERROR n" lines, in
// order) between the marks after each.
std::vector<Outcome> Client(const std::vector<std::string>& forms, const std::string& session) {
  char dir[] = "/tmp/qm-diff-XXXXXX";
  // The empty list does not pass unnoticed: Compare requires one outcome for each form.
  if (!mkdtemp(dir)) return {};
  const std::string file = std::string(dir) + "/forms.sql";
  {
    std::ofstream f(file, std::ios::binary);
    // The session's statements are sent while the delimiter is still ";", so they must be joined
    // by it. The delimiter changes only after them.
    if (!session.empty()) f << session << ";\n";
    // Many forms contain ";" inside strings, comments and compound statements. With a delimiter
    // that no form contains, the client sends each form whole.
    f << "DELIMITER //qm//\n";
    for (size_t k = 0; k < forms.size(); ++k)
      f << forms[k] << "//qm//\nSELECT 'qm-mark-" << k << "' AS qm_mark//qm//\n";
  }
  // The password goes through the environment and so does not appear in the command line. It is
  // set for the whole process and is taken out again after the run.
  setenv("MYSQL_PWD", Env("QM_TEST_DB_PASSWORD").c_str(), 1);
  // --force goes on after an error, so one bad form does not end the run. --unbuffered together
  // with 2>&1 keeps results and errors in the order of the forms, which the reading below depends
  // on.
  const std::string cmd = "mariadb --no-defaults --batch --raw --unbuffered --xml --force --comments "
                          "--default-character-set=cp932 -h 127.0.0.1 -P " +
                          Env("QM_MARIA_PORT") + " -u " + Env("QM_TEST_DB_USER") + " -D " + Env("QM_TEST_DB_NAME") +
                          " < '" + file + "' 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  unsetenv("MYSQL_PWD");
  std::remove(file.c_str());
  rmdir(dir);
  // The program's values arrive as UTF-8, so the client's are brought to the same encoding before
  // they are compared.
  out = qm::rtl::Cp932ToUtf8(out);
  std::vector<Outcome> outcomes(forms.size());
  // Gathers what one form gave until its mark is read, then starts empty for the next.
  Outcome current;
  size_t pos = 0;
  while (pos < out.size()) {
    const size_t rs = out.find("<resultset", pos);
    // An error counts only at the start of a line. The search begins one byte early, so a line
    // break just before pos is still seen. For the very start of the output, which has no line
    // break before it, the next line tests separately.
    const size_t er = out.find("\nERROR ", pos > 0 ? pos - 1 : 0);
    const size_t er0 = pos == 0 && out.compare(0, 6, "ERROR ") == 0 ? 0 : er == std::string::npos ? er : er + 1;
    if (rs == std::string::npos && er0 == std::string::npos) break;
    // Whichever comes first in the output is handled first. The number starts six characters after
    // the E, so "ERROR 1064 (42000)" gives 1064.
    if (er0 != std::string::npos && (rs == std::string::npos || er0 < rs)) {
      if (!current.error && !current.rows) current.error = std::atoi(out.c_str() + er0 + 6);
      pos = out.find('\n', er0);
      if (pos == std::string::npos) break;
      continue;
    }
    const size_t end = out.find("</resultset>", rs);
    const size_t close = out.find('>', rs);
    std::vector<std::vector<std::string>> rows;
    bool mark = false;
    size_t at = close;
    // A result set that is never closed is read to the end of the output.
    const size_t stop = end == std::string::npos ? out.size() : end;
    // An empty result set is written <resultset .../>.
    const bool empty = close != std::string::npos && out[close - 1] == '/';
    while (!empty) {
      const size_t row = out.find("<row>", at);
      if (row == std::string::npos || row > stop) break;
      const size_t rowEnd = out.find("</row>", row);
      std::vector<std::string> values;
      for (size_t f = out.find("<field", row); f != std::string::npos && f < rowEnd; f = out.find("<field", f + 1)) {
        const size_t gt = out.find('>', f);
        const std::string_view head(out.data() + f, gt - f);
        // The mark's result is known by its column name, which stands in the field's opening tag.
        if (head.find("qm_mark") != std::string_view::npos) mark = true;
        // A NULL is written as a field that closes itself and has no end tag. An empty string has
        // both tags and so gives "" further down.
        if (out[gt - 1] == '/') {
          values.emplace_back("\\N");
          continue;
        }
        const size_t fe = out.find("</field>", gt);
        values.push_back(XmlText(std::string_view(out.data() + gt + 1, fe - gt - 1)));
      }
      rows.push_back(values);
      at = rowEnd;
    }
    // The number after the eight characters of "qm-mark-" is the form's index: qm-mark-12 files
    // what was gathered under form 12. A form that printed nothing leaves the empty outcome, which
    // means no rows.
    if (mark && rows.size() == 1 && rows[0].size() == 1 && rows[0][0].rfind("qm-mark-", 0) == 0) {
      const size_t k = std::stoul(rows[0][0].substr(8));
      if (k < outcomes.size()) outcomes[k] = current;
      current = {};
    } else if (!current.rows && !current.error) {
      current.rows = true;
      current.values = rows;
    }
    // An empty result set ends at its own tag; another ends after the 12 characters of
    // </resultset>.
    pos = empty ? close + 1 : (end == std::string::npos ? out.size() : end + 12);
  }
  return outcomes;
}

// The body is put in without being searched again, so the @ of a variable such as @qm_x in it
// stays. "(@)" with SELECT 1 gives (SELECT 1).
std::string Replace(const std::string& pattern, const std::string& body) {
  std::string out;
  for (const char c : pattern) out += c == '@' ? body : std::string(1, c);
  return out;
}

std::string Doubled(std::string s, char q) {
  // After the insertion the pair stands at i and i + 1, so the search goes on at i + 2; from i + 1
  // it would find the same quote for ever. 'a' becomes ''a''.
  for (size_t i = s.find(q); i != std::string::npos; i = s.find(q, i + 2)) s.insert(i, 1, q);
  return s;
}

std::string Sj(const std::string& utf8) { return qm::rtl::Utf8ToCp932(utf8); }

// The objects the forms name, for one side (the program's and the client's apart).
struct Objects {
  // The side's letter and the process id make the names, so parallel runs do not meet. Both
  // letters take one character, so a statement is equally long on either side, which the forms
  // around 32 KB need.
  std::string t, p, pn, tr, tt, th, to, tx;
  explicit Objects(const std::string& side) {
    const std::string id = side + std::to_string(getpid());
    t = "qm_df_" + id;
    p = "qm_df_p_" + id;
    pn = "qm_df_pn_" + id;
    tr = "qm_df_tr_" + id;
    tt = "qm_df_tt_" + id;
    th = "qm_df_th_" + id;
    to = "qm_df_to_" + id;
    tx = "qm_df_tx_" + id;
  }
  // The procedures come as a pair: p returns the rows 1 and 2, pn returns none. The table th must
  // exist before Session opens a handler on it.
  std::vector<std::string> Create() const {
    return {"CREATE TABLE " + t + " (a INT PRIMARY KEY, b INT, n INT)",
            "INSERT INTO " + t + " VALUES (1, 0, 0)",
            "CREATE TABLE " + tt + " (a INT, b INT, n INT)",
            "CREATE TABLE " + th + " (a INT PRIMARY KEY)",
            "CREATE TABLE " + to + " (a INT PRIMARY KEY)",
            "CREATE TABLE " + tx + " (id INT AUTO_INCREMENT PRIMARY KEY, v LONGTEXT)",
            "CREATE PROCEDURE " + p + "() SELECT a FROM " + t + " UNION ALL SELECT 2",
            "CREATE PROCEDURE " + pn + "() DO 1"};
  }
  // IF EXISTS lets the same list run before the first Create as well. The trigger needs no
  // statement, since it goes with its table.
  std::vector<std::string> Drop() const {
    return {"DROP TABLE IF EXISTS " + t,      "DROP TABLE IF EXISTS " + tt,      "DROP TABLE IF EXISTS " + th,
            "DROP TABLE IF EXISTS " + to,     "DROP TABLE IF EXISTS " + tx,      "DROP PROCEDURE IF EXISTS " + p,
            "DROP PROCEDURE IF EXISTS " + pn};
  }
  // What each session holds before the forms.
  std::vector<std::string> Session() const {
    // A prepared statement, user variables and an open handler belong to one connection, so these
    // must run on the connection that then runs the forms. The lock timeout makes a blocked form
    // fail after 5 seconds.
    return {"PREPARE qm_s FROM 'SELECT 7'", "SET @qm_q = 'SELECT 8'", "SET @qm_d = 'DO 1'", "SET lock_wait_timeout = 5",
            "HANDLER " + th + " OPEN"};
  }
};

// The wrapped forms (as the ODBC driver's guard knew them).
std::vector<std::string> WrappedForms(const Objects& o, long version) {
  const std::string kept = std::to_string(version), skipped = std::to_string(version + 1);
  // Statements that return rows stand beside close relatives that do not, such as CALL with p and
  // with pn, or SELECT with and without INTO.
  const std::vector<std::string> bodies = {
      "SELECT 1",
      "SELECT a FROM " + o.t,
      "SELECT 1 INTO @qm_x",
      "WITH w AS (SELECT 4) SELECT * FROM w",
      "VALUES (1)",
      "SHOW TABLES LIKE 'qm_none'",
      "CHECK TABLE " + o.to,
      "OPTIMIZE TABLE " + o.to,
      "HELP 'contents'",
      "XA RECOVER",
      "REPAIR TABLE " + o.to,
      "CACHE INDEX " + o.to + " IN default",
      "LOAD INDEX INTO CACHE " + o.to,
      "HANDLER " + o.th + " READ FIRST",
      "DELETE FROM " + o.t + " WHERE a < 0 RETURNING a",
      "DO 1",
      "SET @qm_y = 2",
      "CALL " + o.p + "()",
      "CALL " + o.pn + "()",
      "EXECUTE qm_s",
      "EXECUTE IMMEDIATE 'SELECT 1'",
      "EXECUTE IMMEDIATE 'DO 1'",
      "EXECUTE IMMEDIATE @qm_q",
      "EXECUTE IMMEDIATE @qm_d",
      "EXECUTE IMMEDIATE CONCAT('SELECT ', 9)",
      "BEGIN NOT ATOMIC SELECT 1; END",
      "BEGIN NOT ATOMIC DO 1; SET @qm_z = 3; END",
      "BEGIN NOT ATOMIC IF 1 THEN SELECT 2; END IF; END",
      "CREATE OR REPLACE TRIGGER " + o.tr + " BEFORE INSERT ON " + o.tt + " FOR EACH ROW SET NEW.b = 1",
      "CREATE OR REPLACE TRIGGER " + o.tr + " BEFORE INSERT ON " + o.tt +
          " FOR EACH ROW BEGIN SET NEW.b = 1; SET NEW.n = 2; END",
      "CREATE OR REPLACE PROCEDURE " + o.pn + "() BEGIN DO 1; DO 2; END",
  };
  // The @ is where the body goes. Not every body is valid in every wrapper, as with DO 1 in
  // parentheses; such a form must then give the same error on both sides.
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
      "/*!SET STATEMENT max_statement_time=10 FOR*/ @",
      "SET STATEMENT max_statement_time=10 FOR /*!999999 SELECT 1 */ @",
      "/*!" + kept + " SET STATEMENT max_statement_time=10 FOR */ @",
      "(@)",
      "EXECUTE IMMEDIATE '@'",
      "SET STATEMENT max_statement_time=10 FOR EXECUTE IMMEDIATE \"@\"",
      "/*!999999 SELECT 1 */ /*!@*/",
      "SET STATEMENT sql_mode='' FOR SET STATEMENT max_statement_time=10 FOR @",
  };
  // Lead comments and line breaks; none that would make the client read HELP as its own
  // command (a line that starts with it).
  const std::vector<std::string> leads = {"/* c */ ", "# c\n/* d */ ", "\t/* a */\n/*+ hint */ "};
  std::vector<std::string> forms;
  for (const std::string& w : wrappers)
    for (const std::string& b : bodies) {
      // A body inside a quoted string needs its own quotes of that kind doubled, or the string
      // would end early. DO 1 is unchanged, while the quotes around 'SELECT 1' become two each.
      const std::string body = w.find("IMMEDIATE '") != std::string::npos    ? Doubled(b, '\'')
                               : w.find("IMMEDIATE \"") != std::string::npos ? Doubled(b, '"')
                                                                             : b;
      // Each pair of wrapper and body gives four forms: three with a comment in front of the
      // whole, and one with the comment inside the wrapper.
      for (const std::string& outer : leads) forms.push_back(outer + Replace(w, body));
      forms.push_back(Replace(w, "/* i */ " + body));
    }
  return forms;
}

// CP932 characters whose trail byte is every ASCII byte it can be (0x40-0x7E), beside
// quotes, comments and ";".
std::vector<std::string> Cp932Forms(const Objects& o) {
  std::vector<std::string> forms;
  for (const unsigned char lead : {0x81, 0x83, 0x95, 0xE0, 0xFA}) {
    // The range includes 0x5C, the backslash, and 0x60, the backquote. In 0x83 0x5C before a
    // closing quote, a reader that goes byte by byte would see an escaped quote and run past the
    // end of the string.
    for (unsigned trail = 0x40; trail <= 0x7E; ++trail) {
      const std::string ch{static_cast<char>(lead), static_cast<char>(trail)};
      for (const std::string& f : {
               "SELECT '" + ch + "'",
               "SELECT '" + ch + "', ';a;b;'",
               "VALUES ('" + ch + "', ';a;b;')",
               "SELECT \"" + ch + "\", 'x'",
               "SELECT 1 /* " + ch + " */, '" + ch + ";'",
               "SELECT '" + ch + "' -- " + ch + "\n, 3",
               "SELECT '" + ch + "' # " + ch + "\n, 4",
               "SELECT `" + ch + "` FROM (SELECT 1 AS `" + ch + "`) AS t",
               "SELECT '" + ch + "\\'', 'y'",
               "INSERT INTO " + o.tx + " (v) VALUES ('" + ch + "') RETURNING v",
           })
        forms.push_back(f);
    }
  }
  return forms;
}

// Statements on both sides of 32 KB (the statement's UTF-8 bytes), Japanese text in
// them, behind comments.
std::vector<std::string> LongForms(const Objects& o) {
  std::vector<std::string> forms;
  const std::string kana = Sj("あ");  // three bytes in UTF-8
  for (const std::string& lead : {std::string(), std::string("/* c */ "), std::string("-- c\n")}) {
    // 32 KB is 32768 bytes, so the sizes go from 8 below it to 8 above, one byte at a time.
    for (int size = 32760; size <= 32776; ++size) {
      const std::string head = lead + "INSERT INTO " + o.tx + " (v) VALUES ('";
      const std::string tail = "') RETURNING LENGTH(v), CHAR_LENGTH(v)";
      // What matters is the length in UTF-8, so the fixed parts are measured after conversion and
      // not by their CP932 bytes.
      const int fixed = static_cast<int>(qm::rtl::Cp932ToUtf8(head + tail).size());
      const int room = size - fixed;
      if (room < 3) continue;
      const std::string text = [&] {
        std::string t;
        // Whole kana fill the room and the letter a makes up the rest: a room of 100 bytes takes
        // 33 kana, 99 bytes, and one a.
        for (int i = 0; i < room / 3; ++i) t += kana;
        return t + std::string(static_cast<size_t>(room % 3), 'a');
      }();
      forms.push_back(head + text + tail);
      // The same text in a shorter frame, so only the INSERT form has exactly the size counted
      // above.
      forms.push_back(lead + "SELECT '" + text + "' AS v");
    }
  }
  return forms;
}

// The forms name no object of either side, so both get the same text. In the fourth the comment's
// number is above the server's, which leaves SELECT 6; the one with qm_df_nosuch must give the
// missing table's error from inside the block.
std::vector<std::string> CompoundForms() {
  return {"/*!IF 1 THEN SELECT 1; END IF*/",
          "/*!100000 IF 1 THEN SELECT 2; END IF */",
          "/*M!100000 BEGIN NOT ATOMIC SELECT 3; SELECT 4; END */",
          "/*!999999 IF 1 THEN SELECT 5; END IF */ SELECT 6",
          "BEGIN NOT ATOMIC /*!100000 SELECT 7; */ END",
          "/*!FOR i IN 1..3 DO SELECT i; END FOR*/",
          "/*!100000 BEGIN NOT ATOMIC DECLARE x INT DEFAULT 2; SELECT x; END */",
          "/*!IF 1 THEN SELECT 1 FROM qm_df_nosuch; END IF*/",
          "/*!100000 CASE WHEN 1 THEN SELECT 'a;b'; END CASE */"};
}

std::vector<std::string> NoBackslashForms() {
  std::vector<std::string> forms = {"VALUES ('a\\'), ('; DO 1; DO 2; ')", "SELECT 'a\\', 'b'",
                                    "SELECT 'a\\''', 'c'", "SELECT \"x\\\", 'y'", Sj("SELECT 'ソ\\', 'z'"),
                                    Sj("VALUES ('ソ', ';a;b;')"), "SELECT 'a\\' -- c\n, 'd'"};
  return forms;
}

// Whether a CP932 text holds a backslash (not a character's trail byte) before a quote.
bool EscapesAQuote(const std::string& cp932) {
  for (size_t i = 0; i < cp932.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(cp932[i]);
    // A lead byte takes the next byte with it. So 0x83 0x5C before a quote gives false, while a
    // backslash of its own before a quote gives true.
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
      ++i;
      continue;
    }
    if (b == 0x5C && i + 1 < cp932.size() && (cp932[i + 1] == 0x27 || cp932[i + 1] == 0x22)) return true;
  }
  return false;
}

// In this mode double quotes enclose a name. "a" reads the column, and "no_such" must be an
// unknown column's error instead of a text.
std::vector<std::string> AnsiQuotesForms() {
  return {"SELECT \"a\" FROM (SELECT 1 AS a) t", "SELECT 'x\"y'", Sj("SELECT \"ソ\" FROM (SELECT 1 AS `ソ`) t"),
          "SELECT \"no_such\"", "SELECT \"a;b\" FROM (SELECT 2 AS `a;b`) t", "SELECT 'a''b', \"a\" FROM (SELECT 3 AS a) t"};
}

class MariaDbClientDifferential : public ::testing::Test {
 protected:
  void SetUp() override {
    ForceUtf8Locale();
    if (Env("ODBCINI").empty() || Env("QM_TEST_DB_USER").empty())
      GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
    // This connection only makes and drops objects. The forms run on others, so no session setting
    // of theirs reaches it.
    setup_ = Connect();
    for (const Objects* o : {&ours_, &theirs_}) {
      for (const std::string& d : o->Drop()) setup_->Execute(d, {});
      for (const std::string& c : o->Create()) setup_->Execute(c, {});
    }
  }
  void TearDown() override {
    // SetUp can fail before it connects, and then there is nothing to drop.
    if (!setup_) return;
    for (const Objects* o : {&ours_, &theirs_})
      for (const std::string& d : o->Drop()) try {
          // An error is passed over so that the remaining objects are still dropped.
          setup_->Execute(d, {});
        } catch (const std::exception&) {
        }
  }
  static std::unique_ptr<qm::db::DriverConnection> Connect() {
    return DriverForAlias("QmTestMaria", nullptr)->Connect("QmTestMaria", Env("QM_TEST_DB_USER"), Env("QM_TEST_DB_PASSWORD"));
  }
  // Runs the forms (made for each side by make) through the program and the client, each
  // on a new session set up as the other: the same outcome for each, SELECT 7 after each.
  void Compare(const char* what, const std::string& session,
               const std::function<std::vector<std::string>(const Objects&)>& make) {
    SCOPED_TRACE(what);
    // Both lists come from the same function, so index k is the same form with each side's object
    // names.
    const std::vector<std::string> mine = make(ours_), client = make(theirs_);
    ASSERT_EQ(mine.size(), client.size());
    auto c = Connect();
    std::string clientSession;
    // The session's setting comes before the prepared statement and variables on both sides. The
    // program runs the statements one at a time; the client gets them as one text joined by ";".
    if (!session.empty()) {
      c->Execute(session, {});
      clientSession = session;
    }
    for (const std::string& s : ours_.Session()) c->Execute(s, {});
    for (const std::string& s : theirs_.Session()) clientSession += (clientSession.empty() ? "" : ";\n") + s;
    const auto started = std::chrono::steady_clock::now();
    std::vector<Outcome> ours;
    for (const std::string& f : mine) {
      ours.push_back(Ours(*c, f));
      Collect seven;
      // Run straight after each form, this fails if a result is left unread or the error has made
      // the connection unusable. It stops the test at the form that caused it.
      auto after = c->Execute("SELECT 7", {});
      ASSERT_TRUE(after->FetchRow(seven)) << "after: " << f;
      ASSERT_EQ(seven.values, std::vector<std::string>{"7"}) << "after: " << f;
    }
    const double ourSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The client runs all its forms in one session after the program has finished. Each side
    // changes only its own tables, so the rows still match form by form.
    const std::vector<Outcome> theirs = Client(client, clientSession);
    ASSERT_EQ(theirs.size(), client.size());
    int differ = 0, errors = 0, rows = 0;
    for (size_t k = 0; k < mine.size(); ++k) {
      // Copies are changed, not the outcomes themselves. Cutting the first six characters from
      // qm_df_a123 leaves a123, which becomes X on either side, so qm_df_p_a123 and qm_df_p_b123
      // both read qm_df_p_X.
      Outcome a = ours[k], b = theirs[k];
      // The objects' names are each side's own.
      for (Outcome* o : {&a, &b})
        for (auto& row : o->values)
          for (auto& v : row)
            for (const auto& [from, to] : {std::pair{ours_.t.substr(6), std::string("X")},
                                           std::pair{theirs_.t.substr(6), std::string("X")}})
              for (size_t at = v.find(from); at != std::string::npos; at = v.find(from, at)) v.replace(at, from.size(), to);
      errors += a.error ? 1 : 0;
      rows += a.rows ? 1 : 0;
      // The counter goes up only for a form that differs. The first 20 are printed in full; the
      // rest still count towards the check at the end.
      if (!(a == b) && differ++ < 20)
        ADD_FAILURE() << "the program: " << Describe(a) << "; the client: " << Describe(b) << "\n  "
                      << qm::rtl::Cp932ToUtf8(mine[k]).substr(0, 200);
    }
    std::printf("%s: %zu forms (%d with rows, %d errors), the program %.1f s\n", what, mine.size(), rows, errors,
                ourSeconds);
    EXPECT_EQ(differ, 0);
  }
  std::unique_ptr<qm::db::DriverConnection> setup_;
  Objects ours_{"a"}, theirs_{"b"};
};

TEST_F(MariaDbClientDifferential, TheWrappedFormsGiveTheClientsRowsAndErrors) {
  const long version = setup_->ServerVersion();
  ASSERT_GT(version, 100000);
  Compare("wrapped forms", "", [version](const Objects& o) { return WrappedForms(o, version); });
}

TEST_F(MariaDbClientDifferential, Cp932TrailBytesBesideQuotesCommentsAndSemicolons) {
  Compare("CP932 forms", "", Cp932Forms);
}

TEST_F(MariaDbClientDifferential, StatementsOnBothSidesOf32KB) { Compare("32 KB", "", LongForms); }

TEST_F(MariaDbClientDifferential, CompoundStatementsInVersionedComments) {
  Compare("compound statements", "", [](const Objects&) { return CompoundForms(); });
}

TEST_F(MariaDbClientDifferential, NoBackslashEscapesAndAnsiQuotesSessions) {
  // CONCAT adds the mode to those already set, so the rest of the session's behaviour stays as it
  // was.
  Compare("NO_BACKSLASH_ESCAPES", "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')",
          [](const Objects& o) {
            std::vector<std::string> f = NoBackslashForms();
            // The forms that escape a quote with a backslash leave a quote open on such a
            // session: the client then reads on past the delimiter (its own splitting,
            // not the server's), so they are left to the program's own check below.
            for (const std::string& x : Cp932Forms(o))
              if (!EscapesAQuote(x)) f.push_back(x);
            return f;
          });
  {
    // A quote left open on such a session is the server's syntax error, and the session goes on.
    auto c = Connect();
    c->Execute("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')", {});
    // With a plain backslash, the two quotes after it are one quote inside the string. The string
    // then ends at the quote before c, and the one after c opens another that never closes.
    for (const std::string& open : {std::string("SELECT 'a\\'' , 'c'"), Sj("SELECT '　\\'', 'y'")}) {
      EXPECT_EQ(Ours(*c, open).error, 1064) << open;
      EXPECT_EQ(Ours(*c, "SELECT 7").values, std::vector<std::vector<std::string>>{{"7"}});
    }
  }
  Compare("ANSI_QUOTES", "SET SESSION sql_mode = CONCAT(@@sql_mode, ',ANSI_QUOTES')",
          [](const Objects&) { return AnsiQuotesForms(); });
}

// The CP932 characters the conversions map in more than one way (～ ∥ － ¢ £ ¬, the NEC
// row 13, the NEC-selected and IBM extensions, the user-defined area 0xF040-0xF9FC):
// stored by the program exactly as the mariadb client on a cp932 session stores them,
// and read back as the program's conversion gives them back.
TEST_F(MariaDbClientDifferential, TheMultiplyMappedCharactersAreStoredAndReadAsTheClientDoes) {
  std::vector<std::string> chars;
  auto add = [&](unsigned from, unsigned to) {
    // The ranges run across several lead bytes, so codes whose second byte cannot be a trail byte
    // are passed over: below 0x40, 0x7F and above 0xFC.
    for (unsigned code = from; code <= to; ++code) {
      const unsigned trail = code & 0xFF;
      if (trail < 0x40 || trail == 0x7F || trail > 0xFC) continue;
      const std::string ch{static_cast<char>(code >> 8), static_cast<char>(trail)};
      const std::string utf8 = qm::rtl::Cp932ToUtf8(ch);
      if (utf8 == "?" || qm::rtl::Utf8ToCp932(utf8) == "?") continue;  // not a character of CP932
      chars.push_back(ch);
    }
  };
  for (const unsigned c : {0x8160u, 0x8161u, 0x817Cu, 0x8191u, 0x8192u, 0x81CAu}) add(c, c);
  add(0x8740, 0x879C);
  add(0xED40, 0xEEFC);
  add(0xFA40, 0xFC4B);
  add(0xF040, 0xF9FC);
  // If the conversions failed and gave "?" for most codes, the comparison would pass with little
  // in it; the minimum prevents that.
  ASSERT_GT(chars.size(), 2500u);
  const std::string a = "qm_df_cs_a" + std::to_string(getpid()), b = "qm_df_cs_b" + std::to_string(getpid());
  for (const std::string& t : {a, b}) {
    setup_->Execute("DROP TABLE IF EXISTS " + t, {});
    // The column is utf8mb4, so its bytes show which Unicode character was chosen for each CP932
    // code.
    setup_->Execute("CREATE TABLE " + t + " (id INT PRIMARY KEY, v VARCHAR(4) CHARACTER SET utf8mb4)", {});
  }
  // Drops both tables on the way out, also when an ASSERT returns early. Errors are swallowed
  // because an exception leaving a destructor would end the whole program.
  struct Drop {
    qm::db::DriverConnection& c;
    std::string a, b;
    ~Drop() {
      for (const std::string& t : {a, b}) try {
          c.Execute("DROP TABLE IF EXISTS " + t, {});
        } catch (const std::exception&) {
        }
    }
  } drop{*setup_, a, b};
  // The id is the character's index in chars, the same in both tables, so rows can be joined and a
  // code found again. The characters are put in unescaped: one that ends in 0x5C stands right
  // before the closing quote.
  auto inserts = [&](const std::string& t) {
    std::vector<std::string> out;
    for (size_t k = 0; k < chars.size(); k += 400) {
      std::string sql = "INSERT INTO " + t + " VALUES ";
      for (size_t i = k; i < chars.size() && i < k + 400; ++i)
        sql += (i > k ? ", (" : "(") + std::to_string(i) + ", '" + chars[i] + "')";
      out.push_back(sql);
    }
    return out;
  };
  auto c = Connect();
  for (const std::string& sql : inserts(a)) c->Execute(sql, {});
  {
    char dir[] = "/tmp/qm-cs-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/cs.sql";
    {
      std::ofstream f(file, std::ios::binary);
      for (const std::string& sql : inserts(b)) f << sql << ";\n";
    }
    setenv("MYSQL_PWD", Env("QM_TEST_DB_PASSWORD").c_str(), 1);
    // --raw leaves backslashes unescaped and --skip-column-names drops the heading, so the output
    // is each value's bytes and a line break.
    const std::string client = "mariadb --no-defaults --batch --raw --skip-column-names --default-character-set=cp932 -h 127.0.0.1 -P " +
                               Env("QM_MARIA_PORT") + " -u " + Env("QM_TEST_DB_USER") + " -D " + Env("QM_TEST_DB_NAME");
    ASSERT_EQ(std::system((client + " < '" + file + "'").c_str()), 0);
    // What the client reads back, as its bytes.
    std::string back;
    if (FILE* p = popen((client + " -e 'SELECT v FROM " + b + " ORDER BY id'").c_str(), "r")) {
      char buf[65536];
      for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) back.append(buf, n);
      pclose(p);
    }
    unsetenv("MYSQL_PWD");
    std::remove(file.c_str());
    rmdir(dir);
    // What the program reads back, through its conversion.
    std::string mine;
    auto cur = c->Execute("SELECT v FROM " + a + " ORDER BY id", {});
    // Each value gets a line break to match the client's output, so the two texts can be compared
    // as they are.
    for (Collect row; cur->FetchRow(row); row.values.clear()) mine += qm::rtl::Utf8ToCp932(row.values[0]) + "\n";
    EXPECT_TRUE(mine == back) << "the characters read back differ from the client's";
  }
  // What is stored, character by character.
  auto cur = c->Execute("SELECT a.id, HEX(a.v), HEX(b.v) FROM " + a + " a LEFT JOIN " + b + " b ON b.id = a.id ORDER BY a.id", {});
  int differ = 0;
  size_t n = 0;
  // n goes up for equal rows too, as the continue still passes through the loop's last part.
  for (Collect row; cur->FetchRow(row); row.values.clear(), ++n) {
    if (row.values[1] == row.values[2]) continue;
    const std::string& ch = chars[std::stoul(row.values[0])];
    if (differ++ < 20)
      ADD_FAILURE() << "0x" << std::hex << (static_cast<unsigned>(static_cast<unsigned char>(ch[0])) << 8 |
                                             static_cast<unsigned char>(ch[1]))
                    << ": the program stores " << row.values[1] << ", the client " << row.values[2];
  }
  // Rows missing from the program's own table would not appear in the join at all, so their number
  // is checked separately.
  EXPECT_EQ(n, chars.size());
  EXPECT_EQ(differ, 0);
}

}  // namespace
