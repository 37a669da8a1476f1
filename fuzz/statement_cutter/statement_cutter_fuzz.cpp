// libFuzzer target: mutated statement files for the cutter and the statement scanner in
// every dialect. They must never crash, every piece the cutter gives must hold text and
// lie within the file, and every statement the scanner finds must lie within the text,
// after the one before it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/StatementFileCutter.h"
#include "platform/db/SqlText.h"
#include "platform/rtl/StringList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TStringList lines;
  lines.SetText(std::string(reinterpret_cast<const char*>(data), size));
  for (auto dialect : {qm::core::SqlDialect::Generic, qm::core::SqlDialect::PostgreSql, qm::core::SqlDialect::MySql}) {
    for (const qm::core::CutStatement& s : qm::core::CutStatementFile(lines.Items(), "\n", dialect)) {
      if (s.runText.empty() || s.firstLine < 1 || s.firstLine > lines.Count()) std::abort();
      if (s.kind != qm::core::CutKind::CopyFromStdin && s.dataLines != 0) std::abort();
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t after = 0;
    for (const qm::db::StatementSpan& s : qm::db::CutStatements(text, dialect)) {
      if (s.begin < after || s.begin >= s.end || s.end > size) std::abort();
      if (s.terminator != std::string_view::npos && (s.terminator < s.end || s.terminator >= size)) std::abort();
      after = s.terminator == std::string_view::npos ? s.end : s.terminator + 1;
    }
    const qm::db::StatementShape shape = qm::db::ShapeOfStatement(text, dialect);
    if (shape.end > size || shape.single != (!shape.more && !shape.open)) std::abort();
  }
  return 0;
}
