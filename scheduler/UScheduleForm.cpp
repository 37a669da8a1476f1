#include "scheduler/UScheduleForm.h"

#include "app/TestEventLog.h"
#include "core/UDataModule_Quarrymind.h"
#include "platform/rtl/SysUtils.h"

TScheduleForm::TScheduleForm(TComponent* owner) : TForm(owner) {
  Name = "ScheduleForm";
  SetCaption(SJ("ScheduleForm"));
  SetBounds(0, 0, 983, 600);
  Session_Quarrymind.SetSessionName("SessionDB");

  N1.SetCaption(SJ("ファイル(&F)"));
  N4.SetCaption(SJ("スケジュールの読み込み(&O)"));
  N4.OnClick = [this](TObject* s) { N4Click(s); };
  N1.Add(&N4);
  N11.SetCaption(SJ("その他"));
  MainMenu1.Add(&N1);
  MainMenu1.Add(&N11);
  SetMenu(&MainMenu1);
  int x = 8;
  for (TEdit* e : {&EditFirstYear, &EditFirstMonth, &EditFirstDay, &EditFirstHour, &EditFirstMinute}) {
    e->SetParent(this);
    e->SetBounds(x, 8, 48, 21);
    x += 56;
  }

  ProgramVersion = "2.2.0.0";
  OpenFileFilter =
      "Quarrymind/Schedule/SQL/TXT files (*.qmf;*.qmx;*.sql;*.txt)|*.qmf;*.qms;*.sql;*.txt|Quarrymind files "
      "(*.qmf)|*.qmf|Schedule files (*.qms)|*.qms|SQL files (*.sql)|*.sql|Text files (*.txt)|*.txt";
  SessionFileFilter = "Quarrymind files (*.qmf)|*.qmf";
  ScheduleFileFilter = "Schedule files (*.qms)|*.qms";
  LogFileFilter = "Log files (*.log)|*.log";
  SqlTextFilter = "SQL files(*.sql)|*.sql|Text files(*.txt)|*.txt";
  TextFilter = "Text files (*.txt)|*.txt";
  TextSqlFilter = "Text files (*.txt)|*.txt|SQL files (*.sql)|*.sql";
  CsvFilter = "CSV files (*.csv)|*.csv";
  ExcelGridColCount = 7;
}

bool TScheduleForm::FileExistsCheck(const AnsiString& path) { return FileExists(path); }

bool TScheduleForm::PathFolderExists(const AnsiString& path) {
  AnsiString folder = ExtractFilePath(path);
  return !folder.empty() && DirectoryExists(folder);
}

void TScheduleForm::N4Click(TObject*) {
  OpenDialog1.Filter = ScheduleFileFilter;
  OpenDialog1.InitialDir = "";
  const AnsiString last = Trim(ScheduleDataDir);
  const bool offered =
      TDataModule_Quarrymind::CheckFileExt("QMS", last) == "Y" && FileExistsCheck(last) && PathFolderExists(last);
  OpenDialog1.FileName = offered ? last : AnsiString();
  if (OpenedByHandOff == 1) {
    if (!OpenDialog1.FileName.empty()) LoadScheduleFile(OpenDialog1.FileName);
    return;
  }
  if (!OpenDialog1.Execute()) return;
  LoadScheduleFile(OpenDialog1.FileName);
  ScheduleDataDir = OpenDialog1.FileName;
}

void TScheduleForm::LoadScheduleFile(const AnsiString& path) {
  ScheduleLines.LoadFromFile(path);
  qm::app::LogTestEvent("schedule-loaded " + path);
}

void TScheduleForm::ApplyScreenLayout() {
  if (ScreenMode == 0) SetBounds(15, 54, 1000, 640);
  else SetBounds(6, 9, 760, 556);
}
