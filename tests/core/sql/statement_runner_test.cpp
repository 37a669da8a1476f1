#include <gtest/gtest.h>

#include "core/StatementRunner.h"

using namespace qm::core;

namespace {
std::vector<AnsiString> Stored(std::vector<AnsiString> lines) {
  for (size_t i = 0; i < lines.size(); ++i) lines[i] += (i + 1 == lines.size()) ? AnsiString("\0\0", 2) : "\r\n";
  return lines;
}
}  // namespace

TEST(StatementRunner, CountStatements) {
  EXPECT_EQ(BuildCountOfStatement({"SELECT a", "FROM t"}),
            (std::vector<AnsiString>{" SELECT COUNT(*)          ", "        FROM  (", " SELECT a ", " FROM t ", " ) X"}));
  EXPECT_EQ(BuildCountOfTable("\"EMP\""), (std::vector<AnsiString>{" SELECT COUNT(*)          ", "        FROM \"EMP\" "}));
}

TEST(StatementRunner, PaneTextIsJoinedWithTheLineBreakAfterEveryLine) {
  EXPECT_EQ(JoinPaneText(Stored({"UPDATE t", "SET a = 1"}), "\n"), "UPDATE t\nSET a = 1\n");
  EXPECT_EQ(JoinPaneText(Stored({"x"}), "\r"), "x\r");
  EXPECT_EQ(JoinPaneText(Stored({""}), "\n"), "\n");
}

TEST(StatementRunner, ParsesProcedureCalls) {
  struct Case {
    const char* title;
    std::vector<AnsiString> lines;
    int column;
    AnsiString name;
    std::vector<AnsiString> args;
    bool valid;
  } cases[] = {
      {"simple", {"EXEC p1(10, 'abc');"}, 5, "p1", {"10", "abc"}, true},
      {"quoted blank and comma kept", {"EXEC p('a b, c', 2)"}, 5, "p", {"a b, c", "2"}, true},
      {"doubled quote", {"EXEC p('it''s')"}, 5, "p", {"it's"}, true},
      {"empty quoted value", {"EXEC p('', 1)"}, 5, "p", {"", "1"}, true},
      {"schema qualified", {"EXECUTE hr.raise_pay(7)"}, 8, "hr.raise_pay", {"7"}, true},
      {"no parentheses", {"EXEC refresh_all"}, 5, "refresh_all", {}, true},
      {"empty parentheses", {"EXEC p()"}, 5, "p", {}, true},
      {"over several lines", {"EXEC p(", "  1,", "  'x'", ")"}, 5, "p", {"1", "x"}, true},
      {"inner call kept whole", {"EXEC p(f(1), 2)"}, 5, "p", {"f(1)", "2"}, true},
      {"text after the call is ignored", {"EXEC p(1); DROP TABLE t"}, 5, "p", {"1"}, true},
      {"name that is no identifier", {"EXEC p;q(1)"}, 5, "pq", {"1"}, true},
      {"name with a quote", {"EXEC p'x(1)"}, 5, "p'x", {"1"}, false},
      {"name starting with a digit", {"EXEC 1p(1)"}, 5, "1p", {"1"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ProcCall call = ParseProcCallText(Stored(c.lines), 0, c.column);
    EXPECT_EQ(call.name, c.name);
    EXPECT_EQ(call.args, c.args);
    EXPECT_EQ(call.validName, c.valid);
  }
}
