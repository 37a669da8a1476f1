#pragma once
// The main window: the alias and object tree with its search box, the four tabs of
// statement and text panes, the result grid, the tool buttons, the main menu and the
// two pop-up menus. Layout and life cycle in UQuarrymind.cpp, tree, search and panel
// borders in UQuarrymind_Tree.cpp, menus and commands in UQuarrymind_Menus.cpp.
#include "editor/VekEdit.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

class TQuarrymind : public TForm {
 public:
  explicit TQuarrymind(TComponent* owner);
  ~TQuarrymind() override;

  TPanel PanelFormBase{this};
  TPanel Panel1{this};
  TStatusBar StatusBar1{this};
  TPanel PanelHeader{this};
  TSpeedButton SpeedButton1{this};   // "開く"
  TSpeedButton SpeedButton2{this};   // "保存"
  TSpeedButton SpeedButton3{this};   // "印刷"
  TSpeedButton SpeedButton4{this};   // "全展開"
  TSpeedButton SpeedButton5{this};   // "全縮小"
  TSpeedButton SpeedButton13{this};  // "展開"
  TSpeedButton SpeedButton12{this};  // "縮小"
  TSpeedButton SpeedButton6{this};   // "Excel出力"
  TSpeedButton SpeedButton7{this};   // "Schedule設定"
  TSpeedButton SpeedButton8{this};   // "終了"
  TPanel Panel4{this};
  TDBNavigator DBNavigator1{this};
  TSpeedButton SpeedButton9{this};   // "1つ前のSQL"
  TSpeedButton SpeedButton10{this};  // "1つ先のSQL"
  TSpeedButton SpeedButton11{this};  // "SQL実行"
  TPanel PanelTreeView{this};
  TPanel PanelTreeViewTitle{this};
  TLabel Label_Search{this};
  TEdit EditSearch{this};
  TTreeView TreeViewDB{this};
  TListBox ListBoxSearchResult{this};
  TPanel PanelSQL{this};
  TPageControl PageControl_Quarrymind{this};
  TTabSheet TabSheetDefinition{this};
  TTabSheet TabSheetSource{this};
  TTabSheet TabSheetSQL{this};
  TTabSheet TabSheetAnalyzeCol{this};
  THostedControl<TVekEdit> Memo_Definition{this};
  THostedControl<TVekEdit> Memo_Source{this};
  THostedControl<TVekEdit> Memo_SQL{this};
  TStringGrid StringGrid_AnalyzeSQL{this};
  TPanel PanelGrid{this};
  TPanel PanelGridTitle{this};
  TLabel Label_DataCnt{this};
  TMemo MemoDataCnt{this};
  TLabel Label_ClickName{this};
  TEdit EditTblViewName{this};
  TDBGrid DBGrid{this};

  TMainMenu MainMenuQuarrymind{this};
  TMenuItem N1{this}, N2{this}, N3{this}, N4{this}, CSV1{this}, CSV3{this}, CSV2{this}, CSV4{this}, SQL2{this},
      N5{this};
  TMenuItem N6{this}, N25{this}, Y1{this}, X1{this}, N10{this}, N11{this}, A1{this}, N9{this}, S2{this}, N29{this},
      R1{this}, SQL1{this}, EXCEL1{this}, N28{this}, N33{this}, N12{this};
  TMenuItem N13{this}, N14{this}, N7{this}, N15{this}, N8{this}, Index2{this}, M1{this}, S1{this}, N16{this},
      Log1{this};
  TMenuItem N31{this}, N32{this}, N17{this}, N18{this}, N19{this};
  TPopupMenu PopupMenuQuarrymind{this};
  TMenuItem N20{this}, N21{this}, Index1{this}, N34{this}, Session1{this};
  TPopupMenu PopupMenu_Tab{this};
  TMenuItem U1{this}, R2{this}, X2{this}, C2{this}, P1{this}, D1{this}, A2{this}, S3{this}, R3{this}, S4{this},
      P2{this};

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
  void FormResize(TObject* Sender);
  void FormMouseMove(TObject* Sender, unsigned Shift, int X, int Y);
  void ApplicationActivate(TObject* Sender);
  void ApplicationDeactivate(TObject*) {}

  // Panel borders.
  void PanelSQLMouseMove(TObject* Sender, unsigned Shift, int X, int Y);
  void PanelGridMouseMove(TObject* Sender, unsigned Shift, int X, int Y);
  void PanelGridTitleMouseMove(TObject* Sender, unsigned Shift, int X, int Y);
  void PanelTreeViewMouseMove(TObject* Sender, unsigned Shift, int X, int Y);
  // The press and release of all four panels.
  void PanelMouseDown(TObject* Sender, TMouseButton Button, unsigned Shift, int X, int Y);
  void PanelMouseUp(TObject* Sender, TMouseButton Button, unsigned Shift, int X, int Y);

  // Tree.
  void TreeViewDBClick(TObject* Sender);
  void TreeViewDBMouseDown(TObject* Sender, TMouseButton Button, unsigned Shift, int X, int Y);
  void TreeViewDBKeyDown(TObject* Sender, unsigned short& Key, unsigned Shift);
  void TreeViewDBGetSelectedIndex(TObject* Sender);
  void ExpandAll();
  void CollapseAll();
  void ExpandSelected();
  void CollapseSelected();
  void RefreshSelected();

  // Object search.
  void EditSearchKeyDown(TObject* Sender, unsigned short& Key, unsigned Shift);
  void EditSearchEnter(TObject* Sender);
  void EditSearchExit(TObject* Sender);
  void Panel3Resize(TObject* Sender);
  void ListBoxSearchResultDblClick(TObject* Sender);
  void ListBoxSearchResultKeyDown(TObject* Sender, unsigned short& Key, unsigned Shift);
  // True when text holds pattern, a–z folded to capitals on single-byte characters only.
  static bool ContainsFolded(const AnsiString& text, const AnsiString& pattern);

  // Other handlers.
  void StringGrid_AnalyzeSQLMouseUp(TObject* Sender, TMouseButton Button, unsigned Shift, int X, int Y);
  void MemoDataCntChange(TObject* Sender);
  void DBGridDblClick(TObject* Sender);
  // The compile-error messages and the compile-error viewer of the selected program unit.
  void M1Click(TObject* Sender);
  void S1Click(TObject* Sender);
  void PageControl_QuarrymindChange(TObject* Sender);

  // Menus opening.
  void N1Click(TObject* Sender);
  void N6Click(TObject* Sender);
  void N13Click(TObject* Sender);
  void N31Click(TObject* Sender);
  void N17Click(TObject* Sender);
  void PopupMenu_TabPopup(TObject* Sender);

  // Commands.
  // Open: the pending handed-over path (ScheduleForm->OpenedFilePath) or the open
  // dialog; acts only while this window is active or a hand-off is being opened.
  void SpeedButton1Click(TObject* Sender);
  // Save by the active tab: Definition, Source or SQL (the AnalyzeCol tab saves nothing).
  void SpeedButton2Click(TObject* Sender);
  // "CSVエクスポート設定保存" and "CSVインポート設定保存": the CSV job as a session file.
  void CSV3Click(TObject* Sender);
  void CSV4Click(TObject* Sender);
  // Exit: disconnects the current alias, then closes the window.
  void SpeedButton8Click(TObject* Sender);
  void SpeedButton6Click(TObject* Sender);  // Excel output
  void SpeedButton7Click(TObject* Sender);  // schedule window
  // Running statements: "SQL実行" (F4) and the history buttons "1つ前のSQL", "1つ先のSQL".
  void SpeedButton11Click(TObject* Sender);
  void SpeedButton9Click(TObject* Sender);
  void SpeedButton10Click(TObject* Sender);
  // Find in the three panes (Sender is the pane): the matcher with the dialog's options,
  // a hit, no hit; replacing in the SQL pane asks before each replacement.
  void MemoFind(TVekEdit* Sender, const AnsiString& Str, const AnsiString& findchr, int index, int& x, int& len);
  void MemoFindHit(TVekEdit* Sender, const AnsiString& findchr, int x, int y, int len, int Count);
  void MemoFindNoHit(TVekEdit* Sender, const AnsiString& findchr);
  void Memo_SQLFindChange(TVekEdit* Sender, const AnsiString& findchr, const AnsiString& Changechr, int x, int y,
                          int len, int Count, bool& ChangeF, bool& kakuninF, bool& AbortF);
  void Memo_SQLFindChangeEnd(TVekEdit* Sender, const AnsiString& findchr, const AnsiString& ChangeStr, int Count);
  void Memo_SQLPaint(TVekEdit* Sender);
  // Edit menu: "検索(&S)", "次を検索(&N)", "置き換え(&E)".
  void S2Click(TObject* Sender);
  void N29Click(TObject* Sender);
  void R1Click(TObject* Sender);
  // File menu: "CSVエクスポート", "CSVインポート" and "SQLファイルの実行".
  void CSV1Click(TObject* Sender);
  void CSV2Click(TObject* Sender);
  void SQL2Click(TObject* Sender);

  // The pane of the active tab; nullptr on the AnalyzeCol tab.
  TVekEdit* ActivePane() const;
  // The title led by (column width - 6 * its bytes) div 8 blanks when that is positive.
  AnsiString CenterTitle(const AnsiString& title, int col) const;
  void CenterAnalyzeTitles();
  // The text panes' font size: the largest up to the usual one with which the statement
  // pane's wrap column fits the pane as laid out now (run once the window has its size).
  void FitPaneFonts();

 private:
  void BuildLayout();
  void BuildMenus();
  void SetupPanes();
  void BindPaneFind();
  // The File/Edit/View rules shared by the menus and the pop-ups.
  void EnableViewItems(bool indexItems);
  void EnableEditItems(bool popup);
  bool DataSetOpen() const;
  void ApplyPanelStates();
  TControl* dragStart_ = nullptr;  // the panel a border drag was begun on
};
