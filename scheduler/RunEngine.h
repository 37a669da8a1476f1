#pragma once
// Plain rules of the run engine, apart from the window: the status of a failed Excel
// job and the password check of a workbook group.
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Secret.h"

namespace qm::scheduler {

// The status of an Excel job whose output stopped early, from the status text it had and
// the database message it left (as EngineMessageText gives it, one final line break
// dropped, every other control character, CR, LF and tab among them, a blank):
// "データ抽出エラー <<status:detail>>", "エラー <<status>>" or "データ抽出エラー <<detail>>";
// the status unchanged when both are empty.
AnsiString ExcelFailureStatus(const AnsiString& status, const AnsiString& exceptionText);

// A message on one line (final line breaks dropped, every other control character, CR,
// LF and tab among them, a blank).
AnsiString OneLine(AnsiString text);
// The status of a failed job with the engine's message as its cause: status + " <<" +
// the cause as EngineMessageText gives it, on one line, + ">>"; the status alone when
// the cause is empty.
AnsiString StatusWithCause(const AnsiString& status, const AnsiString& cause);
// The same for a text of our own that holds such a cause already (an import's failure).
AnsiString StatusWithText(const AnsiString& status, const AnsiString& text);

// The output passwords remembered from the previous job row.
struct RememberedPasswords {
  bool remembered = false;
  qm::rtl::Secret open, write;  // QWORD, TWORD
};

// True when a job writes into the previous row's workbook (same output, exact) with
// passwords other than the ones remembered for it.
bool GroupPasswordsDiffer(const RememberedPasswords& previous, const qm::rtl::Secret& qword, const qm::rtl::Secret& tword,
                          const AnsiString& output, const AnsiString& previousOutput);

}  // namespace qm::scheduler
