#include "platform/ui/Grids.h"

#include <algorithm>
#include <type_traits>

#include <QAbstractTableModel>
#include <QBrush>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPalette>
#include <QScrollBar>
#include <QTableView>
#include <functional>

#include "platform/ui/QtText.h"

namespace qm::ui {

// The view learns of changes once per turn of the event loop: rows added or removed at
// the end arrive as one insertion or removal, changed cells as one changed range, so a
// grid filled row by row costs the view nothing per row.
class GridModel : public QAbstractTableModel {
 public:
  explicit GridModel(TStringGrid* g) : g_(g), shown_(g->rowCount_) {}
  int rowCount(const QModelIndex& = {}) const override { return shown_; }
  int columnCount(const QModelIndex& = {}) const override { return g_->colCount_; }
  QVariant data(const QModelIndex& i, int role) const override {
    if (role == Qt::DisplayRole) return ToQ(g_->Cell(i.column(), i.row()));
    if (role == Qt::BackgroundRole) {
      uint32_t c = 0;
      if (g_->OnCellColor && g_->OnCellColor(i.column(), i.row(), c))
        return QBrush(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
      if (i.row() < g_->fixedRows_ || i.column() < g_->fixedCols_) return QBrush(QPalette().color(QPalette::Button));
    }
    return {};
  }
  QVariant headerData(int, Qt::Orientation, int) const override { return {}; }
  void Reset() {
    beginResetModel();
    shown_ = g_->rowCount_;
    dirtyFirst_ = -1;
    endResetModel();
  }
  void CellChanged(int, int r) {
    if (r >= shown_) return;  // the row reaches the view with its insertion
    if (dirtyFirst_ < 0 || r < dirtyFirst_) dirtyFirst_ = r;
    dirtyLast_ = std::max(dirtyLast_, r);
    Schedule();
  }
  void RowsChanged() { Schedule(); }
  // Brings the view up to the grid now.
  void Sync() {
    pending_ = false;
    const int n = g_->rowCount_;
    if (n > shown_) {
      beginInsertRows(QModelIndex(), shown_, n - 1);
      shown_ = n;
      endInsertRows();
    } else if (n < shown_) {
      beginRemoveRows(QModelIndex(), n, shown_ - 1);
      shown_ = n;
      endRemoveRows();
    }
    if (dirtyFirst_ >= 0) {
      const int last = std::min(dirtyLast_, shown_ - 1);
      if (dirtyFirst_ <= last && g_->colCount_ > 0)
        emit dataChanged(index(dirtyFirst_, 0), index(last, g_->colCount_ - 1));
      dirtyFirst_ = -1;
      dirtyLast_ = -1;
    }
  }

 private:
  void Schedule() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(this, [this] { Sync(); }, Qt::QueuedConnection);
  }
  TStringGrid* g_;
  int shown_;
  int dirtyFirst_ = -1, dirtyLast_ = -1;
  bool pending_ = false;
};

}  // namespace qm::ui

TStringGrid::TStringGrid(TComponent* owner) : TControl(owner, qm::ui::NewWidget<QTableView>()), model_(new qm::ui::GridModel(this)) {
  QTableView* v = View();
  v->setModel(model_);
  v->horizontalHeader()->hide();
  v->verticalHeader()->hide();
  v->setSelectionMode(QAbstractItemView::SingleSelection);
  v->setEditTriggers(QAbstractItemView::NoEditTriggers);
  v->resize(320, 120);
  QObject::connect(v, &QTableView::clicked, v, [this](const QModelIndex& i) {
    col_ = i.column();
    row_ = i.row();
    qm::ui::Fire(OnClick, this);
  });
  QObject::connect(v, &QTableView::doubleClicked, v, [this](const QModelIndex& i) {
    col_ = i.column();
    row_ = i.row();
    qm::ui::Fire(OnDblClick, this);
  });
  v->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  QObject::connect(v->verticalScrollBar(), &QScrollBar::valueChanged, v, [this](int value) {
    if (!settingTop_) topRow_ = value + fixedRows_;
  });
  QObject::connect(v->horizontalHeader(), &QHeaderView::sectionResized, v,
                   [this](int logical, int, int size) { widths_[logical] = size; });
  Changed();
}

TStringGrid::~TStringGrid() {
  View()->setModel(nullptr);
  delete model_;
}

QTableView* TStringGrid::View() const { return static_cast<QTableView*>(Widget()); }

AnsiString TStringGrid::Cell(int col, int row) const {
  if (col < 0 || row < 0 || static_cast<size_t>(col) >= stride_ || static_cast<size_t>(row) >= StoredRows())
    return AnsiString();
  return cells_[static_cast<size_t>(row) * stride_ + static_cast<size_t>(col)];
}

void TStringGrid::SetCell(int col, int row, const AnsiString& v) { Store(col, row, v); }
void TStringGrid::SetCell(int col, int row, AnsiString&& v) { Store(col, row, std::move(v)); }
void TStringGrid::SetCellText(int col, int row, std::string_view v) { Store(col, row, v); }

template <typename Text>
void TStringGrid::Store(int col, int row, Text&& v) {
  if (col < 0 || row < 0) return;
  const auto r = static_cast<size_t>(row), c = static_cast<size_t>(col);
  if (c >= stride_) {
    if (v.empty()) return;
    Restride(std::max(c + 1, static_cast<size_t>(colCount_)));
  }
  if (r >= StoredRows()) {
    if (v.empty()) return;
    // Rows grow geometrically, so filling a grid row by row stays linear.
    const size_t need = (r + 1) * stride_;
    if (need > cells_.size()) {
      if (need > cells_.capacity()) cells_.reserve(std::max(need, cells_.capacity() * 2));
      cells_.resize(need);
    }
    storedRows_ = r + 1;
  }
  AnsiString& cell = cells_[r * stride_ + c];
  if constexpr (std::is_same_v<std::decay_t<Text>, std::string_view>) {
    // Written over in the cell's own room, by the shorter way of the two (a view is
    // never of one of the grid's own cells).
    cell.clear();
    cell.append(v);
  } else {
    cell = std::forward<Text>(v);
  }
  if (col < colCount_ && row < rowCount_) model_->CellChanged(col, row);
}

// Gives every stored row `stride` cells, keeping the text of the columns both share.
void TStringGrid::Restride(size_t stride) {
  const size_t rows = StoredRows();  // spare rows beyond them go
  std::vector<AnsiString> cells(rows * stride);
  const size_t keep = std::min(stride, stride_);
  for (size_t r = 0; r < rows; ++r)
    for (size_t c = 0; c < keep; ++c) cells[r * stride + c] = std::move(cells_[r * stride_ + c]);
  cells_ = std::move(cells);
  stride_ = stride;
  ++restrides_;
  storedRows_ = stride ? rows : 0;
}

int TStringGrid::ColWidth(int col) const {
  auto it = widths_.find(col);
  return it == widths_.end() ? DefaultColWidth : it->second;
}

void TStringGrid::SetColWidth(int col, int width) {
  if (col < 0) return;
  widths_[col] = width;
  if (col < colCount_) View()->setColumnWidth(col, width);
}

void TStringGrid::SetRowCount(int n) {
  if (n < 0) n = 0;
  if (n == rowCount_) return;
  if (static_cast<size_t>(n) < StoredRows()) {
    // The dropped cells are emptied but keep their storage for the rows that come next.
    for (size_t i = static_cast<size_t>(n) * stride_; i < storedRows_ * stride_; ++i) cells_[i].clear();
    storedRows_ = static_cast<size_t>(n);
  }
  const bool fixedChange = fixedRows_ >= n;
  rowCount_ = n;
  if (fixedChange) fixedRows_ = n > 0 ? n - 1 : 0;
  if (row_ >= n) row_ = n - 1;
  if (fixedChange)
    model_->Reset();
  else
    model_->RowsChanged();
}

void TStringGrid::SetColCount(int n) {
  if (n < 0) n = 0;
  // Cells beyond the new count go; the rows keep one cell per column.
  if (stride_ != static_cast<size_t>(n)) Restride(static_cast<size_t>(n));
  colCount_ = n;
  if (fixedCols_ >= n) fixedCols_ = n > 0 ? n - 1 : 0;
  if (col_ >= n) col_ = n - 1;
  Changed();
}

void TStringGrid::SetFixedRows(int n) {
  fixedRows_ = std::max(0, std::min(n, rowCount_ - 1));
  Changed();
}

void TStringGrid::SetFixedCols(int n) {
  fixedCols_ = std::max(0, std::min(n, colCount_ - 1));
  Changed();
}

void TStringGrid::SetCol(int c) {
  if (c >= 0 && c < colCount_) col_ = c;
  View()->setCurrentIndex(model_->index(row_, col_));
}
void TStringGrid::SetRow(int r) {
  if (r >= 0 && r < rowCount_) row_ = r;
  View()->setCurrentIndex(model_->index(row_, col_));
}

int TStringGrid::TopRow() const { return std::clamp(topRow_, fixedRows_, std::max(fixedRows_, rowCount_ - 1)); }

void TStringGrid::SetTopRow(int r) {
  topRow_ = std::clamp(r, fixedRows_, std::max(fixedRows_, rowCount_ - 1));
  // Rows scroll one at a time: the bar's value is the number of rows scrolled away.
  settingTop_ = true;
  View()->verticalScrollBar()->setValue(topRow_ - fixedRows_);
  settingTop_ = false;
}

int TStringGrid::VisibleRowCount() const {
  const int h = View()->viewport()->height() - fixedRows_ * DefaultRowHeight;
  return std::max(0, h / std::max(1, DefaultRowHeight));
}

void TStringGrid::SetRowSelect(bool v) {
  View()->setSelectionBehavior(v ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void TStringGrid::Changed() {
  model_->Reset();
  QTableView* v = View();
  for (int c = 0; c < colCount_; ++c) v->setColumnWidth(c, ColWidth(c));
  // Every row has the default height: one setting for the view, nothing per row.
  QHeaderView* rows = v->verticalHeader();
  if (rows->minimumSectionSize() > DefaultRowHeight) rows->setMinimumSectionSize(DefaultRowHeight);
  rows->setDefaultSectionSize(DefaultRowHeight);
}

namespace qm::ui {
namespace {

constexpr int kBorderReach = 3;  // pixels either side of a column border that grab it

// Drags column borders on a table's title rows. The release goes on to the other
// filters, so a control watching the mouse hears it as a release over the cells.
class TitleRowSizer : public QObject {
 public:
  TitleRowSizer(QTableView* view, std::function<int()> titleRows)
      : QObject(view), view_(view), titleRows_(std::move(titleRows)) {}
  bool enabled = true;

  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::MouseMove && e->type() != QEvent::MouseButtonPress &&
        e->type() != QEvent::MouseButtonRelease)
      return false;
    auto* m = static_cast<QMouseEvent*>(e);
    const QPoint p = m->position().toPoint();
    switch (e->type()) {
      case QEvent::MouseMove:
        if (dragging_ >= 0) {
          view_->setColumnWidth(dragging_, std::max(1, startWidth_ + p.x() - startX_));
          return true;
        }
        if (BorderAt(p) >= 0) view_->viewport()->setCursor(Qt::SplitHCursor);
        else view_->viewport()->unsetCursor();
        return false;
      case QEvent::MouseButtonPress: {
        const int col = m->button() == Qt::LeftButton ? BorderAt(p) : -1;
        if (col < 0) return false;
        dragging_ = col;
        startX_ = p.x();
        startWidth_ = view_->columnWidth(col);
        return true;
      }
      default:
        dragging_ = -1;
        return false;
    }
  }

 private:
  // The column whose right border is within reach of p on a title row, else -1.
  int BorderAt(const QPoint& p) const {
    if (!enabled) return -1;
    const int rows = titleRows_ ? titleRows_() : 1;
    const int row = view_->rowAt(p.y());
    if (row < 0 || row >= rows) return -1;
    const int col = view_->columnAt(p.x());
    if (col < 0) return -1;
    const int left = view_->columnViewportPosition(col);
    if (left + view_->columnWidth(col) - p.x() <= kBorderReach) return col;
    if (p.x() - left < kBorderReach && col > 0) return col - 1;
    return -1;
  }
  QTableView* view_;
  std::function<int()> titleRows_;
  int dragging_ = -1, startX_ = 0, startWidth_ = 0;
};

}  // namespace

void SetTitleRowColumnSizing(QTableView* view, bool on, std::function<int()> titleRows) {
  view->horizontalHeader()->hide();
  TitleRowSizer* sizer = nullptr;
  for (QObject* child : view->children())  // no meta-object of its own: by its C++ type
    if ((sizer = dynamic_cast<TitleRowSizer*>(child))) break;
  if (!sizer) {
    if (!on) return;
    sizer = new TitleRowSizer(view, std::move(titleRows));
    view->viewport()->installEventFilter(sizer);
    view->viewport()->setMouseTracking(true);
  }
  sizer->enabled = on;
}

}  // namespace qm::ui

void TStringGrid::SetColSizing(bool v) {
  qm::ui::SetTitleRowColumnSizing(View(), v, [this] { return fixedRows_; });
  if (v) WatchMouse();  // the release of a drag reaches OnMouseUp
}
