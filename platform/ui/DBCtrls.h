#pragma once
// Data-aware controls over a TDataSource: the grid shows the rows of the source's
// dataset, fetching them only as they are scrolled into view; the memo shows one field
// of the current record; the navigator moves the dataset's current record. Grid and
// memo show values as the server sent them (TField::DisplayText), so characters that
// CP932 cannot hold are shown too.
#include "platform/db/DBTables.h"
#include "platform/ui/Controls.h"

class QPlainTextEdit;
class QTableView;
class TDBGrid;

namespace qm::ui {
class DBGridModel;
}

class TDBGrid : public TControl {
 public:
  explicit TDBGrid(TComponent* owner);
  ~TDBGrid() override;

  TDataSource* DataSource() const { return source_; }
  void SetDataSource(TDataSource* source);
  // The dataset shown, when the source has one and it is open.
  TDBDataSet* ActiveDataSet() const;
  // Number of columns shown: the open dataset's fields, else 0.
  int ColumnCount() const;
  // The field of the current column (nullptr when nothing is open).
  TField* SelectedField() const;
  int SelectedIndex() const { return selectedCol_; }
  void SetSelectedIndex(int col);
  // Rows the grid holds now (fetched so far).
  int LoadedRowCount() const;
  TNotifyEvent OnDblClick;
  QTableView* View() const;

 private:
  friend class qm::ui::DBGridModel;
  class Link;
  TDataSource* source_ = nullptr;
  std::unique_ptr<Link> link_;
  qm::ui::DBGridModel* model_;
  int selectedCol_ = 0;
};

// A memo showing one field of the current record of its source's dataset; it follows
// the record as the dataset moves. An empty DataField shows nothing. The datasets of
// this layer take no edits of a fetched record, so the memo is read-only.
class TDBMemo : public TControl {
 public:
  explicit TDBMemo(TComponent* owner);
  ~TDBMemo() override;
  TDataSource* DataSource() const { return source_; }
  void SetDataSource(TDataSource* source);
  // The field shown, by name; empty shows nothing.
  const AnsiString& DataField() const { return field_; }
  void SetDataField(const AnsiString& name);
  // The text shown now, as CP932 (what the user sees may hold more).
  AnsiString Text() const;
  QPlainTextEdit* Edit() const;

 private:
  class Link;
  void Refresh();
  TDataSource* source_ = nullptr;
  std::unique_ptr<Link> link_;
  AnsiString field_;
};

class TDBNavigator : public TWinControl {
 public:
  explicit TDBNavigator(TComponent* owner);
  ~TDBNavigator() override;
  TDataSource* DataSource() const { return source_; }
  void SetDataSource(TDataSource* source) { source_ = source; }
  enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbRefresh };
  // Runs a button as a press would; nothing when no open dataset is shown.
  void BtnClick(TNavigateBtn b);

 private:
  TDataSource* source_ = nullptr;
};
