// libFuzzer target: mutated session files for the reader. It must never crash; a file
// that fails must name a known code, and one that reads must hold column lines that
// fit the item rows the reader checked them against.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/StatementAnalyzer.h"
#include "platform/rtl/StringList.h"
#include "session/PasswordBlock.h"
#include "session/SessionFileLines.h"
#include "session/SessionReader.h"
#include "session/UDataModule_Code1.h"

using namespace qm::session;

namespace {

const TDataModule_Code1& Scrambler() {
  static const TDataModule_Code1 code(TScrambleKey::Default());
  return code;
}

bool Known(const AnsiString& f) {
  for (const char* p : {"PST_1000", "PST_1001", "PST_1002", "PDD_300", "PLS_1600"})
    if (f.rfind(p, 0) == 0) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const unsigned mode = data[0];
  TStringList lines;
  lines.SetText(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  if (mode & 4) {
    // A valid password block in the lines that name its keys, so that mutations reach
    // the settings and column lines behind the password check.
    static const StoredPasswordBlock block = [] {
      StoredPasswordBlock b;
      EncodePasswordBlock(Scrambler(), SessionPasswords{"db", "", "rd", ""}, "2024/04/05 06:07:32",
                          Scrambler().PasswordSeedOffsets(), b);
      return b;
    }();
    const char* keys[] = {"PASSWORD", "KWORD", "QWORD", "TWORD"};
    for (AnsiString& l : lines.Items()) {
      const AnsiString key = SettingLineKey(l);
      for (int k = 0; k < 4; ++k)
        if (key == keys[k]) l = SettingLine(key, block.lines[static_cast<size_t>(k)]);
      if (key == "MAKEDATE") l = SettingLine(key, block.makeDate);
    }
  }
  SessionReadEnv env;
  env.aliasNames = {"QmA", "QmB"};
  env.currentAlias = mode & 1 ? "QmA" : "";
  env.currentDriver = mode & 2 ? "ORACLE" : "PostgreSQL";
  env.driverOf = [](const AnsiString& a) { return a == "QmB" ? AnsiString("MySQL") : AnsiString("ORACLE"); };
  env.code = &Scrambler();
  env.seedOffsets = Scrambler().PasswordSeedOffsets();
  SessionContent out;
  AnsiString failure;
  try {
    failure = ReadSessionText(lines.Items(), env, out);
  } catch (const std::exception&) {
    return 0;  // the reader's caller reports these
  }
  if (!failure.empty()) {
    if (!Known(failure)) std::abort();
    return 0;
  }
  const bool show = out.statementKind == qm::core::kShowStatement;
  for (size_t i = 0; i < out.columns.size(); ++i) {
    const ColumnSetting& c = out.columns[i];
    const int rows = show ? static_cast<int>(out.columns.size()) : out.itemCount;
    if (!show && static_cast<int>(i) + 1 > rows && !c.width.empty()) std::abort();
    if (c.pivotRow < 0 || c.pivotRow > rows) std::abort();
  }
  return 0;
}
