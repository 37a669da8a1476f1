// The run log written at the end of every run.
#include "platform/rtl/SysUtils.h"
#include "scheduler/RunEngine.h"
#include "scheduler/RunLog.h"
#include "scheduler/ScheduleFile.h"
#include "scheduler/UScheduleForm.h"

using namespace qm::scheduler;

int TScheduleForm::WriteRunLog() {
  LastRunLogPath = "";
  RunLogError = "";
  RunLogLines.Clear();
  BuildRunLogLines(JobRows, RunStartTime, RunEndTime, ProgramVersion, RunLogLines);
  auto stamp = [this] { return FormatDateTime("yyyy_mm_dd_hh_nn_ss", Clock().Now()); };
  // The log folder, the installation folder, the current directory: the first place
  // that takes the file. A log never replaces another (a second run ending in the same
  // second gets a suffix).
  auto save = [this](const AnsiString& name) {
    try {
      LastRunLogPath = SaveLinesAsNew(RunLogLines, name);
      return true;
    } catch (const std::exception& e) {
      RunLogError = name + " : " + AnsiString(e.what());
      return false;
    }
  };
  const AnsiString inLogDir = LogFileDir + stamp() + ".log";
  if (PathFolderExists(inLogDir)) {
    if (save(inLogDir)) return 0;
    if (save(InstallDir + stamp() + ".log")) return 0;
  } else {
    const AnsiString inInstallDir = InstallDir + stamp() + ".log";
    if (PathFolderExists(inInstallDir) && save(inInstallDir)) return 0;
  }
  return save("QMFLog" + stamp() + ".log") ? 0 : 1;
}

int TScheduleForm::ShowRunSummary(int logResult) {
  AnsiString text = SJ("スケジュール終了〔エラー件数 ") + IntToStr(RunErrorCount) + SJ("〕");
  if (logResult != 0) text += SJ("　ログファイルを作成できませんでした：") + OneLine(RunLogError);
  StatusBar1.SetSimpleText(text);
  return logResult;
}
