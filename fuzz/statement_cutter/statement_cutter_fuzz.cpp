// libFuzzer target: mutated statement files for the cutter and the statement scanner in
// every dialect. They must never crash, every piece the cutter gives must hold text and
// lie within the file, and every statement the scanner finds must lie within the text,
// after the one before it, the same read in runs as piece by piece.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/StatementFileCutter.h"
#include "platform/db/SqlText.h"
#include "platform/rtl/StringList.h"

namespace {

// The statements as Next reads the text piece by piece, which the statement cutting reads
// in runs where nothing changes: both must cut alike.
std::vector<qm::db::StatementSpan> PieceByPiece(std::string_view text, qm::db::SqlDialect dialect) {
  using Piece = qm::db::SqlScanner::Piece;
  qm::db::SqlScanner scanner(dialect);
  std::vector<qm::db::StatementSpan> out;
  qm::db::StatementSpan current;
  bool has = false;
  for (size_t pos = 0, end = 0; pos < text.size(); pos = end) {
    const Piece piece = scanner.Next(text, pos, end);
    if (piece == Piece::Blank || piece == Piece::Comment || piece == Piece::LineComment || piece == Piece::Hint)
      continue;
    if (piece == Piece::Semicolon) {
      if (has) {
        current.terminator = pos;
        out.push_back(current);
      }
      has = false;
      scanner.StartStatement();
      continue;
    }
    if (!has) current = {pos, end, std::string_view::npos};
    has = true;
    current.end = end;
  }
  if (has) out.push_back(current);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (auto dialect : {qm::core::SqlDialect::Generic, qm::core::SqlDialect::PostgreSql, qm::core::SqlDialect::MySql,
                       qm::core::SqlDialect::Oracle, qm::core::SqlDialect::Sqlite}) {
    const size_t lines = qm::core::StatementFileLines(text, dialect).size();
    const std::vector<qm::core::CutStatement> cut = qm::core::CutStatementText(text, "\n", dialect);
    for (size_t i = 0; i < cut.size(); ++i) {
      const qm::core::CutStatement& s = cut[i];
      if (s.repeatOf >= static_cast<int>(i) || (s.repeatOf >= 0 && !s.runText.empty())) std::abort();
      const qm::core::CutStatement& t = qm::core::TextOf(cut, s);
      if (t.runText.empty() || s.firstLine < 1 || static_cast<size_t>(s.firstLine) > lines) std::abort();
      if (s.kind != qm::core::CutKind::CopyFromStdin && s.dataLines != 0) std::abort();
    }
    size_t after = 0;
    const std::vector<qm::db::StatementSpan> spans = qm::db::CutStatements(text, dialect);
    const std::vector<qm::db::StatementSpan> pieces = PieceByPiece(text, dialect);
    if (spans.size() != pieces.size()) std::abort();
    for (size_t i = 0; i < spans.size(); ++i)
      if (spans[i].begin != pieces[i].begin || spans[i].end != pieces[i].end ||
          spans[i].terminator != pieces[i].terminator)
        std::abort();
    for (const qm::db::StatementSpan& s : spans) {
      if (s.begin < after || s.begin >= s.end || s.end > size) std::abort();
      if (s.terminator != std::string_view::npos && (s.terminator < s.end || s.terminator >= size)) std::abort();
      after = s.terminator == std::string_view::npos ? s.end : s.terminator + 1;
    }
    const qm::db::StatementShape shape = qm::db::ShapeOfStatement(text, dialect);
    if (shape.end > size || shape.single != (!shape.more && !shape.open)) std::abort();
  }
  return 0;
}
