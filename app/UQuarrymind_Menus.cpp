// The main window's menus, their enabling rules and the commands that forward to the
// data module and to other windows.
#include "app/Forms.h"
#include "app/UAboutBox.h"
#include "app/UConditionSetForm.h"
#include "app/UDataShowForm.h"
#include "app/UDitailDataForm.h"
#include "app/UErrSourceForm.h"
#include "app/UInstructionManualForm.h"
#include "app/ULogShowForm.h"
#include "app/UQuarrymind.h"
#include "core/UDataModule_Quarrymind.h"
#include "excel/UExcelSettingForm.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "scheduler/UScheduleForm.h"

namespace {

// Builds the main menu and two pop-ups from caption tables, wires the items to their handlers and
// works out which items are enabled whenever a menu opens. BuildMenus does the setup; from then on
// N1Click, N6Click, N13Click and PopupMenu_TabPopup read the active pane, the tree selection and
// the data module's flags just before the items are used. The pane pop-up's items only click their
// main-menu namesakes, so a command is changed in one place, while enabled states are copied
// across. The remaining handlers hand the selected object, the grid's field or the analysis to
// other windows.
struct ItemSpec {
  TMenuItem* item;
  const char* caption;  // UTF-8
  // nullptr for an item without a shortcut. Only the TMenuItem version of Fill reads this field.
  const char* shortcut;
};

// The items appear in the order of the list. They are passed by address and not created here, so a
// table only decides caption, shortcut and place.
void Fill(TMenuItem& parent, std::initializer_list<ItemSpec> items) {
  for (const ItemSpec& s : items) {
    s.item->SetCaption(qm::rtl::Utf8ToCp932(s.caption));
    if (s.shortcut) s.item->SetShortCut(TextToShortCut(s.shortcut));
    parent.Add(s.item);
  }
}

// A shortcut written in a pop-up's table has no effect here; the keys belong to the main-menu
// items.
void Fill(TPopupMenu& parent, std::initializer_list<ItemSpec> items) {
  for (const ItemSpec& s : items) {
    s.item->SetCaption(qm::rtl::Utf8ToCp932(s.caption));
    parent.Add(s.item);
  }
}

// The comparison is exact, case included, against the text of the tree's kind nodes. The same four
// names stand in the table in S1Click: a kind added only here would enable the error items, but
// S1Click would load no source for it.
bool IsProgramUnitKind(const AnsiString& k) {
  return k == "Procedure" || k == "Function" || k == "Package" || k == "Package Body";
}

}  // namespace

// Sets captions and shortcuts first, then the starting states, then the handlers. Nothing here
// touches the data module itself; the lambdas look it up when an item is clicked.
void TQuarrymind::BuildMenus() {
  N1.SetCaption(SJ("ファイル(&F)"));
  Fill(N1, {{&N2, "開く(&O)", "Ctrl+O"},
            {&N3, "保存(&S)", "Ctrl+S"},
            {&N4, "印刷(&P)", "Ctrl+P"},
            {&CSV1, "CSVエクスポート", nullptr},
            {&CSV3, "CSVエクスポート設定保存", nullptr},
            {&CSV2, "CSVインポート", nullptr},
            {&CSV4, "CSVインポート設定保存", nullptr},
            {&SQL2, "SQLファイルの実行", nullptr},
            {&N5, "終了(&X)", nullptr}});
  // Off until N1Click has looked at the data set behind the grid.
  for (TMenuItem* m : {&CSV1, &CSV3, &CSV2, &CSV4}) m->SetEnabled(false);
  N6.SetCaption(SJ("編集(&E)"));
  Fill(N6, {{&N25, "元に戻す(&U)", "Ctrl+Z"},
            {&Y1, "やり直し(&R)", "Ctrl+Y"},
            {&X1, "切り取り(&X)", nullptr},
            {&N10, "コピー(&C)", nullptr},
            {&N11, "貼り付け(&P)", nullptr},
            {&A1, "クリア(&D)", nullptr},
            {&N9, "すべて選択(&A)", nullptr},
            {&S2, "検索(&S)", "Ctrl+F"},
            {&N29, "次を検索(&N)", "F3"},
            {&R1, "置き換え(&E)", "Ctrl+H"},
            {&SQL1, "SQL実行(&G)", "F4"},
            {&EXCEL1, "EXCEL出力(&E)", "F5"},
            {&N28, "抽出項目名に置換え", "F6"},
            {&N33, "更新", nullptr},
            {&N12, "セッションを閉じる(&Z)", nullptr}});
  // Undo and redo start off; EnableEditItems sets them from SqlModified and SqlRedoEnabled.
  N25.SetEnabled(false);
  Y1.SetEnabled(false);
  N13.SetCaption(SJ("表示(&V)"));
  Fill(N13, {{&N14, "全縮小(&C)", nullptr},
             {&N7, "縮小", nullptr},
             {&N15, "全展開(&E)", nullptr},
             {&N8, "展開", nullptr},
             {&Index2, "Index一覧表示", nullptr},
             {&M1, "エラーメッセージ(&M)", nullptr},
             {&S1, "エラーソース(&S)", nullptr},
             {&N16, "スケジュール設定表示", nullptr},
             {&Log1, "Logファイル表示", nullptr}});
  N31.SetCaption(SJ("その他"));
  Fill(N31, {{&N32, "設定", nullptr}});
  N17.SetCaption(SJ("ヘルプ(&H)"));
  Fill(N17, {{&N18, "バージョン", nullptr}, {&N19, "機能概要", nullptr}});
  // The order of this loop is the order on the menu bar.
  for (TMenuItem* m : {&N1, &N6, &N13, &N31, &N17}) MainMenuQuarrymind.Add(m);
  SetMenu(&MainMenuQuarrymind);

  Fill(PopupMenuQuarrymind, {{&N20, "エラーメッセージ(&M)", nullptr},
                             {&N21, "エラーソース(&S)", nullptr},
                             {&Index1, "Index一覧表示", nullptr},
                             {&N34, "更新", nullptr},
                             {&Session1, "Sessionを閉じる(&X)", nullptr}});
  Fill(PopupMenu_Tab, {{&U1, "元に戻す(&U)", nullptr},
                       {&R2, "やり直し(&R)", nullptr},
                       {&X2, "切り取り(&X)", nullptr},
                       {&C2, "コピー(&C)", nullptr},
                       {&P1, "貼り付け(&P)", nullptr},
                       {&D1, "クリア(&D)", nullptr},
                       {&A2, "すべて選択(&A)", nullptr},
                       {&S3, "検索(&S)", nullptr},
                       {&R3, "置き換え(&R)", nullptr},
                       {&S4, "保存(&S)", nullptr},
                       {&P2, "印刷(&P)", nullptr}});
  // The pane pop-up's undo and redo start off like N25 and Y1.
  U1.SetEnabled(false);
  R2.SetEnabled(false);

  // Opening handlers.
  N1.OnClick = [this](TObject* s) { N1Click(s); };
  // A top-level item's click comes as its menu opens, which is the moment to refresh the enabled
  // states of the items below it.
  N6.OnClick = [this](TObject* s) { N6Click(s); };
  N13.OnClick = [this](TObject* s) { N13Click(s); };
  N31.OnClick = [this](TObject* s) { N31Click(s); };
  N17.OnClick = [this](TObject* s) { N17Click(s); };
  // The tree's pop-up shares the View menu's handler because both carry the error and index items;
  // EnableViewItems(true) sets the two sets together.
  PopupMenuQuarrymind.OnPopup = [this](TObject* s) { N13Click(s); };
  PopupMenu_Tab.OnPopup = [this](TObject* s) { PopupMenu_TabPopup(s); };

  // Commands of this window.
  N2.OnClick = [this](TObject* s) { SpeedButton1Click(s); };
  N5.OnClick = [this](TObject* s) { SpeedButton8Click(s); };
  EXCEL1.OnClick = [this](TObject* s) { SpeedButton6Click(s); };
  // Captures nothing: the module pointer is read at click time, not while the menus are being
  // built.
  N28.OnClick = [](TObject*) { DataModule_Quarrymind->BuildSelectFromGrid(); };
  N33.OnClick = [this](TObject*) { RefreshSelected(); };
  N34.OnClick = [this](TObject*) { RefreshSelected(); };
  // The menu item with F4 and the speed button run the same handler, so a change to running a
  // statement reaches both.
  SQL1.OnClick = [this](TObject* s) { SpeedButton11Click(s); };
  SpeedButton11.OnClick = [this](TObject* s) { SpeedButton11Click(s); };
  SpeedButton9.OnClick = [this](TObject* s) { SpeedButton9Click(s); };
  SpeedButton10.OnClick = [this](TObject* s) { SpeedButton10Click(s); };
  N12.OnClick = [](TObject*) { DataModule_Quarrymind->Disconnect(); };
  Session1.OnClick = [](TObject*) { DataModule_Quarrymind->Disconnect(); };
  N14.OnClick = [this](TObject*) { CollapseAll(); };
  N7.OnClick = [this](TObject*) { CollapseSelected(); };
  N15.OnClick = [this](TObject*) { ExpandAll(); };
  N8.OnClick = [this](TObject*) { ExpandSelected(); };
  // N16 and Log1 open the same window and differ only in LogViewMode, 2 here and 1 there. The mode
  // is set before Show so that it is in place when the window appears.
  N16.OnClick = [](TObject*) {
    DataModule_Quarrymind->LogViewMode = 2;
    LogShowForm->Show();
  };
  Log1.OnClick = [](TObject*) {
    DataModule_Quarrymind->LogViewMode = 1;
    LogShowForm->Show();
  };
  N32.OnClick = [](TObject*) { ConditionSetForm->ShowModal(); };
  N4.OnClick = [this](TObject*) {
    TVekEdit* pane = ActivePane();
    // Tested again here because PopupMenu_TabPopup sets neither N4 nor P2, and N1Click leaves N4
    // as it was when no pane is active. The order matters: GetText needs a pane.
    if (!Active() || !pane || pane->GetText().empty()) return;
    // The application's handler would only log a printer failure: say it here.
    try {
      DataModule_Quarrymind->PrintActiveTab();
    } catch (const EInOutError& e) {
      // Only EInOutError is shown here; another kind of exception leaves the handler.
      MessageDlg(e.what(), mtError, mbOK);
    }
  };
  N18.OnClick = [](TObject*) { AboutBox->ShowModal(); };
  N19.OnClick = [](TObject*) { InstructionManualForm->ShowModal(); };
  // The pane pop-up's items act as their main-menu namesakes.
  U1.OnClick = [this](TObject*) { N25.Click(); };
  R2.OnClick = [this](TObject*) { Y1.Click(); };
  X2.OnClick = [this](TObject*) { X1.Click(); };
  C2.OnClick = [this](TObject*) { N10.Click(); };
  P1.OnClick = [this](TObject*) { N11.Click(); };
  D1.OnClick = [this](TObject*) { A1.Click(); };
  A2.OnClick = [this](TObject*) { N9.Click(); };
  S3.OnClick = [this](TObject*) { S2.Click(); };
  R3.OnClick = [this](TObject*) { R1.Click(); };
  S4.OnClick = [this](TObject*) { N3.Click(); };
  P2.OnClick = [this](TObject*) { N4.Click(); };
  N20.OnClick = [this](TObject*) { M1.Click(); };
  N21.OnClick = [this](TObject*) { S1.Click(); };
  M1.OnClick = [this](TObject* s) { M1Click(s); };
  S1.OnClick = [this](TObject* s) { S1Click(s); };
  Index1.OnClick = [this](TObject*) { Index2.Click(); };
  Index2.OnClick = [](TObject*) { TDitailDataForm::ShowForSelectedTable(); };
  // Edit commands, find and replace.
  const std::pair<TMenuItem*, const char*> editCommands[] = {{&N25, "UNDO"},  {&Y1, "REDO"},  {&X1, "CUT"},
                                                             {&N10, "COPY"},  {&N11, "PASTE"}, {&A1, "CLEAR"},
                                                             {&N9, "SELECTALL"}};
  for (auto [item, command] : editCommands)
    item->OnClick = [command](TObject*) { DataModule_Quarrymind->EditCommand(command); };
  S2.OnClick = [this](TObject* s) { S2Click(s); };
  N29.OnClick = [this](TObject* s) { N29Click(s); };
  R1.OnClick = [this](TObject* s) { R1Click(s); };
  N3.OnClick = [this](TObject* s) { SpeedButton2Click(s); };
  CSV3.OnClick = [this](TObject* s) { CSV3Click(s); };
  CSV4.OnClick = [this](TObject* s) { CSV4Click(s); };
  CSV1.OnClick = [this](TObject* s) { CSV1Click(s); };
  CSV2.OnClick = [this](TObject* s) { CSV2Click(s); };
  SQL2.OnClick = [this](TObject* s) { SQL2Click(s); };
}

// Null when another tab, or none, is in front, so callers test the result before using it.
TVekEdit* TQuarrymind::ActivePane() const {
  TTabSheet* page = PageControl_Quarrymind.ActivePage();
  if (page == &TabSheetDefinition) return Memo_Definition.Get();
  if (page == &TabSheetSource) return Memo_Source.Get();
  if (page == &TabSheetSQL) return Memo_SQL.Get();
  return nullptr;
}

// True when either data set is open, whichever of them the grid shows. N1Click and N6Click need
// the one on show and test that themselves.
bool TQuarrymind::DataSetOpen() const {
  const TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  return dm.Query_Main.Active() || dm.Table_Quarrymind.Active();
}

void TQuarrymind::N1Click(TObject*) {
  SetCursor(crDefault);
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  TDBDataSet* shown = dm.DataSource_Quarrymind.DataSet();
  // A query result can be exported but has no table to import into, so both import items go off.
  // When the grid shows neither of the two data sets, the four CSV items keep their last state.
  if (shown == &dm.Query_Main) {
    CSV2.SetEnabled(false);
    CSV4.SetEnabled(false);
    CSV1.SetEnabled(dm.Query_Main.Active());
    CSV3.SetEnabled(dm.Query_Main.Active());
  } else if (shown == &dm.Table_Quarrymind) {
    const bool open = dm.Table_Quarrymind.Active();
    // Folded to capitals so that the name tests below ignore case.
    const AnsiString d = UpperCase(dm.DriverName);
    const qm::core::DbKind kind = dm.DatabaseKind(dm.DriverName);
    // Oracle and MySQL are recognised by DatabaseKind, Access and Excel by a part of the driver's
    // name: "Microsoft Access Driver (*.mdb)" becomes capitals and contains "ACCESS", so import is
    // offered while the table is open.
    const bool importable = kind == qm::core::DbKind::kOracle || kind == qm::core::DbKind::kMySql || d.find("ACCESS") != AnsiString::npos ||
                            d.find("EXCEL") != AnsiString::npos;
    CSV1.SetEnabled(open);
    CSV3.SetEnabled(open);
    CSV2.SetEnabled(open && importable);
    CSV4.SetEnabled(open && importable);
  }
  // Save and print need text in the pane. With no pane active they keep their last state.
  if (TVekEdit* pane = ActivePane()) {
    const bool filled = !pane->GetText().empty();
    N3.SetEnabled(filled);
    N4.SetEnabled(filled);
  }
}

// popup is true when the pane's pop-up opens and false for the Edit menu. The main-menu items are
// set first because most of the pop-up's namesakes are then copied from them; setting the copies
// earlier would give them the states of the previous opening.
void TQuarrymind::EnableEditItems(bool popup) {
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  TVekEdit* pane = ActivePane();
  const bool onSql = pane == Memo_SQL.Get();
  // Whether text is selected in the active pane; false without a pane, whose model is then not
  // touched.
  const bool sel = pane && pane->Model().SelActive;
  N25.SetEnabled(dm.SqlModified);
  Y1.SetEnabled(dm.SqlRedoEnabled);
  // Cutting needs the SQL pane and a selection, copying a selection in whichever pane is active.
  // Pasting and clearing need only the SQL pane.
  X1.SetEnabled(onSql && sel);
  N10.SetEnabled(pane && sel);
  N11.SetEnabled(onSql);
  A1.SetEnabled(onSql);
  N9.SetEnabled(pane != nullptr);
  if (pane) {
    // On the definition and source tabs the Edit menu offers find and the pop-up does not; on the
    // SQL tab both do. Replace is for the SQL pane alone. Without a pane the three items keep
    // their last state.
    S2.SetEnabled(onSql || !popup);
    N29.SetEnabled(onSql || !popup);
    R1.SetEnabled(onSql);
  }
  SQL1.SetEnabled(onSql);
  const bool paneSql = onSql;
  // Not copied from N25 and Y1: those follow the module's flags on every tab, while the pop-up's
  // pair also needs the SQL tab in front.
  U1.SetEnabled(paneSql && dm.SqlModified);
  R2.SetEnabled(paneSql && dm.SqlRedoEnabled);
  // The pop-up's namesakes follow.
  X2.SetEnabled(X1.Enabled());
  C2.SetEnabled(N10.Enabled());
  P1.SetEnabled(N11.Enabled());
  D1.SetEnabled(A1.Enabled());
  A2.SetEnabled(N9.Enabled());
  S3.SetEnabled(S2.Enabled());
  R3.SetEnabled(R1.Enabled());
  // Filled analysis rows are enough when the pop-up opens. N6Click replaces this state after its
  // call with a test of the data set on show, so the order of those two steps decides the Edit
  // menu's result.
  EXCEL1.SetEnabled(!Trim(StringGrid_AnalyzeSQL.Cells[1][1].str()).empty());
  N28.SetEnabled(DataSetOpen());
}

void TQuarrymind::N6Click(TObject*) {
  SetCursor(crDefault);
  EnableEditItems(false);
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  TDBDataSet* shown = dm.DataSource_Quarrymind.DataSet();
  // Active is asked only once shown is known to be one of the two data sets, so a grid without a
  // data set gives false and no null access.
  const bool open = (shown == &dm.Table_Quarrymind || shown == &dm.Query_Main) && shown->Active();
  EXCEL1.SetEnabled(open);
  CSV1.SetEnabled(open);
}

void TQuarrymind::PopupMenu_TabPopup(TObject*) {
  EnableEditItems(true);
  // The pane's pop-up has no index item, so Index1 and Index2 are left as they are.
  EnableViewItems(false);
}

// Sets the error items, and with indexItems also the index items, from the node selected in the
// tree. Level 2 nodes are objects and the parent's text is their kind. For a procedure with three
// error rows, parent is "Procedure", CountErrors gives 3, the four error items go on and the index
// items go off.
void TQuarrymind::EnableViewItems(bool indexItems) {
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  TTreeNode* s = TreeViewDB.Selected();
  // Empty without a selection or at the top level, which matches no kind below.
  const AnsiString parent = s && s->Parent() ? s->Parent()->Text() : AnsiString();
  const bool object = s && s->Level() == 2;
  bool errors = false, index = false;
  // CountErrors is called only for a program unit, so opening the menu on any other node does not
  // ask for error rows.
  if (object && IsProgramUnitKind(parent)) {
    // The kind goes as the tree names it: the error rows of a package body are not
    // those of its package.
    errors = dm.CountErrors(dm.CurrentDatabaseNode, "USER_ERRORS", s->Text(), parent) > 0;
  } else if (object && parent == "Table") {
    // Index lists are offered for tables of Oracle and MySQL only.
    const qm::core::DbKind kind = dm.DatabaseKind(dm.DriverName);
    index = kind == qm::core::DbKind::kOracle || kind == qm::core::DbKind::kMySql;
  }
  for (TMenuItem* m : {&M1, &S1, &N20, &N21}) m->SetEnabled(errors);
  if (indexItems) {
    Index1.SetEnabled(index);
    Index2.SetEnabled(index);
  }
}

void TQuarrymind::N13Click(TObject*) {
  SetCursor(crDefault);
  EnableViewItems(true);
}

void TQuarrymind::N31Click(TObject*) { SetCursor(crDefault); }
void TQuarrymind::N17Click(TObject*) { SetCursor(crDefault); }

// ---- other handlers

void TQuarrymind::StringGrid_AnalyzeSQLMouseUp(TObject*, TMouseButton, unsigned, int, int) { CenterAnalyzeTitles(); }

void TQuarrymind::MemoDataCntChange(TObject*) {
  // Only the exact text "-1" is blanked. Should SetText raise the change event again, the empty
  // text no longer matches and it ends there.
  if (MemoDataCnt.Text() == "-1") MemoDataCnt.SetText("");
}

void TQuarrymind::DBGridDblClick(TObject*) {
  // With no open data set or no current column there is no field name to show.
  if (!DataSetOpen() || !DBGrid.SelectedField()) return;
  const AnsiString field = DBGrid.SelectedField()->FieldName();
  DataShowForm->DBMemo_DataShow.SetDataField(field);
  DataShowForm->SetCaption(SJ("項目名：") + field);
  DataShowForm->Show();
}

void TQuarrymind::M1Click(TObject*) {
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  TTreeNode* object = dm.SelectedObjectNode;
  // The parent is needed because its text is the kind passed to QueryErrors. The rows are queried
  // before ShowErrorLines is called.
  if (!object || !object->Parent()) return;
  dm.QueryErrors(object->Parent()->Text(), dm.CurrentDatabaseNode, "USER_ERRORS", "TEXT,LINE,POSITION", object->Text());
  dm.ShowErrorLines();
}

void TQuarrymind::S1Click(TObject*) {
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  TErrSourceForm& viewer = *ErrSourceForm;
  TTreeNode* object = dm.SelectedObjectNode;
  // Empty when no object is chosen; it then matches no unit and the viewer opens with what it
  // already holds.
  const AnsiString kind = object && object->Parent() ? object->Parent()->Text() : AnsiString();
  static const struct {
    const char* kind;
    const char* block;
  } units[] = {{"Procedure", "SourceErr_Procedure"},
               {"Function", "SourceErr_Function"},
               {"Package", "SourceErr_Package"},
               {"Package Body", "SourceErr_Package_Body"}};
  // A match means kind is not empty, so object is not null inside the loop. Old text and positions
  // are cleared first, then source and error positions are queried, and only then is the text
  // built and the viewer told of its new list.
  for (const auto& u : units) {
    if (kind != u.kind) continue;
    viewer.Memo_ErrSourceData.Clear();
    dm.ClearErrPositionGrid();
    dm.QueryObjectSource(kind, dm.CurrentDatabaseNode, "TEXT,LINE", object->Text(), "LINE");
    dm.QueryErrorPositions(kind, dm.CurrentDatabaseNode, "USER_ERRORS", "LINE,POSITION,TEXT", object->Text(), "LINE");
    dm.BuildObjectText(u.block);
    viewer.ErrorListRefilled();
    break;
  }
  viewer.Memo_ErrSourceData.UpdateView();
  viewer.Show();
}

void TQuarrymind::PageControl_QuarrymindChange(TObject*) { DataModule_Quarrymind->UpdateSqlButtons(); }

void TQuarrymind::SpeedButton6Click(TObject*) {
  if (!Active()) return;
  DataShowForm->Close();
  // Both grids are emptied before the items are loaded from the analysis, so nothing of an earlier
  // opening remains. ShowModal comes last, as it returns only when the dialog closes.
  ExcelSettingForm->ClearExcelGrid();
  ExcelSettingForm->ClearPivotGrid();
  ExcelSettingForm->LoadItemsFromAnalysis();
  ExcelSettingForm->SyncPivotGrid();
  ExcelSettingForm->FillPageBreakItems(-100);  // keeps the chosen page-break item
  ExcelSettingForm->ShowPivotTab(ExcelSettingForm->CheckBoxPivotTable.Checked() ? 0 : 1);
  ExcelSettingForm->ShowModal();
}

void TQuarrymind::SpeedButton7Click(TObject*) {
  DataShowForm->Close();
  // An armed list is shown as it is: armed, for the start it was armed for.
  if (ScheduleForm->ScheduleArmed == 0) {
    // The clock is read once for all five fields. Read separately around 10:59, the hour could
    // come out as 10 and the minute as 00, an hour early.
    const TDateTime now = ScheduleForm->Clock().Now();
    ScheduleForm->EditFirstYear.SetText(FormatDateTime("YYYY", now));
    ScheduleForm->EditFirstMonth.SetText(FormatDateTime("MM", now));
    ScheduleForm->EditFirstDay.SetText(FormatDateTime("DD", now));
    ScheduleForm->EditFirstHour.SetText(FormatDateTime("HH", now));
    // NN is the minute in FormatDateTime; MM is the month.
    ScheduleForm->EditFirstMinute.SetText(FormatDateTime("NN", now));
  }
  ScheduleForm->Show();
}
