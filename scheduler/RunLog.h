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

// A status holding a line break or "@/" would end its record or its field early: it is
// written percent-encoded ("%" as "%25", CR "%0D", LF "%0A", a "/" after "@" "%2F")
// under a caption of its own. Any other status stands as it is, under "ステータス：", as
// in every log written before.
const AnsiString& RunLogEncodedStatusCaption();
// The status field of a record: caption, "「", the value, "」".
AnsiString RunLogStatusField(const AnsiString& status);
// The status a field holds, given the field's text and its value as cut from the record.
AnsiString RunLogStatusOf(const AnsiString& field, const AnsiString& value);

}  // namespace qm::scheduler
