#pragma once
// The format texts and alignments of the pattern keys of the format items 007 to 011.
// A key is the place of the chosen pattern in its list (from 0); "-1" (no choice made)
// gives the first entry. A key outside a table gives an empty format text.
#include "platform/rtl/AnsiString.h"
#include "platform/spreadsheet/Spreadsheet.h"

namespace qm::excel {

AnsiString NumberFormatOfKey(const AnsiString& key);    // 010
AnsiString CurrencyFormatOfKey(const AnsiString& key);  // 008
AnsiString DateFormatOfKey(const AnsiString& key);      // 007
AnsiString PercentFormatOfKey(const AnsiString& key);   // 009

// The alignment a 011 key sets: which property and its spreadsheet constant.
struct PositionOfKey {
  enum Property { None, Horizontal, Vertical };
  Property property = None;
  int value = 0;
};
PositionOfKey PositionFormatOfKey(const AnsiString& key);

// A row band of the table (a summary row, the item-name row): horizontal alignment,
// centred vertically, a thin automatic bottom line, filled with colorIndex.
void StyleRowBand(const qm::spreadsheet::Range& band, int horizontal, int colorIndex);

}  // namespace qm::excel
