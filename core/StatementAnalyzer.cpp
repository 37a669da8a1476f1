#include <algorithm>
#include "core/StatementAnalyzer.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "core/CatalogQueries.h"
#include "core/SelectItems.h"
#include "core/SqlIdentifiers.h"
#include "platform/rtl/SysUtils.h"

namespace qm::core {

namespace {

// keyword is upper case ASCII, so no byte of a double-byte character can match it.
bool Equals(std::string_view word, std::string_view keyword) {
  if (word.size() != keyword.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != keyword[i]) return false;
  }
  return true;
}

bool EqualsTrimmed(const AnsiString& word, std::string_view keyword) {
  size_t b = 0, e = word.size();
  while (b < e && static_cast<unsigned char>(word[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(word[e - 1]) <= 0x20) --e;
  if (e - b != keyword.size()) return false;
  return Equals(std::string_view(word).substr(b, e - b), keyword);
}

// The blanks and control characters at both ends go.
void TrimEnds(AnsiString& s) {
  size_t e = s.size();
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  if (e != s.size()) s.resize(e);
  size_t b = 0;
  while (b < s.size() && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  if (b) s.erase(0, b);
}

[[gnu::always_inline]] inline void TrimInPlace(AnsiString& s) {
  if (s.empty() || (static_cast<unsigned char>(s.front()) > 0x20 && static_cast<unsigned char>(s.back()) > 0x20))
    [[likely]] return;
  TrimEnds(s);
}

AnsiString YN(bool b) { return b ? "Y" : "N"; }

// A stored line without its CR LF or NUL NUL terminator.
std::string_view WithoutTerminator(std::string_view line) {
  if (line.size() > 1 && ((line[line.size() - 2] == '\r' && line.back() == '\n') ||
                          (line[line.size() - 2] == '\0' && line.back() == '\0')))
    line.remove_suffix(2);
  return line;
}

// The stored lines as one text, each line ended by "\n"; starts (if given) gets the
// offset of each line in it.
AnsiString JoinedText(const std::vector<AnsiString>& storedLines, std::vector<size_t>* starts) {
  size_t size = 0;
  for (const AnsiString& stored : storedLines) size += stored.size() + 1;
  AnsiString text;
  text.reserve(size);
  if (starts) starts->reserve(storedLines.size());
  for (const AnsiString& stored : storedLines) {
    if (starts) starts->push_back(text.size());
    text.append(WithoutTerminator(stored));
    text.push_back('\n');
  }
  return text;
}

// ---------------------------------------------------------------- items as the server reads them

// Words that join the operands around them, or that stand before one; none ends an
// operand, so no alias follows one.
bool IsJoiningWord(std::string_view w) {
  static constexpr std::string_view kWords[] = {
      "AND",     "OR",     "NOT",      "IS",      "IN",       "LIKE",   "ILIKE",    "BETWEEN", "COLLATE", "AT",
      "ESCAPE",  "SIMILAR", "TO",      "DIV",     "MOD",      "XOR",    "REGEXP",   "RLIKE",   "SOUNDS",  "OVERLAPS",
      "DISTINCT", "FROM",  "INTERVAL", "BINARY",  "CASE",     "WHEN",   "THEN",
      "ELSE",    "ANY",    "SOME",     "ALL",     "EXISTS",   "ARRAY",  "OPERATOR", "ISNULL",  "NOTNULL", "UNKNOWN",
      "NULL",    "TRUE",   "FALSE",    "ZONE",    "PRECISION", "VARYING"};
  for (std::string_view k : kWords)
    if (w.size() == k.size() && Equals(w, k)) return true;
  return false;
}
// Of those, the ones that end an operand all the same.
bool EndsOperand(std::string_view w) {
  static constexpr std::string_view kWords[] = {"ISNULL", "NOTNULL", "UNKNOWN", "NULL",
                                                "TRUE",   "FALSE",   "PRECISION", "VARYING"};
  for (std::string_view k : kWords)
    if (w.size() == k.size() && Equals(w, k)) return true;
  return false;
}
// The words an operand follows.
bool IsPrefixWord(std::string_view w) { return Equals(w, "INTERVAL") || Equals(w, "BINARY") || Equals(w, "NOT"); }
// The words that stand between SELECT and its first item (MySQL's on MySQL only).
bool IsSelectModifier(std::string_view w, bool mysql) {
  if (Equals(w, "ALL") || Equals(w, "DISTINCT")) return true;
  if (!mysql) return false;
  static constexpr std::string_view kWords[] = {"DISTINCTROW",      "HIGH_PRIORITY",     "STRAIGHT_JOIN",
                                                "SQL_SMALL_RESULT", "SQL_BIG_RESULT",    "SQL_BUFFER_RESULT",
                                                "SQL_CACHE",        "SQL_NO_CACHE",      "SQL_CALC_FOUND_ROWS"};
  for (std::string_view k : kWords)
    if (w.size() == k.size() && Equals(w, k)) return true;
  return false;
}
// The types whose name a literal text follows (date '2024-01-01'); else a name.
bool IsLiteralType(std::string_view w) { return Equals(w, "DATE") || Equals(w, "TIME") || Equals(w, "TIMESTAMP"); }
bool IsIntervalUnit(std::string_view w) {
  static constexpr std::string_view kUnits[] = {
      "MICROSECOND", "SECOND", "MINUTE", "HOUR", "DAY", "WEEK", "MONTH", "QUARTER", "YEAR", "SECOND_MICROSECOND",
      "MINUTE_MICROSECOND", "MINUTE_SECOND", "HOUR_MICROSECOND", "HOUR_SECOND", "HOUR_MINUTE", "DAY_MICROSECOND",
      "DAY_SECOND", "DAY_MINUTE", "DAY_HOUR", "YEAR_MONTH"};
  for (std::string_view k : kUnits)
    if (w.size() == k.size() && Equals(w, k)) return true;
  return false;
}

struct ItemToken {
  enum Kind : uint8_t { kWord, kLiteral, kName, kGroup, kPunct } kind;
  AnsiString text;
  bool spaced;  // blanks, a line break or a comment stood before it
};

// One select item's text (its lines joined by CR LF, comments in it) as the server reads
// it: the expression as it was typed, one blank where blanks, line breaks or comments
// parted its words, what lies inside quotes and brackets as it was typed; and the
// alias, after AS or as the last name after an operand.
void CutItem(std::string_view t, bool mysql, AnsiString& name, AnsiString& alias) {
  std::vector<ItemToken> tokens;
  const size_t n = t.size();
  size_t i = 0;
  bool spaced = false;
  const auto lead = [&](size_t at) {
    return qm::rtl::IsLeadByte(static_cast<unsigned char>(t[at])) && at + 1 < n;
  };
  const auto wordByte = [](unsigned char b) {
    return b >= 0x80 || b == '_' || b == '$' || (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') ||
           (b >= 'A' && b <= 'Z') || b == '#';
  };
  // A comment starts at i: its end, else i.
  const auto commentEnd = [&](size_t at) -> size_t {
    if (t.compare(at, 2, "--") == 0 &&
        (!mysql || at + 2 >= n || static_cast<unsigned char>(t[at + 2]) <= 0x20)) {
      const size_t e = t.find('\n', at);
      return e == std::string_view::npos ? n : e;
    }
    if (mysql && t[at] == '#') {
      const size_t e = t.find('\n', at);
      return e == std::string_view::npos ? n : e;
    }
    if (t.compare(at, 2, "/*") == 0) {
      int depth = 0;
      size_t e = at;
      while (e < n) {
        if (t.compare(e, 2, "/*") == 0 && (depth == 0 || !mysql)) {
          ++depth;
          e += 2;
        } else if (t.compare(e, 2, "*/") == 0) {
          e += 2;
          if (--depth == 0) return e;
        } else {
          e += lead(e) ? 2 : 1;
        }
      }
      return n;
    }
    return at;
  };
  // A quoted text starting at i (its quote q): its end.
  const auto quoteEnd = [&](size_t at, char q, bool backslash) -> size_t {
    size_t e = at + 1;
    while (e < n) {
      if (backslash && t[e] == '\\') {
        e += 2;
        continue;
      }
      if (t[e] == q) {
        if (e + 1 < n && t[e + 1] == q) {
          e += 2;
          continue;
        }
        return e + 1;
      }
      e += lead(e) ? 2 : 1;
    }
    return n;
  };
  // PostgreSQL's $tag$ at i: its length, else 0.
  const auto dollarTag = [&](size_t at) -> size_t {
    if (mysql || t[at] != '$') return 0;
    size_t e = at + 1;
    if (e < n && t[e] >= '0' && t[e] <= '9') return 0;
    while (e < n && t[e] != '$' && wordByte(static_cast<unsigned char>(t[e])) && static_cast<unsigned char>(t[e]) < 0x80)
      ++e;
    return e < n && t[e] == '$' ? e - at + 1 : 0;
  };
  // The quote or dollar-quoted text at at, if one starts there: its end, else at.
  const auto quotedEnd = [&](size_t at, bool escapes) -> size_t {
    const char c = t[at];
    if (c == '\'') return quoteEnd(at, '\'', escapes || mysql);
    if (c == '"') return quoteEnd(at, '"', mysql);
    if (c == '`' && mysql) return quoteEnd(at, '`', false);
    if (const size_t tag = dollarTag(at)) {
      const size_t e = t.find(t.substr(at, tag), at + tag);
      return e == std::string_view::npos ? n : e + tag;
    }
    return at;
  };
  while (i < n) {
    const unsigned char b = static_cast<unsigned char>(t[i]);
    if (b <= 0x20) {
      spaced = true;
      ++i;
      continue;
    }
    if (b == 0x81 && i + 1 < n && static_cast<unsigned char>(t[i + 1]) == 0x40) {
      spaced = true;
      i += 2;
      continue;
    }
    if (const size_t e = commentEnd(i); e != i) {
      spaced = true;
      i = e;
      continue;
    }
    ItemToken tok{ItemToken::kPunct, AnsiString(), spaced};
    spaced = false;
    ItemToken* before = tokens.empty() ? nullptr : &tokens.back();
    // An E'...' string, N'...', X'...', _charset'...' or date'...' glued to its word.
    const bool glued = before && !tok.spaced && before->kind == ItemToken::kWord;
    if (const size_t e = quotedEnd(i, glued && (before->text == "E" || before->text == "e")); e != i) {
      const AnsiString q(t.substr(i, e - i));
      if (glued && b == '\'') {
        before->text += q;
        before->kind = ItemToken::kLiteral;
        i = e;
        continue;
      }
      tok.kind = b == '\'' || b == '$' || (b == '"' && mysql) ? ItemToken::kLiteral : ItemToken::kName;
      tok.text = q;
      i = e;
    } else if (b == '(') {
      // The brackets' text as typed, without its comments; a line break outside quotes
      // becomes a blank.
      int depth = 0;
      size_t e = i;
      while (e < n) {
        const char c = t[e];
        if (const size_t ce = commentEnd(e); ce != e) {
          e = ce;
          continue;
        }
        if (const size_t qe = quotedEnd(e, false); qe != e) {
          tok.text.append(t.substr(e, qe - e));
          e = qe;
          continue;
        }
        if (c == '\r' || c == '\n') {
          if (c == '\n') tok.text.push_back(' ');
          ++e;
          continue;
        }
        const size_t w = lead(e) ? 2 : 1;
        tok.text.append(t.substr(e, w));
        e += w;
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) break;
      }
      tok.kind = ItemToken::kGroup;
      i = e;
    } else if (wordByte(b) && !(mysql && b == '#')) {
      size_t e = i;
      while (e < n && wordByte(static_cast<unsigned char>(t[e])) && !(mysql && t[e] == '#')) e += lead(e) ? 2 : 1;
      tok.kind = ItemToken::kWord;
      tok.text = AnsiString(t.substr(i, e - i));
      i = e;
    } else {
      size_t e = i;
      while (e < n) {
        const unsigned char c = static_cast<unsigned char>(t[e]);
        if (c <= 0x20 || c >= 0x80 || wordByte(c) || c == '(' || c == '\'' || c == '"' || c == '`' ||
            commentEnd(e) != e || dollarTag(e) != 0)
          break;
        ++e;
      }
      if (e == i) e = i + 1;
      tok.text = AnsiString(t.substr(i, e - i));
      i = e;
    }
    tokens.push_back(std::move(tok));
  }
  // The alias.
  size_t end = tokens.size();
  alias.clear();
  const auto word = [&](size_t k, std::string_view w) {
    return tokens[k].kind == ItemToken::kWord && Equals(tokens[k].text, w);
  };
  if (end >= 3 && word(end - 2, "AS")) {
    alias = tokens[end - 1].text;
    end -= 2;
  } else if (end >= 2) {
    const ItemToken& last = tokens[end - 1];
    const ItemToken& prev = tokens[end - 2];
    const bool typed = prev.kind == ItemToken::kWord && IsLiteralType(prev.text);
    const bool lastName = (last.kind == ItemToken::kWord && !IsJoiningWord(last.text) &&
                           !(last.text[0] >= '0' && last.text[0] <= '9') &&
                           !(end >= 3 && word(end - 3, "INTERVAL") && IsIntervalUnit(last.text))) ||
                          last.kind == ItemToken::kName ||
                          (mysql && last.kind == ItemToken::kLiteral && (last.text[0] == '\'' || last.text[0] == '"') &&
                           !typed);
    const bool prevOperand = (prev.kind == ItemToken::kWord && !IsPrefixWord(prev.text) &&
                              !(typed && last.kind == ItemToken::kLiteral) &&
                              (!IsJoiningWord(prev.text) || EndsOperand(prev.text))) ||
                             prev.kind == ItemToken::kLiteral || prev.kind == ItemToken::kName ||
                             prev.kind == ItemToken::kGroup || (prev.kind == ItemToken::kPunct && prev.text.back() == ']');
    if (lastName && prevOperand) {
      alias = last.text;
      end -= 1;
    }
  }
  name.clear();
  for (size_t k = 0; k < end; ++k) {
    const ItemToken& tok = tokens[k];
    if (k > 0 && tok.spaced) name.push_back(' ');
    name += tok.text;
  }
}

// MySQL runs what a /*! ... */ or /*M! ... */ comment holds: the lines with those marks
// (and a version number after "!") blanked, byte for byte, so that the scanner reads
// what the server runs; a "#" comment blanked to its line's end, as the server skips it;
// empty when no such comment stands in them.
std::vector<AnsiString> WithExecutableCommentsOpened(const std::vector<AnsiString>& stored) {
  bool any = false;
  for (const AnsiString& l : stored)
    if (l.find("/*!") != AnsiString::npos || l.find("/*M!") != AnsiString::npos || l.find('#') != AnsiString::npos)
      any = true;
  if (!any) return {};
  std::vector<AnsiString> out = stored;
  char quote = 0;
  bool block = false, open = false;
  for (AnsiString& line : out) {
    const size_t n = WithoutTerminator(line).size();
    for (size_t i = 0; i < n; ++i) {
      const char c = line[i];
      if (qm::rtl::IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < n) {
        ++i;
        continue;
      }
      if (quote) {
        if (c == '\\' && quote != '`') ++i;
        else if (c == quote) quote = 0;
        continue;
      }
      if (block) {
        if (c == '*' && i + 1 < n && line[i + 1] == '/') {
          block = false;
          ++i;
        }
        continue;
      }
      if (c == '\'' || c == '"' || c == '`') {
        quote = c;
      } else if (c == '#' || (c == '-' && i + 1 < n && line[i + 1] == '-' &&
                              (i + 2 >= n || static_cast<unsigned char>(line[i + 2]) <= 0x20))) {
        if (c == '#') std::fill(line.begin() + static_cast<std::ptrdiff_t>(i), line.begin() + static_cast<std::ptrdiff_t>(n), ' ');
        break;
      } else if (c == '/' && i + 1 < n && line[i + 1] == '*') {
        size_t m = i + 2;
        if (m < n && line[m] == 'M' && m + 1 < n && line[m + 1] == '!') ++m;
        if (m < n && line[m] == '!' && !open) {
          ++m;
          while (m < n && line[m] >= '0' && line[m] <= '9') ++m;
          for (size_t k = i; k < m; ++k) line[k] = ' ';
          open = true;
          i = m - 1;
        } else {
          block = true;
          ++i;
        }
      } else if (open && c == '*' && i + 1 < n && line[i + 1] == '/') {
        line[i] = line[i + 1] = ' ';
        open = false;
        ++i;
      }
    }
  }
  return out;
}

constexpr int kNone = -1;            // the end-of-line character, and outside a line
constexpr int kFullWidthBlank = 0x8140;

[[gnu::always_inline]] inline void AppendCh(AnsiString& s, int c) {
  if (c < 0) return;
  if (c > 0xFF) [[unlikely]] s.push_back(static_cast<char>(c >> 8));
  s.push_back(static_cast<char>(c & 0xFF));
}

// A line without its terminator, as CP932 characters (one or two bytes each). Views
// the stored line, which outlives it.
struct CharLine {
  std::string_view text;
  std::vector<uint32_t> starts;  // byte offset of each character, plus the end
  std::vector<int> codes;

  CharLine() = default;
  explicit CharLine(const AnsiString& stored) { Assign(stored); }
  void Assign(const AnsiString& stored) {
    text = stored;
    if (text.size() > 1) {
      char t = text[text.size() - 2];
      char u = text[text.size() - 1];
      if ((t == '\r' && u == '\n') || (t == '\0' && u == '\0')) text.remove_suffix(2);
    }
    starts.clear();
    codes.assign(1, kNone);  // position 0
    for (size_t i = 0; i < text.size();) {
      starts.push_back(static_cast<uint32_t>(i));
      unsigned char c0 = static_cast<unsigned char>(text[i]);
      if (qm::rtl::IsLeadByte(c0) && i + 1 < text.size()) {
        codes.push_back((c0 << 8) | static_cast<unsigned char>(text[i + 1]));
        i += 2;
      } else {
        codes.push_back(c0);
        i += 1;
      }
    }
    starts.push_back(static_cast<uint32_t>(text.size()));
    codes.insert(codes.end(), 3, kNone);  // end of line and beyond
  }
  int Length() const { return static_cast<int>(starts.size()) - 1; }
  // Character at 1-based p (0 to length + 3) as a code: a double-byte character is
  // lead * 256 + trail; kNone outside the line.
  int At(int p) const { return codes[static_cast<size_t>(p)]; }
  // Characters from 1-based first to last, clamped.
  AnsiString Range(int first, int last) const {
    if (first < 1) first = 1;
    if (last > Length()) last = Length();
    if (first > last) return AnsiString();
    size_t b = starts[static_cast<size_t>(first - 1)], e = starts[static_cast<size_t>(last)];
    return AnsiString(text.substr(b, e - b));
  }
  AnsiString From(int first) const { return Range(first, Length()); }
};

// Byte sets of the runs the scanner copies or drops whole, one per state.
using RunSet = std::array<bool, 256>;

constexpr RunSet MakeRunSet(bool (*member)(unsigned char)) {
  RunSet r{};
  for (int i = 0; i < 256; ++i) {
    const auto b = static_cast<unsigned char>(i);
    r[b] = !qm::rtl::IsLeadByte(b) && member(b);
  }
  return r;
}

// ASCII letters, digits, "_" and "#": word characters that no quote rule looks at.
constexpr RunSet kWordBytes = MakeRunSet([](unsigned char b) {
  return b == '_' || b == '#' || (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
});
constexpr RunSet kBlanks = MakeRunSet([](unsigned char b) { return b == ' ' || b == '\t'; });
// Inside brackets only brackets, quotes (a backtick on MySQL), comment starts, "/" (an
// operator even there) and "$" (a dollar quote) count.
constexpr RunSet kInBrackets = MakeRunSet([](unsigned char b) {
  return b != '(' && b != ')' && b != '\'' && b != '"' && b != '`' && b != '/' && b != '-' && b != '$';
});
constexpr RunSet kInSingleQuote = MakeRunSet([](unsigned char b) { return b != '\''; });
constexpr RunSet kInEscapedSingleQuote = MakeRunSet([](unsigned char b) { return b != '\'' && b != '\\'; });
constexpr RunSet kInDoubleQuote = MakeRunSet([](unsigned char b) { return b != '"'; });
constexpr RunSet kInEscapedDoubleQuote = MakeRunSet([](unsigned char b) { return b != '"' && b != '\\'; });
constexpr RunSet kInBacktick = MakeRunSet([](unsigned char b) { return b != '`'; });
constexpr RunSet kInDollarQuote = MakeRunSet([](unsigned char b) { return b != '$'; });
constexpr RunSet kInBlockComment = MakeRunSet([](unsigned char b) { return b != '/'; });
// ASCII that is neither a word character nor a blank, and that no rule but those of the
// brackets and of "+", "*" and "%" looks at outside quotes, comments and brackets (a
// marker, never scanned).
constexpr RunSet kTopPunct = MakeRunSet([](unsigned char b) {
  const bool word = b == '_' || b == '$' || b == '#' || (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') ||
                    (b >= 'A' && b <= 'Z');
  switch (b) {
    case ' ': case '\t': case '\'': case '"': case '`': case '/': case '-': case '|':
      return false;
    default:
      return b < 0x80 && !word;
  }
});
// What a byte is outside quotes, comments and brackets.
enum : uint8_t { kOtherByte, kWordByte, kPunctByte, kBlankByte };
constexpr std::array<uint8_t, 256> kTopClass = [] {
  std::array<uint8_t, 256> t{};
  for (size_t b = 0; b < 256; ++b)
    t[b] = kWordBytes[b] ? kWordByte : kTopPunct[b] ? kPunctByte : kBlanks[b] ? kBlankByte : kOtherByte;
  return t;
}();
// Markers, never scanned: a line comment, and a blank that only ends the word before it.
constexpr RunSet kRestOfLine{}, kEndsWord{};

class Scanner {
 public:
  // The statement ends at byte endByte of line endLine (its ";"), or with the lines (-1).
  // stored are the lines it reads; written the lines as typed, which the line lists are
  // cut from (the same lines but where MySQL's executable comments were opened).
  Scanner(const std::vector<AnsiString>& stored, const std::vector<AnsiString>& written, DbKind kind,
          int endLine, size_t endByte, AnalyzeGridPort& grid, AnalyzedStatement& st)
      : stored_(stored), written_(written), oracle_(kind == DbKind::kOracle), mysql_(kind == DbKind::kMySql), grid_(grid), st_(st),
        endLine_(endLine), endByte_(endByte) {
    if (endLine_ >= 0) {
      // Its position in characters.
      const std::string_view line = stored_[static_cast<size_t>(endLine_)];
      endColumn_ = 1;
      for (size_t i = 0; i < endByte_; ++endColumn_)
        i += qm::rtl::IsLeadByte(static_cast<unsigned char>(line[i])) && i + 1 < line.size() ? 2 : 1;
    }
  }

  void Run() {
    for (line_ = 0; line_ < static_cast<int>(stored_.size()) && !stopped_ && !ended_; ++line_) {
      lineComment_ = false;
      std::string_view text = stored_[static_cast<size_t>(line_)];
      if (text.size() > 1) {
        const char t = text[text.size() - 2], u = text[text.size() - 1];
        if ((t == '\r' && u == '\n') || (t == '\0' && u == '\0')) text.remove_suffix(2);
      }
      line_text_ = text;
      // Nothing is read past the statement's end.
      const bool endsHere = line_ == endLine_;
      const size_t limit = endsHere ? endByte_ : text.size();
      // Characters are decoded where they stand; the two after one are looked at only
      // for the characters whose rules need them.
      size_t at = 0;  // byte offset of c
      int prev = kNone;
      prevPrev_ = kNone;
      for (p_ = 1; !stopped_ && !ended_; ++p_) {
        offset_ = at;
        if (endsHere && at == limit) [[unlikely]] {
          StatementEnd();
          break;
        }
        size_t width;
        const int c = CodeAt(text, at, width);
        AnsiString* keep = nullptr;
        const RunSet* set = c >= 0 && c <= 0xFF ? PlainRun(keep, c) : nullptr;
        if (set == &kRestOfLine) break;  // a line comment: nothing up to the line's end counts
        if (set && set != &kEndsWord && set != &kTopPunct) {
          // A run of bytes that changes no state is copied (or dropped) whole.
          size_t e = at + 1;
          while (e < limit && (*set)[static_cast<unsigned char>(text[e])]) ++e;
          const size_t n = e - at;
          if (keep) keep->append(text.data() + at, n);
          if (set == &kWordBytes) AfterWordRun(n);
          p_ += static_cast<int>(n) - 1;
          prevPrev_ = n >= 2 ? static_cast<unsigned char>(text[e - 2]) : prev;
          prev = static_cast<unsigned char>(text[e - 1]);
          at = e;
          continue;
        }
        if (set == &kEndsWord) {
          WordEnd(c);  // all Step does with it
        } else if (set == &kTopPunct) {
          TopPunct(c);
        } else if (c == kNone && Quiet() && depth_ <= 0) {
          WordEnd(c);  // all Step does with the end of a line there
        } else {
          int next = kNone, next2 = kNone;
          if (c == '/' || c == '-' || c == '|') {
            size_t w1, w2;
            next = CodeAt(text, at + width, w1);
            next2 = CodeAt(text, at + width + w1, w2);
          }
          Step(prev, c, next, next2);
        }
        prevPrev_ = prev;
        if (c == kNone) break;  // the end-of-line character was the last one
        prev = c;
        at += width;
      }
      // Its own reading of comments may have run over the end: the statement ends all the same.
      if (endsHere && !stopped_ && !ended_) StatementEnd();
    }
    FlushRow();
    if (!stopped_) Finish();
  }

 private:
  // The character at byte offset at (a double-byte one as lead * 256 + trail) and its
  // width; kNone, width 0, past the end.
  static int CodeAt(std::string_view text, size_t at, size_t& width) {
    if (at >= text.size()) {
      width = 0;
      return kNone;
    }
    const unsigned char c0 = static_cast<unsigned char>(text[at]);
    if (qm::rtl::IsLeadByte(c0) && at + 1 < text.size()) {
      width = 2;
      return (c0 << 8) | static_cast<unsigned char>(text[at + 1]);
    }
    width = 1;
    return c0;
  }

  bool OutsideQuotes() const { return !sq_ && !dq_ && !bq_ && dollarTag_.empty(); }
  bool OutsideQuotesAndComments() const { return OutsideQuotes() && block_ == 0 && !lineComment_; }
  // The current row's cells are kept here and written to the grid once the row is
  // done, so an item's text does not travel through the port on every operator.
  bool CellEmpty() const { return cells_[1].empty(); }

  // Texts change places rather than being copied where one side is empty, so a
  // buffer goes round between the token and the cells.
  void PullBack() {
    if (!cells_[2].empty()) suspect_ = true;  // an operand after the alias
    if (!cells_[1].empty()) {
      if (token_.empty())
        token_.swap(cells_[1]);
      else
        token_.insert(0, cells_[1]);
      cells_[1].clear();
    }
    st_.AnalyzeItemCount -= 1;
  }

  // AppendAnalyzeCell on the current row.
  void AppendCell(const AnsiString& text, int col) {
    cells_[col] += text;
    rowWritten_ = true;
    st_.AnalyzeItemCount += 1;
  }
  // AppendCell of the token, which is left empty.
  void AppendToken(int col) {
    if (cells_[col].empty())
      cells_[col].swap(token_);
    else
      cells_[col] += token_;
    token_.clear();
    rowWritten_ = true;
    st_.AnalyzeItemCount += 1;
  }

  void ItemStartsHere(size_t at) {
    itemLine_ = line_;
    itemByte_ = at;
  }

  // The token about to be written to column col of the item: a word after the alias, or
  // one taken for the alias that is none, makes the item one to cut again.
  void NoteItemWord(int col) {
    if (caseDepth_ > 0 || suspect_) return;
    if (!cells_[2].empty()) suspect_ = true;
    else if (col == 2) suspect_ = NoAlias(token_);
  }

  // A word the cut would take for the alias (column 2) that is none.
  bool NoAlias(const AnsiString& word) const {
    if (word.size() <= 9 && IsJoiningWord(word)) return true;
    // A typed literal's text: a text is no alias but on MySQL, and there not after a type.
    if (!word.empty() && word[0] == '\'' && (!mysql_ || IsLiteralType(cells_[1]))) return true;
    return cells_[1].size() <= 9 && IsPrefixWord(cells_[1]);
  }

  static bool IsJoiningChar(int c) {
    switch (c) {
      case '=': case '<': case '>': case '!': case ':': case '~': case '&': case '^': case '@': case '?':
        return true;
      default:
        return false;
    }
  }

  // The current item cut again from its text, which ends at byte endByte of line endLine.
  void Recut(int endLine, size_t endByte) {
    if (!rowWritten_) return;
    AnsiString text;
    for (int l = itemLine_; l <= endLine && l < static_cast<int>(stored_.size()); ++l) {
      const std::string_view line = WithoutTerminator(stored_[static_cast<size_t>(l)]);
      const size_t b = l == itemLine_ ? std::min(itemByte_, line.size()) : 0;
      const size_t e = l == endLine ? std::min(endByte, line.size()) : line.size();
      if (l != itemLine_) text += "\r\n";
      if (e > b) text.append(line.substr(b, e - b));
    }
    AnsiString name, alias;
    CutItem(text, mysql_, name, alias);
    if (name.empty()) return;
    cells_[1] = std::move(name);
    cells_[2] = std::move(alias);
  }

  void FlushRow() {
    if (!rowWritten_) return;
    grid_.SetRowCount(row_ + 1);
    grid_.TakeCell(1, row_, std::move(cells_[1]));
    grid_.TakeCell(2, row_, std::move(cells_[2]));
    char number[16];
    const auto end = std::to_chars(number, number + sizeof number, row_).ptr;
    AnsiString rowText(3, ' ');
    rowText.append(number, end);
    grid_.TakeCell(0, row_, std::move(rowText));
    cells_[1].clear();
    cells_[2].clear();
    rowWritten_ = false;
  }

  void Keep(int c) {
    if (c == kNone) [[unlikely]] {
      // A line ends inside quotes: the text holds its line break; inside brackets a blank
      // parts the words.
      AnsiString& to = caseDepth_ > 0 ? caseText_ : token_;
      if (!OutsideQuotes()) to += "\r\n";
      else if (depth_ > 0) to.push_back(' ');
      return;
    }
    if (caseDepth_ > 0)
      AppendCh(caseText_, c);
    else
      AppendCh(token_, c);
  }

  void Step(int prev, int c, int next, int next2) {
    if ((c == '\\' || c == '\'' || c == '$' || quoting_) && Quoted(prev, c)) return Keep(c);
    // A keyword ends at the first character that cannot belong to a word: SELECT* and
    // FROM( are the keywords SELECT and FROM.
    if (!IsWordChar(c) && c != ' ' && c != '\t' && c != kFullWidthBlank && c != kNone && hint_ == 0 &&
        caseDepth_ == 0 && depth_ <= 0 && OutsideQuotesAndComments() && EndsAtBoundary())
      WordEnd(' ');
    Classify(prev, c, next, next2);
    KeepChar(prev, c, next, next2);
  }

  // Outside quotes, comments and hints, and no escape or comment end pending.
  bool Quiet() const {
    return (hint_ | block_ | static_cast<int>(escaped_) | static_cast<int>(sq_) | static_cast<int>(dq_) | static_cast<int>(bq_) |
            static_cast<int>(lineComment_)) == 0 &&
           dollarTag_.empty();
  }

  // Which single bytes Step would only keep (into *keep) or drop (keep left null) in the
  // state the scanner is in now, changing nothing else; null when c itself needs Step;
  // or one of the markers for the cheaper steps. Lead bytes never join a run (prev must
  // stay a whole character).
  const RunSet* PlainRun(AnsiString*& keep, int c) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (Quiet()) {
      // Outside quotes and comments: the common case first.
      if (depth_ <= 0) {
        switch (kTopClass[b]) {
          case kWordByte:
            keep = caseDepth_ > 0 ? &caseText_ : &token_;
            return &kWordBytes;
          case kPunctByte:
            return &kTopPunct;
          case kBlankByte:
            if (!token_.empty()) return &kEndsWord;
            keep = nullptr;  // blanks before any word end nothing
            return &kBlanks;
          default:
            return nullptr;
        }
      }
      if (!kInBrackets[b]) return b == '(' || b == ')' ? &kTopPunct : nullptr;
      keep = caseDepth_ > 0 ? &caseText_ : &token_;
      return &kInBrackets;
    }
    if (hint_ != 0 || block_ == 2 || escaped_) return nullptr;
    const RunSet* set;
    if (!dollarTag_.empty()) {
      if (dollarSkip_ > 0) return nullptr;
      set = &kInDollarQuote;
    } else if (sq_) {
      set = backslashQuote_ ? &kInEscapedSingleQuote : &kInSingleQuote;
    } else if (dq_) {
      set = mysql_ ? &kInEscapedDoubleQuote : &kInDoubleQuote;
    } else if (bq_) {
      set = &kInBacktick;
    } else if (lineComment_) {
      return &kRestOfLine;
    } else {  // block_ == 1
      if (!kInBlockComment[b]) return nullptr;
      keep = nullptr;
      return &kInBlockComment;
    }
    if (!(*set)[b]) return nullptr;
    keep = caseDepth_ > 0 ? &caseText_ : &token_;
    return set;
  }

  // Step on a kTopPunct character outside quotes, comments and brackets (or on a
  // bracket inside brackets), without the tests whose answer is known there.
  void TopPunct(int c) {
    if (depth_ <= 0 && caseDepth_ == 0 && EndsAtBoundary()) WordEnd(' ');
    if (depth_ <= 0 && caseDepth_ == 0 && !fromSeen_ && IsJoiningChar(c)) suspect_ = true;
    if (c == '(') {
      if (!fromSeen_) {
        ++depth_;
        column_ = 1;
        PullBack();
      }
    } else if (c == ')') {
      --depth_;
    } else if ((c == '+' || c == '*' || c == '%') && !fromSeen_) {
      ArithmeticOperator(c);
    }
    if (depth_ > 0) return Keep(c);
    if (c == ',') return ItemEnd();
    KeepOperand(c);
  }

  // "+", "*" or "%" in an item: the words before it come back to be glued to what follows.
  void ArithmeticOperator(int c) {
    if (!CellEmpty()) {
      opState_ = 1;
      column_ = 1;
      PullBack();
    } else if (c == '+') {
      opState_ = 1;
      column_ = 1;
    }
  }

  // An operator's state moves on over the word bytes that follow it, as KeepChar moves it.
  void AfterWordRun(size_t n) {
    switch (opState_) {
      case 1:
      case 4:
        if (n == 1) {
          opState_ += 1;
          return;
        }
        [[fallthrough]];
      case 2:
      case 5:
        column_ = 1;
        opState_ = 0;
        return;
      default:
        return;
    }
  }

  static bool IsWordChar(int c) {
    return c > 0x7F || c == '_' || c == '$' || c == '#' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
  }

  // The keywords that WordEnd acts on where the token stands now.
  bool EndsAtBoundary() const {
    if (token_.empty()) return false;
    if (wordCount_ == 0) return Equals(token_, "SELECT");
    if (modifiers_ && IsSelectModifier(token_, mysql_)) return true;
    if (distinctOn_ == 1 && Equals(token_, "ON")) return true;
    return (!fromSeen_ && Equals(token_, "FROM")) || Equals(token_, "WHERE") || Equals(token_, "UNION") ||
           Equals(token_, "EXCEPT") || Equals(token_, "MINUS") || Equals(token_, "INTERSECT");
  }

  // Text inside quotes the classifier must not look at: a backslash escape in an
  // E'...' string (any string on MySQL), and PostgreSQL's $tag$ ... $tag$ quoting.
  // True when c is such a character (it is kept as quoted text).
  bool Quoted(int prev, int c) {
    const bool done = Quote(prev, c);
    quoting_ = dollarSkip_ > 0 || !dollarTag_.empty() || escaped_;
    return done;
  }
  bool Quote(int prev, int c) {
    if (dollarSkip_ > 0) {
      --dollarSkip_;
      if (dollarSkip_ == 0 && dollarClosing_) {
        dollarTag_.clear();
        dollarClosing_ = false;
      }
      return true;
    }
    if (!dollarTag_.empty()) {
      if (c == '$' && line_text_.compare(offset_, dollarTag_.size(), dollarTag_) == 0) {
        dollarSkip_ = static_cast<int>(dollarTag_.size()) - 1;
        dollarClosing_ = true;
        if (dollarSkip_ == 0) dollarTag_.clear();
      }
      return true;
    }
    if (escaped_) {
      escaped_ = false;
      return true;
    }
    if (c == '\\' && ((sq_ && backslashQuote_) || (dq_ && mysql_))) {
      escaped_ = true;
      return true;
    }
    if (c == '\'' && OutsideQuotesAndComments()) {
      // The quote that opens a string: E'...' (not part of a longer word) escapes with "\".
      backslashQuote_ = mysql_ || ((prev == 'E' || prev == 'e') && !IsWordChar(prevPrev_));
    }
    if (c == '$' && OutsideQuotesAndComments() && hint_ == 0 && !IsWordChar(prev)) {
      // $$ or $tag$ opens a dollar-quoted string.
      size_t e = offset_ + 1;
      while (e < line_text_.size() && (IsWordChar(static_cast<unsigned char>(line_text_[e])) &&
                                       !(line_text_[e] >= '0' && line_text_[e] <= '9' && e == offset_ + 1) &&
                                       line_text_[e] != '$'))
        ++e;
      if (e < line_text_.size() && line_text_[e] == '$') {
        dollarTag_ = AnsiString(line_text_.substr(offset_, e - offset_ + 1));
        dollarSkip_ = static_cast<int>(dollarTag_.size()) - 1;
        dollarClosing_ = false;
        return true;
      }
    }
    return false;
  }

  static bool IsSpecial(int c) {
    switch (c) {
      case '(': case ')': case '\'': case '"': case '`': case '/': case '-': case '+': case '*': case '%': case '|':
        return true;
      default:
        return false;
    }
  }

  void Classify(int prev, int c, int next, int next2) {
    if (block_ == 2) block_ = 0;
    if (hint_ == 0 && !IsSpecial(c)) return;  // no rule looks at an ordinary character
    if (hint_ == 1) {
      if (prev == '*' && c == '/') hint_ = 2;
      return;
    }
    if (hint_ == 2 || hint_ == 3) return;
    if (c == '(' && OutsideQuotesAndComments()) {
      if (!fromSeen_) {
        ++depth_;
        column_ = 1;
        PullBack();
      }
      return;
    }
    if (c == ')' && OutsideQuotesAndComments()) {
      --depth_;
      return;
    }
    if (c == '\'' && block_ == 0 && !lineComment_ && !dq_ && !bq_) {
      sq_ = !sq_;
      return;
    }
    if (c == '"' && block_ == 0 && !lineComment_ && !sq_ && !bq_) {
      dq_ = !dq_;
      return;
    }
    // MySQL's identifier quote; a doubled one inside closes and opens again.
    if (c == '`' && mysql_ && block_ == 0 && !lineComment_ && !sq_ && !dq_) {
      bq_ = !bq_;
      return;
    }
    if (c == '/' && OutsideQuotes() && !lineComment_) {
      if (oracle_ && st_.AnalyzeItemCount == 0 && next == '*' && next2 == '+') {
        hint_ = 1;
        return;
      }
      if (next == '*') block_ = 1;
      if (prev == '*') block_ = 2;
      if (block_ == 0 && !fromSeen_ && !CellEmpty()) {
        opState_ = 1;
        column_ = 1;
        PullBack();
      }
      return;
    }
    if (c == '-' && OutsideQuotes() && !lineComment_) {
      if (next == '-' && block_ == 0 && (!mysql_ || next2 == kNone || (next2 >= 0 && next2 <= 0x20))) {
        lineComment_ = true;
      } else if (block_ == 0 && depth_ <= 0 && !fromSeen_) {
        opState_ = 1;
        column_ = 1;
        PullBack();
      }
      return;
    }
    if (OutsideQuotesAndComments() && depth_ <= 0 && !fromSeen_) {
      if (c == '+' || c == '*' || c == '%') {
        ArithmeticOperator(c);
      } else if (c == '|') {
        if (next == '|') {
          opState_ = 3;
          column_ = 1;
          PullBack();
        } else {
          opState_ = prev == '|' ? 4 : 0;
        }
      }
    }
  }

  void KeepChar(int prev, int c, int next, int next2) {
    if (hint_ == 1 || hint_ == 2) {
      AppendCh(token_, c);
      if (hint_ == 2) hint_ = 3;
      return;
    }
    if (!OutsideQuotes()) return Keep(c);
    if (block_ != 0 || lineComment_) return;
    if (depth_ > 0) return Keep(c);
    if (hint_ == 3) {
      // The hint ends; a blank after it goes with it, anything else starts the next item.
      bool blank = c == kNone || c == ' ' || c == '\t' || c == kFullWidthBlank;
      if (blank) AppendCh(token_, c);
      hint_ = 0;
      st_.SelectText += " " + token_ + " ";
      token_.clear();
      if (blank) return;
      return Step(prev, c, next, next2);
    }
    if (c == kNone || c == ' ' || c == '\t' || c == kFullWidthBlank) return WordEnd(c);
    if (c == ',') return ItemEnd();
    if (caseDepth_ == 0 && !fromSeen_ && IsJoiningChar(c)) suspect_ = true;
    KeepOperand(c);
  }

  // A character of an item outside quotes, comments and brackets: kept, moving the
  // operator state on.
  void KeepOperand(int c) {
    switch (opState_) {
      case 1:
        Keep(c);
        opState_ = 2;
        return;
      case 2:
        column_ = 1;
        Keep(c);
        opState_ = 0;
        return;
      case 3:
        Keep(c);
        return;
      case 4:
        Keep(c);
        opState_ = 5;
        return;
      case 5:
        column_ = 1;
        Keep(c);
        opState_ = 0;
        return;
      default:
        Keep(c);
    }
  }

  bool TryFromWhereAs() {
    if (!fromSeen_ && Equals(token_, "FROM")) {
      if (distinctAfterIs_) {
        distinctAfterIs_ = false;
        return false;  // IS DISTINCT FROM: an operator of the item
      }
      if (suspect_ && offset_ >= 4) Recut(line_, offset_ - 4);
      fromSeen_ = true;
      st_.FromLine = line_;
      st_.FromColumn = p_ - 4;
      token_.clear();
      return true;
    }
    if (Equals(token_, "WHERE")) {
      st_.WhereLine = line_;
      st_.WhereColumn = p_ - 5;
      token_.clear();
      return true;
    }
    if (Equals(token_, "AS")) {
      token_.clear();
      return true;
    }
    return false;
  }

  void WordEnd(int c) {
    if (caseDepth_ == 0) TrimInPlace(token_);
    if (token_.empty()) return;
    ++wordCount_;
    if (wordCount_ <= 2 || distinctOn_ != 0 || modifiers_) [[unlikely]]
      return LeadingWordEnd(c);
    LaterWordEnd(c);
  }

  // WordEnd from the third word on: FROM, WHERE and AS, the end of the first SELECT, or
  // a word of an item.
  void LaterWordEnd(int c) {
    if (TryFromWhereAs()) return;
    if (Equals(token_, "UNION") || Equals(token_, "EXCEPT") || Equals(token_, "MINUS") ||
        Equals(token_, "INTERSECT")) {
      ended_ = true;
      return;
    }
    ItemWord(c);
  }

  // WordEnd of the first two words and of those after DISTINCT.
  [[gnu::noinline]] void LeadingWordEnd(int c) {
    if (wordCount_ == 1) {
      if (IsExecuteWord(token_, st_) == "Y") return FirstWordCall();
      if (IsSelectWord(token_, st_) == "Y") {
        if (!st_.SelectText.empty()) {
          stopped_ = true;
          return;
        }
        st_.SelectLine = line_;
        st_.SelectColumn = p_ - 6;
        st_.SelectText = token_ + " ";
        token_.clear();
        ItemStartsHere(offset_);
        modifiers_ = true;
      }
      if (IsShowWord(token_, st_) == "Y") return FirstWordCall();
      return;
    }
    if (distinctOn_ == 1) {
      distinctOn_ = 0;
      if (Equals(token_, "ON")) {
        distinctOn_ = 2;
        token_.clear();
        ItemStartsHere(offset_);
        return;
      }
    } else if (distinctOn_ == 2) {
      // DISTINCT ON (list) belongs to the words before the first item.
      distinctOn_ = 0;
      if (!token_.empty() && token_[0] == '(') {
        st_.SelectText += " ON " + token_ + " ";
        token_.clear();
        ItemStartsHere(offset_);
        return;
      }
    }
    if (modifiers_) {
      if (IsSelectModifier(token_, mysql_)) {
        if (Equals(token_, "DISTINCT") && !mysql_) distinctOn_ = 1;
        st_.SelectText += " " + token_ + " ";
        token_.clear();
        ItemStartsHere(offset_);
        return;
      }
      modifiers_ = false;
      if (TryFromWhereAs()) return;
      return ItemWord(c);
    }
    LaterWordEnd(c);
  }

  // The ";" that ends the statement: nothing after it belongs to it.
  void StatementEnd() {
    if (caseDepth_ > 0) {
      token_ += caseText_;
      caseText_.clear();
      caseDepth_ = 0;
    }
    WordEnd(' ');
    if (!fromSeen_ && !token_.empty()) AppendToken(opState_ != 0 ? 1 : column_);
    token_.clear();
    ended_ = true;
  }

  void FirstWordCall() {
    st_.FirstWordColumn = p_;
    st_.FirstWordLine = line_;
    st_.SelectText = token_ + " ";
    token_.clear();
    stopped_ = true;
  }

  void ItemWord(int c) {
    if (caseDepth_ > 0 || Equals(token_, "CASE")) [[unlikely]]
      return CaseWord(c);
    if (!fromSeen_ && column_ == 2 && !CellEmpty() && (Equals(token_, "OVER") || Equals(token_, "FILTER"))) {
      // A window or filter clause after a function belongs to the item, not its alias.
      AppendCell(" " + token_ + " ", 1);
      token_.clear();
      column_ = 1;
      return;
    }
    if (!fromSeen_) {
      if (opState_ != 0) column_ = 1;
      NoteItemWord(column_);
      distinctAfterIs_ = isOrNot_ && Equals(token_, "DISTINCT");
      isOrNot_ = Equals(token_, "IS") || (isOrNot_ && Equals(token_, "NOT"));
      AppendToken(column_);
    } else if (opState_ == 0) {
      token_.clear();
    }
    column_ = column_ == 1 ? 2 : 1;
  }

  // ItemWord inside CASE ... END, and on the CASE that opens it.
  // A word that ends its line is parted from the next by a blank.
  [[gnu::noinline]] void CaseWord(int c) {
    if (caseDepth_ == 0 && Equals(token_, "CASE")) {
      caseDepth_ = 1;
      AppendCh(caseText_, c == kNone ? ' ' : c);
      return;
    }
    if (caseDepth_ > 0 && EqualsTrimmed(caseText_, "CASE")) {
      // A CASE inside a CASE: counted, and kept in the outer expression's text.
      ++caseDepth_;
      token_ += caseText_;
      AppendCh(token_, c == kNone ? ' ' : c);
      caseText_.clear();
      return;
    }
    if (caseDepth_ > 0 && EqualsTrimmed(caseText_, "END")) {
      if (caseDepth_ == 1) {
        token_ += caseText_ + " ";
        if (fromSeen_) token_.clear();  // a CASE after FROM is no item
        else AppendToken(1);
        column_ = 2;
        caseDepth_ = 0;
        caseText_.clear();
      } else {
        --caseDepth_;
        token_ += caseText_;
        AppendCh(token_, c == kNone ? ' ' : c);
        caseText_.clear();
      }
      return;
    }
    if (caseDepth_ > 0) {
      token_ += caseText_;
      AppendCh(token_, c == kNone ? ' ' : c);
      caseText_.clear();
    }
  }

  void ItemEnd() {
    if (caseDepth_ > 0) {
      token_ += caseText_;
      column_ = 1;
    }
    if (!fromSeen_ && !token_.empty()) {
      const int col = opState_ != 0 ? 1 : column_;
      NoteItemWord(col);
      AppendToken(col);
    }
    token_.clear();
    column_ = 1;
    if (suspect_ && !fromSeen_) Recut(line_, offset_);
    suspect_ = isOrNot_ = distinctAfterIs_ = false;
    ItemStartsHere(offset_ + 1);
    FlushRow();
    ++row_;
    opState_ = 0;
    caseDepth_ = 0;
    caseText_.clear();
  }

  void Finish() {
    st_.SelectListLines.Clear();
    st_.FromLines.Clear();
    st_.WhereLines.Clear();
    if (st_.SelectLine == -1 || st_.FromLine == -1 || st_.MoreStatements) {
      if (st_.StatementKind == kSelectStatement || st_.MoreStatements) st_.StatementKind = kOtherStatement;
      return;
    }
    // The lines end at the ";" that ends the statement.
    const int last = endLine_ >= 0 ? endLine_ : static_cast<int>(written_.size()) - 1;
    AnsiString lastLine;
    if (endLine_ >= 0) lastLine = CharLine(written_[static_cast<size_t>(endLine_)]).Range(1, endColumn_ - 1);
    const auto line = [&](int i) -> const AnsiString& {
      return i == endLine_ ? lastLine : written_[static_cast<size_t>(i)];
    };
    // A WHERE met before the FROM gives negative spans: reserve nothing for them.
    const auto span = [](int first, int end) { return static_cast<size_t>(std::max(0, end - first + 1)); };
    st_.SelectListLines.Items().reserve(span(st_.SelectLine, st_.FromLine));
    st_.FromLines.Items().reserve(span(st_.FromLine, st_.WhereLine == -1 ? last : st_.WhereLine));
    if (st_.WhereLine != -1) st_.WhereLines.Items().reserve(span(st_.WhereLine, last));
    const CharLine sel(line(st_.SelectLine));
    const CharLine from(line(st_.FromLine));
    // A part begins at its keyword and ends where the next begins; inside, a line's end
    // may be inside a text or a quoted name that runs on over lines, and keeps its blanks.
    if (st_.SelectLine != st_.FromLine) {
      st_.SelectListLines.Add(sel.From(st_.SelectColumn));
      for (int i = st_.SelectLine + 1; i < st_.FromLine; ++i) st_.SelectListLines.Add(written_[static_cast<size_t>(i)]);
      st_.SelectListLines.Add(from.Range(1, st_.FromColumn - 1));
    } else {
      st_.SelectListLines.Add(Trim(sel.Range(st_.SelectColumn, st_.FromColumn - 1)));
    }
    if (st_.WhereLine == -1) {
      st_.FromLines.Add(st_.FromLine == last ? Trim(from.From(st_.FromColumn)) : from.From(st_.FromColumn));
      for (int i = st_.FromLine + 1; i <= last; ++i) st_.FromLines.Add(line(i));
      return;
    }
    const CharLine where(line(st_.WhereLine));
    if (st_.WhereLine != st_.FromLine) {
      st_.FromLines.Add(from.From(st_.FromColumn));
      for (int i = st_.FromLine + 1; i < st_.WhereLine; ++i) st_.FromLines.Add(line(i));
      st_.FromLines.Add(TrimRight(where.Range(1, st_.WhereColumn - 1)));
    } else {
      st_.FromLines.Add(Trim(from.Range(st_.FromColumn, st_.WhereColumn - 1)));
    }
    st_.WhereLines.Add(st_.WhereLine == last ? Trim(where.From(st_.WhereColumn)) : where.From(st_.WhereColumn));
    for (int i = st_.WhereLine + 1; i <= last; ++i) st_.WhereLines.Add(line(i));
  }

  const std::vector<AnsiString>& stored_;
  const std::vector<AnsiString>& written_;
  bool oracle_, mysql_;
  std::string_view line_text_;
  size_t offset_ = 0;  // byte offset of the current character in line_text_
  int prevPrev_ = kNone;
  bool escaped_ = false, backslashQuote_ = false;
  bool quoting_ = false;  // inside a dollar quote or after an escaping backslash
  AnsiString dollarTag_;  // the open $tag$, empty outside one
  int dollarSkip_ = 0;
  bool dollarClosing_ = false;
  int distinctOn_ = 0;  // 1 after DISTINCT, 2 after DISTINCT ON
  bool modifiers_ = false;  // only the select modifiers were read since SELECT
  AnalyzeGridPort& grid_;
  AnalyzedStatement& st_;

  int line_ = 0, p_ = 1;
  AnsiString token_, caseText_;
  int caseDepth_ = 0, depth_ = 0;
  bool sq_ = false, dq_ = false, bq_ = false, lineComment_ = false, fromSeen_ = false;
  int block_ = 0, hint_ = 0, opState_ = 0, column_ = 1, row_ = 1, wordCount_ = 0;
  bool stopped_ = false, ended_ = false;
  int endLine_ = -1;      // the ";" that ends the statement: its line,
  size_t endByte_ = 0;    // its byte offset there
  int endColumn_ = 0;     // and its position in characters
  AnsiString cells_[3];
  bool rowWritten_ = false;
  int itemLine_ = 0;      // where the current item's text begins: its line
  size_t itemByte_ = 0;   // and its byte offset there
  // The item holds what the words' cut cannot take apart (a comparison, a word that
  // joins operands, a typed literal, a cast): it is cut again from its text (CutItem).
  bool suspect_ = false;
  bool isOrNot_ = false, distinctAfterIs_ = false;  // IS [NOT] DISTINCT FROM
};

// The select list's items as the user wrote them (CutSelectList), each with the name
// and alias the grid shows it by. Where the grid's rows are not the list's items, the
// grid takes the list's items, named from their text (CutItem).
void CutWrittenItems(qm::db::SqlDialect dialect, bool mysql, AnalyzeGridPort& grid, AnalyzedStatement& st) {
  AnsiString list;
  for (int i = 0; i < st.SelectListLines.Count(); ++i) {
    if (i > 0) list += "\r\n";
    list.append(WithoutTerminator(st.SelectListLines[i]));
  }
  // The list's first line begins with its SELECT.
  const size_t start = std::min<size_t>(list.size(), 6);
  const std::string_view text = std::string_view(list).substr(start);
  const SelectListSpans cut = CutSelectList(text, dialect);
  // A row the analysis left without a name is no item either.
  int rows = grid.RowCount() - 1;
  bool unnamed = false;
  for (int r = 1; r < grid.RowCount(); ++r)
    if (Trim(grid.Cell(1, r)).empty()) unnamed = true;
  if (rows == 1 && unnamed && Trim(grid.Cell(2, 1)).empty()) rows = 0;
  const bool regrid = !cut.items.empty() && (rows != static_cast<int>(cut.items.size()) || unnamed);
  if (regrid) {
    grid.Clear();
    st.AnalyzeItemCount = 0;
  }
  const auto trimmed = [](AnsiString s) {
    TrimEnds(s);
    return s;
  };
  int row = 1;
  for (const SelectItemSpan& item : cut.items) {
    WrittenItem w;
    w.whole = trimmed(TextWithoutComments(text, item.begin, item.end, dialect));
    if (regrid) {
      CutItem(text.substr(item.begin, item.end - item.begin), mysql, w.name, w.alias);
      AppendAnalyzeCell(grid, st, w.name, 1, row);
      if (!w.alias.empty()) AppendAnalyzeCell(grid, st, w.alias, 2, row);
    } else {
      w.name = grid.Cell(1, row);
      w.alias = grid.Cell(2, row);
    }
    ++row;
    w.expression = w.whole;
    if (!Trim(w.alias).empty()) {
      // The alias is the item's last piece, AS before it or not.
      const bool split = item.lastBegin != std::string_view::npos &&
                         trimmed(TextWithoutComments(text, item.lastBegin, item.end, dialect)) == Trim(w.alias);
      w.expression = split ? trimmed(TextWithoutComments(text, item.begin, item.beforeLastEnd, dialect)) : w.name;
    }
    st.WrittenItems.push_back(std::move(w));
  }
}

}  // namespace

AnsiString IsSelectWord(const AnsiString& w, AnalyzedStatement& st) {
  bool y = Equals(w, "SELECT");
  if (y) st.StatementKind = kSelectStatement;
  return YN(y);
}
AnsiString IsShowWord(const AnsiString& w, AnalyzedStatement& st) {
  bool y = Equals(w, "SHOW");
  if (y) st.StatementKind = kShowStatement;
  return YN(y);
}
AnsiString IsExecuteWord(const AnsiString& w, AnalyzedStatement& st) {
  bool y = Equals(w, "EXEC") || Equals(w, "EXECUTE");
  if (y) st.StatementKind = kProcedureCall;
  return YN(y);
}
AnsiString IsFromWord(const AnsiString& w) { return YN(Equals(w, "FROM")); }
AnsiString IsWhereWord(const AnsiString& w) { return YN(Equals(w, "WHERE")); }
AnsiString IsDistinctWord(const AnsiString& w) { return YN(Equals(w, "DISTINCT")); }
AnsiString IsAllWord(const AnsiString& w) { return YN(Equals(w, "ALL")); }
AnsiString IsUnionWord(const AnsiString& w) { return YN(Equals(w, "UNION")); }
AnsiString IsExceptWord(const AnsiString& w) { return YN(Equals(w, "EXCEPT")); }
AnsiString IsMinusWord(const AnsiString& w) { return YN(Equals(w, "MINUS")); }
AnsiString IsIntersectWord(const AnsiString& w) { return YN(Equals(w, "INTERSECT")); }
AnsiString IsCaseWord(const AnsiString& w) { return YN(Equals(w, "CASE")); }

AnsiString Spaces(int n) { return n > 0 ? AnsiString(static_cast<size_t>(n), ' ') : AnsiString(); }

void AppendAnalyzeCell(AnalyzeGridPort& grid, AnalyzedStatement& st, const AnsiString& text, int col, int row) {
  grid.SetRowCount(row + 1);
  grid.SetCell(col, row, grid.Cell(col, row) + text);
  grid.SetCell(0, row, "   " + IntToStr(row));
  st.AnalyzeItemCount += 1;
}

void AnalyzeSelect(const std::vector<AnsiString>& storedLines, const AnsiString& driverName, AnalyzeGridPort& grid,
                   AnalyzedStatement& st) {
  grid.Clear();
  st.SelectListLines.Clear();
  st.FromLines.Clear();
  st.WhereLines.Clear();
  st.SelectLine = st.SelectColumn = st.FromLine = st.FromColumn = st.WhereLine = st.WhereColumn = -1;
  st.StatementKind = kOtherStatement;
  st.FirstWordColumn = st.FirstWordLine = 0;
  st.SelectText.clear();
  st.AnalyzeItemCount = 0;
  // Where the statement ends, and whether another follows, by the rule of the database
  // kind, on the text as it is sent. Only a ";" ends one: without one, the lines are one.
  const DbKind kind = DatabaseKind(driverName);
  std::vector<size_t> starts;
  AnsiString text;
  // Oracle: or a "/" line, as sqlplus ends a statement.
  const qm::db::SqlDialect dialect = SqlDialectOf(kind);
  const bool oracle = dialect == qm::db::SqlDialect::Oracle;
  const bool semicolon = std::any_of(storedLines.begin(), storedLines.end(), [oracle](const AnsiString& l) {
    return l.find(';') != AnsiString::npos || (oracle && l.find('/') != AnsiString::npos);
  });
  if (semicolon) text = JoinedText(storedLines, &starts);
  const qm::db::StatementShape shape =
      semicolon ? qm::db::ShapeOfStatement(text, dialect) : qm::db::StatementShape{};
  st.MoreStatements = shape.more;
  int endLine = -1;
  size_t endByte = 0;
  if (shape.terminator != std::string_view::npos) {
    endLine = static_cast<int>(std::upper_bound(starts.begin(), starts.end(), shape.terminator) - starts.begin()) - 1;
    endByte = shape.terminator - starts[static_cast<size_t>(endLine)];
  }
  // MySQL runs what its executable comments hold: the scanner reads it as text.
  const std::vector<AnsiString> opened =
      kind == DbKind::kMySql ? WithExecutableCommentsOpened(storedLines) : std::vector<AnsiString>();
  Scanner(opened.empty() ? storedLines : opened, storedLines, kind, endLine, endByte, grid, st).Run();
  st.WrittenItems.clear();
  if (st.StatementKind == kSelectStatement) CutWrittenItems(dialect, kind == DbKind::kMySql, grid, st);
}

bool IsUnsplitQuery(const std::vector<AnsiString>& storedLines, const AnsiString& driverName, int statementKind) {
  if (statementKind != kOtherStatement) return false;
  const AnsiString text = JoinedText(storedLines, nullptr);
  const qm::db::StatementShape shape = qm::db::ShapeOfStatement(text, SqlDialectOfDriver(driverName));
  if (shape.more || shape.open) return false;
  return shape.firstWord == "SELECT" || shape.firstWord == "WITH" || shape.firstWord == "(" ||
         shape.firstWord == "VALUES";
}

void HandOverAnalysis(const AnalyzedStatement& st, const AnalysisFields& to) {
  to.statementKind = st.StatementKind;
  to.selectText = st.SelectText;
  to.firstWordLine = st.FirstWordLine;
  to.firstWordColumn = st.FirstWordColumn;
  to.selectLine = st.SelectLine;
  to.selectColumn = st.SelectColumn;
  to.fromLine = st.FromLine;
  to.fromColumn = st.FromColumn;
  to.whereLine = st.WhereLine;
  to.whereColumn = st.WhereColumn;
  to.itemCount = st.AnalyzeItemCount;
  to.moreStatements = st.MoreStatements;
  to.selectListLines.Assign(st.SelectListLines);
  to.fromLines.Assign(st.FromLines);
  to.whereLines.Assign(st.WhereLines);
  if (to.writtenItems) *to.writtenItems = st.WrittenItems;
}

bool UnquoteAliases(AnalyzeGridPort& grid) {
  try {
    for (int r = 1; r < grid.RowCount(); ++r) {
      AnsiString s = grid.Cell(2, r);
      // A whole quoted identifier ("a""b", `a`) is its name; else one '"' goes at each end.
      if (const AnsiString name = UnquoteIdentifier(s); name != s) {
        grid.SetCell(2, r, name);
        continue;
      }
      if (!s.empty() && s.back() == '"') s.pop_back();
      if (!s.empty() && s.front() == '"') s.erase(0, 1);
      grid.SetCell(2, r, s);
    }
  } catch (const std::exception&) {
    return true;
  }
  return false;
}

}  // namespace qm::core
