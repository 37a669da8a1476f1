// The editor panes' internal failures reach the user as a plain message box.
#include <gtest/gtest.h>

#include "app/ProgramStartup.h"
#include "editor/VekErrors.h"
#include "platform/ui/Classes.h"
#include "platform/ui/Dialogs.h"

TEST(EditorErrorBox, ShowsTheCodeTextInAPlainBoxAndOnStderr) {
  qm::ui::EnsureQtApplication();
  InstallEditorErrorBox();
  qm::ui::DialogScript script;
  script.Press(qm::ui::DialogButton::Ok);
  testing::internal::CaptureStderr();
  ReportVekError("Error:OC004_3_2");
  const std::string err = testing::internal::GetCapturedStderr();
  SetVekErrorReporter(nullptr);
  ASSERT_EQ(1u, script.Seen().size());
  EXPECT_EQ(qm::ui::DialogKind::ShowMessage, script.Seen()[0].kind);
  EXPECT_EQ("Error:OC004_3_2", script.Seen()[0].text);
  EXPECT_EQ("Error:OC004_3_2\n", err);
}
