// The catalog statements, line by line with their blanks, as the recording driver receives them.
#include "core/CatalogQueries.h"

#include <functional>

#include "catalog_support.h"
#include "core/ObjectTextBuilder.h"

using namespace catalog_test;
using qm::core::CatalogQueries;

namespace {

// One row of the statement table. `run` issues a single query and `lines` holds the text expected
// from it, without line ends. The same vector is compared twice: joined by Sent against what the
// driver received, and as it stands against the lines kept in `lines_`.
struct StatementCase {
  const char* what;
  std::function<void(CatalogQueries&)> run;
  // Compared byte for byte, so leading and trailing blanks count. " SELECT STATUS " without its
  // last blank would fail although the server would read the same statement.
  std::vector<AnsiString> lines;
};

// Opening of the error message statement in the compile error test. The name P1 is fixed in it, so
// the test has to ask for P1. The position and count statements are indented differently and spell
// out their own lines.
const std::vector<AnsiString> kErrorsHead = {" SELECT TEXT,LINE,POSITION ", "        FROM USER_ERRORS ",
                                             "       WHERE NAME = 'P1' "};

}  // namespace

// The cases share `definition_` and `lines_`, with a new CatalogQueries for each one. Lines left
// over from the case before would therefore show up as a mismatch. To cover another query form,
// add a row with its call and its complete statement; the loop needs no change.
TEST_F(OracleCatalog, StatementsAreSentLineByLineWithTheirBlanks) {
  // Set once before the loop, and nothing is queued inside it, so this answer has to serve every
  // case. It has one column and no rows: an empty result is enough for the query to count as open.
  fake_->When("", RecordingDriver::Rows({"A"}, {}));
  const AnsiString db = "QmOracle";
  const StatementCase cases[] = {
      {"object list of a kind",
       [&](CatalogQueries& c) { c.QueryObjectInfo("DBObject", db, "OBJECT_NAME", "PACKAGE BODY", "OBJECT_NAME"); },
       {" SELECT OBJECT_NAME ", "   FROM USER_OBJECTS ", "  WHERE OBJECT_TYPE = 'PACKAGE BODY' ",
        "  ORDER BY  OBJECT_NAME "}},
      {"object row of a database link",
       [&](CatalogQueries& c) { c.QueryObjectInfo("DB_Link", db, "OBJECT_TYPE,CREATED,LAST_DDL_TIME,STATUS", "L1"); },
       {" SELECT OBJECT_TYPE,CREATED,LAST_DDL_TIME,STATUS ", "   FROM USER_OBJECTS ", "  WHERE OBJECT_NAME = 'L1' ",
        "  AND ((OBJECT_TYPE = 'DB LINK') OR (OBJECT_TYPE = 'DATABASE LINK')) "}},
      {"object row of a view: by name alone",
       [&](CatalogQueries& c) { c.QueryObjectInfo("View", db, "STATUS", "V1", "IGNORED"); },
       {" SELECT STATUS ", "   FROM USER_OBJECTS ", "  WHERE OBJECT_NAME = 'V1' "}},
      {"object row of a package body",
       [&](CatalogQueries& c) { c.QueryObjectInfo("Package_Body", db, "STATUS", "PK"); },
       {" SELECT STATUS ", "   FROM USER_OBJECTS ", "  WHERE OBJECT_NAME = 'PK' ",
        "  AND OBJECT_TYPE = 'PACKAGE BODY' "}},
      {"one-line catalog text",
       [&](CatalogQueries& c) {
         // The text goes out as given: one line with no blank added before or after it, unlike the
         // statements that are put together from a column list and a name.
         c.OpenCatalogText(db, "SELECT schemaname||'.'||relname FROM pg_catalog.pg_statio_user_tables");
       },
       {"SELECT schemaname||'.'||relname FROM pg_catalog.pg_statio_user_tables"}},
      {"MySQL table status",
       [&](CatalogQueries& c) { c.QueryMySqlTableStatus("Mysql_Table", db, "SHOW TABLE STATUS LIKE ", "t"); },
       {"SHOW TABLE STATUS LIKE 't'"}},
      {"stored source of a package body",
       [&](CatalogQueries& c) { c.QueryObjectSource("Package Body", db, "TEXT,LINE", "PK", "LINE"); },
       {" SELECT TEXT,LINE ", "   FROM USER_SOURCE ", "  WHERE NAME = 'PK' ", "  AND TYPE = 'PACKAGE BODY' ",
        "  ORDER BY  LINE "}},
      {"stored source of a type",
       [&](CatalogQueries& c) { c.QueryObjectSource("Type", db, "TEXT,LINE", "T1", "LINE"); },
       {" SELECT TEXT,LINE ", "   FROM USER_SOURCE ", "  WHERE NAME = 'T1' ", "  AND TYPE = 'TYPE' ",
        "  ORDER BY  LINE "}},
      {"table columns",
       [&](CatalogQueries& c) { c.QueryObjectSource("Table", db, qm::core::kTableColumnSelect, "EMP", "COLUMN_ID"); },
       {AnsiString(" SELECT ") + qm::core::kTableColumnSelect + " ", "   FROM USER_TAB_COLUMNS ",
        "  WHERE TABLE_NAME = 'EMP' ", "  ORDER BY  COLUMN_ID "}},
      {"MySQL fields", [&](CatalogQueries& c) { c.QueryObjectSource("MySqlTable", db, "SHOW FIELDS FROM ", "t"); },
       {"SHOW FIELDS FROM `t`"}},
      {"synonym", [&](CatalogQueries& c) { c.QueryObjectSource("Synonym", db, "X", "S1"); },
       {" SELECT X ", "   FROM USER_SYNONYMS ", "  WHERE SYNONYM_NAME = 'S1' "}},
      {"trigger", [&](CatalogQueries& c) { c.QueryObjectSource("Trigger", db, "TRIGGER_BODY", "TR"); },
       {" SELECT TRIGGER_BODY ", "   FROM USER_TRIGGERS ", "  WHERE TRIGGER_NAME = 'TR' "}},
      {"index columns: the name is a condition",
       [&](CatalogQueries& c) { c.QueryObjectSource("Index", db, "STC.COLUMN_NAME", " UIC.INDEX_NAME  = 'I1'", "P "); },
       {" SELECT STC.COLUMN_NAME ", "   FROM USER_TAB_COLUMNS STC,USER_IND_COLUMNS UIC",
        "  WHERE STC.TABLE_NAME  = UIC.TABLE_NAME", "    AND STC.COLUMN_NAME = UIC.COLUMN_NAME",
        "    AND  UIC.INDEX_NAME  = 'I1' ", "  ORDER BY  P  "}},
      {"PostgreSQL index definition",
       [&](CatalogQueries& c) { c.QueryObjectSource("IndexPostgre", db, "unused", "public.ix"); },
       {" SELECT INDEXDEF FROM PG_INDEXES WHERE SCHEMANAME||'.'||INDEXNAME = 'public.ix' "}},
      {"database link details",
       [&](CatalogQueries& c) { c.QueryObjectDetails("DefinitionTab_DB_Link", db, "USERNAME,HOST", "L1"); },
       {" SELECT USERNAME,HOST ", "   FROM USER_DB_LINKS ", "  WHERE DB_LINK = 'L1' "}},
      {"index details",
       [&](CatalogQueries& c) { c.QueryObjectDetails("DefinitionTab_Index", db, "INDEX_NAME", "I1"); },
       {" SELECT INDEX_NAME ", "   FROM USER_INDEXES ", "  WHERE INDEX_NAME = 'I1' "}},
      {"primary key",
       [&](CatalogQueries& c) {
         // The arguments land in different places: the column list after SELECT, EMP in the
         // condition B.TABLE_NAME = 'EMP', and B.POSITION after ORDER BY. The join of the two
         // catalog views and the constraint type 'P' come from the query itself.
         c.QueryPrimaryKey("Table_Primary", db, "B.CONSTRAINT_NAME,B.COLUMN_NAME", "EMP", "B.POSITION");
       },
       {" SELECT B.CONSTRAINT_NAME,B.COLUMN_NAME ", "   FROM USER_CONSTRAINTS  A, ", "        USER_CONS_COLUMNS B ",
        "  WHERE A.TABLE_NAME = B.TABLE_NAME ", "    AND A.CONSTRAINT_NAME = B.CONSTRAINT_NAME ",
        "    AND A.CONSTRAINT_TYPE = 'P' ", "    AND B.TABLE_NAME = 'EMP' ", "  ORDER BY  B.POSITION "}},
      {"foreign keys",
       [&](CatalogQueries& c) { c.QueryForeignKeys("Table_Foreign", db, "Y.COLUMN_NAME", "EMP", "Y.POSITION"); },
       {"   SELECT Y.COLUMN_NAME ",
        "     FROM ",
        "         (SELECT B.CONSTRAINT_NAME, ",
        "                 B.COLUMN_NAME, ",
        "                 A.R_CONSTRAINT_NAME, ",
        "                 B.POSITION, ",
        "                 A.DELETE_RULE ",
        "            FROM USER_CONSTRAINTS A, ",
        "                 USER_CONS_COLUMNS B ",
        "           WHERE A.OWNER = B.OWNER ",
        "             AND A.TABLE_NAME = B.TABLE_NAME ",
        "             AND A.CONSTRAINT_NAME = B.CONSTRAINT_NAME ",
        "             AND A.CONSTRAINT_TYPE = 'R' ",
        "             AND B.TABLE_NAME = 'EMP' ",
        "        /*ORDER BY B.CONSTRAINT_NAME,B.POSITION*/) Y, ",
        "         (SELECT C.TABLE_NAME, ",
        "                 C.CONSTRAINT_NAME, ",
        "                 C.COLUMN_NAME     , ",
        "                 C.POSITION ",
        "            FROM USER_CONS_COLUMNS C, ",
        "                 (SELECT DISTINCT(D.R_CONSTRAINT_NAME) ",
        "                    FROM USER_CONSTRAINTS  D, ",
        "                         USER_CONS_COLUMNS E ",
        "                   WHERE D.OWNER           = E.OWNER ",
        "                     AND D.TABLE_NAME      = E.TABLE_NAME ",
        "                     AND D.CONSTRAINT_NAME = E.CONSTRAINT_NAME ",
        "                     AND D.CONSTRAINT_TYPE = 'R' ",
        "                     AND E.TABLE_NAME      = 'EMP' ) F ",
        "           WHERE C.CONSTRAINT_NAME = F.R_CONSTRAINT_NAME ",
        "          /*ORDER BY F.R_CONSTRAINT_NAME,C.POSITION*/) Z ",
        "      WHERE Y.R_CONSTRAINT_NAME = Z.CONSTRAINT_NAME ",
        "        AND Y.POSITION          = Z.POSITION ",
        "   ORDER BY  Y.POSITION "}},
      {"check constraints",
       [&](CatalogQueries& c) { c.QueryTableConstraints("Table_Check", db, "A.X", "EMP", "CONSTRAINT_NAME"); },
       {"   SELECT A.X ", "     FROM USER_CONSTRAINTS A, ", "          USER_CONS_COLUMNS B ",
        "    WHERE B.TABLE_NAME      = 'EMP' ", "      AND A.OWNER           = B.OWNER ",
        "      AND A.TABLE_NAME      = B.TABLE_NAME ", "      AND A.CONSTRAINT_NAME = B.CONSTRAINT_NAME ",
        "      AND A.CONSTRAINT_TYPE = 'C' ", " ORDER BY  A.CONSTRAINT_NAME "}},
      {"unique constraints",
       [&](CatalogQueries& c) { c.QueryTableConstraints("Table_Unique", db, "A.X", "EMP", "CONSTRAINT_NAME"); },
       {"   SELECT A.X ", "     FROM USER_CONSTRAINTS A, ", "          USER_CONS_COLUMNS B ",
        "    WHERE B.TABLE_NAME      = 'EMP' ", "      AND A.OWNER           = B.OWNER ",
        "      AND A.TABLE_NAME      = B.TABLE_NAME ", "      AND A.CONSTRAINT_NAME = B.CONSTRAINT_NAME ",
        "      AND A.CONSTRAINT_TYPE = 'U' ", " ORDER BY  A.CONSTRAINT_NAME ,B.POSITION"}},
      {"constraints of another mode: no type line",
       [&](CatalogQueries& c) { c.QueryTableConstraints("Other", db, "A.X", "EMP", "CONSTRAINT_NAME"); },
       {"   SELECT A.X ", "     FROM USER_CONSTRAINTS A, ", "          USER_CONS_COLUMNS B ",
        "    WHERE B.TABLE_NAME      = 'EMP' ", "      AND A.OWNER           = B.OWNER ",
        "      AND A.TABLE_NAME      = B.TABLE_NAME ", "      AND A.CONSTRAINT_NAME = B.CONSTRAINT_NAME "}},
      {"view text", [&](CatalogQueries& c) { c.QueryViewText("View_Origin", db, "TEXT", "V1"); },
       {"   SELECT TEXT ", "     FROM USER_VIEWS ", "    WHERE VIEW_NAME  = 'V1' "}},
  };
  for (const StatementCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Forgets the statements of the previous case, so that the count of one and index 0 below
    // refer to the present case.
    fake_->ClearCalls();
    CatalogQueries catalog = Catalog();
    c.run(catalog);
    // Stops the test here when the count is wrong, because the next line reads element 0.
    ASSERT_EQ(fake_->Statements().size(), 1u);
    // Sent puts CR LF after each line, the last one included, so a statement of three lines must
    // arrive with three line ends.
    EXPECT_EQ(fake_->Statements()[0], Sent(c.lines));
    EXPECT_EQ(lines_.Items(), c.lines);  // QueryLines keeps the statement built last
    EXPECT_TRUE(definition_.Active());
    EXPECT_EQ(definition_.DatabaseName(), "QmOracle");
  }
}

// For one kind the three error queries run in turn on the same query object: messages, positions,
// count. Four kinds add a TYPE condition; Trigger and Type are selected by name alone, and their
// statements end after the NAME line.
TEST_F(OracleCatalog, CompileErrorStatementsNameTheKindOfTheFourProgramUnits) {
  struct Case {
    const char* kind;
    const char* kindLine;  // nullptr: selected by name alone
  } cases[] = {{"Procedure", "  AND TYPE = 'PROCEDURE' "},
               {"Function", "  AND TYPE = 'FUNCTION' "},
               {"Package", "  AND TYPE = 'PACKAGE' "},
               {"Package Body", "  AND TYPE = 'PACKAGE BODY' "},
               {"Trigger", nullptr},
               {"Type", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    fake_->ClearCalls();
    // Answers are used up in the order they are queued, so these three must stay in the order of
    // the calls below. Swapped, the count would read its number from an answer without rows.
    fake_->Queue(RecordingDriver::Rows({"TEXT"}, {}));
    fake_->Queue(RecordingDriver::Rows({"LINE"}, {}));
    fake_->Queue(RecordingDriver::Rows({"COUNT(*)"}, {{"3"}}));
    // Works on `errors_` instead of `definition_`; the last two checks of the loop depend on that.
    CatalogQueries errors = ErrCatalog();
    errors.QueryErrors(c.kind, "QmOracle", "USER_ERRORS", "TEXT,LINE,POSITION", "P1");
    errors.QueryErrorPositions(c.kind, "QmOracle", "USER_ERRORS", "LINE,POSITION,TEXT", "P1");
    // The count comes back as the text "3" in the first row and is returned as the integer 3. The
    // kind is the last argument here, while the two calls above take it first.
    EXPECT_EQ(errors.CountErrors("QmOracle", "USER_ERRORS", "P1", c.kind), 3);
    // A copy, so the kind line appended below does not pile up in the shared constant from one
    // kind to the next.
    std::vector<AnsiString> messages = kErrorsHead;
    std::vector<AnsiString> positions = {"   SELECT LINE,POSITION,TEXT ", "     FROM USER_ERRORS ",
                                         "    WHERE NAME = 'P1' "};
    // The run of blanks after COUNT(*) is part of the statement sent and must be kept.
    std::vector<AnsiString> count = {" SELECT COUNT(*)          ", "        FROM USER_ERRORS ",
                                     "       WHERE NAME = 'P1' "};
    // The kind condition is the last line of all three statements. The loop goes over pointers so
    // that the vectors themselves grow, not copies of them.
    if (c.kindLine)
      for (auto* l : {&messages, &positions, &count}) l->push_back(c.kindLine);
    ASSERT_EQ(fake_->Statements().size(), 3u);
    EXPECT_EQ(fake_->Statements()[0], Sent(messages));
    EXPECT_EQ(fake_->Statements()[1], Sent(positions));
    EXPECT_EQ(fake_->Statements()[2], Sent(count));
    EXPECT_TRUE(errors_.Active());
    // Reading errors must leave the other query alone, since a source text may be open there at
    // the same time, as in the compile error viewer.
    EXPECT_FALSE(definition_.Active());
  }
}

// A kind or mode that a query does not know must close the query and send nothing. The modes are
// close to valid ones: QueryViewText gets "View" here, while the statement table above calls it
// with "View_Origin".
TEST_F(OracleCatalog, UnknownKindsAndModesLeaveTheQueryClosed) {
  // Gives a row to whatever is sent, so a statement sent by mistake would open the query and fail
  // the checks below instead of ending in an error.
  fake_->When("", RecordingDriver::Rows({"A"}, {{"1"}}));
  const std::function<void(CatalogQueries&)> runs[] = {
      [](CatalogQueries& c) { c.QueryObjectSource("Sequence", "QmOracle", "X", "S"); },
      [](CatalogQueries& c) { c.QueryPrimaryKey("Table_Other", "QmOracle", "X", "T", "O"); },
      [](CatalogQueries& c) { c.QueryForeignKeys("Table_Other", "QmOracle", "X", "T", "O"); },
      [](CatalogQueries& c) { c.QueryViewText("View", "QmOracle", "X", "V"); },
  };
  for (const auto& run : runs) {
    // Opens the query first. Without this, a query that had been closed all along would pass, and
    // the test would not show that the unknown kind closes it.
    Catalog().OpenCatalogText("QmOracle", "SELECT 1 FROM DUAL");
    ASSERT_TRUE(definition_.Active());
    // Drops the opening SELECT from the record, so the empty list below speaks for the unknown
    // kind alone.
    fake_->ClearCalls();
    CatalogQueries catalog = Catalog();
    run(catalog);
    EXPECT_FALSE(definition_.Active());
    EXPECT_TRUE(fake_->Statements().empty());
  }
  // An unknown status mode opens an empty statement, which the server refuses.
  fake_->Queue(RecordingDriver::Error("42000", 900, "ORA-00900: invalid SQL statement"));
  // Unlike the four calls above, this one reaches the driver. The queued error is taken ahead of
  // the general answer set at the top and must come out as EDBEngineError.
  EXPECT_THROW(Catalog().QueryMySqlTableStatus("Other", "QmOracle", "SHOW TABLE STATUS LIKE ", "t"), EDBEngineError);
}

// A quote inside a name is doubled in the statement, so X' OR '1'='1 becomes X'' OR ''1''=''1 and
// stays one literal. Three queries are tried because they build their conditions in different
// forms: the table columns, the key join and the one-line PostgreSQL text.
TEST_F(OracleCatalog, NamesCannotLeaveTheirQuotes) {
  fake_->When("", RecordingDriver::Rows({"A"}, {}));
  Catalog().QueryObjectSource("Table", "QmOracle", "COLUMN_NAME", "X' OR '1'='1", "COLUMN_ID");
  Catalog().QueryPrimaryKey("Table_Primary", "QmOracle", "B.COLUMN_NAME", "O'B", "B.POSITION");
  Catalog().QueryObjectSource("IndexPostgre", "QmOracle", "", "s.i'x");
  ASSERT_EQ(fake_->Statements().size(), 3u);
  // The searched text runs on through the closing quote to CR LF, which proves that nothing
  // follows the literal on its line.
  EXPECT_NE(fake_->Statements()[0].find("  WHERE TABLE_NAME = 'X'' OR ''1''=''1' \r\n"), AnsiString::npos);
  EXPECT_NE(fake_->Statements()[1].find("    AND B.TABLE_NAME = 'O''B' \r\n"), AnsiString::npos);
  EXPECT_NE(fake_->Statements()[2].find("INDEXNAME = 's.i''x' "), AnsiString::npos);
}

// One name needs two spellings. Between backticks only the backtick is doubled, and `qm_t%` stays
// as it is. In a LIKE pattern _ and % are wildcards and get a backslash, so 'qm\_t\%' matches that
// one name and not, say, qmXt1. Quotes are doubled in the literal only.
TEST(MySqlNames, IdentifiersAndLikePatternsMatchTheNameOnly) {
  struct Case {
    AnsiString name, identifier, like;
  } cases[] = {
      {"t", "`t`", "'t'"},
      {"qm_t%", "`qm_t%`", "'qm\\_t\\%'"},
      {"a`b", "`a``b`", "'a`b'"},
      {"o'b", "`o'b`", "'o''b'"},
      {"a\\b", "`a\\b`", "'a\\\\\\\\b'"},  // a\b: "\\" in the pattern, doubled in the literal
      {"\x95\x5C_", "`\x95\x5C_`", "'\x95\x5C\\_'"},  // 表_: the trail byte 0x5C is no backslash
      {"\x83\x60", "`\x83\x60`", "'\x83\x60'"},          // ヮ: the trail byte 0x60 is no backtick
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qm::core::MySqlIdentifier(c.name), c.identifier);
    EXPECT_EQ(qm::core::MySqlLikeLiteral(c.name), c.like);
  }
}

TEST(TableColumnSelect, IsTheWholeListOfColumnsTypesDefaultsAndNullability) {
  // The other tests build their expected text from this same constant, so they would follow a
  // change to it unnoticed. The length pins it here: after an intended edit of the list, count
  // again and adjust the number.
  EXPECT_EQ(AnsiString(qm::core::kTableColumnSelect).size(), 377u);
}
