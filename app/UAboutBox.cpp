/*
 * Builds the version dialog in code and fills in the version text each time it is shown. The
 * constructor places the controls and wires the events, while FormShow reads the version from the
 * schedule window, which need not exist yet when this dialog is constructed.
 */
#include "app/UAboutBox.h"

#include "app/Forms.h"
#include "scheduler/UScheduleForm.h"

namespace {

void BoldPixels(TControl& c, int pixels) {
  c.SetFontBold(true);
  c.SetFontPixels(pixels);
}

}  // namespace

TAboutBox::TAboutBox(TComponent* owner) : TForm(owner) {
  Name = "AboutBox";
  SetCaption(SJ("ﾊﾞｰｼﾞｮﾝ情報"));
  SetBounds(0, 0, 294, 237);
  Position = poOwnerFormCenter;
  Panel1.SetParent(this);
  Panel1.SetBounds(8, 8, 278, 171);
  Panel1.SetBevelOuter(bvLowered);
  ProgramIcon.SetParent(&Panel1);
  ProgramIcon.SetBounds(4, 16, 64, 64);
  ProgramIcon.ShowProgramIcon(48);
  ProductName.SetParent(&Panel1);
  ProductName.SetCaption(SJ("Product Name："));
  ProductName.SetBounds(4, 96, 132, 22);
  BoldPixels(ProductName, 16);
  Label_ProductName.SetParent(&Panel1);
  Label_ProductName.SetCaption(SJ("Quarrymind"));
  Label_ProductName.SetBounds(136, 96, 136, 22);
  BoldPixels(Label_ProductName, 16);
  Label_Version.SetParent(&Panel1);
  Label_Version.SetBounds(4, 128, 260, 22);
  BoldPixels(Label_Version, 16);
  OKButton.SetParent(this);
  OKButton.SetCaption(SJ("OK"));
  OKButton.SetBounds(109, 194, 75, 33);
  OKButton.ModalResult = mrOk;
  // A modal run ends through the button's ModalResult, so the handler closes the dialog only when
  // it was shown non-modally.
  OKButton.OnClick = [this](TObject*) {
    if (!Modal()) Close();
  };
  OKButton.SetDefault(true);
  OnShow = [this](TObject* s) { FormShow(s); };
}

void TAboutBox::FormShow(TObject*) {
  // Falls back to a fixed version text while ScheduleForm is still null.
  Label_Version.SetCaption("Version " + (ScheduleForm ? ScheduleForm->ProgramVersion : AnsiString("2.2.0.0")));
  Label_ProductName.SetLeft(136);
}
