// Export and import routines over the recording driver, for a driver without
// transactions: the exact INSERT sent, one row per statement, where a failure leaves
// the table and the file, and progress paced by a clock the test moves.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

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
  qm::core::CsvImportResult Import(const std::string& path, const qm::core::ProgressClock& clock = {},
                                   const qm::core::CsvProgress& progress = {}) {
    qm::core::CsvImportOptions o;
    o.separator = ",";
    o.skipFirstLine = true;
    o.clock = clock;
    TTable emp;  // an Oracle name: schema and table split at the "."
    emp.SetTableName("SCOTT.EMP");
    return qm::core::ImportCsvFile(Session().OpenDatabase("QmCsvFake"), emp, {"ID", "NAME"}, path, o, progress);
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

// A clock that moves by step at every reading, and counts its readings.
struct SteppingClock {
  std::chrono::milliseconds step;
  std::chrono::steady_clock::time_point now{};
  int readings = 0;
  qm::core::ProgressClock Reader() {
    return [this] {
      ++readings;
      const auto t = now;
      now += step;
      return t;
    };
  }
};

std::string Lines(int n) {
  std::string text = "ID,NAME\r\n";
  for (int i = 1; i <= n; ++i) text += std::to_string(i) + ",n\r\n";
  return text;
}

TEST_F(CsvTransfer, ProgressIsPacedByTheClockAndEndsWithTheLastLine) {
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    milliseconds step;  // of the clock at each reading
    int lines;          // data lines after the header
    std::vector<int64_t> shown;
  } cases[] = {
      // Readings 50 ms apart: every fourth line is 200 ms after the one shown before.
      {"50 ms a line", milliseconds(50), 20, {4, 8, 12, 16, 20, 21}},
      {"a line every 200 ms", milliseconds(200), 3, {1, 2, 3, 4}},
      {"slower than the pace", milliseconds(70), 6, {3, 6, 7}},
      // A clock that stands still: only the last line, however many there are.
      {"no time passes", milliseconds(0), 5000, {5001}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("paced.csv", Lines(c.lines));
    for (const bool exporting : {false, true}) {
      SCOPED_TRACE(exporting ? "export" : "import");
      SteppingClock clock{c.step};
      std::vector<int64_t> shown;
      auto progress = [&shown](int64_t line) { shown.push_back(line); };
      if (exporting) {
        std::vector<std::vector<AnsiString>> rows;
        for (int i = 1; i <= c.lines; ++i) rows.push_back({IntToStr(i), "n"});
        fake_->When("SELECT", RecordingDriver::Rows({"ID", "NAME"}, rows));
        TQuery q;
        q.SetDatabaseName("QmCsvFake");
        q.SQL.Add("SELECT ID, NAME FROM T");
        q.Open();
        qm::core::CsvExportOptions o{",", true};
        o.clock = clock.Reader();
        qm::core::ExportDataSetCsv(q, dir_ + "/paced-out.csv", o, progress);
        EXPECT_EQ(Read(dir_ + "/paced-out.csv"), Lines(c.lines));
      } else {
        // The header line counts as a line read.
        EXPECT_EQ(Import(path, clock.Reader(), progress).dataLines, c.lines);
      }
      EXPECT_EQ(shown, c.shown);
      // Fast lines cost a reading of the clock only every so often.
      if (c.step.count() == 0) {
        EXPECT_LT(clock.readings, c.lines / 20);
      }
    }
  }
}

}  // namespace
