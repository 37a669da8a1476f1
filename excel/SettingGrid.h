#pragma once
// The rows of the settings grids: a grid model of the ui layer, named here as the Excel
// code names it.
#include "platform/ui/SettingGrid.h"

namespace qm::excel {
using qm::ui::SettingGrid;
using qm::ui::SettingGridWatcher;
}  // namespace qm::excel
