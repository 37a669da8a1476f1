/*
 * Puts a tree view and a tabbed page control on top of QTreeWidget and QTabWidget. A tree node
 * pairs with one Qt item: TTreeNodes owns the node, the item carries a pointer back to it, and
 * text, order and expansion are read from Qt rather than stored twice. Input arrives through an
 * event filter and Qt signals and reaches the handlers through Dispatch or Fire. Tab sheets
 * register themselves with their page control, and tab positions are looked up in the QTabWidget.
 */
#include "platform/ui/ComCtrls.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>
#include <functional>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/QtText.h"

namespace {
// The item data role that holds the TTreeNode pointer: Insert writes it and NodeOf reads it, so
// other data on these items needs a different role.
constexpr int kNodeRole = Qt::UserRole + 1;

// Right presses select the node under the pointer before the press is reported; keys
// reach OnKeyDown.
class TreeEvents : public QObject {
 public:
  TreeEvents(QObject* parent, TTreeView* tree) : QObject(parent), tree_(tree) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    // Mouse events go to the viewport and keys to the tree widget itself, so each branch checks
    // which of the two it is watching.
    if (e->type() == QEvent::MouseButtonPress && watched == tree_->Tree()->viewport()) {
      auto* m = static_cast<QMouseEvent*>(e);
      const QPoint p = m->position().toPoint();
      tree_->Tree()->setProperty("qmRightPress", m->button() == Qt::RightButton);
      if (m->button() == Qt::RightButton) {
        // Selecting before MouseDown lets a handler find the clicked node through Selected(). A
        // right press on empty space does not touch the selection here.
        if (TTreeNode* n = tree_->GetNodeAt(p.x(), p.y())) tree_->SetSelected(n);
      }
      const TMouseButton b = m->button() == Qt::RightButton ? mbRight : m->button() == Qt::MiddleButton ? mbMiddle : mbLeft;
      tree_->MouseDown(b, 0, p.x(), p.y());
    } else if (e->type() == QEvent::KeyPress && watched == tree_->Tree() && tree_->OnKeyDown) {
      auto* k = static_cast<QKeyEvent*>(e);
      // Return and keypad Enter both become 13 and Escape becomes 27; a letter keeps Qt's code, so
      // A arrives as 65.
      unsigned short key = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter ? 13
                           : k->key() == Qt::Key_Escape                          ? 27
                                                                                 : static_cast<unsigned short>(k->key() & 0xFFFF);
      qm::ui::Dispatch(tree_, [&] { tree_->OnKeyDown(tree_, key, 0); });
    }
    // False passes the event on, so the tree still does its own selecting and key handling after
    // the handlers have run.
    return false;
  }

 private:
  TTreeView* tree_;
};
}  // namespace

// ---- TTreeNode

AnsiString TTreeNode::Text() const { return qm::ui::FromQ(item_->text(0)); }
void TTreeNode::SetText(const AnsiString& t) { item_->setText(0, qm::ui::ToQ(t)); }
int TTreeNode::Count() const { return item_->childCount(); }
// An index out of range throws instead of giving a null node. DeleteChildren and Free stay in
// range by asking for Count() - 1 while Count() is above zero.
TTreeNode* TTreeNode::Item(int i) const {
  if (i < 0 || i >= Count()) throw EListError("List index out of bounds (" + IntToStr(i) + ")");
  return tree_->NodeOf(item_->child(i));
}
// A top-level node has no parent item to ask, so its place comes from the tree widget. Both
// lookups follow the current order of the items, so sorting can change the result.
int TTreeNode::Index() const {
  return parent_ ? parent_->item_->indexOfChild(item_) : tree_->Tree()->indexOfTopLevelItem(item_);
}
bool TTreeNode::Expanded() const { return item_->isExpanded(); }
void TTreeNode::SetExpanded(bool v) { item_->setExpanded(v); }
bool TTreeNode::Selected() const { return item_->isSelected(); }
// The picture is looked up at once in the image list the tree has now; a node given its index
// before SetImages has an empty icon until this runs again.
void TTreeNode::SetImageIndex(int i) {
  ImageIndex = SelectedIndex = i;
  TImageList* images = tree_->Images();
  item_->setIcon(0, images ? images->Icon(i) : QIcon());
}
void TTreeNode::DeleteChildren() {
  while (Count() > 0) tree_->Items.Delete(Item(Count() - 1));
}
void TTreeNode::Delete() { tree_->Items.Delete(this); }

// ---- TTreeNodes

TTreeNodes::~TTreeNodes() = default;

// Makes the Qt item and its node as a pair. The pointer goes into the item before the item enters
// the tree, so NodeOf can resolve it from the first moment. Once inserted, the item belongs to the
// tree widget, while all_ owns the node.
TTreeNode* TTreeNodes::Insert(TTreeNode* parent, const AnsiString& text, bool first) {
  auto* item = new QTreeWidgetItem(QStringList(qm::ui::ToQ(text)));
  auto node = std::unique_ptr<TTreeNode>(new TTreeNode(tree_, parent, item));
  item->setData(0, kNodeRole, QVariant::fromValue(static_cast<void*>(node.get())));
  if (parent) first ? parent->item_->insertChild(0, item) : parent->item_->addChild(item);
  else first ? tree_->Tree()->insertTopLevelItem(0, item) : tree_->Tree()->addTopLevelItem(item);
  all_.push_back(std::move(node));
  return all_.back().get();
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const AnsiString& text) {
  return Insert(sibling ? sibling->Parent() : nullptr, text);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const AnsiString& text) { return Insert(parent, text); }
TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* parent, const AnsiString& text) { return Insert(parent, text, true); }

// Walks the items depth first, a parent before its children, counting in n until it reaches i.
// With roots A and B, and A holding A1 and A2, index 2 gives A2 and index 3 gives B. Collapsed
// branches count too, and a negative index matches nothing and throws after the full walk. Each
// call starts again at the first root, so looping over Item costs quadratic time.
TTreeNode* TTreeNodes::Item(int i) const {
  int n = 0;
  TTreeNode* found = nullptr;
  std::function<bool(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* it) {
    if (n++ == i) {
      found = tree_->NodeOf(it);
      return true;
    }
    for (int c = 0; c < it->childCount(); ++c)
      if (walk(it->child(c))) return true;
    return false;
  };
  QTreeWidget* t = tree_->Tree();
  for (int k = 0; k < t->topLevelItemCount() && !found; ++k) walk(t->topLevelItem(k));
  if (!found) throw EListError("List index out of bounds (" + IntToStr(i) + ")");
  return found;
}

TTreeNode* TTreeNodes::GetFirstNode() const { return TopCount() ? Top(0) : nullptr; }
int TTreeNodes::TopCount() const { return tree_->Tree()->topLevelItemCount(); }
TTreeNode* TTreeNodes::Top(int i) const {
  if (i < 0 || i >= TopCount()) throw EListError("List index out of bounds (" + IntToStr(i) + ")");
  return tree_->NodeOf(tree_->Tree()->topLevelItem(i));
}

// Works from the bottom up, last child first. Deleting a Qt item also deletes its child items,
// which would leave the children's nodes pointing at freed items.
void TTreeNodes::Free(TTreeNode* node) {
  while (node->Count() > 0) Free(node->Item(node->Count() - 1));
  // The handler still finds the node linked to its parent and its text readable, but its children
  // are already gone.
  if (tree_->OnDeletion) tree_->OnDeletion(tree_, node);
  if (node->parent_) node->parent_->item_->removeChild(node->item_);
  else tree_->Tree()->takeTopLevelItem(tree_->Tree()->indexOfTopLevelItem(node->item_));
  delete node->item_;
  // Erasing the owning pointer frees the node, so it comes last: the steps above still read its
  // item and parent.
  all_.erase(std::remove_if(all_.begin(), all_.end(), [&](const auto& p) { return p.get() == node; }), all_.end());
}

void TTreeNodes::Delete(TTreeNode* node) {
  if (node) Free(node);
}

void TTreeNodes::Clear() {
  if (tree_->OnDeletion)
    for (auto& n : all_) tree_->OnDeletion(tree_, n.get());
  // Items go before nodes, so no item is left holding a pointer to a freed node.
  tree_->Tree()->clear();
  all_.clear();
}

// ---- TTreeView

TTreeView::TTreeView(TComponent* owner) : TControl(owner, qm::ui::NewWidget<QTreeWidget>()) {
  QTreeWidget* t = Tree();
  t->setHeaderHidden(true);
  t->setColumnCount(1);
  t->setIndentation(19);
  t->resize(121, 97);
  QObject::connect(t, &QTreeWidget::itemClicked, t, [this](QTreeWidgetItem*, int) {
    // The event filter records at each press whether it was the right button, so a click that
    // follows a right press does not run OnClick.
    if (Tree()->property("qmRightPress").toBool()) return;
    qm::ui::Fire(OnClick, this);
  });
  QObject::connect(t, &QTreeWidget::currentItemChanged, t, [this] { qm::ui::Fire(OnGetSelectedIndex, this); });
  // The filter is a child of the widget and is deleted with it.
  auto* events = new TreeEvents(t, this);
  t->installEventFilter(events);
  t->viewport()->installEventFilter(events);
}

// Handlers and signals are cut first, because removing items can change the current item and would
// call back into a control that is being destroyed. The nodes must go here, while the widget they
// refer to still exists; the base destructor deletes it afterwards.
TTreeView::~TTreeView() {
  OnDeletion = nullptr;
  OnGetSelectedIndex = nullptr;
  QObject::disconnect(Tree(), nullptr, nullptr, nullptr);
  Items.Clear();
}

void TTreeView::SetHotTrack(bool v) {
  Tree()->setMouseTracking(v);
  Tree()->setAttribute(Qt::WA_Hover, v);
}
void TTreeView::SetRowSelect(bool v) { Tree()->setAllColumnsShowFocus(v); }
void TTreeView::SetIndent(int px) { Tree()->setIndentation(px); }
// The point is in viewport coordinates, the same ones the event filter receives with a press.
TTreeNode* TTreeView::GetNodeAt(int x, int y) const { return NodeOf(Tree()->itemAt(x, y)); }

QTreeWidget* TTreeView::Tree() const { return static_cast<QTreeWidget*>(Widget()); }

TTreeNode* TTreeView::NodeOf(QTreeWidgetItem* item) const {
  return item ? static_cast<TTreeNode*>(item->data(0, kNodeRole).value<void*>()) : nullptr;
}

// This is Qt's current item, while TTreeNode::Selected asks whether the item is highlighted; the
// two can differ.
TTreeNode* TTreeView::Selected() const { return NodeOf(Tree()->currentItem()); }

// A change of current item raises currentItemChanged, so selecting from code also runs
// OnGetSelectedIndex, but not OnClick.
void TTreeView::SetSelected(TTreeNode* node) {
  if (node) Tree()->setCurrentItem(node->QtItem());
  else Tree()->setCurrentItem(nullptr);
}

void TTreeView::FullExpand() { Tree()->expandAll(); }
void TTreeView::FullCollapse() { Tree()->collapseAll(); }

void TTreeView::SetSortByText(bool v) {
  Tree()->setSortingEnabled(v);
  // Enabling sorting sorts by the header's present column and direction, so this call fixes it to
  // ascending text.
  if (v) Tree()->sortItems(0, Qt::AscendingOrder);
}

// ---- TTabSheet / TPageControl

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner, qm::ui::NewWidget<QWidget>()) {}

// Leaves the old page control before joining the new one, keeping pages_ and the tabs in step.
// removeTab does not delete the page widget, so the sheet can move. A caption set earlier is kept
// in caption_ and used when the tab is made.
void TTabSheet::SetPageControl(TPageControl* pc) {
  if (pageControl_ == pc) return;
  if (pageControl_) {
    auto& v = pageControl_->pages_;
    pageControl_->Tabs()->removeTab(pageControl_->Tabs()->indexOf(Widget()));
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  pageControl_ = pc;
  if (pc) {
    QSignalBlocker block(pc->Tabs());
    pc->pages_.push_back(this);
    pc->Tabs()->addTab(Widget(), qm::ui::ToQ(caption_));
  }
}

void TTabSheet::SetCaption(const AnsiString& c) {
  caption_ = c;
  if (pageControl_) pageControl_->Tabs()->setTabText(PageIndex(), qm::ui::ToQ(c));
}

int TTabSheet::PageIndex() const { return pageControl_ ? pageControl_->Tabs()->indexOf(Widget()) : -1; }

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner, qm::ui::NewWidget<QTabWidget>()) {
  Widget()->resize(289, 193);
  QObject::connect(Tabs(), &QTabWidget::tabBarClicked, Tabs(), [this](int index) {
    // The index is -1 for a click beside the tabs, and a click on the current tab changes nothing.
    // Switching before Fire lets OnChange see the new page as ActivePage.
    if (index >= 0 && index != Tabs()->currentIndex()) {
      Tabs()->setCurrentIndex(index);
      qm::ui::Fire(OnChange, this);
    }
  });
}

QTabWidget* TPageControl::Tabs() const { return static_cast<QTabWidget*>(Widget()); }

TTabSheet* TPageControl::ActivePage() const {
  int i = Tabs()->currentIndex();
  // Pages are matched by their tab position, not by their place in pages_. With no pages the
  // result is nullptr.
  for (TTabSheet* p : pages_)
    if (p->PageIndex() == i) return p;
  return nullptr;
}

void TPageControl::SetActivePage(TTabSheet* page) {
  // A sheet of another page control is ignored, since its PageIndex counts that control's tabs.
  if (page && page->PageControl() == this) Tabs()->setCurrentIndex(page->PageIndex());
}

int TPageControl::ActivePageIndex() const { return Tabs()->currentIndex(); }
void TPageControl::SetActivePageIndex(int i) { Tabs()->setCurrentIndex(i); }
void TPageControl::SetTabVisible(int index, bool v) { Tabs()->setTabVisible(index, v); }
void TPageControl::SetTabFontColor(int index, TColor c) {
  // The low byte is red: $0000FF gives QColor(255, 0, 0).
  Tabs()->tabBar()->setTabTextColor(
      index, (c >> 24) == 0xFF ? QPalette().color(QPalette::WindowText) : QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
}
