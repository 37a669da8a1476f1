#pragma once
// The default 56-colour palette of the Excel 97 file format, by ColorIndex 1..56.
#include <cstdint>

namespace qm::spreadsheet {

// 0xRRGGBB of a palette index; false outside 1..56.
bool PaletteColor(int index, uint32_t& rgb);

}  // namespace qm::spreadsheet
