// The editor panes' internal failures and the characters lost on the way in reach the user
// as plain message boxes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QInputMethodEvent>

#include "app/ProgramStartup.h"
#include "editor/VekEdit.h"
#include "editor/VekErrors.h"
#include "platform/ui/Classes.h"
#include "platform/ui/Dialogs.h"

// Checks that InstallEditorErrorBox brings two kinds of editor trouble to the user: a code passed
// to ReportVekError, which also goes to stderr with a line end, and characters that have no
// Shift-JIS form, which the pane replaces and counts. Each test scripts one OK before causing the
// trouble, and afterwards unhooks the global callback it used so that it doesn't stay in force for
// later tests.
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

TEST(EditorErrorBox, CharactersLostOnTheWayInAreCountedInAPlainBox) {
  qm::ui::EnsureQtApplication();
  InstallEditorErrorBox();
  qm::ui::DialogScript script;
  script.Press(qm::ui::DialogButton::Ok);
  TVekEdit edit;
  edit.show();
  QInputMethodEvent ime;
  // Both characters arrive in one commit, so a single box reports 2, and each becomes one "?".
  ime.setCommitString(QString::fromUtf8("😀😀"));
  QCoreApplication::sendEvent(&edit, &ime);
  TVekEdit::SetLostCharactersBox(nullptr);
  ASSERT_EQ(1u, script.Seen().size());
  EXPECT_EQ(qm::ui::DialogKind::ShowMessage, script.Seen()[0].kind);
  EXPECT_EQ(qm::rtl::Utf8ToCp932("Shift-JISに変換できない文字：「2」文字（「?」で入力）"), script.Seen()[0].text);
  EXPECT_EQ("??", edit.GetText());
}
