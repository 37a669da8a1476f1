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

}  // namespace qm::scheduler
