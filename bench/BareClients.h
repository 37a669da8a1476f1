/*
 * Opens a connection in each client object's constructor and holds it until the destructor, so a
 * caller can time queries without the cost of connecting. Both Stream methods take the same
 * callbacks, header once and then row, so the same calling code can drive either server. A failed
 * connection or query ends the process through FailBare, so callers have no error value to test.
 * The pointers given to row belong to the client library and must be copied if kept after the
 * call.
 */
#pragma once
// The drivers' floors: bare loops over the client libraries they use, on the servers'
// test login (QM_PG_PORT, QM_MARIA_PORT, QM_TEST_DB_*), connected once. libpq streams a
// statement's rows in single-row mode (or reads its whole result at once); libmariadb
// reads them with mysql_use_result. Every row reaches the caller as its values' text
// (UTF-8), a null as a null pointer.
#include <libpq-fe.h>
#include <mysql.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

[[noreturn]] inline void FailBare(const std::string& bench, const std::string& why) {
  std::fprintf(stderr, "bench %s: the bare loop: %s\n", bench.c_str(), why.c_str());
  std::exit(1);
}

// A variable set to an empty string counts as unset: an empty QM_PG_PORT still gives 55432.
inline const char* EnvOr(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

class BarePg {
 public:
  explicit BarePg(std::string bench) : bench_(std::move(bench)) {
    // Keys and values pair up by index, and both arrays must end with a null pointer.
    const char* keys[] = {"host", "port", "user", "password", "dbname", "client_encoding", nullptr};
    const char* values[] = {"127.0.0.1",
                            EnvOr("QM_PG_PORT", "55432"),
                            EnvOr("QM_TEST_DB_USER", "qmtest"),
                            EnvOr("QM_TEST_DB_PASSWORD", "qmtest-pass"),
                            EnvOr("QM_TEST_DB_NAME", "qmtest"),
                            "UTF8",
                            nullptr};
    c_ = PQconnectdbParams(keys, values, 0);
    if (PQstatus(c_) != CONNECTION_OK) FailBare(bench_, std::string("cannot connect: ") + PQerrorMessage(c_));
  }
  ~BarePg() { PQfinish(c_); }
  BarePg(const BarePg&) = delete;
  BarePg& operator=(const BarePg&) = delete;

  // Runs sql, its whole result read at once; the caller clears it.
  PGresult* Whole(const char* sql) {
    PGresult* r = PQexec(c_, sql);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      // The message belongs to the result, so it is copied before PQclear frees it.
      const std::string why = PQresultErrorMessage(r);
      PQclear(r);
      FailBare(bench_, "the query failed: " + why);
    }
    return r;
  }

  // Runs sql; header(names) once the columns are known, then row(values, lengths) for
  // every row.
  template <class Header, class Row>
  void Stream(const char* sql, Header&& header, Row&& row) {
    if (!PQsendQuery(c_, sql)) FailBare(bench_, std::string("the query was not sent: ") + PQerrorMessage(c_));
    // libpq accepts this only after the query is sent and before its first result is fetched.
    if (!PQsetSingleRowMode(c_)) FailBare(bench_, "no single-row mode");
    std::vector<const char*> v;
    std::vector<size_t> n;
    bool first = true, failed = false;
    std::string why;
    // Results are read until null even after an error, since the connection takes no new command
    // before that; the failure is therefore only noted here and reported after the loop.
    while (PGresult* r = PQgetResult(c_)) {
      const ExecStatusType s = PQresultStatus(r);
      // Three rows arrive as three PGRES_SINGLE_TUPLE results and a closing PGRES_TUPLES_OK with
      // no rows, which is skipped because first is already false. An empty result brings only the
      // closing one, so header still gets its names and row is not called.
      if (s == PGRES_SINGLE_TUPLE || (s == PGRES_TUPLES_OK && first)) {
        const int cols = PQnfields(r);
        if (first) {
          std::vector<std::string> names;
          for (int c = 0; c < cols; ++c) names.emplace_back(PQfname(r, c));
          header(names);
          v.resize(static_cast<size_t>(cols));
          n.resize(static_cast<size_t>(cols));
          first = false;
        }
        if (s == PGRES_SINGLE_TUPLE) {
          for (int c = 0; c < cols; ++c) {
            const bool null = PQgetisnull(r, 0, c);
            v[c] = null ? nullptr : PQgetvalue(r, 0, c);
            // A null and an empty string both have length 0; only the pointer tells them apart.
            n[c] = null ? 0 : static_cast<size_t>(PQgetlength(r, 0, c));
          }
          row(v, n);
        }
      } else if (s != PGRES_TUPLES_OK) {
        failed = true;
        why = PQresultErrorMessage(r);
      }
      PQclear(r);
    }
    if (failed) FailBare(bench_, "the query failed: " + why);
  }

 private:
  std::string bench_;
  PGconn* c_ = nullptr;
};

class BareMaria {
 public:
  explicit BareMaria(std::string bench) : bench_(std::move(bench)) {
    m_ = mysql_init(nullptr);
    mysql_options(m_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const unsigned port = static_cast<unsigned>(std::strtoul(EnvOr("QM_MARIA_PORT", "53306"), nullptr, 10));
    if (!mysql_real_connect(m_, "127.0.0.1", EnvOr("QM_TEST_DB_USER", "qmtest"),
                            EnvOr("QM_TEST_DB_PASSWORD", "qmtest-pass"), EnvOr("QM_TEST_DB_NAME", "qmtest"), port,
                            nullptr, 0))
      FailBare(bench_, std::string("cannot connect: ") + mysql_error(m_));
  }
  ~BareMaria() { mysql_close(m_); }
  BareMaria(const BareMaria&) = delete;
  BareMaria& operator=(const BareMaria&) = delete;

  template <class Header, class Row>
  void Stream(const char* sql, Header&& header, Row&& row) {
    if (mysql_query(m_, sql) != 0) FailBare(bench_, std::string("the query failed: ") + mysql_error(m_));
    // Rows are not buffered on the client, so all must be fetched before the connection can run
    // another query.
    MYSQL_RES* res = mysql_use_result(m_);
    if (!res) FailBare(bench_, std::string("no result: ") + mysql_error(m_));
    const unsigned cols = mysql_num_fields(res);
    std::vector<std::string> names;
    const MYSQL_FIELD* fields = mysql_fetch_fields(res);
    for (unsigned c = 0; c < cols; ++c) names.emplace_back(fields[c].name);
    header(names);
    std::vector<const char*> v(cols);
    std::vector<size_t> n(cols);
    while (MYSQL_ROW r = mysql_fetch_row(res)) {
      const unsigned long* len = mysql_fetch_lengths(res);
      for (unsigned c = 0; c < cols; ++c) {
        v[c] = r[c];
        n[c] = r[c] ? len[c] : 0;
      }
      row(v, n);
    }
    // mysql_fetch_row returns null both at the end and on an error, so the error number decides
    // which it was.
    const bool failed = mysql_errno(m_) != 0;
    const std::string why = mysql_error(m_);
    mysql_free_result(res);
    if (failed) FailBare(bench_, "the read failed: " + why);
  }

 private:
  std::string bench_;
  MYSQL* m_ = nullptr;
};

}  // namespace bench
