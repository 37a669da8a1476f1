#include "core/EngineMessages.h"

#include <vector>

namespace qm::core {

namespace {

bool IsWordByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsQuote(unsigned char c) { return c == '\'' || c == '"' || c == '`'; }

// One character of a value as the excerpt shows it, and how many characters that is.
struct Shown {
  AnsiString text;
  size_t chars;
};

Shown ShownByte(unsigned char c) {
  switch (c) {
    case '\r':
      return {"\\r", 2};
    case '\n':
      return {"\\n", 2};
    case '\t':
      return {"\\t", 2};
    default:
      break;
  }
  if (c < 0x20 || c == 0x7F) {
    static const char kHex[] = "0123456789ABCDEF";
    return {AnsiString("\\x") + kHex[c >> 4] + kHex[c & 0xF], 4};
  }
  return {AnsiString(1, static_cast<char>(c)), 1};
}

// The value's characters, whole when they fit, else the first ones and "...".
AnsiString Excerpt(const std::vector<Shown>& value) {
  size_t total = 0;
  for (const Shown& s : value) total += s.chars;
  AnsiString out;
  if (total <= kMessageExcerptChars) {
    for (const Shown& s : value) out += s.text;
    return out;
  }
  size_t used = 0;
  for (const Shown& s : value) {
    if (used + s.chars > kMessageExcerptChars - 3) break;
    out += s.text;
    used += s.chars;
  }
  return out + "...";
}

// Reads the value that starts at i, up to its closing quote q: i is left after that
// quote (or at the end), closed says whether there was one.
std::vector<Shown> QuotedValue(const AnsiString& m, size_t& i, char q, bool& closed) {
  std::vector<Shown> value;
  const size_t n = m.size();
  closed = false;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(m[i]);
    if (qm::rtl::IsLeadByte(c) && i + 1 < n) {
      value.push_back({m.substr(i, 2), 1});
      i += 2;
    } else if (c == static_cast<unsigned char>(q)) {
      const AnsiString twice(2, q);
      // Doubled in a word ("it''s"): one quote of the value.
      if (i + 2 < n && m[i + 1] == q && IsWordByte(static_cast<unsigned char>(m[i + 2]))) {
        value.push_back({twice, 2});
        i += 2;
      } else if (i + 1 == n || !IsWordByte(static_cast<unsigned char>(m[i + 1]))) {
        ++i;
        closed = true;
        return value;
      } else {
        value.push_back({twice, 2});  // the server's own quote inside the value
        ++i;
      }
    } else {
      value.push_back(ShownByte(c));
      ++i;
    }
  }
  return value;
}

// Reads the parenthesised value that starts at i, to the parenthesis that closes it.
std::vector<Shown> ParenthesisedValue(const AnsiString& m, size_t& i, bool& closed) {
  std::vector<Shown> value;
  const size_t n = m.size();
  int depth = 1;
  closed = false;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(m[i]);
    if (qm::rtl::IsLeadByte(c) && i + 1 < n) {
      value.push_back({m.substr(i, 2), 1});
      i += 2;
      continue;
    }
    ++i;
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) {
      closed = true;
      return value;
    }
    value.push_back(ShownByte(c));
  }
  return value;
}

}  // namespace

AnsiString EngineMessageText(const AnsiString& message) {
  AnsiString out;
  out.reserve(message.size());
  const size_t n = message.size();
  bool afterWord = false;
  bool firstLine = true;
  for (size_t i = 0; i < n;) {
    const unsigned char c = static_cast<unsigned char>(message[i]);
    if (qm::rtl::IsLeadByte(c) && i + 1 < n) {
      out.append(message, i, 2);
      i += 2;
      afterWord = false;
      continue;
    }
    ++i;
    bool closed = false;
    if (IsQuote(c) && !afterWord) {
      const char q = static_cast<char>(c);
      const AnsiString excerpt = Excerpt(QuotedValue(message, i, q, closed));
      out += q + excerpt + (closed ? AnsiString(1, q) : AnsiString());
      afterWord = false;
    } else if (c == '(' && !firstLine) {
      const AnsiString excerpt = Excerpt(ParenthesisedValue(message, i, closed));
      out += "(" + excerpt + (closed ? ")" : "");
      afterWord = false;
    } else {
      out += static_cast<char>(c);
      if (c == '\r' || c == '\n') firstLine = false;
      afterWord = IsWordByte(c);
    }
  }
  return out;
}

}  // namespace qm::core
