#include "session/UDataModule_Code1.h"
