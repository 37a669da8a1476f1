// Table looks of Range::AutoFormat. Not available yet: nothing changes.
#include "platform/spreadsheet/Spreadsheet.h"

namespace qm::spreadsheet {

void Range::AutoFormat(int) const {}

}  // namespace qm::spreadsheet
