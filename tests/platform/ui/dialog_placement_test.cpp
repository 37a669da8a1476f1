// Where forms, message boxes and the common dialogs open when no window manager places
// them: centred on the window they are opened from, or on the screen, and on the screen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <memory>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

namespace {

QRect Frame(const QWidget* w) { return w->frameGeometry(); }
QRect Screen() {
  const TBounds a = ScreenWorkArea();
  return {a.left, a.top, a.width, a.height};
}

// The window frames' centres agree to a pixel (halves of odd sizes round either way).
::testing::AssertionResult CentredOn(const QRect& window, const QRect& around) {
  const QPoint d = window.center() - around.center();
  if (std::abs(d.x()) <= 1 && std::abs(d.y()) <= 1) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "window at " << window.x() << "," << window.y() << " " << window.width() << "x"
                                       << window.height() << " is not centred on " << around.x() << "," << around.y()
                                       << " " << around.width() << "x" << around.height();
}

// Runs act on the modal window once it is showing (polled, with a deadline), which must
// end it; past the deadline the window is closed and seen stays false.
void WhenModalShows(std::function<void(QWidget*)> act, bool& seen) {
  seen = false;
  auto* timer = new QTimer;
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, act, &seen] {
    QWidget* modal = QApplication::activeModalWidget();
    const bool late = clock->elapsed() > 10000;
    if (!(modal && modal->isVisible()) && !late) return;
    timer->stop();
    timer->deleteLater();
    if (modal && !late) {
      seen = true;
      act(modal);
    } else if (modal) {
      modal->close();
    }
  });
  timer->start(5);
}

class DialogPlacement : public ::testing::Test {
 protected:
  void SetUp() override {
    owner_ = std::make_unique<TForm>();
    owner_->SetCaption("owner");
  }
  void ShowOwner(int left, int top, int width, int height) {
    owner_->SetBounds(left, top, width, height);
    owner_->Show();
    QElapsedTimer t;
    t.start();
    while (!owner_->Window()->isActiveWindow() && t.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(owner_->Window()->isActiveWindow());
  }
  void TearDown() override { owner_->Hide(); }
  std::unique_ptr<TForm> owner_;
};

TEST_F(DialogPlacement, AFormIsPutWhereItsPositionSaysEachTimeItIsShown) {
  struct Case {
    const char* what;
    TPosition position;
    QRect owner;
    QSize size;
    bool ownedByTheForm;
  };
  const Case cases[] = {
      {"on its owner form", poOwnerFormCenter, {100, 80, 700, 500}, {300, 200}, true},
      {"on the active window, not owned by a form", poOwnerFormCenter, {420, 300, 640, 480}, {300, 200}, false},
      {"on the screen", poScreenCenter, {100, 80, 700, 500}, {330, 190}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShowOwner(c.owner.x(), c.owner.y(), c.owner.width(), c.owner.height());
    TForm dialog(c.ownedByTheForm ? owner_.get() : nullptr);
    dialog.SetBounds(0, 0, c.size.width(), c.size.height());
    dialog.Position = c.position;
    for (int round = 0; round < 2; ++round) {  // the second showing after the user moved it
      QRect shown;
      bool seen = false;
      WhenModalShows(
          [&](QWidget* w) {
            shown = Frame(w);
            w->move(5, 5);
            dialog.SetModalResult(mrOk);
          },
          seen);
      EXPECT_EQ(dialog.ShowModal(), mrOk);
      ASSERT_TRUE(seen);
      EXPECT_TRUE(CentredOn(shown, c.position == poScreenCenter ? Screen() : Frame(owner_->Window())));
    }
    owner_->Hide();
  }
}

TEST_F(DialogPlacement, AFormStaysOnTheScreenAndADesignedOneWhereItWasPut) {
  ShowOwner(1000, 820, 280, 200);  // at the screen's bottom right corner
  TForm centred(owner_.get());
  centred.SetBounds(0, 0, 500, 400);
  centred.Position = poOwnerFormCenter;
  TForm designed(owner_.get());
  designed.SetBounds(30, 40, 200, 150);
  for (TForm* f : {&centred, &designed}) {
    QRect shown;
    bool seen = false;
    WhenModalShows(
        [&](QWidget* w) {
          shown = Frame(w);
          f->SetModalResult(mrOk);
        },
        seen);
    f->ShowModal();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(Screen().contains(shown)) << shown.x() << "," << shown.y();
    if (f == &designed) {
      EXPECT_EQ(f->Window()->geometry().topLeft(), QPoint(30, 40));
    }
  }
}

TEST_F(DialogPlacement, BoxesAndFileDialogsOpenCentredOnTheWindowActiveLast) {
  ShowOwner(520, 90, 700, 560);
  QRect shown;
  bool seen = false;
  WhenModalShows(
      [&](QWidget* w) {
        shown = Frame(w);
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        box->buttons().front()->click();
      },
      seen);
  EXPECT_EQ(MessageDlg(SJ("保存しますか？"), mtConfirmation, mbYesNo), mrYes);
  ASSERT_TRUE(seen);
  EXPECT_TRUE(CentredOn(shown, Frame(owner_->Window())));

  // The owner is not active again after the box (no window manager activates it).
  WhenModalShows(
      [&](QWidget* w) {
        shown = Frame(w);
        ASSERT_NE(qobject_cast<QFileDialog*>(w), nullptr);
        static_cast<QDialog*>(w)->reject();
      },
      seen);
  TSaveDialog save(nullptr);
  save.Filter = "CSV files (*.csv)|*.csv";
  EXPECT_FALSE(save.Execute());
  ASSERT_TRUE(seen);
  EXPECT_TRUE(CentredOn(shown, Frame(owner_->Window())));
}

}  // namespace
