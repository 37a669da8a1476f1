#pragma once
// The field viewer: one field of the current row of the main window's result grid in a
// scrolling memo, for values too long for a grid cell. It follows the grid's row.
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TDataShowForm : public TForm {
 public:
  explicit TDataShowForm(TComponent* owner);

  TPanel Panel_Button{this};
  TButton Button_Close{this};
  TPanel Panel_Main{this};
  TDBMemo DBMemo_DataShow{this};

  void FormCreate(TObject* Sender);
  void Button_CloseClick(TObject* Sender);
  // However the window is hidden, the memo lets go of its field.
  void FormHide();
  void FormResize(TObject* Sender);
};
