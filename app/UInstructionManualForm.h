#pragma once
// The overview text of the program, shown modally from the help menu.
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TInstructionManualForm : public TForm {
 public:
  explicit TInstructionManualForm(TComponent* owner);

  TPanel Panel1{this};
  TButton Button_Close{this};
  TPanel Panel2{this};
  TMemo Memo1{this};

  void FormResize(TObject* Sender);
  // The fixed text of Memo1.
  static AnsiString OverviewText();
};
