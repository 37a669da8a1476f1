#pragma once
// The test servers' own record of one session's statements (PostgreSQL's log_statement,
// MariaDB's general log), for tests that check what the program sent inside the user's
// transaction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "shell_support.h"

namespace serverlog {

// SQL as the servers' administrator, on standard input; scratch is a folder for the file.
inline void Admin(bool pg, const std::string& scratch, const std::string& sql) {
  const std::string dir = shelltest::Env("QM_SERVERS_DIR");
  const std::string file = scratch + "/admin.sql";
  std::ofstream(file, std::ios::binary) << sql << "\n";
  const std::string cmd =
      pg ? "psql -X -q -v ON_ERROR_STOP=1 -h '" + dir + "/pgsock' -p " + shelltest::Env("QM_PG_PORT") +
               " -U postgres -d " + shelltest::Env("QM_TEST_DB_NAME") + " <'" + file + "' >/dev/null"
         : "mariadb --no-defaults --socket='" + dir + "/mariarun/maria.sock' -uroot <'" + file + "' >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << sql;
}

// Lets the test login record its own session on PostgreSQL (SET log_statement), and
// turns MariaDB's general log on.
inline void Enable(bool pg, const std::string& scratch) {
  if (pg)
    Admin(true, scratch, "GRANT SET ON PARAMETER log_statement TO " + shelltest::Env("QM_TEST_DB_USER") + ";");
  else
    Admin(false, scratch, "SET GLOBAL log_output = 'TABLE'; SET GLOBAL general_log = ON;");
}

// MariaDB's general log back off, as the tests that turn it on leave it.
inline void Disable(bool pg, const std::string& scratch) {
  if (!pg) Admin(false, scratch, "SET GLOBAL general_log = OFF;");
}

// Whether MariaDB's general log is on now (another test may have turned it off).
inline bool MariaLogOn() {
  const std::string dir = shelltest::Env("QM_SERVERS_DIR");
  return shelltest::Output("mariadb --no-defaults --batch --skip-column-names --socket='" + dir +
                           "/mariarun/maria.sock' -uroot -e 'SELECT @@general_log'")
             .rfind("1", 0) == 0;
}

// The statements the server recorded for the session with this id (pg_backend_pid(),
// CONNECTION_ID()), in their order: each statement's first line on PostgreSQL, the whole
// statement on one line on MariaDB.
inline std::vector<std::string> Logged(bool pg, const std::string& scratch, const std::string& session) {
  std::vector<std::string> out;
  const std::string dir = shelltest::Env("QM_SERVERS_DIR");
  if (pg) {
    std::istringstream log(shelltest::ReadFile(dir + "/pg/server.log"));
    const std::string mine = "[" + session + "] LOG:  ";
    for (std::string line; std::getline(log, line);) {
      const size_t at = line.find(mine);
      if (at == std::string::npos) continue;
      const std::string rest = line.substr(at + mine.size());
      for (const char* head : {"statement: ", "execute <unnamed>: "})
        if (rest.rfind(head, 0) == 0) out.push_back(rest.substr(std::char_traits<char>::length(head)));
    }
    return out;
  }
  const std::string file = scratch + "/log.sql";
  std::ofstream(file, std::ios::binary)
      << "SELECT REPLACE(REPLACE(CONVERT(argument USING utf8mb4), '\\n', ' '), '\\r', ' ') FROM mysql.general_log "
         "WHERE thread_id = "
      << session << " AND command_type IN ('Query', 'Execute') ORDER BY event_time;\n";
  std::istringstream rows(shelltest::Output("mariadb --no-defaults --batch --raw --skip-column-names --socket='" + dir +
                                            "/mariarun/maria.sock' -uroot <'" + file + "'"));
  for (std::string line; std::getline(rows, line);) out.push_back(line);
  return out;
}

// The statements the SQLite driver ran, from its trace (Tracefile= in the data source),
// in their order, each on one line without its closing ";". The driver's notes are the
// lines starting "-- ": a prepared statement's text follows "-- sqlite3_prepare_v2: ",
// the text as run comes after it and ends at "-- took". A statement the server then
// refused is followed by " -- failed: " and its message.
inline std::vector<std::string> SqliteTraced(const std::string& trace) {
  std::vector<std::string> out;
  std::istringstream in(shelltest::ReadFile(trace));
  std::vector<std::string> text;  // lines since the last note
  std::string prepared;           // first line of the last prepared statement
  bool ran = false;               // out's last statement is the last one prepared
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("-- ", 0) != 0) {
      text.push_back(line);
      continue;
    }
    if (line.rfind("-- took ", 0) == 0) {
      // The prepared text's own continuation lines come first when no note parts them.
      size_t from = 0;
      for (size_t i = text.size(); i-- > 0;)
        if (text[i] == prepared) {
          from = i;
          break;
        }
      std::string statement;
      for (size_t i = from; i < text.size(); ++i)
        for (char c : text[i] + " ") {
          const bool space = std::isspace(static_cast<unsigned char>(c)) != 0;
          if (space && (statement.empty() || statement.back() == ' ')) continue;
          statement += space ? ' ' : c;
        }
      while (!statement.empty() && (statement.back() == ' ' || statement.back() == ';')) statement.pop_back();
      if (!statement.empty()) out.push_back(statement);
      ran = !statement.empty();
    } else if (line.rfind("-- sqlite3_prepare_v2: ", 0) == 0) {
      prepared = line.substr(std::char_traits<char>::length("-- sqlite3_prepare_v2: "));
      ran = false;
    } else if (ran && line.rfind("-- SQLITE ERROR CODE ", 0) == 0) {
      out.back() += " -- failed: " + line.substr(line.find(": ") + 2);
      ran = false;
    }
    text.clear();
  }
  return out;
}

// Whether a statement of the program's own, sent inside the user's transaction, is a
// read that cannot fail there and takes no snapshot before the user's statements do.
inline bool OwnRead(const std::string& statement, bool pg) {
  const std::string s = statement.substr(std::min(statement.find_first_not_of(" \t"), statement.size()));
  auto startsWith = [&s](const char* head) {
    const size_t n = std::char_traits<char>::length(head);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
      if (std::toupper(static_cast<unsigned char>(s[i])) != head[i]) return false;
    return true;
  };
  for (const char* head : {"SELECT ", "SELECT\t", "SHOW "})
    if (startsWith(head)) return true;
  // SQLite's transaction probe: a BEGIN refused inside a transaction changes nothing there.
  if (s == "BEGIN -- failed: cannot start a transaction within a transaction") return true;
  // PostgreSQL: the transaction's state is the server's word (no probe), and rows come
  // as the statement sends them (no cursor or savepoint of the program's own).
  (void)pg;
  return false;
}

// Checks the statements logged for the session between the user's last opening statement
// and the user's end after it: beside the user's own (users), only reads of the
// program's own, and every savepoint of its own released. Returns the savepoints seen
// (-1 when MariaDB's log was turned off meanwhile and nothing could be checked). maria is
// false for a record of the test's own (the SQLite driver's trace).
inline int ExpectOnlyOwnReadsInside(const std::vector<std::string>& logged, const std::string& opens,
                                    const std::string& ends, const std::vector<std::string>& users, bool pg,
                                    bool maria = true) {
  size_t from = logged.size();
  for (size_t i = logged.size(); i-- > 0;)
    if (logged[i] == opens) {
      from = i;
      break;
    }
  size_t to = from + 1;
  while (to < logged.size() && logged[to] != ends) ++to;
  if (to >= logged.size()) {
    // MariaDB's log is global: a test of another binary may have turned it off meanwhile.
    if (!pg && maria && !MariaLogOn()) {
      std::cerr << "MariaDB's general log was turned off during the test: its statements are not checked\n";
      return -1;
    }
    ADD_FAILURE() << "the server did not record the user's " << opens << " and " << ends;
    return 0;
  }
  int savepoints = 0, releases = 0;
  for (size_t i = from + 1; i < to; ++i) {
    const std::string& s = logged[i];
    if (std::find(users.begin(), users.end(), s) != users.end()) continue;
    if (s.rfind("SAVEPOINT qm_own_read", 0) == 0) ++savepoints;
    if (s.rfind("RELEASE SAVEPOINT qm_own_read", 0) == 0) ++releases;
    EXPECT_TRUE(OwnRead(s, pg)) << "sent inside the user's transaction: " << s;
  }
  EXPECT_EQ(savepoints, releases) << "a savepoint of the program's own stayed in the user's transaction";
  return savepoints;
}

}  // namespace serverlog
