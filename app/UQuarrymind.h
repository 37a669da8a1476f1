#pragma once
// The main window: for now the controls start-up touches, its life cycle (create, show,
// activation hand-off, close) and the exit command. The full layout comes with the
// main window's own feature.
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

class TQuarrymind : public TForm {
 public:
  explicit TQuarrymind(TComponent* owner);

  TPanel PanelFormBase{this};
  TPanel Panel1{this};
  TStatusBar StatusBar1{this};
  TPanel PanelHeader{this};
  TSpeedButton SpeedButton1{this};
  TSpeedButton SpeedButton8{this};
  TPanel PanelTreeView{this};
  TPanel PanelTreeViewTitle{this};
  TLabel Label_Search{this};
  TEdit EditSearch{this};
  TTreeView TreeViewDB{this};
  TPanel PanelSQL{this};
  TPageControl PageControl_Quarrymind{this};
  TTabSheet TabSheetDefinition{this};
  TTabSheet TabSheetSource{this};
  TTabSheet TabSheetSQL{this};
  TTabSheet TabSheetAnalyzeCol{this};
  TStringGrid StringGrid_AnalyzeSQL{this};
  TPanel PanelGrid{this};
  TPanel PanelGridTitle{this};
  TLabel Label_DataCnt{this};
  TMemo MemoDataCnt{this};
  TLabel Label_ClickName{this};
  TEdit EditTblViewName{this};
  TMainMenu MainMenuQuarrymind{this};
  TMenuItem N1{this};  // "ファイル(&F)"
  TMenuItem N2{this};  // "開く(&O)"
  TMenuItem N5{this};  // "終了(&X)"

  int TabWidth = 0;
  int GridHeight = 0;
  int SplitterDragging = 0;
  int WidthState = 0, HeightState = 0;
  AnsiString HoverPanel;
  int HandOffOpen = 0;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormActivate(TObject*) {}
  void ApplicationActivate(TObject* Sender);
  void ApplicationDeactivate(TObject*) {}
  // Open; completed with opening files (it opens ScheduleForm->OpenedFilePath when set).
  void SpeedButton1Click(TObject* Sender);
  // Exit: disconnects the current alias, then closes the window.
  void SpeedButton8Click(TObject* Sender);

  // The title led by (column width - 6 * its bytes) div 8 blanks when that is positive.
  AnsiString CenterTitle(const AnsiString& title, int col) const;
  void CenterAnalyzeTitles();
};
