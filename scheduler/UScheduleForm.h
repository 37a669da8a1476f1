#pragma once
// The schedule window: for now the session "SessionDB", the fields start-up and the
// data module use, the path routines and the menus start-up touches. The job list,
// timer and run engine come with the scheduler.
#include "platform/db/DBTables.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

// The Excel output defaults of the registry subkey ExcelSetting, one text per value.
struct TExcelDefaults {
  AnsiString DataFastCol, DataFastRow, Title, TitleCol, TitleRow, MakeDateFlg, MakeDateCol, MakeDataRow, KoumokuName,
      TitleBackColor, TitleFontColor, TitleItalic, TitleBold, TitleHold, SheetName, Sheet, TitleName;
};

class TScheduleForm : public TForm {
 public:
  explicit TScheduleForm(TComponent* owner);

  TSession Session_Quarrymind;  // named "SessionDB"

  TMainMenu MainMenu1{this};
  TMenuItem N1{this};   // "ファイル(&F)"
  TMenuItem N4{this};   // "スケジュールの読み込み(&O)"
  TMenuItem N11{this};  // "その他"
  TOpenDialog OpenDialog1{this};
  TEdit EditFirstYear{this}, EditFirstMonth{this}, EditFirstDay{this}, EditFirstHour{this}, EditFirstMinute{this};

  AnsiString HostProgram, WindowMode;
  int ScreenMode = 0;
  AnsiString OpenedFilePath;
  int OpenedByHandOff = 0;
  AnsiString ExcelSettingDataDir, ExcelDataDir, ScheduleDataDir, LogFileDir, InstallDir;
  TExcelDefaults ExcelDefaults;
  AnsiString ProgramVersion;
  AnsiString OpenFileFilter, SessionFileFilter, ScheduleFileFilter, LogFileFilter, SqlTextFilter, TextFilter,
      TextSqlFilter, CsvFilter;
  int ExcelGridColCount = 0;
  AnsiString RunStepCode;
  // Name of the data sheet of an Excel output (both the window and the scheduler set it).
  AnsiString OutputSheetName;
  // Pattern keys of the format items 007 to 011, shared by the format dialog and the
  // column formats of both outputs.
  AnsiString DatePatternKey, CurrencyPatternKey, PercentPatternKey, NumberPatternKey, PositionPatternKey;
  AnsiString CSVSEPCHAR, CSVCOLNAME, CSVTREAT, CSVTABLENAME, CSVFILENAME;
  int CsvSettingResult = 0;
  AnsiString JobAlias, ParamUserName, ParamPassword, ParamDatabaseName, ParamDatabaseDriver;
  int ParamSetResult = 0;
  // Scratch of the session-file reader: the line after which the column lines start and
  // the column lines of a SHOW statement read.
  int SettingLineNumber = 0, ColumnSettingCount = 0;
  TStringList ScheduleLines;
  // One MySQL index clause per line while the Source text of a table is built.
  TStringList* IndexClauseLines = nullptr;

  // True when the file exists / when the folder part of the path exists; no message.
  static bool FileExistsCheck(const AnsiString& path);
  static bool PathFolderExists(const AnsiString& path);
  // "スケジュールの読み込み(&O)": the file ScheduleDataDir names, without the dialog while
  // OpenedByHandOff is 1; the job grid comes with the job list.
  void N4Click(TObject* Sender);
  // Reads a schedule file into ScheduleLines (the job grid comes with the job list);
  // EInOutError when it cannot be read.
  void LoadScheduleFile(const AnsiString& path);
  // The window's position and size for ScreenMode (0 XGA, other SVGA); the job grid's
  // columns and the footer buttons join with the job list.
  void ApplyScreenLayout();
};
