#include "platform/db/SqlText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "platform/rtl/ByteRun.h"
#include "platform/rtl/SysUtils.h"

namespace qm::db {

namespace {

constexpr size_t npos = std::string_view::npos;

using scan::IsBlank;
using scan::IsDigit;
using scan::IsLetter;
using scan::IsNameStart;
using scan::kBlankByte;
using scan::kDigitByte;
using scan::kNameByte;
using scan::kNamePart;
using scan::kPlainByte;
using scan::kSpecialByte;
using scan::kStart;

// The end of the character at p: a lead byte takes the byte after it, whatever it is.
size_t CharEnd(std::string_view s, size_t p) {
  return qm::rtl::IsLeadByte(static_cast<unsigned char>(s[p])) && p + 1 < s.size() ? p + 2 : p + 1;
}

// The dialects whose first names may tell a statement whose body holds ";".
constexpr bool ReadsHeads(SqlDialect d) {
  return d == SqlDialect::PostgreSql || d == SqlDialect::Oracle || d == SqlDialect::Sqlite;
}

// Whether nothing but blanks stands before pos on its line.
bool LineStartsAt(std::string_view text, size_t pos) {
  for (size_t i = pos; i > 0 && text[i - 1] != '\n'; --i)
    if (!IsBlank(static_cast<unsigned char>(text[i - 1]))) return false;
  return true;
}

// Whether the bytes from begin to end stand alone on their line, blanks around them.
bool AloneOnLine(std::string_view text, size_t begin, size_t end) {
  if (!LineStartsAt(text, begin)) return false;
  for (size_t i = end; i < text.size() && text[i] != '\n'; ++i)
    if (!IsBlank(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// Whether the line goes on from pos with nothing but blanks and comments (the sqlite3
// shell's reading of what follows its "go" or "/").
bool RestOfLineIsBlank(std::string_view text, size_t pos) {
  const size_t n = text.size();
  while (pos < n && text[pos] != '\n') {
    if (IsBlank(static_cast<unsigned char>(text[pos]))) {
      ++pos;
    } else if (text.compare(pos, 2, "--") == 0) {
      return true;
    } else if (text.compare(pos, 2, "/*") == 0) {
      const size_t close = text.find("*/", pos + 2), line = text.find('\n', pos);
      if (close == npos || (line != npos && line < close)) return false;
      pos = close + 2;
    } else {
      return false;
    }
  }
  return true;
}

// The closing character of an Oracle q'X...X' quote opened with X.
char AlternativeClose(char open) {
  switch (open) {
    case '[': return ']';
    case '{': return '}';
    case '(': return ')';
    case '<': return '>';
    default: return open;
  }
}

}  // namespace

bool KeptByServer(bool maria, std::string_view digits, long serverVersion) {
  if (serverVersion <= 0 || serverVersion >= kUnknownServerVersion) return true;
  const bool mariaServer = serverVersion >= 100000;
  if (maria && !mariaServer) return false;
  long version = 0;
  for (const char c : digits) version = version * 10 + (c - '0');
  if (version > serverVersion) return false;
  return !mariaServer || maria || version < 50700 || version > 99999;
}

size_t SkippedCommentEnd(std::string_view sql, size_t pos, int nested) {
  while (pos < sql.size()) {
    if (nested > 0 && sql.compare(pos, 2, "/*") == 0) {
      pos = SkippedCommentEnd(sql, pos + 2, nested - 1);
      continue;
    }
    if (sql.compare(pos, 2, "*/") == 0) return pos + 2;
    ++pos;
  }
  return sql.size();
}

bool IsBlankText(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) > 0x20) return false;
  return true;
}

void SqlScanner::StartStatement() {
  parens_ = 0;
  bodies_ = 0;
  words_ = 0;
  routine_ = false;
  executable_ = false;
  begun_ = false;
  lite_ = kLiteStart;
  if (dialect_ == SqlDialect::Sqlite) {
    words_ = sizeof head_;  // the shell's states below tell a trigger, not the first names
    routine_ = true;
  }
}

SqlScanner::Piece SqlScanner::ReadPiece(std::string_view text, size_t pos, size_t& end) { return Read(text, pos, end); }

// Next, where the caller in this file has it inlined: most pieces are blanks, names and
// punctuation, read here without a call.
[[gnu::always_inline]] inline SqlScanner::Piece SqlScanner::Read(std::string_view text, size_t pos, size_t& end) {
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
  const unsigned char c = static_cast<unsigned char>(text[pos]);
  const auto& start = kStart[static_cast<size_t>(dialect_)];
  end = pos + 1;
  switch (start[c]) {
    case kBlankByte:
    case kPlainByte:
      // A run of them, which changes nothing.
      while (end < n && start[static_cast<unsigned char>(text[end])] == start[c]) ++end;
      if (start[c] == kBlankByte) return Piece::Blank;
      if (dialect_ == SqlDialect::Oracle && !begun_ && c == '<' && pos + 1 < n && text[pos + 1] == '<') {
        // A label before a PL/SQL block: sqlplus reads a unit.
        bodies_ = 1;
        words_ = sizeof head_;
      }
      Began();
      return Piece::Other;
    case kNameByte:
    case kDigitByte:
      end = WordEnd(text, pos);
      if (dialect_ == SqlDialect::PostgreSql) {
        if (end == pos + 1 && (c | 0x20) == 'e' && end < n && text[end] == '\'') {
          // E'...': backslash escapes.
          quote_ = Quote::Escaped;
          close_ = '\'';
          end = InQuote(text, end + 1);
          return Piece::Quoted;
        }
      } else if (dialect_ == SqlDialect::Oracle || dialect_ == SqlDialect::Sqlite) {
        if (const Piece special = OwnWord(text, pos, end); special != Piece::Word) return special;
      }
      if (dialect_ == SqlDialect::Sqlite)
        LiteWord(IsDigit(c) ? std::string_view() : text.substr(pos, end - pos));
      else if (dialect_ == SqlDialect::Oracle && !IsDigit(c))
        OracleWord(text.substr(pos, end - pos));
      else if (dialect_ == SqlDialect::PostgreSql && !IsDigit(c))
        RoutineWord(text.substr(pos, end - pos));
      begun_ = true;
      return Piece::Word;
    default:
      break;
  }
  const Piece piece = Special(text, pos, end);
  if ((piece == Piece::Other && c != ';') || piece == Piece::Quoted || piece == Piece::KeptComment) Began();
  return piece;
}

// A piece other than a word: the statement has text; on SQLite the shell's state moves on.
void SqlScanner::Began() {
  begun_ = true;
  if (dialect_ == SqlDialect::Sqlite) Lite(kLiteOther);
}

// Oracle's and SQLite's words that are more than a name, read from the word at pos..end:
// q'X...X' and nq'X...X' quotes, a REM[ARK] line before a statement (a comment to
// sqlplus), SQLite's "go" line (the shell's end of a statement). Piece::Word otherwise.
SqlScanner::Piece SqlScanner::OwnWord(std::string_view text, size_t pos, size_t& end) {
  const size_t n = text.size();
  const std::string_view word = text.substr(pos, end - pos);
  if (dialect_ == SqlDialect::Oracle) {
    if ((WordIs(word, "Q") || WordIs(word, "NQ")) && end + 1 < n && text[end] == '\'' &&
        !IsBlank(static_cast<unsigned char>(text[end + 1]))) {
      quote_ = Quote::Alternative;
      close_ = AlternativeClose(text[end + 1]);
      end = InQuote(text, end + 2);
      begun_ = true;
      return Piece::Quoted;
    }
    if (!begun_ && (WordIs(word, "REM") || WordIs(word, "REMA") || WordIs(word, "REMAR") || WordIs(word, "REMARK")) &&
        (end == n || IsBlank(static_cast<unsigned char>(text[end]))) && LineStartsAt(text, pos)) {
      end = text.find('\n', pos);
      if (end == npos) end = n;
      return Piece::LineComment;
    }
  } else if (WordIs(word, "GO") && bodies_ == 0 && LineStartsAt(text, pos) && RestOfLineIsBlank(text, end)) {
    Lite(kLiteSemi);
    return Piece::Semicolon;
  }
  return Piece::Word;
}

SqlScanner::Piece SqlScanner::Special(std::string_view text, size_t pos, size_t& end) {
  const size_t n = text.size();
  const bool pg = dialect_ == SqlDialect::PostgreSql, mysql = dialect_ == SqlDialect::MySql;
  const unsigned char c = static_cast<unsigned char>(text[pos]);
  const auto at = [&](std::string_view s) { return text.compare(pos, s.size(), s) == 0; };
  end = pos + 1;
  if (c == ';') {
    if (dialect_ == SqlDialect::Sqlite && bodies_ > 0) {
      Lite(kLiteSemi);  // inside a trigger's body
      return Piece::Other;
    }
    if (!AtStatementLevel()) return Piece::Other;
    if (dialect_ == SqlDialect::Sqlite) Lite(kLiteSemi);
    return Piece::Semicolon;
  }
  // sqlplus's "/" and "." lines; the sqlite3 shell's "/" line where a ";" would end the statement.
  if (c == '/' && ((dialect_ == SqlDialect::Oracle && AloneOnLine(text, pos, pos + 1)) ||
                   (dialect_ == SqlDialect::Sqlite && bodies_ == 0 && LineStartsAt(text, pos) &&
                    RestOfLineIsBlank(text, pos + 1)))) {
    if (dialect_ == SqlDialect::Sqlite) Lite(kLiteSemi);
    return Piece::Semicolon;
  }
  if (c == '.' && dialect_ == SqlDialect::Oracle && AloneOnLine(text, pos, pos + 1)) return Piece::Semicolon;
  if (c == '/' && pos + 1 < n && text[pos + 1] == '*') {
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
  if (executable_ && c == '*' && pos + 1 < n && text[pos + 1] == '/') {
    executable_ = false;
    end = pos + 2;
    return Piece::KeptComment;
  }
  if (LineCommentAt(text, pos)) {
    // PostgreSQL's "--" comment ends at a CR too, as the server reads it.
    end = pg ? text.find_first_of("\r\n", pos) : text.find('\n', pos);
    if (end == npos) end = n;
    return Piece::LineComment;
  }
  const bool sqlite = dialect_ == SqlDialect::Sqlite;
  if (c == '\'' || c == '"' || (c == '`' && (mysql || sqlite))) {
    quote_ = mysql && c != '`' ? Quote::Escaped : Quote::Plain;
    close_ = static_cast<char>(c);
    end = InQuote(text, pos + 1);
    return Piece::Quoted;
  }
  if (c == '[' && sqlite) {
    quote_ = Quote::Bracket;
    close_ = ']';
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
  if (pg && c == '(') {
    ++parens_;
  } else if (pg && c == ')') {
    if (parens_ > 0) --parens_;
  }
  return Piece::Other;
}

size_t SqlScanner::InQuote(std::string_view text, size_t pos) {
  const size_t n = text.size();
  // Runs of ASCII bytes that can neither close the quote nor escape are passed over whole;
  // each other byte is read as before (a byte of 0x80 or more may lead two).
  if (quote_ == Quote::Dollar) {
    while ((pos = qm::rtl::AsciiRunEnd(text, pos, '$', '$')) < n) {
      if (text[pos] == '$' && text.compare(pos, tag_.size(), tag_) == 0) {
        quote_ = Quote::None;
        return pos + tag_.size();
      }
      pos = CharEnd(text, pos);
    }
    return n;
  }
  if (quote_ == Quote::Bracket || quote_ == Quote::Alternative) {
    // [name] to the first "]"; q'X...X' to the closing character before a "'".
    const bool bracket = quote_ == Quote::Bracket;
    while ((pos = qm::rtl::AsciiRunEnd(text, pos, close_, close_)) < n) {
      if (text[pos] == close_ && (bracket || (pos + 1 < n && text[pos + 1] == '\''))) {
        quote_ = Quote::None;
        return pos + (bracket ? 1 : 2);
      }
      pos = CharEnd(text, pos);
    }
    return n;
  }
  const char close = close_, escape = quote_ == Quote::Escaped ? '\\' : close_;
  while ((pos = qm::rtl::AsciiRunEnd(text, pos, close, escape)) < n) {
    const char d = text[pos];
    if (d == close) {
      if (pos + 1 < n && text[pos + 1] == close) {
        pos += 2;  // a doubled quote stands for one
        continue;
      }
      quote_ = Quote::None;
      return pos + 1;
    }
    if (d == escape) {
      // The character after the backslash, a line break too, stays inside.
      pos = pos + 1 < n ? CharEnd(text, pos + 1) : n;
      continue;
    }
    pos = CharEnd(text, pos);
  }
  return n;
}

size_t SqlScanner::InComment(std::string_view text, size_t pos) {
  const size_t n = text.size();
  // Comments nest on PostgreSQL only (and when cut by hand); MySQL, Oracle and SQLite end
  // one at its first "*/".
  const bool nests = dialect_ == SqlDialect::PostgreSql || dialect_ == SqlDialect::Generic;
  while ((pos = qm::rtl::AsciiRunEnd(text, pos, '*', '/')) < n) {
    const char d = text[pos];
    if (d == '*' && pos + 1 < n && text[pos + 1] == '/') {
      pos += 2;
      if (--depth_ == 0) {
        hint_ = false;
        return pos;
      }
    } else if (nests && d == '/' && pos + 1 < n && text[pos + 1] == '*') {
      ++depth_;
      pos += 2;
    } else {
      pos = CharEnd(text, pos);
    }
  }
  return n;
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

// sqlplus's rule: a statement that begins DECLARE or BEGIN (or a <<label>>), WITH
// FUNCTION/PROCEDURE, CREATE [OR REPLACE] [EDITIONABLE|NONEDITIONABLE]
// PROCEDURE/FUNCTION/PACKAGE/TRIGGER/TYPE or CREATE [OR REPLACE] [AND RESOLVE|COMPILE]
// [NOFORCE] JAVA is a PL/SQL unit, whose ";" end nothing.
void SqlScanner::OracleWord(std::string_view word) {
  if (words_ >= sizeof head_) return;
  const size_t at = words_++;
  const char before = at > 0 ? head_[at - 1] : '\0';
  const bool unitKind = WordIs(word, "PROCEDURE") || WordIs(word, "FUNCTION") || WordIs(word, "PACKAGE") ||
                        WordIs(word, "TRIGGER") || WordIs(word, "TYPE");
  const bool editionable = WordIs(word, "EDITIONABLE") || WordIs(word, "NONEDITIONABLE");
  const bool created = before == 'c' || before == 'r';  // CREATE [OR REPLACE]
  char code = 0;  // what the word is in the head so far
  if (at == 0 && (WordIs(word, "DECLARE") || WordIs(word, "BEGIN")))
    code = 'u';
  else if (at == 0 && WordIs(word, "CREATE"))
    code = 'c';
  else if (at == 0 && WordIs(word, "WITH"))
    code = 'w';
  else if (before == 'w' && (WordIs(word, "FUNCTION") || WordIs(word, "PROCEDURE")))
    code = 'u';
  else if (before == 'c' && WordIs(word, "OR"))
    code = 'o';
  else if (before == 'o' && WordIs(word, "REPLACE"))
    code = 'r';
  else if (created && editionable)
    code = 'e';
  else if ((created || before == 'e') && unitKind)
    code = 'u';
  else if (created && WordIs(word, "AND"))
    code = 'a';
  else if (before == 'a' && (WordIs(word, "COMPILE") || WordIs(word, "RESOLVE")))
    code = 'k';
  else if ((created || before == 'k') && WordIs(word, "NOFORCE"))
    code = 'f';
  else if ((created || before == 'k' || before == 'f') && WordIs(word, "JAVA"))
    code = 'u';
  head_[at] = code;
  if (code == 'u') {
    bodies_ = 1;  // to the "/" line or the end of the text
    words_ = sizeof head_;
  } else if (code == 0) {
    words_ = sizeof head_;  // no unit: the rest is read in runs
  }
}

// psql's rule for bodies that hold ";": in CREATE [OR REPLACE] FUNCTION/PROCEDURE,
// outside parentheses, BEGIN opens a body, CASE inside one opens a level, END closes one.
void SqlScanner::RoutineWord(std::string_view word) {
  if (words_ < sizeof head_) {
    if (words_ == 0) std::fill(std::begin(head_), std::end(head_), '\0');
    char code = 0;
    if (WordIs(word, "CREATE"))
      code = 'c';
    else if (WordIs(word, "FUNCTION") || WordIs(word, "PROCEDURE") || WordIs(word, "OR") || WordIs(word, "REPLACE"))
      code = static_cast<char>(word[0] | 0x20);
    head_[words_] = code;
    ++words_;
    const char* h = head_;
    routine_ = h[0] == 'c' &&
               (h[1] == 'f' || h[1] == 'p' || (h[1] == 'o' && h[2] == 'r' && (h[3] == 'f' || h[3] == 'p')));
    if (!routine_ && (code == 0 || words_ > 4)) words_ = sizeof head_;  // no routine: the rest is read in runs
  }
  if (!routine_ || parens_ != 0) return;
  if (WordIs(word, "BEGIN"))
    ++bodies_;
  else if (WordIs(word, "CASE") && bodies_ >= 1)
    ++bodies_;
  else if (WordIs(word, "END") && bodies_ > 0)
    --bodies_;
}

// The sqlite3 shell's rule (as sqlite3_complete reads it): in CREATE [TEMP|TEMPORARY]
// TRIGGER, after EXPLAIN too, a ";" ends the statement only after "; END". Its states
// and tokens, in the order of its table; blanks and comments change nothing.
void SqlScanner::LiteWord(std::string_view word) {
  int token = kLiteOther;
  if (WordIs(word, "EXPLAIN"))
    token = kLiteExplain;
  else if (WordIs(word, "CREATE"))
    token = kLiteCreate;
  else if (WordIs(word, "TEMP") || WordIs(word, "TEMPORARY"))
    token = kLiteTemp;
  else if (WordIs(word, "TRIGGER"))
    token = kLiteTrigger;
  else if (WordIs(word, "END"))
    token = kLiteEnd;
  Lite(token);
}

void SqlScanner::Lite(int token) {
  // States: invalid, start, normal, explain, create, trigger, semi, end. Tokens: ";",
  // (blank), other, EXPLAIN, CREATE, TEMP, TRIGGER, END.
  static constexpr uint8_t kNext[8][8] = {
      {1, 0, 2, 3, 4, 2, 2, 2}, {1, 1, 2, 3, 4, 2, 2, 2}, {1, 2, 2, 2, 2, 2, 2, 2}, {1, 3, 3, 2, 4, 2, 2, 2},
      {1, 4, 2, 2, 2, 4, 5, 2}, {6, 5, 5, 5, 5, 5, 5, 5}, {6, 6, 5, 5, 5, 5, 5, 7}, {1, 7, 5, 5, 5, 5, 5, 5},
  };
  lite_ = kNext[lite_][token];
  bodies_ = lite_ == kLiteInTrigger || lite_ == kLiteAfterSemi ? 1 : 0;
  routine_ = lite_ != kLiteNormal;  // in the normal state nothing but a ";" (or a "go" line) changes it
}

// From pos, the run of blanks, names, numbers, parentheses and plain punctuation that Next
// would read changing nothing but the parentheses open, as one: its end, and in textEnd
// the end of its last character that is not a blank (left as it is when there is none).
// Where the reading would change more (the first names of a PostgreSQL statement, which
// may tell a routine, or a name that may be the E of E'...') the run stops, and Next
// reads on.
[[gnu::always_inline]] inline size_t SqlScanner::InertRun(std::string_view text, size_t pos, size_t& textEnd) {
  const bool pg = dialect_ == SqlDialect::PostgreSql, oracle = dialect_ == SqlDialect::Oracle,
             sqlite = dialect_ == SqlDialect::Sqlite;
  if (InQuoteOrComment() || (ReadsHeads(dialect_) && (words_ < sizeof head_ || routine_))) return pos;
  const auto& start = kStart[static_cast<size_t>(dialect_)];
  const size_t n = text.size();
  size_t e = pos;
  while (e < n) {
    const auto b = static_cast<unsigned char>(text[e]);
    switch (start[b]) {
      case kBlankByte:
        ++e;
        break;
      case kPlainByte:
        textEnd = ++e;
        break;
      case kNameByte:
        // What may be E'...', q'...', nq'...' or a "go" line is read by Next.
        if ((pg && (b | 0x20) == 'e') || (oracle && ((b | 0x20) == 'q' || (b | 0x20) == 'n')) ||
            (sqlite && (b | 0x20) == 'g'))
          return e;
        [[fallthrough]];
      case kDigitByte:
        textEnd = e = WordEnd(text, e);
        break;
      default:
        if (!pg || (b != '(' && b != ')')) return e;
        if (b == '(')
          ++parens_;
        else if (parens_ > 0)
          --parens_;
        textEnd = ++e;
    }
  }
  return e;
}

// The statement cutting below, with the scanner's reading inlined.
struct StatementCutting {
  [[gnu::always_inline]] static SqlScanner::Piece Read(SqlScanner& s, std::string_view text, size_t pos, size_t& end) {
    return s.Read(text, pos, end);
  }
  [[gnu::always_inline]] static size_t InertRun(SqlScanner& s, std::string_view text, size_t pos, size_t& textEnd) {
    return s.InertRun(text, pos, textEnd);
  }
};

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
    if (has) {
      // Within a statement most of the text changes nothing: it is passed over in runs.
      pos = StatementCutting::InertRun(scanner, text, pos, current.end);
      if (pos >= text.size()) break;
    }
    const Piece piece = StatementCutting::Read(scanner, text, pos, end);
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
    if (t.piece == Piece::Other && t.text == "()") {
      t = next();
    } else if (t.piece == Piece::Other && t.text == "(") {
      if (t = next(); t.piece != Piece::Other || t.text != ")") return false;
      t = next();
    }
  }
  if (word(t, "AGGREGATE")) t = next();
  return word(t, "PROCEDURE") || word(t, "FUNCTION") || word(t, "TRIGGER") || word(t, "EVENT");
}

// MariaDB's compound statement outside a stored program: BEGIN NOT ATOMIC.
bool IsCompoundStatement(std::string_view text, const StatementSpan& first) {
  SqlScanner scanner(SqlDialect::MySql);
  const char* const words[] = {"BEGIN", "NOT", "ATOMIC"};
  size_t pos = first.begin, matched = 0;
  while (pos < first.end && matched < std::size(words)) {
    size_t end;
    const SqlScanner::Piece piece = scanner.Next(text, pos, end);
    if (piece == SqlScanner::Piece::Word) {
      if (!WordIs(text.substr(pos, end - pos), words[matched])) return false;
      ++matched;
    } else if (piece != SqlScanner::Piece::Blank && piece != SqlScanner::Piece::Comment &&
               piece != SqlScanner::Piece::LineComment) {
      return false;
    }
    pos = end;
  }
  return matched == std::size(words);
}

// The statement of a MySQL stored program or compound statement: the index of the span
// whose ";" falls outside every block of its body, as the server parses it (BEGIN, CASE,
// LOOP, WHILE; IF, REPEAT and FOR where a statement starts; each closed by END and the
// word after it); the last span when none does.
size_t CompoundLastSpan(std::string_view text, const std::vector<StatementSpan>& spans) {
  using Piece = SqlScanner::Piece;
  SqlScanner scanner(SqlDialect::MySql);
  int blocks = 0, parens = 0;
  bool start = false;     // a statement may start at the next word
  bool afterEnd = false;  // the word before was END
  std::string_view before;  // the word before, if the piece before was one
  for (size_t pos = spans.front().begin, end = 0; pos < text.size(); pos = end) {
    const Piece piece = scanner.Next(text, pos, end);
    const std::string_view t = text.substr(pos, end - pos);
    if (piece == Piece::Blank || piece == Piece::Comment || piece == Piece::LineComment || piece == Piece::Hint ||
        piece == Piece::KeptComment)
      continue;
    const std::string_view previous = before;
    before = {};
    if (piece == Piece::Semicolon) {
      if (blocks == 0) {
        for (size_t k = 0; k < spans.size(); ++k)
          if (spans[k].terminator == pos) return k;
        break;
      }
      scanner.StartStatement();
      start = true;
      afterEnd = false;
      parens = 0;
      continue;
    }
    if (piece != Piece::Word) {
      // A label's ":", the ")" that closes a routine's parameters or its type's length,
      // COMMENT '...': a body may start after them.
      bool closed = false;
      if (piece == Piece::Other)
        for (char ch : t) {
          if (ch == '(') ++parens;
          if (ch == ')' && parens > 0) closed = --parens == 0;
        }
      start = (piece == Piece::Other && (t == ":" || (closed && t.back() == ')'))) ||
              (piece == Piece::Quoted && parens == 0 && WordIs(previous, "COMMENT"));
      afterEnd = false;
      continue;
    }
    before = t;
    auto is = [&](std::string_view upper) { return WordIs(t, upper); };
    if (afterEnd) {
      afterEnd = false;
      if (is("IF") || is("CASE") || is("LOOP") || is("WHILE") || is("REPEAT") || is("FOR")) {
        start = false;
        continue;
      }
    }
    bool next = false;
    if (is("BEGIN") || is("LOOP")) {
      ++blocks;
      next = true;
    } else if (is("CASE") || is("WHILE")) {
      ++blocks;
    } else if (is("IF") || is("REPEAT") || is("FOR")) {
      // Elsewhere a function (IF(), REPEAT()) or a clause (IF EXISTS, FOR UPDATE, FOR EACH ROW).
      if (start) {
        ++blocks;
        next = is("REPEAT");
      }
    } else if (is("END")) {
      if (blocks > 0) --blocks;
      afterEnd = true;
    } else if (is("THEN") || is("ELSE") || is("DO") || is("ATOMIC")) {
      next = true;
    } else if (parens == 0) {
      // The last words of a routine's head: its characteristics, its type, its trigger's
      // FOR EACH ROW [FOLLOWS|PRECEDES name].
      next = is("ROW") || is("DETERMINISTIC") || is("SQL") || is("DATA") || is("DEFINER") || is("INVOKER") ||
             is("UNSIGNED") || is("SIGNED") || is("ZEROFILL") || WordIs(previous, "RETURNS") ||
             WordIs(previous, "CHARSET") || WordIs(previous, "COLLATE") || WordIs(previous, "FOLLOWS") ||
             WordIs(previous, "PRECEDES");
    }
    start = next;
  }
  return spans.size() - 1;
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
      shape.firstWord = AnsiString(1, '(');
    if (dialect == SqlDialect::MySql && cut.spans.size() > 1 &&
        (IsStoredProgram(sql, first) || IsCompoundStatement(sql, first))) {
      // Its body's ";" end nothing to the server, which is given the whole text.
      const size_t last = CompoundLastSpan(sql, cut.spans);
      shape.end = cut.spans[last].end;
      shape.terminator = cut.spans[last].terminator;
      shape.more = last + 1 < cut.spans.size();
    } else {
      shape.end = first.end;
      shape.terminator = first.terminator;
      shape.more = cut.spans.size() > 1;
    }
  }
  shape.single = !shape.more && !shape.open;
  return shape;
}

bool HoldsWord(std::string_view sql, SqlDialect dialect, std::string_view word) {
  SqlScanner scanner(dialect);
  for (size_t pos = 0, end = 0; pos < sql.size(); pos = end) {
    const SqlScanner::Piece piece = scanner.Next(sql, pos, end);
    if (piece == SqlScanner::Piece::Word && end - pos == word.size() &&
        SameText(AnsiString(sql.substr(pos, end - pos)), AnsiString(word)))
      return true;
  }
  return false;
}

Ending EndingOf(std::string_view sql) {
  using Piece = SqlScanner::Piece;
  SqlScanner scanner(SqlDialect::PostgreSql);
  std::vector<AnsiString> words;
  for (size_t pos = 0, end = 0; pos < sql.size() && words.size() < 3; pos = end) {
    const Piece piece = scanner.Next(sql, pos, end);
    if (piece == Piece::Blank || piece == Piece::Comment || piece == Piece::LineComment) continue;
    if (piece != Piece::Word) break;
    words.push_back(UpperCase(AnsiString(sql.substr(pos, end - pos))));
  }
  if (words.empty()) return Ending::kNone;
  size_t k = 1;
  if (k < words.size() && (words[k] == "WORK" || words[k] == "TRANSACTION")) ++k;
  if (k < words.size() && (words[k] == "TO" || words[k] == "PREPARED")) return Ending::kNone;
  if (words[0] == "COMMIT" || words[0] == "END") return Ending::kCommit;
  if (words[0] == "ROLLBACK" || words[0] == "ABORT") return Ending::kRollback;
  return Ending::kNone;
}

}  // namespace qm::db
