#pragma once
// Statements MariaDB's ODBC driver cannot read the rows of, in the forms the server reads
// them through: each refused body in each wrapper, as the refusal names it.
#include <string>
#include <vector>

namespace unreadable {

struct Form {
  std::string sql;
  std::string head;  // the words the refusal names; "" where the statement is sent
};

// The bodies the driver cannot read, for a table t (HANDLER ... READ needs t open).
inline std::vector<Form> Bodies(const std::string& t) {
  return {{"VALUES (1)", "VALUES"},
          {"OPTIMIZE TABLE " + t, "OPTIMIZE"},
          {"REPAIR TABLE " + t, "REPAIR"},
          {"HELP 'contents'", "HELP"},
          {"XA RECOVER", "XA RECOVER"},
          {"CACHE INDEX " + t + " IN default", "CACHE INDEX"},
          {"LOAD INDEX INTO CACHE " + t, "LOAD INDEX"},
          {"HANDLER " + t + " READ FIRST", "HANDLER ... READ"}};
}

// "@" stands for the body. Every wrapper leaves the body the statement the server runs
// (a versioned comment of 99.99.99 is skipped, one of 10.0.0 kept).
inline const std::vector<std::string>& Wrappers() {
  static const std::vector<std::string> w = {
      "@",
      "/* a comment */ @",
      "-- a comment\n@",
      "# a comment\n@",
      "SET STATEMENT max_statement_time=10 FOR @",
      "set statement sql_mode='', max_statement_time=(1+2) for @",
      "/*!999999 SELECT 1 */ @",
      "/*M!999999 SELECT 1 */ @",
      "/*!@*/",
      "/*!100000 @ */",
      "/*M!100000 @ */",
      "/*!SET STATEMENT max_statement_time=10 FOR */ @",
      "/* c */ SET STATEMENT max_statement_time=10 FOR /*!999999 SELECT 1 */ @",
      "-- c\n/*!100000 SET STATEMENT sql_mode='' FOR */ /* c */ @",
  };
  return w;
}

inline std::string Wrapped(const std::string& wrapper, const std::string& body) {
  std::string out;
  for (const char c : wrapper) out += c == '@' ? body : std::string(1, c);
  return out;
}

// Each body in each wrapper, and the statements the driver cannot read that are no such
// body: SET STATEMENT ... FOR or an executable comment around what sends rows.
inline std::vector<Form> Refused(const std::string& t) {
  std::vector<Form> forms;
  for (const Form& b : Bodies(t))
    for (const std::string& w : Wrappers()) forms.push_back({Wrapped(w, b.sql), b.head});
  forms.push_back({"(VALUES (1))", "VALUES"});
  forms.push_back({"SET STATEMENT max_statement_time=10 FOR SELECT 1", "SET STATEMENT ... FOR"});
  forms.push_back({"SET STATEMENT max_statement_time=10 FOR SHOW TABLES", "SET STATEMENT ... FOR"});
  forms.push_back({"/*!SELECT 1*/", "/*!...*/"});
  forms.push_back({"/*!100000 SELECT 1 */", "/*!...*/"});
  return forms;
}

}  // namespace unreadable
