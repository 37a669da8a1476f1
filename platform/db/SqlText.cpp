#include "platform/db/SqlText.h"

#include "platform/rtl/SysUtils.h"

namespace qm::db {

namespace {

bool IsWordByte(unsigned char c) { return c == '_' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }
bool IsBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The end of a dollar quote's tag starting at i ("$tag$" or "$$"), or npos when the "$"
// starts no tag (a parameter "$1", or a "$" inside a word).
size_t DollarTagEnd(std::string_view s, size_t i) {
  size_t j = i + 1;
  if (j < s.size() && s[j] >= '0' && s[j] <= '9') return std::string_view::npos;
  while (j < s.size() && IsWordByte(static_cast<unsigned char>(s[j]))) ++j;
  return j < s.size() && s[j] == '$' ? j + 1 : std::string_view::npos;
}

}  // namespace

StatementShape ShapeOfStatement(std::string_view s) {
  StatementShape shape;
  const size_t n = s.size();
  bool afterSemicolon = false;
  bool sawWord = false;
  size_t eWordEnd = std::string_view::npos;  // the end of a word "E", which may open E'...'
  size_t i = 0;
  // Something other than blanks, comments and ";": after a ";" it is a second statement.
  auto text = [&](size_t to) {
    if (afterSemicolon) shape.single = false;
    shape.end = to;
  };
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (qm::rtl::IsLeadByte(c) && i + 1 < n) {
      if (!sawWord) sawWord = true;
      i += 2;
      text(i);
    } else if (IsBlank(c)) {
      ++i;
    } else if (c == ';') {
      afterSemicolon = true;
      ++i;
    } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      while (i < n && s[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      int depth = 1;
      i += 2;
      while (i < n && depth > 0) {
        if (s[i] == '/' && i + 1 < n && s[i + 1] == '*') {
          ++depth;
          i += 2;
        } else if (s[i] == '*' && i + 1 < n && s[i + 1] == '/') {
          --depth;
          i += 2;
        } else {
          ++i;
        }
      }
      if (depth > 0) shape.single = false;
    } else if (c == '\'' || c == '"') {
      // E'...' (the word E just before) reads backslash escapes.
      const bool escapes = c == '\'' && eWordEnd == i;
      if (!sawWord) sawWord = true;
      size_t j = i + 1;
      bool closed = false;
      while (j < n) {
        const unsigned char d = static_cast<unsigned char>(s[j]);
        if (qm::rtl::IsLeadByte(d) && j + 1 < n) {
          j += 2;
        } else if (escapes && d == '\\' && j + 1 < n) {
          j += 2;
        } else if (d == c) {
          if (j + 1 < n && static_cast<unsigned char>(s[j + 1]) == c) {
            j += 2;  // a doubled quote stands for one
          } else {
            ++j;
            closed = true;
            break;
          }
        } else {
          ++j;
        }
      }
      if (!closed) shape.single = false;
      i = j;
      text(i);
    } else if (c == '$' && DollarTagEnd(s, i) != std::string_view::npos &&
               (i == 0 || !IsWordByte(static_cast<unsigned char>(s[i - 1])))) {
      const size_t tagEnd = DollarTagEnd(s, i);
      const std::string_view tag = s.substr(i, tagEnd - i);
      const size_t close = s.find(tag, tagEnd);
      if (close == std::string_view::npos) {
        shape.single = false;
        i = n;
      } else {
        i = close + tag.size();
      }
      sawWord = true;
      text(i);
    } else if (IsWordByte(c)) {
      size_t j = i;
      while (j < n && (IsWordByte(static_cast<unsigned char>(s[j])) || s[j] == '$')) ++j;
      if (j - i == 1 && (c == 'E' || c == 'e')) eWordEnd = j;
      if (!sawWord) {
        sawWord = true;
        shape.firstWord = UpperCase(AnsiString(s.substr(i, j - i)));
      }
      i = j;
      text(i);
    } else {
      if (!sawWord) {
        sawWord = true;
        if (c == '(') shape.firstWord = "(";
      }
      ++i;
      text(i);
    }
  }
  return shape;
}

}  // namespace qm::db
