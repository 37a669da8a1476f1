#include <gtest/gtest.h>

#include "platform/shell/Shell.h"

TEST(ShellExecute, RecorderTakesTheCallInsteadOfRunningIt) {
  std::vector<qm::shell::ShellCall> calls;
  qm::shell::SetRecorder([&](const qm::shell::ShellCall& c) { calls.push_back(c); });
  EXPECT_GT(ShellExecuteA(nullptr, "OPEN", "/tmp/book; rm -rf x.xlsx", nullptr, nullptr, SW_SHOWMAXIMIZED), 32);
  qm::shell::SetRecorder(nullptr);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].verb, "OPEN");
  EXPECT_EQ(calls[0].file, "/tmp/book; rm -rf x.xlsx");
  EXPECT_EQ(calls[0].showCmd, SW_SHOWMAXIMIZED);
}

TEST(ShellExecute, MissingFileOrOtherVerbStartsNothing) {
  EXPECT_EQ(ShellExecuteA(nullptr, "OPEN", "/nonexistent/quarrymind/book.xlsx", nullptr, nullptr, SW_SHOWMAXIMIZED), 2);
  EXPECT_EQ(ShellExecuteA(nullptr, "PRINT", "/tmp", nullptr, nullptr, SW_SHOWNORMAL), 31);
}
