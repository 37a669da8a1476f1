#include "platform/db/SqlText.h"

#include <algorithm>
#include <iterator>

#include "platform/rtl/SysUtils.h"

namespace qm::db {

namespace {

constexpr size_t npos = std::string_view::npos;

bool IsBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
// A letter, "_" or any byte of a double-byte or half-width character: a name may start with it.
bool IsNameStart(unsigned char c) { return c == '_' || IsLetter(c) || c >= 0x80; }

// The end of the character at p: a lead byte takes the byte after it, whatever it is.
size_t CharEnd(std::string_view s, size_t p) {
  return qm::rtl::IsLeadByte(static_cast<unsigned char>(s[p])) && p + 1 < s.size() ? p + 2 : p + 1;
}

// ASCII case-insensitive equality with an upper-case word.
bool WordIs(std::string_view w, std::string_view upper) {
  if (w.size() != upper.size()) return false;
  for (size_t i = 0; i < w.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(w[i]);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
    if (c != static_cast<unsigned char>(upper[i])) return false;
  }
  return true;
}

}  // namespace

void SqlScanner::StartStatement() {
  parens_ = 0;
  bodies_ = 0;
  words_ = 0;
  executable_ = false;
}

SqlScanner::Piece SqlScanner::Next(std::string_view text, size_t pos, size_t& end) {
  if (quote_ != Quote::None) {
    end = InQuote(text, pos);
    return Piece::Quoted;
  }
  if (depth_ > 0) {
    const bool hint = hint_;
    end = InComment(text, pos);
    return hint ? Piece::Hint : Piece::Comment;
  }
  const size_t n = text.size();
  const bool pg = dialect_ == SqlDialect::PostgreSql, mysql = dialect_ == SqlDialect::MySql;
  const unsigned char c = static_cast<unsigned char>(text[pos]);
  const auto at = [&](std::string_view s) { return text.compare(pos, s.size(), s) == 0; };
  end = pos + 1;
  if (IsBlank(c)) {
    while (end < n && IsBlank(static_cast<unsigned char>(text[end]))) ++end;
    return Piece::Blank;
  }
  if (c == ';') return AtStatementLevel() ? Piece::Semicolon : Piece::Other;
  if (at("/*")) {
    if (mysql && (at("/*!") || at("/*M!"))) {
      // The server runs it: statement text.
      executable_ = true;
      end = pos + (text[pos + 2] == '!' ? 3 : 4);
      return Piece::KeptComment;
    }
    hint_ = mysql && at("/*+");
    depth_ = 1;
    const bool hint = hint_;
    end = InComment(text, pos + 2);
    return hint ? Piece::Hint : Piece::Comment;
  }
  if (executable_ && at("*/")) {
    executable_ = false;
    end = pos + 2;
    return Piece::KeptComment;
  }
  if (LineCommentAt(text, pos)) {
    end = text.find('\n', pos);
    if (end == npos) end = n;
    return Piece::LineComment;
  }
  if (c == '\'' || c == '"' || (c == '`' && mysql)) {
    quote_ = mysql && c != '`' ? Quote::Escaped : Quote::Plain;
    close_ = static_cast<char>(c);
    end = InQuote(text, pos + 1);
    return Piece::Quoted;
  }
  if (pg && c == '$') {
    const size_t tagEnd = DollarTagEnd(text, pos);
    if (tagEnd == npos) return Piece::Other;  // a parameter ($1) or a stray "$"
    tag_ = AnsiString(text.substr(pos, tagEnd - pos));
    quote_ = Quote::Dollar;
    end = InQuote(text, tagEnd);
    return Piece::Quoted;
  }
  if (IsNameStart(c) || IsDigit(c)) {
    end = WordEnd(text, pos);
    if (pg) {
      if (end == pos + 1 && (c | 0x20) == 'e' && end < n && text[end] == '\'') {
        // E'...': backslash escapes.
        quote_ = Quote::Escaped;
        close_ = '\'';
        end = InQuote(text, end + 1);
        return Piece::Quoted;
      }
      if (!IsDigit(c)) RoutineWord(text.substr(pos, end - pos));
    }
    return Piece::Word;
  }
  if (pg && c == '(') {
    ++parens_;
  } else if (pg && c == ')') {
    if (parens_ > 0) --parens_;
  }
  return Piece::Other;
}

size_t SqlScanner::InQuote(std::string_view text, size_t pos) {
  const size_t n = text.size();
  while (pos < n) {
    const char d = text[pos];
    if (quote_ == Quote::Dollar) {
      if (d == '$' && text.compare(pos, tag_.size(), tag_) == 0) {
        quote_ = Quote::None;
        return pos + tag_.size();
      }
    } else if (quote_ == Quote::Escaped && d == '\\') {
      // The character after it, a line break too, stays inside.
      pos = pos + 1 < n ? CharEnd(text, pos + 1) : n;
      continue;
    } else if (d == close_) {
      if (pos + 1 < n && text[pos + 1] == close_) {
        pos += 2;  // a doubled quote stands for one
        continue;
      }
      quote_ = Quote::None;
      return pos + 1;
    }
    pos = CharEnd(text, pos);
  }
  return n;
}

size_t SqlScanner::InComment(std::string_view text, size_t pos) {
  const size_t n = text.size();
  const bool nests = dialect_ != SqlDialect::MySql;
  while (pos < n) {
    if (text.compare(pos, 2, "*/") == 0) {
      pos += 2;
      if (--depth_ == 0) {
        hint_ = false;
        return pos;
      }
    } else if (nests && text.compare(pos, 2, "/*") == 0) {
      ++depth_;
      pos += 2;
    } else {
      pos = CharEnd(text, pos);
    }
  }
  return n;
}

size_t SqlScanner::WordEnd(std::string_view text, size_t pos) const {
  const size_t n = text.size();
  size_t e = pos;
  if (dialect_ == SqlDialect::PostgreSql && IsDigit(static_cast<unsigned char>(text[pos]))) {
    // A number: digits, a point, an exponent. A "$" after it may open a dollar quote.
    while (e < n && (IsDigit(static_cast<unsigned char>(text[e])) || text[e] == '.')) ++e;
    if (e < n && (text[e] | 0x20) == 'e') {
      ++e;
      if (e + 1 < n && (text[e] == '+' || text[e] == '-') && IsDigit(static_cast<unsigned char>(text[e + 1]))) ++e;
      while (e < n && IsDigit(static_cast<unsigned char>(text[e]))) ++e;
    }
    return e;
  }
  while (e < n) {
    const unsigned char b = static_cast<unsigned char>(text[e]);
    const bool part = IsNameStart(b) || IsDigit(b) || b == '$' ||
                      (dialect_ == SqlDialect::Generic && (b == '#' || b == '@'));
    if (!part) break;
    e = CharEnd(text, e);
  }
  return e;
}

size_t SqlScanner::DollarTagEnd(std::string_view text, size_t pos) const {
  const size_t n = text.size();
  size_t j = pos + 1;
  if (j < n && IsNameStart(static_cast<unsigned char>(text[j]))) {
    while (j < n && text[j] != '$') {
      const unsigned char b = static_cast<unsigned char>(text[j]);
      if (!IsNameStart(b) && !IsDigit(b)) return npos;
      j = CharEnd(text, j);
    }
  }
  return j < n && text[j] == '$' ? j + 1 : npos;
}

bool SqlScanner::LineCommentAt(std::string_view text, size_t pos) const {
  if (dialect_ == SqlDialect::MySql) {
    if (text[pos] == '#') return true;
    // "--" followed by a blank, a control character or the end.
    return text.compare(pos, 2, "--") == 0 &&
           (pos + 2 >= text.size() || static_cast<unsigned char>(text[pos + 2]) <= 0x20);
  }
  return text.compare(pos, 2, "--") == 0;
}

// psql's rule for bodies that hold ";": in CREATE [OR REPLACE] FUNCTION/PROCEDURE,
// outside parentheses, BEGIN opens a body, CASE inside one opens a level, END closes one.
void SqlScanner::RoutineWord(std::string_view word) {
  if (words_ == 0) std::fill(std::begin(head_), std::end(head_), '\0');
  if (words_ < sizeof head_ && (WordIs(word, "CREATE") || WordIs(word, "FUNCTION") || WordIs(word, "PROCEDURE") ||
                                WordIs(word, "OR") || WordIs(word, "REPLACE")))
    head_[words_] = static_cast<char>(word[0] | 0x20);
  ++words_;
  const char* h = head_;
  const bool routine =
      h[0] == 'c' && (h[1] == 'f' || h[1] == 'p' || (h[1] == 'o' && h[2] == 'r' && (h[3] == 'f' || h[3] == 'p')));
  if (!routine || parens_ != 0) return;
  if (WordIs(word, "BEGIN"))
    ++bodies_;
  else if (WordIs(word, "CASE") && bodies_ >= 1)
    ++bodies_;
  else if (WordIs(word, "END") && bodies_ > 0)
    --bodies_;
}

namespace {

struct Cut {
  std::vector<StatementSpan> spans;
  size_t firstPieceEnd = 0;  // of the first statement
  SqlScanner::Piece firstPiece = SqlScanner::Piece::Other;
  bool open = false;
};

Cut CutText(std::string_view text, SqlDialect dialect) {
  using Piece = SqlScanner::Piece;
  Cut cut;
  SqlScanner scanner(dialect);
  StatementSpan current;
  bool has = false;
  for (size_t pos = 0, end = 0; pos < text.size(); pos = end) {
    const Piece piece = scanner.Next(text, pos, end);
    switch (piece) {
      case Piece::Blank:
      case Piece::Comment:
      case Piece::LineComment:
      case Piece::Hint:
        break;
      case Piece::Semicolon:
        if (has) {
          current.terminator = pos;
          cut.spans.push_back(current);
        }
        has = false;
        scanner.StartStatement();
        break;
      default:
        if (!has) {
          if (cut.spans.empty()) {
            cut.firstPiece = piece;
            cut.firstPieceEnd = end;
          }
          current = {pos, end, npos};
          has = true;
        }
        current.end = end;
    }
  }
  if (has) cut.spans.push_back(current);
  cut.open = scanner.InQuoteOrComment();
  return cut;
}

// The head of a stored program's definition on MySQL: CREATE [OR REPLACE] [DEFINER =
// user] [AGGREGATE] PROCEDURE|FUNCTION|TRIGGER|EVENT, the user being a name or a quoted
// one, "@" and a host, or CURRENT_USER[()].
bool IsStoredProgram(std::string_view text, const StatementSpan& first) {
  using Piece = SqlScanner::Piece;
  SqlScanner scanner(SqlDialect::MySql);
  struct Token {
    Piece piece;
    std::string_view text;
  };
  size_t pos = first.begin;
  auto next = [&]() -> Token {
    while (pos < first.end) {
      size_t end;
      const Piece piece = scanner.Next(text, pos, end);
      const std::string_view t = text.substr(pos, end - pos);
      pos = end;
      if (piece != Piece::Blank && piece != Piece::Comment && piece != Piece::LineComment && piece != Piece::Hint)
        return {piece, t};
    }
    return {Piece::Blank, {}};
  };
  auto word = [](const Token& t, std::string_view upper) { return t.piece == Piece::Word && WordIs(t.text, upper); };
  Token t = next();
  if (!word(t, "CREATE")) return false;
  t = next();
  if (word(t, "OR")) {
    if (!word(next(), "REPLACE")) return false;
    t = next();
  }
  if (word(t, "DEFINER")) {
    if (t = next(); t.piece == Piece::Other && t.text == "=") t = next();
    if (t.piece != Piece::Word && t.piece != Piece::Quoted) return false;
    t = next();
    if (t.piece == Piece::Other && t.text == "@") {
      t = next();
      if (t.piece != Piece::Word && t.piece != Piece::Quoted) return false;
      t = next();
    }
    if (t.piece == Piece::Other && t.text == "(") {
      if (t = next(); t.piece != Piece::Other || t.text != ")") return false;
      t = next();
    }
  }
  if (word(t, "AGGREGATE")) t = next();
  return word(t, "PROCEDURE") || word(t, "FUNCTION") || word(t, "TRIGGER") || word(t, "EVENT");
}

}  // namespace

std::vector<StatementSpan> CutStatements(std::string_view text, SqlDialect dialect) {
  return CutText(text, dialect).spans;
}

StatementShape ShapeOfStatement(std::string_view sql, SqlDialect dialect) {
  const Cut cut = CutText(sql, dialect);
  StatementShape shape;
  shape.open = cut.open;
  if (!cut.spans.empty()) {
    const StatementSpan& first = cut.spans.front();
    if (cut.firstPiece == SqlScanner::Piece::Word)
      shape.firstWord = UpperCase(sql.substr(first.begin, cut.firstPieceEnd - first.begin));
    else if (sql[first.begin] == '(')
      shape.firstWord = "(";
    if (dialect == SqlDialect::MySql && cut.spans.size() > 1 && IsStoredProgram(sql, first)) {
      // Its body's ";" end nothing to the server, which is given the whole text.
      shape.end = cut.spans.back().end;
      shape.terminator = cut.spans.back().terminator;
    } else {
      shape.end = first.end;
      shape.terminator = first.terminator;
      shape.more = cut.spans.size() > 1;
    }
  }
  shape.single = !shape.more && !shape.open;
  return shape;
}

}  // namespace qm::db
