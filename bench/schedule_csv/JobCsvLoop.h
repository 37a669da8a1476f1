#pragma once
// The floor of a scheduled CSV export job through the PostgreSQL ODBC driver: a plain ODBC
// loop that reads a query as the job reads it and writes the same CSV. Each export
// connects anew (as a job's run does) with the driver options the program sets (results
// read whole, UseDeclareFetch off). On the wire: autocommit off, DECLARE ... NO SCROLL
// CURSOR, FETCH FORWARD 0 for the columns (declared again with its dates and timestamps
// cast to text where it has any), then one statement, its columns bound once as
// SQL_C_CHAR in 1,000-row arrays, running FETCH FORWARD 2000 until a block comes back
// short; CLOSE, commit, autocommit on. The CSV: comma, no quoting, CR LF, the field names
// first, NULL as nothing, dates "yyyy/mm/dd hh:nn:ss", ASCII text as it is (the benchmark's
// rows hold nothing else), written through a buffer of 1 MB and synced to disk at the end,
// as the job's save syncs its file.
#include "bench/OdbcFail.h"

#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace schedbench {

class JobCsvLoop {
 public:
  JobCsvLoop(std::string dsn, std::string bench) : dsn_(std::move(dsn)), bench_(std::move(bench)) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  }
  ~JobCsvLoop() { SQLFreeHandle(SQL_HANDLE_ENV, env_); }
  JobCsvLoop(const JobCsvLoop&) = delete;
  JobCsvLoop& operator=(const JobCsvLoop&) = delete;

  // Writes the rows of query to path on a new connection; the data rows written.
  long Export(const std::string& query, const std::string& path) {
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    if (!SQL_SUCCEEDED(SQLConnect(dbc_, (SQLCHAR*)dsn_.c_str(), SQL_NTS, nullptr, 0, nullptr, 0)))
      Fail(SQL_HANDLE_DBC, dbc_, "cannot connect to " + dsn_);
    if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc_, kPgOptUseDeclareFetch, reinterpret_cast<SQLPOINTER>(0), SQL_IS_INTEGER)))
      Fail(SQL_HANDLE_DBC, dbc_, "UseDeclareFetch=0");
    const std::string cursor = "qm_read_1";
    const std::string declare = "DECLARE " + cursor + " NO SCROLL CURSOR FOR ";
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER);
    Run(declare + query);

    // The columns: names for the first line, and which are dates.
    std::vector<std::string> names;
    std::vector<bool> dates;
    bool anyDate = false;
    {
      SQLHSTMT st = Statement();
      Exec(st, "FETCH FORWARD 0 FROM " + cursor);
      SQLSMALLINT cols = 0;
      SQLNumResultCols(st, &cols);
      for (SQLUSMALLINT c = 1; c <= cols; ++c) {
        SQLCHAR name[256];
        SQLSMALLINT nameLen = 0, type = 0, decimals = 0, nullable = 0;
        SQLULEN size = 0;
        SQLDescribeCol(st, c, name, sizeof name, &nameLen, &type, &size, &decimals, &nullable);
        names.emplace_back(reinterpret_cast<char*>(name));
        const bool date = type == SQL_TYPE_DATE || type == SQL_TYPE_TIMESTAMP || type == SQL_DATE || type == SQL_TIMESTAMP;
        dates.push_back(date);
        anyDate = anyDate || date;
      }
      SQLFreeHandle(SQL_HANDLE_STMT, st);
    }
    if (anyDate) {
      // Dates as the server's text, as the job reads them.
      std::string select = "SELECT ", list;
      for (size_t c = 0; c < names.size(); ++c) {
        const std::string n = "c" + std::to_string(c + 1);
        select += (c ? ", " : "") + (dates[c] ? "CAST(" + n + " AS text)" : n);
        list += (c ? ", " : "") + n;
      }
      Run("CLOSE " + cursor);
      Run(declare + select + " FROM (\n" + query + "\n) AS qm_rows(" + list + ")");
    }

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) Fail(SQL_HANDLE_DBC, dbc_, "cannot create " + path);
    out_.clear();
    for (size_t c = 0; c < names.size(); ++c) {
      if (c) out_ += ',';
      out_ += names[c];
    }
    out_ += "\r\n";

    // One statement for every block, its columns bound once.
    const size_t cols = names.size();
    std::vector<std::vector<char>> data(cols, std::vector<char>(kArray * kWidth));
    std::vector<std::vector<SQLLEN>> ind(cols, std::vector<SQLLEN>(kArray));
    SQLULEN fetched = 0;
    SQLHSTMT st = Statement();
    SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kArray), 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    for (size_t c = 0; c < cols; ++c)
      SQLBindCol(st, static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, data[c].data(), kWidth, ind[c].data());
    const std::string fetch = "FETCH FORWARD " + std::to_string(kBlock) + " FROM " + cursor;
    long rows = 0;
    for (;;) {
      Exec(st, fetch);
      long inBlock = 0;
      SQLRETURN r;
      while (SQL_SUCCEEDED(r = SQLFetch(st))) {
        for (SQLULEN i = 0; i < fetched; ++i) {
          for (size_t c = 0; c < cols; ++c) {
            if (c) out_ += ',';
            const SQLLEN n = ind[c][i];
            if (n == SQL_NULL_DATA) continue;
            if (n >= kWidth) Fail(SQL_HANDLE_STMT, st, "a value did not fit the loop's buffer");
            char* v = data[c].data() + i * kWidth;
            if (dates[c] && n >= 10 && v[4] == '-' && v[7] == '-') {
              v[4] = '/';
              v[7] = '/';
            }
            out_.append(v, static_cast<size_t>(n));
          }
          out_ += "\r\n";
        }
        inBlock += static_cast<long>(fetched);
        if (out_.size() >= kFlush) {
          std::fwrite(out_.data(), 1, out_.size(), f);
          out_.clear();
        }
      }
      if (r != SQL_NO_DATA) Fail(SQL_HANDLE_STMT, st, "SQLFetch");
      SQLFreeStmt(st, SQL_CLOSE);
      rows += inBlock;
      if (inBlock < kBlock) break;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    std::fwrite(out_.data(), 1, out_.size(), f);
    bool written = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    written = std::fclose(f) == 0 && written;
    Run("CLOSE " + cursor);
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT))) Fail(SQL_HANDLE_DBC, dbc_, "commit");
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
    if (!written) Fail(SQL_HANDLE_DBC, dbc_, "cannot write " + path);
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    dbc_ = SQL_NULL_HDBC;
    return rows;
  }

 private:
  static constexpr SQLINTEGER kPgOptUseDeclareFetch = 65539;  // psqlODBC's UseDeclareFetch
  static constexpr SQLULEN kArray = 1000;
  static constexpr SQLLEN kWidth = 257;  // every value here is far shorter
  static constexpr long kBlock = 2000;
  static constexpr size_t kFlush = size_t{1} << 20;

  [[noreturn]] void Fail(SQLSMALLINT type, SQLHANDLE h, const std::string& what) {
    bench::FailOdbc(bench_, type, h, what);
  }
  SQLHSTMT Statement() {
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st))) Fail(SQL_HANDLE_DBC, dbc_, "SQLAllocHandle");
    return st;
  }
  void Exec(SQLHSTMT st, const std::string& sql) {
    if (!SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS))) Fail(SQL_HANDLE_STMT, st, sql);
  }
  void Run(const std::string& sql) {
    SQLHSTMT st = Statement();
    Exec(st, sql);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
  }

  std::string dsn_;
  std::string bench_;
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  std::string out_;
};

}  // namespace schedbench
