// Session files: not built yet.
#include "core/UDataModule_Quarrymind.h"

int TDataModule_Quarrymind::SaveSessionFile(const AnsiString&) { return 0; }

void TDataModule_Quarrymind::OpenSessionFile(TObject*, const AnsiString&, AnsiString&) {}
