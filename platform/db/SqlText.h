#pragma once
// Where a statement ends in SQL text, one rule per kind of database, read as its server
// and its command-line client read the text: the statement-file cutter, the statement
// analyser, the main window, the scheduled jobs and the driver layer (before it wraps a
// statement in one of its own) all cut by it.
//
// Text is CP932: a lead byte and the byte after it are one character, whatever that byte
// is (as the conversion for the server reads them), so no trail byte is ever a quote, a
// backslash or a ";".
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/rtl/AnsiString.h"

namespace qm::db {

enum class SqlDialect {
  // '...' and "..." with a doubled quote inside, -- line comments, nested /* */ comments.
  Generic,
  // As psql and the server: '...' (a backslash is text), E'...' with backslash escapes,
  // "...", $tag$...$tag$ (a "$" inside a name, after a double-byte character too, opens
  // none), -- comments, nested /* */ comments; a ";" inside parentheses or inside the
  // BEGIN ... END body of CREATE [OR REPLACE] FUNCTION/PROCEDURE ends nothing.
  PostgreSql,
  // As the mysql client and the server: names that may begin with "$", '...' and "..."
  // with backslash escapes, `...`, "#" comments, "--" comments only before a blank or a
  // control character, /* */ that do not nest; /*! */ and /*M! */ are statement text (a
  // ";" in them ends the statement, as the client cuts), /*+ */ a hint.
  MySql,
  // As sqlplus: '...' and "..." with a doubled quote inside, q'X...X' and nq'X...X' (X any
  // character but a blank; [] {} () <> in pairs), -- comments, /* */ that do not nest, a
  // REM[ARK] line before a statement. A PL/SQL unit (DECLARE or BEGIN block, one with a
  // <<label>> first, WITH FUNCTION/PROCEDURE, CREATE [OR REPLACE] [EDITIONABLE|
  // NONEDITIONABLE] PROCEDURE/FUNCTION/PACKAGE/TRIGGER/TYPE, CREATE [OR REPLACE] [AND
  // RESOLVE|COMPILE] [NOFORCE] JAVA) holds its ";" and runs to a line holding only "/" (which
  // runs it) or "." (which ends it unrun), or to the end of the text; such a line ends any statement.
  Oracle,
  // As the sqlite3 shell: '...', "...", `...` with a doubled quote inside, [...], -- comments,
  // /* */ that do not nest (one left open runs to the end of the text); in CREATE
  // [TEMP|TEMPORARY] TRIGGER a ";" ends the statement only after "; END"; a line holding
  // only "go" or "/" ends a statement where a ";" would.
  Sqlite,
};

// The bytes of SQL text as SqlScanner reads them.
namespace scan {

constexpr bool IsBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool IsLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
// A letter, "_" or any byte of a double-byte or half-width character: a name may start with it.
constexpr bool IsNameStart(unsigned char c) { return c == '_' || IsLetter(c) || c >= 0x80; }

// What a byte starts outside quotes and comments, by dialect: a run of blanks, a name, a
// number, a run of punctuation that changes nothing, or something to look at.
enum : uint8_t { kBlankByte, kNameByte, kDigitByte, kPlainByte, kSpecialByte };

constexpr std::array<uint8_t, 256> StartClasses(SqlDialect d) {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    const auto b = static_cast<unsigned char>(i);
    uint8_t k = kPlainByte;
    if (IsBlank(b))
      k = kBlankByte;
    else if (IsDigit(b))
      k = kDigitByte;
    else if (IsNameStart(b) || (d == SqlDialect::MySql && b == '$'))
      k = kNameByte;
    else if (b == '\'' || b == '"' || b == '/' || b == '-' || b == ';')
      k = kSpecialByte;
    else if (d == SqlDialect::PostgreSql && (b == '$' || b == '(' || b == ')'))
      k = kSpecialByte;
    else if (d == SqlDialect::MySql && (b == '`' || b == '#' || b == '*' || b == '\\'))
      k = kSpecialByte;
    else if (d == SqlDialect::Oracle && b == '.')
      k = kSpecialByte;
    else if (d == SqlDialect::Sqlite && (b == '[' || b == '`'))
      k = kSpecialByte;
    t[b] = k;
  }
  return t;
}

// The bytes a name goes on with (a lead byte takes the byte after it).
constexpr std::array<bool, 256> NameParts(SqlDialect d) {
  std::array<bool, 256> t{};
  for (int i = 0; i < 256; ++i) {
    const auto b = static_cast<unsigned char>(i);
    const bool generic = d != SqlDialect::PostgreSql && d != SqlDialect::MySql;
    t[b] = IsNameStart(b) || IsDigit(b) || b == '$' || (generic && (b == '#' || b == '@'));
  }
  return t;
}

// By SqlDialect, in its order.
inline constexpr std::array<std::array<uint8_t, 256>, 5> kStart = {
    StartClasses(SqlDialect::Generic), StartClasses(SqlDialect::PostgreSql), StartClasses(SqlDialect::MySql),
    StartClasses(SqlDialect::Oracle), StartClasses(SqlDialect::Sqlite)};
inline constexpr std::array<std::array<bool, 256>, 5> kNamePart = {
    NameParts(SqlDialect::Generic), NameParts(SqlDialect::PostgreSql), NameParts(SqlDialect::MySql),
    NameParts(SqlDialect::Oracle), NameParts(SqlDialect::Sqlite)};

}  // namespace scan

// Reads text one piece at a time. What is open at the end of one call (a quote, a
// comment, parentheses, a routine's body) goes on in the next, so text may come in lines.
class SqlScanner {
 public:
  enum class Piece {
    Blank,        // blanks, tabs and line breaks
    Word,         // a name, a keyword or a number
    Quoted,       // a quoted text or name, a dollar-quoted body; or the part of one in this text
    Comment,      // a block comment, or its part in this text
    LineComment,  // a line comment, up to the line break (PostgreSQL: a CR too) or the end of the text
    Hint,         // MySQL: /*+ ... */, a comment that a server reading hints reads
    KeptComment,  // MySQL: "/*!" or "/*M!" opening an executable comment, or the "*/" closing it
    Semicolon,    // what ends the statement: a ";", or a line that does (Oracle's "/" and ".", SQLite's "go" and "/")
    Other,        // any other character, or a run of punctuation that changes nothing
  };

  explicit SqlScanner(SqlDialect dialect) : dialect_(dialect) { StartStatement(); }

  // The piece of text that starts at pos (pos < text.size()); end is set after it. A line
  // comment ends before a line break; a quote or comment not closed in text stays open.
  inline Piece Next(std::string_view text, size_t pos, size_t& end);

  // Inside a quote or a comment (a hint too, not an executable comment) left open.
  bool InQuoteOrComment() const { return quote_ != Quote::None || depth_ > 0; }
  bool InQuote() const { return quote_ != Quote::None; }
  bool InHint() const { return depth_ > 0 && hint_; }
  // Inside an executable comment (MySQL).
  bool InExecutableComment() const { return executable_; }
  // Where a ";" (or another delimiter of the client) ends the statement.
  bool AtStatementLevel() const { return !InQuoteOrComment() && parens_ == 0 && bodies_ == 0; }
  // A statement begins: the parentheses, routine bodies, executable comment and first
  // words of the one before are forgotten.
  void StartStatement();
  // PostgreSQL: psql's "\;" puts a ";" into the statement, after which the first names
  // are read again (whether they begin a routine); what is open stays open.
  void RestartHead() { words_ = 0; routine_ = false; }

 private:
  enum class Quote { None, Plain, Escaped, Dollar, Bracket, Alternative };
  // The sqlite3 shell's states and tokens (see Lite).
  enum : uint8_t { kLiteStart = 1, kLiteNormal = 2, kLiteInTrigger = 5, kLiteAfterSemi = 6 };
  enum : uint8_t { kLiteSemi = 0, kLiteOther = 2, kLiteExplain, kLiteCreate, kLiteTemp, kLiteTrigger, kLiteEnd };
  friend struct StatementCutting;  // reads the text with Read inlined
  inline Piece Read(std::string_view text, size_t pos, size_t& end);
  Piece ReadPiece(std::string_view text, size_t pos, size_t& end);  // Read, called
  inline size_t InertRun(std::string_view text, size_t pos, size_t& textEnd);
  Piece Special(std::string_view text, size_t pos, size_t& end);
  size_t InQuote(std::string_view text, size_t pos);
  size_t InComment(std::string_view text, size_t pos);
  inline size_t WordEnd(std::string_view text, size_t pos) const;
  size_t DollarTagEnd(std::string_view text, size_t pos) const;
  bool LineCommentAt(std::string_view text, size_t pos) const;
  Piece OwnWord(std::string_view text, size_t pos, size_t& end);
  void Began();
  void RoutineWord(std::string_view word);
  void OracleWord(std::string_view word);
  void LiteWord(std::string_view word);
  void Lite(int token);

  SqlDialect dialect_;
  Quote quote_ = Quote::None;
  char close_ = 0;      // the closing quote character
  AnsiString tag_;      // the open $tag$
  int depth_ = 0;       // block comments open
  bool hint_ = false;   // the open comment is a hint
  bool executable_ = false;
  int parens_ = 0;      // PostgreSQL: parentheses open
  int bodies_ = 0;      // BEGIN (and CASE) of a routine's body open; Oracle: 1 in a PL/SQL unit;
                        // SQLite: 1 in a trigger's body
  size_t words_ = 0;    // names read since the statement began, up to eight (PostgreSQL, Oracle)
  char head_[8] = {};   // what the first names are, where they may tell a routine
  bool routine_ = false;  // they begin a routine whose body holds ";" (SQLite: the shell's state matters)
  bool begun_ = false;  // the statement has text (Oracle's REM and <<label>> come before any)
  uint8_t lite_ = kLiteStart;  // the sqlite3 shell's state
};

// Most pieces are runs of blanks, names and punctuation that changes nothing: where
// reading one changes nothing but that the statement has text, it is read here without
// a call (as Read reads it); the rest by Read.
inline SqlScanner::Piece SqlScanner::Next(std::string_view text, size_t pos, size_t& end) {
  if (quote_ != Quote::None || depth_ > 0) return ReadPiece(text, pos, end);
  const auto& start = scan::kStart[static_cast<size_t>(dialect_)];
  const size_t n = text.size();
  const unsigned char c = static_cast<unsigned char>(text[pos]);
  const uint8_t k = start[c];
  // Oracle's and SQLite's words and punctuation may change what the statement is.
  const bool plainDialect = dialect_ == SqlDialect::PostgreSql || dialect_ == SqlDialect::MySql ||
                            dialect_ == SqlDialect::Generic;
  if (k == scan::kBlankByte || (k == scan::kPlainByte && plainDialect)) {
    end = pos + 1;
    while (end < n && start[static_cast<unsigned char>(text[end])] == k) ++end;
    if (k == scan::kBlankByte) return Piece::Blank;
    begun_ = true;
    return Piece::Other;
  }
  // PostgreSQL's brackets are counted (a ";" inside them ends nothing).
  if (dialect_ == SqlDialect::PostgreSql && (c == '(' || c == ')')) {
    if (c == '(') ++parens_;
    else if (parens_ > 0) --parens_;
    end = pos + 1;
    begun_ = true;
    return Piece::Other;
  }
  // PostgreSQL: a name may begin a routine until the first names tell it does not; E'
  // opens a quote.
  if ((k == scan::kNameByte || k == scan::kDigitByte) && plainDialect &&
      (dialect_ != SqlDialect::PostgreSql || (words_ >= sizeof head_ && !routine_))) {
    end = WordEnd(text, pos);
    if (dialect_ == SqlDialect::PostgreSql && end == pos + 1 && (c | 0x20) == 'e' && end < n && text[end] == '\'')
      return ReadPiece(text, pos, end);
    begun_ = true;
    return Piece::Word;
  }
  return ReadPiece(text, pos, end);
}

[[gnu::always_inline]] inline size_t SqlScanner::WordEnd(std::string_view text, size_t pos) const {
  const size_t n = text.size();
  size_t e = pos;
  if (dialect_ == SqlDialect::PostgreSql && scan::IsDigit(static_cast<unsigned char>(text[pos]))) {
    // A number: digits, a point, an exponent. A "$" after it may open a dollar quote.
    while (e < n && (scan::IsDigit(static_cast<unsigned char>(text[e])) || text[e] == '.')) ++e;
    if (e < n && (text[e] | 0x20) == 'e') {
      ++e;
      if (e + 1 < n && (text[e] == '+' || text[e] == '-') && scan::IsDigit(static_cast<unsigned char>(text[e + 1]))) ++e;
      while (e < n && scan::IsDigit(static_cast<unsigned char>(text[e]))) ++e;
    }
    return e;
  }
  const auto& part = scan::kNamePart[static_cast<size_t>(dialect_)];
  while (e < n) {
    const auto b = static_cast<unsigned char>(text[e]);
    if (!part[b]) break;
    e += qm::rtl::IsLeadByte(b) && e + 1 < n ? 2 : 1;
  }
  return e;
}


// A server's version as a versioned comment writes it (10.11.19 is 101119): MariaDB's
// are 100000 and over (from 10.0), MySQL's below. This one, or 0 and less, where the
// server's is not known.
constexpr long kUnknownServerVersion = 999999;

// Whether the server runs the text of a versioned comment: its opening mark is "/*M!"
// (maria) or "/*!", digits its version's (five, or six where a sixth follows; none where
// fewer stand there). A MariaDB server runs those up to its version but a MySQL version
// from 5.7 to 9.99 (those only as "/*M!"); a MySQL server runs "/*!" up to its version,
// and "/*M!" is a comment to it. Where the version is not known, every one is run.
bool KeptByServer(bool maria, std::string_view digits, long serverVersion);
// Where a versioned comment the server skips ends: from pos (after its digits), at its
// "*/", past one comment nested in it where nested is 1.
size_t SkippedCommentEnd(std::string_view sql, size_t pos, int nested);

// ASCII case-insensitive equality of a word with an upper-case one.
inline bool WordIs(std::string_view w, std::string_view upper) {
  if (w.size() != upper.size()) return false;
  for (size_t i = 0; i < w.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(w[i]);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
    if (c != static_cast<unsigned char>(upper[i])) return false;
  }
  return true;
}
// Nothing but blanks and control characters.
bool IsBlankText(std::string_view text);

// One statement of a text: its first and last characters that are neither blanks nor
// comments, and the ";" that ends it (npos for the text after the last one).
struct StatementSpan {
  size_t begin = 0;
  size_t end = 0;
  size_t terminator = std::string_view::npos;
};

// The statements of text as the dialect's command-line client sends them one by one, by
// the rule of the dialect's scanner (the mysql client's "--" before a statement's text is
// the statement-file cutter's). Nothing but blanks, comments and ";" is no statement.
std::vector<StatementSpan> CutStatements(std::string_view text, SqlDialect dialect);

struct StatementShape {
  // The first word of the first statement, upper-cased ("" when it starts otherwise,
  // "(" for a parenthesised query).
  AnsiString firstWord;
  // The end of the first statement's text, without the blanks, comments and ";" after it.
  size_t end = 0;
  // The ";" that ends the first statement; npos when none does.
  size_t terminator = std::string_view::npos;
  // Another statement follows the first: text other than blanks, comments and ";".
  bool more = false;
  // A quote or comment is left open at the end of the text.
  bool open = false;
  // One statement and nothing left open.
  bool single = true;
};

// The first statement of text as its server is given it whole (the SQL pane, a job's
// statement, a statement the layer wraps). On MySQL a stored program's definition
// (CREATE [OR REPLACE] [DEFINER = ...] [AGGREGATE] PROCEDURE|FUNCTION|TRIGGER|EVENT)
// and a compound statement (BEGIN NOT ATOMIC ... END) are one statement to the server,
// their bodies' ";" included: the statement runs to the first ";" outside its body's
// blocks (BEGIN, IF, CASE, LOOP, WHILE, REPEAT, FOR ... END), or to the end of the text
// when none closes them.
StatementShape ShapeOfStatement(std::string_view sql, SqlDialect dialect);

// Whether text holds the word (a name or keyword, compared without case) outside its
// quotes and comments; the text of MySQL's executable comments counts.
bool HoldsWord(std::string_view sql, SqlDialect dialect, std::string_view word);

// What a statement does to the transaction open before it, by its first words as
// PostgreSQL and SQLite read them: COMMIT (END) keeps its work, ROLLBACK (ABORT) drops
// it; ROLLBACK TO a savepoint and the PREPARED forms end none.
enum class Ending { kNone, kCommit, kRollback };
Ending EndingOf(std::string_view sql);

}  // namespace qm::db
