#pragma once
// The driver's floor under the window's export of a shown result: a plain ODBC loop on a
// connection kept open that runs the query as the window shows it (the driver's defaults:
// the whole result read into the driver), then, timed apart, fetches those rows from the
// driver with its columns bound once as SQL_C_CHAR in 1,000-row arrays and writes them as
// CSV: comma, no quoting, CR LF, the field names first, NULL as nothing, ASCII text as it
// is (the benchmark's rows hold nothing else), through a buffer of 1 MB, synced to disk at
// the end as the export's save syncs its file.
#include "bench/OdbcFail.h"

#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace csvbench {

class ShownCsvLoop {
 public:
  ShownCsvLoop(const std::string& dsn, std::string bench) : bench_(std::move(bench)) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    if (!SQL_SUCCEEDED(SQLConnect(dbc_, (SQLCHAR*)dsn.c_str(), SQL_NTS, nullptr, 0, nullptr, 0)))
      Fail(SQL_HANDLE_DBC, dbc_, "cannot connect to " + dsn);
  }
  ~ShownCsvLoop() {
    if (st_) SQLFreeHandle(SQL_HANDLE_STMT, st_);
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  ShownCsvLoop(const ShownCsvLoop&) = delete;
  ShownCsvLoop& operator=(const ShownCsvLoop&) = delete;

  // Runs query, its result read whole by the driver, as the window's showing leaves it.
  void Show(const std::string& query) {
    if (st_) SQLFreeHandle(SQL_HANDLE_STMT, st_);
    st_ = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st_))) Fail(SQL_HANDLE_DBC, dbc_, "SQLAllocHandle");
    if (!SQL_SUCCEEDED(SQLExecDirect(st_, (SQLCHAR*)query.c_str(), SQL_NTS))) Fail(SQL_HANDLE_STMT, st_, query);
  }

  // Writes the shown rows to path; the data rows written.
  long Write(const std::string& path) {
    SQLSMALLINT cols = 0;
    SQLNumResultCols(st_, &cols);
    out_.clear();
    for (SQLUSMALLINT c = 1; c <= cols; ++c) {
      SQLCHAR name[256];
      SQLSMALLINT nameLen = 0, type = 0, decimals = 0, nullable = 0;
      SQLULEN size = 0;
      SQLDescribeCol(st_, c, name, sizeof name, &nameLen, &type, &size, &decimals, &nullable);
      if (c > 1) out_ += ',';
      out_ += reinterpret_cast<char*>(name);
    }
    out_ += "\r\n";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) Fail(SQL_HANDLE_DBC, dbc_, "cannot create " + path);
    std::vector<std::vector<char>> data(static_cast<size_t>(cols), std::vector<char>(kArray * kWidth));
    std::vector<std::vector<SQLLEN>> ind(static_cast<size_t>(cols), std::vector<SQLLEN>(kArray));
    SQLULEN fetched = 0;
    SQLSetStmtAttr(st_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kArray), 0);
    SQLSetStmtAttr(st_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    for (SQLSMALLINT c = 0; c < cols; ++c)
      SQLBindCol(st_, static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, data[c].data(), kWidth, ind[c].data());
    long rows = 0;
    SQLRETURN r;
    while (SQL_SUCCEEDED(r = SQLFetch(st_))) {
      for (SQLULEN i = 0; i < fetched; ++i) {
        for (SQLSMALLINT c = 0; c < cols; ++c) {
          if (c) out_ += ',';
          const SQLLEN n = ind[c][i];
          if (n == SQL_NULL_DATA) continue;
          if (n >= kWidth) Fail(SQL_HANDLE_STMT, st_, "a value did not fit the loop's buffer");
          out_.append(data[c].data() + i * kWidth, static_cast<size_t>(n));
        }
        out_ += "\r\n";
      }
      rows += static_cast<long>(fetched);
      if (out_.size() >= kFlush) {
        std::fwrite(out_.data(), 1, out_.size(), f);
        out_.clear();
      }
    }
    if (r != SQL_NO_DATA) Fail(SQL_HANDLE_STMT, st_, "SQLFetch");
    std::fwrite(out_.data(), 1, out_.size(), f);
    bool written = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    written = std::fclose(f) == 0 && written;
    if (!written) Fail(SQL_HANDLE_DBC, dbc_, "cannot write " + path);
    SQLFreeHandle(SQL_HANDLE_STMT, st_);
    st_ = SQL_NULL_HSTMT;
    return rows;
  }

 private:
  static constexpr SQLULEN kArray = 1000;
  static constexpr SQLLEN kWidth = 257;  // every value here is far shorter
  static constexpr size_t kFlush = size_t{1} << 20;

  [[noreturn]] void Fail(SQLSMALLINT type, SQLHANDLE h, const std::string& what) {
    bench::FailOdbc(bench_, type, h, what);
  }

  std::string bench_;
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  SQLHSTMT st_ = SQL_NULL_HSTMT;
  std::string out_;
};

}  // namespace csvbench
