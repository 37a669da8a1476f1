#pragma once
// What the spreadsheet makes of a text typed into a cell, as a Japanese-locale spreadsheet
// reads it.
#include "platform/rtl/AnsiString.h"
#include "platform/spreadsheet/Spreadsheet.h"

namespace qm::spreadsheet {

// The value of a typed text and, for the kinds of input that bring one (dates, times,
// percentages, currency, fractions, exponents), the number format the cell gets when it is
// General (empty otherwise). Texts that are no number stay Text; a leading apostrophe
// makes the rest a text.
CellValue ParseTyped(const AnsiString& text, AnsiString& format);

// The year a date typed without one gets: the clock's, unless a test set one (0 goes back
// to the clock).
void SetTypingYear(int year);

// Date serial of a calendar day in the workbook's 1900 system and back: serial 1 is
// 1900-01-01, serial 60 the 1900-02-29 the system counts, serial 61 1900-03-01.
double DateSerial(int y, int m, int d);
void SerialDate(double serial, int& y, int& m, int& d);

}  // namespace qm::spreadsheet
