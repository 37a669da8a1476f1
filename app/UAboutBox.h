#pragma once
// The version dialog: the program's picture, its name and its version.
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TAboutBox : public TForm {
 public:
  explicit TAboutBox(TComponent* owner);

  TPanel Panel1{this};
  TLabel ProgramIcon{this};
  TLabel ProductName{this};
  TLabel Label_ProductName{this};
  TLabel Label_Version{this};
  TButton OKButton{this};

  void FormShow(TObject* Sender);
};
