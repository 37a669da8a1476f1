/*
 * Builds a window whose memo is bound to the main data source on creation, with no field chosen
 * here. The close button and OnClose both empty the field name, so a closed viewer stays detached
 * from the data.
 */
#include "app/UDataShowForm.h"

#include "app/Forms.h"
#include "core/UDataModule_Quarrymind.h"

TDataShowForm::TDataShowForm(TComponent* owner) : TForm(owner) {
  Name = "DataShowForm";
  SetCaption(SJ("DataShowForm"));
  SetBounds(0, 0, 470, 320);
  Position = poOwnerFormCenter;
  Panel_Button.SetParent(this);
  Panel_Button.SetHeight(49);
  Panel_Button.SetAlign(alBottom);
  Button_Close.SetParent(&Panel_Button);
  Button_Close.SetCaption(SJ("閉じる"));
  Button_Close.SetBounds(179, 8, 112, 33);
  Button_Close.OnClick = [this](TObject* s) { Button_CloseClick(s); };
  Panel_Main.SetParent(this);
  Panel_Main.SetAlign(alClient);
  DBMemo_DataShow.SetParent(&Panel_Main);
  DBMemo_DataShow.SetAlign(alClient);
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnResize = [this](TObject* s) { FormResize(s); };
  OnClose = [this](TObject*, TCloseAction&) { FormHide(); };
}

void TDataShowForm::FormCreate(TObject*) {
  if (DataModule_Quarrymind) DBMemo_DataShow.SetDataSource(&DataModule_Quarrymind->DataSource_Quarrymind);
}

void TDataShowForm::Button_CloseClick(TObject*) {
  DBMemo_DataShow.SetDataField("");
  Close();
}

void TDataShowForm::FormHide() { DBMemo_DataShow.SetDataField(""); }

// Half the button's width of 112 is 56, which centres it: a width of 470 gives 179, as in the
// constructor.
void TDataShowForm::FormResize(TObject*) { Button_Close.SetLeft(Width() / 2 - 56); }
