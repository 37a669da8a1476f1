/*
 * Drives the panel, edit and page controls through their underlying Qt widgets and checks what
 * their handlers, texts and colours come to. Mouse and key events are sent straight to a widget
 * and handled before the call returns, so those tests need no event loop and no visible window.
 * The test of destruction is the exception: it shows its window and processes events, because the
 * edit box must really hold the focus first.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPalette>
#include <QTabBar>
#include <QTabWidget>

#include "platform/ui/ComCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

namespace {

// Sends the double-click event alone, without the presses and releases around it. The point (3, 3)
// lies within the 20 by 20 inner panel.
void DoubleClick(TControl& c) {
  QMouseEvent press(QEvent::MouseButtonDblClick, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(c.Widget(), &press);
}

// The key code is 0, so the edit box has only the text of each event to go by.
void Type(QLineEdit* line, const char* keys) {
  for (const char* k = keys; *k; ++k) {
    const QString text(QChar::fromLatin1(*k));
    QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(line, &e);
  }
}

}  // namespace

TEST(Panel, DoubleClickGoesToTheInnerPanelsHandlerOnly) {
  TForm form(nullptr);
  TPanel outer(&form), inner(&form);
  outer.SetParent(&form);
  inner.SetParent(&outer);
  inner.SetBounds(2, 2, 20, 20);
  int outerClicks = 0, innerClicks = 0;
  outer.OnDblClick = [&](TObject*) { ++outerClicks; };
  inner.OnDblClick = [&](TObject*) { ++innerClicks; };
  DoubleClick(inner);
  // Qt hands a mouse event that a widget ignores on to its parent, so the zero below shows that
  // the inner panel consumed it.
  EXPECT_EQ(innerClicks, 1);
  EXPECT_EQ(outerClicks, 0);
  DoubleClick(outer);
  EXPECT_EQ(outerClicks, 1);
  EXPECT_EQ(innerClicks, 1);
}

TEST(Panel, ColourTakesExplicitAndSystemColours) {
  TForm form(nullptr);
  TPanel p(&form);
  p.SetColor(0x3080C0);  // $BBGGRR: red C0, green 80, blue 30
  EXPECT_EQ(p.Widget()->palette().color(QPalette::Window), QColor(0xC0, 0x80, 0x30));
  EXPECT_TRUE(p.Widget()->autoFillBackground());
  p.SetColor(0xFF000005);  // clWindow
  EXPECT_EQ(p.Widget()->palette().color(QPalette::Window), QPalette().color(QPalette::Base));
  p.SetColor(0xFF000004);  // clMenu
  EXPECT_EQ(p.Widget()->palette().color(QPalette::Window), QPalette().color(QPalette::Window));
}

TEST(Edit, NumbersOnlyFiltersTypingNotTheProgramsText) {
  TForm form(nullptr);
  TEdit e(&form);
  e.SetParent(&form);
  e.SetNumbersOnly(true);
  // Each character is a key of its own: a and - are dropped, and 1, 2 and 3 stay.
  Type(static_cast<QLineEdit*>(e.Widget()), "1a2-3");
  EXPECT_EQ(e.Text(), "123");
  e.SetText("x9");
  EXPECT_EQ(e.Text(), "x9");
  e.SetText("");
  e.SetNumbersOnly(false);
  Type(static_cast<QLineEdit*>(e.Widget()), "a1");
  EXPECT_EQ(e.Text(), "a1");
}

// A window whose edit box holds the focus as it is destroyed: its handlers belong to the
// window and must not run once the window's destructor has begun.
struct DestroyWatch {
  bool dying = false;
  int exitsWhileDying = 0;
};

// On destruction the destructor's body runs first and sets dying; then edit and panel go, and
// TForm last. An exit handler set off by the edit box losing the focus on the way would therefore
// be counted.
struct FocusedWindow : TForm {
  TPanel panel{this};
  TEdit edit{this};
  DestroyWatch& watch;
  explicit FocusedWindow(DestroyWatch& w) : TForm(nullptr), watch(w) {
    panel.SetParent(this);
    edit.SetParent(&panel);
    edit.OnExit = [this](TObject*) { Exited(); };
  }
  ~FocusedWindow() override { watch.dying = true; }
  void Exited() {
    if (watch.dying) ++watch.exitsWhileDying;
  }
};

TEST(Edit, NoHandlerRunsForAWindowBeingDestroyedWithTheFocusInIt) {
  // Declared before the window, since it is written to during the window's destruction and read
  // after it.
  DestroyWatch watch;
  auto w = std::make_unique<FocusedWindow>(watch);
  w->Show();
  QApplication::setActiveWindow(w->Window());
  w->edit.Widget()->setFocus();
  QApplication::processEvents();
  // Without the focus there would be nothing to lose, and the test would pass without proving
  // anything.
  ASSERT_TRUE(w->edit.Widget()->hasFocus());
  w.reset();
  EXPECT_TRUE(watch.dying);
  EXPECT_EQ(watch.exitsWhileDying, 0);
}

TEST(PageControl, TabFontColourExplicitOrTheStylesText) {
  TForm form(nullptr);
  TPageControl pc(&form);
  pc.SetParent(&form);
  TTabSheet a(&form), b(&form);
  a.SetPageControl(&pc);
  b.SetPageControl(&pc);
  pc.SetTabFontColor(1, 0xFF0000);  // blue
  pc.SetTabFontColor(0, 0xFF000008);  // clWindowText
  EXPECT_EQ(pc.Tabs()->tabBar()->tabTextColor(1), QColor(0, 0, 0xFF));
  EXPECT_EQ(pc.Tabs()->tabBar()->tabTextColor(0), QPalette().color(QPalette::WindowText));
}
