// Export and import routines over the recording driver, for a driver without
// transactions: the exact INSERT sent, one row per statement, and where a failure
// leaves the table and the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/CsvTransfer.h"
#include "platform/db/RecordingDriver.h"

using qm::db::BoundValue;
using qm::db::RecordingDriver;

namespace {

class CsvTransfer : public ::testing::Test {
 protected:
  CsvTransfer() : fake_(std::make_shared<RecordingDriver>()), use_(fake_) {
    fake_->AddDataSource("QmCsvFake", "ORACLE");
    char tmpl[] = "/tmp/qm-csvtransfer-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  ~CsvTransfer() override {
    Session().OpenDatabase("QmCsvFake").Close();
    std::string cmd = "rm -rf '" + dir_ + "'";
    [[maybe_unused]] int rc = std::system(cmd.c_str());
  }
  std::string Write(const char* name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  qm::core::CsvImportResult Import(const std::string& path) {
    qm::core::CsvImportOptions o;
    o.separator = ",";
    o.skipFirstLine = true;
    TTable emp;  // an Oracle name: schema and table split at the "."
    emp.SetTableName("SCOTT.EMP");
    return qm::core::ImportCsvFile(Session().OpenDatabase("QmCsvFake"), emp, {"ID", "NAME"}, path, o);
  }
  std::shared_ptr<RecordingDriver> fake_;
  qm::db::ScopedDriver use_;
  std::string dir_;
};

TEST_F(CsvTransfer, ImportBindsEveryValueOfOneFixedInsert) {
  const auto r = Import(Write("in.csv", "ID,NAME\r\n1,a\r\n\r\n2,\r\n3,O'Brien; DROP\r\n"));
  EXPECT_EQ(r.dataLines, 4);
  EXPECT_FALSE(r.transaction);
  const auto& calls = fake_->Calls();
  ASSERT_EQ(calls.size(), 3u);  // the blank line adds no row
  for (const auto& c : calls) EXPECT_EQ(c.sql, "INSERT INTO \"SCOTT\".\"EMP\" (\"ID\", \"NAME\") VALUES (?, ?)");
  EXPECT_EQ(calls[0].params[0].text, "1");
  EXPECT_EQ(calls[0].params[1].text, "a");
  EXPECT_TRUE(calls[1].params[1].isNull);
  EXPECT_EQ(calls[2].params[1].text, "O'Brien; DROP");
}

TEST_F(CsvTransfer, WithoutTransactionsTheFailureSaysWhichLinesStayed) {
  fake_->Queue(RecordingDriver::Done(1));
  fake_->Queue(RecordingDriver::Error("23000", 1, "unique constraint violated"));
  try {
    Import(Write("dup.csv", "ID,NAME\r\n1,a\r\n1,b\r\n2,c\r\n"));
    FAIL() << "no failure";
  } catch (const qm::core::ECsvImportError& e) {
    EXPECT_EQ(e.Line, 3);
    EXPECT_FALSE(e.Unchanged);
    EXPECT_EQ(e.StoredLines, 1);
    EXPECT_NE(e.Cause.find("unique constraint violated"), AnsiString::npos) << e.Cause;
  }
  EXPECT_EQ(fake_->Calls().size(), 2u);
}

TEST_F(CsvTransfer, ExportWritesEveryRowAndReplacesTheFileOnlyAtTheEnd) {
  RecordingDriver::Answer rows = RecordingDriver::Rows({"A", "B"}, {{"1", "x"}, {"2", "y"}});
  rows.rows[1][1] = BoundValue{};  // NULL
  fake_->When("SELECT", rows);
  TQuery q;
  q.SetDatabaseName("QmCsvFake");
  q.SQL.Add("SELECT A, B FROM T");
  q.Open();
  const std::string path = Write("out.csv", "old\r\n");
  const auto r = qm::core::ExportDataSetCsv(q, path, {",", true});
  EXPECT_EQ(r.dataRows, 2);
  EXPECT_EQ(r.lines, 3);
  EXPECT_EQ(Read(path), "A,B\r\n1,x\r\n2,\r\n");

  // An unwritable folder: the failure names the file and nothing else changes.
  EXPECT_THROW(qm::core::ExportDataSetCsv(q, dir_ + "/missing/out.csv", {",", false}), EInOutError);
  EXPECT_EQ(Read(path), "A,B\r\n1,x\r\n2,\r\n");
}

}  // namespace
