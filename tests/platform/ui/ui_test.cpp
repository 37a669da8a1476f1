/*
 * Drives VCL-style controls and dialogs that sit on Qt widgets, from two sides: calls that program
 * code would make, and clicks or signals sent to the underlying widget as a user would cause them.
 * Message boxes and file dialogs would block a test, so a DialogScript alive in the same scope
 * answers them from a queue filled beforehand and records what was shown. Application is shared by
 * the tests, so a handler put on it that captures locals is taken off again before those locals
 * end. The grid tests also run the event loop by hand, because the view catches up with the grid's
 * cells later than the cells themselves change.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTableView>
#include <QTimer>

#include "platform/rtl/SysUtils.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
#include "platform/ui/StdCtrls.h"

using qm::ui::DialogAnswer;
using qm::ui::DialogButton;
using qm::ui::DialogIcon;
using qm::ui::DialogKind;

// The answers are queued before a box opens and are used up in that order: No goes to the
// MessageDlg, Ok to the ShowMessage, Retry to the MessageBox and the path to the open dialog.
// Adding a dialog in the middle shifts the later answers, so the queue and the calls must change
// together.
TEST(DialogScript, RecordsEveryBoxAndAnswersInOrder) {
  qm::ui::DialogScript script;
  script.Press(DialogButton::No).Press(DialogButton::Ok).Press(DialogButton::Retry).Then(DialogAnswer::Choose("/tmp/a.qmf"));
  EXPECT_EQ(MessageDlg(SJ("保存しますか？"), mtConfirmation, mbYesNo), mrNo);
  ShowMessage("hello");
  // The Windows flag word carries both the buttons and the icon. The record splits it into Retry,
  // Cancel and Warning, and the pressed button comes back as the Windows id, not as an mr value.
  EXPECT_EQ(Application->MessageBox("text", "cap", MB_RETRYCANCEL | MB_ICONWARNING), IDRETRY);
  TOpenDialog open(nullptr);
  open.Filter = "Quarrymind files (*.qmf)|*.qmf";
  EXPECT_TRUE(open.Execute());
  EXPECT_EQ(open.FileName, "/tmp/a.qmf");

  const auto& seen = script.Seen();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].kind, DialogKind::MessageDlg);
  EXPECT_EQ(seen[0].icon, DialogIcon::Confirmation);
  EXPECT_EQ(seen[0].text, SJ("保存しますか？"));
  // The call passed no caption; this one follows from the message type.
  EXPECT_EQ(seen[0].caption, SJ("確認"));
  EXPECT_EQ(seen[0].buttons, (std::vector<DialogButton>{DialogButton::Yes, DialogButton::No}));
  EXPECT_EQ(seen[1].kind, DialogKind::ShowMessage);
  EXPECT_EQ(seen[1].icon, DialogIcon::None);
  EXPECT_EQ(seen[2].caption, "cap");
  EXPECT_EQ(seen[2].icon, DialogIcon::Warning);
  EXPECT_EQ(seen[2].buttons, (std::vector<DialogButton>{DialogButton::Retry, DialogButton::Cancel}));
  EXPECT_EQ(seen[3].kind, DialogKind::OpenDialog);
  EXPECT_EQ(seen[3].filter, "Quarrymind files (*.qmf)|*.qmf");
}

// Replacing the failure handler turns what would fail the test into strings to inspect. Four are
// expected: a box with no answer queued, a button the box does not have, a box answer meeting a
// file dialog, and an answer left over. The last is reported as the script is destroyed, hence the
// inner block.
TEST(DialogScript, UnscriptedOrWrongAnswersFail) {
  std::vector<std::string> failures;
  qm::ui::DialogScript::SetFailureHandler([&](const std::string& m) { failures.push_back(m); });
  {
    qm::ui::DialogScript script;
    ShowMessage("nobody answers");
    script.Press(DialogButton::Yes);
    ShowMessage("Yes is not offered");
    script.Press(DialogButton::Ok);
    TSaveDialog save(nullptr);
    EXPECT_FALSE(save.Execute());  // a box answer given to a file dialog
    script.Press(DialogButton::Ok);  // left over at the end
  }
  // The handler holds a reference to the local vector, so it is removed before that vector goes,
  // but after the script has ended and made its last report.
  qm::ui::DialogScript::SetFailureHandler(nullptr);
  ASSERT_EQ(failures.size(), 4u);
  EXPECT_NE(failures[0].find("nobody answers"), std::string::npos);
  EXPECT_NE(failures[1].find("not offered"), std::string::npos);
  EXPECT_NE(failures[2].find("wrong sort"), std::string::npos);
  EXPECT_NE(failures[3].find("never used"), std::string::npos);
}

// A throw must not travel through Qt's event code, so the control catches it and hands it to
// OnException with itself as sender. Both the VCL-style and the standard exception arrive; EAbort
// is swallowed, which leaves two entries after three clicks.
TEST(EventEntry, ExceptionsFromHandlersReachOnException) {
  std::vector<std::string> routed;
  Application->OnException = [&](TObject* sender, const std::exception& e) {
    routed.push_back(std::string(ExceptionClassName(e)) + ":" + e.what() + (sender ? ":sender" : ""));
  };
  TForm form(nullptr);
  TButton button(&form);
  button.SetParent(&form);
  button.OnClick = [](TObject*) { throw EConvertError("bad"); };
  TCheckBox box(&form);
  box.SetParent(&form);
  box.OnClick = [](TObject*) { throw std::runtime_error("std"); };
  static_cast<QAbstractButton*>(button.Widget())->click();  // as the user clicks
  static_cast<QAbstractButton*>(box.Widget())->click();
  button.OnClick = [](TObject*) { throw EAbort("silent"); };
  static_cast<QAbstractButton*>(button.Widget())->click();
  Application->OnException = nullptr;
  ASSERT_EQ(routed.size(), 2u);
  EXPECT_EQ(routed[0], "EConvertError:bad:sender");
  // The class name of a standard exception is left open here; the message and the sender are what
  // counts.
  EXPECT_NE(routed[1].find("std:sender"), std::string::npos);
}

// With OnException unset, Dispatch falls back to an error box, even for a null sender. The script
// has to exist first, as that box waits for its Ok.
TEST(EventEntry, WithoutHandlerTheDefaultBoxShowsTheMessage) {
  qm::ui::DialogScript script;
  script.Press(DialogButton::Ok);
  qm::ui::Dispatch(nullptr, [] { throw EInOutError("disk"); });
  ASSERT_EQ(script.Seen().size(), 1u);
  EXPECT_EQ(script.Seen()[0].text, "disk");
  EXPECT_EQ(script.Seen()[0].icon, DialogIcon::Error);
}

// Setting Checked from code counts as a click if the value changes: false on a fresh box gives 0,
// true gives 1, true again stays at 1. The user's click then toggles it back and gives 2.
TEST(CheckBox, SettingCheckedRunsOnClickOnlyOnChange) {
  TCheckBox box(nullptr);
  int clicks = 0;
  box.OnClick = [&](TObject*) { ++clicks; };
  box.SetChecked(false);
  EXPECT_EQ(clicks, 0);
  box.SetChecked(true);
  box.SetChecked(true);
  EXPECT_EQ(clicks, 1);
  static_cast<QCheckBox*>(box.Widget())->click();  // the user unchecks it
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(box.Checked());
}

// Unlike the check box, a choice made by code is silent. The control listens to Qt's activated
// signal, which Qt sends for a user's choice and not for setCurrentIndex. An index of -1 means
// nothing is chosen, and IndexOf ignores case, so "B" finds "b".
TEST(ComboBox, ItemIndexFromCodeRunsNoOnChange) {
  TComboBox combo(nullptr);
  int changes = 0;
  combo.OnChange = [&](TObject*) { ++changes; };
  combo.Items.Add("a");
  combo.Items.Add("b");
  combo.SetItemIndex(1);
  combo.SetItemIndex(-1);
  EXPECT_EQ(combo.ItemIndex(), -1);
  EXPECT_EQ(changes, 0);
  emit static_cast<QComboBox*>(combo.Widget())->activated(0);  // a choice of the user
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(combo.Items.IndexOf("B"), 1);
}

// Cells are addressed column first, then row. The texts live in the grid and not in the view, so
// they can be read back although it was never shown; a read outside the 3 by 4 cells gives an
// empty text. Shrinking to 2 rows discards row 3 for good, while row 0 survives.
TEST(StringGrid, KeepsCellsOfAHiddenGridAndDropsThemWhenShrunk) {
  TStringGrid grid(nullptr);
  grid.SetColCount(3);
  grid.SetRowCount(4);
  grid.Cells[0][0] = "fixed";
  grid.Cells[2][3] = SJ("別名");
  grid.ColWidths[2] = 304;
  EXPECT_EQ(grid.Cells[0][0].str(), "fixed");
  EXPECT_EQ(grid.Cells[2][3].str(), SJ("別名"));
  EXPECT_EQ(grid.ColWidth(2), 304);
  EXPECT_EQ(grid.Cells[9][9].str(), "");
  grid.SetRowCount(2);
  grid.SetRowCount(4);
  EXPECT_EQ(grid.Cells[2][3].str(), "");
  EXPECT_EQ(grid.Cells[0][0].str(), "fixed");
}

// A write past the columns is held until the columns arrive: column 4 is written at 2 columns and
// still reads back at 6. Shrinking to 3 then drops it, yet column 1 keeps its texts.
TEST(StringGrid, KeepsTextsAcrossColumnChangesAndCellsBeyondTheColumns) {
  TStringGrid grid(nullptr);
  grid.SetColCount(2);
  grid.SetRowCount(3);
  grid.Cells[1][2] = "b";
  grid.Cells[4][1] = "beyond";  // past the columns: kept for when they come
  AnsiString moved = "moved";
  grid.SetCell(0, 1, std::move(moved));
  EXPECT_EQ(grid.Cells[4][1].str(), "beyond");
  grid.SetColCount(6);
  EXPECT_EQ(grid.Cells[4][1].str(), "beyond");
  EXPECT_EQ(grid.Cells[1][2].str(), "b");
  EXPECT_EQ(grid.Cells[0][1].str(), "moved");
  grid.SetColCount(3);
  EXPECT_EQ(grid.Cells[4][1].str(), "");
  EXPECT_EQ(grid.Cells[1][2].str(), "b");
  // Rows dropped and grown again read empty, also after refilling part of them.
  grid.SetRowCount(1);
  grid.SetRowCount(3);
  // Filling one cell of a row that was dropped and grown again must not bring back the old
  // neighbours, such as the "b" that column 1 held.
  grid.Cells[2][2] = "new";
  EXPECT_EQ(grid.Cells[1][2].str(), "");
  EXPECT_EQ(grid.Cells[0][1].str(), "");
  EXPECT_EQ(grid.Cells[2][2].str(), "new");
  grid.SetColCount(0);
  grid.SetColCount(3);
  EXPECT_EQ(grid.Cells[2][2].str(), "");
}

// At step r the grid has r + 1 rows, so the row written is the new last one and the loop ends at
// 301 rows. The early text for row 5 is overwritten when r reaches 5.
TEST(StringGrid, GrowsRowByRowWithTheViewInStep) {
  TStringGrid grid(nullptr);
  grid.SetColCount(3);
  grid.SetRowCount(2);
  grid.Cells[1][5] = "early";  // beyond the rows: kept for when they come
  QTableView* view = grid.View();
  for (int r = 2; r <= 300; ++r) {
    grid.SetRowCount(r + 1);
    grid.Cells[1][r] = "item" + IntToStr(r);
  }
  // The view learns of the rows on the next turn of the event loop.
  QApplication::processEvents();
  EXPECT_EQ(view->model()->rowCount(), 301);
  EXPECT_EQ(grid.Cells[1][5].str(), "item5");
  EXPECT_EQ(view->model()->data(view->model()->index(300, 1)).toString(), "item300");
  EXPECT_EQ(view->rowHeight(300), grid.DefaultRowHeight);
  EXPECT_EQ(grid.FixedRows(), 1);
  // The current row lies far below the coming end. Shrinking to 3 rows pulls it back to the last
  // one, row 2.
  grid.SetRow(250);
  grid.SetRowCount(3);
  grid.Cells[1][2] = "changed";
  QApplication::processEvents();
  EXPECT_EQ(view->model()->rowCount(), 3);
  EXPECT_EQ(view->model()->data(view->model()->index(2, 1)).toString(), "changed");
  EXPECT_EQ(grid.Row(), 2);
  grid.SetRowCount(301);
  EXPECT_EQ(grid.Cells[1][300].str(), "");
  grid.SetColCount(1);
  EXPECT_EQ(grid.Cells[1][2].str(), "");
  // A single row cannot be both title and data, so the fixed row count falls to 0.
  grid.SetRowCount(1);
  EXPECT_EQ(grid.FixedRows(), 0);
}

// Top and bottom take the full width first, leaving 300 - 40 - 60 = 200 in height from 40 down to
// 240. Right then takes 100 of the 400 in width, and the client gets the remaining 300 by 200.
// Hiding the bottom panel returns its 60, so the client grows to 260.
TEST(Align, PlacesTopBottomRightThenClient) {
  TForm form(nullptr);
  TPanel base(&form), top(&form), bottom(&form), right(&form), client(&form);
  base.SetParent(&form);
  base.SetBounds(0, 0, 400, 300);
  for (TPanel* p : {&top, &bottom, &right, &client}) p->SetParent(&base);
  top.SetHeight(40);
  top.SetAlign(alTop);
  bottom.SetHeight(60);
  bottom.SetAlign(alBottom);
  right.SetWidth(100);
  right.SetAlign(alRight);
  client.SetAlign(alClient);
  EXPECT_EQ(top.Width(), 400);
  EXPECT_EQ(bottom.Top(), 240);
  EXPECT_EQ(right.Left(), 300);
  EXPECT_EQ(right.Height(), 200);
  EXPECT_EQ(client.Width(), 300);
  EXPECT_EQ(client.Height(), 200);
  bottom.SetVisible(false);  // a hidden control gives its room to the others
  EXPECT_EQ(client.Height(), 260);
}

// ShowModal does not return until the dialog ends, so the click is posted from OnShow with a zero
// timer and runs inside the modal loop. The button's ModalResult closes the dialog and becomes the
// return value.
TEST(Form, ShowModalEndsWithTheButtonsModalResultAndCloseInShowKeepsItHidden) {
  TForm dialog(nullptr);
  TButton ok(&dialog);
  ok.SetParent(&dialog);
  ok.ModalResult = mrOk;
  int shows = 0;
  dialog.OnShow = [&](TObject*) {
    ++shows;
    QTimer::singleShot(0, [&] { static_cast<QAbstractButton*>(ok.Widget())->click(); });
  };
  EXPECT_EQ(dialog.ShowModal(), mrOk);
  EXPECT_FALSE(dialog.Showing());
  EXPECT_EQ(shows, 1);

  TForm form(nullptr);
  int closes = 0;
  // Closing inside OnShow must win over the Show still in progress: the form ends up hidden and
  // OnClose has run once.
  form.OnShow = [&](TObject*) { form.Close(); };
  form.OnClose = [&](TObject*, TCloseAction&) { ++closes; };
  form.Show();
  EXPECT_FALSE(form.Showing());
  EXPECT_EQ(closes, 1);
}

// Description and pattern alternate between bars; Qt wants one text per pair, joined by two
// semicolons, with spaces between patterns. The pattern is appended unless the description already
// ends with it. "CSV (*.csv)" with *.csv;*.txt shows a different list, so the full one is added
// after it.
TEST(QtFileFilter, ShowsEachPatternOnce) {
  const struct {
    const char* vcl;
    const char* qt;
  } cases[] = {
      {"Quarrymind files (*.qmf)|*.qmf", "Quarrymind files (*.qmf)"},
      {"Excel files|*.xlsx", "Excel files (*.xlsx)"},
      {"SQL files (*.sql;*.txt)|*.sql;*.txt|All (*.*)|*.*", "SQL files (*.sql *.txt);;All (*.*)"},
      {"Text (*.txt) |*.txt|CSV (*.csv)|*.csv;*.txt", "Text (*.txt);;CSV (*.csv) (*.csv *.txt)"},
  };
  for (const auto& c : cases) EXPECT_EQ(qm::ui::QtFileFilter(c.vcl), c.qt) << c.vcl;
}
