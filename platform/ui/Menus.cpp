/*
 * Builds menus from QAction objects, one for each item, which the menus and menu bars show but do
 * not own. A leaf fires OnClick from its action's triggered signal, a parent from its submenu's
 * aboutToShow. Parent and child items hold plain pointers to each other, and the item destructor
 * unhooks both directions.
 */
#include "platform/ui/Menus.h"

#include <algorithm>

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "platform/ui/QtText.h"

TShortCut TextToShortCut(const AnsiString& text) {
  QKeySequence k(qm::ui::ToQ(text));
  // Just the first combination of a sequence counts; text that gives no sequence yields 0.
  return k.isEmpty() ? 0 : k[0].toCombined();
}

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), action_(new QAction) {
  qm::ui::EnsureQtApplication();
  // An item with children fires from EnsureMenu's connection, so it is left out here.
  QObject::connect(action_, &QAction::triggered, action_, [this] {
    if (children_.empty()) qm::ui::Fire(OnClick, this);
  });
}

TMenuItem::~TMenuItem() {
  // Children are not deleted, as their own owners do that; they just forget this parent, so that
  // their destructors do not reach into a dead list.
  for (TMenuItem* c : children_) c->parent_ = nullptr;
  if (parent_) {
    auto& v = parent_->children_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  delete action_;
}

AnsiString TMenuItem::Caption() const { return action_->isSeparator() ? AnsiString("-") : qm::ui::FromQ(action_->text()); }
void TMenuItem::SetCaption(const AnsiString& c) {
  action_->setSeparator(c == "-");
  action_->setText(qm::ui::ToQ(c));
  if (menu_) menu_->setTitle(qm::ui::ToQ(c));
}
void TMenuItem::SetShortCut(TShortCut s) {
  shortCut_ = s;
  action_->setShortcut(s ? QKeySequence(s) : QKeySequence());
}
bool TMenuItem::Enabled() const { return action_->isEnabled(); }
void TMenuItem::SetEnabled(bool v) { action_->setEnabled(v); }
bool TMenuItem::Visible() const { return action_->isVisible(); }
void TMenuItem::SetVisible(bool v) { action_->setVisible(v); }
bool TMenuItem::Checked() const { return action_->isChecked(); }
void TMenuItem::SetChecked(bool v) {
  // QAction ignores setChecked until it is checkable.
  action_->setCheckable(true);
  action_->setChecked(v);
}

QMenu* TMenuItem::EnsureMenu() {
  if (!menu_) {
    menu_ = std::make_unique<QMenu>(action_->text());
    // The action does not take ownership of the menu; menu_ keeps it.
    action_->setMenu(menu_.get());
    QObject::connect(menu_.get(), &QMenu::aboutToShow, menu_.get(), [this] { qm::ui::Fire(OnClick, this); });
  }
  return menu_.get();
}

void TMenuItem::Add(TMenuItem* child) {
  child->parent_ = this;
  children_.push_back(child);
  QMenu* m = EnsureMenu();
  m->addAction(child->action_);
}

void TMenuItem::Click() {
  if (OnClick) OnClick(this);
}

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner) {
  qm::ui::EnsureQtApplication();
  // Qt cannot make a widget before the application object exists, so the call above comes first.
  menu_ = std::make_unique<QMenu>();
}

TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::Add(TMenuItem* item) {
  items_.push_back(item);
  menu_->addAction(item->Action());
}

void TPopupMenu::Popup(int x, int y) {
  qm::ui::Fire(OnPopup, this);
  menu_->popup(QPoint(x, y));
}

void TMainMenu::Add(TMenuItem* item) {
  items_.push_back(item);
  // Before AttachTo there is no window, so the item just waits in items_ and AttachTo places it.
  if (window_) window_->menuBar()->addAction(item->Action());
}

void TMainMenu::AttachTo(QMainWindow* window) {
  window_ = window;
  for (TMenuItem* item : items_) window_->menuBar()->addAction(item->Action());
}
