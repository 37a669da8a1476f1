/*
 * Builds the main window and links its controls to the data module, which does the database, file
 * and settings work. The constructor lays out the controls and connects their events; FormShow
 * then attaches the data module, loads the tree and settings, and leaves a file named on the
 * command line in the registry. ApplicationActivate takes a path from that same registry value and
 * opens it as a session or a schedule. The save, exit and close handlers mostly pass the request
 * on and react to the answer. FormShow needs the data module, the schedule form and the condition
 * form to exist already.
 */
#include "app/UQuarrymind.h"

#include <algorithm>
#include <utility>

#include "app/Forms.h"
#include "app/ProgramStartup.h"
#include "app/TestEventLog.h"
#include "app/UConditionSetForm.h"
#include "core/UDataModule_Quarrymind.h"
#include "excel/UExcelSettingForm.h"
#include "platform/instance/Instance.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "scheduler/UScheduleForm.h"

// The form's own events are connected last, so a resize during the building of the layout can't
// reach FormResize while controls are still unplaced.
TQuarrymind::TQuarrymind(TComponent* owner) : TForm(owner) {
  Name = "Quarrymind";
  SetCaption("Quarrymind");
  // Centred on the screen.
  const TBounds screen = ScreenWorkArea();
  // On a work area 1283 wide the left edge moves in by (1283 - 983) / 2 = 150 pixels. On one
  // narrower than 983 the difference is negative, and max keeps the window at the area's left edge
  // instead of pushing it outside; the height works the same way.
  SetBounds(screen.left + std::max(0, (screen.width - 983) / 2), screen.top + std::max(0, (screen.height - 715) / 2), 983,
            715);
  SetFontNames({SJ("ＭＳ Ｐゴシック"), "IPAPGothic", "IPAGothic"});
  SetFontPixels(12);
  SetStatusBar(&StatusBar1);
  BuildLayout();
  BuildMenus();
  SetupPanes();

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnResize = [this](TObject* s) { FormResize(s); };
}

// This body runs before the member controls are destroyed. Without the deletion handler, nodes
// freed with the tree no longer reach into the data module, and the grid and navigator let go of
// its data source first.
TQuarrymind::~TQuarrymind() {
  TreeViewDB.OnDeletion = nullptr;
  DBGrid.SetDataSource(nullptr);
  DBNavigator1.SetDataSource(nullptr);
}

void TQuarrymind::BuildLayout() {
  // Design sizes; the registry settings replace them when they are applied.
  PanelFormBase.SetParent(this);
  PanelFormBase.SetBounds(0, 0, 975, 660);
  PanelFormBase.SetAlign(alClient);
  Panel1.SetParent(&PanelFormBase);
  Panel1.SetBounds(0, 0, 971, 656);
  Panel1.SetAlign(alClient);

  PanelHeader.SetParent(&Panel1);
  PanelHeader.SetBounds(0, 0, 971, 41);
  PanelHeader.SetAlign(alTop);
  struct Tool {
    TSpeedButton* button;
    const char* hint;
    const char* caption;  // two short lines in place of the picture
  };
  const Tool tools[] = {{&SpeedButton1, "開く", "開く"},           {&SpeedButton2, "保存", "保存"},
                        {&SpeedButton3, "印刷", "印刷"},           {&SpeedButton4, "全展開", "全\n展開"},
                        {&SpeedButton5, "全縮小", "全\n縮小"},     {&SpeedButton13, "展開", "展開"},
                        {&SpeedButton12, "縮小", "縮小"},          {&SpeedButton6, "Excel出力", "Excel\n出力"},
                        {&SpeedButton7, "Schedule設定", "Sche\n設定"}, {&SpeedButton8, "終了", "終了"}};
  int x = 4;
  for (const Tool& t : tools) {
    t.button->SetParent(&PanelHeader);
    t.button->SetBounds(x, 4, 33, 33);
    t.button->SetFontPixels(10);
    t.button->SetCaption(qm::rtl::Utf8ToCp932(t.caption));
    t.button->SetHint(qm::rtl::Utf8ToCp932(t.hint));
    // A step of 34 leaves one pixel between the 33-pixel buttons; 41 leaves a gap of eight that
    // closes a group. The first buttons land at 4, 38 and 72, and the fourth, after the print
    // button, at 113.
    x += (t.button == &SpeedButton3 || t.button == &SpeedButton12 || t.button == &SpeedButton7) ? 41 : 34;
  }
  SpeedButton1.OnClick = [this](TObject* s) { SpeedButton1Click(s); };
  SpeedButton4.OnClick = [this](TObject*) { ExpandAll(); };
  SpeedButton5.OnClick = [this](TObject*) { CollapseAll(); };
  SpeedButton13.OnClick = [this](TObject*) { ExpandSelected(); };
  SpeedButton12.OnClick = [this](TObject*) { CollapseSelected(); };
  SpeedButton6.OnClick = [this](TObject* s) { SpeedButton6Click(s); };
  SpeedButton7.OnClick = [this](TObject* s) { SpeedButton7Click(s); };
  SpeedButton8.OnClick = [this](TObject* s) { SpeedButton8Click(s); };
  // Save and print act on the active tab.
  SpeedButton2.OnClick = [this](TObject* s) { SpeedButton2Click(s); };
  // Printing goes through the menu item's Click, so button and menu share one handler.
  SpeedButton3.OnClick = [this](TObject*) { N4.Click(); };

  Panel4.SetParent(&PanelHeader);
  Panel4.SetBounds(971 - 486, 2, 484, 37);
  Panel4.SetAlign(alRight);
  DBNavigator1.SetParent(&Panel4);
  DBNavigator1.SetBounds(4, 6, 240, 25);
  // The three buttons sit at 250, 328 and 406. The last ends at 482, just inside the panel's width
  // of 484, so a wider button or a fourth one needs a wider Panel4.
  int bx = 250;
  for (auto [button, caption] : {std::pair{&SpeedButton9, "1つ前のSQL"}, std::pair{&SpeedButton10, "1つ先のSQL"},
                                 std::pair{&SpeedButton11, "SQL実行"}}) {
    button->SetParent(&Panel4);
    button->SetBounds(bx, 4, 76, 29);
    button->SetCaption(qm::rtl::Utf8ToCp932(caption));
    button->SetHint(qm::rtl::Utf8ToCp932(caption));
    button->SetEnabled(false);
    bx += 78;
  }

  PanelGrid.SetParent(&Panel1);
  // The design sizes tile Panel1 exactly: header 41, middle 275 and grid 340 make its height of
  // 656, and in the middle row the tree's 254 and the SQL panel's 717 make its width of 971.
  // Change one and its neighbour has to change too.
  PanelGrid.SetBounds(0, 316, 971, 340);
  PanelGrid.SetAlign(alBottom);
  PanelGridTitle.SetParent(&PanelGrid);
  PanelGridTitle.SetBounds(0, 0, 971, 48);
  PanelGridTitle.SetAlign(alTop);
  Label_DataCnt.SetParent(&PanelGridTitle);
  Label_DataCnt.SetCaption(SJ("データ数"));
  Label_DataCnt.SetBounds(12, 16, 50, 16);
  MemoDataCnt.SetParent(&PanelGridTitle);
  MemoDataCnt.SetBounds(64, 12, 89, 24);
  MemoDataCnt.SetReadOnly(true);
  MemoDataCnt.SetAlignRight(true);
  MemoDataCnt.OnChange = [this](TObject* s) { MemoDataCntChange(s); };
  Label_ClickName.SetParent(&PanelGridTitle);
  Label_ClickName.SetCaption(SJ("Table・View名"));
  Label_ClickName.SetBounds(168, 16, 100, 16);
  EditTblViewName.SetParent(&PanelGridTitle);
  EditTblViewName.SetBounds(272, 12, 400, 24);
  EditTblViewName.SetReadOnly(true);
  DBGrid.SetParent(&PanelGrid);
  DBGrid.SetAlign(alClient);
  DBGrid.OnDblClick = [this](TObject* s) { DBGridDblClick(s); };

  PanelSQL.SetParent(&Panel1);
  PanelSQL.SetBounds(254, 41, 717, 275);
  PanelSQL.SetAlign(alRight);
  PageControl_Quarrymind.SetParent(&PanelSQL);
  PageControl_Quarrymind.SetBounds(4, 0, 713, 275);
  PageControl_Quarrymind.SetAlign(alClient);
  TabSheetDefinition.SetCaption("Definition");
  TabSheetSource.SetCaption("   Source  ");
  TabSheetSQL.SetCaption("     SQL     ");
  TabSheetAnalyzeCol.SetCaption("AnalyzeCol");
  for (TTabSheet* t : {&TabSheetDefinition, &TabSheetSource, &TabSheetSQL, &TabSheetAnalyzeCol})
    t->SetPageControl(&PageControl_Quarrymind);
  PageControl_Quarrymind.OnChange = [this](TObject* s) { PageControl_QuarrymindChange(s); };
  Memo_Definition.SetParent(&TabSheetDefinition);
  Memo_Definition.SetAlign(alClient);
  Memo_Source.SetParent(&TabSheetSource);
  Memo_Source.SetAlign(alClient);
  Memo_SQL.SetParent(&TabSheetSQL);
  Memo_SQL.SetAlign(alClient);
  StringGrid_AnalyzeSQL.SetParent(&TabSheetAnalyzeCol);
  StringGrid_AnalyzeSQL.SetAlign(alClient);
  StringGrid_AnalyzeSQL.SetColCount(3);
  StringGrid_AnalyzeSQL.SetRowCount(2);
  StringGrid_AnalyzeSQL.ColWidths[0] = 64;
  StringGrid_AnalyzeSQL.ColWidths[1] = 310;
  StringGrid_AnalyzeSQL.ColWidths[2] = 304;
  StringGrid_AnalyzeSQL.SetColSizing(true);
  StringGrid_AnalyzeSQL.WatchMouse();
  StringGrid_AnalyzeSQL.OnMouseUp = [this](TObject* s, TMouseButton b, unsigned sh, int x, int y) {
    StringGrid_AnalyzeSQLMouseUp(s, b, sh, x, y);
  };

  PanelTreeView.SetParent(&Panel1);
  PanelTreeView.SetBounds(0, 41, 254, 275);
  PanelTreeView.SetAlign(alClient);
  PanelTreeViewTitle.SetParent(&PanelTreeView);
  PanelTreeViewTitle.SetBounds(0, 0, 254, 48);
  PanelTreeViewTitle.SetAlign(alTop);
  PanelTreeViewTitle.OnResize = [this](TObject* s) { Panel3Resize(s); };
  Label_Search.SetParent(&PanelTreeViewTitle);
  Label_Search.SetCaption(SJ("検索条件"));
  Label_Search.SetBounds(4, 4, 60, 16);
  EditSearch.SetParent(&PanelTreeViewTitle);
  EditSearch.SetBounds(2, 22, 250, 21);
  EditSearch.SetHint(SJ("「Esc」でDB一覧　・　「Enter」で検索結果"));
  EditSearch.OnKeyDown = [this](TObject* s, unsigned short& k, unsigned sh) { EditSearchKeyDown(s, k, sh); };
  EditSearch.OnEnter = [this](TObject* s) { EditSearchEnter(s); };
  EditSearch.OnExit = [this](TObject* s) { EditSearchExit(s); };
  TreeViewDB.SetParent(&PanelTreeView);
  TreeViewDB.SetAlign(alClient);
  TreeViewDB.SetIndent(19);
  TreeViewDB.SetHotTrack(true);
  TreeViewDB.SetRowSelect(true);
  TreeViewDB.SetSortByText(true);
  TreeViewDB.SetPopupMenu(&PopupMenuQuarrymind);
  TreeViewDB.OnClick = [this](TObject* s) { TreeViewDBClick(s); };
  TreeViewDB.OnMouseDown = [this](TObject* s, TMouseButton b, unsigned sh, int x, int y) {
    TreeViewDBMouseDown(s, b, sh, x, y);
  };
  TreeViewDB.OnKeyDown = [this](TObject* s, unsigned short& k, unsigned sh) { TreeViewDBKeyDown(s, k, sh); };
  TreeViewDB.OnGetSelectedIndex = [this](TObject* s) { TreeViewDBGetSelectedIndex(s); };
  ListBoxSearchResult.SetParent(&PanelTreeView);
  ListBoxSearchResult.SetAlign(alClient);
  ListBoxSearchResult.SetFontName("FixedSys");
  ListBoxSearchResult.SetItemHeight(18);
  // The result list and the tree both fill the same panel, so one of them has to be hidden; the
  // tree is the one shown at first.
  ListBoxSearchResult.SetVisible(false);
  ListBoxSearchResult.OnDblClick = [this](TObject* s) { ListBoxSearchResultDblClick(s); };
  ListBoxSearchResult.OnKeyDown = [this](TObject* s, unsigned short& k, unsigned sh) {
    ListBoxSearchResultKeyDown(s, k, sh);
  };

  // The hand-made borders: every panel reports its pointer, press and release.
  PanelSQL.OnMouseMove = [this](TObject* s, unsigned sh, int x, int y) { PanelSQLMouseMove(s, sh, x, y); };
  PanelGrid.OnMouseMove = [this](TObject* s, unsigned sh, int x, int y) { PanelGridMouseMove(s, sh, x, y); };
  PanelGridTitle.OnMouseMove = [this](TObject* s, unsigned sh, int x, int y) { PanelGridTitleMouseMove(s, sh, x, y); };
  PanelTreeView.OnMouseMove = [this](TObject* s, unsigned sh, int x, int y) { PanelTreeViewMouseMove(s, sh, x, y); };
  // One press handler and one release handler serve all four panels; the panel concerned arrives
  // as the sender.
  for (TPanel* p : {&PanelSQL, &PanelGrid, &PanelGridTitle, &PanelTreeView}) {
    p->OnMouseDown = [this](TObject* s, TMouseButton b, unsigned sh, int x, int y) { PanelMouseDown(s, b, sh, x, y); };
    p->OnMouseUp = [this](TObject* s, TMouseButton b, unsigned sh, int x, int y) { PanelMouseUp(s, b, sh, x, y); };
  }
  // The panes and the tree leave a 4-pixel band of their panel free to grab.
  PanelSQL.Widget()->setContentsMargins(4, 0, 0, 0);
  PanelGrid.Widget()->setContentsMargins(0, 4, 0, 0);
}

namespace {
constexpr int kPaneFontPixels = 19, kSmallestPaneFontPixels = 12;
}  // namespace

// Finds the largest font, from 19 pixels down to 12, at which the SQL pane's full column count
// fits its visible width. The three panes get the same size at each try. If even 12 is too wide,
// the loop simply ends and 12 stays.
void TQuarrymind::FitPaneFonts() {
  TVekEdit& sql = *Memo_SQL;
  for (int pixels = kPaneFontPixels; pixels >= kSmallestPaneFontPixels; --pixels) {
    for (TVekEdit* pane : {Memo_Definition.Get(), Memo_Source.Get(), Memo_SQL.Get()}) {
      TVekFont f = pane->Font();  // each pane keeps its colour
      f.SetHeight(pixels);
      pane->SetFont(f);
    }
    // The view is rebuilt before measuring, so that the character width belongs to the size being
    // tried. The other two panes aren't measured and are rebuilt once, after the loop.
    sql.RecreateView();
    // With a text offset of 10, 80 columns and 10-pixel characters the text needs 810 pixels. A
    // 700-pixel viewport is too narrow for that, so the next size is tried; at 8 pixels a
    // character it needs 650 and the loop stops.
    if (sql.TextLeft() + sql.Column() * sql.CharWidth() <= sql.viewport()->width()) break;
  }
  Memo_Definition->RecreateView();
  Memo_Source->RecreateView();
}

void TQuarrymind::SetupPanes() {
  TVekFont font;
  font.Name = "FixedSys";
  font.SetHeight(kPaneFontPixels);
  for (TVekEdit* pane : {Memo_Definition.Get(), Memo_Source.Get(), Memo_SQL.Get()}) {
    pane->SetFont(font);
    pane->SetTabCount(4);
  }
  Memo_Definition.SetPopupMenu(&PopupMenu_Tab);
  Memo_Source.SetPopupMenu(&PopupMenu_Tab);
  Memo_SQL.SetPopupMenu(&PopupMenu_Tab);
  Memo_Definition->SetReadOnly(true);
  Memo_Definition->SetHorzScrollBar(false);
  Memo_Definition->SetColumn(72);
  Memo_Source->SetReadOnly(true);
  Memo_SQL->SetReadOnly(false);
  Memo_SQL->SetWordWrap(true);
  // These callbacks mirror the editor's state into the data module. They belong to the editor and
  // can fire while no data module exists, hence the test of the global pointer in each.
  Memo_SQL->OnChangeRedoMode = [](TVekEdit*, bool on) {
    if (DataModule_Quarrymind) DataModule_Quarrymind->SqlRedoEnabled = on;
  };
  Memo_SQL->OnChangeModify = [](TVekEdit*, bool on) {
    if (DataModule_Quarrymind) DataModule_Quarrymind->SqlModified = on;
  };
  // Auto-indent: Enter indents as deep as the line the caret was on.
  Memo_SQL->OnKeyPress = [](TVekEdit*, char& key) {
    if (DataModule_Quarrymind) DataModule_Quarrymind->SqlEditorKeyPress(key);
  };
  // Measures the indent only when the caret has reached another line, and remembers that line. It
  // runs on key up, after the key press, so when Enter is pressed AutoIndentWidth still belongs to
  // the line being left, which is the one whose depth is wanted.
  auto followCaretLine = [this] {
    TDataModule_Quarrymind* dm = DataModule_Quarrymind;
    if (!dm || Memo_SQL->CaretLine() == dm->AutoIndentLine) return;
    dm->AutoIndentLine = Memo_SQL->CaretLine();
    dm->AutoIndentWidth = dm->LeadingBlankCount();
  };
  Memo_SQL->OnKeyUp = [followCaretLine](TVekEdit*, unsigned short&, unsigned) { followCaretLine(); };
  Memo_SQL->OnMouseUp = [followCaretLine](TVekEdit*, TVekMouseButton, unsigned, int, int) { followCaretLine(); };
  BindPaneFind();
  for (TVekEdit* pane : {Memo_Definition.Get(), Memo_Source.Get(), Memo_SQL.Get()}) pane->RecreateView();
}

void TQuarrymind::FormCreate(TObject*) {
  Application->OnActivate = [this](TObject* s) { ApplicationActivate(s); };
  Application->OnDeactivate = [this](TObject* s) { ApplicationDeactivate(s); };
  // With the design widths of 975 and 254 this gives 726.
  TabWidth = PanelFormBase.Width() - PanelTreeView.Width() + 5;
  GridHeight = PanelGrid.Height();
  SplitterDragging = 0;
  StringGrid_AnalyzeSQL.SetRowCount(2);
  // Cells takes the column first, then the row, so these are titles in row 0. Their leading blanks
  // are provisional: CenterAnalyzeTitles trims them and pads anew for the real column width.
  StringGrid_AnalyzeSQL.Cells[1][0] = SJ("                           物理項目名");
  StringGrid_AnalyzeSQL.Cells[2][0] = SJ("                                    別名");
  // Nodes about to be freed are forgotten by the data module.
  TreeViewDB.OnDeletion = [](TObject*, TTreeNode* node) {
    if (!DataModule_Quarrymind) return;
    TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
    // The same node can be held by several of these pointers at once, so all four are compared and
    // the loop doesn't stop at the first match. A pointer left out here would dangle once its node
    // is freed.
    for (TTreeNode** p : {&dm.CurrentDatabaseNode, &dm.SelectedNode, &dm.SelectedParentNode, &dm.SelectedObjectNode})
      if (*p == node) *p = nullptr;
  };
}

// Centres by putting blanks in front. It reckons 6 pixels for each byte of the title and one blank
// for every 8 pixels left over: a 10-byte title in a 310-pixel column gets (310 - 60) / 8 = 31
// blanks. A title as wide as the column or wider comes back unchanged, which also keeps the blank
// count from going negative.
AnsiString TQuarrymind::CenterTitle(const AnsiString& title, int col) const {
  const int width = StringGrid_AnalyzeSQL.ColWidth(col);
  const int len = static_cast<int>(title.size());
  if (width <= 6 * len) return title;
  return AnsiString(static_cast<size_t>((width - 6 * len) / 8), ' ') + title;
}

void TQuarrymind::CenterAnalyzeTitles() {
  // Trimming first makes this repeatable: otherwise each call would count the earlier blanks as
  // title text and add to them.
  for (int col : {1, 2})
    StringGrid_AnalyzeSQL.Cells[col][0] = CenterTitle(Trim(StringGrid_AnalyzeSQL.Cells[col][0].str()), col);
}

// TraceCode is set ahead of the steps inside the try block, so the message in the catch block can
// name the step that raised. A new step needs its own code before it, or its failure is reported
// under the previous one.
void TQuarrymind::FormShow(TObject*) {
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  // The data module receives pointers to the panes' own line lists, not copies, so they hold only
  // as long as the panes do.
  dm.SourcePaneLines = &Memo_Source->Lines();
  dm.DefinitionPaneLines = &Memo_Definition->Lines();
  TreeViewDB.SetImages(&dm.ImageList_Quarrymind);
  DBGrid.SetDataSource(&dm.DataSource_Quarrymind);
  DBNavigator1.SetDataSource(&dm.DataSource_Quarrymind);
  try {
    dm.TraceCode = "PSH_190001";
    CenterAnalyzeTitles();
    dm.TraceCode = "PSH_190002";
    dm.LoadAliasTree();
    dm.TraceCode = "PSH_190003";
    // The current database node is read back from the tree's selection, so the selection has to
    // come first. With no data sources listed nothing is selected here.
    if (TreeViewDB.Items.Count() > 0) TreeViewDB.SetSelected(TreeViewDB.Items.GetFirstNode());
    dm.TraceCode = "PSH_190004";
    dm.CurrentDatabaseNode = TreeViewDB.Selected();
    // A statement run before any click runs on the highlighted data source, as its kind.
    dm.ReadAliasDriverName(dm.CurrentDatabaseNode);
    dm.TraceCode = "PSH_190005";
    dm.DataCount_Flg = ConditionSetForm->ComboBox_DataCntFlg.ItemIndex();
    // Without the count box, the name label and its field both move left by 156 pixels, from 168
    // to 12 and from 272 to 116, into the space it leaves.
    if (dm.DataCount_Flg != 0) {
      dm.TraceCode = "PSH_190007";
      MemoDataCnt.SetVisible(true);
      Label_DataCnt.SetVisible(true);
      Label_ClickName.SetLeft(168);
      EditTblViewName.SetLeft(272);
    } else {
      dm.TraceCode = "PSH_190006";
      MemoDataCnt.SetVisible(false);
      Label_DataCnt.SetVisible(false);
      Label_ClickName.SetLeft(12);
      EditTblViewName.SetLeft(116);
    }
    dm.TraceCode = "PSH_190008";
    ScheduleForm->HostProgram = "Quarrymind";
    // Any answer but "OK" closes the window before settings that weren't loaded can be applied.
    if (dm.LoadSettings() != "OK") {
      Close();
      return;
    }
    dm.TraceCode = "PSH_190009";
    dm.ApplySettings();
    // Fonts are fitted after the settings, because these can change the pane sizes and the fit
    // depends on the SQL pane's visible width.
    FitPaneFonts();
    ScheduleForm->N11.SetVisible(false);
    ScheduleForm->WindowMode = "Quarrymind";
    ScheduleForm->OpenedFilePath = "";
    dm.TraceCode = "PSH_190032";
    // The last command-line argument is taken as the file to open. It isn't opened here but
    // written to the registry below, where ApplicationActivate picks it up as it would a path from
    // a hand-off. Without arguments an empty string is written, which also clears a value left
    // from before.
    ScheduleForm->OpenedFilePath = ParamStrs().empty() ? AnsiString() : ParamStrs().back();
    dm.TraceCode = "PSH_190033";
    TRegistry reg;
    dm.TraceCode = "PSH_190034";
    reg.RootKey = HKEY_CLASSES_ROOT;
    if (!reg.KeyExists("QuarrymindOpen")) reg.CreateKey("QuarrymindOpen");
    dm.TraceCode = "PSH_190035";
    reg.OpenKey("QuarrymindOpen", false);
    dm.TraceCode = "PSH_190036";
    reg.WriteString("TempFilePath", ScheduleForm->OpenedFilePath);
    reg.CloseKey();
    ScheduleForm->HostProgram = "Quarrymind";
  } catch (const std::exception&) {
    MessageDlg(SJ("エラーが発生しました。：") + dm.TraceCode, mtConfirmation, mbOK);
    Close();
  }
}

// The registry value works as a one-place mailbox: it is read and blanked in the same visit, so
// the next activation doesn't open the file again. Surrounding blanks are trimmed, and an empty
// value means an ordinary activation with nothing to open. The extension then decides: QMF goes to
// the session reader, QMS to the schedule form, and other files are only logged.
void TQuarrymind::ApplicationActivate(TObject* Sender) {
  ScheduleForm->OpenedFilePath = "";
  {
    TRegistry reg;
    reg.RootKey = HKEY_CLASSES_ROOT;
    if (reg.KeyExists("QuarrymindOpen")) {
      reg.OpenKey("QuarrymindOpen", false);
      ScheduleForm->OpenedFilePath = reg.ReadString("TempFilePath");
      reg.WriteString("TempFilePath", "");
    }
  }
  // The sender of a hand-off may go once the value is taken.
  qm::instance::AcknowledgeForeground();
  const AnsiString p = Trim(ScheduleForm->OpenedFilePath);
  if (!p.empty()) {
    DataModule_Quarrymind->CloseOpenDialogs();
    if (TDataModule_Quarrymind::CheckFileExt("QMF", p) == "Y") {
      if (ScheduleForm->Showing()) {
        ScheduleForm->Hide();
        ScheduleForm->Close();
      }
      qm::app::LogTestEvent("activate-open QMF " + p);
      DataModule_Quarrymind->SessionFileDir = p;
      // SpeedButton1Click ignores calls while this window isn't active; this flag lets the
      // hand-off through. SessionFileDir is set beforehand because that is where the click handler
      // looks for the file name to offer.
      HandOffOpen = 1;
      SpeedButton1Click(Sender);
      ScheduleForm->OpenedFilePath = "";
      HandOffOpen = 0;
    } else if (TDataModule_Quarrymind::CheckFileExt("QMS", p) == "Y") {
      if (ExcelSettingForm->Showing()) {
        ExcelSettingForm->Hide();
        ExcelSettingForm->Close();
      }
      qm::app::LogTestEvent("activate-open QMS " + p);
      ScheduleForm->ScheduleDataDir = p;
      {
        // The flag is down again whatever the read does.
        struct HandOff {
          HandOff() { ScheduleForm->OpenedByHandOff = 1; }
          ~HandOff() { ScheduleForm->OpenedByHandOff = 0; }
        } handOff;
        ScheduleForm->N4Click(Sender);
      }
      ScheduleForm->OpenedFilePath = "";
      ScheduleForm->Show();
    } else {
      qm::app::LogTestEvent("activate-ignore " + p);
    }
  }
  ScheduleForm->OpenedFilePath = "";
}

// Opens a session file, with the last one offered in the dialog if it is still usable. It serves
// both the button and the hand-off from ApplicationActivate, so a change to its guards affects
// both.
void TQuarrymind::SpeedButton1Click(TObject* Sender) {
  if (!Active() && HandOffOpen != 1) return;
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  TOpenDialog& dlg = dm.OpenDialog1;
  dlg.Filter = ScheduleForm->OpenFileFilter;
  dlg.DefaultExt = ScheduleForm->OpenFileFilter;
  dlg.InitialDir = "";
  dlg.FileName = "";
  const AnsiString last = Trim(dm.SessionFileDir);
  // A remembered value that ends in a slash, such as "/data/", has no file name part and is not
  // offered. Otherwise the name must have one of the four extensions and both file and folder must
  // still exist; failing that, the dialog starts with an empty name.
  if (!ExtractFileName(last).empty()) {
    bool offered = false;
    for (const char* kind : {"SQL", "TXT", "QMF", "QMS"})
      offered = offered || TDataModule_Quarrymind::CheckFileExt(kind, last) == "Y";
    if (offered && TScheduleForm::FileExistsCheck(last) && TScheduleForm::PathFolderExists(last))
      dlg.FileName = dm.SessionFileDir;
  }
  AnsiString path;
  try {
    dm.OpenSessionFile(Sender, "0", path);
  } catch (const std::exception& e) {
    // A file that cannot be read at all.
    ShowMessage("Message     :" + AnsiString(e.what()));
    return;
  }
  // The path is filled in by OpenSessionFile. Left empty, it means no file was opened, and the
  // remembered one stays.
  if (path.empty()) return;
  dm.SessionFileDir = path;
  qm::app::LogTestEvent("opened " + path);
}

// Saves the text of the active tab, and only if it isn't empty. On the AnalyzeCol tab the button
// does nothing, since no branch matches that page.
void TQuarrymind::SpeedButton2Click(TObject*) {
  if (!Active()) return;
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  TTabSheet* page = PageControl_Quarrymind.ActivePage();
  if (page == &TabSheetDefinition) {
    if (!Memo_Definition->GetText().empty()) dm.SaveDefinitionText();
  } else if (page == &TabSheetSource) {
    if (!Memo_Source->GetText().empty()) dm.SaveSourceText();
  } else if (page == &TabSheetSQL) {
    if (!Memo_SQL->GetText().empty()) dm.SaveSqlText();
  }
}

void TQuarrymind::CSV3Click(TObject*) {
  // A result of 9 is the failure that gets a message; other results pass silently.
  if (DataModule_Quarrymind->SaveSessionFile("2") == 9)
    MessageDlg(DataModule_Quarrymind->SaveFailureMessage(), mtInformation, mbOK);
}

void TQuarrymind::CSV4Click(TObject*) {
  if (DataModule_Quarrymind->SaveSessionFile("4") == 9)
    MessageDlg(DataModule_Quarrymind->SaveFailureMessage(), mtInformation, mbOK);
}

void TQuarrymind::SpeedButton8Click(TObject*) {
  // A false answer from Disconnect calls off the exit. Otherwise Close leads on to FormClose,
  // which can still refuse.
  if (!DataModule_Quarrymind->Disconnect(SJ("終了"))) return;
  Close();
}

void TQuarrymind::FormClose(TObject*, TCloseAction& Action) {
  // The other data sources' sessions end with the program: none with the user's open
  // transaction unless the user chose its end.
  if (!DataModule_Quarrymind->EndUserTransactions(SJ("終了"))) {
    // caNone keeps the window open. The settings are saved only past this point, so a refused
    // close writes nothing.
    Action = caNone;
    return;
  }
  DataModule_Quarrymind->SaveSettings();
}
