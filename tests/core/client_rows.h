#pragma once
// A statement's rows as the engine's own client gives them, for tests to compare with.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell_support.h"

namespace clienttest {

// The engine's own client's rows of a statement (psql, mariadb --batch --raw), each as
// its values joined by "|", a NULL empty.
inline std::vector<std::string> ClientRows(bool pg, const std::string& sql, const std::string& dir) {
  const auto env = shelltest::Env;
  const std::string file = dir + "/client.sql";
  std::ofstream(file, std::ios::binary) << sql << (pg ? "\n" : ";\n");
  setenv("PGPASSWORD", env("QM_TEST_DB_PASSWORD").c_str(), 1);
  setenv("MYSQL_PWD", env("QM_TEST_DB_PASSWORD").c_str(), 1);
  const std::string cmd =
      pg ? "psql -X -At -F '|' -v ON_ERROR_STOP=1 -h 127.0.0.1 -p " + env("QM_PG_PORT") + " -U " + env("QM_TEST_DB_USER") +
               " -d " + env("QM_TEST_DB_NAME") + " -f '" + file + "'"
         : "mariadb --no-defaults --batch --raw -N -h 127.0.0.1 -P " + env("QM_MARIA_PORT") + " -u " +
               env("QM_TEST_DB_USER") + " " + env("QM_TEST_DB_NAME") + " < '" + file + "'";
  std::vector<std::string> rows;
  std::istringstream in(shelltest::Output(cmd));
  for (std::string line; std::getline(in, line);) {
    if (!pg) {
      std::string row, field;
      std::istringstream fields(line);
      bool first = true;
      while (std::getline(fields, field, '\t')) {
        row += (first ? "" : "|") + (field == "NULL" ? std::string() : field);
        first = false;
      }
      line = row;
    }
    rows.push_back(line);
  }
  return rows;
}

}  // namespace clienttest
