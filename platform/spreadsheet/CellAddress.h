#pragma once
// A1 addresses: "A1", "$C$5", "ap459", "A1:C5", "C:C", "3:5".
#include <string_view>

#include "platform/rtl/AnsiString.h"
#include "platform/spreadsheet/Model.h"

namespace qm::spreadsheet {

// Column number of 1 to 3 letters (either case); 0 when not letters or beyond 256.
int ColumnNumber(std::string_view letters);
// Parses an address into an area; whole columns run over every row, whole rows over
// every column. False for anything else or an address beyond the sheet.
bool ParseArea(std::string_view text, Area& out);
// "$A$1" or "$A$1:$C$5".
AnsiString AreaAddress(const Area& a);

}  // namespace qm::spreadsheet
