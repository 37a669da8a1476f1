#pragma once
// What the spreadsheet makes of a text typed into a cell.
#include "platform/rtl/AnsiString.h"
#include "platform/spreadsheet/Spreadsheet.h"

namespace qm::spreadsheet {

// The value of a typed text and, for dates, times and percentages, the number format the
// cell gets when it is General (empty otherwise). Texts that are no number stay Text.
CellValue ParseTyped(const AnsiString& text, AnsiString& format);

// Date serial of a calendar day (days since 1899-12-30) and back.
double DateSerial(int y, int m, int d);
void SerialDate(double serial, int& y, int& m, int& d);

}  // namespace qm::spreadsheet
