// Datasets over the recording double: exact statement texts and class-library behaviour.
#include "platform/db/RecordingDriver.h"

#include <gtest/gtest.h>

#include "platform/db/DBTables.h"

using qm::db::RecordingDriver;

namespace {

// Runs each test on its own recording double, session and query, so answers and recorded calls do
// not leak between tests. Declaration order matters: use_ is built from fake_, and members are
// destroyed in reverse, so query_ goes before session_, and both go while the double is still
// there.
class RecordingFixture : public ::testing::Test {
 protected:
  RecordingFixture() : fake_(std::make_shared<RecordingDriver>()), use_(fake_) {
    fake_->AddDataSource("QmOracle", "ORACLE");
    session_.SetSessionName("SessionDB");
  }
  // Hands out the one query_ member each time, with its names set again but its SQL left alone. A
  // test that calls this twice must clear the old text itself, and one that needs two open queries
  // must make its own second TQuery.
  TQuery& Query(const char* db = "QmOracle") {
    query_.SetSessionName("SessionDB");
    query_.SetDatabaseName(db);
    return query_;
  }
  std::shared_ptr<RecordingDriver> fake_;
  qm::db::ScopedDriver use_;
  TSession session_;
  TQuery query_;
};

}  // namespace

TEST_F(RecordingFixture, SessionListsTheAliasWithItsDriverName) {
  TStringList names;
  session_.GetAliasNames(names);
  EXPECT_GE(names.IndexOf("QmOracle"), 0);
  EXPECT_EQ(session_.GetAliasDriverName("QmOracle"), "ORACLE");
  // A plain EXPECT_THROW would not let the test look at the error's code, hence the try; FAIL()
  // leaves the test if nothing is thrown.
  try {
    session_.GetAliasDriverName("NoSuchAlias");
    FAIL() << "no error";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.Errors(0).ErrorCode(), 0x3102);
  }
}

TEST_F(RecordingFixture, CatalogQueryIsSentExactlyAndReadByPosition) {
  fake_->When("FROM ALL_OBJECTS", RecordingDriver::Rows({"OBJECT_NAME", "STATUS"}, {{"EMP", "VALID"}, {"DEPT", "INVALID"}}));
  TQuery& q = Query();
  // With parameter checking off, :NOT_A_PARAM has to reach the driver as written instead of
  // becoming a bound marker.
  q.ParamCheck = false;
  q.SQL.Add(" SELECT OBJECT_NAME, STATUS ");
  q.SQL.Add(" FROM ALL_OBJECTS WHERE OBJECT_TYPE = 'TABLE' AND X = :NOT_A_PARAM ");
  q.Open();
  ASSERT_EQ(fake_->Statements().size(), 1u);
  // Blanks at both ends of a line survive, and each added line is ended by CR LF, the last one
  // included.
  EXPECT_EQ(fake_->Statements()[0],
            " SELECT OBJECT_NAME, STATUS \r\n FROM ALL_OBJECTS WHERE OBJECT_TYPE = 'TABLE' AND X = :NOT_A_PARAM \r\n");
  EXPECT_EQ(q.FieldCount(), 2);
  EXPECT_EQ(q.Fields[0].FieldName(), "OBJECT_NAME");
  EXPECT_EQ(q.Fields[1].AsString(), "VALID");
  q.Next();
  EXPECT_EQ(q.Fields[0].AsString(), "DEPT");
  EXPECT_FALSE(q.Eof());
  // Eof is only raised by stepping past the end: the first Next reached row 2 of 2 with Eof still
  // false, this one fails to move and sets it. Bof below works the same way, needing a second
  // Prior once EMP is current.
  q.Next();
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(q.Fields[0].AsString(), "DEPT");  // stays on the last record
  q.Prior();
  EXPECT_EQ(q.Fields[0].AsString(), "EMP");
  q.Prior();
  EXPECT_TRUE(q.Bof());
  EXPECT_EQ(q.RecordCount(), 2);
  // Two columns give the indexes 0 and 1, so 2 must raise an error rather than read as null.
  EXPECT_THROW(q.Fields[2], EListError);
}

TEST_F(RecordingFixture, ChangingTheStatementClosesTheQuery) {
  fake_->When("", RecordingDriver::Rows({"A"}, {{"1"}}));
  TQuery& q = Query();
  q.SQL.Add("SELECT A FROM T");
  q.Open();
  ASSERT_TRUE(q.Active());
  // Editing the text is enough to close the query; the rows of the old statement must not stay
  // readable under a new one, so RecordCount throws.
  q.SQL.Clear();
  EXPECT_FALSE(q.Active());
  EXPECT_THROW(q.RecordCount(), EDatabaseError);
}

TEST_F(RecordingFixture, EmptyResultIsAtEofAndFieldsReadNull) {
  fake_->When("", RecordingDriver::Rows({"A"}, {}));
  TQuery& q = Query();
  q.SQL.Add("SELECT A FROM T");
  q.Open();
  EXPECT_TRUE(q.Eof());
  EXPECT_TRUE(q.IsEmpty());
  // The columns are known even without rows, so Fields[0] exists and reads as null, or as empty
  // text, instead of throwing.
  EXPECT_TRUE(q.Fields[0].IsNull());
  EXPECT_EQ(q.Fields[0].AsString(), "");
  EXPECT_EQ(q.RecordCount(), 0);
}

TEST_F(RecordingFixture, ParamCheckTurnsMarkersIntoBoundValues) {
  // Each case gives the text, whether to check for markers, the text expected at the driver and
  // the number of bound values. The second case holds colons that are no markers: in a literal, a
  // :: cast, a quoted name, and line and block comments.
  struct Case {
    const char* sql;
    bool check;
    const char* sent;
    size_t bound;
  } cases[] = {
      {"SELECT * FROM T WHERE A = :a AND B = :b", true, "SELECT * FROM T WHERE A = ? AND B = ?\r\n", 2},
      {"SELECT ':a', x::int, \":b\" -- :c\nFROM T /* :d */", true, "SELECT ':a', x::int, \":b\" -- :c\nFROM T /* :d */\r\n", 0},
      {"SELECT * FROM T WHERE A = :a", false, "SELECT * FROM T WHERE A = :a\r\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    // Empties the record so that Calls()[0] is this case's statement and not an earlier one's.
    fake_->ClearCalls();
    TQuery& q = Query();
    q.ParamCheck = c.check;
    q.SQL.Clear();
    q.SQL.Add(c.sql);
    // For the first case this binds v0 and v1 in marker order; the other two have no parameters,
    // so the loop does nothing.
    for (int i = 0; i < q.Params.Count(); ++i) q.Params[i].SetAsString("v" + IntToStr(i));
    q.ExecSQL();
    ASSERT_EQ(fake_->Calls().size(), 1u);
    EXPECT_EQ(fake_->Calls()[0].sql, c.sent);
    ASSERT_EQ(fake_->Calls()[0].params.size(), c.bound);
    // Index 1 exists only where two values were bound; the cases without parameters would read
    // past the end.
    if (c.bound) {
      EXPECT_EQ(fake_->Calls()[0].params[1].text, "v1");
    }
  }
  TQuery& q = Query();
  q.ParamCheck = true;
  q.SQL.Clear();
  q.SQL.Add("DELETE FROM T WHERE A = :missing");
  // A marker whose value was never assigned stops the statement instead of being sent as null.
  EXPECT_THROW(q.ExecSQL(), EDatabaseError);
}

TEST_F(RecordingFixture, EngineErrorsCarryEveryRecord) {
  RecordingDriver::Answer a = RecordingDriver::Error("42000", 942, "ORA-00942: table or view does not exist");
  a.errors.emplace_back("01000", 0, "second");
  fake_->Queue(a);
  TQuery& q = Query();
  q.SQL.Add("SELECT * FROM NOPE");
  try {
    q.Open();
    FAIL() << "no error";
  } catch (const EDBEngineError& e) {
    ASSERT_EQ(e.ErrorCount(), 2);
    EXPECT_EQ(e.Errors(0).NativeError(), 942);
    EXPECT_EQ(e.Errors(0).ErrorCode(), 0x2E01);
  }
  EXPECT_FALSE(q.Active());
  // A statement without a result set cannot be opened: a layer error of its own kind, not
  // an engine one.
  fake_->Queue(RecordingDriver::Done(3));
  try {
    q.Open();
    FAIL() << "no error";
  } catch (const EDBEngineError&) {
    // The engine error is caught first because it descends from EDatabaseError, whose handler
    // would otherwise accept it too.
    FAIL() << "engine error";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.ClassName(), "ENoResultSet");
  }
}

TEST_F(RecordingFixture, OneConnectionPerAliasInTheSessionUntilClosed) {
  fake_->When("", RecordingDriver::Rows({"A"}, {{"1"}}));
  EXPECT_EQ(session_.FindDatabase("QmOracle"), nullptr);
  TQuery& q = Query();
  q.SQL.Add("SELECT 1 FROM DUAL");
  q.Open();
  TQuery second;
  second.SetSessionName("SessionDB");
  second.SetDatabaseName("QmOracle");
  second.SQL.Add("SELECT 2 FROM DUAL");
  second.Open();
  EXPECT_EQ(fake_->Connects(), 1);
  TDatabase* db = session_.FindDatabase("QmOracle");
  ASSERT_NE(db, nullptr);
  EXPECT_TRUE(db->Connected());
  db->Close();  // closes its datasets and frees the temporary database
  EXPECT_FALSE(q.Active());
  EXPECT_FALSE(second.Active());
  EXPECT_EQ(session_.FindDatabase("QmOracle"), nullptr);
  // The query kept its names and text through the close, so it can simply be opened again, which
  // needs a second connection.
  q.Open();
  EXPECT_EQ(fake_->Connects(), 2);
}

TEST_F(RecordingFixture, DatabaseComponentLogsInWithItsParams) {
  TDatabase db;
  db.SetDatabaseName("Default");
  db.SetAliasName("QmOracle");
  db.Params.Add("USER NAME=scott");
  // Only the first equals sign parts name from value, so the one inside the value has to survive.
  db.Params.Add("PASSWORD=tiger=1");
  db.Open();
  ASSERT_EQ(fake_->Logins().size(), 1u);
  EXPECT_EQ(fake_->Logins()[0].first, "scott");
  EXPECT_EQ(fake_->Logins()[0].second, "tiger=1");
  // This database names no session and so belongs to the default one, not to session_. The query
  // below names none either and finds it there, which is why Connects stays at 1.
  EXPECT_EQ(Session().FindDatabase("Default"), &db);
  TQuery q;
  q.SetDatabaseName("Default");
  q.SQL.Add("UPDATE T SET A = 1");
  fake_->Queue(RecordingDriver::Done(4));
  q.ExecSQL();
  EXPECT_EQ(q.RowsAffected(), 4);
  EXPECT_EQ(fake_->Connects(), 1);
  // Set while the database is still connected, so the failure waits for the Open that follows
  // Close.
  fake_->FailNextConnect(RecordingDriver::Error("28000", 1017, "ORA-01017: invalid username/password"));
  db.Close();
  EXPECT_THROW(db.Open(), EDBEngineError);
  EXPECT_FALSE(db.Connected());
}

TEST_F(RecordingFixture, TableQuotesItsNameAndAppendsThroughBoundValues) {
  fake_->When("SELECT * FROM", RecordingDriver::Rows({"ID", "NAME"}, {{"1", "a"}}));
  TTable t;
  t.SetSessionName("SessionDB");
  t.SetDatabaseName("QmOracle");
  // The dot separates schema from table and each part is quoted on its own; a quote inside a part
  // is doubled, so E"MP becomes "E""MP".
  t.SetTableName("SCOTT.E\"MP");
  t.Open();
  t.Append();
  t.Fields[1].SetAsString("x'y");
  t.Append();   // posts the first record
  t.Append();   // nothing assigned: dropped
  t.Fields[0].SetAsString("3");
  t.Refresh();  // posts, then reads again
  const auto st = fake_->Statements();
  // The four are the opening select, an insert with NAME alone, an insert with ID alone and the
  // select again; unassigned columns are left out of an insert.
  ASSERT_EQ(st.size(), 4u);
  EXPECT_EQ(st[0], "SELECT * FROM \"SCOTT\".\"E\"\"MP\"");
  EXPECT_EQ(st[1], "INSERT INTO \"SCOTT\".\"E\"\"MP\" (\"NAME\") VALUES (?)");
  EXPECT_EQ(fake_->Calls()[1].params[0].text, "x'y");
  EXPECT_EQ(st[2], "INSERT INTO \"SCOTT\".\"E\"\"MP\" (\"ID\") VALUES (?)");
  EXPECT_EQ(st[3], st[0]);
  EXPECT_THROW(t.Fields[0].SetAsString("no"), EDatabaseError);  // not appending
  t.Append();
  t.Fields[0].SetAsString("9");
  t.Close();  // discards it
  EXPECT_EQ(fake_->Statements().size(), 4u);
}

TEST_F(RecordingFixture, StoredProcedureIsPreparedFromTheCatalogAndCalled) {
  qm::db::ProcedureDesc p;
  p.name = "PKG.RAISE_SAL";
  p.params = {{"P_ID", TParamType::ptInput, TFieldType::ftInteger}, {"P_NEW", TParamType::ptOutput, TFieldType::ftInteger}};
  fake_->SetProcedure(p);
  RecordingDriver::Answer out;
  // The answer row has one value per parameter, in parameter order, so the input P_ID has a place
  // too and 1200 lands in P_NEW.
  out.rows = {{{false, ""}, {false, "1200"}}};
  fake_->When("raise_sal", out);
  TStoredProc sp;
  sp.SetSessionName("SessionDB");
  sp.SetDatabaseName("QmOracle");
  sp.SetStoredProcName("pkg.raise_sal");
  sp.Prepare();
  ASSERT_EQ(sp.ParamCount(), 2);
  EXPECT_EQ(sp.Params[1].ParamType(), TParamType::ptOutput);
  // Only the input needs a value: once P_ID is set the call goes through, though P_NEW was never
  // assigned.
  EXPECT_THROW(sp.ExecProc(), EDatabaseError);  // no value for P_ID
  sp.Params[0].SetAsString("7");
  sp.ExecProc();
  // The catalog holds the name in capitals, yet the lookup finds it and the call keeps the
  // spelling given to SetStoredProcName.
  EXPECT_EQ(fake_->Statements().back(), "{call pkg.raise_sal(?, ?)}");
  EXPECT_EQ(sp.Params[1].AsString(), "1200");
  sp.UnPrepare();
  sp.SetStoredProcName("NOPE");
  EXPECT_THROW(sp.Prepare(), EDBEngineError);
}

TEST_F(RecordingFixture, DataSourceTellsItsLinksAboutTheDataSet) {
  struct Link : TDataLink {
    int active = 0, scrolled = 0;
    void ActiveChanged() override { ++active; }
    void DataSetScrolled() override { ++scrolled; }
  } link;
  fake_->When("", RecordingDriver::Rows({"A"}, {{"1"}, {"2"}}));
  TDataSource ds;
  ds.AddLink(&link);
  {
    // The query lives in an inner block so that it is destroyed before ds, which must then drop
    // its pointer to it.
    TQuery q;
    q.SetSessionName("SessionDB");
    q.SetDatabaseName("QmOracle");
    q.SQL.Add("SELECT A FROM T");
    ds.SetDataSet(&q);
    q.Open();
    q.Next();
    EXPECT_EQ(link.active, 2);
    EXPECT_EQ(link.scrolled, 1);
    EXPECT_EQ(q.FetchedRowCount(), 2);
    EXPECT_EQ(q.CellText(1, 0), "2");
  }
  EXPECT_EQ(ds.DataSet(), nullptr);  // the query is gone
}
