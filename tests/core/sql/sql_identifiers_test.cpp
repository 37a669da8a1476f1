// One quoting and one split of table names: a table opened by the tree's name (TTable,
// quoted with the driver's quote) and the tree's own SQL for it (QuoteTableName, quoted
// for the kind) are the same text, for names with dots, quotes and double-byte characters.
#include <gtest/gtest.h>

#include <memory>

#include "core/SqlIdentifiers.h"
#include "platform/db/DBTables.h"
#include "platform/db/RecordingDriver.h"

using qm::db::RecordingDriver;

namespace {

class TableNames : public ::testing::Test {
 protected:
  TableNames() : fake_(std::make_shared<RecordingDriver>()), use_(fake_) { fake_->AddDataSource("QmNames", "ORACLE"); }
  ~TableNames() override { Session().OpenDatabase("QmNames").Close(); }
  // The SQL text a table of that name is opened with, on a driver whose quote is the kind's.
  AnsiString OfTable(const char* kind, const qm::core::TableName& name) {
    fake_->SetIdentifierQuote(qm::core::IdentifierQuote(kind));
    TTable t;
    t.SetQualifiedName(name.schema, name.table);
    return t.QuotedTableName(Session().OpenDatabase("QmNames"));
  }
  AnsiString OfDottedName(const char* kind, const AnsiString& name) {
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
    const char* kind;
    AnsiString name;  // as the tree names it
    AnsiString sql;
  };
  const Case cases[] = {
      {"POSTGRE", "emp", "\"emp\""},
      {"POSTGRE", "public.emp", "\"public\".\"emp\""},
      // Split at the first "." only: the rest is the table's.
      {"POSTGRE", "s.a.b", "\"s\".\"a.b\""},
      {"POSTGRE", "s.a\"b", "\"s\".\"a\"\"b\""},
      {"POSTGRE", "\"q\".t", "\"\"\"q\"\"\".\"t\""},
      // "表" and "ソ" end in 0x5C; the "." between them is found all the same.
      {"POSTGRE", "\x95\x5C.\x83\x5C", "\"\x95\x5C\".\"\x83\x5C\""},
      {"MYSQL", "db.t", "`db.t`"},
      {"MYSQL", "a`b", "`a``b`"},
      // "～" holds a backtick as its trail byte: no quote to double.
      {"MYSQL", "\x81\x60.x", "`\x81\x60.x`"},
      {"ORACLE", "SCOTT.EMP", "\"SCOTT.EMP\""},
      {"ORACLE", "E\"MP", "\"E\"\"MP\""},
      {"", "a.b", "\"a.b\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.name);
    EXPECT_EQ(qm::core::QuoteTableName(c.kind, c.name), c.sql);
    EXPECT_EQ(OfTable(c.kind, qm::core::SplitTableName(c.kind, c.name)), c.sql);
    // PostgreSQL's tree names are "schema.table": given whole, the table splits them alike.
    if (std::string(c.kind) == "POSTGRE") {
      EXPECT_EQ(OfDottedName(c.kind, c.name), c.sql);
    }
  }
}

// A name that ends in the first byte of a double-byte character (0x95, the first of 表)
// would take the closing quote for its second byte: it is refused as a name, naming it,
// on every kind, wherever the program quotes one.
TEST_F(TableNames, ANameEndingInHalfACharacterIsRefused) {
  struct Case {
    const char* kind;
    AnsiString name;
  };
  const Case cases[] = {{"MYSQL", "t\x95"},   {"POSTGRE", "t\x95"},          {"POSTGRE", "s.t\x95"},
                        {"ORACLE", "\x95"},   {"", "\x95\x5c\x95"},        {"MYSQL", "\x83\x5c\x95"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.name);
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
  EXPECT_EQ(qm::core::QuoteTableName("MYSQL", "t\x95\x5c"), "`t\x95\x5c`");
  EXPECT_EQ(qm::core::ColumnItem("POSTGRE", "\x95\x5c"), "\"\x95\x5c\"");
}

}  // namespace
