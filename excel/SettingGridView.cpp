/*
 * Shows a SettingGrid in a read-only QTableView and keeps the two in step. Clicks and header drags
 * write the selected cell and the column widths into the grid model; changes there come back
 * through GridReset, CellChanged and WidthChanged, since the control is the model's watcher. The
 * model must outlive the control, whose destructor still calls it.
 */
#include "excel/SettingGridView.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QHeaderView>
#include <QPalette>
#include <QTableView>

#include "platform/ui/QtText.h"

namespace qm::excel {

class SettingGridTableModel : public QAbstractTableModel {
 public:
  explicit SettingGridTableModel(SettingGrid& g) : g_(g) {}
  int rowCount(const QModelIndex& = {}) const override { return g_.RowCount(); }
  int columnCount(const QModelIndex& = {}) const override { return g_.ColCount(); }
  QVariant data(const QModelIndex& i, int role) const override {
    if (role == Qt::DisplayRole) return qm::ui::ToQ(g_.Cell(i.column(), i.row()));
    if (role == Qt::BackgroundRole && (i.row() < g_.FixedRows() || i.column() < g_.FixedCols()))
      return QBrush(QPalette().color(QPalette::Button));
    return {};
  }
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  // The grid names a cell by column, then row, while Qt's index() takes the row first.
  void CellChanged(int c, int r) { emit dataChanged(index(r, c), index(r, c)); }

 private:
  SettingGrid& g_;
};

}  // namespace qm::excel

TSettingGrid::TSettingGrid(TComponent* owner, qm::excel::SettingGrid& model)
    : TControl(owner, qm::ui::NewWidget<QTableView>()),
      Cells(model.Cells),
      ColWidths(model.ColWidths),
      model_(model),
      table_(new qm::excel::SettingGridTableModel(model)) {
  QTableView* v = View();
  v->setModel(table_);
  v->horizontalHeader()->hide();
  v->verticalHeader()->hide();
  v->setSelectionMode(QAbstractItemView::SingleSelection);
  v->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QObject::connect(v, &QTableView::clicked, v, [this](const QModelIndex& i) {
    // The selected cell is stored before the event fires, so the handler finds it in the model.
    model_.SetCol(i.column());
    model_.SetRow(i.row());
    qm::ui::Fire(OnClick, this);
  });
  QObject::connect(v, &QTableView::doubleClicked, v, [this](const QModelIndex& i) {
    model_.SetCol(i.column());
    model_.SetRow(i.row());
    qm::ui::Fire(OnDblClick, this);
  });
  QObject::connect(v->horizontalHeader(), &QHeaderView::sectionResized, v, [this](int logical, int, int size) {
    // Hiding a column reports size 0, which must not replace the stored width; an equal size is
    // not sent back to the model.
    if (logical < model_.VisibleCols() && size > 0 && size != model_.ColWidth(logical)) model_.SetColWidth(logical, size);
  });
  model_.SetWatcher(this);
  GridReset();
}

TSettingGrid::~TSettingGrid() {
  // The watcher goes first so the model stops calling this control; the view then drops the table
  // model before it is deleted.
  model_.SetWatcher(nullptr);
  View()->setModel(nullptr);
  delete table_;
}

QTableView* TSettingGrid::View() const { return static_cast<QTableView*>(Widget()); }

void TSettingGrid::GridReset() {
  table_->Reset();
  QTableView* v = View();
  for (int c = 0; c < model_.ColCount(); ++c) {
    // With 5 columns and 3 visible, columns 3 and 4 are hidden.
    v->setColumnHidden(c, c >= model_.VisibleCols());
    if (c < model_.VisibleCols()) v->setColumnWidth(c, model_.ColWidth(c));
  }
  for (int r = 0; r < model_.RowCount(); ++r) v->setRowHeight(r, 24);
}

void TSettingGrid::CellChanged(int col, int row) { table_->CellChanged(col, row); }

void TSettingGrid::WidthChanged(int col) {
  if (col < model_.VisibleCols() && View()->columnWidth(col) != model_.ColWidth(col))
    View()->setColumnWidth(col, model_.ColWidth(col));
}
