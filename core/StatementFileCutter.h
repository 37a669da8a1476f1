#pragma once
// Cuts the lines of a statement file into statements at ";" and drops comments: block
// comments (nested) and line comments. Quoted texts are kept whole, so a ";" or a
// comment marker inside them never cuts: '...' (a doubled quote stays inside), "...",
// on PostgreSQL also $tag$...$tag$ and E'...' with backslash escapes, on MySQL `...` and
// backslash escapes in quoted texts. No windows: the statement-file runner and the
// scheduler share it.
#include <vector>

#include "platform/rtl/AnsiString.h"

namespace qm::core {

enum class SqlDialect { Generic, PostgreSql, MySql };

// The dialect of a database kind ("POSTGRE", "MYSQL", anything else generic).
SqlDialect SqlDialectOfKind(const AnsiString& kind);

struct CutStatement {
  AnsiString runText;      // line breaks as the caller's lineBreak
  AnsiString displayText;  // line breaks as CR LF
  int firstLine = 0;       // 1-based line of the file where the statement's text starts
  bool terminated = true;  // false for text after the last ";" of the file
};

// lines: the file's lines without their terminators (CP932).
std::vector<CutStatement> CutStatementFile(const std::vector<AnsiString>& lines, const AnsiString& lineBreak,
                                           SqlDialect dialect);

}  // namespace qm::core
