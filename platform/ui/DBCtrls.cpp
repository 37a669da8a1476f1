/*
 * Ties three controls to a data source: a grid whose Qt model reads cells straight from the open
 * dataset, a read-only memo over one field, and a row of buttons that move the current record.
 * Grid and memo each register a link with the source; its callbacks reset the grid's model or
 * refill the memo, and a scroll moves the grid's selection. In the other direction, a new current
 * cell in the grid sets the dataset's record number. Record numbers count from 1 and grid rows
 * from 0, so row 0 is record 1.
 */
#include "platform/ui/DBCtrls.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTableView>
#include <QToolButton>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/QtText.h"

namespace qm::ui {

// Keeps no rows of its own: counts, cells and headers are asked of the grid's active dataset at
// each call, so a closed dataset reads as an empty table.
class DBGridModel : public QAbstractTableModel {
 public:
  explicit DBGridModel(TDBGrid* g) : g_(g) {}
  int rowCount(const QModelIndex& parent = {}) const override {
    // A table's cells have no children, so a valid parent has to answer 0 here.
    if (parent.isValid()) return 0;
    TDBDataSet* ds = g_->ActiveDataSet();
    return ds ? ds->FetchedRowCount() : 0;
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : g_->ColumnCount(); }
  QVariant data(const QModelIndex& i, int role) const override {
    TDBDataSet* ds = g_->ActiveDataSet();
    if (!ds || role != Qt::DisplayRole) return {};
    // The server's text as it came: characters CP932 cannot hold are shown too.
    const std::string_view v = ds->CellDisplayText(i.row(), i.column());
    return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    TDBDataSet* ds = g_->ActiveDataSet();
    // The section is checked against the field count because it indexes Fields directly.
    if (!ds || role != Qt::DisplayRole || o != Qt::Horizontal || section >= ds->FieldCount()) return {};
    return ToQ(ds->Fields[section].DisplayLabel());
  }
  bool canFetchMore(const QModelIndex& parent) const override {
    TDBDataSet* ds = g_->ActiveDataSet();
    return !parent.isValid() && ds && !ds->AllRowsFetched();
  }
  void fetchMore(const QModelIndex& parent) override {
    TDBDataSet* ds = g_->ActiveDataSet();
    if (parent.isValid() || !ds) return;
    const int before = ds->FetchedRowCount();
    // Asks for one more batch: with nothing fetched the argument is 199, with 200 rows it is 399.
    Dispatch(g_, [&] { ds->FetchTo(before + kBatch - 1); });
    const int after = ds->FetchedRowCount();
    // Only rows that really came are announced: going from 200 to 350 reports rows 200 to 349.
    // With none gained the last row would lie before the first, which Qt does not accept.
    if (after > before) {
      beginInsertRows({}, before, after - 1);
      endInsertRows();
    }
  }
  // Nothing stands between the two calls because the data lives in the dataset; the pair makes the
  // view drop what it knew and ask for the counts again.
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  static constexpr int kBatch = 200;

 private:
  TDBGrid* g_;
};

}  // namespace qm::ui

// Carries the source's notifications to the grid. An opened, closed or changed dataset may differ
// in rows and columns alike, so the whole model is reset; a scroll only moves the current cell.
class TDBGrid::Link : public TDataLink {
 public:
  explicit Link(TDBGrid* g) : g_(g) {}
  void ActiveChanged() override { g_->model_->Reset(); }
  void DataSetChanged() override { g_->model_->Reset(); }
  void DataSetScrolled() override {
    TDBDataSet* ds = g_->ActiveDataSet();
    // A record number below 1 gives no row to select.
    if (!ds || ds->RecNo() < 1) return;
    const int row = ds->RecNo() - 1;
    while (row >= g_->model_->rowCount() && g_->model_->canFetchMore({})) g_->model_->fetchMore({});
    QTableView* v = g_->View();
    // Keeps the remembered column while the record moves, or takes column 0 if the dataset has
    // fewer columns than that.
    const QModelIndex at = g_->model_->index(row, g_->selectedCol_ < g_->ColumnCount() ? g_->selectedCol_ : 0);
    if (at.isValid()) {
      // This raises currentChanged, whose handler finds the dataset already on this record and
      // does not move it again.
      v->setCurrentIndex(at);
      v->scrollTo(at);
    }
  }

 private:
  TDBGrid* g_;
};

TDBGrid::TDBGrid(TComponent* owner)
    : TControl(owner, qm::ui::NewWidget<QTableView>()), link_(std::make_unique<Link>(this)), model_(new qm::ui::DBGridModel(this)) {
  QTableView* v = View();
  // setModel() creates the selection model whose signal is connected below, so it must run first.
  // Setting another model later would bring a new selection model without that connection.
  v->setModel(model_);
  v->setEditTriggers(QAbstractItemView::NoEditTriggers);
  v->setSelectionMode(QAbstractItemView::SingleSelection);
  v->verticalHeader()->setDefaultSectionSize(20);
  v->resize(320, 120);
  QObject::connect(v, &QTableView::doubleClicked, v, [this] { qm::ui::Fire(OnDblClick, this); });
  QObject::connect(v->selectionModel(), &QItemSelectionModel::currentChanged, v,
                   [this](const QModelIndex& cur) {
                     if (!cur.isValid()) return;
                     selectedCol_ = cur.column();
                     // The dataset's current record follows the grid's current row.
                     TDBDataSet* ds = ActiveDataSet();
                     // The comparison stops the echo: a move that began in the dataset arrives
                     // here with RecNo() equal to row + 1 already.
                     if (ds && ds->RecNo() != cur.row() + 1) qm::ui::Dispatch(this, [&] { ds->SetRecNo(cur.row() + 1); });
                   });
}

// The order matters: detaching the link also resets the model, so the model must still exist then,
// and the view lets go of it before it is deleted.
TDBGrid::~TDBGrid() {
  SetDataSource(nullptr);
  View()->setModel(nullptr);
  delete model_;
}

QTableView* TDBGrid::View() const { return static_cast<QTableView*>(Widget()); }

void TDBGrid::SetDataSource(TDataSource* source) {
  // Returning for the same source keeps the link from being added a second time.
  if (source == source_) return;
  if (source_) source_->RemoveLink(link_.get());
  source_ = source;
  if (source_) source_->AddLink(link_.get());
  model_->Reset();
}

// Treats a closed dataset like none at all, so callers test one pointer for both.
TDBDataSet* TDBGrid::ActiveDataSet() const {
  TDBDataSet* ds = source_ ? source_->DataSet() : nullptr;
  return ds && ds->Active() ? ds : nullptr;
}

int TDBGrid::ColumnCount() const {
  TDBDataSet* ds = ActiveDataSet();
  return ds ? ds->FieldCount() : 0;
}

TField* TDBGrid::SelectedField() const {
  TDBDataSet* ds = ActiveDataSet();
  if (!ds || ds->FieldCount() == 0) return nullptr;
  // The column may have been remembered from a wider dataset: with column 5 kept and 3 fields
  // open, field 0 is returned.
  return &ds->Fields[selectedCol_ < ds->FieldCount() ? selectedCol_ : 0];
}

// Ignores a column out of range. The view's current cell stays where it is; the new column is used
// by SelectedField() and the next scroll.
void TDBGrid::SetSelectedIndex(int col) {
  if (col >= 0 && col < ColumnCount()) selectedCol_ = col;
}

int TDBGrid::LoadedRowCount() const { return model_->rowCount(); }

class TDBMemo::Link : public TDataLink {
 public:
  explicit Link(TDBMemo* m) : m_(m) {}
  void ActiveChanged() override { m_->Refresh(); }
  void DataSetChanged() override { m_->Refresh(); }
  void DataSetScrolled() override { m_->Refresh(); }

 private:
  TDBMemo* m_;
};

TDBMemo::TDBMemo(TComponent* owner) : TControl(owner, qm::ui::NewWidget<QPlainTextEdit>()), link_(std::make_unique<Link>(this)) {
  Edit()->setReadOnly(true);
  Edit()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

// Takes the link off the source while the link still exists, so the source keeps no pointer to it.
TDBMemo::~TDBMemo() { SetDataSource(nullptr); }

QPlainTextEdit* TDBMemo::Edit() const { return static_cast<QPlainTextEdit*>(Widget()); }

void TDBMemo::SetDataSource(TDataSource* source) {
  if (source == source_) return;
  if (source_) source_->RemoveLink(link_.get());
  source_ = source;
  if (source_) source_->AddLink(link_.get());
  Refresh();
}

void TDBMemo::SetDataField(const AnsiString& name) {
  field_ = name;
  Refresh();
}

AnsiString TDBMemo::Text() const { return qm::rtl::Utf8ToCp932(Edit()->toPlainText().toStdString()); }

// Refills the whole text each time. With no open dataset, field name, current record or field
// found, the memo is emptied so that no old value stays on show.
void TDBMemo::Refresh() {
  TDBDataSet* ds = source_ ? source_->DataSet() : nullptr;
  TField* f = ds && ds->Active() && !field_.empty() && ds->RecNo() > 0 ? ds->FindField(field_) : nullptr;
  Edit()->setPlainText(f ? QString::fromStdString(f->DisplayText()) : QString());
}

TDBNavigator::TDBNavigator(TComponent* owner) : TWinControl(owner, qm::ui::NewWidget<QWidget>()) {
  auto* row = new QHBoxLayout(Widget());
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  const struct {
    const char* text;
    TNavigateBtn b;
  } buttons[] = {{"|<", nbFirst}, {"<", nbPrior}, {">", nbNext}, {">|", nbLast}, {"R", nbRefresh}};
  for (const auto& spec : buttons) {
    auto* button = new QToolButton(Widget());
    button->setText(spec.text);
    button->setAutoRaise(true);
    // Copied so that the click handler can hold it by value; the loop's own variable is gone
    // before a button can be pressed.
    const TNavigateBtn b = spec.b;
    QObject::connect(button, &QToolButton::clicked, button, [this, b] { qm::ui::Dispatch(this, [&] { BtnClick(b); }); });
    row->addWidget(button);
  }
  Widget()->resize(240, 25);
}

TDBNavigator::~TDBNavigator() = default;

namespace {

// Events are handled once a step, so this also sets how long Esc may wait for an answer.
constexpr int kFetchStep = 5000;       // rows fetched between two looks at the window
constexpr int kProgressAfterMs = 400;  // a longer fetch shows its progress

// Last on a result not fetched whole: the rows come in steps with the window kept alive;
// after a moment a box counts them, and Esc (or its button) stops the fetch with the
// rows fetched so far kept and the last of them current.
void FetchToLast(TDBDataSet& ds, QWidget* owner) {
  // Handling events inside the loop can deliver another press of the button and enter this
  // function again.
  static bool busy = false;
  if (busy) return;  // a second press while the rows come
  busy = true;
  // Clears the flag on every way out, the early return and exceptions included.
  struct Done {
    ~Done() { busy = false; }
  } done;
  QProgressDialog progress(owner ? owner->window() : nullptr);
  progress.setWindowTitle("Quarrymind");
  progress.setCancelButtonText(qm::ui::ToQ(SJ("中止")));
  // An empty range makes the bar show activity without a percentage, as the total is not known.
  progress.setRange(0, 0);
  progress.setAutoReset(false);
  progress.setAutoClose(false);
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setMinimumDuration(kProgressAfterMs);
  // Esc rejects the box: that stops the fetch as its button does.
  QObject::connect(&progress, &QDialog::rejected, &progress, &QProgressDialog::cancel);
  QElapsedTimer clock;
  clock.start();
  bool stopped = false;
  // Events handled in the loop may close the dataset, so it is tested again in each round and once
  // more after the loop.
  while (ds.Active() && !ds.AllRowsFetched()) {
    if (progress.wasCanceled()) {
      stopped = true;
      break;
    }
    ds.FetchTo(ds.FetchedRowCount() + kFetchStep - 1);
    progress.setLabelText(qm::ui::ToQ(SJ("データを取得しています… ") + IntToStr(ds.FetchedRowCount()) +
                                      SJ(" 件（Escで中止）")));
    if (!progress.isVisible() && clock.elapsed() >= kProgressAfterMs) progress.show();
    // Lets the window repaint and the cancel press arrive; without it wasCanceled() would not see
    // the user's wish during the fetch.
    QApplication::processEvents();
  }
  if (!ds.Active()) return;
  if (stopped && ds.FetchedRowCount() > 0) ds.SetRecNo(ds.FetchedRowCount());
  else ds.Last();
}

}  // namespace

// The source's dataset is looked up at each press, so the navigator needs no link and a changed
// source counts from the next press on.
void TDBNavigator::BtnClick(TNavigateBtn b) {
  TDBDataSet* ds = source_ ? source_->DataSet() : nullptr;
  if (!ds || !ds->Active()) return;
  switch (b) {
    case nbFirst: ds->First(); break;
    case nbPrior: ds->Prior(); break;
    case nbNext: ds->Next(); break;
    // When all rows are fetched already, the loop in there does not run and the call comes down to
    // Last().
    case nbLast: FetchToLast(*ds, Widget()); break;
    case nbRefresh:
      // Only a TTable is refreshed; for another kind of dataset the button does nothing.
      if (auto* t = dynamic_cast<TTable*>(ds)) t->Refresh();
      break;
  }
}
