// The wait of a statement kept off the waiting thread: the work runs on the worker while
// the waiter is called, its result and its error come back, a stop cancels it once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/db/Waiting.h"

namespace qm::db {
namespace {

// A connection whose statement waits until it is cancelled or released.
class HeldConnection : public DriverConnection {
 public:
  // Waits on cv_ with m_ given up, so Release, Cancel and the getters can take the lock meanwhile.
  // The predicate reads stored state, so a Release or Cancel that came before this call ends the
  // wait at once. After 60 seconds without either it returns null as if released, which keeps a
  // broken test from hanging.
  std::unique_ptr<DriverCursor> Execute(const AnsiString&, const std::vector<BoundValue>&) override {
    std::unique_lock<std::mutex> l(m_);
    ran_on_ = std::this_thread::get_id();
    cv_.wait_for(l, std::chrono::seconds(60), [this] { return released_ || cancelled_ > 0; });
    // Looked at before the normal return, so a cancel wins when both have happened. cancelled_ is
    // never set back: once cancelled, each later Execute on this object throws too.
    if (cancelled_ > 0) throw EDBEngineError({TDBError("57014", 7, "canceling statement due to user request")});
    return nullptr;
  }
  std::vector<AnsiString> TableNames(const AnsiString&, bool) override { return {}; }
  ProcedureDesc DescribeProcedure(const AnsiString&) override { return {}; }
  BoundValue CallProcedure(const ProcedureDesc&, std::vector<BoundValue>&) override { return {}; }
  AnsiString IdentifierQuote() override { return "\""; }
  bool IsDead() override { return false; }
  void Cancel() override {
    // Held while the count changes, so a waiter cannot miss the wake-up between testing its
    // predicate and going to sleep.
    std::lock_guard<std::mutex> l(m_);
    ++cancelled_;
    cv_.notify_all();
  }
  void Release() {
    std::lock_guard<std::mutex> l(m_);
    released_ = true;
    cv_.notify_all();
  }
  int Cancelled() {
    std::lock_guard<std::mutex> l(m_);
    return cancelled_;
  }
  std::thread::id RanOn() {
    std::lock_guard<std::mutex> l(m_);
    return ran_on_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool released_ = false;
  int cancelled_ = 0;
  std::thread::id ran_on_;
};

// Its fields have no lock, unlike those of HeldConnection: the tests set them up before the wait
// and read them after RunWaiting has come back.
class CountingWaiter : public Waiter {
 public:
  std::function<void(int)> onWait;
  int waits = 0;
  int ended = 0;
  bool stop = false;
  int stopAsked = 0;
  std::thread::id waitedOn;
  void Waiting(std::chrono::milliseconds) override {
    ++waits;
    waitedOn = std::this_thread::get_id();
    // Gets the count with this call already in it, so the first call passes 1.
    if (onWait) onWait(waits);
  }
  bool StopWanted() override {
    ++stopAsked;
    return stop;
  }
  void WaitEnded() override { ++ended; }
};

TEST(StatementWait, WithoutAWaiterTheWorkRunsOnTheCallingThread) {
  std::thread::id ranOn;
  const int v = RunWaiting(nullptr, [&] {
    ranOn = std::this_thread::get_id();
    return 42;
  });
  EXPECT_EQ(v, 42);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(StatementWait, TheWaiterIsCalledOnItsThreadWhileTheStatementWaitsElsewhere) {
  HeldConnection c;
  CountingWaiter w;
  // The statement is let go once the waiter has been called a few times.
  w.onWait = [&](int n) {
    // True for one call, so the release is sent once. More calls may come before the worker has
    // finished, hence "at least 5" below.
    if (n == 5) c.Release();
  };
  WaitScope scope(w);
  auto cursor = RunWaiting(&c, [&] { return c.Execute("SELECT 1", {}); });
  EXPECT_EQ(cursor, nullptr);
  EXPECT_GE(w.waits, 5);
  EXPECT_EQ(w.ended, 1);
  EXPECT_EQ(w.waitedOn, std::this_thread::get_id());
  EXPECT_NE(c.RanOn(), std::this_thread::get_id());
  EXPECT_EQ(c.Cancelled(), 0);
}

TEST(StatementWait, QuickWorkNeverCallsTheWaiterAndItsErrorComesBack) {
  CountingWaiter w;
  WaitScope scope(w);
  EXPECT_EQ(RunWaiting(nullptr, [] { return AnsiString("done"); }), "done");
  try {
    // The return type is spelled out because a body that just throws would be deduced as void.
    RunWaiting(nullptr, []() -> int { throw EDBEngineError({TDBError("42P01", 1, "relation \"nope\" does not exist")}); });
    FAIL() << "no error";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.Errors(0).Message(), "relation \"nope\" does not exist");
  }
  EXPECT_EQ(w.waits, 0);
  EXPECT_EQ(w.ended, 0);
}

TEST(StatementWait, AStopCancelsTheStatementOnceAndItsErrorIsTheServers) {
  HeldConnection c;
  CountingWaiter w;
  // Stays true from the third call on, so StopWanted may say yes repeatedly; the count of 1 below
  // shows that this still sends a single Cancel.
  w.onWait = [&](int n) { w.stop = n >= 3; };
  WaitScope scope(w);
  try {
    RunWaiting(&c, [&] { return c.Execute("SELECT pg_sleep(60)", {}); });
    FAIL() << "the statement was not stopped";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.Errors(0).SqlState(), "57014");
  }
  EXPECT_EQ(c.Cancelled(), 1);
  EXPECT_EQ(w.ended, 1);
}

TEST(StatementWait, AWaitInsideTheWaiterRunsWhereItIsMade) {
  HeldConnection c;
  CountingWaiter w;
  std::thread::id innerRanOn;
  w.onWait = [&](int n) {
    if (n != 2) return;
    RunWaiting(nullptr, [&] {
      innerRanOn = std::this_thread::get_id();
      return 0;
    });
    // Comes after the inner wait, so the outer statement is still held while the inner work runs.
    c.Release();
  };
  WaitScope scope(w);
  RunWaiting(&c, [&] { return c.Execute("SELECT 1", {}); });
  // Had the inner work never run, innerRanOn would be the default id, which equals no running
  // thread's.
  EXPECT_EQ(innerRanOn, std::this_thread::get_id());
}

}  // namespace
}  // namespace qm::db
