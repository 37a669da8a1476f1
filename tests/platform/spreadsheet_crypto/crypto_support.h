#pragma once
// Shared helpers of the workbook encryption tests: a private folder, files, and running
// the independent readers (python3 with openpyxl and msoffcrypto, LibreOffice).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace cryptotest {

// Debian's interpreter: the readers are Debian packages.
inline const char* Python() { return "/usr/bin/python3"; }

inline std::string MakeTempDir() {
  char tmpl[] = "/tmp/qmcryptoXXXXXX";
  const char* d = mkdtemp(tmpl);
  return d ? d : "";
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

struct RunResult {
  int status = -1;
  std::string output;  // stdout and stderr
};

inline RunResult RunCommand(const std::string& command) {
  RunResult r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// A small workbook written by openpyxl: sheet "Data" with A1 "hello", B1 42, A2 Japanese text.
inline std::string MakeXlsx(const std::string& dir) {
  const std::string path = dir + "/plain.xlsx";
  const std::string script = dir + "/make.py";
  WriteFile(script,
            "import sys, openpyxl\n"
            "wb = openpyxl.Workbook()\n"
            "ws = wb.active\n"
            "ws.title = 'Data'\n"
            "ws['A1'] = 'hello'\n"
            "ws['B1'] = 42\n"
            "ws['A2'] = '\\u96c6\\u8a08'\n"
            "wb.save(sys.argv[1])\n");
  const RunResult r = RunCommand(std::string(Python()) + " " + script + " " + path);
  EXPECT_EQ(r.status, 0) << r.output;
  return ReadFile(path);
}

}  // namespace cryptotest
