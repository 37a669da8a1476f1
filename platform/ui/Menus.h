#pragma once
// Main menus and menu items. An item with children is a submenu whose OnClick runs
// when it opens (the class library's behaviour the enabling rules rely on); a leaf's
// OnClick runs when it is chosen or its shortcut is pressed.
#include <memory>
#include <vector>

#include "platform/ui/Classes.h"

class QAction;
class QMenu;
class QMainWindow;

using TShortCut = int;  // a Qt key combination, 0 for none
// "Ctrl+O", "F4", ... → shortcut.
TShortCut TextToShortCut(const AnsiString& text);

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;

  AnsiString Caption() const;
  void SetCaption(const AnsiString& c);  // "-" makes a separator
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut s);
  bool Enabled() const;
  void SetEnabled(bool v);
  bool Visible() const;
  void SetVisible(bool v);
  bool Checked() const;
  void SetChecked(bool v);

  void Add(TMenuItem* child);  // the child stays owned by its owner
  int Count() const { return static_cast<int>(children_.size()); }
  TMenuItem* Items(int i) const { return children_.at(static_cast<size_t>(i)); }
  TMenuItem* Parent() const { return parent_; }

  // Runs the item as a choice would.
  void Click();
  TNotifyEvent OnClick;

  QAction* Action() const { return action_; }

 private:
  QMenu* EnsureMenu();
  QAction* action_;
  std::unique_ptr<QMenu> menu_;
  std::vector<TMenuItem*> children_;
  TMenuItem* parent_ = nullptr;
  TShortCut shortCut_ = 0;
};

// A pop-up menu: OnPopup runs before it opens (the enabling rules hang there).
class TPopupMenu : public TComponent {
 public:
  explicit TPopupMenu(TComponent* owner);
  ~TPopupMenu() override;
  void Add(TMenuItem* item);
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int i) const { return items_.at(static_cast<size_t>(i)); }
  // Runs OnPopup, then opens the menu at the screen position.
  void Popup(int x, int y);
  TNotifyEvent OnPopup;
  QMenu* Menu() const { return menu_.get(); }

 private:
  std::unique_ptr<QMenu> menu_;
  std::vector<TMenuItem*> items_;
};

class TMainMenu : public TComponent {
 public:
  explicit TMainMenu(TComponent* owner) : TComponent(owner) {}
  void Add(TMenuItem* item);
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int i) const { return items_.at(static_cast<size_t>(i)); }
  void AttachTo(QMainWindow* window);

 private:
  std::vector<TMenuItem*> items_;
  QMainWindow* window_ = nullptr;
};
