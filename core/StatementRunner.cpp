#include "core/StatementRunner.h"

#include "editor/VekEditSub.h"
#include "platform/rtl/SysUtils.h"

namespace qm::core {

namespace {

bool IsIdentStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
bool IsIdentChar(unsigned char c) { return IsIdentStart(c) || (c >= '0' && c <= '9') || c == '$' || c == '#'; }

// name or schema.name (or a three-part name), each part an identifier.
bool IsQualifiedIdentifier(const AnsiString& s) {
  if (s.empty()) return false;
  bool partStart = true;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (qm::rtl::IsLeadByte(c) && i + 1 < s.size()) {
      ++i;
      partStart = false;
      continue;
    }
    if (c == '.') {
      if (partStart) return false;
      partStart = true;
      continue;
    }
    if (partStart ? !IsIdentStart(c) : !IsIdentChar(c)) return false;
    partStart = false;
  }
  return !partStart;
}

}  // namespace

std::vector<AnsiString> StatementInBlanks(const std::vector<AnsiString>& statementLines) {
  // Only at its two ends: inside, a line's end may be inside a text that runs on.
  std::vector<AnsiString> out = statementLines;
  if (!out.empty()) {
    out.front().insert(0, " ");
    out.back() += " ";
  }
  return out;
}

std::vector<AnsiString> BuildCountOfStatement(const std::vector<AnsiString>& statementLines) {
  std::vector<AnsiString> out{" SELECT COUNT(*)          ", "        FROM  ("};
  for (AnsiString& l : StatementInBlanks(statementLines)) out.push_back(std::move(l));
  out.push_back(" ) X");
  return out;
}

std::vector<AnsiString> BuildCountOfTable(const AnsiString& quotedTableName) {
  return {" SELECT COUNT(*)          ", "        FROM " + quotedTableName + " "};
}

std::vector<AnsiString> WrittenLines(const std::vector<AnsiString>& part) {
  // The part starts and ends at a word, so its blank lines there and the blanks at its
  // two ends are no one's text; the lines between may hold a text or a quoted name that
  // runs over lines, and stay as they are.
  size_t first = 0, end = part.size();
  while (first < end && Trim(part[first]).empty()) ++first;
  while (end > first && Trim(part[end - 1]).empty()) --end;
  std::vector<AnsiString> out;
  out.reserve(end - first);
  for (size_t i = first; i < end; ++i) {
    AnsiString line = TrimLineTerminator(part[i]);
    if (i == first) line = " " + TrimLeft(line);
    if (i + 1 == end) line = TrimRight(line) + " ";
    out.push_back(std::move(line));
  }
  return out;
}

AnsiString JoinStatementLines(const std::vector<AnsiString>& lines) {
  AnsiString text;
  for (const auto& l : lines) {
    const AnsiString line = TrimLineTerminator(l);
    text.reserve(text.size() + line.size() + 1);
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] != '\r') {
        text += line[i];
        continue;
      }
      if (i + 1 < line.size() && line[i + 1] == '\n') ++i;
      text += kStatementLineBreak;
    }
    text += kStatementLineBreak;
  }
  return text;
}

AnsiString SentText(const std::vector<AnsiString>& lines, qm::db::SqlDialect dialect) {
  return TextToSend(JoinStatementLines(lines), dialect);
}

bool EndsOpen(const std::vector<AnsiString>& lines, qm::db::SqlDialect dialect) {
  return qm::db::ShapeOfStatement(JoinStatementLines(lines), dialect).open;
}

AnsiString TextToSend(const AnsiString& text, qm::db::SqlDialect dialect) {
  if (dialect != qm::db::SqlDialect::Oracle) return text;
  const qm::db::StatementShape shape = qm::db::ShapeOfStatement(text, dialect);
  return shape.single ? text.substr(0, shape.end) : text;
}

// The program's own call form (EXEC name(arguments)), which becomes a driver call: no
// server reads this text, so it has its own reader rather than a kind's SQL scanner.
ProcCall ParseProcCallText(const std::vector<AnsiString>& storedLines, int firstWordLine, int firstWordColumn) {
  ProcCall call;
  AnsiString arg;
  bool quoted = false;     // inside '...'
  bool argQuoted = false;  // the current argument had a quoted part
  int depth = 0;
  int phase = 0;  // 0 name, 1 arguments, 2 after them
  auto endArg = [&] {
    call.args.push_back(argQuoted ? arg : Trim(arg));
    arg.clear();
    argQuoted = false;
  };
  for (size_t li = static_cast<size_t>(std::max(firstWordLine, 0)); li < storedLines.size() && phase < 2; ++li) {
    AnsiString line = TrimLineTerminator(storedLines[li]);
    // Skip to the character at 1-based firstWordColumn on the first line (characters, not bytes).
    size_t i = 0;
    if (static_cast<int>(li) == firstWordLine) {
      for (int p = 1; p < firstWordColumn && i < line.size(); ++p)
        i += (qm::rtl::IsLeadByte(static_cast<unsigned char>(line[i])) && i + 1 < line.size()) ? 2 : 1;
    }
    for (; i < line.size() && phase < 2; ++i) {
      unsigned char c = static_cast<unsigned char>(line[i]);
      bool dbcs = qm::rtl::IsLeadByte(c) && i + 1 < line.size();
      AnsiString ch = line.substr(i, dbcs ? 2 : 1);
      if (dbcs) ++i;
      if (quoted) {
        if (ch == "'") {
          if (i + 1 < line.size() && line[i + 1] == '\'') {
            arg += '\'';
            ++i;
          } else {
            quoted = false;
          }
        } else {
          arg += ch;
        }
        continue;
      }
      if (c <= 0x20 || ch == ";") continue;
      if (depth > 0 && ch == "'") {
        quoted = true;
        argQuoted = true;
        continue;
      }
      if (ch == "(") {
        ++depth;
        if (depth == 1) {
          phase = 1;
          continue;
        }
      } else if (ch == ")") {
        --depth;
        if (depth == 0) {
          endArg();
          phase = 2;
          continue;
        }
      }
      if (depth == 0 && phase == 0) {
        call.name += ch;
      } else if (depth > 0) {
        if (depth == 1 && ch == ",")
          endArg();
        else
          arg += ch;
      }
    }
  }
  if (phase == 1) endArg();
  // A call written with empty parentheses has no argument.
  if (call.args.size() == 1 && call.args[0].empty()) call.args.clear();
  call.validName = IsQualifiedIdentifier(call.name);
  return call;
}

}  // namespace qm::core
