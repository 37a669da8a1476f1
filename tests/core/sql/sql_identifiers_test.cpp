// One quoting and one split of table names: a table opened by the tree's name (TTable,
// quoted with the driver's quote) and the tree's own SQL for it (QuoteTableName, quoted
// for the kind) are the same text, for names with dots, quotes and double-byte characters.
#include <gtest/gtest.h>

#include <memory>

#include "core/SqlIdentifiers.h"
#include "platform/db/DBTables.h"
#include "platform/db/RecordingDriver.h"

using qm::core::DbKind;
using qm::db::RecordingDriver;

namespace {

class TableNames : public ::testing::Test {
 protected:
  TableNames() : fake_(std::make_shared<RecordingDriver>()), use_(fake_) { fake_->AddDataSource("QmNames", "ORACLE"); }
  ~TableNames() override { Session().OpenDatabase("QmNames").Close(); }
  // The SQL text a table of that name is opened with, on a driver whose quote is the kind's.
  AnsiString OfTable(DbKind kind, const qm::core::TableName& name) {
    fake_->SetIdentifierQuote(qm::core::IdentifierQuote(kind));
    TTable t;
    t.SetQualifiedName(name.schema, name.table);
    return t.QuotedTableName(Session().OpenDatabase("QmNames"));
  }
  AnsiString OfDottedName(DbKind kind, const AnsiString& name) {
    fake_->SetIdentifierQuote(qm::core::IdentifierQuote(kind));
    TTable t;
    t.SetTableName(name);
    return t.QuotedTableName(Session().OpenDatabase("QmNames"));
  }
  std::shared_ptr<RecordingDriver> fake_;
  qm::db::ScopedDriver use_;
};

TEST_F(TableNames, TheTableAndTheTreeQuoteANameAlike) {
  struct Case {
    DbKind kind;
    AnsiString name;  // as the tree names it
    AnsiString sql;
  };
  const Case cases[] = {
      {DbKind::kPostgres, "emp", "\"emp\""},
      {DbKind::kPostgres, "public.emp", "\"public\".\"emp\""},
      // Split at the first "." only: the rest is the table's.
      {DbKind::kPostgres, "s.a.b", "\"s\".\"a.b\""},
      {DbKind::kPostgres, "s.a\"b", "\"s\".\"a\"\"b\""},
      {DbKind::kPostgres, "\"q\".t", "\"\"\"q\"\"\".\"t\""},
      // "表" and "ソ" end in 0x5C; the "." between them is found all the same.
      {DbKind::kPostgres, "\x95\x5C.\x83\x5C", "\"\x95\x5C\".\"\x83\x5C\""},
      {DbKind::kMySql, "db.t", "`db.t`"},
      {DbKind::kMySql, "a`b", "`a``b`"},
      // "～" holds a backtick as its trail byte: no quote to double.
      {DbKind::kMySql, "\x81\x60.x", "`\x81\x60.x`"},
      {DbKind::kOracle, "SCOTT.EMP", "\"SCOTT.EMP\""},
      {DbKind::kOracle, "E\"MP", "\"E\"\"MP\""},
      {DbKind::kGeneric, "a.b", "\"a.b\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " " << c.name);
    EXPECT_EQ(qm::core::QuoteTableName(c.kind, c.name), c.sql);
    EXPECT_EQ(OfTable(c.kind, qm::core::SplitTableName(c.kind, c.name)), c.sql);
    // PostgreSQL's tree names are "schema.table": given whole, the table splits them alike.
    if (c.kind == DbKind::kPostgres) {
      EXPECT_EQ(OfDottedName(c.kind, c.name), c.sql);
    }
  }
}

// A name that ends in the first byte of a double-byte character (0x95, the first of 表)
// would take the closing quote for its second byte: it is refused as a name, naming it,
// on every kind, wherever the program quotes one.
TEST_F(TableNames, ANameEndingInHalfACharacterIsRefused) {
  struct Case {
    DbKind kind;
    AnsiString name;
  };
  const Case cases[] = {{DbKind::kMySql, "t\x95"},   {DbKind::kPostgres, "t\x95"},          {DbKind::kPostgres, "s.t\x95"},
                        {DbKind::kOracle, "\x95"},   {DbKind::kGeneric, "\x95\x5c\x95"},        {DbKind::kMySql, "\x83\x5c\x95"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " " << c.name);
    const auto refused = [&](auto quote) {
      try {
        quote();
      } catch (const EDatabaseError& e) {
        // The part that ends so: a PostgreSQL name's table.
        EXPECT_NE(std::string(e.what()).find(qm::core::SplitTableName(c.kind, c.name).table), std::string::npos);
        return true;
      }
      return false;
    };
    EXPECT_TRUE(refused([&] { return qm::core::QuoteTableName(c.kind, c.name); }));
    EXPECT_TRUE(refused([&] { return qm::core::ColumnItem(c.kind, c.name); }));
    EXPECT_TRUE(refused([&] { return OfTable(c.kind, qm::core::SplitTableName(c.kind, c.name)); }));
    EXPECT_TRUE(refused([&] { return qm::db::QuoteIdentifier(c.name, ""); }));
  }
  // A whole character at the end is a name like any other.
  EXPECT_EQ(qm::core::QuoteTableName(DbKind::kMySql, "t\x95\x5c"), "`t\x95\x5c`");
  EXPECT_EQ(qm::core::ColumnItem(DbKind::kPostgres, "\x95\x5c"), "\"\x95\x5c\"");
}

}  // namespace
