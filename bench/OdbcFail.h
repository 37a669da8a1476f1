#pragma once
// How a benchmark's plain ODBC loop fails: the driver's first message with what failed,
// and the benchmark ends.
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

[[noreturn]] inline void FailOdbc(const std::string& bench, SQLSMALLINT type, SQLHANDLE h, const std::string& what) {
  SQLCHAR state[6] = {}, msg[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  std::string why = what;
  if (h && SQL_SUCCEEDED(SQLGetDiagRec(type, h, 1, state, &native, msg, sizeof msg, &len)))
    why += std::string(": ") + reinterpret_cast<char*>(msg);
  std::fprintf(stderr, "bench %s: the plain loop: %s\n", bench.c_str(), why.c_str());
  std::exit(1);
}

}  // namespace bench
