// The read plan against the table its comment gives (OdbcOwnReads.cpp), for every kind
// of server, read option, transaction state and statement; no server is needed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/db/odbc/OdbcInternal.h"

namespace {

using qm::db::ReadOptions;
using qm::db::odbc::PlanRead;
using qm::db::odbc::ReadQuestions;
using qm::db::odbc::ReadStrategy;
using qm::db::odbc::ServerKind;

struct Answers final : ReadQuestions {
  bool inTransaction = false, piecesHold = false;
  bool InSessionTransaction() override { return inTransaction; }
  bool PiecesHoldEveryValue() override { return piecesHold; }
};

// One row of the table: an empty field matches any value; the first row that matches
// gives the strategy.
struct Row {
  std::vector<ServerKind> servers;
  std::optional<bool> inBlocks, readOnly, inTransaction, piecesHold;
  ReadStrategy strategy;
};

bool Matches(const std::optional<bool>& field, bool value) { return !field || *field == value; }

const char* ServerName(ServerKind k) {
  switch (k) {
    case ServerKind::kOther: return "other";
    case ServerKind::kMariaDb: return "MariaDB";
    case ServerKind::kMySql: return "MySQL";
  }
  return "?";
}

TEST(ReadPlan, EveryServerOptionTransactionAndStatementGetsTheStrategyOfItsTableRow) {
  using S = ServerKind;
  using R = ReadStrategy;
  const std::nullopt_t any = std::nullopt;
  // server, inBlocks, readOnly, session's transaction, pieces hold every value
  const std::vector<Row> table = {
      {{S::kOther}, any, any, any, any, R::kWhole},
      {{S::kMySql, S::kMariaDb}, false, false, any, any, R::kWhole},
      {{S::kMySql, S::kMariaDb}, any, true, true, any, R::kRefusedReadOnly},
      {{S::kMariaDb}, true, false, false, true, R::kPieces},
      {{S::kMariaDb}, true, false, any, any, R::kWhole},
      // MySQL has none of what the pieces need (SET STATEMENT, @@in_transaction).
      {{S::kMySql}, true, false, any, any, R::kWhole},
      {{S::kMariaDb, S::kMySql}, any, true, false, any, R::kWholeReadOnly},
  };
  int checked = 0;
  for (const S server : {S::kOther, S::kMariaDb, S::kMySql})
    for (const bool inBlocks : {false, true})
      for (const bool readOnly : {false, true})
        for (const bool inTransaction : {false, true})
          for (const bool piecesHold : {false, true}) {
              SCOPED_TRACE(std::string(ServerName(server)) + (inBlocks ? " inBlocks" : "") +
                           (readOnly ? " readOnly" : "") + (inTransaction ? " in a transaction" : "") +
                           (piecesHold ? " pieces hold" : ""));
              const Row* row = nullptr;
              for (const Row& r : table) {
                bool kind = false;
                for (const S s : r.servers) kind = kind || s == server;
                if (kind && Matches(r.inBlocks, inBlocks) && Matches(r.readOnly, readOnly) &&
                    Matches(r.inTransaction, inTransaction) && Matches(r.piecesHold, piecesHold)) {
                  row = &r;
                  break;
                }
              }
              ASSERT_NE(row, nullptr) << "no row of the table";
              ReadOptions options;
              options.inBlocks = inBlocks;
              options.readOnly = readOnly;
              Answers ask;
              ask.inTransaction = inTransaction;
              ask.piecesHold = piecesHold;
              EXPECT_EQ(static_cast<int>(PlanRead(server, options, ask)), static_cast<int>(row->strategy));
              ++checked;
            }
  EXPECT_EQ(checked, 3 * 2 * 2 * 2 * 2);
}

}  // namespace
