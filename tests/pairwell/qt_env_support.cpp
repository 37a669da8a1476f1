// Frees the QApplication once every test has run, inside main.
#include <gtest/gtest.h>

#include "platform/ui/Classes.h"

namespace {
class QtEnvironment : public testing::Environment {
 public:
  void TearDown() override { qm::ui::ShutdownQtApplication(); }
};
[[maybe_unused]] testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace
