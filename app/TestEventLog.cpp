/*
 * Appends event lines, converted from CP932 to UTF-8, to the file an environment variable names,
 * opening and closing it per call.
 */
#include "app/TestEventLog.h"

#include <cstdio>
#include <cstdlib>

void qm::app::LogTestEvent(const AnsiString& line) {
  const char* path = std::getenv("QM_TEST_EVENT_LOG");
  if (!path || !*path) return;
  if (std::FILE* f = std::fopen(path, "a")) {
    std::string text = qm::rtl::Cp932ToUtf8(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}
