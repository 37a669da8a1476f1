#pragma once
// The three checks of an output layout, run before anything is written or saved: each
// reports every failing element once (a numbered message of group 2), points at the
// edit that holds it, answers "OK" or "NG", and stores the positions that passed for
// the writers. Callers run table, pivot, report in that order and stop at the first "NG".
#include "excel/ExcelEngineState.h"
#include "excel/LayoutSettings.h"

struct SessionSettings;

namespace qm::excel {

// Limits of a sheet position.
constexpr int kMaxSheetRow = 65535, kMaxSheetCol = 251;
constexpr int kMaxSheetNameChars = 31;

// Group-2 message numbers the checks add to the numbered messages (0-48 are the
// original ones).
enum CheckMessage : int {
  kMsgSheetNameTooLong = 49,
  kMsgSheetNameBadCharacter = 50,
  kMsgPivotSheetNameTaken = 51,
  kMsgWidthInvalid = 52,
  kMsgFontSizeInvalid = 53,
  kMsgPaddingCountInvalid = 54,
  kMsgRowsPerPageInvalid = 55,
  kMsgTemplateEndCellInvalid = 56,
  kMsgRepeatStartCellInvalid = 57,
  kMsgRepeatEndCellInvalid = 58,
  kMsgRepeatRowsBeyondPage = 60,
};

// Where a failure is told: the window shows the box and focuses the edit; the
// scheduler keeps the text in the job's status.
class CheckReporter {
 public:
  virtual ~CheckReporter() = default;
  virtual void Message(int number) = 0;
  virtual void Focus(LayoutEdit edit) = 0;
};

// What the checks write.
struct CheckTargets {
  ExcelEngineState& state;
  SessionSettings& session;     // PT..., KOTEI..., KC... members
  AnsiString& outputSheetName;  // the data sheet's name
  AnsiString& stepCode;         // TraceCode, or the scheduler's RunStepCode
  char modePrefix = 'P';        // "P" in the window, "C" in a scheduled run
};

AnsiString CheckTableLayout(const LayoutSource& src, CheckTargets& out, CheckReporter& report);
AnsiString CheckPivotLayout(const LayoutSource& src, CheckTargets& out, CheckReporter& report);
AnsiString CheckReportLayout(const LayoutSource& src, CheckTargets& out, CheckReporter& report);

// Parts of a cell address such as "B5" or "ap153": column number and row, or false
// when it is not letters followed by digits.
bool ParseCellAddress(const AnsiString& cell, int& col, int& row);
// A sheet name's problem as a message number, or 0 when it can be used.
int SheetNameProblem(const AnsiString& name);

}  // namespace qm::excel
