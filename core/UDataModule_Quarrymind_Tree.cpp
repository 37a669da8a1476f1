// The object tree: database kinds, alias, kind and object nodes, what a click on a node
// shows, the column-analysis grid and the compile-error lists.
#include "app/Forms.h"
#include "app/UDataShowForm.h"
#include "app/UErrSourceForm.h"
#include "app/UQuarrymind.h"
#include "app/UShowDataForm.h"
#include "core/CatalogQueries.h"
#include "core/EngineMessages.h"
#include "core/StatementAnalyzer.h"
#include "core/StatementRunner.h"
#include "core/StringGridAnalyzePort.h"
#include "core/RecordCount.h"
#include "core/UDataModule_Quarrymind.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Screen.h"
#include "scheduler/UScheduleForm.h"

namespace {

// text is both the caption of the tree node and the key by which ShowTreeNodeObject finds the
// entry again; objectType is the filter FillKindNode hands to the catalog query.
struct KindNode {
  const char* text;
  int image;
  const char* objectType;
};

// Oracle's kind nodes, in the order they are added.
constexpr KindNode kOracleKinds[] = {
    {"Table", 1, "TABLE"},         {"View", 9, "VIEW"},       {"Procedure", 6, "PROCEDURE"},
    {"Function", 10, "FUNCTION"},  {"Package", 4, "PACKAGE"}, {"Package Body", 5, "PACKAGE BODY"},
    {"Synonym", 8, "SYNONYM"},     {"Trigger", 7, "TRIGGER"}, {"Index", 11, "INDEX"},
    {"Type", 12, "TYPE"},          {"DB Link", 3, "DATABASE LINK"},
};

TQuarrymind& Main() { return *Quarrymind; }

AnsiString NodeTextOf(TTreeNode* node) { return node ? node->Text() : AnsiString(); }


// The colours ($BBGGRR) and letters of the thirteen image indexes of the tree.
constexpr TColor kTreeImageColours[] = {0xB07040, 0x409030, 0x909090, 0x204080, 0x1060B0, 0x3080C0, 0x903070,
                                        0x3030B0, 0x808020, 0x50A050, 0xC05050, 0x208080, 0x8040A0};
// Paired with the colours by position, which is also the image index used in kOracleKinds: 1 is
// 'T' for Table, 9 is 'V' for View. A new image means extending both arrays and the 13 in
// AddTreeImages.
constexpr const char* kTreeImageLetters = "DTSLPBRGYVFIC";

}  // namespace

// Starts from the current image count, so a second call adds nothing. Images go in by ascending
// index because the nodes refer to them by number.
void TDataModule_Quarrymind::AddTreeImages() {
  qm::ui::EnsureQtApplication();
  for (int i = ImageList_Quarrymind.Count(); i < 13; ++i)
    ImageList_Quarrymind.AddBadge(kTreeImageColours[i], kTreeImageLetters[i], i == 0);
}

qm::core::DbKind TDataModule_Quarrymind::DatabaseKind(const AnsiString& driverName) {
  return qm::core::DatabaseKind(driverName);
}

qm::core::AnalyzeGridPort& TDataModule_Quarrymind::AnalyzeGrid() {
  // The main window's StringGrid_AnalyzeSQL, as the analyser sees it.
  static qm::core::StringGridAnalyzePort grid;
  // The one static port is shared by all callers, so it is pointed at the main window's grid again
  // on each call.
  grid.SetGrid(&Main().StringGrid_AnalyzeSQL);
  return grid;
}

// Each alias is added next to the selected node and then selected itself, so the next one lands
// beside it. The tree is not emptied first, and the last alias stays selected. Without either form
// nothing happens.
void TDataModule_Quarrymind::LoadAliasTree() {
  if (!ScheduleForm || !Quarrymind) return;
  TTreeView& tree = Main().TreeViewDB;
  AddTreeImages();
  tree.SetImages(&ImageList_Quarrymind);
  try {
    NameList->Clear();
    ScheduleForm->Session_Quarrymind.GetAliasNames(*NameList);
    for (int i = 0; i < NameList->Count(); ++i) {
      TTreeNode* node = tree.Items.Add(tree.Selected(), (*NameList)[i]);
      node->SetImageIndex(0);
      tree.SetSelected(node);
    }
  } catch (const std::exception&) {
    // The tree keeps the aliases added so far.
  }
  NameList->Clear();
}

// DriverName is shared state: AddObjectKindNodes, ShowTreeNodeObject and ShowTableRows derive the
// database kind from it, so this has to run before them when another alias is selected. A null
// alias leaves it empty.
void TDataModule_Quarrymind::ReadAliasDriverName(TTreeNode* alias) {
  DriverName = alias ? ScheduleForm->Session_Quarrymind.GetAliasDriverName(alias->Text()) : AnsiString();
}

void TDataModule_Quarrymind::AddObjectKindNodes() {
  TTreeView& tree = Main().TreeViewDB;
  TTreeNode* alias = tree.Selected();
  if (!alias) return;
  NameList->Clear();
  const qm::core::DbKind kind = DatabaseKind(DriverName);
  if (kind == qm::core::DbKind::kOracle) {
    TTreeNode* last = nullptr;
    for (const KindNode& k : kOracleKinds) {
      last = last ? tree.Items.Add(last, k.text) : tree.Items.AddChildFirst(alias, k.text);
      last->SetImageIndex(k.image);
      tree.SetSelected(last);
    }
  } else {
    TTreeNode* table = tree.Items.AddChildFirst(alias, "Table");
    table->SetImageIndex(kind == qm::core::DbKind::kPostgres ? 1 : 0);
    tree.SetSelected(table);
  }
  // Adding the nodes moved the selection onto them. It goes back to the alias because
  // TreeNodeSelected next calls ShowTreeNodeObject, which works on the selected node: left on an
  // empty kind node, it would fill that kind at once.
  tree.SetSelected(alias);
  ScheduleForm->Session_Quarrymind.SetActive(true);
}

// Records which database, kind and object the click refers to, then lets ShowTreeNodeObject load
// the contents. The fields have to be set first, because those reads depend on CurrentDatabaseNode
// and DriverName.
void TDataModule_Quarrymind::TreeNodeSelected() {
  TQuarrymind& w = Main();
  ClearAnalyzeGrid();
  w.StringGrid_AnalyzeSQL.SetRowCount(2);
  TTreeNode* s = w.TreeViewDB.Selected();
  if (!s) return;
  TTreeNode* top = s;
  while (top->Parent()) top = top->Parent();
  // A repeated click on a node that already has children is skipped, compared by text rather than
  // by pointer. A node without children is not skipped, so clicking a table again reads its rows
  // again.
  if (CurrentDatabaseNode && top->Text() == CurrentDatabaseNode->Text() && LastClickedNodeText == s->Text() &&
      s->HasChildren())
    return;
  LastClickedNodeText = s->Text();
  if (s->Level() == 0) {
    CurrentDatabaseNode = s;
    SelectedParentNode = nullptr;
    ReadAliasDriverName(s);
    if (!s->HasChildren()) AddObjectKindNodes();
    SqlTextState = qm::core::kSqlTextNode;
    SelectedNode = nullptr;
  } else if (s->Level() == 1) {
    CurrentDatabaseNode = s->Parent();
    SelectedParentNode = s;
    ReadAliasDriverName(s->Parent());
    SqlTextState = qm::core::kSqlTextNode;
    SelectedNode = s;
  } else {
    TTreeNode* kind = s->Parent();
    CurrentDatabaseNode = top;
    SelectedParentNode = kind;
    const AnsiString k = kind->Text();
    if (k == "Table" || k == "View" || k == "Synonym") {
      w.EditTblViewName.SetText(s->Text());
      SqlTextState = qm::core::kSqlTextTable;
    } else {
      SqlTextState = qm::core::kSqlTextNode;
    }
    SelectedNode = kind;
    ReadAliasDriverName(top);
  }
  SelectedObjectNode = s;
  ShowTreeNodeObject();
}

// Fills the selected kind node from the first column of Query_GetDefinition. On return the last
// object added is selected, or still the kind node when there were no rows, so the caller has to
// put the selection back.
void TDataModule_Quarrymind::FillKindNode(const AnsiString& objectType) {
  TTreeView& tree = Main().TreeViewDB;
  TTreeNode* kind = tree.Selected();
  NameList->Clear();
  QueryObjectInfo("DBObject", CurrentDatabaseNode, "OBJECT_NAME", objectType, "OBJECT_NAME");
  tree.SetVisible(false);
  TTreeNode* last = nullptr;
  for (Query_GetDefinition.First(); !Query_GetDefinition.Eof(); Query_GetDefinition.Next()) {
    const AnsiString name = Query_GetDefinition.Fields[0].AsString();
    last = last ? tree.Items.Add(last, name) : tree.Items.AddChild(kind, name);
    tree.SetSelected(last);
  }
  tree.SetVisible(true);
}

// Works in two stages. An empty kind node is filled first; then the selection is read again, and
// only a level 2 node shows rows and texts. After a fill the selection is back on the kind node,
// so the second stage has nothing to do.
void TDataModule_Quarrymind::ShowTreeNodeObject() {
  // Busy while the catalog, the count and the rows are read (a count may be the rows' read).
  const qm::ui::BusyCursor busy;
  TQuarrymind& w = Main();
  TTreeView& tree = w.TreeViewDB;
  TTreeNode* s = tree.Selected();
  if (!s) return;
  TStringList scratch;
  scratch.Add(s->Text());
  const qm::core::DbKind db = DatabaseKind(DriverName);

  // A kind node without children is filled once (a node is a kind node by its level).
  if (s->Level() == 1 && !s->HasChildren()) {
    const AnsiString text = s->Text();
    if (db == qm::core::DbKind::kOracle) {
      for (const KindNode& k : kOracleKinds) {
        if (text != k.text) continue;
        FillKindNode(k.objectType);
        TTreeNode* sel = tree.Selected();
        // If objects were added, the last one is selected and its parent has the kind's caption,
        // so the selection moves up. If none were, the kind node is still selected and its parent
        // is the alias, so it stays.
        if (sel && sel->Parent() && sel->Parent()->Text() == text) tree.SetSelected(sel->Parent());
        break;
      }
    } else if (text == "Table") {
      NameList->Clear();
      if (db == qm::core::DbKind::kPostgres) {
        // Schema and table are joined by a dot, as in "public.orders"; ShowTableRows later takes
        // the name apart with SplitTableName.
        OpenCatalogText(CurrentDatabaseNode, "SELECT schemaname||'.'||relname FROM pg_catalog.pg_statio_user_tables");
        for (Query_GetDefinition.First(); !Query_GetDefinition.Eof(); Query_GetDefinition.Next())
          NameList->Add(Query_GetDefinition.Fields[0].AsString());
      } else {
        ScheduleForm->Session_Quarrymind.GetTableNames(CurrentDatabaseNode->Text(), "", true, false, *NameList);
      }
      TTreeNode* last = nullptr;
      for (int i = 0; i < NameList->Count(); ++i) {
        last = last ? tree.Items.Add(last, (*NameList)[i]) : tree.Items.AddChild(s, (*NameList)[i]);
        tree.SetSelected(last);
      }
      NameList->Clear();
      TTreeNode* sel = tree.Selected();
      if (sel && sel->Parent() && sel->Parent()->Text() == "Table") tree.SetSelected(sel->Parent());
    }
  }

  // An object node: what it shows depends on its kind and the database kind.
  s = tree.Selected();
  if (s && s->Level() == 2) {
    const AnsiString kind = s->Parent()->Text();
    // "Count": the rows of the object named in scratch (quoted as an identifier when
    // the statement is built).
    bool countAsRead = false;
    // Runs only when DataCount_Flg is 1. When the count has to come from the rows as read, the box
    // stays blank until show() has opened the table and fills it in.
    auto count = [&] {
      if (DataCount_Flg != 1) return;
      const int64_t n = CountRows(CurrentDatabaseNode, scratch);
      // A count refused as a read-only run is made from the rows the table reads.
      countAsRead = CountAsRead;
      ResultRowCount = qm::core::CountForSheet(n);
      w.MemoDataCnt.SetText(countAsRead ? AnsiString() : IntToStr(n));
    };
    // An engine error is reported here and goes no further, so the steps after show(), such as
    // loading the definition and source texts, still run.
    auto show = [&] {
      try {
        ShowTableRows(CurrentDatabaseNode, s->Text());
      } catch (const EDBEngineError& e) {
        ShowMessage(TableRowsFailureText(s->Text(), e));
        return;
      }
      if (!countAsRead || !Table_Quarrymind.Active()) return;
      const int64_t n = qm::core::RowsAsRead(Table_Quarrymind);
      ResultRowCount = qm::core::CountForSheet(n);
      w.MemoDataCnt.SetText(IntToStr(n));
    };
    auto clear = [&] {
      w.Memo_Source->Clear();
      w.Memo_Definition->Clear();
    };
    SourcePaneLines = &w.Memo_Source->Lines();
    DefinitionPaneLines = &w.Memo_Definition->Lines();
    if (db == qm::core::DbKind::kOracle) {
      if (kind == "Table" || kind == "View") {
        // count() has to precede show(), which looks at countAsRead. BuildSelectFromGrid follows
        // show() because it lists the columns the data grid has by then.
        count();
        show();
        clear();
        ShowObjectTexts(kind);
        BuildSelectFromGrid();
      } else if (kind == "Synonym") {
        count();
        clear();
        ShowObjectTexts(kind);
        show();
        BuildSelectFromGrid();
      } else {
        for (const KindNode& k : kOracleKinds) {
          if (kind != k.text) continue;
          clear();
          ShowObjectTexts(kind);
          break;
        }
      }
    } else if (kind == "Table") {
      count();
      show();
      clear();
      BuildSelectFromGrid();
      if (db == qm::core::DbKind::kMySql) {
        ShowObjectTexts(kind);
        BuildSelectFromGrid();
      }
    } else if (kind == "Index") {
      clear();
      if (db == qm::core::DbKind::kPostgres) ShowObjectTexts(kind);
    }
  }
  w.Memo_Source->UpdateView();
  w.Memo_Definition->UpdateView();
  // While the user's transaction is open the catalog is read apart from it (TDatabase::
  // RunCatalog): the tree and the texts show what is committed, and say so.
  TDatabase* database = ScheduleForm->Session_Quarrymind.FindDatabase(NodeTextOf(CurrentDatabaseNode));
  if (database && database->Connected() && database->SessionHoldsTransaction())
    w.StatusBar1.SetSimpleText(CommittedCatalogNote());
}

AnsiString TDataModule_Quarrymind::TableRowsFailureText(const AnsiString& table, const std::exception& failure) {
  AnsiString text = SJ("テーブル「") + table + SJ("」の行を読めませんでした。") + "\r\nMessage     :" +
                    qm::core::EngineMessageText(failure.what());
  TDatabase* database = ScheduleForm->Session_Quarrymind.FindDatabase(NodeTextOf(CurrentDatabaseNode));
  AnsiString note;
  // Asking for the transaction state can itself throw. The note then stays empty, the general text
  // from TransactionAfterFailureText is tried instead, and the message still carries the failure
  // of the read.
  try {
    if (database && database->Connected() &&
        database->StateOfTransaction() == qm::db::TransactionState::kAborted)
      note = SJ("この接続のトランザクションはエラーで中断しています。ROLLBACKで終えるまで、テーブルの行は読めません"
                "（ツリーと定義・ソースは、別の接続でコミット済みの内容を読みます）。");
  } catch (const std::exception&) {
    // The read's own failure is the one to show.
  }
  if (note.empty()) note = qm::core::TransactionAfterFailureText(database, failure);
  return note.empty() ? text : text + "\r\n" + note;
}

AnsiString TDataModule_Quarrymind::CommittedCatalogNote() {
  return SJ("〔トランザクション中〕ツリーと定義・ソースは、トランザクションの外の別の接続で読んだ"
            "コミット済みの内容です。");
}

void TDataModule_Quarrymind::ShowTableRows(TTreeNode* database, const AnsiString& name) {
  // The field viewer's memo is unbound with the field viewer's own feature.
  if (DataShowForm) DataShowForm->Close();
  // Closed before the database and name change; Open at the end then reads with the new ones. An
  // error from Open passes to the caller, where show() turns it into a message.
  Table_Quarrymind.Close();
  DataSource_Quarrymind.SetDataSet(&Table_Quarrymind);
  if (Quarrymind && Quarrymind->DBGrid.DataSource() != &DataSource_Quarrymind)
    Quarrymind->DBGrid.SetDataSource(&DataSource_Quarrymind);
  Table_Quarrymind.SetDatabaseName(database ? database->Text() : AnsiString());
  // Quoted as identifiers when it is opened; only PostgreSQL's nodes carry a schema.
  const qm::core::TableName parts = qm::core::SplitTableName(DatabaseKind(DriverName), name);
  Table_Quarrymind.SetQualifiedName(parts.schema, parts.table);
  Table_Quarrymind.Open();
}

AnsiString TDataModule_Quarrymind::SelectedTableSql() const {
  if (!SelectedObjectNode) return AnsiString();
  return qm::core::QuoteTableName(DatabaseKind(DriverName), Trim(SelectedObjectNode->Text()));
}

// nullopt means that no table is open, as distinct from an empty list, which would be an open
// table without fields.
std::optional<std::vector<AnsiString>> TDataModule_Quarrymind::SelectedTableColumns() {
  if (!Table_Quarrymind.Active()) return std::nullopt;
  std::vector<AnsiString> names;
  for (int i = 0; i < Table_Quarrymind.FieldCount(); ++i) names.push_back(Table_Quarrymind.Fields[i].FieldName());
  return names;
}

void TDataModule_Quarrymind::ClearAnalyzeGrid() { AnalyzeGrid().Clear(); }

// Gives the analysis grid one row per column of the data grid and starts the SELECT text afresh;
// the select list itself is not written here. Does nothing unless the main query or the table is
// open.
void TDataModule_Quarrymind::BuildSelectFromGrid() {
  if (!Query_Main.Active() && !Table_Quarrymind.Active()) return;
  ClearAnalyzeGrid();
  TQuarrymind& w = Main();
  const int columns = w.DBGrid.ColumnCount();
  // Row 0 is the heading, so three columns give four rows, and rows 1 to 3 take fields 0 to 2.
  // Cells is indexed by column first, then row.
  w.StringGrid_AnalyzeSQL.SetRowCount(columns + 1);
  SelectText = "SELECT ";
  WrittenItems.clear();
  FromMark.clear();
  TDBDataSet* shown = w.DBGrid.ActiveDataSet();
  for (int i = 1; i <= columns; ++i) {
    w.StringGrid_AnalyzeSQL.Cells[0][i] = "   " + IntToStr(i);
    w.StringGrid_AnalyzeSQL.Cells[1][i] = shown->Fields[i - 1].FieldName();
  }
}

void TDataModule_Quarrymind::ClearErrPositionGrid() {
  TStringGrid& g = ErrSourceForm->StringGrid_ErrPosition;
  g.SetFixedCols(1);
  g.SetFixedRows(1);
  // Blanked while all the old rows still exist; after the row count drops to 2 this loop would
  // reach only the heading and one row.
  for (int r = 0; r < g.RowCount(); ++r)
    for (int c = 0; c <= 3; ++c) g.SetCell(c, r, "");
  g.SetRowCount(2);
  g.SetFixedRows(1);
  g.SetCell(1, 0, SJ("行"));
  g.SetCell(2, 0, SJ("ポジション"));
  g.SetCell(3, 0, AnsiString(48, ' ') + SJ("エラー内容"));
}

// Splits at '\n' only, so a '\r' stays in its line. Inner empty lines are kept but a final newline
// adds none: "a\n\nb\n" gives "a", "" and "b", and an empty text gives no lines.
std::vector<AnsiString> TDataModule_Quarrymind::SplitErrorText(const AnsiString& text) {
  std::vector<AnsiString> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

void TDataModule_Quarrymind::ShowErrorLines() {
  TMemo& memo = ShowDataForm->Memo_Data;
  AnsiString text;
  bool first = true;
  for (Query_GetErrLine.First(); !Query_GetErrLine.Eof(); Query_GetErrLine.Next()) {
    for (const AnsiString& line : SplitErrorText(Query_GetErrLine.Fields[0].AsString())) {
      // The break goes before each line except the first, so none is added at either end. A row
      // with empty text yields no lines and leaves no gap.
      text += (first ? "" : "\n") + line;
      first = false;
    }
  }
  memo.SetText(text);
  ShowDataForm->SetCaption(SJ("ＥｒｒＭｅｓｓａｇｅ"));
  ShowDataForm->Show();
}
