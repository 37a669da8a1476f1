/*
 * Each editor pane is a pair: a host control for layout and a reference to the editor inside it.
 */
#pragma once
// One failed statement and its error message, in two read-only editor panes.
#include "editor/VekEdit.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TErrSQLShowForm : public TForm {
 public:
  explicit TErrSQLShowForm(TComponent* owner);

  TPanel Panel_SQL{this};
  TControl Memo_SQLHost{this, new TVekEdit};
  // Must stay declared after its host, since members are initialised in declaration order; the
  // cast holds because the host was given a TVekEdit.
  TVekEdit& Memo_SQL = *static_cast<TVekEdit*>(Memo_SQLHost.Widget());
  TPanel Panel_Bottom{this};
  TButton Button_Ok{this};
  TControl Memo_MessageHost{this, new TVekEdit};
  TVekEdit& Memo_Message = *static_cast<TVekEdit*>(Memo_MessageHost.Widget());

  void Button_OkClick(TObject* Sender);
  void Memo_SQLKeyPress(TVekEdit* Sender, char& Key);
  void Memo_MessageKeyPress(TVekEdit* Sender, char& Key);
};
