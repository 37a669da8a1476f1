#pragma once
// The window TLogShowForm: caption, size, its screen layout and the buttons other
// windows press; its contents come with its own feature.
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TLogShowForm : public TForm {
 public:
  explicit TLogShowForm(TComponent* owner) : TForm(owner) {
    Name = "LogShowForm";
    SetCaption(SJ("LogShowForm"));
    SetBounds(0, 0, 800, 500);
    Button_Close.SetParent(this);
    Button_Close.SetCaption(SJ("閉じる"));
    Button_Close.SetBounds(704, 440, 75, 25);
    Button_Close.OnClick = [this](TObject*) { Close(); };
  }

  TButton Button_Close{this};

  // Position and size for the schedule window's screen mode (1 SVGA, other XGA); the
  // grid's columns and titles join with the viewer's grids.
  void ApplyLogViewLayout();
};
