/*
 * Shows a SettingGrid in a QTableView and turns Qt's events into the grid's handlers.
 * SettingGridTableModel reads cells straight from the SettingGrid and writes edits back to it;
 * SettingGridKeys is both the item delegate and the event filter on the view, its viewport, the
 * header and the cell editors. Changes come back through the watcher calls at the end. The current
 * cell exists twice, in the SettingGrid and in the view: SyncView carries it to the view and
 * SyncCurrent back. The SettingGrid must outlive the TSettingGrid, whose destructor still uses it.
 */
#include "platform/ui/SettingGridView.h"

#include <algorithm>

#include <QAbstractTableModel>
#include <QApplication>
#include <QColor>
#include <QBrush>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QStyledItemDelegate>
#include <QTableView>

#include "platform/ui/Grids.h"
#include "platform/ui/QtText.h"

namespace qm::ui {

// True for a cell the grid's OnCellColor fills: its fill shows over the selection.
constexpr int kFilledRole = Qt::UserRole + 1;

namespace {

// What a cell shows of its text: a cell is a few hundred characters wide at most, and
// laying out a far longer text for it takes long. Cut on a character boundary.
AnsiString Shown(const AnsiString& text) {
  constexpr size_t kShownBytes = 4096;
  if (text.size() <= kShownBytes) return text;
  // Counts from the start, since a byte in the middle does not tell whether it begins a character.
  // One single byte followed by double-byte characters steps 1, 3, ... 4095, 4097, so the cut may
  // lie one byte past the limit.
  size_t end = 0;
  while (end < kShownBytes) end += qm::rtl::IsLeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1;
  return text.substr(0, std::min(end, text.size()));
}

}  // namespace

class SettingGridTableModel : public QAbstractTableModel {
 public:
  using CellColor = std::function<bool(int col, int row, uint32_t& background)>;
  // Keeps references, not copies, so what they refer to has to live as long as this model.
  // TSettingGrid deletes the model in its destructor.
  SettingGridTableModel(SettingGrid& g, const bool& editing, const CellColor& color)
      : g_(g), editing_(editing), color_(color) {}
  int rowCount(const QModelIndex& = {}) const override { return g_.RowCount(); }
  int columnCount(const QModelIndex& = {}) const override { return g_.ColCount(); }
  QVariant data(const QModelIndex& i, int role) const override {
    if (i.column() >= g_.VisibleCols()) return {};  // hidden cells never leave the model
    if (role == Qt::DisplayRole) return qm::ui::ToQ(Shown(g_.Cell(i.column(), i.row())));
    // The editor gets the whole text; from the shortened one, committing an edit would lose the
    // rest of a long cell.
    if (role == Qt::EditRole) return qm::ui::ToQ(g_.Cell(i.column(), i.row()));
    if (role == kFilledRole) {
      uint32_t bgr = 0;
      return color_ && color_(i.column(), i.row(), bgr);
    }
    // The colour has red in its lowest byte: 0xFF8000 gives red 0, green 128, blue 255. A handler
    // that declines leaves fixed cells in the button colour and the others to the view.
    if (role == Qt::BackgroundRole) {
      uint32_t bgr = 0;
      if (color_ && color_(i.column(), i.row(), bgr))
        return QBrush(QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                             static_cast<int>((bgr >> 16) & 0xFF)));
      if (Fixed(i)) return QBrush(QPalette().color(QPalette::Button));
    }
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex& i) const override {
    Qt::ItemFlags f = QAbstractTableModel::flags(i);
    if (editing_ && !Fixed(i)) f |= Qt::ItemIsEditable;
    return f;
  }
  bool setData(const QModelIndex& i, const QVariant& v, int role) override {
    if (role != Qt::EditRole || Fixed(i)) return false;
    // dataChanged is not emitted here: SetCell tells the watcher, which comes back through
    // CellChanged. An unchanged text is accepted without a signal.
    g_.SetCell(i.column(), i.row(), qm::ui::FromQ(v.toString()));
    return true;
  }
  void Reset() {
    // A model reset makes the view forget its current cell and selection, which is why GridReset
    // ends with SyncView.
    beginResetModel();
    endResetModel();
  }
  // The grid counts column first, Qt's index row first.
  void CellChanged(int c, int r) { emit dataChanged(index(r, c), index(r, c)); }

 private:
  bool Fixed(const QModelIndex& i) const { return i.row() < g_.FixedRows() || i.column() < g_.FixedCols(); }
  SettingGrid& g_;
  const bool& editing_;
  const CellColor& color_;
};

// The key, mouse and editor events of one grid, turned into its handlers' calls.
class SettingGridKeys : public QStyledItemDelegate {
 public:
  // The view is the parent and deletes this object, as setItemDelegate does not take ownership.
  explicit SettingGridKeys(TSettingGrid* grid) : QStyledItemDelegate(grid->View()), grid_(grid) {}

  static unsigned Shift(Qt::KeyboardModifiers m) {
    unsigned s = 0;
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    return s;
  }
  static unsigned short KeyCode(const QKeyEvent* k) {
    switch (k->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter: return 13;
      case Qt::Key_Escape: return 27;
      // The low 16 bits of Qt's own key code: Key_A stays 0x41, and Key_F4, 0x01000033, becomes
      // 0x33.
      default: return static_cast<unsigned short>(k->key() & 0xFFFF);
    }
  }
  // The character a key types, 0 for none (as the class library's OnKeyPress sees it).
  static char TypedChar(const QKeyEvent* k) {
    // These three come before the text test, which drops control characters and would lose them.
    if (k->key() == Qt::Key_Backspace) return 8;
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) return 13;
    if (k->key() == Qt::Key_Escape) return 27;
    if (k->text().isEmpty() || (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return 0;
    const AnsiString typed = qm::ui::FromQ(k->text());
    if (typed.empty() || static_cast<unsigned char>(typed[0]) < 0x20 || typed[0] == 0x7F) return 0;
    return typed[0];
  }

  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // Without the selected state the style paints no highlight over the cell's own background.
    if (index.data(kFilledRole).toBool()) option->state &= ~QStyle::State_Selected;
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, o, i);
    // The cast is needed because createEditor is const, while an event filter is a non-const
    // object.
    if (editor) editor->installEventFilter(const_cast<SettingGridKeys*>(this));
    return editor;
  }

  // The grid is going: no more events reach it.
  void Detach() { grid_ = nullptr; }

  // Sorts events by the object they were sent to: the header's viewport, the view, its viewport,
  // and otherwise a cell editor. True swallows an event; false lets its receiver handle it as
  // usual.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (!grid_) return false;
    QTableView* v = grid_->View();
    if (watched == v->horizontalHeader()->viewport()) {
      // A column border let go: the cells' mouse-up handler runs as after a release there.
      if (e->type() == QEvent::MouseButtonRelease) {
        auto* m = static_cast<QMouseEvent*>(e);
        const QPoint p = m->position().toPoint();
        grid_->MouseUp(m->button() == Qt::RightButton ? mbRight : mbLeft, 0, p.x(), p.y());
      }
      return false;
    }
    const bool onView = watched == v;
    const bool onViewport = watched == v->viewport();
    // Key events of the view and of an editor are handled here.
    if ((onView || !onViewport) && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)) {
      auto* k = static_cast<QKeyEvent*>(e);
      if (e->type() == QEvent::KeyRelease) {
        if (onView) viewKey_ = nullptr;
        // A held key sends repeated releases; KeyUp runs for the last, real one. Arrow keys have
        // moved the view's current cell by then, so it is copied to the grid first, where handlers
        // read Row and Col.
        if (onView && !k->isAutoRepeat()) {
          grid_->SyncCurrent();
          grid_->KeyUp(KeyCode(k), Shift(k->modifiers()));
        }
        return false;
      }
      // The key that opens the editor reaches it as the same event: its key-press handler
      // ran on the view already.
      const bool asked = !onView && k == viewKey_;
      // Cleared on each key press, so that a later event at the same address is not taken for the
      // old one.
      viewKey_ = nullptr;
      if (onView) grid_->KeyDown(KeyCode(k), Shift(k->modifiers()));
      const char c = TypedChar(k);
      // Enter and Esc end an edit; the others type into the cell.
      if (c != 0 && c != 13 && c != 27 && !asked && (grid_->editing_ || !onView)) {
        // A cancelled key is swallowed: on the view it opens no editor, in the editor it types
        // nothing.
        if (!grid_->PressKey(c)) return true;
        if (onView) viewKey_ = k;
      }
      // The base class commits or closes the editor on keys such as Enter, Tab and Esc.
      if (!onView) return QStyledItemDelegate::eventFilter(watched, e);
      return false;
    }
    if (onView && e->type() == QEvent::InputMethod && grid_->editing_) {
      // The view opens the editor for input method text but keeps the text from it: open
      // it here and hand the text on.
      const QModelIndex i = v->currentIndex();
      // No cell, a cell that cannot be edited, or one that has an editor already: the event takes
      // its normal way.
      if (!i.isValid() || !(i.flags() & Qt::ItemIsEditable) || v->indexWidget(i)) return false;
      v->edit(i);
      QWidget* editor = v->indexWidget(i);
      if (!editor) return false;
      // An editor made of several widgets names the one that takes input as its focus proxy.
      // sendEvent delivers at once, while the event is still alive.
      QApplication::sendEvent(editor->focusProxy() ? editor->focusProxy() : editor, e);
      return true;
    }
    if (onViewport) {
      if (e->type() == QEvent::MouseButtonDblClick) {
        // The class library's grid takes a double click anywhere on it: below the last
        // row too, where the view has no cell to report.
        auto* m = static_cast<QMouseEvent*>(e);
        // A double click on a cell arrives through the view's doubleClicked signal, so handling it
        // here too would fire OnDblClick twice.
        if (m->button() == Qt::LeftButton && !v->indexAt(m->position().toPoint()).isValid())
          qm::ui::Fire(grid_->OnDblClick, grid_);
      } else if (e->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(e);
        int col = -1, row = -1;
        const QPoint p = m->position().toPoint();
        grid_->MouseToCell(p.x(), p.y(), col, row);
        // A row drag starts with the left button in column 0 below the fixed rows. A press
        // elsewhere stores -1, which also drops a drag left over from before.
        grid_->dragFrom_ = grid_->rowMoving_ && m->button() == Qt::LeftButton && col == 0 &&
                                   row >= grid_->model_.FixedRows()
                               ? row
                               : -1;
      } else if (e->type() == QEvent::MouseButtonRelease && grid_->dragFrom_ >= 0) {
        auto* m = static_cast<QMouseEvent*>(e);
        int col = -1, row = -1;
        const QPoint p = m->position().toPoint();
        grid_->MouseToCell(p.x(), p.y(), col, row);
        const int from = grid_->dragFrom_;
        // Cleared before the handlers run, so that events they cause do not find the drag still
        // open.
        grid_->dragFrom_ = -1;
        // Let go outside the rows, where row is -1, on a fixed row or on the starting row, the
        // drag changes nothing.
        if (row >= grid_->model_.FixedRows() && row != from) {
          grid_->model_.MoveRow(from, row);
          // Makes the moved row current in the grid and the view before OnRowMoved, so the handler
          // sees the finished state.
          grid_->SetRow(row);
          if (grid_->OnRowMoved) qm::ui::Dispatch(grid_, [&] { grid_->OnRowMoved(grid_, from, row); });
        }
      }
      // False even after a row move, so that the view still does its own selecting with the mouse.
      return false;
    }
    // Only an editor's events are the delegate's own.
    if (onView) return false;
    return QStyledItemDelegate::eventFilter(watched, e);
  }

 private:
  TSettingGrid* grid_;
  const QKeyEvent* viewKey_ = nullptr;  // a key the view passed on, until the next key event
};

}  // namespace qm::ui

TSettingGrid::TSettingGrid(TComponent* owner, qm::ui::SettingGrid& model)
    : TControl(owner, qm::ui::NewWidget<QTableView>()),
      Cells(model.Cells),
      ColWidths(model.ColWidths),
      model_(model),
      table_(new qm::ui::SettingGridTableModel(model, editing_, OnCellColor)) {
  QTableView* v = View();
  v->setModel(table_);
  v->horizontalHeader()->hide();
  v->verticalHeader()->hide();
  v->setSelectionMode(QAbstractItemView::SingleSelection);
  v->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* keys = keys_ = new qm::ui::SettingGridKeys(this);
  v->setItemDelegate(keys);
  v->installEventFilter(keys);
  v->viewport()->installEventFilter(keys);
  // The header's viewport is a widget of its own, so its mouse releases do not pass through the
  // view's filters.
  v->horizontalHeader()->viewport()->installEventFilter(keys);
  QObject::connect(v, &QTableView::clicked, v, [this](const QModelIndex& i) {
    // The grid's current cell is set before OnClick, so the handler finds the clicked cell in Row
    // and Col.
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
    // Hiding a column reports size 0, which must not overwrite its stored width. The comparison
    // ends the round trip: dragging from 64 to 80 stores 80, and WidthChanged then finds the view
    // at 80 already.
    if (logical < model_.VisibleCols() && size > 0 && size != model_.ColWidth(logical)) model_.SetColWidth(logical, size);
  });
  model_.SetWatcher(this);
  // The watcher hears of later changes; this call brings in what the grid holds now.
  GridReset();
  SetColSizing(true);
  WatchMouse();
}

TSettingGrid::~TSettingGrid() {
  // Taken apart before the base class lets go of the widget: first the event filter forgets this
  // grid, then the SettingGrid forgets its watcher, as it lives on. The view gives up the table
  // model before that is deleted.
  keys_->Detach();
  QTableView* v = View();
  for (QObject* o : {static_cast<QObject*>(v), static_cast<QObject*>(v->viewport()),
                     static_cast<QObject*>(v->horizontalHeader()->viewport())})
    o->removeEventFilter(keys_);
  model_.SetWatcher(nullptr);
  View()->setModel(nullptr);
  delete table_;
}

QTableView* TSettingGrid::View() const { return static_cast<QTableView*>(Widget()); }

void TSettingGrid::SetRow(int r) {
  model_.SetRow(r);
  SyncView();
}

void TSettingGrid::SetCol(int c) {
  model_.SetCol(c);
  SyncView();
}

void TSettingGrid::SyncView() {
  QTableView* v = View();
  const QModelIndex want = table_->index(model_.Row(), model_.Col());
  // Setting the same cell again could still disturb the selection or scroll the view, so it is
  // skipped.
  if (v->currentIndex() != want) v->setCurrentIndex(want);
}

void TSettingGrid::SyncCurrent() {
  const QModelIndex i = View()->currentIndex();
  // A view without a current cell leaves the grid's own as it was.
  if (!i.isValid()) return;
  model_.SetCol(i.column());
  model_.SetRow(i.row());
}

void TSettingGrid::SetEditing(bool v) {
  if (editing_ == v) return;
  // The table model refers to this very flag, so its cells become editable or fixed along with the
  // triggers set below.
  editing_ = v;
  View()->setEditTriggers(v ? QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed |
                                  QAbstractItemView::EditKeyPressed
                            : QAbstractItemView::NoEditTriggers);
}

void TSettingGrid::SetColSizing(bool v) {
  colSizing_ = v;
  qm::ui::SetTitleRowColumnSizing(View(), v, [] { return 1; });
}

void TSettingGrid::SetColumnSizable(int col, bool v) {
  View()->horizontalHeader()->setSectionResizeMode(col, v ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void TSettingGrid::MouseToCell(int x, int y, int& col, int& row) const {
  const QModelIndex i = View()->indexAt(QPoint(x, y));
  // Both are -1 where there is no cell, as below the last row.
  col = i.isValid() ? i.column() : -1;
  row = i.isValid() ? i.row() : -1;
}

void TSettingGrid::SetRangeSelect(bool v) {
  QTableView* view = View();
  view->setSelectionBehavior(v ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  view->setSelectionMode(v ? QAbstractItemView::ContiguousSelection : QAbstractItemView::SingleSelection);
}

void TSettingGrid::SetCutTextAtBorder(bool v) {
  // With v the text is cut hard at the cell border, on one line; without it, it wraps and ends in
  // an ellipsis when too long.
  View()->setTextElideMode(v ? Qt::ElideNone : Qt::ElideRight);
  View()->setWordWrap(!v);
}

void TSettingGrid::ScrollToRow(int row, bool atBottom) {
  // A row outside the grid gives an invalid index, and nothing scrolls.
  const QModelIndex i = table_->index(row, 0);
  if (i.isValid()) View()->scrollTo(i, atBottom ? QAbstractItemView::PositionAtBottom : QAbstractItemView::PositionAtTop);
}

int TSettingGrid::VisibleRowCount() const {
  const int height = View()->viewport()->height();
  int fixed = 0;
  for (int r = 0; r < model_.FixedRows(); ++r) fixed += View()->rowHeight(r);
  // A grid with fixed rows alone has no row to measure, so the 24 that GridReset sets is assumed.
  // For a viewport of 250 and one fixed row, (250 - 24) / 24 counts 9 whole rows; the one cut off
  // does not count.
  const int rowHeight = model_.RowCount() > model_.FixedRows() ? View()->rowHeight(model_.FixedRows()) : 24;
  return rowHeight > 0 ? std::max(0, (height - fixed) / rowHeight) : 0;
}

bool TSettingGrid::PressKey(char key) {
  if (!OnKeyPress) return true;
  qm::ui::Dispatch(this, [&] { OnKeyPress(this, key); });
  // A handler refuses the key by setting it to 0; without a handler the key is accepted.
  return key != 0;
}

void TSettingGrid::KeyDown(unsigned short key, unsigned shift) {
  if (OnKeyDown) qm::ui::Dispatch(this, [&] { OnKeyDown(this, key, shift); });
}

void TSettingGrid::KeyUp(unsigned short key, unsigned shift) {
  if (OnKeyUp) qm::ui::Dispatch(this, [&] { OnKeyUp(this, key, shift); });
}

void TSettingGrid::GridReset() {
  // Comes first, so that the view knows the new columns before they are hidden or sized.
  table_->Reset();
  QTableView* v = View();
  for (int c = 0; c < model_.ColCount(); ++c) {
    v->setColumnHidden(c, c >= model_.VisibleCols());
    if (c < model_.VisibleCols()) v->setColumnWidth(c, model_.ColWidth(c));
  }
  // Every row 24 high, set once: a height per row costs the header a pass over all rows.
  QHeaderView* rows = v->verticalHeader();
  // Qt does not make a row lower than the header's minimum, so a larger minimum is brought down
  // first.
  if (rows->minimumSectionSize() > 24) rows->setMinimumSectionSize(24);
  rows->setDefaultSectionSize(24);
  SyncView();
}

void TSettingGrid::CellChanged(int col, int row) { table_->CellChanged(col, row); }

void TSettingGrid::WidthChanged(int col) {
  // The view is left alone when it has this width already, as after a drag of the border. Hidden
  // columns keep their width in the grid alone.
  if (col < model_.VisibleCols() && View()->columnWidth(col) != model_.ColWidth(col))
    View()->setColumnWidth(col, model_.ColWidth(col));
}
