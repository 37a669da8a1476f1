#pragma once
// Visual controls: TControl owns one Qt widget; TWinControl hosts child controls and
// lays out those with an Align the way the class library does (top, bottom, left,
// right, then client), the others at their absolute Left/Top.
#include <QPointer>
#include <QWidget>
#include <vector>

#include "platform/ui/Classes.h"

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TWinControl;
class TForm;

class TControl : public TComponent {
 public:
  // Takes ownership of widget (deleted with the control unless Qt deleted it first).
  // A foreign widget (for example the editor control) is hosted the same way.
  TControl(TComponent* owner, QWidget* widget);
  ~TControl() override;

  QWidget* Widget() const { return widget_; }

  TWinControl* Parent() const { return parent_; }
  void SetParent(TWinControl* parent);
  // The form this control sits on (nullptr when not placed on one).
  TForm* ParentForm() const;

  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetLeft(int v);
  void SetTop(int v);
  void SetWidth(int v);
  void SetHeight(int v);
  void SetBounds(int left, int top, int width, int height);

  TAlign Align() const { return align_; }
  void SetAlign(TAlign a);

  // Visible is the control's own flag; Showing is true only when it is really on screen.
  bool Visible() const;
  void SetVisible(bool v);
  bool Showing() const;
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }

  bool Enabled() const;
  void SetEnabled(bool v);

  AnsiString Hint() const;
  void SetHint(const AnsiString& hint);

  void SetFocus();
  bool Focused() const;

 protected:
  void RequestRealign();

 private:
  friend class TWinControl;
  QPointer<QWidget> widget_;
  TWinControl* parent_ = nullptr;
  TAlign align_ = alNone;
};

class TWinControl : public TControl {
 public:
  TWinControl(TComponent* owner, QWidget* widget);
  ~TWinControl() override;

  // The widget children are placed in (the widget itself unless a subclass says otherwise).
  virtual QWidget* ClientWidget() const { return Widget(); }
  int ControlCount() const { return static_cast<int>(children_.size()); }
  TControl* Controls(int i) const { return children_.at(static_cast<size_t>(i)); }
  int ClientWidth() const;
  int ClientHeight() const;
  // Places the aligned children in the client area.
  void Realign();

 private:
  friend class TControl;
  std::vector<TControl*> children_;
  bool aligning_ = false;
};
