#pragma once
// A framed group of controls with a caption; its children are placed inside the frame.
#include "platform/ui/Controls.h"

class TGroupBox : public TWinControl {
 public:
  explicit TGroupBox(TComponent* owner);
  AnsiString Caption() const;
  void SetCaption(const AnsiString& c);
};
