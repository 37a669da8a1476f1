// libFuzzer target: mutated statement files for the cutter in every dialect. It must
// never crash, and every piece it gives must hold text and lie within the file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/StatementFileCutter.h"
#include "platform/rtl/StringList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TStringList lines;
  lines.SetText(std::string(reinterpret_cast<const char*>(data), size));
  for (auto dialect : {qm::core::SqlDialect::Generic, qm::core::SqlDialect::PostgreSql, qm::core::SqlDialect::MySql}) {
    for (const qm::core::CutStatement& s : qm::core::CutStatementFile(lines.Items(), "\n", dialect)) {
      if (s.runText.empty() || s.firstLine < 1 || s.firstLine > lines.Count()) std::abort();
      if (s.kind != qm::core::CutKind::CopyFromStdin && s.dataLines != 0) std::abort();
    }
  }
  return 0;
}
