/*
 * Converts between A1-style address text and 1-based row and column numbers. ParseArea trims the
 * text, splits it at the colon and lets ParseEnd read each side, with ColumnNumber turning letters
 * into a number; AreaAddress goes the other way through ColumnLetters. Zero stands for a missing
 * part or a failed column lookup, so real rows and columns start at 1.
 */
#include "platform/spreadsheet/CellAddress.h"

namespace qm::spreadsheet {

AnsiString ColumnLetters(int col) {
  if (col < 1 || col > kMaxCols) return {};
  AnsiString s;
  while (col > 0) {
    // Letters count 1 to 26 with no zero digit, hence col - 1: 28 gives 'B' (27 % 26 = 1), then 27
    // / 26 = 1 gives 'A', so "AB".
    int d = (col - 1) % 26;
    s.insert(s.begin(), static_cast<char>('A' + d));
    col = (col - 1) / 26;
  }
  return s;
}

int ColumnNumber(std::string_view letters) {
  if (letters.empty() || letters.size() > 3) return 0;
  int n = 0;
  for (char ch : letters) {
    char u = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
    if (u < 'A' || u > 'Z') return 0;
    n = n * 26 + (u - 'A' + 1);
  }
  return n <= kMaxCols ? n : 0;
}

namespace {

// One end of an address: letters, digits or both, each with an optional "$".
// col or row stays 0 when that part is missing.
bool ParseEnd(std::string_view t, int& col, int& row) {
  size_t i = 0;
  col = row = 0;
  if (i < t.size() && t[i] == '$') ++i;
  size_t l0 = i;
  while (i < t.size() && ((t[i] >= 'A' && t[i] <= 'Z') || (t[i] >= 'a' && t[i] <= 'z'))) ++i;
  if (i > l0) {
    col = ColumnNumber(t.substr(l0, i - l0));
    if (col == 0) return false;
  } else if (l0 > 0) {
    return false;
  }
  bool dollar = i < t.size() && t[i] == '$';
  if (dollar) ++i;
  size_t d0 = i;
  long v = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
    v = v * 10 + (t[i] - '0');
    // Tested after each digit, so a long run of digits stops here before v can overflow.
    if (v > kMaxRows) return false;
    ++i;
  }
  if (i != t.size()) return false;
  if (i > d0) {
    if (v < 1) return false;
    row = static_cast<int>(v);
  } else if (dollar) {
    return false;
  }
  return col != 0 || row != 0;
}

}  // namespace

bool ParseArea(std::string_view text, Area& out) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  size_t colon = text.find(':');
  int c1, r1, c2, r2;
  if (!ParseEnd(text.substr(0, colon), c1, r1)) return false;
  if (colon == std::string_view::npos) {
    // Without a colon only a full cell will do: a lone "C" or "3" fails, while "C:C" and "3:5"
    // pass.
    if (c1 == 0 || r1 == 0) return false;
    c2 = c1;
    r2 = r1;
  } else if (!ParseEnd(text.substr(colon + 1), c2, r2)) {
    return false;
  }
  // Both ends must be of one kind: cells, whole columns or whole rows.
  if ((c1 == 0) != (c2 == 0) || (r1 == 0) != (r2 == 0)) return false;
  if (r1 == 0) {
    r1 = 1;
    r2 = kMaxRows;
  }
  if (c1 == 0) {
    c1 = 1;
    c2 = kMaxCols;
  }
  // Sorts the corners, so "C5:A1" yields the same area as "A1:C5".
  out = Area{std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
  return true;
}

AnsiString AreaAddress(const Area& a) {
  AnsiString s(1, '$');
  s += ColumnLetters(a.c1);
  s += '$';
  s += std::to_string(a.r1);
  if (a.r1 != a.r2 || a.c1 != a.c2) {
    s += ":$";
    s += ColumnLetters(a.c2);
    s += '$';
    s += std::to_string(a.r2);
  }
  return s;
}

}  // namespace qm::spreadsheet
