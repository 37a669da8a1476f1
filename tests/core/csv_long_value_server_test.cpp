// Long values of a CSV import on the real servers: a value of several megabytes, its
// double-byte characters across every point where the driver may cut it into pieces,
// arrives byte for byte, beside the short values of its line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/CsvFormat.h"
#include "core/CsvTransfer.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/Cp932Counts.h"
#include "platform/rtl/SysUtils.h"

namespace {

const char* kTable = "qmcsv_long_value";

struct Server {
  const char* alias;
  const char* type;  // of the long column
  qm::core::SqlDialect dialect;
};
const Server kServers[] = {
    {"QmTestPg", "TEXT", qm::core::SqlDialect::PostgreSql},
    {"QmTestMaria", "LONGTEXT", qm::core::SqlDialect::MySql},
};

void Exec(const char* alias, const AnsiString& sql) {
  TQuery q;
  q.SetDatabaseName(alias);
  q.ParamCheck = false;
  q.SQL.Add(sql);
  q.ExecSQL();
}

// A value made of unit repeated to about bytes, after prefix.
AnsiString Repeat(const AnsiString& prefix, const AnsiString& unit, size_t bytes) {
  AnsiString s = prefix;
  s.reserve(bytes + unit.size());
  while (s.size() < bytes) s += unit;
  return s;
}

TEST(CsvLongValue, ArrivesByteForByteWithItsLine) {
  ForceUtf8Locale();
  const char* ini = std::getenv("ODBCINI");
  if (!ini || !*ini) GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
  constexpr size_t kBytes = 4'500'000;  // a few pieces of a megabyte; a line read into a buffer of its own
  // 表 and ソ end in 0x5C ("\"), ｱ is one byte: pieces cut at a byte count split them.
  const AnsiString hyo = SJ("表"), so = SJ("ソ"), kana = SJ("ｱ");
  struct Case {
    const char* name;
    AnsiString value;
    qm::core::CsvBlankMode blanks;
    AnsiString stored;  // empty: the value itself
  };
  const Case cases[] = {
      {"double-byte after one byte", Repeat("a", hyo, kBytes), qm::core::CsvBlankMode::AsRead, {}},
      {"double-byte from the start", Repeat("", so + hyo, kBytes), qm::core::CsvBlankMode::AsRead, {}},
      {"one-byte kana between double-byte", Repeat("", hyo + kana + so, kBytes), qm::core::CsvBlankMode::NullInsert, {}},
      {"trimmed", "  " + Repeat(kana, hyo, kBytes) + " ", qm::core::CsvBlankMode::TrimInsert,
       Repeat(kana, hyo, kBytes)},
      {"a line of two megabytes", Repeat("a", hyo, 2'000'000), qm::core::CsvBlankMode::AsRead, {}},
  };
  char tmpl[] = "/tmp/qm-csvlong-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string file = dir + "/long.csv";
  for (const Server& s : kServers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(s.alias) + ": " + c.name);
      Exec(s.alias, AnsiString("DROP TABLE IF EXISTS ") + kTable);
      Exec(s.alias, AnsiString("CREATE TABLE ") + kTable + " (id INT, v " + s.type + ", w VARCHAR(20))");
      {
        std::ofstream f(file, std::ios::binary);
        f << "1," << c.value << "," << SJ("末尾") << "\r\n2,short," << SJ("表") << "\r\n";
      }
      TDatabase& db = Session().OpenDatabase(s.alias);
      TTable target;
      target.SetQualifiedName("", kTable);
      qm::core::CsvImportOptions options;
      options.separator = ",";
      options.dialect = s.dialect;
      options.blanks = c.blanks;
      const qm::core::CsvImportResult r = qm::core::ImportCsvFile(db, target, {"id", "v", "w"}, file, options);
      EXPECT_EQ(r.dataLines, 2);
      EXPECT_EQ(r.badBytes, 0);
      TQuery q;
      q.SetDatabaseName(s.alias);
      q.SQL.Add(AnsiString("SELECT id, v, w FROM ") + kTable + " ORDER BY id");
      q.Open();
      ASSERT_FALSE(q.Eof());
      const AnsiString want = c.stored.empty() ? c.value : c.stored;
      const AnsiString got = q.Fields[1].AsString();
      EXPECT_EQ(got.size(), want.size());
      EXPECT_TRUE(got == want) << "the stored value differs first at byte "
                               << std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
      EXPECT_EQ(q.Fields[2].AsString(), SJ("末尾"));
      q.Next();
      ASSERT_FALSE(q.Eof());
      EXPECT_EQ(q.Fields[1].AsString(), "short");
      EXPECT_EQ(q.Fields[2].AsString(), SJ("表"));
      q.Close();
      Exec(s.alias, AnsiString("DROP TABLE ") + kTable);
      Session().OpenDatabase(s.alias).Close();
    }
  }
  unlink(file.c_str());
  rmdir(dir.c_str());
}

TEST(CsvLongValue, ARefusedLongValueNamesItsLineAndLeavesTheTable) {
  ForceUtf8Locale();
  const char* ini = std::getenv("ODBCINI");
  if (!ini || !*ini) GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
  char tmpl[] = "/tmp/qm-csvlong-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string file = dir + "/long.csv";
  {
    std::ofstream f(file, std::ios::binary);
    f << "1,short\r\n2," << Repeat("a", SJ("表"), 4'500'000) << "\r\n3,short\r\n";
  }
  for (const Server& s : kServers) {
    SCOPED_TRACE(s.alias);
    Exec(s.alias, AnsiString("DROP TABLE IF EXISTS ") + kTable);
    Exec(s.alias, AnsiString("CREATE TABLE ") + kTable + " (id INT, v VARCHAR(100))");
    TDatabase& db = Session().OpenDatabase(s.alias);
    TTable target;
    target.SetQualifiedName("", kTable);
    qm::core::CsvImportOptions options;
    options.separator = ",";
    options.dialect = s.dialect;
    try {
      qm::core::ImportCsvFile(db, target, {"id", "v"}, file, options);
      ADD_FAILURE() << "the import took a value too long for its column";
    } catch (const qm::core::ECsvImportError& e) {
      EXPECT_EQ(e.Line, 2);
      EXPECT_TRUE(e.Unchanged);
    }
    TQuery q;
    q.SetDatabaseName(s.alias);
    q.SQL.Add(AnsiString("SELECT count(*) FROM ") + kTable);
    q.Open();
    EXPECT_EQ(q.Fields[0].AsString(), "0");
    q.Close();
    // The connection takes the next statement.
    Exec(s.alias, AnsiString("DROP TABLE ") + kTable);
    Session().OpenDatabase(s.alias).Close();
  }
  unlink(file.c_str());
  rmdir(dir.c_str());
}

// A line too long to read whole (several megabytes): its values found in the file as a
// line held in memory splits them (a separator of two bytes matched where a character
// starts, one of a byte anywhere), blanks trimmed or read as NULL, bytes that are no
// CP932 counted and stored as "?", long values beside short ones and NULLs.
TEST(CsvLongValue, ALineTooLongToHoldIsSplitCountedAndStoredAsAHeldOne) {
  ForceUtf8Locale();
  const char* ini = std::getenv("ODBCINI");
  if (!ini || !*ini) GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
  const AnsiString hyo = SJ("表"), so = SJ("ソ"), at = SJ("＠");
  const AnsiString first = Repeat("", so + "x", 1'500'000), second = Repeat(SJ("ｱ"), hyo, 3'200'000);
  struct Case {
    const char* name;
    AnsiString sep;
    qm::core::CsvBlankMode blanks;
    AnsiString line;
  };
  // A lone lead byte before a one-byte separator; a value that ends in a lead byte.
  const Case cases[] = {
      {"comma, as read", ",", qm::core::CsvBlankMode::AsRead, "1," + first + ",  ," + second + "\x81,z"},
      {"comma, null insert", ",", qm::core::CsvBlankMode::NullInsert, "2,  " + first + " ,  ,\x81" + second + ",z\x81"},
      {"comma, trimmed", ",", qm::core::CsvBlankMode::TrimInsert, "3,\t" + first + "  ,  , " + second + " ,z"},
      {"a double-byte separator", at, qm::core::CsvBlankMode::AsRead,
       "4" + at + first + at + SJ("ー") + at + second + at + "z"},
  };
  char tmpl[] = "/tmp/qm-csvlong-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string file = dir + "/long.csv";
  for (const Server& s : kServers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(s.alias) + ": " + c.name);
      Exec(s.alias, AnsiString("DROP TABLE IF EXISTS ") + kTable);
      Exec(s.alias, AnsiString("CREATE TABLE ") + kTable + " (id INT, a " + s.type + ", b VARCHAR(20), c " + s.type +
                        ", d VARCHAR(20))");
      std::ofstream(file, std::ios::binary) << c.line << "\n";
      TDatabase& db = Session().OpenDatabase(s.alias);
      TTable target;
      target.SetQualifiedName("", kTable);
      qm::core::CsvImportOptions options;
      options.separator = c.sep;
      options.dialect = s.dialect;
      options.blanks = c.blanks;
      const qm::core::CsvImportResult r = qm::core::ImportCsvFile(db, target, {"id", "a", "b", "c", "d"}, file, options);
      EXPECT_EQ(r.dataLines, 1);
      EXPECT_EQ(r.badBytes, static_cast<int64_t>(qm::rtl::Cp932BadCount(c.line)));
      // What a line held in memory gives: its values, the server's text of each.
      const std::vector<std::string_view> pieces = qm::core::SplitCsvLine(c.line, c.sep);
      ASSERT_EQ(pieces.size(), 5u);
      TQuery q;
      q.SetDatabaseName(s.alias);
      q.SQL.Add(AnsiString("SELECT id, a, b, c, d FROM ") + kTable);
      q.Open();
      ASSERT_FALSE(q.Eof());
      for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const qm::db::BoundValue want = qm::core::CsvImportValue(pieces[static_cast<size_t>(k)], c.blanks);
        ASSERT_EQ(q.Fields[k].IsNull(), want.isNull);
        if (want.isNull) continue;
        const AnsiString stored = qm::rtl::Utf8ToCp932(qm::rtl::Cp932ToUtf8(want.text));
        const AnsiString got = q.Fields[k].AsString();
        EXPECT_EQ(got.size(), stored.size());
        EXPECT_TRUE(got == stored) << "differs first at byte "
                                   << std::mismatch(got.begin(), got.end(), stored.begin(), stored.end()).first -
                                          got.begin();
      }
      q.Close();
      Exec(s.alias, AnsiString("DROP TABLE ") + kTable);
      Session().OpenDatabase(s.alias).Close();
    }
  }
  unlink(file.c_str());
  rmdir(dir.c_str());
}

}  // namespace
