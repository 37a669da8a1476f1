#pragma once
// The compile-error viewer's menu: "編集" with the error walk down (F3) and up (F4).
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"

class TDataModule_ErrSourceForm : public TDataModule {
 public:
  explicit TDataModule_ErrSourceForm(TComponent* owner);

  TMainMenu MainMenu_ErrSourceForm{this};
  TMenuItem N1{this};  // "編集"
  TMenuItem N2{this};  // "エラー検索(下方）", F3
  TMenuItem N4{this};  // "エラー検索（上方）", F4
  TMenuItem N3{this};  // "すべて選択"

  // Walk the error rows down and up, each ending on the error of the new row.
  void N2Click(TObject* Sender);
  void N4Click(TObject* Sender);
};
