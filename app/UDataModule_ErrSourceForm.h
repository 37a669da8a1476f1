#pragma once
// The data module of the compile-error viewer; its datasets come with that viewer.
#include "platform/ui/Forms.h"

class TDataModule_ErrSourceForm : public TDataModule {
 public:
  explicit TDataModule_ErrSourceForm(TComponent* owner) : TDataModule(owner) { Name = "DataModule_ErrSourceForm"; }
};
