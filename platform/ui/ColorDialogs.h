#pragma once
// The common colour dialog: Execute opens at Color and, when the user confirms, leaves
// the chosen colour there ($BBGGRR).
#include <cstdint>

#include "platform/ui/Classes.h"

class TColorDialog : public TComponent {
 public:
  explicit TColorDialog(TComponent* owner = nullptr) : TComponent(owner) {}
  uint32_t Color = 0;
  bool Execute();
};
