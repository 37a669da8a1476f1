#pragma once
#include <cstdint>
// Visual controls: TControl owns one Qt widget; TWinControl hosts child controls and
// lays out those with an Align the way the class library does (top, bottom, left,
// right, then client), the others at their absolute Left/Top.
#include <QPointer>
#include <QWidget>
#include <vector>

#include "platform/ui/Classes.h"

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Mouse pointers a control can show.
enum TCursor { crDefault, crHSplit, crVSplit, crHourGlass };

enum TMouseButton { mbLeft, mbRight, mbMiddle };
// Shift state bits of key and mouse events.
constexpr unsigned ssShift = 1, ssAlt = 2, ssCtrl = 4;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, unsigned Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, unsigned Shift, int X, int Y)>;
// Key codes: Enter 13, Esc 27, otherwise the Qt key code's low 16 bits.
using TKeyEvent = std::function<void(TObject* Sender, unsigned short& Key, unsigned Shift)>;
using TColor = uint32_t;  // $BBGGRR; high byte $FF: a system colour (the editor names the same type)

namespace qm::ui {
// OnKeyDown and OnKeyUp codes of the arrow keys (the toolkit's key codes in 16 bits).
constexpr unsigned short kKeyLeft = Qt::Key_Left & 0xFFFF, kKeyUp = Qt::Key_Up & 0xFFFF,
                         kKeyRight = Qt::Key_Right & 0xFFFF, kKeyDown = Qt::Key_Down & 0xFFFF;
}  // namespace qm::ui

class TWinControl;
class TForm;
class TPopupMenu;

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

  // The control's font (Font->Style fsBold, Font->Height in pixels); the rest stays.
  void SetFontBold(bool bold);
  void SetFontPixels(int pixels);
  // The font's face: the first of faces that is installed.
  void SetFontNames(const std::vector<AnsiString>& faces);

  void SetFocus();
  // Paints the control now, without handling any other event.
  void Repaint();
  // Asks for a repaint once the events waiting now have run.
  void Invalidate();
  bool Focused() const;

  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor c);

  // Opened by the right button (or the menu key) over the control.
  TPopupMenu* PopupMenu() const { return popup_; }
  void SetPopupMenu(TPopupMenu* menu);

  // Mouse events in the control's own coordinates. They are delivered once
  // WatchMouse() has run (panels do it at creation); moves arrive without a button too.
  TMouseEvent OnMouseDown, OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  void WatchMouse();
  // Runs the handlers as the mouse would (tests and hosting code).
  void MouseDown(TMouseButton b, unsigned shift, int x, int y);
  void MouseMove(unsigned shift, int x, int y);
  void MouseUp(TMouseButton b, unsigned shift, int x, int y);

 protected:
  void RequestRealign();

 private:
  friend class TWinControl;
  QPointer<QWidget> widget_;
  TWinControl* parent_ = nullptr;
  TAlign align_ = alNone;
  TCursor cursor_ = crDefault;
  TPopupMenu* popup_ = nullptr;
  bool watchingMouse_ = false;
};

// A control over a widget class of its own (a foreign widget such as the editor):
// the widget is made with the control and reached through -> and Get().
template <class W>
class THostedControl : public TControl {
 public:
  explicit THostedControl(TComponent* owner) : THostedControl(owner, qm::ui::NewWidget<W>()) {}
  W* Get() const { return w_; }
  W* operator->() const { return w_; }
  W& operator*() const { return *w_; }

 private:
  THostedControl(TComponent* owner, W* w) : TControl(owner, w), w_(w) {}
  W* w_;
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
