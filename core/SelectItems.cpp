#include "core/SelectItems.h"

#include <algorithm>
#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/SqlIdentifiers.h"
#include "platform/rtl/SysUtils.h"

namespace qm::core {

namespace {

using qm::db::SqlDialect;
using qm::db::SqlScanner;
using qm::db::WordIs;
using Piece = SqlScanner::Piece;
constexpr size_t npos = std::string_view::npos;

// A set of upper-case keywords, each shorter than 32 letters and beginning with a letter.
// A word is compared only with those of its length and its first letter.
class WordSet {
 public:
  template <size_t N>
  constexpr explicit WordSet(const std::string_view (&words)[N]) {
    static_assert(N <= kMaxWords);
    // In order of length and first letter, in their order among those of both.
    size_t count[kKeys + 1] = {};
    for (std::string_view k : words) {
      if (k.empty() || k.size() >= kLengths || k[0] < 'A' || k[0] > 'Z') throw "a word the set cannot hold";
      ++count[KeyOf(k) + 1];
    }
    for (size_t i = 0; i < kKeys; ++i) from_[i + 1] = static_cast<unsigned char>(from_[i] + count[i + 1]);
    size_t next[kKeys] = {};
    for (std::string_view k : words) words_[from_[KeyOf(k)] + next[KeyOf(k)]++] = k;
  }
  constexpr bool Holds(std::string_view w) const {
    if (w.empty() || w.size() >= kLengths) return false;
    const unsigned letter = static_cast<unsigned>(static_cast<unsigned char>(w[0]) & 0xDF) - 'A';
    if (letter >= 26) return false;
    const size_t key = w.size() * 26 + letter;
    for (size_t i = from_[key]; i < from_[key + 1]; ++i)
      if (WordIs(w, words_[i])) return true;
    return false;
  }

 private:
  static constexpr size_t kLengths = 32, kMaxWords = 64, kKeys = kLengths * 26;
  static constexpr size_t KeyOf(std::string_view k) { return k.size() * 26 + static_cast<size_t>(k[0] - 'A'); }
  std::array<std::string_view, kMaxWords> words_{};
  std::array<unsigned char, kKeys + 1> from_{};  // where the words of each length and first letter begin
};

bool IsModifier(std::string_view w, SqlDialect dialect) {
  if (WordIs(w, "ALL") || WordIs(w, "DISTINCT")) return true;
  if (dialect != SqlDialect::MySql) return false;
  static constexpr std::string_view kMySql[] = {"DISTINCTROW",       "HIGH_PRIORITY",  "STRAIGHT_JOIN",
                                                "SQL_SMALL_RESULT",  "SQL_BIG_RESULT", "SQL_BUFFER_RESULT",
                                                "SQL_CACHE",         "SQL_NO_CACHE",   "SQL_CALC_FOUND_ROWS"};
  static constexpr WordSet kSet(kMySql);
  return kSet.Holds(w);
}

// Words that join the operands around them, or that stand before one; none ends an
// operand, so no alias follows one.
bool IsJoiningWord(std::string_view w) {
  static constexpr std::string_view kWords[] = {
      "AND",     "OR",      "NOT",      "IS",      "IN",        "LIKE",    "ILIKE",    "BETWEEN", "COLLATE",
      "AT",      "ESCAPE",  "SIMILAR",  "TO",      "DIV",       "MOD",     "XOR",      "REGEXP",  "RLIKE",
      "SOUNDS",  "OVERLAPS", "DISTINCT", "FROM",   "INTERVAL",  "BINARY",  "CASE",     "WHEN",    "THEN",
      "ELSE",    "ANY",     "SOME",     "ALL",     "EXISTS",    "ARRAY",   "OPERATOR", "ISNULL",  "NOTNULL",
      "UNKNOWN", "NULL",    "TRUE",     "FALSE",   "ZONE",      "PRECISION", "VARYING", "GLOB",   "MATCH",
      "END"};
  static constexpr WordSet kSet(kWords);
  return kSet.Holds(w);
}
// Of those, the ones that end an operand all the same.
bool EndsOperand(std::string_view w) {
  static constexpr std::string_view kWords[] = {"ISNULL", "NOTNULL", "UNKNOWN", "NULL",
                                                "TRUE",   "FALSE",   "PRECISION", "VARYING", "END"};
  static constexpr WordSet kSet(kWords);
  return kSet.Holds(w);
}
// The words an operand follows.
bool IsPrefixWord(std::string_view w) { return WordIs(w, "INTERVAL") || WordIs(w, "BINARY") || WordIs(w, "NOT"); }
// The types whose name a literal text follows (date '2024-01-01').
bool IsLiteralType(std::string_view w) { return WordIs(w, "DATE") || WordIs(w, "TIME") || WordIs(w, "TIMESTAMP"); }
bool IsIntervalUnit(std::string_view w) {
  static constexpr std::string_view kUnits[] = {
      "MICROSECOND",  "SECOND",           "MINUTE",          "HOUR",          "DAY",
      "WEEK",         "MONTH",            "QUARTER",         "YEAR",          "SECOND_MICROSECOND",
      "MINUTE_MICROSECOND", "MINUTE_SECOND", "HOUR_MICROSECOND", "HOUR_SECOND", "HOUR_MINUTE",
      "DAY_MICROSECOND", "DAY_SECOND",    "DAY_MINUTE",      "DAY_HOUR",      "YEAR_MONTH"};
  static constexpr WordSet kSet(kUnits);
  return kSet.Holds(w);
}

// How many bytes of text are c: sixteen at a time where it can.
size_t CountOf(std::string_view text, char c) {
  const size_t n = text.size();
  size_t i = 0, count = 0;
#if defined(__SSE2__)
  const __m128i needle = _mm_set1_epi8(c);
  while (i + 16 <= n) {
    // Up to 255 blocks counted in bytes, then summed.
    __m128i counts = _mm_setzero_si128();
    for (int k = 0; k < 255 && i + 16 <= n; ++k, i += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(block, needle));
    }
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  return count + static_cast<size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), c));
}

bool IsComment(Piece p) { return p == Piece::Comment || p == Piece::LineComment; }

// A comment the text keeps: a hint (Oracle's "/*+" too, where the scanner reads none).
bool IsHint(Piece p, std::string_view t, SqlDialect dialect) {
  return p == Piece::Hint || (p == Piece::Comment && dialect == SqlDialect::Oracle && t.size() > 2 && t[2] == '+');
}

// An item's pieces outside parentheses, one after another.
struct Unit {
  enum Kind : unsigned char { kNone, kWord, kLiteral, kName, kGroup, kPunct } kind = kNone;
  size_t begin = npos, end = 0;
};

bool Digit(char c) { return c >= '0' && c <= '9'; }

// MySQL: a word that begins with a digit is a name unless it is a number (digits, 0x and
// hexadecimal digits, 0b and binary digits, digits with an exponent).
bool IsDigitLedName(std::string_view w) {
  size_t i = 0;
  while (i < w.size() && Digit(w[i])) ++i;
  if (i == w.size()) return false;
  const auto all = [&w](size_t from, auto of) {
    if (from >= w.size()) return false;
    for (size_t k = from; k < w.size(); ++k)
      if (!of(w[k])) return false;
    return true;
  };
  const auto hex = [](char c) { return Digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); };
  if (w[0] == '0' && i == 1 && w[1] == 'x' && all(2, hex)) return false;
  if (w[0] == '0' && i == 1 && w[1] == 'b' && all(2, [](char c) { return c == '0' || c == '1'; })) return false;
  return !((w[i] | 0x20) == 'e' && i + 1 < w.size() && Digit(w[i + 1]));
}

// The word before a quoted text that makes one literal of both, where the text follows it
// without a blank (E'...', N'...', X'...', _charset'...', date'...'): MySQL's introducers and
// typed literals, SQLite's blobs; elsewhere any word.
bool IsLiteralPrefix(std::string_view w, SqlDialect dialect) {
  if (dialect == SqlDialect::Sqlite) return WordIs(w, "X");
  if (dialect != SqlDialect::MySql) return true;
  return WordIs(w, "N") || WordIs(w, "X") || WordIs(w, "B") || w[0] == '_' || IsLiteralType(w);
}

bool IsBlankTextOnly(std::string_view t) {
  for (char c : t)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

// Punctuation in a grid name: arithmetic operators, and the characters of comparisons
// and other operators.
enum : unsigned char { kArithmetic = 1, kComparing = 2 };
constexpr std::array<unsigned char, 256> kNameBytes() {
  std::array<unsigned char, 256> t{};
  for (char c : std::string_view("+-*/%|")) t[static_cast<unsigned char>(c)] = kArithmetic;
  for (char c : std::string_view("=<>!:~&^@?")) t[static_cast<unsigned char>(c)] = kComparing;
  return t;
}
constexpr std::array<unsigned char, 256> kNameByte = kNameBytes();

}  // namespace

Piece ServerPieces::Opened(std::string_view text, size_t pos, size_t& end) {
  const Piece p = Piece::KeptComment;
  // An opening mark: its digits, as the server reads them (five, or six where a sixth
  // follows; fewer are text).
  size_t digits = 0;
  while (end + digits < text.size() && digits < 6 && Digit(text[end + digits])) ++digits;
  if (digits < 5) digits = 0;
  if (qm::db::KeptByServer(text[pos + 2] == 'M', text.substr(end, digits), version_)) {
    end += digits;
    return p;
  }
  // Skipped: a comment to where the server ends it.
  end = qm::db::SkippedCommentEnd(text, end + digits, 1);
  scanner_ = qm::db::SqlScanner(dialect_);
  return Piece::Comment;
}

namespace {

// The cut; with findFrom it ends at the FROM that ends the list, and from tells where.
SelectListSpans Cut(std::string_view list, ServerPieces& reader, bool findFrom, size_t& from) {
  SelectListSpans out;
  // No more items than commas and one (nor than two bytes each): room for them at once,
  // so that a long list is not moved as it grows.
  out.items.reserve(std::min<size_t>(CountOf(list, ',') + 1, list.size() / 2 + 1));
  const SqlDialect dialect = reader.Dialect();
  from = npos;
  std::string_view w1, w2;  // the last two words outside parentheses, for IS [NOT] DISTINCT FROM
  const size_t n = list.size();
  const bool mysql = dialect == SqlDialect::MySql;
  const bool lite = dialect == SqlDialect::Sqlite;
  const bool pg = dialect == SqlDialect::PostgreSql;
  bool leading = true;
  int distinctOn = 0;  // PostgreSQL: 1 after DISTINCT, 2 after DISTINCT ON, 3 in its list
  int depth = 0;
  size_t leadOpen = npos, leadOpenEnd = 0;  // a versioned comment's mark among the modifiers
  SelectItemSpan item;
  bool open = false;  // an item has text
  size_t itemOpen = npos, itemOpenEnd = 0;  // a versioned comment's opening mark in the item
  size_t markOpen = npos, markOpenEnd = 0;  // the last versioned comment's opening mark
  // The last three units of the item, u1 the last; a new unit takes the room of the
  // oldest, so that none is copied.
  Unit units[3];
  Unit *u1 = &units[0], *u2 = &units[1], *u3 = &units[2];
  const auto unit = [&](Unit::Kind kind, size_t b, size_t e) {
    Unit* const oldest = u3;
    u3 = u2;
    u2 = u1;
    u1 = oldest;
    u1->kind = kind;
    u1->begin = b;
    u1->end = e;
  };
  const auto text = [&](size_t b, size_t e) {
    if (!open) {
      item = SelectItemSpan{};
      item.begin = b;
      open = true;
      u1->kind = u2->kind = u3->kind = Unit::kNone;  // a unit of no kind is never read
      itemOpen = npos;
    }
    item.end = e;
  };
  const auto word = [&](const Unit& u, std::string_view w) {
    return u.kind == Unit::kWord && WordIs(list.substr(u.begin, u.end - u.begin), w);
  };
  const auto close = [&] {
    if (!open) return;
    if (itemOpen != npos) item.gaps.emplace_back(itemOpen, itemOpenEnd);
    // Gaps after the item's last text are none of it.
    while (!item.gaps.empty() && item.gaps.back().first >= item.end) item.gaps.pop_back();
    item.expressionEnd = item.end;
    // The alias: after AS, or a name after an operand.
    if (u2->kind != Unit::kNone && word(*u2, "AS") && u3->kind != Unit::kNone) {
      item.aliasBegin = u1->begin;
      item.aliasEnd = u1->end;
      item.expressionEnd = u3->end;
    } else if (u2->kind != Unit::kNone) {
      const std::string_view last = list.substr(u1->begin, u1->end - u1->begin);
      const std::string_view prev = list.substr(u2->begin, u2->end - u2->begin);
      const bool typed = u2->kind == Unit::kWord && IsLiteralType(prev);
      // A name, or a text (MySQL, SQLite); not a window's name after OVER.
      const bool lastName =
          (u1->kind == Unit::kWord && !IsJoiningWord(last) && (!Digit(last[0]) || (mysql && IsDigitLedName(last))) &&
           !(word(*u3, "INTERVAL") && IsIntervalUnit(last))) ||
          u1->kind == Unit::kName ||
          ((mysql || lite) && u1->kind == Unit::kLiteral && (last[0] == '\'' || last[0] == '"') && !typed);
      // An operand ends before it; OPERATOR(...) is an operator.
      const bool prevOperand = (u2->kind == Unit::kWord && !IsPrefixWord(prev) && !(typed && u1->kind == Unit::kLiteral) &&
                                (!IsJoiningWord(prev) || EndsOperand(prev)) && !WordIs(prev, "OVER")) ||
                               u2->kind == Unit::kLiteral || u2->kind == Unit::kName ||
                               (u2->kind == Unit::kGroup && !word(*u3, "OPERATOR")) ||
                               (u2->kind == Unit::kPunct && prev.back() == ']');
      if (lastName && prevOperand) {
        item.aliasBegin = u1->begin;
        item.aliasEnd = u1->end;
        item.expressionEnd = u2->end;
      }
    }
    out.items.push_back(std::move(item));
    open = false;
  };
  const auto endLeading = [&] {
    leading = false;
    if (leadOpen != npos && leadOpen < out.modifiersEnd) out.modifierGaps.emplace_back(leadOpen, leadOpenEnd);
  };
  // Punctuation, one character at a time: brackets and commas count.
  const auto punctuation = [&](size_t b, size_t e) {
    for (size_t k = b; k < e; ++k) {
      const char c = list[k];
      if (c == ',' && depth == 0) {
        close();
        continue;
      }
      const bool top = depth == 0;
      if (c == '&' && pg && top && open && u1->kind == Unit::kWord && u1->end == k && k == u1->begin + 1 &&
          (list[u1->begin] | 0x20) == 'u' && k + 1 < n && (list[k + 1] == '"' || list[k + 1] == '\'')) {
        // U&"..." or U&'...': the quote after it is one with them.
        text(k, k + 1);
        u1->end = k + 1;
        continue;
      }
      if (c == '(') ++depth;
      else if (c == ')' && depth > 0) --depth;
      const bool startsUnit = top && !(open && u1->kind == Unit::kPunct && u1->end == k && c != '(' &&
                                        list[k - 1] != ')' && list[k - 1] != ']');
      text(k, k + 1);
      if (top && c == '(') unit(Unit::kGroup, k, k + 1);
      else if (startsUnit) unit(Unit::kPunct, k, k + 1);
      else u1->end = k + 1;
    }
  };
  // Inside brackets, after the modifiers, from at to where the brackets close (or the
  // text ends): the item's text runs on, and only brackets, comments and versioned
  // comments' marks count. No unit begins there, and no word ends the list.
  const auto inBrackets = [&](size_t at) {
    // The ends of the item and of its last unit, kept here until the brackets close.
    size_t itemEnd = item.end, unitEnd = u1->end;
    const auto keep = [&] {
      item.end = itemEnd;
      u1->end = unitEnd;
    };
    while (at < n) {
      if (qm::db::scan::IsBlank(static_cast<unsigned char>(list[at])) && !reader.Scanner().InQuoteOrComment()) {
        while (++at < n && qm::db::scan::IsBlank(static_cast<unsigned char>(list[at]))) {
        }
        continue;
      }
      size_t end = at;
      const Piece piece = reader.Next(list, at, end);
      if (end <= at) end = at + 1;
      if (piece == Piece::Other) {
        for (size_t k = at; k < end; ++k) {
          if (list[k] == '(') {
            ++depth;
          } else if (list[k] == ')' && --depth == 0) {
            itemEnd = unitEnd = k + 1;
            keep();
            punctuation(k + 1, end);  // the rest of the run stands outside them
            return end;
          }
        }
        itemEnd = unitEnd = end;
      } else if (piece == Piece::KeptComment) {
        if (list.compare(at, end - at, "*/") != 0) {
          markOpen = at;
          markOpenEnd = end;
          if (itemOpen != npos) item.gaps.emplace_back(itemOpen, itemOpenEnd);
          itemOpen = at;
          itemOpenEnd = end;
        } else if (itemOpen != npos) {
          itemOpen = npos;
          itemEnd = end;
        } else {
          item.gaps.emplace_back(at, end);
        }
      } else if (IsComment(piece) && !IsHint(piece, list.substr(at, end - at), dialect)) {
        item.gaps.emplace_back(at, end);
      } else if (piece != Piece::Blank) {
        itemEnd = unitEnd = end;
      }
      at = end;
    }
    keep();
    return at;
  };
  size_t pos = 0;
  while (pos < n) {
    if (depth > 0 && !leading) {
      pos = inBrackets(pos);
      continue;
    }
    // Blanks outside quotes and comments change nothing and count for nothing here.
    if (qm::db::scan::IsBlank(static_cast<unsigned char>(list[pos])) && !reader.Scanner().InQuoteOrComment()) {
      while (++pos < n && qm::db::scan::IsBlank(static_cast<unsigned char>(list[pos]))) {
      }
      continue;
    }
    size_t end = pos;
    const Piece piece = reader.Next(list, pos, end);
    if (end <= pos) end = pos + 1;
    const std::string_view t = list.substr(pos, end - pos);
    if (findFrom) {
      if (piece == Piece::Word) {
        if (depth == 0) {
          const char f = static_cast<char>(t[0] & 0xDF);  // the first letter, for a quick no
          if ((f == 'U' || f == 'E' || f == 'M' || f == 'I') &&
              (WordIs(t, "UNION") || WordIs(t, "EXCEPT") || WordIs(t, "MINUS") || WordIs(t, "INTERSECT"))) {
            findFrom = false;  // the FROM of a later query ends nothing here
          } else if (f == 'F' && WordIs(t, "FROM") &&
                     !(WordIs(w1, "DISTINCT") && (WordIs(w2, "IS") || WordIs(w2, "NOT")))) {
            from = pos;
            if (reader.Scanner().InExecutableComment() && markOpen != npos) out.fromMark = {markOpen, markOpenEnd};
            break;
          } else {
            w2 = w1;
            w1 = t;
          }
        }
      } else if (piece == Piece::Other || piece == Piece::Quoted || piece == Piece::Semicolon) {
        w1 = w2 = {};
      }
    }
    if (!leading) {
      // The most common pieces, after the modifiers, outside brackets (inBrackets reads
      // those): a word is a unit of its own.
      if (piece == Piece::Word) {
        text(pos, end);
        unit(Unit::kWord, pos, end);
        pos = end;
        continue;
      }
      if (piece == Piece::Other) {
        punctuation(pos, end);
        pos = end;
        continue;
      }
    }
    if (piece == Piece::Blank) {
      pos = end;
      continue;
    }
    if (piece == Piece::KeptComment) {
      const bool closing = t == "*/";
      if (!closing) {
        markOpen = pos;
        markOpenEnd = end;
      }
      if (leading) {
        if (!closing) {
          leadOpen = pos;
          leadOpenEnd = end;
        } else if (leadOpen != npos) {
          // Closes a comment among the modifiers: it is theirs, or stands before the first item.
          if (leadOpen < out.modifiersEnd) out.modifiersEnd = end;
          leadOpen = npos;
        }
      } else if (open) {
        if (!closing) {
          if (itemOpen != npos) item.gaps.emplace_back(itemOpen, itemOpenEnd);
          itemOpen = pos;
          itemOpenEnd = end;
        } else if (itemOpen != npos) {
          // Both marks in the item: kept, the closing one the item's text too.
          itemOpen = npos;
          item.end = end;
        } else {
          item.gaps.emplace_back(pos, end);
        }
      }
      pos = end;
      continue;
    }
    const bool hint = IsHint(piece, t, dialect);
    if (leading && (hint || IsComment(piece))) {
      if (hint) out.modifiersEnd = end;
      else out.modifierGaps.emplace_back(pos, end);
      pos = end;
      continue;
    }
    if (IsComment(piece) && !hint) {
      if (open) item.gaps.emplace_back(pos, end);
      pos = end;
      continue;
    }
    if (leading) {
      if (distinctOn == 3) {
        // DISTINCT ON (list): up to its closing bracket.
        if (piece == Piece::Other)
          for (size_t k = pos; k < end; ++k) {
            if (list[k] == '(') ++depth;
            if (list[k] == ')' && --depth == 0) {
              out.modifiersEnd = k + 1;
              distinctOn = 0;
              end = k + 1;
              break;
            }
          }
        if (distinctOn == 3) out.modifiersEnd = end;
        else endLeading();
        pos = end;
        continue;
      }
      if (piece == Piece::Word && IsModifier(t, dialect) && distinctOn != 2) {
        distinctOn = dialect == SqlDialect::PostgreSql && WordIs(t, "DISTINCT") ? 1 : 0;
        out.modifiersEnd = end;
        pos = end;
        continue;
      }
      if (distinctOn == 1 && piece == Piece::Word && WordIs(t, "ON")) {
        distinctOn = 2;
        out.modifiersEnd = end;
        pos = end;
        continue;
      }
      if (distinctOn == 2 && t[0] == '(') {
        distinctOn = 3;
        end = pos;  // read again, bracket by bracket
        continue;
      }
      endLeading();
    }
    if (piece == Piece::Other) {
      punctuation(pos, end);
      pos = end;
      continue;
    }
    // E'...', N'...', X'...', _charset'...' or date'...': one literal; PostgreSQL's U&"..." one name.
    const bool glued = open && depth == 0 && piece == Piece::Quoted && u1->kind == Unit::kWord && u1->end == pos &&
                       ((t[0] == '\'' && IsLiteralPrefix(list.substr(u1->begin, pos - u1->begin), dialect)) ||
                        (pg && t[0] == '"' && pos - u1->begin == 2 && list[pos - 1] == '&'));
    // MySQL: texts one after another are one.
    const bool joined = mysql && open && depth == 0 && piece == Piece::Quoted && (t[0] == '\'' || t[0] == '"') &&
                        u1->kind == Unit::kLiteral && (list[u1->end - 1] == '\'' || list[u1->end - 1] == '"');
    text(pos, end);
    if (depth > 0) {
      u1->end = end;
    } else if (glued) {
      u1->kind = t[0] == '"' ? Unit::kName : Unit::kLiteral;
      u1->end = end;
    } else if (joined) {
      u1->end = end;
    } else if (piece == Piece::Quoted) {
      const char q = t[0];
      unit(q == '\'' || q == '$' || (q == '"' && mysql) ? Unit::kLiteral : Unit::kName, pos, end);
    } else if (hint) {
      u1->end = end;  // a hint in an item is its text, no piece of its own
    } else {
      unit(piece == Piece::Word ? Unit::kWord : Unit::kPunct, pos, end);
    }
    pos = end;
  }
  if (leading) endLeading();
  close();
  return out;
}

}  // namespace

SelectListSpans CutSelectList(std::string_view list, SqlDialect dialect, long serverVersion) {
  ServerPieces reader(dialect, serverVersion);
  size_t from = npos;
  return Cut(list, reader, false, from);
}

SelectListSpans CutSelectListToFrom(std::string_view text, ServerPieces& reader, size_t& from) {
  return Cut(text, reader, true, from);
}

namespace {

// TextWithoutGaps: where no gap stands inside, the part of the list it is (built false);
// else the text appended to out, where it is its last part (built true).
struct GapFree {
  size_t begin = 0, end = 0;
  bool built = true;
};

GapFree AppendBuiltWithoutGaps(std::string_view list, size_t begin, size_t end, const std::vector<TextGap>& gaps,
                               AnsiString& out);

// A blank or control byte: none at either end of an item's texts.
constexpr bool Blank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Most items have no gap: their text is read where it stands, without a call.
inline GapFree AppendWithoutGaps(std::string_view list, size_t begin, size_t end, const std::vector<TextGap>& gaps,
                                 AnsiString& out) {
  if (end > list.size()) end = list.size();
  if (begin >= end) return {out.size(), out.size(), true};
  if (std::all_of(gaps.begin(), gaps.end(), [&](const TextGap& g) { return g.second <= begin || g.first >= end; })) {
    // No gap inside: the text as typed, without its blanks at both ends.
    while (begin < end && Blank(list[begin])) ++begin;
    while (end > begin && Blank(list[end - 1])) --end;
    return {begin, end, false};
  }
  return AppendBuiltWithoutGaps(list, begin, end, gaps, out);
}

// The text with a gap inside, appended to out.
GapFree AppendBuiltWithoutGaps(std::string_view list, size_t begin, size_t end, const std::vector<TextGap>& gaps,
                               AnsiString& out) {
  const size_t first = out.size();
  const auto empty = [&] { return out.size() == first; };
  size_t at = begin;
  bool gap = false;  // a gap stands before what comes next
  const auto append = [&](size_t from, size_t to) {
    if (from >= to) return;
    // One blank where the gap stood, none more where one stands beside it already.
    if (gap && !empty()) {
      if (!Blank(out.back()) && !Blank(list[from])) out.push_back(' ');
      if (Blank(out.back()))
        while (from < to && (list[from] == ' ' || list[from] == '\t')) ++from;
    }
    gap = false;
    out.append(list.substr(from, to - from));
  };
  for (const TextGap& g : gaps) {
    if (g.second <= at || g.first >= end) continue;
    append(at, g.first);
    gap = true;
    // A line comment runs up to the LF: the CR before it stays the line's.
    if (g.second > g.first && list[g.second - 1] == '\r') {
      if (!empty() && !Blank(out.back())) out.push_back(' ');
      out.push_back('\r');
      gap = false;
    }
    at = g.second;
  }
  append(at, end);
  size_t b = first, e = out.size();
  while (b < e && Blank(out[b])) ++b;
  while (e > b && Blank(out[e - 1])) --e;
  if (e != out.size()) out.resize(e);
  if (b != first) out.erase(first, b - first);
  return {first, out.size(), true};
}

// "/*", "*/" or "--".
constexpr bool PairsWith(char a, char b) { return (a == '/' && b == '*') || (a == '*' && b == '/') || (a == '-' && b == '-'); }

// How the name is read from an expression's bytes where no quote or comment mark stands
// in it: blanks, name bytes, brackets, other punctuation; a quote's or a comment's mark,
// or the first byte of one where the next is its partner (/*, */, --).
enum : unsigned char { kExprBlank, kExprWord, kExprBracket, kExprPunct, kExprMark, kExprPair };
constexpr std::array<unsigned char, 256> kExprBytes() {
  std::array<unsigned char, 256> t{};
  for (int i = 0; i < 256; ++i) {
    const auto c = static_cast<unsigned char>(i);
    unsigned char k = kExprPunct;
    if (c <= 0x20) k = kExprBlank;
    else if (c >= 0x80 || c == '_' || c == '.' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'))
      k = kExprWord;
    else if (c == '(' || c == ')') k = kExprBracket;
    else if (c == '\'' || c == '"' || c == '`' || c == '$' || c == '[' || c == '#') k = kExprMark;
    else if (c == '/' || c == '*' || c == '-') k = kExprPair;
    t[c] = k;
  }
  return t;
}
constexpr std::array<unsigned char, 256> kExprByte = kExprBytes();

// What a pass of the name gives: the name written; a mark of a quote or a comment met
// (read again by the scanner); or operands glued where the expression joins them (read
// again, joined).
enum class NamePass { kDone, kMarked, kJoined };

// The name read from the bytes of e (no quote or comment in it) into name, its length
// in length. The pieces are runs of name bytes, brackets and runs of other punctuation;
// as the scanner's pass (below) writes them.
NamePass PlainName(std::string_view e, char* name, size_t& length, bool joinedKnown) {
  const size_t n = e.size();
  char* out = name;
  bool joined = joinedKnown, glued = false, prevOp = false, gap = false;
  char prevLast = 0;  // the last byte of the piece before
  size_t pos = 0;
  while (pos < n) {
    const char c = e[pos];
    const unsigned char k = kExprByte[static_cast<unsigned char>(c)];
    size_t end = pos + 1;
    if (k == kExprBlank) {
      while (end < n && kExprByte[static_cast<unsigned char>(e[end])] == kExprBlank) ++end;
      gap = out != name;  // blanks before the first piece are none of the name
      pos = end;
      continue;
    }
    bool op = false;
    if (k == kExprWord) {
      while (end < n && kExprByte[static_cast<unsigned char>(e[end])] == kExprWord) ++end;
      if (!joined && IsJoiningWord(e.substr(pos, end - pos))) joined = true;
    } else if (k == kExprMark) {
      return NamePass::kMarked;
    } else if (k != kExprBracket) {
      // Punctuation: an operator where it is arithmetic only; a comparison joins.
      op = true;
      for (end = pos; end < n; ++end) {
        const char b = e[end];
        const unsigned char bk = kExprByte[static_cast<unsigned char>(b)];
        if (bk == kExprMark || (bk == kExprPair && end + 1 < n && PairsWith(b, e[end + 1]))) return NamePass::kMarked;
        if (bk != kExprPunct && bk != kExprPair) break;
        const unsigned char nk = kNameByte[static_cast<unsigned char>(b)];
        op = op && (nk & kArithmetic);
        joined = joined || (nk & kComparing);
      }
    }
    // Between two pieces one blank; none beside an operator, where nothing joins operands.
    if (gap) {
      if (!joined && (op || prevOp) && !PairsWith(prevLast, c)) glued = true;
      else *out++ = ' ';
      gap = false;
    }
    for (size_t i = pos; i < end; ++i) *out++ = e[i];
    prevOp = op;
    prevLast = e[end - 1];
    pos = end;
    if (c != '(') continue;
    // Inside brackets the pieces and the blanks between them are written as typed (a line
    // break as one blank; a run with other control bytes as one blank), up to the bracket
    // that closes them.
    int depth = 1;
    while (pos < n) {
      const char b = e[pos];
      const unsigned char bk = kExprByte[static_cast<unsigned char>(b)];
      if (bk == kExprWord || bk == kExprPunct) {
        *out++ = b;
        ++pos;
        continue;
      }
      if (bk == kExprMark || (bk == kExprPair && pos + 1 < n && PairsWith(b, e[pos + 1]))) return NamePass::kMarked;
      if (bk != kExprBlank) {
        *out++ = b;
        ++pos;
        if (bk == kExprBracket && (b == '(' ? ++depth : --depth) == 0) break;
        continue;
      }
      const size_t blanks = pos;
      bool typed = true;
      for (; pos < n && kExprByte[static_cast<unsigned char>(e[pos])] == kExprBlank; ++pos) {
        const char t = e[pos];
        typed = typed && (t == ' ' || t == '\t' || t == '\r' || t == '\n');
      }
      if (pos == n) break;  // blanks at the end are none of the name
      if (!typed) {
        *out++ = ' ';
        continue;
      }
      for (size_t i = blanks; i < pos; ++i)
        if (e[i] != '\r') *out++ = e[i] == '\n' ? ' ' : e[i];
    }
    prevOp = false;
    prevLast = e[pos - 1];
  }
  length = static_cast<size_t>(out - name);
  return glued && joined && !joinedKnown ? NamePass::kJoined : NamePass::kDone;
}

// The same, read by the scanner: its pieces, without blanks and comments; inside
// brackets the blanks as typed (a line break as one blank) where nothing else stands
// between two pieces.
NamePass ScannedName(std::string_view e, char* name, size_t& length, bool joinedKnown, ServerPieces& reader) {
  const size_t n = e.size();
  char* out = name;
  bool joined = joinedKnown, glued = false, any = false, prevOp = false;
  int depth = 0;
  size_t after = 0, prevEnd = 0;
  for (size_t pos = 0, end = 0; pos < n; pos = end) {
    const Piece p = reader.Next(e, pos, end);
    if (end <= pos) end = pos + 1;
    if (p == Piece::Blank || p == Piece::KeptComment || IsComment(p)) continue;
    // A piece of the name: at depth 0 punctuation is an operator where it is arithmetic only.
    const std::string_view t = e.substr(pos, end - pos);
    const bool inside = depth > 0;
    bool op = false;
    if (p == Piece::Other) {
      op = !inside;
      for (char c : t) {
        const unsigned char k = kNameByte[static_cast<unsigned char>(c)];
        if (!inside) {
          op = op && (k & kArithmetic);
          joined = joined || (k & kComparing);
        }
        if (c == '(') ++depth;
        else if (c == ')' && depth > 0) --depth;
      }
    } else if (!inside && p == Piece::Word && !joined && IsJoiningWord(t)) {
      joined = true;
    }
    if (any && after < pos) {
      const std::string_view between = e.substr(after, pos - after);
      if (inside && IsBlankTextOnly(between)) {
        for (char c : between)
          if (c != '\r') *out++ = c == '\n' ? ' ' : c;
      } else if (!inside && !joined && (op || prevOp) && !PairsWith(e[prevEnd - 1], e[pos])) {
        glued = true;
      } else {
        *out++ = ' ';
      }
    }
    for (char c : t) *out++ = c;
    any = true;
    prevOp = op;
    prevEnd = after = end;
  }
  length = static_cast<size_t>(out - name);
  return glued && joined && !joinedKnown ? NamePass::kJoined : NamePass::kDone;
}

}  // namespace

// The name the grid shows an item by, read from its expression e (see
// WrittenItemOfSpan): e itself, or the name appended to out (which has room for it, so e
// stays where it is).
std::string_view WrittenItemWriter::Name(std::string_view e, AnsiString& out) {
  // Written first where it costs no allocation: on the stack for a short expression.
  char small[256];
  const size_t first = out.size();
  if (e.size() > sizeof small) out.resize(first + e.size());
  char* const name = e.size() > sizeof small ? out.data() + first : small;
  size_t length = 0;
  NamePass pass = PlainName(e, name, length, false);
  if (pass == NamePass::kJoined) pass = PlainName(e, name, length, true);
  if (pass == NamePass::kMarked) {
    ServerPieces reader(dialect_, version_);
    if (ScannedName(e, name, length, false, reader) == NamePass::kJoined) {
      reader = ServerPieces(dialect_, version_);
      ScannedName(e, name, length, true, reader);
    }
  }
  if (std::string_view(name, length) == e) {
    out.resize(first);
    return e;
  }
  if (name == small) out.append(small, length);
  else out.resize(first + length);
  return std::string_view(out).substr(first);
}

namespace {

// The name of a quoted alias appended to out (close its closing quote); false where alias
// is no whole quoted text. A doubled quote inside is one; with escapes (MySQL's texts) a
// backslash and the character after it are read as the server reads them.
bool AppendUnquoted(std::string_view alias, char close, bool escapes, AnsiString& out) {
  const size_t n = alias.size();
  if (n < 2 || alias[n - 1] != close) return false;
  const size_t last = n - 1;  // the closing quote
  for (size_t i = 1; i < last; ++i) {
    const char c = alias[i];
    if (qm::rtl::IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < last) {
      out.append(alias.substr(i++, 2));
    } else if (c == close) {
      // A quote inside is doubled (a bracket closes).
      if (close == ']' || i + 1 >= last || alias[i + 1] != close) return false;
      out.push_back(c);
      ++i;
    } else if (escapes && c == '\\') {
      if (i + 1 >= last) return false;
      const char e = alias[++i];
      switch (e) {
        case '0': out.push_back('\0'); break;
        case 'b': out.push_back('\b'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'Z': out.push_back('\x1A'); break;
        case '%':
        case '_':
          out.push_back('\\');
          out.push_back(e);
          break;
        default:
          if (qm::rtl::IsLeadByte(static_cast<unsigned char>(e)) && i + 1 < last) out.append(alias.substr(i++, 2));
          else out.push_back(e);
      }
    } else {
      out.push_back(c);
    }
  }
  return true;
}

// The UTF-8 of a code point.
std::string Utf8Of(uint32_t cp) {
  std::string u;
  if (cp < 0x80) {
    u.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    u += {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
  } else if (cp < 0x10000) {
    u += {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
          static_cast<char>(0x80 | (cp & 0x3F))};
  } else {
    u += {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
          static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
  }
  return u;
}

// PostgreSQL's U&"...": the name appended to out, its escapes (\XXXX, \+XXXXXX, \\) read
// as CP932 characters; false where an escape is none the server takes.
bool AppendUnicodeName(std::string_view alias, AnsiString& out) {
  AnsiString quoted;
  if (!AppendUnquoted(alias.substr(2), '"', false, quoted)) return false;
  const auto hex = [&quoted](size_t at, size_t count, uint32_t& v) {
    if (at + count > quoted.size()) return false;
    v = 0;
    for (size_t k = at; k < at + count; ++k) {
      const char c = static_cast<char>(quoted[k] | 0x20);
      const int d = Digit(c) ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + static_cast<uint32_t>(d);
    }
    return true;
  };
  for (size_t i = 0; i < quoted.size();) {
    const char c = quoted[i];
    if (qm::rtl::IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < quoted.size()) {
      out.append(quoted, i, 2);
      i += 2;
      continue;
    }
    if (c != '\\' || (i + 1 < quoted.size() && quoted[i + 1] == '\\')) {
      out.push_back(c);
      i += c == '\\' ? 2 : 1;
      continue;
    }
    uint32_t cp = 0;
    const bool six = i + 1 < quoted.size() && quoted[i + 1] == '+';
    if (!hex(i + (six ? 2 : 1), six ? 6 : 4, cp)) return false;
    i += six ? 8 : 5;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // A surrogate pair: the second half written after the first.
      uint32_t low = 0;
      if (i >= quoted.size() || quoted[i] != '\\' || !hex(i + 1, 4, low) || low < 0xDC00 || low > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      i += 5;
    }
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
    out += qm::rtl::Utf8ToCp932(Utf8Of(cp));
  }
  return true;
}

}  // namespace

bool AppendAliasName(std::string_view alias, SqlDialect dialect, AnsiString& out) {
  if (alias.empty()) return false;
  const size_t first = out.size();
  const bool mysql = dialect == SqlDialect::MySql, lite = dialect == SqlDialect::Sqlite;
  bool read = false;
  switch (alias[0]) {
    case '"':
      read = AppendUnquoted(alias, '"', mysql, out);
      break;
    case '`':
      read = (mysql || lite) && AppendUnquoted(alias, '`', false, out);
      break;
    case '\'':
      read = (mysql || lite) && AppendUnquoted(alias, '\'', mysql, out);
      break;
    case '[':
      read = lite && AppendUnquoted(alias, ']', false, out);
      break;
    case 'U':
    case 'u':
      read = dialect == SqlDialect::PostgreSql && alias.size() > 2 && alias[1] == '&' && alias[2] == '"' &&
             AppendUnicodeName(alias, out);
      break;
    default:
      break;
  }
  if (!read) out.resize(first);
  return read;
}

AnsiString AliasName(std::string_view alias, SqlDialect dialect) {
  AnsiString out;
  if (!AppendAliasName(alias, dialect, out)) out.assign(alias);
  return out;
}

namespace {

// Each line break of t that has no CR before it with one, appended to out (which has
// room for it); t itself where there is none.
std::string_view WithCrLf(std::string_view t, AnsiString& out) {
  size_t at = t.find('\n');
  while (at != std::string_view::npos && at > 0 && t[at - 1] == '\r') at = t.find('\n', at + 1);
  if (at == std::string_view::npos) return t;
  const size_t first = out.size();
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\n' && (i == 0 || t[i - 1] != '\r')) out.push_back('\r');
    out.push_back(t[i]);
  }
  return std::string_view(out).substr(first);
}

// The most that one item's texts built by WrittenItemWriter take: its whole text, its
// expression and its name, each no longer than the span, each of its four texts again
// with a CR before every line break, and the alias's name (no longer than it).
size_t RoomFor(const SelectItemSpan& span) {
  const size_t length = span.end > span.begin ? span.end - span.begin : 0;
  return 12 * length + 16;
}

}  // namespace

AnsiString TextWithoutGaps(std::string_view list, size_t begin, size_t end, const std::vector<TextGap>& gaps) {
  AnsiString out;
  const GapFree g = AppendWithoutGaps(list, begin, end, gaps, out);
  if (!g.built) out.assign(list.substr(g.begin, g.end - g.begin));
  return out;
}

AnsiString ModifiersText(std::string_view list, const SelectListSpans& cut) {
  const AnsiString s = TextWithoutGaps(list, 0, cut.modifiersEnd, cut.modifierGaps);
  AnsiString out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '\r') out.push_back(c == '\n' || c == '\t' ? ' ' : c);
  return out;
}

WrittenItemWriter::WrittenItemWriter(std::string_view list, size_t begin, size_t end, SqlDialect dialect,
                                     long serverVersion, bool crLf)
    : list_(list), dialect_(dialect), version_(serverVersion), crLf_(crLf), texts_(std::make_shared<WrittenTexts>()) {
  end = std::min(end, list.size());
  base_ = std::min(begin, end);
  // The copy, and room after it for what is built from it (usually less than the list).
  AnsiString& first = texts_->blocks.emplace_back();
  first.reserve(2 * (end - base_) + 64);
  first.assign(list.substr(base_, end - base_));
  copy_ = first;
  block_ = &first;
}

WrittenItemWriter::WrittenItemWriter(std::shared_ptr<WrittenTexts> texts, std::string_view list, SqlDialect dialect,
                                     long serverVersion, bool crLf)
    : list_(list), base_(0), copy_(list), dialect_(dialect), version_(serverVersion), crLf_(crLf),
      texts_(std::move(texts)) {
  block_ = &texts_->blocks.emplace_back();
  block_->reserve(list.size() + 64);
}

WrittenItem WrittenItemWriter::Write(const SelectItemSpan& span) {
  const size_t room = RoomFor(span);
  if (block_->capacity() - block_->size() < room) {
    // A new block: those before keep their place, and the texts that view them.
    block_ = &texts_->blocks.emplace_back();
    block_->reserve(std::max(room, copy_.size() + 64));
  }
  AnsiString& out = *block_;
  const auto text = [&](const GapFree& g) {
    return g.built ? std::string_view(out).substr(g.begin, g.end - g.begin)
                   : copy_.substr(g.begin - base_, g.end - g.begin);
  };
  WrittenItem w;
  w.whole = text(AppendWithoutGaps(list_, span.begin, span.end, span.gaps, out));
  if (span.aliasBegin == npos) {
    w.expression = w.whole;
  } else {
    w.expression = text(AppendWithoutGaps(list_, span.begin, span.expressionEnd, span.gaps, out));
    w.alias = copy_.substr(span.aliasBegin - base_, span.aliasEnd - span.aliasBegin);
  }
  // The name: the expression read again, its marks and line breaks gone; the expression
  // itself where that is the same text.
  w.name = Name(w.expression, out);
  // Its texts hold the item's bytes only: a line break in one is a line break in the span.
  if (crLf_ && list_.substr(span.begin, span.end - span.begin).find('\n') != std::string_view::npos) {
    std::string_view* texts[] = {&w.name, &w.alias, &w.expression, &w.whole};
    const std::string_view was[] = {w.name, w.alias, w.expression, w.whole};
    for (size_t i = 0; i < 4; ++i) {
      // A text two of them share is written once.
      size_t same = 0;
      while (same < i && !(was[same].data() == was[i].data() && was[same].size() == was[i].size())) ++same;
      *texts[i] = same < i ? *texts[same] : WithCrLf(was[i], out);
    }
  }
  // The server's name of the column, from the alias as it reads it.
  w.aliasName = w.alias;
  if (!w.alias.empty()) {
    const size_t first = out.size();
    if (AppendAliasName(w.alias, dialect_, out)) w.aliasName = std::string_view(out).substr(first);
  }
  w.text = texts_;
  return w;
}

WrittenItem WrittenItemOfSpan(std::string_view list, const SelectItemSpan& span, SqlDialect dialect,
                              long serverVersion) {
  return WrittenItemWriter(list, span.begin, span.end, dialect, serverVersion, false).Write(span);
}

const WrittenItem* WrittenItemOf(const std::vector<WrittenItem>& items, std::vector<bool>& used,
                                 const AnsiString& name, const AnsiString& alias, bool& sameAlias) {
  used.resize(items.size(), false);
  sameAlias = false;
  const AnsiString shown = Trim(name);
  if (shown.empty()) return nullptr;
  for (size_t i = 0; i < items.size(); ++i) {
    if (used[i] || Trim(items[i].name) != shown) continue;
    used[i] = true;
    const AnsiString a = Trim(alias);
    // The alias as the analysis gave it, or the server's name of it (as the grid shows it).
    sameAlias = a == Trim(items[i].alias) || a == Trim(items[i].aliasName);
    return &items[i];
  }
  return nullptr;
}

ItemRowText ItemRowTextOf(const std::vector<WrittenItem>& items, std::vector<bool>& used, const AnsiString& name,
                          const AnsiString& alias, bool withAlias) {
  ItemRowText r;
  bool sameAlias = false;
  const WrittenItem* written = WrittenItemOf(items, used, name, alias, sameAlias);
  r.written = written != nullptr;
  if (written && (sameAlias || !withAlias)) {
    r.text.assign(withAlias ? written->whole : written->expression);
    if (withAlias) r.aliasName.assign(written->aliasName);
    return r;
  }
  if (written) r.text.assign(written->expression);
  else r.text = name;
  r.aliasToAdd = withAlias;
  return r;
}

}  // namespace qm::core
