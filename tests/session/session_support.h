#pragma once
// Shared helpers of the session tests: a private registry folder and sample texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/rtl/AnsiString.h"

// Points the registry at a private temporary folder for the test's lifetime.
class PrivateRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qmsessionXXXXXX";
    dir_ = mkdtemp(tmpl);
    setenv("QUARRYMIND_REGISTRY_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QUARRYMIND_REGISTRY_DIR");
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
};

// Making times of the spread the round trips use: every seconds value 0 to 58 that a
// making time can have (units digit 0 to 8), around year and month boundaries.
std::vector<AnsiString> MakingTimeSpread();
