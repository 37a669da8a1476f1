#include "core/StatementFileCutter.h"

#include <string_view>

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

// The argument of DELIMITER, as the client reads it: after the blanks, up to a space (a
// tab or a line break is part of it), or the text in quotes.
AnsiString DelimiterArgument(std::string_view args) {
  args = SkipBlanks(args);
  if (!args.empty() && (args[0] == '\'' || args[0] == '"' || args[0] == '`')) {
    const size_t close = args.find(args[0], 1);
    if (close != std::string_view::npos) return AnsiString(args.substr(1, close - 1));
  }
  return AnsiString(args.substr(0, args.find(' ')));
}

// COPY ... FROM STDIN: the data follow in the file.
bool IsCopyFromStdin(std::string_view text) {
  qm::db::SqlScanner scanner(SqlDialect::PostgreSql);
  std::vector<std::string_view> words;
  for (size_t pos = 0, end = 0; pos < text.size() && words.size() < 64; pos = end)
    if (scanner.Next(text, pos, end) == qm::db::SqlScanner::Piece::Word) words.push_back(text.substr(pos, end - pos));
  if (words.empty() || !WordIs(words[0], "COPY")) return false;
  for (size_t i = 1; i + 1 < words.size(); ++i)
    if (WordIs(words[i], "FROM") && WordIs(words[i + 1], "STDIN")) return true;
  return false;
}

class Cutter {
 public:
  Cutter(const AnsiString& lineBreak, SqlDialect dialect)
      : lineBreak_(lineBreak), dialect_(dialect), scanner_(dialect) {}

  void Line(std::string_view line, int lineNo) {
    using Piece = qm::db::SqlScanner::Piece;
    lineNo_ = lineNo;
    lineAdded_ = false;
    if (quit_) return;
    if (copy_) {
      // psql sends these lines as the data of the COPY before them.
      if (line == "\\.")
        copy_ = false;
      else
        ++out_.back().dataLines;
      return;
    }
    if (dialect_ == SqlDialect::MySql && AtStatementStart() && MySqlLineCommand(line)) return;
    const size_t n = line.size();
    size_t pos = 0, piece = 0, opened = std::string_view::npos;  // where a comment opened on the line
    while (pos < n) {
      auto at = [&](std::string_view s) { return line.compare(pos, s.size(), s) == 0; };
      if (scanner_.AtStatementLevel() && at(delimiter_)) {
        Add(line.substr(piece, pos - piece));
        pos += delimiter_.size();  // before Complete, which may change the delimiter
        Complete();
        piece = pos;
        if (copy_ || quit_) return;  // COPY's data start on the next line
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
        PsqlCommand(line.substr(pos));
        if (hasText_ && lineAdded_) Break();
        return;
      }
      if (inText && line[pos] == '\\' && dialect_ == SqlDialect::MySql && pos + 1 < n && line[pos + 1] != 'N') {
        Add(line.substr(piece, pos - piece));
        pos = MySqlBackslashCommand(line, pos);
        if (quit_) return;
        if (pos >= n) {
          if (hasText_ && lineAdded_) Break();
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
        if (!scanner_.InQuoteOrComment()) piece = end;  // closed: the text goes on after it
      } else if (kind == Piece::LineComment) {
        Add(line.substr(piece, pos - piece));
        if (hasText_) Break();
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
      Break();
    } else if (hasText_) {
      Break();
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
      if (!discard_) out_.push_back(std::move(current_));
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

  static size_t CharEnd(std::string_view line, size_t p) {
    if (p >= line.size()) return line.size();
    return qm::rtl::IsLeadByte(static_cast<unsigned char>(line[p])) && p + 1 < line.size() ? p + 2 : p + 1;
  }

  // A psql command: a backslash and the rest of the line.
  void PsqlCommand(std::string_view text) {
    std::string_view name = text.substr(1);
    size_t len = 0;
    while (len < name.size() && static_cast<unsigned char>(name[len]) > 0x20 && name[len] != '\\') ++len;
    name = name.substr(0, len);
    if (name == "g" || name == "gx") {
      Complete();  // sends the statement, as ";" does
    } else if (name == "r" || name == "reset") {
      Discard();
    } else if (name == "restrict" || name == "unrestrict") {
      // They only keep psql from running commands, which this program never runs.
    } else {
      AnsiString shown = TrimRight(text);
      if (name.size() > 1 && name[0] == 'g' && hasText_) {
        // \gset, \gexec, \gdesc ...: the statement goes with the command, neither is run.
        shown = current_.displayText + shown;
        Discard();
      }
      EmitCommand(shown, PsqlQuits(text));
    }
  }

  // The line's psql commands include \q or \quit (as "\echo ... \quit" does).
  static bool PsqlQuits(std::string_view text) {
    for (size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at + 1)) {
      size_t end = at + 1;
      while (end < text.size() && static_cast<unsigned char>(text[end]) > 0x20 && text[end] != '\\') ++end;
      const std::string_view name = text.substr(at + 1, end - at - 1);
      if (name == "q" || name == "quit") return true;
    }
    return false;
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
    if (cmd && cmd->takesArgument) {
      // The argument runs to the delimiter or the line's end (inside /*! */ to its end).
      const bool executable = scanner_.InExecutableComment();
      const std::string_view stop = executable ? std::string_view("*/") : std::string_view(delimiter_);
      const size_t found = line.find(stop, end);
      end = found == std::string_view::npos ? line.size() : (executable ? found : found + delimiter_.size());
    }
    const std::string_view text = line.substr(pos, end - pos);
    if (letter == 'c') {
      Discard();
    } else if (letter == 'd') {
      SetDelimiter(text.substr(2), text);
    } else if (letter != '-') {  // "\-" (sandbox) only bars client commands, which are never run here
      EmitCommand(text, letter == 'q');
    }
    return end;
  }

  // A whole line holding a mysql client command at the start of a statement (DELIMITER,
  // USE without ";", ...); false when the line is for the statement cutter.
  bool MySqlLineCommand(std::string_view line) {
    const std::string_view s = SkipBlanks(line);
    if (s.empty() || s.find("\\g") != std::string_view::npos) return false;
    std::string_view args;
    const ClientCommandName* cmd = MySqlCommandNamed(FirstWord(s, &args));
    if (!cmd) return false;
    const bool delimiter = cmd->letter == 'd';
    // With the delimiter in it the line is cut first and its statements are looked at.
    if (!delimiter && line.find(delimiter_) != std::string_view::npos) return false;
    if (!args.empty() && !cmd->takesArgument) return false;
    if (delimiter)
      SetDelimiter(args, s);
    else if (cmd->letter != 'c' && cmd->letter != '-')
      EmitCommand(s, cmd->letter == 'q');
    return true;
  }

  void SetDelimiter(std::string_view args, std::string_view whole) {
    const AnsiString d = DelimiterArgument(args);
    if (d.empty() || d.find('\\') != AnsiString::npos) {
      EmitCommand(whole);  // the client refuses it too
      return;
    }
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

  // A piece outside comments and quotes: a blank one adds nothing.
  void Add(std::string_view piece) {
    if (IsBlankText(piece)) return;
    Append(piece);
  }
  void Append(std::string_view piece) {
    if (piece.empty()) return;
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
    current_.runText += lineBreak_;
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
      return;
    }
    if (dialect_ != SqlDialect::MySql) return;
    // The client takes a statement whose first word names one of its commands.
    const AnsiString whole = Trim(current_.runText);
    std::string_view args;
    const ClientCommandName* cmd = MySqlCommandNamed(FirstWord(whole, &args));
    if (!cmd || (!args.empty() && !cmd->takesArgument)) return;
    current_.kind = CutKind::ClientCommand;
    current_.runText = whole;
    current_.displayText = Trim(current_.displayText);
    if (cmd->letter == 'q') {
      current_.quits = true;
      quit_ = true;
    }
    if (cmd->letter == 'd') SetDelimiter(args, whole);  // a refused one is listed by SetDelimiter
    // A DELIMITER that did not start its line takes the text up to the delimiter as its
    // argument: lines taken so are run by no one, which the list shows.
    const bool tookLines = !lineBreak_.empty() && args.find(lineBreak_) != std::string_view::npos;
    discard_ = (cmd->letter == 'd' && !tookLines) || cmd->letter == 'c' || cmd->letter == '-';
  }

  void Complete() {
    if (hasText_) {
      Classify();
      if (!discard_) out_.push_back(std::move(current_));
    }
    Discard();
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
  AnsiString openComment_;    // the comment left open, as written, from its opening
  int commentLine_ = 0;       // the line where it opened
  CutStatement current_;
  std::vector<CutStatement> out_;
};

}  // namespace

std::vector<CutStatement> CutStatementFile(const std::vector<AnsiString>& lines, const AnsiString& lineBreak,
                                           SqlDialect dialect) {
  Cutter cutter(lineBreak, dialect);
  for (size_t i = 0; i < lines.size(); ++i) cutter.Line(lines[i], static_cast<int>(i) + 1);
  return cutter.Finish();
}

}  // namespace qm::core
