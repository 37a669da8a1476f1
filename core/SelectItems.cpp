#include "core/SelectItems.h"

#include "core/SqlIdentifiers.h"
#include "platform/rtl/SysUtils.h"

namespace qm::core {

namespace {

using qm::db::SqlDialect;
using qm::db::SqlScanner;
using qm::db::WordIs;
using Piece = SqlScanner::Piece;
constexpr size_t npos = std::string_view::npos;

bool IsModifier(std::string_view w, SqlDialect dialect) {
  if (WordIs(w, "ALL") || WordIs(w, "DISTINCT")) return true;
  if (dialect != SqlDialect::MySql) return false;
  static constexpr std::string_view kMySql[] = {"DISTINCTROW",       "HIGH_PRIORITY",  "STRAIGHT_JOIN",
                                                "SQL_SMALL_RESULT",  "SQL_BIG_RESULT", "SQL_BUFFER_RESULT",
                                                "SQL_CACHE",         "SQL_NO_CACHE",   "SQL_CALC_FOUND_ROWS"};
  for (std::string_view k : kMySql)
    if (WordIs(w, k)) return true;
  return false;
}

bool IsComment(Piece p) { return p == Piece::Comment || p == Piece::LineComment || p == Piece::Hint; }

// An item's pieces outside parentheses, read one after another: a word, a quoted text, a
// parenthesised group, one character of punctuation.
struct Unit {
  size_t begin = npos, end = 0;
  bool as = false;  // the word AS
};

}  // namespace

SelectListSpans CutSelectList(std::string_view list, SqlDialect dialect) {
  SelectListSpans out;
  SqlScanner scanner(dialect);
  const size_t n = list.size();
  // Modifiers first: blanks, comments and hints among them are theirs.
  bool leading = true;
  int distinctOn = 0;  // PostgreSQL: 1 after DISTINCT, 2 after DISTINCT ON
  int depth = 0;
  SelectItemSpan item;
  bool open = false;  // an item has text
  Unit before, last;
  const auto startUnit = [&](size_t b, size_t e, bool as) {
    before = last;
    last = {b, e, as};
  };
  const auto text = [&](size_t b, size_t e) {
    if (!open) {
      item = SelectItemSpan{};
      item.begin = b;
      open = true;
      before = last = Unit{};
    }
    item.end = e;
  };
  const auto close = [&] {
    if (!open) return;
    if (last.begin != npos && last.begin != item.begin) {
      item.lastBegin = last.begin;
      if (before.as && before.begin != item.begin) {
        item.asBegin = before.begin;
        item.beforeLastEnd = before.begin;
      } else {
        item.beforeLastEnd = before.end;
      }
    }
    out.items.push_back(item);
    open = false;
  };
  size_t pos = 0;
  while (pos < n) {
    size_t end = pos;
    const Piece piece = scanner.Next(list, pos, end);
    if (end <= pos) end = pos + 1;
    const std::string_view t = list.substr(pos, end - pos);
    if (piece == Piece::Blank) {
      pos = end;
      continue;
    }
    const bool hint = piece == Piece::Hint ||
                      (piece == Piece::Comment && dialect == SqlDialect::Oracle && t.size() > 2 && t[2] == '+');
    if (leading && hint) {
      out.modifiersEnd = end;
      pos = end;
      continue;
    }
    if (depth == 0 && (piece == Piece::Comment || piece == Piece::LineComment || piece == Piece::Hint)) {
      pos = end;
      continue;
    }
    if (leading) {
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
        // DISTINCT ON (list): up to its closing bracket.
        int d = 0;
        size_t e = pos;
        SqlScanner inner(dialect);
        while (e < n) {
          size_t ie = e;
          const Piece p = inner.Next(list, e, ie);
          if (ie <= e) ie = e + 1;
          bool done = false;
          if (p == Piece::Other)
            for (size_t k = e; k < ie && !done; ++k) {
              if (list[k] == '(') ++d;
              if (list[k] == ')' && --d == 0) {
                ie = k + 1;
                done = true;
              }
            }
          e = ie;
          if (done) break;
        }
        out.modifiersEnd = e;
        distinctOn = 0;
        scanner = SqlScanner(dialect);
        pos = e;
        leading = false;
        continue;
      }
      leading = false;
    }
    if (piece == Piece::Other) {
      // Punctuation, one character at a time: brackets and commas count.
      for (size_t k = pos; k < end; ++k) {
        const char c = list[k];
        if (c == ',' && depth == 0) {
          close();
          continue;
        }
        const bool unit = depth == 0;
        if (c == '(') ++depth;
        else if (c == ')' && depth > 0) --depth;
        text(k, k + 1);
        if (unit) startUnit(k, k + 1, false);
        else last.end = k + 1;
      }
      pos = end;
      continue;
    }
    text(pos, end);
    if (depth == 0) startUnit(pos, end, piece == Piece::Word && WordIs(t, "AS"));
    else last.end = end;
    pos = end;
  }
  close();
  return out;
}

AnsiString TextWithoutComments(std::string_view text, size_t begin, size_t end, SqlDialect dialect) {
  AnsiString out;
  if (end > text.size()) end = text.size();
  if (begin >= end) return out;
  const std::string_view part = text.substr(begin, end - begin);
  SqlScanner scanner(dialect);
  out.reserve(part.size());
  size_t pos = 0;
  while (pos < part.size()) {
    size_t e = pos;
    const Piece piece = scanner.Next(part, pos, e);
    if (e <= pos) e = pos + 1;
    if (IsComment(piece) && piece != Piece::Hint) {
      // One blank in its place; none where one stands already.
      if (out.empty() || static_cast<unsigned char>(out.back()) > 0x20) out.push_back(' ');
      // A line comment runs up to the LF: the CR before it stays the line's.
      if (piece == Piece::LineComment && part[e - 1] == '\r') out.push_back('\r');
    } else {
      out.append(part.substr(pos, e - pos));
    }
    pos = e;
  }
  return out;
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
    const AnsiString a = Trim(alias), b = Trim(items[i].alias);
    // The alias as the analysis gave it, or without its quotes (as the outputs take it).
    sameAlias = a == b || a == UnquoteIdentifier(b) ||
                (b.size() >= 2 && b.front() == '"' && b.back() == '"' && a == b.substr(1, b.size() - 2));
    return &items[i];
  }
  return nullptr;
}

}  // namespace qm::core
