/*
 * Computes SUM and AVERAGE formulas over sheet data and rewrites formula text. FormulaNumber
 * parses the stored text and passes each argument area to SumArea, which adds up the cells and
 * calls FormulaNumber again for formula cells it meets; one CellSum gathers the values of all
 * arguments. Results are not kept, so each evaluation starts again from the cells. ShiftFormula
 * and FormulaForFile work on the text alone.
 */
#include "platform/spreadsheet/Formula.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/spreadsheet/CellAddress.h"

namespace qm::spreadsheet {

namespace {

bool IsRefChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '$'; }

// Finds the references of a formula outside string literals: [start, end) per reference.
template <class Fn>
void ForEachReference(const std::string& t, Fn fn) {
  size_t i = 0;
  while (i < t.size()) {
    char c = t[i];
    if (c == '"') {
      // A doubled quote inside a literal ends it here and starts the next one at once, so the
      // whole literal is still skipped. An unclosed literal runs to the end of the text.
      size_t e = t.find('"', i + 1);
      i = e == std::string::npos ? t.size() : e + 1;
      continue;
    }
    // A reference may start only where a word starts, so the "A1" in "my_A1" is left alone.
    if (IsRefChar(c) && (i == 0 || !(IsRefChar(t[i - 1]) || t[i - 1] == '_' || t[i - 1] == '.'))) {
      size_t e = i;
      while (e < t.size() && IsRefChar(t[e])) ++e;
      // A name right before "(" is a function, even if it reads like an address.
      bool call = e < t.size() && t[e] == '(';
      Area a;
      if (!call && ParseArea(t.substr(i, e - i), a)) fn(i, e);
      i = e;
      continue;
    }
    ++i;
  }
}

}  // namespace

// Accepts a single call whose arguments are all plain areas, ignoring spaces and the case of the
// function name. On false, out may already be partly filled and must not be used.
bool ParseFormula(const std::string& text, ParsedFormula& out) {
  std::string s;
  for (char c : text)
    if (c != ' ') s += c;
  size_t open = s.find('(');
  if (open == std::string::npos || s.back() != ')') return false;
  std::string fn;
  for (size_t i = 0; i < open; ++i) fn += static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
  if (fn != "SUM" && fn != "AVERAGE") return false;
  out.average = fn == "AVERAGE";
  out.args.clear();
  std::string inner = s.substr(open + 1, s.size() - open - 2);
  size_t p = 0;
  // p may equal the size, so that an empty argument is still seen and refused by ParseArea:
  // "SUM()" and "SUM(A1,)" both fail.
  while (p <= inner.size()) {
    size_t comma = inner.find(',', p);
    if (comma == std::string::npos) comma = inner.size();
    Area a;
    if (!ParseArea(inner.substr(p, comma - p), a)) return false;
    out.args.push_back(a);
    p = comma + 1;
  }
  return !out.args.empty();
}

// Upper-cases only names directly followed by "(", outside quotes: "sum(a1)" becomes "SUM(a1)".
std::string FormulaForFile(const std::string& text) {
  std::string out = text;
  bool quote = false;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '"') quote = !quote;
    if (quote || !std::isalpha(static_cast<unsigned char>(out[i]))) continue;
    size_t e = i;
    while (e < out.size() && (std::isalnum(static_cast<unsigned char>(out[e])) || out[e] == '.')) ++e;
    if (e < out.size() && out[e] == '(')
      for (size_t k = i; k < e; ++k) out[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[k])));
    i = e - 1;
  }
  return out;
}

// Moves relative parts and keeps those marked "$": with dr = 2 and dc = 1, "A1" becomes "B3" and
// "$A1" becomes "$A3". A reference pushed off the sheet turns into "#REF!".
std::string ShiftFormula(const std::string& text, int dr, int dc) {
  if (dr == 0 && dc == 0) return text;
  std::string out;
  size_t last = 0;
  ForEachReference(text, [&](size_t b, size_t e) {
    // Copies the text between references as it stands; this relies on references arriving from
    // left to right.
    out += text.substr(last, b - last);
    last = e;
    std::string ref = text.substr(b, e - b);
    std::string moved;
    bool bad = false;
    size_t p = 0;
    while (p < ref.size()) {
      size_t colon = ref.find(':', p);
      std::string part = ref.substr(p, colon == std::string::npos ? std::string::npos : colon - p);
      // [$]letters[$]digits: shift the parts without "$".
      size_t i = 0;
      std::string res;
      bool absC = i < part.size() && part[i] == '$';
      if (absC) ++i;
      size_t l0 = i;
      while (i < part.size() && std::isalpha(static_cast<unsigned char>(part[i]))) ++i;
      std::string letters = part.substr(l0, i - l0);
      bool absR = i < part.size() && part[i] == '$';
      if (absR) ++i;
      std::string digits = part.substr(i);
      if (!letters.empty()) {
        int c = ColumnNumber(letters) + (absC ? 0 : dc);
        if (c < 1 || c > kMaxCols) bad = true;
        if (absC) res += '$';
        // Harmless for a column off the sheet, since ColumnLetters then returns an empty string
        // and bad discards the result.
        res += ColumnLetters(c);
      }
      if (!digits.empty()) {
        // ParseArea has already limited the digits to kMaxRows, so stoi cannot overflow.
        int r = std::stoi(digits) + (absR ? 0 : dr);
        if (r < 1 || r > kMaxRows) bad = true;
        if (absR) res += '$';
        res += std::to_string(r);
      }
      moved += res;
      if (colon == std::string::npos) break;
      moved += ':';
      p = colon + 1;
    }
    out += bad ? "#REF!" : moved;
  });
  out += text.substr(last);
  return out;
}

void CellSum::Add(double v) {
  // Neumaier's summation: the low-order part lost by each addition is kept apart.
  const double t = sum + v;
  // Subtracting from the larger operand recovers what rounding dropped: adding 1 to 1e16 leaves
  // sum at 1e16 and puts the 1 into compensation.
  compensation += std::fabs(sum) >= std::fabs(v) ? (sum - t) + v : (v - t) + sum;
  sum = t;
  largest = std::max(largest, std::fabs(v));
  ++count;
}

double CellSum::Total() const {
  const double total = sum + compensation;
  // Within the last places of the largest value: a cancellation, as the spreadsheet shows it.
  return std::fabs(total) <= largest * 0x1p-48 ? 0.0 : total;
}

// Cells of other kinds are neither added nor counted, so they do not affect an average. A cell
// covered by two arguments is added twice.
void SumArea(const SheetData& s, const Area& a, CellSum& sum, int depth) {
  s.rows.ForEach(a.r1, a.r2, [&](int, const Row& row) {
    row.ForEach(a.c1, a.c2, [&](int, const Cell& cell) {
      if (cell.kind == CellKind::Number) sum.Add(cell.v.number);
      else if (cell.kind == CellKind::Formula) sum.Add(FormulaNumber(s, cell.v.index, depth + 1));
    });
  });
}

double FormulaNumber(const SheetData& s, uint32_t id, int depth) {
  // The depth limit is what ends a circle: SumArea adds one per nested formula, and no list of
  // formulas in progress is kept.
  if (depth > 64) throw ESheetError(s.name + ": formulas refer to each other in a circle");
  ParsedFormula f;
  const std::string& text = s.formulas[id].text;
  if (!ParseFormula(text, f)) throw ESheetError(s.name + ": cannot compute the formula =" + text);
  CellSum sum;
  for (const Area& a : f.args) SumArea(s, a, sum, depth);
  if (!f.average) return sum.Total();
  // Thrown before the division when no number was found. Nothing here catches it, so an error in a
  // nested formula also ends the outer one.
  if (sum.count == 0) throw FormulaError{"#DIV/0!"};
  return sum.Total() / static_cast<double>(sum.count);
}

}  // namespace qm::spreadsheet
