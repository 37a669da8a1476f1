/*
 * Turns rows into delimited text and delimited text back into values, without quoting or escaping.
 * On the way out, CsvLineBuilder joins values in a growing buffer and counts those that would
 * split on import. On the way in, text is cut into lines, lines into pieces at FindSeparator's
 * matches, and pieces become bound values by blank mode. The splitters return views, so the source
 * text must outlive them.
 */
#include "core/CsvFormat.h"

#include "platform/rtl/SysUtils.h"

namespace qm::core {

AnsiString CsvSeparator(const AnsiString& sepChar) {
  if (sepChar == "#9") return "\t";
  if (sepChar == "#8") return " ";
  return sepChar;
}

CsvBlankMode CsvBlankModeOf(const AnsiString& treat) {
  if (treat == "0" || treat == "-1") return CsvBlankMode::NullInsert;
  if (treat == "1") return CsvBlankMode::TrimInsert;
  return CsvBlankMode::AsRead;
}

size_t FindSeparator(std::string_view text, std::string_view sep, size_t from) {
  // An empty separator would match without advancing, and SplitCsvLine would loop forever.
  if (sep.empty()) return std::string_view::npos;
  const size_t n = text.size();
  // A separator whose first byte is never a trail byte (tab, comma, blank) can only
  // match where a character starts.
  if (!qm::rtl::IsTrailByte(static_cast<unsigned char>(sep[0]))) return text.find(sep, from);
  for (size_t i = from; i < n;) {
    if (text.compare(i, sep.size(), sep) == 0) return i;
    // Stepping over both bytes of a double-byte character keeps its trail byte from being taken
    // for a separator; a lead byte that ends the text counts as one.
    i += qm::rtl::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < n ? 2 : 1;
  }
  return std::string_view::npos;
}

CsvLineBuilder::CsvLineBuilder(AnsiString separator) : sep_(std::move(separator)) {
  // A one-byte separator that is never a trail byte (tab, comma, blank) is found by its
  // byte alone, in the same pass that looks for line breaks.
  byteSep_ = sep_.size() == 1 && !qm::rtl::IsTrailByte(static_cast<unsigned char>(sep_[0]));
}

void CsvLineBuilder::Add(std::string_view value) {
  // A flag, because the buffer may hold earlier lines and a first value may be empty: "", "b" must
  // give ",b".
  if (lineStarted_) text_ += sep_;
  lineStarted_ = true;
  if (value.empty()) return;
  bool hasSep = false, hasBreak = false;
  if (byteSep_) {
    const char sep = sep_[0];
    for (const char b : value) {
      hasSep |= b == sep;
      hasBreak |= b == '\r' || b == '\n';
    }
  } else {
    hasSep = FindSeparator(value, sep_) != std::string_view::npos;
    hasBreak = value.find_first_of("\r\n") != std::string_view::npos;
  }
  // Adds 0 or 1, so a value counts once however many separators it holds.
  notes_.separatorValues += hasSep;
  notes_.lineBreakValues += hasBreak;
  text_.append(value);
}

void CsvLineBuilder::EndLine() {
  text_ += "\r\n";
  lineStarted_ = false;
}

std::vector<std::string_view> SplitCsvLine(std::string_view line, std::string_view sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    const size_t p = FindSeparator(line, sep, start);
    if (p == std::string_view::npos) break;
    out.push_back(line.substr(start, p - start));
    start = p + sep.size();
  }
  // Runs even when nothing is left: "a,b," gives "a", "b" and "", and an empty line gives one
  // empty value.
  out.push_back(line.substr(start));
  return out;
}

std::optional<std::string_view> CsvImportView(std::string_view piece, CsvBlankMode mode) {
  size_t b = 0, e = piece.size();
  while (b < e && static_cast<unsigned char>(piece[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(piece[e - 1]) <= 0x20) --e;
  switch (mode) {
    case CsvBlankMode::NullInsert:
      if (b == e) return std::nullopt;
      // Blanks around other text stay: " x " is bound with both.
      return piece;
    case CsvBlankMode::TrimInsert:
      return piece.substr(b, e - b);
    case CsvBlankMode::AsRead:
      break;
  }
  return piece;
}

qm::db::BoundValue CsvImportValue(std::string_view piece, CsvBlankMode mode) {
  const std::optional<std::string_view> v = CsvImportView(piece, mode);
  if (!v) return {};
  return {false, AnsiString(*v)};
}

std::vector<std::string_view> SplitTextLines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  const size_t n = text.size();
  while (start < n) {
    const size_t p = text.find_first_of("\r\n", start);
    if (p == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, p - start));
    // CR LF is consumed as one end, so "a\r\n\nb" gives "a", "" and "b".
    start = p + (text[p] == '\r' && p + 1 < n && text[p + 1] == '\n' ? 2 : 1);
  }
  return out;
}

}  // namespace qm::core
