#pragma once
// The run-log and schedule viewer. In run-log mode it lists the jobs of a run log, counts
// them by outcome and paints the rows of jobs that did not end normally red; in schedule
// mode it lists the jobs of a schedule file. A double click on a row reopens the job's
// session file in the main window.
#include <functional>

#include "platform/rtl/StringList.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

class TLogShowForm : public TForm {
 public:
  explicit TLogShowForm(TComponent* owner);

  TPanel Panel1{this};
  TLabel Label1{this}, Label2{this}, Label3{this}, Label4{this};
  TMemo MemoScheduleCnt{this}, MemoOKCnt{this}, MemoErrCnt{this}, MemoMishori{this};
  TCheckBox CheckBoxErrStopFlg{this};
  TPanel Panel_Footer{this};
  TButton Button_Ok{this};
  TStringGrid StringGridLog{this};
  TStringGrid StringGridScheduleLogShowForm{this};
  TMainMenu MainMenu1{this};
  TMenuItem N1{this};
  TMenuItem LogsChe1{this};
  TOpenDialog OpenDialog1{this};

  int JobCount = 0;

  // The session reader's LoadSessionText (empty text: loaded); raises on a broken file.
  std::function<AnsiString(TObject* Sender)> LoadSessionText;

  void FormShow(TObject* Sender);
  void LogsChe1Click(TObject* Sender);
  void FormResize(TObject* Sender);
  void StringGridLogDblClick(TObject* Sender);
  void StringGridScheduleLogShowFormDblClick(TObject* Sender);

  // Each false when the file chosen was refused (not a file, too large, unreadable): the
  // rows and boxes shown stay and a box says why.
  bool LoadRunLogFile();
  bool OpenScheduleFile();
  // Reads path into the schedule window's ScheduleLines and lists it; false on a failure
  // (a file refused before it is read leaves the grid as it was).
  bool LoadScheduleFile(const AnsiString& path);
  // Reads the lines of a run log into the run-log grid and the count boxes; raises on a
  // record it cannot read.
  void ReadRunLogLines(const TStringList& lines);
  // Position and size for the schedule window's screen mode (1 SVGA, other XGA).
  void ApplyLogViewLayout();
  void NumberGridRows();
  AnsiString CenterHeaderText(const AnsiString& title, int col, const TStringGrid& grid) const;
  void CenterTitles(TStringGrid& grid);

 private:
  void OpenRowSessionFile(TStringGrid& grid);
  void ClearRunLogGrid();
  TStringList ownScheduleLines_;
};
