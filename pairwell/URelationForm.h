#pragma once
// Pairwell's one window: for the session files (qmf) and the schedule files (qms), which
// program opens them, Quarrymind or the client edition.
#include "platform/rtl/AnsiString.h"
#include "platform/ui/Forms.h"
#include "platform/ui/GroupBox.h"
#include "platform/ui/StdCtrls.h"

// A framed group of two exclusive choices, as the class library's radio group.
class TRelationGroup : public TGroupBox {
 public:
  explicit TRelationGroup(TComponent* owner);
  int ItemIndex() const;
  void SetItemIndex(int i);
  TRadioButton Item0{this}, Item1{this};
};

class TRelationForm : public TForm {
 public:
  explicit TRelationForm(TComponent* owner);

  TLabel Label1{this};
  TLabel Label2{this};
  TRelationGroup RadioGroup_QMF{this};
  TRelationGroup RadioGroup_QMS{this};
  TButton Button_Ok{this};      // "設定"
  TButton Button_Cancel{this};  // "キャンセル"

  void FormShow(TObject* Sender);
  void Button_OkClick(TObject* Sender);
  void Button_CancelClick(TObject* Sender);
};

// The executable names of the two programs in their installation folders.
extern const char* const kQuarrymindExe;
extern const char* const kClientExe;

// The index (0 Quarrymind, 1 the client edition) an open command names by the last path
// component of its program, or -1 when it names neither.
int ProgramIndexOfCommand(const AnsiString& command);
