#pragma once
// Turns the rows of the catalog query opened last into the texts of the Definition and
// Source panes (CREATE statements, stored source, labelled properties) and fills the
// compile-error viewer. Panes are written through their line stores: every line ends
// in CR LF, and only the pane's last line in the two NUL bytes of the end of the text.
#include <functional>

#include "core/CatalogQueries.h"
#include "core/MySqlIndexClauses.h"
#include "platform/rtl/StringList.h"

class TVekStrings;

namespace qm::core {

// The compile-error viewer's controls as the builder fills them.
class ErrSourceViewPort {
 public:
  virtual ~ErrSourceViewPort() = default;
  virtual void SetObjectName(const AnsiString& name) = 0;
  virtual void SetErrPoint(const AnsiString& text) = 0;
  virtual void SetErrorRowCount(int rows) = 0;
  virtual void SetErrorCell(int col, int row, const AnsiString& text) = 0;
  virtual TVekStrings& SourceLines() = 0;
};

struct ObjectTextTargets {
  TQuery* definitionQuery = nullptr;  // the catalog rows of every block
  TQuery* errLineQuery = nullptr;     // the error rows of the compile-error blocks
  TVekStrings* source = nullptr;      // the Source pane; blocks for a missing pane write nothing
  TVekStrings* definition = nullptr;  // the Definition pane
  ErrSourceViewPort* errView = nullptr;
  // Fills the list with the index clauses of a MySQL table (BuildMySqlIndexClauses).
  std::function<void(TStringList& clauses)> mysqlIndexClauses;
  // The generated columns and checks of the MySQL table, read after its fields.
  std::function<MySqlTableExtras()> mysqlTableExtras;
};

class ObjectTextBuilder {
 public:
  explicit ObjectTextBuilder(ObjectTextTargets targets) : t_(std::move(targets)) {}

  // Builds the block named from the rows of the definition query; objectName is the
  // name of the object shown. An unknown name builds nothing.
  void Build(const AnsiString& block, const AnsiString& objectName);
  // Adds the TEXT of every row to the Source pane, split at line feeds.
  void AddViewTextLines();

 private:
  void SourceTable(const AnsiString& name);
  void SourceMySqlTable(const AnsiString& name);
  void SourcePostgreIndex();
  void SourceView(const AnsiString& name);
  void SourceViewOrigin();
  void SourceSynonym();
  void SourceStoredLines(TVekStrings& pane);
  void SourceTrigger();
  void SourceIndex();
  void SourcePrimaryKey();
  void SourceForeignKeys();
  void SourceChecks();
  void SourceUniques();
  void DefinitionObject(const AnsiString& name);
  void DefinitionDetails(const AnsiString& block);
  void DefinitionMySqlTable(const AnsiString& name);
  void SourceErrors(const AnsiString& name);

  AnsiString Field(int i);
  TQuery& Rows() { return *t_.definitionQuery; }

  ObjectTextTargets t_;
};

// The line forms the builder writes, for the callers that read the panes.
extern const AnsiString kEndLine;      // the two NUL bytes alone
extern const AnsiString kClosingLine;  // ")" and the two NUL bytes

// A column name followed by blanks up to column 40 (none for a name of 39 bytes or more).
AnsiString FilledName(const AnsiString& name);

// Runs, for the object name of the tree kind kind, the catalog steps of its database kind
// (from driverName) in their fixed order, each followed by its text block.
void ShowObjectTexts(CatalogQueries& catalog, ObjectTextBuilder& builder, const AnsiString& driverName,
                     const AnsiString& database, const AnsiString& kind, const AnsiString& name);

// The select list of a table's columns (name, sized type, default, " NOT NULL").
extern const char* const kTableColumnSelect;

}  // namespace qm::core
