// The data module's catalog queries and object texts: thin members over CatalogQueries
// and ObjectTextBuilder that pass the module's own queries, panes and selection.
#include "app/Forms.h"
#include "app/UErrSourceForm.h"
#include "core/CatalogQueries.h"
#include "core/MySqlIndexClauses.h"
#include "core/ObjectTextBuilder.h"
#include "core/UDataModule_Quarrymind.h"
#include "editor/VekStrings.h"
#include "platform/ui/ComCtrls.h"
#include "scheduler/UScheduleForm.h"

namespace {

// Forwards catalog requests from tree nodes to CatalogQueries objects made for a single call over
// one of the module's query components and the QueryLines list. A node stands for its text, and a
// null node becomes an empty string. Definition lookups go through Query_GetDefinition and
// compile-error lookups through Query_GetErrLine. The text members instead run a callback through
// WithBuilder, which collects queries, panes and, if it exists, the compile-error viewer into a
// short-lived ObjectTextBuilder. Results stay in the module's shared queries, lists and panes, so
// a later call can replace what an earlier one left there.
AnsiString NodeText(TTreeNode* node) { return node ? node->Text() : AnsiString(); }

// The compile-error viewer's controls.
class ErrSourceFormPort : public qm::core::ErrSourceViewPort {
 public:
  // Keeps only a reference, so the form must outlive the port.
  explicit ErrSourceFormPort(TErrSourceForm& form) : form_(form) {}
  void SetObjectName(const AnsiString& name) override { form_.Edit_Object_Name.SetText(name); }
  void SetErrPoint(const AnsiString& text) override { form_.Edit_Err_Point.SetText(text); }
  void SetErrorRowCount(int rows) override { form_.StringGrid_ErrPosition.SetRowCount(rows); }
  void SetErrorCell(int col, int row, const AnsiString& text) override {
    form_.StringGrid_ErrPosition.SetCell(col, row, text);
  }
  // Hands out the memo's own line store by reference, so the builder's writes go into the viewer
  // directly.
  TVekStrings& SourceLines() override { return form_.Memo_ErrSourceData.Lines(); }

 private:
  TErrSourceForm& form_;
};

}  // namespace

// Makes a temporary that lives until the end of the statement using it, so nothing is kept in the
// CatalogQueries object between calls. QueryLines is dereferenced here and must already exist.
#define QM_CATALOG(query) qm::core::CatalogQueries(query, *QueryLines)

void TDataModule_Quarrymind::QueryObjectInfo(const AnsiString& kind, TTreeNode* alias, const AnsiString& select,
                                             const AnsiString& value, const AnsiString& order) {
  QM_CATALOG(Query_GetDefinition).QueryObjectInfo(kind, NodeText(alias), select, value, order);
}

void TDataModule_Quarrymind::OpenCatalogText(TTreeNode* alias, const AnsiString& line) {
  QM_CATALOG(Query_GetDefinition).OpenCatalogText(NodeText(alias), line);
}

void TDataModule_Quarrymind::QueryMySqlTableStatus(const AnsiString& mode, TTreeNode* alias, const AnsiString& start,
                                                   const AnsiString& table) {
  QM_CATALOG(Query_GetDefinition).QueryMySqlTableStatus(mode, NodeText(alias), start, table);
}

void TDataModule_Quarrymind::QueryObjectSource(const AnsiString& kind, TTreeNode* alias, const AnsiString& select,
                                               const AnsiString& name, const AnsiString& order) {
  QM_CATALOG(Query_GetDefinition).QueryObjectSource(kind, NodeText(alias), select, name, order);
}

void TDataModule_Quarrymind::QueryObjectDetails(const AnsiString& block, TTreeNode* alias, const AnsiString& select,
                                                const AnsiString& name) {
  QM_CATALOG(Query_GetDefinition).QueryObjectDetails(block, NodeText(alias), select, name);
}

void TDataModule_Quarrymind::QueryPrimaryKey(const AnsiString& mode, TTreeNode* alias, const AnsiString& select,
                                             const AnsiString& table, const AnsiString& order) {
  QM_CATALOG(Query_GetDefinition).QueryPrimaryKey(mode, NodeText(alias), select, table, order);
}

void TDataModule_Quarrymind::QueryForeignKeys(const AnsiString& mode, TTreeNode* alias, const AnsiString& select,
                                              const AnsiString& table, const AnsiString& order) {
  QM_CATALOG(Query_GetDefinition).QueryForeignKeys(mode, NodeText(alias), select, table, order);
}

void TDataModule_Quarrymind::QueryTableConstraints(const AnsiString& mode, TTreeNode* alias, const AnsiString& select,
                                                   const AnsiString& table, const AnsiString& order) {
  QM_CATALOG(Query_GetDefinition).QueryTableConstraints(mode, NodeText(alias), select, table, order);
}

void TDataModule_Quarrymind::QueryViewText(const AnsiString& mode, TTreeNode* alias, const AnsiString& select,
                                           const AnsiString& view) {
  QM_CATALOG(Query_GetDefinition).QueryViewText(mode, NodeText(alias), select, view);
}

// Errors run on their own query component, so looking them up does not replace a result open in
// Query_GetDefinition.
void TDataModule_Quarrymind::QueryErrors(const AnsiString& kind, TTreeNode* alias, const AnsiString& table,
                                         const AnsiString& select, const AnsiString& name) {
  QM_CATALOG(Query_GetErrLine).QueryErrors(kind, NodeText(alias), table, select, name);
}

void TDataModule_Quarrymind::QueryErrorPositions(const AnsiString& kind, TTreeNode* alias, const AnsiString& table,
                                                 const AnsiString& select, const AnsiString& name,
                                                 const AnsiString& /*order: the rows come as the server sends them*/) {
  QM_CATALOG(Query_GetErrLine).QueryErrorPositions(kind, NodeText(alias), table, select, name);
}

// The kind comes last here but first in QueryErrors and QueryErrorPositions. The text arguments
// are all AnsiString, so the compiler does not notice a swapped pair.
int TDataModule_Quarrymind::CountErrors(TTreeNode* alias, const AnsiString& table, const AnsiString& name,
                                        const AnsiString& kind) {
  return QM_CATALOG(Query_GetErrLine).CountErrors(NodeText(alias), table, name, kind);
}

#undef QM_CATALOG

namespace {

// Runs work with a builder over the data module's queries, panes and viewer.
template <class F>
void WithBuilder(TDataModule_Quarrymind& dm, F&& work) {
  // Filled with pointers into the data module, and used only by the builder that lives until this
  // function returns.
  qm::core::ObjectTextTargets targets;
  targets.definitionQuery = &dm.Query_GetDefinition;
  targets.errLineQuery = &dm.Query_GetErrLine;
  targets.source = dm.SourcePaneLines;
  targets.definition = dm.DefinitionPaneLines;
  // Declared before the builder and therefore destroyed after it, which keeps the raw errView
  // pointer valid for all of the work.
  std::unique_ptr<ErrSourceFormPort> port;
  // Without the viewer, errView keeps the value a new ObjectTextTargets gives it.
  if (ErrSourceForm) {
    port = std::make_unique<ErrSourceFormPort>(*ErrSourceForm);
    targets.errView = port.get();
  }
  TVekStrings* source = dm.SourcePaneLines;
  // The callback reads the current database and selected object when it is called, not when it is
  // set up; only the source pane pointer is copied beforehand.
  targets.mysqlIndexClauses = [&dm, source](TStringList& clauses) {
    // The index viewer's routine fills the schedule window's list while it exists.
    if (ScheduleForm) ScheduleForm->IndexClauseLines = &clauses;
    // The list belongs to the caller and may be gone after this call, so the window's pointer to
    // it is cleared on both ways out: in the handler, which then rethrows, and after normal
    // completion.
    try {
      qm::core::CatalogQueries catalog(dm.Query_GetDefinition, *dm.QueryLines);
      qm::core::BuildMySqlIndexClauses(catalog, NodeText(dm.CurrentDatabaseNode), NodeText(dm.SelectedObjectNode),
                                       clauses, *source);
    } catch (...) {
      if (ScheduleForm) ScheduleForm->IndexClauseLines = nullptr;
      throw;
    }
    if (ScheduleForm) ScheduleForm->IndexClauseLines = nullptr;
  };
  targets.mysqlTableExtras = [&dm] {
    qm::core::CatalogQueries catalog(dm.Query_GetDefinition, *dm.QueryLines);
    return qm::core::QueryMySqlTableExtras(catalog, NodeText(dm.CurrentDatabaseNode), NodeText(dm.SelectedObjectNode));
  };
  // Targets is moved from here and must not be read afterwards.
  qm::core::ObjectTextBuilder builder(std::move(targets));
  work(builder);
}

}  // namespace

void TDataModule_Quarrymind::BuildObjectText(const AnsiString& block) {
  WithBuilder(*this, [&](qm::core::ObjectTextBuilder& b) { b.Build(block, NodeText(SelectedObjectNode)); });
}

void TDataModule_Quarrymind::AddViewTextLines() {
  WithBuilder(*this, [](qm::core::ObjectTextBuilder& b) { b.AddViewTextLines(); });
}

// The catalog and the builder are given the same Query_GetDefinition, so opening a query through
// one changes the result the other sees.
void TDataModule_Quarrymind::ShowObjectTexts(const AnsiString& kind) {
  qm::core::CatalogQueries catalog(Query_GetDefinition, *QueryLines);
  WithBuilder(*this, [&](qm::core::ObjectTextBuilder& b) {
    qm::core::ShowObjectTexts(catalog, b, DriverName, NodeText(CurrentDatabaseNode), kind,
                              NodeText(SelectedObjectNode));
  });
}
