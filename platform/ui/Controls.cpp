/*
 * Gives controls their common behaviour on top of a QWidget: parenting, bounds, visibility, fonts,
 * mouse events and the layout of aligned children. A control keeps a pointer to its parent and the
 * parent lists it in children_, and both sides are updated together. Changes to bounds, alignment
 * or visibility go through RequestRealign to the parent's Realign, which places the aligned
 * children in its client widget. Event filters feed the other direction, turning Qt's resize and
 * mouse events into Realign and handler calls.
 */
#include "platform/ui/Controls.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFont>
#include <QMouseEvent>
#include <algorithm>

#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Screen.h"

namespace {

// Re-runs the layout of aligned children whenever the client area changes size.
class ResizeWatcher : public QObject {
 public:
  ResizeWatcher(QObject* parent, TWinControl* owner) : QObject(parent), owner_(owner) {}
  bool eventFilter(QObject*, QEvent* e) override {
    // The widget already has its new size when Resize arrives, so Realign can read it directly.
    if (e->type() == QEvent::Resize || e->type() == QEvent::Show) owner_->Realign();
    return false;
  }

 private:
  TWinControl* owner_;
};

// Hands the mouse events of one widget to its control.
class MouseWatcher : public QObject {
 public:
  MouseWatcher(QObject* parent, TControl* owner) : QObject(parent), owner_(owner) {}
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        const QPoint p = m->position().toPoint();
        const unsigned shift = ShiftOf(m->modifiers());
        // A move event carries no button and so falls through to mbLeft; MouseMove does not take
        // the value.
        const TMouseButton b = m->button() == Qt::RightButton    ? mbRight
                               : m->button() == Qt::MiddleButton ? mbMiddle
                                                                 : mbLeft;
        if (e->type() == QEvent::MouseButtonPress) owner_->MouseDown(b, shift, p.x(), p.y());
        else if (e->type() == QEvent::MouseButtonRelease) owner_->MouseUp(b, shift, p.x(), p.y());
        else owner_->MouseMove(shift, p.x(), p.y());
        break;
      }
      default: break;
    }
    return false;
  }
  // Builds a set of bits, so Shift and Ctrl held together give ssShift | ssCtrl.
  static unsigned ShiftOf(Qt::KeyboardModifiers m) {
    unsigned s = 0;
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    return s;
  }

 private:
  TControl* owner_;
};

}  // namespace

// The widget is made before this body runs, so a subclass that creates one in its initialiser list
// needs NewWidget, which makes the QApplication first.
TControl::TControl(TComponent* owner, QWidget* widget) : TComponent(owner), widget_(widget) {
  qm::ui::EnsureQtApplication();
}

// Leaves the parent's list first so that a later Realign cannot reach a destroyed control. The
// guard stays alive across the delete, which keeps focus and selection events raised by it away
// from handlers.
TControl::~TControl() {
  if (parent_) {
    auto& v = parent_->children_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  qm::ui::WidgetDeletion deleting;
  delete widget_.data();
}

// Moves the control between parents and lays out both, so the old siblings close the gap and the
// new ones make room.
void TControl::SetParent(TWinControl* parent) {
  if (parent_ == parent) return;
  if (parent_) {
    auto& v = parent_->children_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    parent_->Realign();
  }
  parent_ = parent;
  if (!widget_) return;
  if (parent_) {
    parent_->children_.push_back(this);
    // Read before setParent, because Qt hides a widget when it is reparented. A new widget also
    // counts as hidden, so the second test tells a deliberate hide, which is kept, from a widget
    // that was simply not shown yet.
    bool hidden = widget_->isHidden() && widget_->testAttribute(Qt::WA_WState_ExplicitShowHide);
    widget_->setParent(parent_->ClientWidget());
    if (!hidden) widget_->show();
    parent_->Realign();
  } else {
    widget_->setParent(nullptr);
  }
}

// The search starts at the control itself, so a form returns itself; a control outside any form
// gets nullptr.
TForm* TControl::ParentForm() const {
  const TControl* c = this;
  while (c) {
    if (auto* f = dynamic_cast<const TForm*>(c)) return const_cast<TForm*>(f);
    c = c->parent_;
  }
  return nullptr;
}

int TControl::Left() const { return widget_ ? widget_->x() : 0; }
int TControl::Top() const { return widget_ ? widget_->y() : 0; }
int TControl::Width() const { return widget_ ? widget_->width() : 0; }
int TControl::Height() const { return widget_ ? widget_->height() : 0; }
void TControl::SetLeft(int v) { SetBounds(v, Top(), Width(), Height()); }
void TControl::SetTop(int v) { SetBounds(Left(), v, Width(), Height()); }
void TControl::SetWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
void TControl::SetHeight(int v) { SetBounds(Left(), Top(), Width(), v); }

// Negative sizes become 0. For an aligned control the parent's layout then has the last word: an
// alTop control keeps the new height, but its position and width are set again by Realign.
void TControl::SetBounds(int left, int top, int width, int height) {
  if (!widget_) return;
  widget_->setGeometry(left, top, std::max(0, width), std::max(0, height));
  RequestRealign();
}

void TControl::SetAlign(TAlign a) {
  align_ = a;
  RequestRealign();
}

// Looks at the control's own hidden flag: a shown control in a window that is not on screen is
// Visible but not Showing.
bool TControl::Visible() const { return widget_ && !widget_->isHidden(); }

void TControl::SetVisible(bool v) {
  if (!widget_ || Visible() == v) return;
  widget_->setVisible(v);
  // Realign skips hidden controls, so the siblings take over the space or give it back.
  RequestRealign();
}

bool TControl::Showing() const { return widget_ && widget_->isVisible(); }
bool TControl::Enabled() const { return widget_ && widget_->isEnabled(); }
void TControl::SetEnabled(bool v) {
  if (widget_) widget_->setEnabled(v);
}

AnsiString TControl::Hint() const { return widget_ ? qm::ui::FromQ(widget_->toolTip()) : AnsiString(); }
void TControl::Invalidate() {
  if (widget_) widget_->update();
}

void TControl::SetFontBold(bool bold) {
  QFont f = widget_->font();
  f.setBold(bold);
  widget_->setFont(f);
}

void TControl::SetFontNames(const std::vector<AnsiString>& faces) {
  QFont f = widget_->font();
  QStringList families;
  // The order matters: Qt tries the families from first to last.
  for (const AnsiString& face : faces) families << qm::ui::ToQ(face);
  f.setFamilies(families);
  widget_->setFont(f);
}

void TControl::SetFontPixels(int pixels) {
  QFont f = widget_->font();
  f.setPixelSize(pixels);
  widget_->setFont(f);
}

void TControl::SetHint(const AnsiString& hint) {
  if (widget_) widget_->setToolTip(qm::ui::ToQ(hint));
}

void TControl::Repaint() {
  if (widget_) widget_->repaint();
}

void TControl::SetFocus() {
  if (widget_) widget_->setFocus(Qt::OtherFocusReason);
}
bool TControl::Focused() const { return widget_ && widget_->hasFocus(); }

void TControl::SetCursor(TCursor c) {
  cursor_ = c;
  if (!widget_) return;
  // Unsetting, rather than setting an arrow, lets the widget take its parent's cursor again.
  if (c == crDefault) widget_->unsetCursor();
  else widget_->setCursor(qm::ui::CursorShapeOf(c));
}

void TControl::SetPopupMenu(TPopupMenu* menu) {
  popup_ = menu;
  if (!widget_) return;
  widget_->setContextMenuPolicy(menu ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
  // The signal is connected once per widget. The lambda reads popup_ when the menu is asked for,
  // so a later SetPopupMenu takes effect without a second connection, which would open the menu
  // twice.
  if (widget_->property("qmPopupHooked").toBool()) return;
  widget_->setProperty("qmPopupHooked", true);
  QObject::connect(widget_.data(), &QWidget::customContextMenuRequested, widget_.data(), [this](const QPoint& pos) {
    if (!popup_) return;
    auto* area = qobject_cast<QAbstractScrollArea*>(widget_.data());
    // A scroll area reports the point in viewport coordinates, so it has to be mapped from the
    // viewport.
    QWidget* origin = area ? area->viewport() : widget_.data();
    const QPoint g = origin->mapToGlobal(pos);
    popup_->Popup(g.x(), g.y());
  });
}

void TControl::WatchMouse() {
  if (watchingMouse_ || !widget_) return;
  watchingMouse_ = true;
  auto* area = qobject_cast<QAbstractScrollArea*>(widget_.data());
  // Mouse events of a scroll area arrive at its viewport, so the filter goes there. Tracking makes
  // moves arrive with no button held.
  QWidget* target = area ? area->viewport() : widget_.data();
  target->setMouseTracking(true);
  target->installEventFilter(new MouseWatcher(target, this));
}

void TControl::MouseDown(TMouseButton b, unsigned shift, int x, int y) {
  // Dispatch keeps an exception thrown by the handler from passing through Qt's event delivery.
  if (OnMouseDown) qm::ui::Dispatch(this, [&] { OnMouseDown(this, b, shift, x, y); });
}
void TControl::MouseMove(unsigned shift, int x, int y) {
  if (OnMouseMove) qm::ui::Dispatch(this, [&] { OnMouseMove(this, shift, x, y); });
}
void TControl::MouseUp(TMouseButton b, unsigned shift, int x, int y) {
  if (OnMouseUp) qm::ui::Dispatch(this, [&] { OnMouseUp(this, b, shift, x, y); });
}

void TControl::RequestRealign() {
  // Without alignment the control has no part in the parent's layout, so nothing needs to move.
  if (parent_ && align_ != alNone) parent_->Realign();
}

TWinControl::TWinControl(TComponent* owner, QWidget* widget) : TControl(owner, widget) {
  // The watcher is installed on the client widget once the subclass has made it.
}

TWinControl::~TWinControl() {
  // Children may outlive this control; with parent_ cleared, their destructors do not reach into
  // the destroyed list.
  for (TControl* c : children_) c->parent_ = nullptr;
}

int TWinControl::ClientWidth() const { return ClientWidget() ? ClientWidget()->width() : 0; }
int TWinControl::ClientHeight() const { return ClientWidget() ? ClientWidget()->height() : 0; }

// Lays out the aligned children in the client area. The size watcher is installed on the first
// call, once per client widget. Calls made while a layout is running return at once through
// aligning_, so placing children cannot start a nested layout.
void TWinControl::Realign() {
  QWidget* client = ClientWidget();
  if (!client || aligning_) return;
  if (!client->property("qmWatched").toBool()) {
    client->setProperty("qmWatched", true);
    client->installEventFilter(new ResizeWatcher(client, this));
  }
  aligning_ = true;
  // The free rectangle, which shrinks with each placed child. In a 200 by 100 client, an alTop
  // child of height 20 leaves t = 20, an alBottom child of height 10 leaves b = 90, and an alLeft
  // child of width 50 gets 70 of height and leaves l = 50. An alClient child then gets 150 by 70
  // at (50, 20).
  int l = 0, t = 0, r = client->width(), b = client->height();
  auto place = [](TControl* c, int x, int y, int w, int h) {
    // Sets the widget's geometry directly, as SetBounds would ask the parent for another layout.
    c->Widget()->setGeometry(x, y, std::max(0, w), std::max(0, h));
  };
  // The order of passes decides the corners: top and bottom span the full width, left and right
  // fit between them, and alClient takes what remains. Within a pass, children are placed in the
  // order they joined. An alNone child matches no pass and keeps its bounds.
  for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
    for (TControl* c : children_) {
      if (c->Align() != pass || !c->Visible() || !c->Widget()) continue;
      switch (pass) {
        case alTop: place(c, l, t, r - l, c->Height()); t += c->Height(); break;
        case alBottom: b -= c->Height(); place(c, l, b, r - l, c->Height()); break;
        case alLeft: place(c, l, t, c->Width(), b - t); l += c->Width(); break;
        case alRight: r -= c->Width(); place(c, r, t, c->Width(), b - t); break;
        case alClient: place(c, l, t, r - l, b - t); break;
        default: break;
      }
    }
  }
  aligning_ = false;
}
