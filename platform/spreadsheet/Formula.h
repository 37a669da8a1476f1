#pragma once
// The formulas the model computes: SUM(...) and AVERAGE(...) over cells and areas of the
// formula's own sheet, e.g. "sum(C5:C27)", "AVERAGE(B5:F5)".
#include <string>
#include <vector>

#include "platform/spreadsheet/Model.h"

namespace qm::spreadsheet {

// A formula whose result is an error value such as "#DIV/0!".
struct FormulaError {
  std::string code;
};

struct ParsedFormula {
  bool average = false;
  std::vector<Area> args;
};

// text without the leading "="; false when it is not a formula the model computes.
bool ParseFormula(const std::string& text, ParsedFormula& out);
// The text with its function names in upper case, as the package stores it.
std::string FormulaForFile(const std::string& text);
// The text with its relative references moved by (dr, dc); "#REF!" where one leaves the sheet.
std::string ShiftFormula(const std::string& text, int dr, int dc);

// A running sum of cell numbers, compensated for rounding as a spreadsheet's SUM is: values
// that cancel out sum to 0, not to the few units in the last place their binary forms leave.
struct CellSum {
  double sum = 0, compensation = 0, largest = 0;
  long count = 0;
  void Add(double v);
  double Total() const;
};

// Adds the numbers of an area (formulas computed; texts, booleans and empty cells skipped).
void SumArea(const SheetData& s, const Area& a, CellSum& sum, int depth);

}  // namespace qm::spreadsheet
