#pragma once
// The settings grids' control, TSettingGrid, lives in the ui layer.
#include "excel/SettingGrid.h"
#include "platform/ui/SettingGridView.h"
