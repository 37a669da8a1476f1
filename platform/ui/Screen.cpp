/*
 * Maps the program-wide cursor onto Qt's stack of override cursors. TScreen keeps at most one
 * entry of its own there and remembers it in overriding_. NormalCursorWhileAsked pushes a second
 * entry on top and pops it again, so SetCursor should not run during its life, as it would act on
 * that upper entry.
 */
#include "platform/ui/Screen.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace {

TScreen g_screen;

// There is nothing to show a cursor on before the application is made (with the first
// control).
bool HaveGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

TScreen* Screen = &g_screen;

Qt::CursorShape qm::ui::CursorShapeOf(TCursor c) {
  switch (c) {
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crHourGlass: return Qt::WaitCursor;
    default: return Qt::ArrowCursor;
  }
}

void TScreen::SetCursor(TCursor c) {
  cursor_ = c;
  if (!HaveGuiApplication()) {
    overriding_ = false;
    return;
  }
  if (c == crDefault) {
    if (overriding_) QGuiApplication::restoreOverrideCursor();
    overriding_ = false;
  } else if (overriding_) {
    // Replaces the entry in place; a second push would need a second restore.
    QGuiApplication::changeOverrideCursor(qm::ui::CursorShapeOf(c));
  } else {
    QGuiApplication::setOverrideCursor(qm::ui::CursorShapeOf(c));
    overriding_ = true;
  }
}

qm::ui::NormalCursorWhileAsked::NormalCursorWhileAsked() {
  if (Screen->Cursor() == crDefault || !HaveGuiApplication()) return;
  QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
  pushed_ = true;
}

qm::ui::NormalCursorWhileAsked::~NormalCursorWhileAsked() {
  // Pops just what the constructor pushed, even if the cursor value has changed since.
  if (pushed_ && HaveGuiApplication()) QGuiApplication::restoreOverrideCursor();
}
