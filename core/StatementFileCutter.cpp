#include "core/StatementFileCutter.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/rtl/SysUtils.h"

namespace qm::core {

namespace {

using qm::db::IsBlankText;
using qm::db::WordIs;

std::string_view SkipBlanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= 0x20) ++i;
  return s.substr(i);
}

// The first blank-separated word of s (s starts at a non-blank) and what follows it.
std::string_view FirstWord(std::string_view s, std::string_view* rest) {
  size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) > 0x20) ++i;
  if (rest) *rest = SkipBlanks(s.substr(i));
  return s.substr(0, i);
}

// The mariadb client's own commands (as its "help" lists them): name, one-letter form
// after "\", takes an argument.
struct ClientCommandName {
  std::string_view name;
  char letter;
  bool takesArgument;
};
constexpr ClientCommandName kMySqlCommands[] = {
    {"?", '?', true},          {"CLEAR", 'c', false},     {"CONNECT", 'r', true}, {"DELIMITER", 'd', true},
    {"EDIT", 'e', false},      {"EGO", 'G', false},       {"EXIT", 'q', false},   {"GO", 'g', false},
    {"HELP", 'h', true},       {"NOPAGER", 'n', false},   {"NOTEE", 't', false},  {"NOWARNING", 'w', false},
    {"PAGER", 'P', true},      {"PRINT", 'p', false},     {"PROMPT", 'R', true},  {"QUIT", 'q', false},
    {"REHASH", '#', false},    {"SANDBOX", '-', false},   {"SOURCE", '.', true},  {"STATUS", 's', false},
    {"SYSTEM", '!', true},     {"TEE", 'T', true},        {"USE", 'u', true},     {"WARNINGS", 'W', false},
    {"CHARSET", 'C', true},
};

const ClientCommandName* MySqlCommandNamed(std::string_view word) {
  for (const auto& c : kMySqlCommands)
    if (WordIs(word, c.name)) return &c;
  return nullptr;
}

const ClientCommandName* MySqlCommandLettered(char letter) {
  for (const auto& c : kMySqlCommands)
    if (c.letter == letter) return &c;
  return nullptr;
}

// A blank to the mariadb client where it reads its commands: a space, a tab, a line
// break, a form feed or a vertical tab.
bool IsClientBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

size_t CharEndAt(std::string_view s, size_t p) {
  return qm::rtl::IsLeadByte(static_cast<unsigned char>(s[p])) && p + 1 < s.size() ? p + 2 : p + 1;
}

// The argument of a mariadb client command (DELIMITER's delimiter), as the client reads
// it from what follows the command's name: after blanks, the text up to the next space (a
// tab or a CR is part of it), or in quotes ('', "", ``) up to the closing one; a backslash
// is taken away and the character after it kept (an escaped space or quote ends nothing).
// False where there is none: nothing, or a quote that never closes.
bool ClientArgument(std::string_view args, AnsiString* out) {
  size_t i = 0;
  while (i < args.size() && IsClientBlank(args[i])) ++i;
  char quote = 0;
  if (i < args.size() && (args[i] == '\'' || args[i] == '"' || args[i] == '`')) quote = args[i++];
  const size_t start = i;
  AnsiString word;
  bool closed = quote == 0;
  while (i < args.size()) {
    if (args[i] == '\\' && i + 1 < args.size()) {
      ++i;  // the character after it, whatever it is
    } else if (args[i] == (quote ? quote : ' ')) {
      closed = true;
      break;
    }
    const size_t e = CharEndAt(args, i);
    word.append(args.substr(i, e - i));
    i = e;
  }
  if (!closed || i == start) return false;
  *out = std::move(word);
  return true;
}

// A mariadb client command named by the word that starts s (after blanks), as the client
// finds one: the name ends at a space or a tab (a CR is part of it); what follows it,
// after blanks, is its argument, which only a command taking one may have, and which must
// read as one (ClientArgument). Null for none: the text is a statement's.
const ClientCommandName* MySqlNamedCommand(std::string_view s, std::string_view* args) {
  size_t i = 0;
  while (i < s.size() && IsClientBlank(s[i])) ++i;
  s.remove_prefix(i);
  const size_t nameEnd = std::min(s.find_first_of(" \t"), s.size());
  size_t a = nameEnd;
  while (a < s.size() && IsClientBlank(s[a])) ++a;
  *args = s.substr(a);
  const ClientCommandName* cmd = MySqlCommandNamed(s.substr(0, nameEnd));
  if (!cmd || args->empty()) return cmd;
  AnsiString argument;
  return cmd->takesArgument && ClientArgument(*args, &argument) ? cmd : nullptr;
}

// COPY ... FROM STDIN: the data follow in the file. Of statements psql's "\\;" joined,
// any one.
bool IsCopyFromStdin(std::string_view text) {
  using Piece = qm::db::SqlScanner::Piece;
  qm::db::SqlScanner scanner(SqlDialect::PostgreSql);
  std::vector<std::string_view> words;
  bool other = false;  // the statement starts otherwise than with a word
  auto copies = [&] {
    if (other || words.empty() || !WordIs(words[0], "COPY")) return false;
    for (size_t i = 1; i + 1 < words.size(); ++i)
      if (WordIs(words[i], "FROM") && WordIs(words[i + 1], "STDIN")) return true;
    return false;
  };
  for (size_t pos = 0, end = 0; pos < text.size(); pos = end) {
    const Piece piece = scanner.Next(text, pos, end);
    if (piece == Piece::Semicolon) {
      if (copies()) return true;
      words.clear();
      other = false;
      scanner.StartStatement();
    } else if (piece == Piece::Word) {
      if (words.size() < 64) words.push_back(text.substr(pos, end - pos));
    } else if (words.empty() && piece != Piece::Blank && piece != Piece::Comment && piece != Piece::LineComment) {
      other = true;
    }
  }
  return copies();
}

class Cutter {
 public:
  Cutter(const AnsiString& lineBreak, SqlDialect dialect)
      : lineBreak_(lineBreak), dialect_(dialect), scanner_(dialect) {}

  void Line(std::string_view line, int lineNo) {
    ReadLine(line, lineNo);
    // The sqlite3 shell hands the engine what it has read once a line ends a statement
    // outside quotes and comments.
    if (dialect_ == SqlDialect::Sqlite && groupUsed_ && !hasText_ && !scanner_.InQuoteOrComment()) {
      ++group_;
      groupUsed_ = false;
    }
  }

  void ReadLine(std::string_view line, int lineNo) {
    using Piece = qm::db::SqlScanner::Piece;
    lineNo_ = lineNo;
    lineAdded_ = false;
    if (quit_) return;
    if (copy_) {
      // psql sends these lines as the data of the COPY before them.
      if (line == "\\." || line == "\\.\r")
        copy_ = false;
      else
        ++out_[copyAt_].dataLines;
      return;
    }
    if (dialect_ == SqlDialect::MySql && AtStatementStart() && MySqlLineCommand(line)) return;
    if (dialect_ == SqlDialect::Sqlite && AtStatementStart() && !line.empty() && (line[0] == '.' || line[0] == '#')) {
      // The sqlite3 shell's own line: a dot-command, or a "#" line it passes over.
      if (line[0] == '.') SqliteDotCommand(line);
      return;
    }
    const size_t n = line.size();
    size_t pos = 0, piece = 0, opened = std::string_view::npos;  // where a comment opened on the line
    bool owedBreak = false;  // psql: the line break before the line was taken back
    // The mariadb client adds no line break after a line whose text since the last
    // statement or command on it begins with "delimiter" (the way it tells a DELIMITER
    // line), outside quotes and comments.
    size_t pending = 0;
    bool pendingStarts = !hasText_;  // it starts a statement: blanks before it are dropped
    auto lineEnd = [&] {
      if (dialect_ == SqlDialect::MySql) {
        std::string_view text = line.substr(std::min(pending, n));
        if (pendingStarts)
          while (!text.empty() && IsClientBlank(text[0])) text.remove_prefix(1);
        if (text.size() >= 9 && WordIs(text.substr(0, 9), "DELIMITER")) return;
      }
      Break();
    };
    while (pos < n) {
      auto at = [&](std::string_view s) { return line.compare(pos, s.size(), s) == 0; };
      if (scanner_.AtStatementLevel() && at(delimiter_)) {
        Add(line.substr(piece, pos - piece));
        pos += delimiter_.size();  // before Complete, which may change the delimiter
        Complete();
        piece = pending = pos;
        pendingStarts = true;
        if (quit_) return;  // COPY's data start on the next line, after the rest of this one
        continue;
      }
      const bool inText = !scanner_.InQuoteOrComment();
      if (inText && dialect_ == SqlDialect::MySql && !hasText_ && line.compare(pos, 2, "--") == 0 &&
          !scanner_.InExecutableComment() && IsBlankText(line.substr(piece, pos - piece))) {
        // Before a statement's first text the client takes "--" for a comment, whatever
        // follows it ("---", "--x").
        return;
      }
      if (inText && line[pos] == '\\' && dialect_ == SqlDialect::PostgreSql) {
        Add(line.substr(piece, pos - piece));
        if (pos + 1 < n && (line[pos + 1] == ';' || line[pos + 1] == ':')) {
          // psql puts a plain ";" or ":" into the statement, which goes on.
          Append(line.substr(pos + 1, 1));
          if (line[pos + 1] == ';') scanner_.RestartHead();
          if (line[pos + 1] == ':') escapedColon_ = true;
          pos = piece = pos + 2;
          continue;
        }
        const AnsiString& run = current_.runText;
        if (!lineAdded_ && hasText_ && !lineBreak_.empty() && run.size() >= lineBreak_.size() &&
            run.compare(run.size() - lineBreak_.size(), lineBreak_.size(), lineBreak_) == 0) {
          // psql takes back the line break before a line that starts with a command: what
          // the line adds after it follows the statement directly.
          DropLineBreak();
          owedBreak = true;
        }
        pos = ReadPsqlCommand(line, pos);
        if (quit_) return;
        if (pos == std::string_view::npos) {
          if (hasText_ && (lineAdded_ || owedBreak)) Break();
          return;
        }
        piece = pos;
        continue;
      }
      if (inText && line[pos] == '\\' && dialect_ == SqlDialect::MySql && pos + 1 < n && line[pos + 1] != 'N') {
        Add(line.substr(piece, pos - piece));
        pos = MySqlBackslashCommand(line, pos);
        if (quit_) return;
        pending = pos;
        pendingStarts = !hasText_;
        if (pos >= n) {
          if (hasText_ && lineAdded_) lineEnd();
          return;
        }
        piece = pos;
        continue;
      }
      size_t end;
      const Piece kind = scanner_.Next(line, pos, end);
      if (kind == Piece::Semicolon && line[pos] != ';') {
        // A line that ends the statement, which ends with the line before: sqlplus's "/"
        // (which runs it, or the one a "." line kept) and "." (which keeps it unrun), the
        // sqlite3 shell's "go" and "/".
        DropLineBreak();
        pos = piece = end;
        if (line[end - 1] == '.') {
          if (hasText_) current_.kind = CutKind::Unsent;
        } else if (!hasText_ && !out_.empty() && out_.back().kind == CutKind::Unsent && kept_) {
          out_.back().kind = CutKind::Sql;
        }
        Complete();
        kept_ = !out_.empty() && out_.back().kind == CutKind::Unsent;
        continue;
      }
      if (kind == Piece::Comment || kind == Piece::Hint) {
        // The mariadb client drops a hint as it drops any comment.
        if (inText) {
          Add(line.substr(piece, pos - piece));  // the text before it
          opened = pos;
        }
        if (!scanner_.InQuoteOrComment()) {
          piece = end;  // closed: the text goes on after it, a blank in its place
          gap_ = true;
          commented_ = true;
        }
      } else if (kind == Piece::LineComment) {
        Add(line.substr(piece, pos - piece));
        if (end < n) {
          // PostgreSQL: a CR ended it, the line goes on.
          pos = piece = end;
          gap_ = true;
          continue;
        }
        if (hasText_) lineEnd();
        return;
      } else if ((kind == Piece::Word || kind == Piece::Other) && dialect_ == SqlDialect::MySql) {
        // The client looks for its delimiter at every character (END$$ ends at $$).
        for (size_t k = CharEnd(line, pos); k < end; k = CharEnd(line, k))
          if (line.compare(k, delimiter_.size(), delimiter_) == 0) {
            end = k;
            break;
          }
      }
      pos = end;
    }
    const std::string_view rest = line.substr(piece);
    if (scanner_.InQuote()) {
      // The quoted text goes on: every byte of it counts.
      Append(rest);
      Break();
    } else if (scanner_.InQuoteOrComment()) {
      // A comment goes on: kept as written, for a file that ends in it.
      if (opened != std::string_view::npos) {
        openComment_ = AnsiString(line.substr(opened));
        commentLine_ = lineNo_;
      } else {
        openComment_ += lineBreak_;
        openComment_.append(line);
      }
      return;
    } else if (!IsBlankText(rest)) {
      Add(rest);
      lineEnd();
    } else if (hasText_) {
      lineEnd();
    }
  }

  std::vector<CutStatement> Finish() {
    if (!quit_ && !copy_ && scanner_.InQuoteOrComment() && !scanner_.InQuote()) {
      // The file ends in a comment. psql sends the statement with it (the server refuses
      // it); the other clients drop the text from the comment on, statements too.
      if (!hasText_) current_.firstLine = commentLine_;
      hasText_ = true;
      current_.runText += openComment_;
      current_.displayText += ReplaceLineBreaks(openComment_);
      current_.terminated = false;
      if (dialect_ != SqlDialect::PostgreSql) {
        current_.kind = CutKind::UnclosedComment;
        current_.commentLine = commentLine_;
        out_.push_back(std::move(current_));
        return std::move(out_);
      }
    }
    if (hasText_) {
      current_.terminated = false;
      Classify();
      if (!discard_) Push();
    }
    return std::move(out_);
  }

 private:
  bool AtStatementStart() const {
    return !hasText_ && !scanner_.InQuoteOrComment() && !scanner_.InExecutableComment();
  }

  // The caller's line breaks as CR LF.
  AnsiString ReplaceLineBreaks(const AnsiString& text) const {
    if (lineBreak_ == "\r\n" || lineBreak_.empty()) return text;
    AnsiString out;
    for (size_t from = 0;;) {
      const size_t at = text.find(lineBreak_, from);
      out.append(text, from, at == AnsiString::npos ? AnsiString::npos : at - from);
      if (at == AnsiString::npos) return out;
      out += "\r\n";
      from = at + lineBreak_.size();
    }
  }

  static size_t CharEnd(std::string_view line, size_t p) { return p >= line.size() ? line.size() : CharEndAt(line, p); }

  // The psql command that starts at pos, a backslash: it takes its arguments up to the
  // next backslash outside quotes (some the rest of the line). Returns where psql reads
  // the line on as statement text (after a "\\" separator, or at the next backslash,
  // which may start another command), npos when the command takes it all.
  size_t ReadPsqlCommand(std::string_view line, size_t pos) {
    constexpr size_t npos = std::string_view::npos;
    const size_t n = line.size();
    size_t e = pos + 1;
    while (e < n && static_cast<unsigned char>(line[e]) > 0x20 && line[e] != '\\') e = CharEnd(line, e);
    const std::string_view name = line.substr(pos + 1, e - pos - 1);
    if (!IsPsqlCommand(name)) {
      // psql says the command is unknown and drops the rest of the line.
      EmitCommand(line.substr(pos));
      return npos;
    }
    if (TakesWholeLine(name, line.substr(e))) {
      PsqlCommand(name, Trim(line.substr(pos)));
      return npos;
    }
    for (;;) {
      while (e < n && static_cast<unsigned char>(line[e]) <= 0x20) ++e;
      if (e >= n || line[e] == '\\') break;
      e = PsqlArgumentEnd(line, e);
    }
    PsqlCommand(name, Trim(line.substr(pos, e - pos)));
    if (e >= n || quit_) return npos;
    return e + 1 < n && line[e + 1] == '\\' ? e + 2 : e;
  }

  // The end of one argument of a psql command at pos: quoted parts ('...' with backslash
  // escapes, "...", `...`) are part of it, a blank or a backslash outside them ends it.
  static size_t PsqlArgumentEnd(std::string_view line, size_t pos) {
    const size_t n = line.size();
    while (pos < n) {
      const char c = line[pos];
      if (c == '\'' || c == '"' || c == '`') {
        ++pos;
        while (pos < n && line[pos] != c) pos = c == '\'' && line[pos] == '\\' ? std::min(n, pos + 2) : CharEnd(line, pos);
        if (pos < n) ++pos;
      } else if (static_cast<unsigned char>(c) <= 0x20 || c == '\\') {
        break;
      } else {
        pos = CharEnd(line, pos);
      }
    }
    return pos;
  }

  // The commands psql knows (the \d family by its first letter); "+" after one is its option.
  static bool IsPsqlCommand(std::string_view name) {
    static constexpr std::string_view kNames[] = {
        "!", "?", "a", "c", "C", "cd", "connect", "conninfo", "copy", "copyright", "crosstabview", "e", "echo",
        "edit", "ef", "elif", "else", "encoding", "endif", "errverbose", "ev", "f", "g", "gdesc", "getenv", "gexec",
        "gset", "gx", "h", "H", "help", "html", "i", "if", "include", "include_relative", "ir", "l", "list",
        "lo_export", "lo_import", "lo_list", "lo_unlink", "o", "out", "p", "password", "print", "prompt", "pset", "q",
        "qecho", "quit", "r", "reset", "restrict", "s", "set", "setenv", "sf", "sv", "t", "T", "timing", "unrestrict",
        "unset", "w", "warn", "watch", "write", "x", "z"};
    if (name.empty()) return false;
    if (name[0] == 'd') return true;
    while (name.size() > 1 && name.back() == '+') name.remove_suffix(1);
    for (std::string_view k : kNames)
      if (name == k) return true;
    return false;
  }

  // The commands that take the rest of the line; those writing to "|command" too.
  static bool TakesWholeLine(std::string_view name, std::string_view args) {
    while (name.size() > 1 && name.back() == '+') name.remove_suffix(1);
    if (name == "copy" || name == "!" || name == "h" || name == "help" || name == "ef" || name == "ev" ||
        name == "sf" || name == "sv")
      return true;
    const bool pipes = name == "g" || name == "gx" || name == "o" || name == "out" || name == "w" || name == "write";
    return pipes && SkipBlanks(args).substr(0, 1) == "|";
  }

  void PsqlCommand(std::string_view name, const AnsiString& text) {
    if (name == "g" || name == "gx") {
      if (hasText_) {
        Complete();  // sends the statement, as ";" does
      } else if (!commented_ && lastSent_ != std::string_view::npos) {
        // psql sends the statement it sent last again (a COPY takes the data lines after it);
        // the piece refers to that one's text.
        const CutStatement& sent = out_[lastSent_];
        CutStatement again;
        again.kind = sent.kind;
        again.variable = sent.variable;
        again.group = sent.group;
        again.repeatOf = sent.repeatOf >= 0 ? sent.repeatOf : static_cast<int>(lastSent_);
        again.firstLine = lineNo_;
        if (again.kind == CutKind::CopyFromStdin) {
          copy_ = true;
          copyAt_ = out_.size();
        }
        lastSent_ = out_.size();
        out_.push_back(std::move(again));
        Discard();
      } else {
        Discard();
      }
    } else if (name == "r" || name == "reset") {
      Discard();
    } else if (name == "restrict" || name == "unrestrict") {
      // They only keep psql from running commands, which this program never runs.
    } else if (name == "if" || name == "elif" || name == "else" || name == "endif") {
      // Which branch runs is psql's to decide: the file is refused whole.
      refused_.kind = CutKind::Refused;
      refused_.firstLine = lineNo_;
      refused_.runText = text;
      refused_.displayText = text;
      Stop();
    } else if (name == "copy" && IsCopyFromStdin("COPY " + AnsiString(SkipBlanks(text.substr(5))))) {
      // \copy ... from stdin: the data lines follow, up to "\.".
      CutStatement copy;
      copy.kind = CutKind::CopyFromStdin;
      copy.firstLine = lineNo_;
      copy.runText = text;
      copy.displayText = text;
      copyAt_ = out_.size();
      out_.push_back(std::move(copy));
      copy_ = true;
    } else if (name == "set" || name == "getenv" || name == "prompt" || name == "gset" || name == "unset") {
      // The variable named is psql's: statements that name it are not run.
      std::vector<std::string_view> args;
      for (size_t p = 1 + name.size(); p < text.size();) {
        while (p < text.size() && static_cast<unsigned char>(text[p]) <= 0x20) ++p;
        if (p >= text.size()) break;
        const size_t e = PsqlArgumentEnd(text, p);
        args.push_back(std::string_view(text).substr(p, e - p));
        p = e;
      }
      if (name == "gset") {
        // psql sends the query (with nothing before it, the one sent last) and sets a
        // variable from each column of its row, named as the server names the column:
        // the names are known once the query has run (PsqlVariables::SetFromRow).
        const size_t before = out_.size();
        if (hasText_) {
          Complete();
        } else if (!commented_ && lastSent_ != std::string_view::npos) {
          PsqlCommand("g", text);
        } else {
          Discard();
        }
        const bool sent = out_.size() > before;
        EmitCommand(text);
        if (sent) {
          out_.back().change = PsqlChange::kFromRow;
          out_.back().variable = args.empty() ? AnsiString() : AnsiString(args.front());
        }
        return;
      }
      // \unset takes one name (psql ignores the others), \prompt names its variable last.
      const AnsiString v = args.empty() ? AnsiString() : AnsiString(name == "prompt" ? args.back() : args.front());
      EmitCommand(text);
      if (v.empty()) return;
      out_.back().variable = v;
      out_.back().change = name == "unset" ? PsqlChange::kUnsets : PsqlChange::kSets;
      if (name == "unset")
        variables_.Unset(v);
      else
        variables_.Set(v);
    } else if (name == "gexec" || name == "gdesc") {
      // The statement goes with the command, neither is run.
      const AnsiString shown = current_.displayText + text;
      Discard();
      EmitCommand(shown);
    } else {
      EmitCommand(text, name == "q" || name == "quit");
    }
  }

  // A line of the sqlite3 shell's own. Those that change which statements run or where
  // their results go are listed, as are those this list does not know; the ones that
  // only change or print what is shown are passed over.
  void SqliteDotCommand(std::string_view line) {
    std::string_view args;
    const std::string_view name = FirstWord(line.substr(1), &args);
    static constexpr std::string_view kShown[] = {
        "changes", "databases", "dbinfo", "dump", "echo", "eqp", "explain", "fullschema", "headers", "help",
        "indexes", "indices", "lint", "mode", "nullvalue", "print", "progress", "prompt", "schema", "separator",
        "sha3sum", "show", "stats", "tables", "timer", "vfsinfo", "vfslist", "vfsname", "width"};
    static constexpr std::string_view kActing[] = {"backup", "bail", "cd", "clone", "excel", "exit", "import",
                                                   "load", "log", "once", "open", "output", "parameter", "quit",
                                                   "read", "restore", "save", "shell", "system", "trace"};
    // The shell takes a command by the start of its name.
    auto starts = [&](std::string_view full) { return !name.empty() && full.substr(0, name.size()) == name; };
    bool shown = false, acting = false;
    for (std::string_view k : kShown) shown = shown || starts(k);
    for (std::string_view k : kActing) acting = acting || starts(k);
    if (shown && !acting) return;
    EmitCommand(line, starts("quit") || starts("exit"));
  }

  // A mysql client command written "\x" at pos; returns the position after it and its argument.
  size_t MySqlBackslashCommand(std::string_view line, size_t pos) {
    const char letter = line[pos + 1];
    size_t end = pos + 2;
    const ClientCommandName* cmd = MySqlCommandLettered(letter);
    if (!cmd) {
      // No command of the client's (\' ...): the client says so and sends both characters
      // with the statement.
      end = CharEnd(line, pos + 1);
      Append(line.substr(pos, end - pos));
      return end;
    }
    if (letter == 'g' || letter == 'G') {
      Complete();
      return end;
    }
    const bool executable = scanner_.InExecutableComment();
    // \d takes one word of what follows it as the delimiter first: the rest of the line
    // is read on for the new one.
    if (letter == 'd') SetDelimiter(line.substr(end), line.substr(pos), false);
    if (cmd->takesArgument) {
      // The client passes over the text up to the delimiter, or to the line's end (inside
      // /*! */ to the comment's end), and reads on after it as statement text.
      const std::string_view stop = executable ? std::string_view("*/") : std::string_view(delimiter_);
      const size_t found = line.find(stop, end);
      end = found == std::string_view::npos ? line.size() : (executable ? found : found + delimiter_.size());
    }
    const std::string_view text = line.substr(pos, end - pos);
    if (letter == 'c') {
      Discard();
    } else if (letter == 'd') {
      if (refusedDelimiter_) EmitCommand(text);  // the client refuses it too
    } else if (letter != '-') {  // "\-" (sandbox) only bars client commands, which are never run here
      EmitCommand(text, letter == 'q');
    }
    return end;
  }

  // A whole line holding a mysql client command at the start of a statement (DELIMITER,
  // USE without ";", ...); false when the line is for the statement cutter.
  bool MySqlLineCommand(std::string_view line) {
    if (IsBlankText(line) || line.find("\\g") != std::string_view::npos) return false;
    std::string_view args;
    const ClientCommandName* cmd = MySqlNamedCommand(line, &args);
    if (!cmd) return false;
    const bool delimiter = cmd->letter == 'd';
    // With the delimiter in it the line is cut first and its statements are looked at.
    if (!delimiter && line.find(delimiter_) != std::string_view::npos) return false;
    // The command takes the whole line: what follows its argument is dropped.
    const std::string_view s = SkipBlanks(line);
    if (delimiter)
      SetDelimiter(args, s);
    else if (cmd->letter != 'c' && cmd->letter != '-')
      EmitCommand(s, cmd->letter == 'q');
    return true;
  }

  // Sets the delimiter that args names (ClientArgument); the client refuses none or one
  // holding a backslash and keeps its delimiter, which is listed (whole) unless listed
  // by the caller (refusedDelimiter_ then tells).
  void SetDelimiter(std::string_view args, std::string_view whole, bool list = true) {
    AnsiString d;
    refusedDelimiter_ = !ClientArgument(args, &d) || d.find('\\') != AnsiString::npos;
    if (refusedDelimiter_) {
      if (list) EmitCommand(whole);
      return;
    }
    // The client keeps the first 15 bytes of it.
    constexpr size_t kMaxDelimiter = 15;
    size_t kept = 0;
    while (kept < d.size() && CharEnd(d, kept) <= kMaxDelimiter) kept = CharEnd(d, kept);
    d.resize(kept);
    delimiter_ = d;
  }

  void EmitCommand(std::string_view text, bool quits = false) {
    CutStatement cmd;
    cmd.kind = CutKind::ClientCommand;
    cmd.quits = quits;
    if (quits) Stop();
    cmd.firstLine = lineNo_;
    cmd.runText = Trim(text);
    cmd.displayText = cmd.runText;
    out_.push_back(std::move(cmd));
  }

  // A piece outside comments and quotes: a blank one adds nothing, but where it parts two
  // words.
  void Add(std::string_view piece) {
    if (IsBlankText(piece) &&
        (!hasText_ || current_.runText.empty() || static_cast<unsigned char>(current_.runText.back()) <= 0x20))
      return;
    Append(piece);
  }
  void Append(std::string_view piece) {
    if (piece.empty()) return;
    if (gap_ && hasText_) {
      // A comment dropped between two words leaves a blank, as the clients send one.
      const AnsiString& run = current_.runText;
      if (!run.empty() && static_cast<unsigned char>(run.back()) > 0x20 && static_cast<unsigned char>(piece[0]) > 0x20) {
        current_.runText += ' ';
        current_.displayText += ' ';
      }
    }
    gap_ = false;
    if (!hasText_ && !IsBlankText(piece)) {
      hasText_ = true;
      current_.firstLine = lineNo_;
    }
    current_.runText.append(piece);
    current_.displayText.append(piece);
    lineAdded_ = true;
    kept_ = false;
  }
  void Break() {
    gap_ = false;
    current_.runText += lineBreak_;
    // psql keeps the CR of a CR LF line in the text; the list shows one line break.
    if (!current_.displayText.empty() && current_.displayText.back() == '\r') current_.displayText.pop_back();
    current_.displayText += "\r\n";
  }
  void DropLineBreak() {
    AnsiString& run = current_.runText;
    AnsiString& shown = current_.displayText;
    if (run.size() >= lineBreak_.size() && run.compare(run.size() - lineBreak_.size(), lineBreak_.size(), lineBreak_) == 0)
      run.resize(run.size() - lineBreak_.size());
    if (shown.size() >= 2 && shown.compare(shown.size() - 2, 2, "\r\n") == 0) shown.resize(shown.size() - 2);
  }

  // What the finished statement is: SQL, a client command, a COPY with data.
  void Classify() {
    discard_ = false;
    if (dialect_ == SqlDialect::PostgreSql && IsCopyFromStdin(current_.runText)) {
      current_.kind = CutKind::CopyFromStdin;
      copy_ = true;
      copyAt_ = out_.size();
      return;
    }
    if (dialect_ == SqlDialect::PostgreSql) {
      current_.literalColons = escapedColon_;
      if (!escapedColon_) current_.variable = variables_.FirstIn(current_.runText);
      if (!current_.variable.empty()) current_.kind = CutKind::PsqlVariable;
    }
    // At the file's end the mariadb client sends what is left as it stands.
    if (dialect_ != SqlDialect::MySql || !current_.terminated) return;
    // The client takes a statement whose first word names one of its commands. Its text
    // is copied only then: a statement may be hundreds of megabytes.
    // As the client finds it in the statement: blanks after it count ("status\n" is none).
    std::string_view args;
    if (!MySqlNamedCommand(current_.runText, &args)) return;
    const AnsiString text(current_.runText);
    const ClientCommandName* cmd = MySqlNamedCommand(text, &args);
    std::string_view trimmed = SkipBlanks(current_.runText);
    while (!trimmed.empty() && static_cast<unsigned char>(trimmed.back()) <= 0x20) trimmed.remove_suffix(1);
    const AnsiString whole(trimmed);
    current_.kind = CutKind::ClientCommand;
    current_.runText = whole;
    current_.displayText = Trim(current_.displayText);
    if (cmd->letter == 'q') {
      current_.quits = true;
      quit_ = true;
    }
    if (cmd->letter == 'd') SetDelimiter(args, whole);  // a refused one is listed by SetDelimiter
    // A DELIMITER that did not start its line takes the text up to the delimiter as its
    // argument (the client joins the line after it with no line break): lines taken so
    // are run by no one, which the list shows.
    const bool tookLines = current_.firstLine != lineNo_;
    discard_ = (cmd->letter == 'd' && !tookLines) || cmd->letter == 'c' || cmd->letter == '-';
  }

  void Complete() {
    lastSent_ = std::string_view::npos;  // psql sends an empty statement too
    if (hasText_) {
      Classify();
      if (!discard_) {
        lastSent_ = out_.size();
        Push();
      }
    }
    Discard();
  }

  void Push() {
    // A statement's text is held once: the list makes its own when it shows one.
    // (Swapped out: an assignment of an empty text keeps the buffer.)
    if (current_.kind == CutKind::Sql) AnsiString().swap(current_.displayText);
    if (dialect_ == SqlDialect::Sqlite) {
      current_.group = group_;
      groupUsed_ = true;
    }
    out_.push_back(std::move(current_));
  }

  // The client stops reading the file: the statement being built is dropped, as it drops it.
  void Stop() {
    Discard();
    quit_ = true;
  }

  // Forgets the statement being built.
  void Discard() {
    current_ = CutStatement{};
    hasText_ = false;
    gap_ = false;
    commented_ = false;
    escapedColon_ = false;
    scanner_.StartStatement();
  }

  AnsiString lineBreak_;
  SqlDialect dialect_;
  AnsiString delimiter_ = ";";
  int lineNo_ = 0;
  qm::db::SqlScanner scanner_;
  bool hasText_ = false;
  bool lineAdded_ = false;    // the current line added text to the statement
  bool copy_ = false;         // reading the data lines of COPY ... FROM stdin
  bool quit_ = false;         // a quit command was met: the rest of the file is not read
  bool discard_ = false;      // the classified statement is a command already carried out
  bool kept_ = false;         // Oracle: the last piece is one a "." line kept, nothing read since
  bool gap_ = false;          // a comment was dropped after the statement's last text
  bool commented_ = false;    // the statement so far holds a comment (psql sends it, with nothing else)
  bool escapedColon_ = false; // psql: the statement holds a ":" written "\:", never a variable
  bool refusedDelimiter_ = false;  // the last delimiter named was refused
  int group_ = 1;             // SQLite: the shell's group of lines being read
  bool groupUsed_ = false;    // a statement of it has been cut
  PsqlVariables variables_;   // psql's own, and those the file sets but by \gset
  size_t copyAt_ = 0;         // the COPY whose data lines are being read
  size_t lastSent_ = std::string_view::npos;  // psql: the statement sent last
  AnsiString openComment_;    // the comment left open, as written, from its opening
  int commentLine_ = 0;       // the line where it opened
  CutStatement current_;
  std::vector<CutStatement> out_;

 public:
  CutStatement refused_;      // kind Refused when the file is refused whole
};

}  // namespace

PsqlVariables::PsqlVariables()
    : names_{"AUTOCOMMIT", "COMP_KEYWORD_CASE", "DBNAME", "ECHO", "ECHO_HIDDEN", "ENCODING", "ERROR", "FETCH_COUNT",
             "HIDE_TABLEAM", "HIDE_TOAST_COMPRESSION", "HISTCONTROL", "HISTSIZE", "HOST", "IGNOREEOF",
             "LAST_ERROR_MESSAGE", "LAST_ERROR_SQLSTATE", "ON_ERROR_ROLLBACK", "ON_ERROR_STOP", "PORT", "PROMPT1",
             "PROMPT2", "PROMPT3", "QUIET", "ROW_COUNT", "SERVER_VERSION_NAME", "SERVER_VERSION_NUM",
             "SHOW_ALL_RESULTS", "SHOW_CONTEXT", "SINGLELINE", "SINGLESTEP", "SQLSTATE", "USER", "VERBOSITY",
             "VERSION", "VERSION_NAME", "VERSION_NUM"} {}

bool PsqlVariables::ValidName(std::string_view name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x80) {
      // A character of two bytes is one of psql's other characters, whatever its trail byte.
      if (qm::rtl::IsLeadByte(c) && i + 1 < name.size()) ++i;
    } else if (!(c == '_' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'))) {
      return false;
    }
  }
  return true;
}

bool PsqlVariables::Hooked(std::string_view name) {
  static constexpr std::string_view kHooked[] = {
      "AUTOCOMMIT", "COMP_KEYWORD_CASE", "ECHO", "ECHO_HIDDEN", "FETCH_COUNT", "HIDE_TABLEAM",
      "HIDE_TOAST_COMPRESSION", "HISTCONTROL", "HISTFILE", "HISTSIZE", "IGNOREEOF", "ON_ERROR_ROLLBACK",
      "ON_ERROR_STOP", "PROMPT1", "PROMPT2", "PROMPT3", "QUIET", "SHOW_ALL_RESULTS", "SHOW_CONTEXT",
      "SINGLELINE", "SINGLESTEP", "VERBOSITY"};
  for (std::string_view k : kHooked)
    if (name == k) return true;
  return false;
}

void PsqlVariables::Set(std::string_view name) {
  names_.emplace(name);
  ++changes_;
}
void PsqlVariables::Unset(std::string_view name) {
  names_.erase(std::string(name));
  ++changes_;
}

const AnsiString& PsqlVariables::FirstInPiece(const CutStatement& piece) {
  if (read_ != &piece || readAt_ != changes_) {
    found_ = FirstIn(piece.runText);
    read_ = &piece;
    readAt_ = changes_;
  }
  return found_;
}
bool PsqlVariables::Has(std::string_view name) const {
  return ValidName(name) && (unknown_ || names_.count(std::string(name)) > 0);
}

void PsqlVariables::SetFromRow(std::string_view prefix, const std::vector<AnsiString>& columns,
                               const std::vector<bool>& nulls, std::vector<AnsiString>* set) {
  for (size_t i = 0; i < columns.size(); ++i) {
    const AnsiString name = AnsiString(prefix) + columns[i];
    if (Hooked(name)) continue;  // psql warns and leaves it
    if (!ValidName(name)) return;  // psql stops at it ("?column?")
    if (i < nulls.size() && nulls[i]) {
      Unset(name);
    } else {
      Set(name);
      if (set) set->push_back(name);
    }
  }
}

AnsiString PsqlVariables::FirstIn(std::string_view text) const {
  using Piece = qm::db::SqlScanner::Piece;
  qm::db::SqlScanner scanner(SqlDialect::PostgreSql);
  bool colon = false;  // the piece before ended in a ":" that is no "::" or ":="
  for (size_t pos = 0, end = 0; pos < text.size(); pos = end) {
    const Piece piece = scanner.Next(text, pos, end);
    const std::string_view t = text.substr(pos, end - pos);
    if (colon) {
      std::string_view name;
      if (piece == Piece::Word)
        name = t;
      else if (piece == Piece::Quoted && t.size() >= 2 && (t[0] == '\'' || t[0] == '"') && t.back() == t[0])
        name = t.substr(1, t.size() - 2);
      if (!name.empty() && Has(name)) return ":" + AnsiString(t);
    }
    colon = false;
    if (piece == Piece::Other) {
      size_t run = 0;  // the colons at the piece's end
      while (run < t.size() && t[t.size() - 1 - run] == ':') ++run;
      colon = run % 2 == 1;
    }
  }
  return AnsiString();
}

void FollowPsqlVariables(CutStatement& st, const CutStatement& text, const GsetRow& row, PsqlVariables& variables,
                         const AnsiString& lineBreak) {
  switch (st.change) {
    case PsqlChange::kSets:
      variables.Set(st.variable);
      return;
    case PsqlChange::kUnsets:
      variables.Unset(st.variable);
      return;
    case PsqlChange::kFromRow: {
      std::vector<AnsiString> set;
      if (row.read) variables.SetFromRow(st.variable, row.columns, row.nulls, &set);
      // A query not run for a variable in it: psql would have set variables no one can name.
      if (row.held) variables.SetUnknown();
      st.variable.clear();
      for (const AnsiString& v : set) st.variable += (st.variable.empty() ? "" : ", ") + v;
      return;
    }
    case PsqlChange::kNone:
      break;
  }
  if ((st.kind == CutKind::Sql || st.kind == CutKind::PsqlVariable) && !text.literalColons) {
    st.variable = variables.FirstInPiece(text);
    const CutKind kind = st.variable.empty() ? CutKind::Sql : CutKind::PsqlVariable;
    // The list shows an Sql piece's text from the one it sends, any other's as it keeps it.
    if (&st == &text && kind != st.kind)
      st.displayText = kind == CutKind::Sql ? AnsiString() : ShownText(st, lineBreak);
    st.kind = kind;
  }
}

AnsiString ShownText(const CutStatement& s, const AnsiString& lineBreak) {
  if (s.kind != CutKind::Sql || lineBreak.empty()) return s.kind == CutKind::Sql ? s.runText : s.displayText;
  const AnsiString& run = s.runText;
  AnsiString out;
  out.reserve(run.size());
  for (size_t from = 0;;) {
    const size_t at = run.find(lineBreak, from);
    if (at == AnsiString::npos) {
      out.append(run, from, AnsiString::npos);
      return out;
    }
    out.append(run, from, at - from);
    if (!out.empty() && out.back() == '\r') out.pop_back();
    out += "\r\n";
    from = at + lineBreak.size();
  }
}

namespace {

template <typename Line>
std::vector<CutStatement> Cut(const std::vector<Line>& lines, const AnsiString& lineBreak, SqlDialect dialect) {
  Cutter cutter(lineBreak, dialect);
  for (size_t i = 0; i < lines.size(); ++i) cutter.Line(lines[i], static_cast<int>(i) + 1);
  std::vector<CutStatement> out = cutter.Finish();
  if (cutter.refused_.kind == CutKind::Refused) return {cutter.refused_};
  return out;
}

}  // namespace

std::vector<CutStatement> CutStatementFile(const std::vector<AnsiString>& lines, const AnsiString& lineBreak,
                                           SqlDialect dialect) {
  return Cut(lines, lineBreak, dialect);
}

std::vector<CutStatement> CutStatementText(std::string_view text, const AnsiString& lineBreak, SqlDialect dialect) {
  return Cut(StatementFileLines(text, dialect), lineBreak, dialect);
}

std::vector<std::string_view> StatementFileLines(std::string_view text, SqlDialect dialect) {
  std::vector<std::string_view> lines;
  const bool byLf = dialect == SqlDialect::PostgreSql || dialect == SqlDialect::MySql || dialect == SqlDialect::Sqlite;
  const bool dropCr = dialect != SqlDialect::PostgreSql;
  size_t start = 0;
  if (byLf) {
    // A byte search: no trail byte of CP932 or UTF-8 is an LF.
    for (size_t i; (i = text.find('\n', start)) != std::string_view::npos; start = i + 1) {
      size_t end = i;
      if (dropCr && end > start && text[end - 1] == '\r') --end;
      lines.push_back(text.substr(start, end - start));
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\n' && (byLf || c != '\r')) continue;
    size_t end = i;
    if (c == '\n' && dropCr && end > start && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(start, end - start));
    if (!byLf && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace qm::core
