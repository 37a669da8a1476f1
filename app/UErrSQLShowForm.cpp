/*
 * Builds the window that shows one statement above its error message. The caller fills the two
 * panes and then shows it; the button, Enter and Escape all end in Button_OkClick, which empties
 * the panes and closes.
 */
#include "app/UErrSQLShowForm.h"

#include "platform/rtl/SysUtils.h"

TErrSQLShowForm::TErrSQLShowForm(TComponent* owner) : TForm(owner) {
  Name = "ErrSQLShowForm";
  SetCaption(SJ("ErrSQLShowForm"));
  SetBounds(0, 0, 700, 500);
  Position = poOwnerFormCenter;

  Panel_SQL.SetParent(this);
  Panel_SQL.SetHeight(249);
  Panel_SQL.SetAlign(alTop);
  Memo_SQLHost.SetParent(&Panel_SQL);
  Memo_SQLHost.SetAlign(alClient);
  Panel_Bottom.SetParent(this);
  Panel_Bottom.SetHeight(41);
  Panel_Bottom.SetAlign(alBottom);
  Button_Ok.SetParent(&Panel_Bottom);
  Button_Ok.SetCaption(SJ("OK"));
  Button_Ok.SetBounds(312, 8, 75, 25);
  Memo_MessageHost.SetParent(this);
  Memo_MessageHost.SetAlign(alClient);
  // Both panes are only for reading, and long statements wrap.
  for (TVekEdit* pane : {&Memo_SQL, &Memo_Message}) {
    pane->SetReadOnly(true);
    pane->SetWordWrap(true);
  }

  Button_Ok.OnClick = [this](TObject* s) { Button_OkClick(s); };
  Memo_SQL.OnKeyPress = [this](TVekEdit* s, char& k) { Memo_SQLKeyPress(s, k); };
  Memo_Message.OnKeyPress = [this](TVekEdit* s, char& k) { Memo_MessageKeyPress(s, k); };
}

void TErrSQLShowForm::Button_OkClick(TObject*) {
  // Emptied before closing, so this statement is not kept for the next showing.
  Memo_SQL.Clear();
  Memo_Message.Clear();
  Close();
}

void TErrSQLShowForm::Memo_SQLKeyPress(TVekEdit*, char& Key) {
  // 13 is Enter and 27 is Escape; a focused pane receives these keys itself, so each pane needs
  // its own handler.
  if (Key == 13 || Key == 27) Button_OkClick(&Button_Ok);
}

void TErrSQLShowForm::Memo_MessageKeyPress(TVekEdit*, char& Key) {
  if (Key == 13 || Key == 27) Button_OkClick(&Button_Ok);
}
