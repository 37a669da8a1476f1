// The windows while a statement waits on the server: painted, their input held and given
// again once the statement has ended, the rows read whole meanwhile.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/db/DBTables.h"
#include "platform/db/RecordingDriver.h"
#include "platform/ui/StatementWait.h"
#include "platform/ui/StdCtrls.h"

namespace {

// A data source whose statements wait until the test lets them go, then give three rows.
class HeldDriver : public qm::db::Driver {
 public:
  // Guards released; cv announces its change.
  std::mutex m;
  std::condition_variable cv;
  bool released = false;
  // Atomic because it is set on the thread that executes the statement and read on the windows'
  // thread without the mutex.
  std::atomic<bool> running{false};

  // released is never set back, so a release that comes before the wait is not lost, and later
  // statements on this driver do not wait.
  void Release() {
    std::lock_guard<std::mutex> l(m);
    released = true;
    cv.notify_all();
  }
  std::vector<qm::db::DataSourceDesc> DataSources() override { return {{"QmHeld", "HELD"}}; }
  std::unique_ptr<qm::db::DriverConnection> Connect(const AnsiString&, const AnsiString&, const AnsiString&) override {
    return std::make_unique<Connection>(*this);
  }

 private:
  class Cursor : public qm::db::DriverCursor {
   public:
    const std::vector<qm::db::ColumnDesc>& Columns() const override { return columns_; }
    bool FetchRow(qm::db::RowWriter& row) override {
      // Gives the rows 1, 2 and 3, then reports the end; the test expects that count of 3.
      if (next_ > 3) return false;
      row.AddText(std::to_string(next_++));
      return true;
    }
    int64_t RowsAffected() const override { return -1; }

   private:
    std::vector<qm::db::ColumnDesc> columns_{{"N"}};
    int next_ = 1;
  };
  class Connection : public qm::db::DriverConnection {
   public:
    explicit Connection(HeldDriver& d) : d_(d) {}
    std::unique_ptr<qm::db::DriverCursor> Execute(const AnsiString&, const std::vector<qm::db::BoundValue>&) override {
      d_.running = true;
      std::unique_lock<std::mutex> l(d_.m);
      // Blocks the calling thread, so the painting and the release have to come from another one.
      // The 20 second limit lets the test go on to its failing checks if no release ever comes.
      d_.cv.wait_for(l, std::chrono::seconds(20), [this] { return d_.released; });
      d_.running = false;
      return std::make_unique<Cursor>();
    }
    std::vector<AnsiString> TableNames(const AnsiString&, bool) override { return {}; }
    qm::db::ProcedureDesc DescribeProcedure(const AnsiString&) override { return {}; }
    qm::db::BoundValue CallProcedure(const qm::db::ProcedureDesc&, std::vector<qm::db::BoundValue>&) override {
      return {};
    }
    AnsiString IdentifierQuote() override { return "\""; }
    bool IsDead() override { return false; }

   private:
    HeldDriver& d_;
  };
};

// Lets the statement go when it is delivered: after the input posted before it.
class ReleaseEvent : public QObject {
 public:
  explicit ReleaseEvent(HeldDriver& d) : d_(d) {}
  bool event(QEvent* e) override {
    // Only the User event posted by PaintWhileRunning releases the statement; other events get
    // QObject's usual handling.
    if (e->type() != QEvent::User) return QObject::event(e);
    d_.Release();
    return true;
  }

 private:
  HeldDriver& d_;
};

// The first paint of the label while the statement runs clicks the button, then lets the
// statement go.
class PaintWhileRunning : public QObject {
 public:
  // Watches the label from construction to destruction, so the label has to outlive this object;
  // in the test it is declared earlier and thus destroyed later.
  PaintWhileRunning(HeldDriver& d, QWidget* label, QWidget* button, ReleaseEvent& release)
      : d_(d), label_(label), button_(button), release_(release) {
    label_->installEventFilter(this);
  }
  ~PaintWhileRunning() override { label_->removeEventFilter(this); }
  bool paintedWhileRunning = false;
  bool eventFilter(QObject*, QEvent* e) override {
    // Paints before the statement runs, and those after the first, pass without effect. Each path
    // returns false, so the label still paints itself.
    if (e->type() != QEvent::Paint || !d_.running || paintedWhileRunning) return false;
    paintedWhileRunning = true;
    const QPointF at(button_->width() / 2.0, button_->height() / 2.0);
    // Posted, not sent, so the click goes through the event queue like real input and not from
    // inside the paint. The queue takes ownership of the events.
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
      QCoreApplication::postEvent(button_, new QMouseEvent(t, at, button_->mapToGlobal(at), Qt::LeftButton,
                                                           t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                           Qt::NoModifier));
    // Posted last, and posted events of equal priority are delivered in order, so press and
    // release come up while the statement is still held. That is the moment at which they must be
    // kept back.
    QCoreApplication::postEvent(&release_, new QEvent(QEvent::User));
    return false;
  }

 private:
  HeldDriver& d_;
  QWidget* label_;
  QWidget* button_;
  ReleaseEvent& release_;
};

TEST(WindowsWaitForStatement, TheWindowsPaintAndTheirInputWaitsForTheStatementsEnd) {
  auto driver = std::make_shared<HeldDriver>();
  qm::db::ScopedDriver use(driver);
  TSession session;
  session.SetSessionName("SessionDB");
  TForm window(nullptr);
  window.SetBounds(10, 10, 300, 120);
  TLabel label(&window);
  label.SetParent(&window);
  label.SetBounds(10, 10, 200, 20);
  TButton button(&window);
  button.SetParent(&window);
  button.SetBounds(10, 50, 80, 25);
  int clicks = 0;
  bool clickedWhileRunning = false;
  button.OnClick = [&](TObject*) {
    ++clicks;
    clickedWhileRunning = clickedWhileRunning || driver->running;
  };
  window.Show();
  // Gets the window's first paint done before the watch is set up, so that the new caption below
  // is what calls for a paint during the statement.
  QCoreApplication::processEvents();
  ReleaseEvent release(*driver);
  PaintWhileRunning watch(*driver, label.Widget(), button.Widget(), release);

  qm::ui::WindowsWaitForStatement wait;
  qm::db::WaitScope scope(wait);
  label.SetCaption("running");  // painted only while the statement waits
  TQuery q;
  q.SetSessionName("SessionDB");
  q.SetDatabaseName("QmHeld");
  q.SQL.Add("SELECT N FROM T");
  // Returns only after the statement has ended, which needs the whole chain: the label paints, the
  // click is posted, the release event is delivered and Execute wakes up.
  q.Open();

  EXPECT_TRUE(watch.paintedWhileRunning) << "the window was not painted during the statement";
  EXPECT_TRUE(q.AllRowsFetched());
  EXPECT_EQ(q.FetchedRowCount(), 3);
  // Checked before any further events are processed: the click must still be held at this point,
  // not already handled.
  EXPECT_EQ(clicks, 0) << "the click ran inside the statement's wait";
  // Several rounds, as input that is given again may be queued during one round and delivered in
  // the next.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(clicks, 1) << "the click given during the statement was lost";
  EXPECT_FALSE(clickedWhileRunning);
  q.Close();
}

}  // namespace
