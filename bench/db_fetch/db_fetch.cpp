// Fetches 1,000,000 rows of five columns from PostgreSQL through TQuery, reading every
// field as text, and through a plain ODBC loop over the same query; prints both rates.
#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/db/DBTables.h"

namespace {

const char* kQuery =
    "SELECT g AS id, 'name-' || g AS name, (g % 100000) / 100.0 AS amount, "
    "timestamp '2024-01-01' + g * interval '1 second' AS made, md5(g::text) AS note "
    "FROM generate_series(1, 1000000) AS g";

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Plain loop: SQLFetch and SQLGetData of every column as wide text.
double PlainRowsPerSecond(const char* dsn, size_t* rawBytes) {
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT st;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  if (!SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR*)dsn, SQL_NTS, nullptr, 0, nullptr, 0))) {
    std::fprintf(stderr, "bench db_fetch: cannot connect to %s (run scripts/bench)\n", dsn);
    std::exit(1);
  }
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
  const auto t0 = std::chrono::steady_clock::now();
  SQLExecDirect(st, (SQLCHAR*)kQuery, SQL_NTS);
  SQLWCHAR buf[512];
  SQLLEN ind;
  long rows = 0;
  size_t bytes = 0;
  while (SQL_SUCCEEDED(SQLFetch(st))) {
    for (SQLUSMALLINT c = 1; c <= 5; ++c) {
      SQLGetData(st, c, SQL_C_WCHAR, buf, sizeof buf, &ind);
      if (ind > 0) bytes += static_cast<size_t>(ind) / sizeof(SQLWCHAR);
    }
    ++rows;
  }
  const double s = Seconds(t0);
  *rawBytes = bytes;
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return rows / s;
}

double LayerRowsPerSecond(const char* dsn, size_t* bufferBytes, size_t* textBytes) {
  TQuery q;
  q.SetDatabaseName(dsn);
  q.ParamCheck = false;
  q.SQL.Add(kQuery);
  const auto t0 = std::chrono::steady_clock::now();
  q.Open();
  long rows = 0;
  size_t text = 0;
  for (; !q.Eof(); q.Next()) {
    for (int c = 0; c < 5; ++c) text += q.Fields[c].AsString().size();
    ++rows;
  }
  const double s = Seconds(t0);
  *bufferBytes = q.BufferBytes();
  *textBytes = text;
  return rows / s;
}

}  // namespace

int main() {
  ForceUtf8Locale();
  const char* dsn = std::getenv("QM_BENCH_DSN") ? std::getenv("QM_BENCH_DSN") : "QmTestPg";
  size_t raw = 0, buffer = 0, text = 0;
  const double plain = PlainRowsPerSecond(dsn, &raw);
  double layer = 0;
  try {
    layer = LayerRowsPerSecond(dsn, &buffer, &text);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench db_fetch: %s\n", e.what());
    return 1;
  }
  std::printf("bench db_fetch: %.3f (TQuery rows/s over plain ODBC rows/s; TQuery %.0f rows/s, plain %.0f rows/s, "
              "buffer %zu bytes for %zu bytes of text)\n",
              layer / plain, layer, plain, buffer, text);
  return 0;
}
