#pragma once
// The run log: a header record with the run's start and end time and the program
// version, then one record per grid row; fields "caption：「value」" separated by "@/",
// each record ending "@/;", CP932 with CR LF.
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/StringList.h"

namespace qm::scheduler {

class JobGrid;

void BuildRunLogLines(const JobGrid& grid, const AnsiString& startTime, const AnsiString& endTime,
                      const AnsiString& version, TStringList& lines);

// A value holding a line break or "@/" would end its record or its field early: it is
// written percent-encoded ("%" as "%25", CR "%0D", LF "%0A", a "/" after "@" "%2F")
// under its caption with RunLogEncodedMark() before the colon ("ファイルパス（%符号化）：").
// Any other value stands as it is under its plain caption, as in every log written before.
const AnsiString& RunLogEncodedMark();
// A field: caption and colon (name + colon, or name + the encoded mark), "「", the value,
// "」".
AnsiString RunLogField(const AnsiString& name, const AnsiString& colon, const AnsiString& value);
// The value a field holds, as it was written: the text from after its first "「" to the
// "」" that ends it (its last "」" on a character boundary when it does not end in one; to
// its end without any, empty without a "「"), decoded when its caption is an encoded one.
AnsiString RunLogFieldValue(const AnsiString& field);

}  // namespace qm::scheduler
