#include "app/UQuarrymind.h"

#include "app/Forms.h"
#include "app/ProgramStartup.h"
#include "app/TestEventLog.h"
#include "core/UDataModule_Quarrymind.h"
#include "excel/UExcelSettingForm.h"
#include "platform/instance/Instance.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "scheduler/UScheduleForm.h"

TQuarrymind::TQuarrymind(TComponent* owner) : TForm(owner) {
  Name = "Quarrymind";
  SetCaption("Quarrymind");
  SetBounds(0, 0, 983, 715);
  SetStatusBar(&StatusBar1);

  N1.SetCaption(SJ("ファイル(&F)"));
  N2.SetCaption(SJ("開く(&O)"));
  N2.SetShortCut(TextToShortCut("Ctrl+O"));
  N2.OnClick = [this](TObject* s) { SpeedButton1Click(s); };
  N5.SetCaption(SJ("終了(&X)"));
  N5.OnClick = [this](TObject* s) { SpeedButton8Click(s); };
  N1.Add(&N2);
  N1.Add(&N5);
  MainMenuQuarrymind.Add(&N1);
  SetMenu(&MainMenuQuarrymind);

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
  SpeedButton1.SetParent(&PanelHeader);
  SpeedButton1.SetBounds(4, 4, 33, 33);
  SpeedButton1.SetCaption(SJ("開く"));
  SpeedButton1.SetHint(SJ("開く"));
  SpeedButton1.OnClick = [this](TObject* s) { SpeedButton1Click(s); };
  SpeedButton8.SetParent(&PanelHeader);
  SpeedButton8.SetBounds(40, 4, 33, 33);
  SpeedButton8.SetCaption(SJ("終了"));
  SpeedButton8.SetHint(SJ("終了"));
  SpeedButton8.OnClick = [this](TObject* s) { SpeedButton8Click(s); };

  PanelGrid.SetParent(&Panel1);
  PanelGrid.SetBounds(0, 406, 971, 250);
  PanelGrid.SetAlign(alBottom);
  PanelGridTitle.SetParent(&PanelGrid);
  PanelGridTitle.SetBounds(0, 0, 971, 48);
  PanelGridTitle.SetAlign(alTop);
  Label_DataCnt.SetParent(&PanelGridTitle);
  Label_DataCnt.SetCaption(SJ("データ数"));
  Label_DataCnt.SetLeft(12);
  Label_DataCnt.SetTop(16);
  MemoDataCnt.SetParent(&PanelGridTitle);
  MemoDataCnt.SetBounds(64, 12, 89, 24);
  MemoDataCnt.SetReadOnly(true);
  MemoDataCnt.SetAlignRight(true);
  Label_ClickName.SetParent(&PanelGridTitle);
  Label_ClickName.SetCaption(SJ("Table・View名"));
  Label_ClickName.SetLeft(168);
  Label_ClickName.SetTop(16);
  EditTblViewName.SetParent(&PanelGridTitle);
  EditTblViewName.SetBounds(272, 12, 400, 24);
  EditTblViewName.SetReadOnly(true);

  PanelSQL.SetParent(&Panel1);
  PanelSQL.SetBounds(305, 41, 666, 365);
  PanelSQL.SetAlign(alRight);
  PageControl_Quarrymind.SetParent(&PanelSQL);
  PageControl_Quarrymind.SetAlign(alClient);
  TabSheetDefinition.SetCaption("Definition");
  TabSheetSource.SetCaption("   Source  ");
  TabSheetSQL.SetCaption("     SQL     ");
  TabSheetAnalyzeCol.SetCaption("AnalyzeCol");
  for (TTabSheet* t : {&TabSheetDefinition, &TabSheetSource, &TabSheetSQL, &TabSheetAnalyzeCol})
    t->SetPageControl(&PageControl_Quarrymind);
  StringGrid_AnalyzeSQL.SetParent(&TabSheetAnalyzeCol);
  StringGrid_AnalyzeSQL.SetAlign(alClient);
  StringGrid_AnalyzeSQL.SetColCount(3);
  StringGrid_AnalyzeSQL.ColWidths[0] = 64;
  StringGrid_AnalyzeSQL.ColWidths[1] = 310;
  StringGrid_AnalyzeSQL.ColWidths[2] = 304;

  PanelTreeView.SetParent(&Panel1);
  PanelTreeView.SetBounds(0, 41, 305, 365);
  PanelTreeView.SetAlign(alClient);
  PanelTreeViewTitle.SetParent(&PanelTreeView);
  PanelTreeViewTitle.SetBounds(0, 0, 305, 48);
  PanelTreeViewTitle.SetAlign(alTop);
  Label_Search.SetParent(&PanelTreeViewTitle);
  Label_Search.SetCaption(SJ("検索条件"));
  Label_Search.SetLeft(4);
  Label_Search.SetTop(4);
  EditSearch.SetParent(&PanelTreeViewTitle);
  EditSearch.SetBounds(2, 22, 300, 21);
  EditSearch.SetHint(SJ("「Esc」でDB一覧　・　「Enter」で検索結果"));
  TreeViewDB.SetParent(&PanelTreeView);
  TreeViewDB.SetAlign(alClient);
  TreeViewDB.SetSortByText(true);

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
}

void TQuarrymind::FormCreate(TObject*) {
  Application->OnActivate = [this](TObject* s) { ApplicationActivate(s); };
  Application->OnDeactivate = [this](TObject* s) { ApplicationDeactivate(s); };
  TabWidth = PanelFormBase.Width() - PanelTreeView.Width() + 5;
  GridHeight = PanelGrid.Height();
  SplitterDragging = 0;
  StringGrid_AnalyzeSQL.SetRowCount(2);
  StringGrid_AnalyzeSQL.Cells[1][0] = SJ("                   物理項目名");
  StringGrid_AnalyzeSQL.Cells[2][0] = SJ("                    別名");
}

AnsiString TQuarrymind::CenterTitle(const AnsiString& title, int col) const {
  const int width = StringGrid_AnalyzeSQL.ColWidth(col);
  const int len = static_cast<int>(title.size());
  if (width <= 6 * len) return title;
  return AnsiString(static_cast<size_t>((width - 6 * len) / 8), ' ') + title;
}

void TQuarrymind::CenterAnalyzeTitles() {
  for (int col : {1, 2})
    StringGrid_AnalyzeSQL.Cells[col][0] = CenterTitle(Trim(StringGrid_AnalyzeSQL.Cells[col][0].str()), col);
}

void TQuarrymind::FormShow(TObject*) {
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  try {
    dm.TraceCode = "PSH_190001";
    CenterAnalyzeTitles();
    dm.TraceCode = "PSH_190002";
    dm.LoadAliasTree();
    dm.TraceCode = "PSH_190003";
    if (TreeViewDB.Items.Count() > 0) TreeViewDB.SetSelected(TreeViewDB.Items.GetFirstNode());
    dm.TraceCode = "PSH_190004";
    dm.CurrentDatabaseNode = TreeViewDB.Selected();
    dm.TraceCode = "PSH_190005";
    dm.DataCount_Flg = ConditionSetForm->ComboBox_DataCntFlg.ItemIndex();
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
    if (dm.LoadSettings() != "OK") {
      Close();
      return;
    }
    dm.TraceCode = "PSH_190009";
    dm.ApplySettings();
    ScheduleForm->N11.SetVisible(false);
    ScheduleForm->WindowMode = "Quarrymind";
    ScheduleForm->OpenedFilePath = "";
    dm.TraceCode = "PSH_190032";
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
      ScheduleForm->OpenedByHandOff = 1;
      ScheduleForm->N4Click(Sender);
      ScheduleForm->OpenedFilePath = "";
      ScheduleForm->OpenedByHandOff = 0;
      ScheduleForm->Show();
    } else {
      qm::app::LogTestEvent("activate-ignore " + p);
    }
  }
  ScheduleForm->OpenedFilePath = "";
}

void TQuarrymind::SpeedButton1Click(TObject*) {
  // Completed with opening files: the reader takes ScheduleForm->OpenedFilePath when it
  // is not blank, else asks with the open dialog.
}

void TQuarrymind::SpeedButton8Click(TObject*) {
  DataModule_Quarrymind->Disconnect();
  Close();
}

void TQuarrymind::FormClose(TObject*, TCloseAction&) { DataModule_Quarrymind->SaveSettings(); }
