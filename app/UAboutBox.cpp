#include "app/UAboutBox.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "app/Forms.h"
#include "scheduler/UScheduleForm.h"

namespace {

void BoldPixels(TControl& c, int pixels) {
  QFont f = c.Widget()->font();
  f.setBold(true);
  f.setPixelSize(pixels);
  c.Widget()->setFont(f);
}

}  // namespace

TAboutBox::TAboutBox(TComponent* owner) : TForm(owner) {
  Name = "AboutBox";
  SetCaption(SJ("ﾊﾞｰｼﾞｮﾝ情報"));
  SetBounds(0, 0, 294, 237);
  Panel1.SetParent(this);
  Panel1.SetBounds(8, 8, 278, 171);
  if (auto* frame = qobject_cast<QFrame*>(Panel1.Widget())) frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  ProgramIcon.SetParent(&Panel1);
  ProgramIcon.SetBounds(4, 16, 64, 64);
  if (auto* picture = qobject_cast<QLabel*>(ProgramIcon.Widget())) {
    const QIcon icon = QApplication::windowIcon().isNull() ? QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon)
                                                           : QApplication::windowIcon();
    picture->setPixmap(icon.pixmap(48, 48));
  }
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
  OKButton.OnClick = [this](TObject*) {
    if (!Modal()) Close();
  };
  if (auto* b = qobject_cast<QPushButton*>(OKButton.Widget())) b->setDefault(true);
  OnShow = [this](TObject* s) { FormShow(s); };
}

void TAboutBox::FormShow(TObject*) {
  Label_Version.SetCaption("Version " + (ScheduleForm ? ScheduleForm->ProgramVersion : AnsiString("2.2.0.0")));
  Label_ProductName.SetLeft(136);
}
