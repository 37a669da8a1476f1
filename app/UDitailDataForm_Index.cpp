// The index viewer: index lists and details from the catalog, and their workbooks
// written through the Excel settings window's sheet helpers.

#include "app/Forms.h"
#include "app/UDitailDataForm.h"
#include "app/UQuarrymind.h"
#include "core/CatalogQueries.h"
#include "core/UDataModule_Quarrymind.h"
#include "excel/PathHelpers.h"
#include "excel/UExcelSettingForm.h"
#include "platform/rtl/SysUtils.h"
#include "scheduler/UScheduleForm.h"

namespace ss = qm::spreadsheet;

namespace {

// A name inside a quoted SQL literal.
AnsiString Literal(const AnsiString& name) { return StringReplaceAll(name, "'", "''"); }

// With no main window or no selected node the name is empty.
AnsiString SelectedTable() {
  TTreeNode* n = Quarrymind ? Quarrymind->TreeViewDB.Selected() : nullptr;
  return n ? n->Text() : AnsiString();
}

// Runs QueryLines on Query_GetDefinition; setDatabase for the list and SHOW queries.
void RunDefinition(bool setDatabase) {
  // This one query object serves the whole form, so each run discards the previous result. Callers
  // must read what they need before starting the next query.
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  dm.Query_GetDefinition.Close();
  dm.Query_GetDefinition.SQL.Clear();
  // Runs that pass false stay on the alias an earlier list query set.
  if (setDatabase && dm.CurrentDatabaseNode) dm.Query_GetDefinition.SetDatabaseName(dm.CurrentDatabaseNode->Text());
  // Keeps a colon inside a table or index name from being parsed as a parameter. It has to be off
  // before the text is assigned, because parsing happens on that change.
  dm.Query_GetDefinition.ParamCheck = false;
  dm.Query_GetDefinition.SQL.Assign(*dm.QueryLines);
  dm.Query_GetDefinition.Open();
}

// Replaces the statement held in the shared QueryLines, which RunDefinition then copies into the
// query, so the two calls belong directly together.
void SetLines(std::initializer_list<AnsiString> lines) {
  TStringList& q = *DataModule_Quarrymind->QueryLines;
  q.Clear();
  for (const AnsiString& l : lines) q.Add(l);
}

// Lines up the types in the memo: a 10-character name gets 29 spaces, so the type starts at
// character 40.
AnsiString Padded(const AnsiString& name, const AnsiString& type) {
  return name + TDataModule_Quarrymind::Spaces(39 - static_cast<int>(name.size())) + type;
}

// Writes to whichever sheet ExcelState holds, so that must already be the sheet of the index being
// written. Values go in as text, exactly as the query returned them.
void Cell(int row, int col, const AnsiString& text) {
  DataModule_Quarrymind->ExcelState.ExcelSheet.Cells(row, col).SetValue(ss::CellValue::OfText(text));
}

TQuery& Def() { return DataModule_Quarrymind->Query_GetDefinition; }

// Keeps the template box empty while the index workbook is made, and puts it back.
class TemplateBoxKept {
 public:
  // The initialiser saves the text before the body empties the box; the reverse order would save
  // an empty string.
  TemplateBoxKept() : kept_(ExcelSettingForm->EditHinaFileName.Text()) { ExcelSettingForm->EditHinaFileName.SetText(""); }
  // Runs on a normal return and while an exception unwinds, so a failed output restores the box
  // too.
  ~TemplateBoxKept() { ExcelSettingForm->EditHinaFileName.SetText(kept_); }

 private:
  AnsiString kept_;
};

// Releases the automation objects when a failure interrupts an output.
void DropSession() {
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  // An exception from Quit is swallowed so that the references below are still dropped and the
  // caller can rethrow the error that interrupted the output.
  try {
    if (dm.ExcelState.ExcelServer.Assigned()) dm.ExcelState.ExcelServer.Quit();
  } catch (const std::exception&) {
  }
  dm.ExcelState.ExcelSheet = {};
  dm.ExcelState.ExcelApplication = {};
  dm.ExcelState.ExcelServer = {};
}

}  // namespace

TDitailDataForm::TDitailDataForm(TComponent* owner) : TForm(owner) {
  Name = "DitailDataForm";
  SetCaption(SJ("DitailDataForm"));
  SetBounds(0, 0, 780, 480);
  Position = poOwnerFormCenter;
  Label_Objects_Name1.SetParent(this);
  Label_Objects_Name1.SetCaption("Table Name");
  Label_Objects_Name1.SetBounds(12, 12, 90, 18);
  Edit_ObjectName1.SetParent(this);
  Edit_ObjectName1.SetReadOnly(true);
  Edit_ObjectName1.SetBounds(110, 8, 400, 24);
  Label1.SetParent(this);
  Label1.SetCaption(SJ("Index一覧"));
  Label1.SetBounds(12, 44, 90, 18);
  ListBox1.SetParent(this);
  ListBox1.SetItemHeight(18);
  ListBox1.SetBounds(12, 64, 250, 360);
  Label_Objects_Name2.SetParent(this);
  Label_Objects_Name2.SetCaption("Index Name");
  Label_Objects_Name2.SetBounds(276, 44, 90, 18);
  Edit_ObjectName2.SetParent(this);
  Edit_ObjectName2.SetReadOnly(true);
  Edit_ObjectName2.SetBounds(370, 40, 396, 24);
  Label2.SetParent(this);
  Label2.SetCaption(SJ("Index詳細"));
  Label2.SetBounds(276, 70, 90, 18);
  Memo_Ditail.SetParent(this);
  Memo_Ditail.SetReadOnly(true);
  Memo_Ditail.SetBounds(276, 90, 490, 334);
  Button_Excel_Out.SetParent(this);
  Button_Excel_Out.SetCaption(SJ("Excel出力"));
  Button_Excel_Out.SetBounds(276, 440, 110, 27);
  // Stays disabled until an index is selected, since the single output needs one.
  Button_Excel_Out.SetEnabled(false);
  Button_Excel_Out_Ichiran.SetParent(this);
  Button_Excel_Out_Ichiran.SetCaption(SJ("一覧Excel出力"));
  Button_Excel_Out_Ichiran.SetBounds(396, 440, 110, 27);
  Button1.SetParent(this);
  Button1.SetCaption(SJ("閉じる"));
  Button1.SetBounds(686, 440, 80, 27);
  Button_Excel_Out.OnClick = [this](TObject* s) { Button_Excel_OutClick(s); };
  Button_Excel_Out_Ichiran.OnClick = [this](TObject* s) { Button_Excel_Out_IchiranClick(s); };
  Button1.OnClick = [this](TObject* s) { Button1Click(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  ListBox1.OnClick = [this](TObject*) { ListBox1Click(this); };
}

// The form tells Oracle and MySQL apart from every other kind.
qm::core::DbKind TDitailDataForm::Kind() const {
  // Without a data module the driver name is empty. Kinds other than the two handled here fold
  // into kGeneric, so callers need to compare with those two only.
  const qm::core::DbKind kind =
      qm::core::DatabaseKind(DataModule_Quarrymind ? DataModule_Quarrymind->DriverName : AnsiString());
  return kind == qm::core::DbKind::kOracle || kind == qm::core::DbKind::kMySql ? kind : qm::core::DbKind::kGeneric;
}

// Gives an empty string when nothing is selected, as ItemIndex is then -1. The detail and column
// queries filter on this value, not on SheetIndexName, so the list selection decides what they
// return.
AnsiString TDitailDataForm::SelectedIndex() const {
  const int i = ListBox1.ItemIndex();
  return i >= 0 && i < ListBox1.Items.Count() ? ListBox1.Items[i] : AnsiString();
}

// Each list is filled right after its query, while the shared query still holds that result.
void TDitailDataForm::ShowForSelectedTable() {
  TDitailDataForm& f = *DitailDataForm;
  const qm::core::DbKind kind = f.Kind();
  if (kind == qm::core::DbKind::kOracle) {
    f.QueryOracleIndexNames();
    f.FillOracleIndexList();
  } else if (kind == qm::core::DbKind::kMySql) {
    f.QueryMySqlIndexes();
    f.FillMySqlIndexList();
  } else {
    return;
  }
  f.Show();
}

void TDitailDataForm::QueryOracleIndexNames() {
  // USER_IND_COLUMNS has a row for each indexed column, so without DISTINCT an index over three
  // columns would be listed three times.
  SetLines({"SELECT DISTINCT UIC.INDEX_NAME ", "  FROM USER_TAB_COLUMNS STC,USER_IND_COLUMNS UIC ",
            " WHERE STC.TABLE_NAME  = UIC.TABLE_NAME ", "   AND STC.COLUMN_NAME = UIC.COLUMN_NAME ",
            "   AND UIC.TABLE_NAME  = '" + Literal(SelectedTable()) + "' "});
  RunDefinition(true);
}

void TDitailDataForm::FillOracleIndexList() {
  Edit_ObjectName1.SetText(SelectedTable());
  Edit_ObjectName2.SetText("");
  ListBox1.Items.Clear();
  for (Def().First(); !Def().Eof(); Def().Next()) ListBox1.Items.Add(Def().Fields[0].AsString());
}

void TDitailDataForm::QueryMySqlIndexes() {
  // The table name stands here as an identifier and not inside a quoted literal, hence
  // MySqlIdentifier where the Oracle queries use Literal.
  SetLines({"SHOW INDEX FROM " + qm::core::MySqlIdentifier(SelectedTable()) + " "});
  RunDefinition(true);
}

void TDitailDataForm::FillMySqlIndexList() {
  Edit_ObjectName1.SetText(SelectedTable());
  Edit_ObjectName2.SetText("");
  ListBox1.Items.Clear();
  AnsiString before;
  bool first = true;
  for (Def().First(); !Def().Eof(); Def().Next()) {
    const AnsiString key = Def().Fields[2].AsString();
    // SHOW INDEX gives a row per index column, with the key name in field 2. Only a change of name
    // adds an entry: PRIMARY, PRIMARY, idx_a gives PRIMARY, idx_a. This relies on the rows of one
    // index being adjacent.
    if (first || key != before) ListBox1.Items.Add(key);
    first = false;
    before = key;
  }
}

void TDitailDataForm::QueryOracleIndexDetail() {
  const AnsiString index = Literal(SelectedIndex());
  // ShowOracleIndexDetail and WriteOracleIndexSheet read these columns by position, for example 1
  // for CREATED, 3 for STATUS and 10 for TABLESPACE_NAME. A change to the select list must be
  // carried into both.
  SetLines({"SELECT UO.OBJECT_TYPE,UO.CREATED,UO.LAST_DDL_TIME,UO.STATUS,UI.INDEX_NAME,UI.INDEX_TYPE,UI.TABLE_OWNER,"
            "UI.TABLE_NAME,UI.TABLE_TYPE,UI.UNIQUENESS,UI.TABLESPACE_NAME",
            "  FROM USER_OBJECTS UO,USER_INDEXES UI ", " WHERE UO.OBJECT_NAME = '" + index + "' ",
            "   AND UI.INDEX_NAME  = '" + index + "' ", "   AND UO.OBJECT_TYPE = 'INDEX' ",
            "   AND UO.OBJECT_NAME = UI.INDEX_NAME"});
  RunDefinition(false);
}

void TDitailDataForm::ShowOracleIndexDetail() {
  std::vector<AnsiString> lines;
  Def().First();
  // An empty result yields blank values, so the labels still appear when the index is no longer in
  // the catalog.
  auto f = [](int i) { return Def().Eof() ? AnsiString() : Def().Fields[i].AsString(); };
  lines.push_back("Object Name        : " + SelectedIndex());
  lines.push_back("Valid              : " + f(3));
  lines.push_back("Create             : " + f(1));
  lines.push_back("Modified           : " + f(2));
  lines.push_back("Index Type         : " + f(5));
  lines.push_back("Table Owner        : " + f(6));
  lines.push_back("Table Name         : " + f(7));
  lines.push_back("Table Type         : " + f(8));
  lines.push_back("Uniqueness         : " + f(9));
  lines.push_back("TableSpace Name    : " + f(10));
  lines.push_back("");
  lines.push_back("     ************ Index Column ************");
  lines.push_back("");
  AnsiString text;
  for (const AnsiString& l : lines) text += l + "\n";
  Memo_Ditail.SetText(text);
}

void TDitailDataForm::QueryOracleIndexColumns() {
  // Builds the type as it would be declared. DATE gets no suffix, and other non-numeric types get
  // their length, such as VARCHAR2(20). NUMBER falls back to the length without a precision, drops
  // a scale that is null or 0, and otherwise shows both: precision 10 and scale 2 give
  // NUMBER(10,2).
  SetLines({AnsiString("SELECT STC.COLUMN_NAME,STC.DATA_TYPE||DECODE(STC.DATA_TYPE,'DATE',NULL,'NUMBER',(DECODE(STC."
                       "DATA_PRECISION,'','('||STC.DATA_LENGTH||')',NULL,'('||STC.DATA_LENGTH||')',(DECODE(STC.DATA_"
                       "SCALE,'','('||STC.DATA_PRECISION||')',NULL,") +
                "'('||DATA_PRECISION||')',0,'('||DATA_PRECISION||')','('||DATA_PRECISION||','||DATA_SCALE||')')))),'"
                "('||DATA_LENGTH||')') DATA_TYPE",
            "  FROM USER_TAB_COLUMNS STC,USER_IND_COLUMNS UIC ", " WHERE STC.TABLE_NAME  = UIC.TABLE_NAME ",
            "   AND STC.COLUMN_NAME = UIC.COLUMN_NAME ", "   AND UIC.INDEX_NAME  = '" + Literal(SelectedIndex()) + "' ",
            "   AND UIC.TABLE_NAME  = '" + Literal(SelectedTable()) + "' "});
  RunDefinition(false);
}

void TDitailDataForm::ShowOracleIndexColumns() {
  // Appends to the text ShowOracleIndexDetail has just set; that method replaces the whole memo,
  // so it has to run first.
  AnsiString text = Memo_Ditail.Text();
  for (Def().First(); !Def().Eof(); Def().Next())
    text += Padded(Def().Fields[0].AsString(), Def().Fields[1].AsString()) + "\n";
  Memo_Ditail.SetText(text);
}

void TDitailDataForm::ShowMySqlIndexDetail() {
  const AnsiString index = SelectedIndex();
  AnsiString text;
  for (Def().First(); !Def().Eof(); Def().Next()) {
    // The result covers every index of the table. The first matching row is enough, because the
    // table name and uniqueness are the same on all rows of one index.
    if (Def().Fields[2].AsString() != index) continue;
    text += "Object Name        : " + index + "\n";
    text += "Table Name         : " + Def().Fields[0].AsString() + "\n";
    // Field 1 is Non_unique, so "0" means the index is unique and "1" that it is not.
    text += Def().Fields[1].AsString() != "0" ? "Uniqueness         : NONUNIQUE\n" : "Uniqueness         : UNIQUE\n";
    text += "\n     ************ Index Column ************\n\n";
    break;
  }
  Memo_Ditail.SetText(text);
}

void TDitailDataForm::QueryMySqlFields(const AnsiString& table) {
  // Reruns SHOW INDEX and collects the column names from field 4 at once, because the SHOW FIELDS
  // run below replaces that result. On return the query holds the table's fields, ready for
  // CollectMySqlColumnTypes.
  QueryMySqlIndexes();
  IndexColumnNames.Clear();
  const AnsiString index = SelectedIndex();
  for (Def().First(); !Def().Eof(); Def().Next())
    if (Def().Fields[2].AsString() == index) IndexColumnNames.Add(Def().Fields[4].AsString());
  SetLines({"SHOW FIELDS FROM " + qm::core::MySqlIdentifier(table) + " "});
  RunDefinition(true);
}

void TDitailDataForm::CollectMySqlColumnTypes() {
  IndexColumnTypes.Clear();
  // The names drive the outer loop, so types come out in index order and not in table order: an
  // index on (b, a) gives the type of b first. The result is rewound for each name.
  for (int i = 0; i < IndexColumnNames.Count(); ++i)
    for (Def().First(); !Def().Eof(); Def().Next())
      if (Def().Fields[0].AsString() == IndexColumnNames[i]) IndexColumnTypes.Add(Def().Fields[1].AsString());
}

void TDitailDataForm::ShowMySqlIndexColumns() {
  AnsiString text = Memo_Ditail.Text();
  for (int i = 0; i < IndexColumnTypes.Count(); ++i)
    text += Padded(i < IndexColumnNames.Count() ? IndexColumnNames[i] : AnsiString(), IndexColumnTypes[i]) + "\n";
  Memo_Ditail.SetText(text);
}

void TDitailDataForm::FormShow(TObject*) { Memo_Ditail.Clear(); }

void TDitailDataForm::FormActivate(TObject*) {
  if (ListBox1.Items.Count() == 0) {
    Button_Excel_Out.SetEnabled(false);
    Button_Excel_Out_Ichiran.SetEnabled(false);
  } else {
    // A filled list always allows the output of all indexes, but the single output also needs a
    // selected entry.
    Button_Excel_Out.SetEnabled(ListBox1.ItemIndex() >= 0);
    Button_Excel_Out_Ichiran.SetEnabled(true);
  }
  Memo_Ditail.Clear();
}

// Each query is followed by the step that reads it, and the detail text is set before the column
// lines are appended to it.
void TDitailDataForm::ListBox1Click(TObject*) {
  Edit_ObjectName2.SetText(SelectedIndex());
  const qm::core::DbKind kind = Kind();
  if (kind == qm::core::DbKind::kOracle) {
    QueryOracleIndexDetail();
    ShowOracleIndexDetail();
    QueryOracleIndexColumns();
    ShowOracleIndexColumns();
  } else if (kind == qm::core::DbKind::kMySql) {
    QueryMySqlIndexes();
    ShowMySqlIndexDetail();
    QueryMySqlFields(Edit_ObjectName1.Text());
    CollectMySqlColumnTypes();
    ShowMySqlIndexColumns();
  }
  Button_Excel_Out.SetEnabled(true);
}

void TDitailDataForm::WriteOracleIndexSheet() {
  // The nine detail values must be in their cells before QueryOracleIndexColumns reuses the query
  // further down.
  QueryOracleIndexDetail();
  Def().First();
  auto f = [](int i) { return Def().Eof() ? AnsiString() : Def().Fields[i].AsString(); };
  Cell(1, 1, SJ("Table Name:「") + Edit_ObjectName1.Text() + SJ("」"));
  Cell(2, 2, SJ("Index Name:「") + SheetIndexName + SJ("」"));
  // Each label is paired with its field position in the detail query. The nine pairs fill rows 3
  // to 11, which is why the column heading is fixed at row 12 and the columns start at 13; another
  // pair would shift both.
  const std::pair<const char*, int> rows[] = {{"Valid", 3},      {"Create", 1},      {"Modified", 2},
                                              {"Index Type", 5}, {"Table Owner", 6}, {"Table Name", 7},
                                              {"Table Type", 8}, {"Uniqueness", 9},  {"TableSpace Name", 10}};
  int r = 3;
  for (const auto& [label, field] : rows) {
    Cell(r, 3, label);
    Cell(r, 4, f(field));
    ++r;
  }
  Cell(12, 2, "Index Column");
  QueryOracleIndexColumns();
  int k = 0;
  for (Def().First(); !Def().Eof(); Def().Next(), ++k) {
    Cell(13 + k, 3, Def().Fields[0].AsString());
    Cell(13 + k, 4, Def().Fields[1].AsString());
  }
}

void TDitailDataForm::WriteMySqlIndexSheet() {
  QueryMySqlIndexes();
  // Copied out here because QueryMySqlFields below replaces the result. Both stay empty if the
  // index is not found.
  AnsiString table, unique;
  for (Def().First(); !Def().Eof(); Def().Next()) {
    if (Def().Fields[2].AsString() != SheetIndexName) continue;
    table = Def().Fields[0].AsString();
    unique = Def().Fields[1].AsString() != "0" ? "Uniqueness         : NONUNIQUE" : "Uniqueness         : UNIQUE";
    break;
  }
  QueryMySqlFields(Edit_ObjectName1.Text());
  CollectMySqlColumnTypes();
  Cell(1, 1, SJ("Table Name:「") + Edit_ObjectName1.Text() + SJ("」"));
  Cell(2, 2, SJ("Index Name:「") + SheetIndexName + SJ("」"));
  Cell(3, 3, "Table Name");
  Cell(3, 4, table);
  Cell(4, 3, "Uniqueness");
  Cell(4, 4, unique);
  Cell(5, 2, "Index Column");
  // The columns start below the heading in row 5, so the first goes to row 6 and the third to row
  // 8.
  for (int k = 0; k < IndexColumnTypes.Count(); ++k) {
    Cell(6 + k, 3, k < IndexColumnNames.Count() ? IndexColumnNames[k] : AnsiString());
    Cell(6 + k, 4, IndexColumnTypes[k]);
  }
}

void TDitailDataForm::WriteIndexSheet() {
  if (Kind() == qm::core::DbKind::kOracle) WriteOracleIndexSheet();
  else WriteMySqlIndexSheet();
  // Labels and values sit in columns 3 and 4; fitting comes last because the width depends on the
  // text already written.
  for (int col : {3, 4}) {
    ExcelSettingForm->ColumnLetters(col);
    ExcelSettingForm->AutoFitColumn();
  }
}

bool TDitailDataForm::ChooseExcelOutputFile(int mode) {
  TSaveDialog& dlg = DataModule_Quarrymind->SaveDialog1;
  dlg.InitialDir.clear();
  dlg.FileName.clear();
  const AnsiString remembered = ScheduleForm ? ScheduleForm->ExcelDataDir : AnsiString();
  // The remembered path serves as the start folder only when it has no file name part.
  if (qm::excel::SplitPathToFolderAndName(remembered).SplitFileName.empty()) dlg.InitialDir = remembered;
  dlg.FileName = (mode == 1 ? Edit_ObjectName2.Text() : Edit_ObjectName1.Text()) + ".xlsx";
  dlg.Filter = "Excel files (*.xlsx)|*.xlsx";
  // True means cancelled, so callers leave on true. The output path and the remembered path are
  // then unchanged.
  if (!dlg.Execute()) return true;
  outputPath_ = dlg.FileName;
  // The extension is completed before the path is remembered, so ScheduleForm and the later SaveAs
  // get the same name.
  const AnsiString kind = TDataModule_Quarrymind::CheckFileExt("XLS", outputPath_);
  if (kind == "N" || kind == "?") outputPath_ += ".xlsx";
  if (ScheduleForm) ScheduleForm->ExcelDataDir = outputPath_;
  return false;
}

void TDitailDataForm::SaveAndCloseWorkbook(int mode) {
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  // SaveAs replaces an existing file only once the new one is complete.
  dm.ExcelState.ExcelApplication.ActiveWorkbook().SaveAs(outputPath_);
  dm.ExcelState.ExcelApplication.ActiveWorkbook().Close();
  // The references are released from the sheet up to the server, before the saved file is opened
  // again below.
  dm.ExcelState.ExcelSheet = {};
  dm.ExcelState.ExcelApplication = {};
  dm.ExcelState.ExcelServer = {};
  // Mode only decides here whether the saved workbook is opened. Both output buttons pass 1,
  // although the list output used 2 to propose the file name.
  if (mode == 1) ExcelSettingForm->OpenSavedWorkbook(outputPath_);
}

void TDitailDataForm::Button_Excel_OutClick(TObject*) {
  // Asked first, so that a cancel leaves before Excel is started or the template box is emptied.
  if (ChooseExcelOutputFile(1)) return;
  TemplateBoxKept keep;
  try {
    // Starting Excel is already inside the try, so a failure at any later step also reaches
    // DropSession before it is rethrown.
    ExcelSettingForm->StartExcel();
    SheetIndexName = SelectedIndex();
    ExcelSettingForm->OpenOutputWorkbook();
    ExcelSettingForm->ActivateSheet(1, SheetIndexName);
    WriteIndexSheet();
    SaveAndCloseWorkbook(1);
  } catch (...) {
    DropSession();
    throw;
  }
}

void TDitailDataForm::Button_Excel_Out_IchiranClick(TObject*) {
  if (ChooseExcelOutputFile(2)) return;
  TemplateBoxKept keep;
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  try {
    ExcelSettingForm->StartExcel();
    ExcelSettingForm->OpenOutputWorkbook();
    const int n = ListBox1.Items.Count();
    // Starts at 1 because one sheet is already there: three indexes need two more. With an empty
    // list nothing is added.
    for (int i = 1; i < n; ++i) dm.ExcelState.ExcelSheet = dm.ExcelState.ExcelApplication.WorkSheets().Add(dm.ExcelState.ExcelApplication.ActiveSheet());
    for (int i = 1; i <= n; ++i) {
      // Moving the selection is essential, not cosmetic: the queries behind WriteIndexSheet take
      // the index from the list.
      ListBox1.SetItemIndex(i - 1);
      SheetIndexName = SelectedIndex();
      ExcelSettingForm->ActivateSheet(i, SheetIndexName);
      WriteIndexSheet();
    }
    // Leaves the first sheet active, so the workbook is saved showing the first index.
    dm.ExcelState.ExcelSheet = dm.ExcelState.ExcelApplication.WorkSheets()(1);
    dm.ExcelState.ExcelSheet.Activate();
    // The loop left the last entry selected; this goes back to the index whose name and details
    // the window still shows.
    const int again = ListBox1.Items.IndexOf(Edit_ObjectName2.Text());
    if (again >= 0) ListBox1.SetItemIndex(again);
    SaveAndCloseWorkbook(1);
  } catch (...) {
    DropSession();
    throw;
  }
}

void TDitailDataForm::Button1Click(TObject*) {
  Memo_Ditail.Clear();
  Close();
}
