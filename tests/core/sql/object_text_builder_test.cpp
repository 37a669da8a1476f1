// The Definition and Source texts built from scripted catalog rows, block by block, and
// the catalog steps of each Oracle kind in their order.
#include "core/ObjectTextBuilder.h"

#include <map>

#include "catalog_support.h"
#include "core/MySqlIndexClauses.h"

using namespace catalog_test;
using qm::core::FilledName;

namespace {

// The closing bracket shares a line with the two zero bytes of the end line. It has no CR LF, so
// it is compared without L.
const AnsiString kClose = ")" + kEnd;

// A pane line as it is stored, with its CR LF. The end line is the exception and is compared as
// plain kEnd.
AnsiString L(const AnsiString& text) { return text + "\r\n"; }

// The compile-error viewer's controls, recorded.
class FakeErrView : public qm::core::ErrSourceViewPort {
 public:
  void SetObjectName(const AnsiString& name) override { objectName = name; }
  void SetErrPoint(const AnsiString& text) override { errPoint = text; }
  // Keeps only the last value, which is the row total of the grid and not the number of errors:
  // two errors are expected to give 3.
  void SetErrorRowCount(int rows) override { rowCount = rows; }
  // Keyed by column, then row. Writing a cell again replaces it, so the size of the map counts
  // different cells, not calls.
  void SetErrorCell(int col, int row, const AnsiString& text) override { cells[{col, row}] = text; }
  // Dereferences `lines`, so a test has to point it at a pane before it builds any block with this
  // view.
  TVekStrings& SourceLines() override { return *lines; }
  AnsiString objectName, errPoint;
  int rowCount = 0;
  std::map<std::pair<int, int>, AnsiString> cells;
  // Not owned. The tests set it to the fixture's `errSource_`, which outlives the view.
  TVekStrings* lines = nullptr;
};

// Shortens the scripted answers. Each inner list is one row, with its values in the order of the
// column titles.
RecordingDriver::Answer Rows(const std::vector<AnsiString>& cols, const std::vector<std::vector<AnsiString>>& rows) {
  return RecordingDriver::Rows(cols, rows);
}

}  // namespace

// Six answers are queued in the order ShowObjectTexts asks for them: columns, primary key, foreign
// keys, checks, unique constraints, object row. The first five build the Source pane piece by
// piece, and the last fills the Definition pane. An answer in the wrong place would be read as
// rows of another kind.
TEST_F(OracleCatalog, TableGetsItsColumnsAndEveryConstraintBeforeTheClosingLine) {
  const AnsiString longName(39, 'L');  // 39 bytes: the type follows without a blank
  // Types and defaults are tidied on the way. TIMESTAMP(6)(11) loses its second bracket and
  // becomes TIMESTAMP(6), and the zoned type loses (13) in the same way. The default 'x' drops its
  // line feed and SYSTIMESTAMP its trailing blank, so the comma follows directly.
  fake_->Queue(Rows({"COLUMN_NAME", "DATA_TYPE", "DATA_DEFAULT", "NULLABLE"},
                    {{"ID", "NUMBER(4)", "", " NOT NULL"},
                     {"NAME", "VARCHAR2(20)", "'x'\n", ""},
                     {"MADE", "TIMESTAMP(6)(11)", "SYSTIMESTAMP ", ""},
                     {"AT_TZ", "TIMESTAMP(3) WITH TIME ZONE(13)", "", ""},
                     {longName, "DATE", "", ""}}));
  // One row per key column. Rows with the same constraint name are joined into one clause, here
  // PRIMARY KEY(ID,NAME).
  fake_->Queue(Rows({"CONSTRAINT_NAME", "COLUMN_NAME"}, {{"PK_EMP", "ID"}, {"PK_EMP", "NAME"}}));
  // The change of name from FK_A to FK_B ends the first clause. FK_A collects ID,NAME on one side
  // and DID,DNAME on the other. The delete rule arrives with its own blanks, which is why the
  // expected FK_B line has a blank before its comma.
  fake_->Queue(Rows({"CONSTRAINT_NAME", "COLUMN_NAME", "TABLE_NAME", "REF_COLUMN_NAME", "RULE"},
                    {{"FK_A", "ID", "DEPT", "DID", ""},
                     {"FK_A", "NAME", "DEPT", "DNAME", ""},
                     {"FK_B", "ID", "BOSS", "BID", " ON DELETE CASCADE "}}));
  // SYS_C1 and SYS_C2 only repeat NOT NULL, once with the column quoted and once without, and give
  // no clause; the column line already says it. CK_BOTH comes twice, once per column, with the
  // same condition and must appear once.
  fake_->Queue(Rows({"CONSTRAINT_NAME", "SEARCH_CONDITION", "COLUMN_NAME"},
                    {{"SYS_C1", "\"ID\" IS NOT NULL", "ID"},
                     {"SYS_C2", "ID IS NOT NULL", "ID"},
                     {"CK_BOTH", "ID > 0 OR NAME > 'A'", "ID"},
                     {"CK_BOTH", "ID > 0 OR NAME > 'A'", "NAME"},
                     {"CK_ID", "ID < 9999", "ID"}}));
  // UQ_B, whose column comes back in double quotes, gets no clause. It stands between two others,
  // so the test also covers that UQ_A ends properly before it and UQ_C starts properly after it.
  fake_->Queue(Rows({"CONSTRAINT_NAME", "COLUMN_NAME"},
                    {{"UQ_A", "NAME"}, {"UQ_A", "MADE"}, {"UQ_B", "\"odd\""}, {"UQ_C", "AT_TZ"}}));
  fake_->Queue(Rows({"OBJECT_TYPE", "CREATED", "LAST_DDL_TIME", "STATUS"},
                    {{"TABLE", "2024/01/02 03:04:05", "2024/02/03 04:05:06", "VALID"}}));
  // The catalog and the builder work on the same `definition_` query: the catalog opens a
  // statement, the builder reads its rows, and then the next statement replaces them.
  qm::core::ObjectTextBuilder builder(Targets());
  qm::core::CatalogQueries catalog = Catalog();
  qm::core::ShowObjectTexts(catalog, builder, "Oracle 9i", "QmOracle", "Table", "EMP");

  // Every line inside the brackets ends with a comma except the last one. When a block adds
  // clauses, the line before them gains its comma, and the closing line stays at the end.
  EXPECT_EQ(StoredLines(source_), (std::vector<AnsiString>{
                                      L("CREATE TABLE EMP("),
                                      L(FilledName("ID") + "NUMBER(4) NOT NULL,"),
                                      L(FilledName("NAME") + "VARCHAR2(20) DEFAULT 'x',"),
                                      L(FilledName("MADE") + "TIMESTAMP(6) DEFAULT SYSTIMESTAMP,"),
                                      L(FilledName("AT_TZ") + "TIMESTAMP(3) WITH TIME ZONE,"),
                                      L(longName + "DATE,"),
                                      L("CONSTRAINT PK_EMP PRIMARY KEY(ID,NAME),"),
                                      L("CONSTRAINT FK_A FOREIGN KEY(ID,NAME) REFERENCES DEPT(DID,DNAME),"),
                                      L("CONSTRAINT FK_B FOREIGN KEY(ID) REFERENCES BOSS(BID) ON DELETE CASCADE ,"),
                                      L("CONSTRAINT CK_BOTH CHECK (ID > 0 OR NAME > 'A'),"),
                                      L("CONSTRAINT CK_ID CHECK (ID < 9999),"),
                                      L("CONSTRAINT UQ_A UNIQUE (NAME,MADE),"),
                                      L("CONSTRAINT UQ_C UNIQUE (AT_TZ)"),
                                      kClose,
                                  }));
  // The OBJECT_TYPE value has no line of its own. The four lines go in ahead of the end line,
  // which stays last.
  EXPECT_EQ(StoredLines(definitionPane_), (std::vector<AnsiString>{
                                              L("Object Name        : EMP"),
                                              L("Valid              : VALID"),
                                              L("Create             : 2024/01/02 03:04:05"),
                                              L("Modified           : 2024/02/03 04:05:06"),
                                              kEnd,
                                          }));
  const std::vector<AnsiString> sent = fake_->Statements();
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(sent[0], Sent({AnsiString(" SELECT ") + qm::core::kTableColumnSelect + " ", "   FROM USER_TAB_COLUMNS ",
                           "  WHERE TABLE_NAME = 'EMP' ", "  ORDER BY  COLUMN_ID "}));
  // 45 characters cover the first line with its 40 characters, CR LF, and the three blanks that
  // start the second line.
  EXPECT_EQ(sent[1].substr(0, 45), " SELECT B.CONSTRAINT_NAME,B.COLUMN_NAME \r\n   ");
  // rfind with position 0 can match only at the very start, so a result of 0 means that the
  // statement begins with this text.
  EXPECT_EQ(sent[2].rfind("   SELECT Y.CONSTRAINT_NAME,Y.COLUMN_NAME,Z.TABLE_NAME,Z.COLUMN_NAME REF_COLUMN_NAME,"
            "DECODE(Y.DELETE_RULE,'CASCADE',' ON DELETE CASCADE ','') \r\n     FROM \r\n",
                          0),
            0u);
  EXPECT_NE(sent[3].find("   SELECT A.CONSTRAINT_NAME,A.SEARCH_CONDITION,B.COLUMN_NAME \r\n"), AnsiString::npos);
  // The check constraints are ordered by name alone; the CR LF right after the blank rules out a
  // further sort column. The unique constraints below add B.POSITION, which keeps the columns of
  // one constraint in their defined order, as in UNIQUE (NAME,MADE).
  EXPECT_NE(sent[3].find(" ORDER BY  A.CONSTRAINT_NAME \r\n"), AnsiString::npos);
  EXPECT_NE(sent[4].find(" ORDER BY  A.CONSTRAINT_NAME ,B.POSITION\r\n"), AnsiString::npos);
  EXPECT_EQ(sent[5], Sent({" SELECT OBJECT_TYPE,CREATED,LAST_DDL_TIME,STATUS ", "   FROM USER_OBJECTS ",
                           "  WHERE OBJECT_NAME = 'EMP' ", "  AND OBJECT_TYPE = 'TABLE' "}));
}

// The constraint blocks run one after another on the same pane, which is not cleared in between.
// An answer without rows must change nothing: no comma after the ID line and no second closing
// bracket.
TEST_F(OracleCatalog, TableWithoutConstraintsEndsAtItsLastColumn) {
  // The titles are only C, T, D and N, yet the column line comes out as it does with the real
  // names in the test above. The table block goes by the position of the columns, so their order
  // in the SELECT list matters.
  BuildFrom("SourceTab_Table", Rows({"C", "T", "D", "N"}, {{"ID", "NUMBER(4)", "", " NOT NULL"}}));
  for (const char* block : {"SourceTab_Table_Primary", "SourceTab_Table_Foreign", "SourceTab_Table_Check",
                            "SourceTab_Table_Unique"})
    BuildFrom(block, Rows({"A", "B", "C", "D", "E"}, {}));
  EXPECT_EQ(StoredLines(source_),
            (std::vector<AnsiString>{L("CREATE TABLE EMP("), L(FilledName("ID") + "NUMBER(4) NOT NULL"), kClose}));
}

TEST_F(OracleCatalog, ConstraintsWithoutColumnLinesStillCloseTheStatement) {
  // There is no line above the clause that could take a comma. The clause must still be written,
  // and the end line must still become the closing bracket.
  BuildFrom("SourceTab_Table_Primary", Rows({"A", "B"}, {{"PK", "ID"}}));
  EXPECT_EQ(StoredLines(source_), (std::vector<AnsiString>{L("CONSTRAINT PK PRIMARY KEY(ID)"), kClose}));
}

// A view takes three statements: its columns, its text and its object rows. The columns and the
// text go to the Source pane, with "AS " between them, and the object rows go to the Definition
// pane.
TEST_F(OracleCatalog, ViewGetsItsColumnsAsCommentsAndItsQuery) {
  fake_->Queue(Rows({"COLUMN_NAME", "T"}, {{"ID", "NUMBER(22) NOT NULL"}}));
  // The text is cut at line feeds. The first row gives an empty line, "select id\r", another empty
  // line and "  from emp"; its final line feed adds no line. The carriage return stays in the
  // line. The second row has no line feed at all and is still one full line.
  fake_->Queue(Rows({"TEXT"}, {{"\nselect id\r\n\n  from emp\n"}, {"where 1=1"}}));
  // For a view the object statement has no OBJECT_TYPE condition, so objects of another type with
  // the same name can come back too.
  fake_->Queue(Rows({"OBJECT_TYPE", "CREATED", "LAST_DDL_TIME", "STATUS"},
                    {{"VIEW", "c1", "m1", "VALID"}, {"SYNONYM", "c2", "m2", "INVALID"}}));
  qm::core::ObjectTextBuilder builder(Targets());
  qm::core::CatalogQueries catalog = Catalog();
  qm::core::ShowObjectTexts(catalog, builder, "ORACLE", "QmOracle", "View", "V1");
  EXPECT_EQ(StoredLines(source_), (std::vector<AnsiString>{
                                      L("CREATE OR REPLACE VIEW V1("),
                                      L(FilledName("ID") + " /* NUMBER(22) NOT NULL */ "),
                                      L(")"),
                                      L("AS "),
                                      L(""),
                                      L("select id\r"),
                                      L(""),
                                      L("  from emp"),
                                      L("where 1=1"),
                                      kEnd,
                                  }));
  // Every object of the name: each row rewrites the name line and adds its values.
  EXPECT_EQ(StoredLines(definitionPane_), (std::vector<AnsiString>{
                                              L("Object Name        : V1"),
                                              L("Valid              : VALID"),
                                              L("Create             : c1"),
                                              L("Modified           : m1"),
                                              L("Valid              : INVALID"),
                                              L("Create             : c2"),
                                              L("Modified           : m2"),
                                              kEnd,
                                          }));
  const std::vector<AnsiString> sent = fake_->Statements();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], Sent({" SELECT COLUMN_NAME,DATA_TYPE||DECODE(DATA_TYPE,'DATE',NULL,'('||DATA_LENGTH||')'||"
                           "DECODE(NULLABLE,'N',' NOT NULL','')) ",
                           "   FROM USER_TAB_COLUMNS ", "  WHERE TABLE_NAME = 'V1' ", "  ORDER BY  COLUMN_ID "}));
  EXPECT_EQ(sent[1], Sent({"   SELECT TEXT ", "     FROM USER_VIEWS ", "    WHERE VIEW_NAME  = 'V1' "}));
  EXPECT_EQ(sent[2], Sent({" SELECT OBJECT_TYPE,CREATED,LAST_DDL_TIME,STATUS ", "   FROM USER_OBJECTS ",
                           "  WHERE OBJECT_NAME = 'V1' "}));
}

// The five kinds share one path and differ only in the type written into the two statements. The
// stored lines already hold the whole source, so no CREATE line and no closing bracket are added.
TEST_F(OracleCatalog, ProgramUnitsShowTheirStoredLines) {
  struct Case {
    const char* kind;
    const char* typeLine;
    const char* objectTypeLine;
  } cases[] = {
      {"Procedure", "  AND TYPE = 'PROCEDURE' ", "  AND OBJECT_TYPE = 'PROCEDURE' "},
      {"Function", "  AND TYPE = 'FUNCTION' ", "  AND OBJECT_TYPE = 'FUNCTION' "},
      {"Package", "  AND TYPE = 'PACKAGE' ", "  AND OBJECT_TYPE = 'PACKAGE' "},
      {"Package Body", "  AND TYPE = 'PACKAGE BODY' ", "  AND OBJECT_TYPE = 'PACKAGE BODY' "},
      {"Type", "  AND TYPE = 'TYPE' ", "  AND OBJECT_TYPE = 'TYPE' "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The blocks add to what a pane already holds, so without this the second kind would follow
    // the text of the first.
    ClearPanes();
    fake_->ClearCalls();
    // The last stored line has no line feed: it keeps its last character.
    fake_->Queue(Rows({"TEXT", "LINE"}, {{"PROCEDURE P1 IS\n", "1"}, {"\n", "2"}, {"END;", "3"}}));
    fake_->Queue(Rows({"OBJECT_TYPE", "CREATED", "LAST_DDL_TIME", "STATUS"}, {{c.kind, "c", "m", "VALID"}}));
    qm::core::ObjectTextBuilder builder(Targets());
    qm::core::CatalogQueries catalog = Catalog();
    qm::core::ShowObjectTexts(catalog, builder, "ORACLE", "QmOracle", c.kind, "P1");
    // The middle row is a lone line feed and becomes an empty line, because stored source keeps
    // its blank lines. A trigger body, further down, loses them.
    EXPECT_EQ(StoredLines(source_), (std::vector<AnsiString>{L("PROCEDURE P1 IS"), L(""), L("END;"), kEnd}));
    EXPECT_EQ(StoredLines(definitionPane_).size(), 5u);
    const std::vector<AnsiString> sent = fake_->Statements();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], Sent({" SELECT TEXT,LINE ", "   FROM USER_SOURCE ", "  WHERE NAME = 'P1' ", c.typeLine,
                             "  ORDER BY  LINE "}));
    EXPECT_EQ(sent[1], Sent({" SELECT OBJECT_TYPE,CREATED,LAST_DDL_TIME,STATUS ", "   FROM USER_OBJECTS ",
                             "  WHERE OBJECT_NAME = 'P1' ", c.objectTypeLine}));
  }
}

// Source text, object row and synonym details come from three statements. The details are added
// below the four object lines, so the order of the last two answers decides the order of the lines
// in the pane.
TEST_F(OracleCatalog, SynonymShowsItsStatementAndWhatItPointsAt) {
  // The server joins the whole CREATE statement together inside the SELECT list, so the block has
  // just one value to show.
  fake_->Queue(Rows({"S"}, {{"CREATE SYNONYM S1 FOR SCOTT.EMP"}}));
  fake_->Queue(Rows({"OBJECT_TYPE", "CREATED", "LAST_DDL_TIME", "STATUS"}, {{"SYNONYM", "c", "m", "VALID"}}));
  // The link is empty for a local synonym. Its label is written all the same, with nothing after
  // the colon.
  fake_->Queue(Rows({"TABLE_OWNER", "TABLE_NAME", "DB_LINK"}, {{"SCOTT", "EMP", ""}}));
  qm::core::ObjectTextBuilder builder(Targets());
  qm::core::CatalogQueries catalog = Catalog();
  qm::core::ShowObjectTexts(catalog, builder, "ORACLE", "QmOracle", "Synonym", "S1");
  EXPECT_EQ(StoredLines(source_), (std::vector<AnsiString>{L("CREATE SYNONYM S1 FOR SCOTT.EMP"), kEnd}));
  EXPECT_EQ(StoredLines(definitionPane_), (std::vector<AnsiString>{
                                              L("Object Name        : S1"),
                                              L("Valid              : VALID"),
                                              L("Create             : c"),
                                              L("Modified           : m"),
                                              L("Table Owner        : SCOTT"),
                                              L("Table Name         : EMP"),
                                              L("DBLink             : "),
                                              kEnd,
                                          }));
  const std::vector<AnsiString> sent = fake_->Statements();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], Sent({" SELECT 'CREATE SYNONYM '||SYNONYM_NAME||' FOR '||TABLE_OWNER||'.'||TABLE_NAME ",
                           "   FROM USER_SYNONYMS ", "  WHERE SYNONYM_NAME = 'S1' "}));
  EXPECT_EQ(sent[2], Sent({" SELECT TABLE_OWNER,TABLE_NAME,DB_LINK ", "   FROM USER_SYNONYMS ",
                           "  WHERE SYNONYM_NAME = 'S1' "}));
}

TEST_F(OracleCatalog, TriggerBodyStartsWithAnEmptyLineAndDropsBlankOnes) {
  // The body is one value cut at line feeds. The empty piece between the two line feeds is
  // dropped, while "BEGIN\r" is not empty and keeps its carriage return. The empty line at the top
  // of the pane is put in by the block; it does not come from this text.
  fake_->Queue(Rows({"TRIGGER_BODY"}, {{"BEGIN\r\n\n  :NEW.ID := 1;\nEND;"}}));
  fake_->Queue(Rows({"OBJECT_TYPE", "CREATED", "LAST_DDL_TIME", "STATUS"}, {{"TRIGGER", "c", "m", "VALID"}}));
  fake_->Queue(Rows({"TRIGGER_TYPE", "TRIGGERING_EVENT", "TABLE_OWNER", "TABLE_NAME", "STATUS"},
                    {{"BEFORE EACH ROW", "INSERT", "SCOTT", "EMP", "ENABLED"}}));
  qm::core::ObjectTextBuilder builder(Targets());
  qm::core::CatalogQueries catalog = Catalog();
  qm::core::ShowObjectTexts(catalog, builder, "ORACLE", "QmOracle", "Trigger", "TR");
  EXPECT_EQ(StoredLines(source_),
            (std::vector<AnsiString>{L(""), L("BEGIN\r"), L("  :NEW.ID := 1;"), L("END;"), kEnd}));
  const std::vector<AnsiString> def = StoredLines(definitionPane_);
  // The object row fills indexes 0 to 3, so the trigger's own details start at 4. They are read by
  // index below, hence the assertion on the size first.
  ASSERT_EQ(def.size(), 9u);
  EXPECT_EQ(def[4], L("Trigger Type       : BEFORE EACH ROW"));
  EXPECT_EQ(def[5], L("Triggering_Event   : INSERT"));
  EXPECT_EQ(def[6], L("Table Owner        : SCOTT"));
  EXPECT_EQ(def[7], L("Table Name         : EMP"));
  const std::vector<AnsiString> sent = fake_->Statements();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], Sent({" SELECT TRIGGER_BODY ", "   FROM USER_TRIGGERS ", "  WHERE TRIGGER_NAME = 'TR' "}));
  EXPECT_EQ(sent[2], Sent({" SELECT TRIGGER_TYPE,TRIGGERING_EVENT,TABLE_OWNER,TABLE_NAME,STATUS ",
                           "   FROM USER_TRIGGERS ", "  WHERE TRIGGER_NAME = 'TR' "}));
}

// Index details are asked for twice when the catalog does not know INDEX_TYPE: the first statement
// is refused, and the second selects a blank in its place, so the columns after it keep their
// positions.
TEST_F(OracleCatalog, IndexDetailsFallBackToABlankTypeOnOlderCatalogs) {
  // The source text of an index is just its columns with their types. The third value of each row,
  // the position, serves for sorting and is not shown.
  fake_->Queue(Rows({"C", "T", "P"}, {{"ID", "NUMBER(22)", "1"}, {"NAME", "VARCHAR2(20)", "2"}}));
  fake_->Queue(Rows({"OBJECT_TYPE", "CREATED", "LAST_DDL_TIME", "STATUS"}, {{"INDEX", "c", "m", "VALID"}}));
  // This must stay third in the queue. The two statements before it succeed, and the refusal has
  // to meet the details statement and not reach the caller as an exception.
  fake_->Queue(RecordingDriver::Error("42S22", 904, "ORA-00904: \"INDEX_TYPE\": invalid identifier"));
  fake_->Queue(Rows({"A", "B", "C", "D", "E", "F", "G"}, {{"IX1", " ", "SCOTT", "EMP", "TABLE", "UNIQUE", "USERS"}}));
  qm::core::ObjectTextBuilder builder(Targets());
  qm::core::CatalogQueries catalog = Catalog();
  qm::core::ShowObjectTexts(catalog, builder, "ORACLE", "QmOracle", "Index", "IX1");
  EXPECT_EQ(StoredLines(source_), (std::vector<AnsiString>{L(FilledName("ID") + "NUMBER(22)"),
                                                           L(FilledName("NAME") + "VARCHAR2(20)"), kEnd}));
  const std::vector<AnsiString> def = StoredLines(definitionPane_);
  // Four object lines, six detail lines and the end line. Seven values come back, but the index
  // name is already on the first line and is not repeated.
  ASSERT_EQ(def.size(), 11u);
  // Two blanks follow the colon: one belongs to the label, the other is the value that stands in
  // for the missing type.
  EXPECT_EQ(def[4], L("Index Type         :  "));
  EXPECT_EQ(def[5], L("Table Owner        : SCOTT"));
  EXPECT_EQ(def[9], L("TableSpace Name    : USERS"));
  EXPECT_EQ(def[10], kEnd);
  const std::vector<AnsiString> sent = fake_->Statements();
  // The refused statement counts as well, as it was sent: sent[2] is the refused form and sent[3]
  // the one that worked.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0], Sent({" SELECT STC.COLUMN_NAME,STC.DATA_TYPE||'('||STC.DATA_LENGTH||')',UIC.COLUMN_POSITION ",
                           "   FROM USER_TAB_COLUMNS STC,USER_IND_COLUMNS UIC", "  WHERE STC.TABLE_NAME  = UIC.TABLE_NAME",
                           "    AND STC.COLUMN_NAME = UIC.COLUMN_NAME",
                           "    AND  UIC.INDEX_NAME  = 'IX1' AND UIC.COLUMN_NAME IN(UIC.COLUMN_NAME) ",
                           "  ORDER BY  UIC.COLUMN_POSITION  "}));
  EXPECT_EQ(sent[2], Sent({" SELECT INDEX_NAME,INDEX_TYPE,TABLE_OWNER,TABLE_NAME,TABLE_TYPE,UNIQUENESS,TABLESPACE_NAME ",
                           "   FROM USER_INDEXES ", "  WHERE INDEX_NAME = 'IX1' "}));
  EXPECT_EQ(sent[3], Sent({" SELECT INDEX_NAME,' ',TABLE_OWNER,TABLE_NAME,TABLE_TYPE,UNIQUENESS,TABLESPACE_NAME ",
                           "   FROM USER_INDEXES ", "  WHERE INDEX_NAME = 'IX1' "}));
}

// A link has no source statement, so the object row is the first answer asked for. The kind is
// written with a blank here, while QueryObjectInfo is called with DB_Link in the statement tests.
TEST_F(OracleCatalog, DatabaseLinkShowsItsUserAndHostWithoutASourceText) {
  fake_->Queue(Rows({"OBJECT_TYPE", "CREATED", "LAST_DDL_TIME", "STATUS"}, {{"DATABASE LINK", "c", "m", "VALID"}}));
  fake_->Queue(Rows({"USERNAME", "HOST"}, {{"SCOTT", "remote.example"}}));
  qm::core::ObjectTextBuilder builder(Targets());
  qm::core::CatalogQueries catalog = Catalog();
  qm::core::ShowObjectTexts(catalog, builder, "ORACLE", "QmOracle", "DB Link", "L1");
  // Only the end line left by the fixture is there; the Source pane must not be touched.
  EXPECT_EQ(StoredLines(source_), (std::vector<AnsiString>{kEnd}));
  const std::vector<AnsiString> def = StoredLines(definitionPane_);
  ASSERT_EQ(def.size(), 7u);
  EXPECT_EQ(def[4], L("User Name          : SCOTT"));
  EXPECT_EQ(def[5], L("Host               : remote.example"));
  const std::vector<AnsiString> sent = fake_->Statements();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], Sent({" SELECT USERNAME,HOST ", "   FROM USER_DB_LINKS ", "  WHERE DB_LINK = 'L1' "}));
}

// Without rows a block must leave both panes as they were. For a table this means neither the
// CREATE TABLE line nor the closing bracket, and a block name the builder does not know behaves
// the same way.
TEST_F(OracleCatalog, EmptyResultsKeepOneEndLine) {
  for (const char* block : {"SourceTab_Synonym", "SourceTab_Procedure", "SourceTab_Trigger", "SourceTab_Index",
                            "SourceTab_View", "SourceTab_Table", "DefinitionTab_Table", "DefinitionTabAddInfo_Index",
                            "NoSuchBlock"}) {
    SCOPED_TRACE(block);
    ClearPanes();
    // Seven empty columns match the widest list here, the index details, so one answer fits all
    // the blocks.
    BuildFrom(block, Rows({"A", "B", "C", "D", "E", "F", "G"}, {}));
    EXPECT_EQ(StoredLines(source_), (std::vector<AnsiString>{kEnd}));
    EXPECT_EQ(StoredLines(definitionPane_), (std::vector<AnsiString>{kEnd}));
  }
}

// Two queries are open at once: `definition_` holds the source lines and `errors_` the positions.
// The block reads both and writes the source to the viewer's own pane and the errors to its grid.
TEST_F(OracleCatalog, CompileErrorViewerGetsTheErrorRowsAndTheSource) {
  FakeErrView view;
  view.lines = &errSource_;
  qm::core::ObjectTextTargets targets = Targets();
  targets.errView = &view;
  struct Case {
    std::vector<std::vector<AnsiString>> errors;
    // Row 0 is left free of error cells, so two errors need 3 rows. Without errors the grid still
    // has 2, not 1.
    int rowCount;
    const char* errPoint;
  } cases[] = {
      {{{"2", "5", "PLS-00103: Encountered\nthe symbol"}, {"3", "1", "PL/SQL: Statement ignored"}}, 3, "2"},
      {{}, 2, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errPoint);
    ClearPanes();
    // The map outlives a case, and cells from the first one would spoil the expected count of 0 in
    // the second.
    view.cells.clear();
    fake_->Queue(Rows({"TEXT", "LINE"}, {{"PROCEDURE P1 IS\n", "1"}, {"BEGIN X\n", "2"}, {"END;\n", "3"}}));
    // Queued after the source lines, because the source statement is sent first. The two queries
    // draw on the same queue.
    fake_->Queue(Rows({"LINE", "POSITION", "TEXT"}, c.errors));
    Catalog().QueryObjectSource("Procedure", "QmOracle", "TEXT,LINE", "P1", "LINE");
    ErrCatalog().QueryErrorPositions("Procedure", "QmOracle", "USER_ERRORS", "LINE,POSITION,TEXT", "P1");
    qm::core::ObjectTextBuilder(targets).Build("SourceErr_Procedure", "P1");
    EXPECT_EQ(view.objectName, "P1");
    EXPECT_EQ(view.errPoint, c.errPoint);
    EXPECT_EQ(view.rowCount, c.rowCount);
    // Four cells per error: running number, line, position and message. Two errors give 8.
    EXPECT_EQ(view.cells.size(), 4 * c.errors.size());
    EXPECT_EQ(StoredLines(errSource_), (std::vector<AnsiString>{L("PROCEDURE P1 IS"), L("BEGIN X"), L("END;"), kEnd}));
  }
  // The last case had no errors, so there are no cells left to look at. The first case is
  // therefore built again below to check their contents.
  EXPECT_EQ(view.cells.size(), 0u);
  // The first case's cells, run again.
  ClearPanes();
  // Only the grid is checked this time, so the source may be empty; the error rows must be written
  // all the same.
  fake_->Queue(Rows({"TEXT", "LINE"}, {}));
  fake_->Queue(Rows({"LINE", "POSITION", "TEXT"}, cases[0].errors));
  Catalog().QueryObjectSource("Procedure", "QmOracle", "TEXT,LINE", "P1", "LINE");
  ErrCatalog().QueryErrorPositions("Procedure", "QmOracle", "USER_ERRORS", "LINE,POSITION,TEXT", "P1");
  qm::core::ObjectTextBuilder(targets).Build("SourceErr_Procedure", "P1");
  // The key is column, then row. Column 0 numbers the errors from 1, and the first error stands in
  // row 1.
  EXPECT_EQ((view.cells[{0, 1}]), "1");
  EXPECT_EQ((view.cells[{1, 1}]), "2");
  EXPECT_EQ((view.cells[{2, 1}]), "5");
  // The line feed inside the message is removed with nothing put in its place, so the two words
  // run together in the single grid cell.
  EXPECT_EQ((view.cells[{3, 1}]), "PLS-00103: Encounteredthe symbol");
  EXPECT_EQ((view.cells[{0, 2}]), "2");
  EXPECT_EQ((view.cells[{3, 2}]), "PL/SQL: Statement ignored");
}

TEST_F(OracleCatalog, EveryBlockResetsTheErrorCountOfTheViewer) {
  FakeErrView view;
  view.lines = &errSource_;
  // A value other than "0" has to be there beforehand, or the check could not tell a reset from a
  // field that was left alone.
  view.errPoint = "7";
  qm::core::ObjectTextTargets targets = Targets();
  targets.errView = &view;
  fake_->Queue(Rows({"A"}, {}));
  Catalog().OpenCatalogText("QmOracle", "SELECT 1 FROM DUAL");
  // A block that has nothing to do with errors, and no error query has been opened. The count must
  // go back to "0" even so.
  qm::core::ObjectTextBuilder(targets).Build("SourceTab_Synonym", "S");
  EXPECT_EQ(view.errPoint, "0");
}

// A MySQL table is built from two statements: SHOW FIELDS, opened by the caller, and SHOW INDEX,
// sent through the callback while the block is being built. The clauses follow the columns, inside
// the same brackets.
TEST_F(OracleCatalog, MySqlTableGetsIndexClausesAfterItsColumns) {
  struct Case {
    const char* what;
    std::vector<std::vector<AnsiString>> indexes;
    // Starts with the last column line, because its comma depends on whether index clauses follow:
    // "int(11)," with indexes and "int(11)" without.
    std::vector<AnsiString> tail;
  } cases[] = {
      {"three indexes",
       {{"t", "0", "PRIMARY", "1", "id"},
        {"t", "0", "uk_code", "1", "code"},
        {"t", "1", "idx_ab", "1", "a"},
        {"t", "1", "idx_ab", "2", "b"}},
       {L(FilledName("`b`") + "int(11),"), L("PRIMARY KEY(`id`),"), L("UNIQUE INDEX `uk_code`(`code`),"),
        L("INDEX `idx_ab`(`a`,`b`)"), kClose}},
      {"no index", {}, {L(FilledName("`b`") + "int(11)"), kClose}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearPanes();
    fake_->ClearCalls();
    // Only YES leaves out NOT NULL; the empty value of `n` gives NOT NULL like NO does. A default
    // on a text column is quoted with inner quotes doubled, so a'b becomes 'a''b', while the
    // number 1.50 and current_timestamp() stay bare.
    RecordingDriver::Answer fields =
        Rows({"Field", "Type", "Null", "Key", "Default", "Extra"}, {{"id", "int(11)", "NO", "PRI", "", "auto_increment"},
                                                                    {"code", "varchar(10)", "NO", "UNI", "a'b", ""},
                                                                    {"d", "date", "YES", "", "", ""},
                                                                    {"n", "decimal(8,2)", "", "", "1.50", ""},
                                                                    {"ts", "timestamp", "NO", "", "current_timestamp()",
                                                                     "on update current_timestamp()"},
                                                                    {"b", "int(11)", "YES", "", "", ""}});
    // Column 4 is Default. The scripted value is an empty text, and the null mark is what tells
    // "no default" from a default that is an empty string. The marks must be set before the answer
    // is queued.
    fields.rows[0][4].isNull = true;  // id: no default
    fields.rows[2][4].isNull = true;  // d: DEFAULT NULL
    fields.rows[5][4].isNull = true;
    fake_->Queue(fields);
    // A new key name starts a new clause, and the two rows of idx_ab join into (`a`,`b`). PRIMARY
    // becomes PRIMARY KEY, another key with Non_unique 0 a UNIQUE INDEX, and one with 1 a plain
    // INDEX.
    fake_->Queue(Rows({"Table", "Non_unique", "Key_name", "Seq_in_index", "Column_name"}, c.indexes));
    qm::core::ObjectTextTargets targets = Targets();
    qm::core::CatalogQueries catalog = Catalog();
    // Must be set before the builder is made from these targets. It holds references to the local
    // catalog and to the source pane, so it may be called only while both exist, as during Build
    // below.
    targets.mysqlIndexClauses = [&](TStringList& clauses) {
      qm::core::BuildMySqlIndexClauses(catalog, "QmOracle", "t", clauses, source_);
    };
    catalog.QueryObjectSource("MySqlTable", "QmOracle", "SHOW FIELDS FROM ", "t");
    qm::core::ObjectTextBuilder(targets).Build("SourceTab_MySqlTable", "t");
    std::vector<AnsiString> want = {
        L("CREATE TABLE `t`("),
        L(FilledName("`id`") + "int(11) NOT NULL AUTO_INCREMENT,"),
        L(FilledName("`code`") + "varchar(10) NOT NULL DEFAULT 'a''b',"),
        L(FilledName("`d`") + "date,"),
        L(FilledName("`n`") + "decimal(8,2) NOT NULL DEFAULT 1.50,"),
        L(FilledName("`ts`") + "timestamp NOT NULL DEFAULT current_timestamp() on update current_timestamp(),"),
    };
    // The first six lines are the same in both cases; only the tail depends on the indexes.
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(StoredLines(source_), want);
    ASSERT_EQ(fake_->Statements().size(), 2u);
    EXPECT_EQ(fake_->Statements()[0], "SHOW FIELDS FROM `t`\r\n");
    EXPECT_EQ(fake_->Statements()[1], "SHOW INDEX FROM `t` \r\n");
  }
}

// The old layout calls the engine Type and has no Version column, so everything after it moves up
// by one: Rows is at index 4 in the first layout and 3 in the second, Create_time at 11 and 10.
// Reading by position would put wrong values into one of the two panes.
TEST_F(OracleCatalog, MySqlTableStatusIsReadByColumnName) {
  struct Case {
    const char* what;
    std::vector<AnsiString> columns;
    std::vector<AnsiString> row;
  } cases[] = {
      {"today's layout",
       {"Name", "Engine", "Version", "Row_format", "Rows", "Avg_row_length", "Data_length", "Max_data_length",
        "Index_length", "Data_free", "Auto_increment", "Create_time", "Update_time"},
       {"t", "InnoDB", "10", "Dynamic", "42", "0", "0", "0", "0", "0", "1", "2024/01/02 03:04:05", ""}},
      {"the old layout",
       {"Name", "Type", "Row_format", "Rows", "Avg_row_length", "Data_length", "Max_data_length", "Index_length",
        "Data_free", "Auto_increment", "Create_time", "Update_time"},
       {"t", "InnoDB", "Dynamic", "42", "0", "0", "0", "0", "0", "1", "2024/01/02 03:04:05", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearPanes();
    // The name is passed because BuildFrom would otherwise use EMP, and the first line of the pane
    // shows it.
    BuildFrom("DefinitionTab_Mysql_Table", Rows(c.columns, {c.row}), "t");
    EXPECT_EQ(StoredLines(definitionPane_), (std::vector<AnsiString>{
                                                L("Object Name        : t"),
                                                L("Type               : InnoDB"),
                                                L("Create             : 2024/01/02 03:04:05"),
                                                L("Modified           : "),
                                                L("Rows               : 42"),
                                                kEnd,
                                            }));
  }
}

// The product text given to ShowObjectTexts picks the PostgreSQL path, although the statement
// still runs over the Oracle alias of the fixture. One statement gives the whole definition, and
// no object row is asked for.
TEST_F(OracleCatalog, PostgreSqlIndexShowsItsDefinition) {
  fake_->Queue(Rows({"indexdef"}, {{"CREATE UNIQUE INDEX ix ON public.t USING btree (id)"}}));
  qm::core::ObjectTextBuilder builder(Targets());
  qm::core::CatalogQueries catalog = Catalog();
  qm::core::ShowObjectTexts(catalog, builder, "PostgreSQL Unicode", "QmOracle", "Index", "public.ix");
  EXPECT_EQ(StoredLines(source_),
            (std::vector<AnsiString>{L("CREATE UNIQUE INDEX ix ON public.t USING btree (id)"), kEnd}));
  // With no object row read, the Definition pane keeps just its end line.
  EXPECT_EQ(StoredLines(definitionPane_), (std::vector<AnsiString>{kEnd}));
  ASSERT_EQ(fake_->Statements().size(), 1u);
  EXPECT_EQ(fake_->Statements()[0],
            " SELECT INDEXDEF FROM PG_INDEXES WHERE SCHEMANAME||'.'||INDEXNAME = 'public.ix' \r\n");
  // A PostgreSQL or generic table shows no catalog text.
  fake_->ClearCalls();
  qm::core::ShowObjectTexts(catalog, builder, "PostgreSQL Unicode", "QmOracle", "Table", "public.t");
  // A product that is neither Oracle nor PostgreSQL must be accepted without an error and without
  // a statement. Nothing is queued for these two calls.
  qm::core::ShowObjectTexts(catalog, builder, "SQLite3", "QmOracle", "Table", "t");
  EXPECT_TRUE(fake_->Statements().empty());
}
