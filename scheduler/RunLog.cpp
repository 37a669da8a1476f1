#include "scheduler/RunLog.h"

#include "platform/rtl/SysUtils.h"
#include "scheduler/JobGrid.h"

namespace qm::scheduler {

void BuildRunLogLines(const JobGrid& grid, const AnsiString& startTime, const AnsiString& endTime,
                 const AnsiString& version, TStringList& lines) {
  lines.Clear();
  lines.Add(SJ("スケジュール開始時間:「") + startTime + SJ("」") + SJ("@/スケジュール終了時間:「") + endTime + SJ("」") +
            SJ("@/Version:「") + "Quarrymind" + " " + version + SJ("」@/;"));
  for (int r = 1; r < grid.RowCount(); ++r) {
    // The status's lines joined with nothing between them.
    TStringList statusLines;
    statusLines.SetText(grid.Cell(kJobStatus, r));
    AnsiString status;
    for (const AnsiString& part : statusLines.Items()) status += part;
    lines.Add(SJ("スケジュール番号:「") + IntToStr(r) + SJ("」@/ファイル名：「") + grid.Cell(kJobFile, r) +
              SJ("」@/ファイルパス：「") + grid.Cell(kJobFolder, r) + SJ("」@/保存場所：「") + grid.Cell(kJobOutput, r) +
              SJ("」@/開始時間：「") + grid.Cell(kJobStart, r) + SJ("」@/終了時間：「") + grid.Cell(kJobEnd, r) +
              SJ("」@/レコード数：「") + Trim(grid.Cell(kJobCount, r)) + SJ("」@/ステータス：「") + status + SJ("」@/;"));
  }
}

}  // namespace qm::scheduler
