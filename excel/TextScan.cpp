/*
 * Scans, splits and trims setting texts byte by byte while stepping over double-byte characters
 * whole. FindAtCharacter does the matching for SplitClosedTokens, from whose list DelimitedToken
 * picks.
 */
#include "excel/TextScan.h"
#include <algorithm>

#include "core/SqlIdentifiers.h"

namespace qm::excel {

size_t FindAtCharacter(const AnsiString& text, const AnsiString& sep, size_t from) {
  if (sep.empty()) return AnsiString::npos;
  size_t i = 0;
  // The scan starts at 0 even for a later from, because character boundaries are known only by
  // stepping from the beginning.
  while (i < text.size()) {
    if (i >= from && text.compare(i, sep.size(), sep) == 0) return i;
    const bool lead = qm::rtl::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size();
    i += lead ? 2 : 1;
  }
  return AnsiString::npos;
}

std::vector<AnsiString> SplitClosedTokens(const AnsiString& text, const AnsiString& sep, bool keepSeparator) {
  std::vector<AnsiString> out;
  size_t start = 0;
  // "a,b,c" with "," gives "a" and "b"; the "c" has no closing separator.
  for (size_t at = FindAtCharacter(text, sep); at != AnsiString::npos; at = FindAtCharacter(text, sep, start)) {
    out.push_back(text.substr(start, at - start + (keepSeparator ? sep.size() : 0)));
    start = at + sep.size();
  }
  return out;
}

AnsiString DelimitedToken(const AnsiString& text, int n, int mode, const AnsiString& sep) {
  const std::vector<AnsiString> tokens = SplitClosedTokens(text, sep, mode == 0);
  if (tokens.empty() || n < 1) return AnsiString();
  // With 2 tokens, n = 5 is cut to 2 and returns the second.
  return tokens[static_cast<size_t>(std::min<int>(n, static_cast<int>(tokens.size())) - 1)];
}

// A lead byte at the very end has no partner and counts as one character.
int CharacterCount(const AnsiString& text) {
  int n = 0;
  for (size_t i = 0; i < text.size(); ++n)
    i += qm::rtl::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
  return n;
}

AnsiString TrimBlanks(const AnsiString& text) {
  size_t a = 0, b = text.size();
  while (a < b && text[a] == ' ') ++a;
  while (b > a && text[b - 1] == ' ') --b;
  return text.substr(a, b - a);
}

AnsiString StripEnclosingQuotes(const AnsiString& text) {
  // An alias the session writer quoted for its kind reads back as the name it quoted.
  if (AnsiString name = qm::core::UnquoteIdentifier(text); name != text) return name;
  const size_t n = text.size();
  // A text that is just one quote character is both first and last, and becomes empty.
  if (n >= 1 && text[0] == '"' && text[n - 1] == '"') return n >= 2 ? text.substr(1, n - 2) : AnsiString();
  if (n >= 1 && text[0] == '\'' && text[n - 1] == '\'') return n >= 2 ? text.substr(1, n - 2) : AnsiString();
  return text;
}

}  // namespace qm::excel
