#pragma once
// A statement's wait on the server, kept off the thread that waits for it: while a
// waiter is set for the calling thread, the driver's blocking calls (a connect, a
// statement's run, a whole read) go to a worker thread, and the caller's waiter is
// called every few milliseconds until they end (the windows paint, the running window
// shows how long it has run, the input the run allows is read). The rows a read hands to
// an output stream on the calling thread: no row crosses threads one by one.
// Without a waiter (a program without windows, a test) the calls run where they are made.
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

#include "platform/db/Driver.h"

namespace qm::db {

class Waiter {
 public:
  virtual ~Waiter() = default;
  // On the waiting thread, about every 20 ms while the work runs; elapsed from its start.
  // Not called for work that ends within the first 20 ms.
  virtual void Waiting(std::chrono::milliseconds elapsed) = 0;
  // True once the statement should stop: the connection is then asked to cancel it
  // (DriverConnection::Cancel), once, and the work ends with the server's error.
  virtual bool StopWanted() { return false; }
  // After the work, when Waiting was called for it.
  virtual void WaitEnded() {}
};

// Sets the calling thread's waiter for its lifetime; scopes nest (the inner one waits).
class WaitScope {
 public:
  explicit WaitScope(Waiter& waiter);
  ~WaitScope();
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;

 private:
  Waiter* outer_;
};

namespace detail {
// Whether work would go to the worker: a waiter is set and no wait is under way here.
bool WaitsOnWorker();
// Runs work on the worker while the calling thread's waiter waits; rethrows its exception.
// connection (may be null): the one Cancel is asked on.
void RunOnWorker(DriverConnection* connection, const std::function<void()>& work);
}  // namespace detail

// Runs work as the header says: on the worker while the thread's waiter waits, else here.
template <class F>
auto RunWaiting(DriverConnection* connection, F&& work) -> decltype(work()) {
  using R = decltype(work());
  static_assert(!std::is_reference_v<R>, "work returns a value");
  if (!detail::WaitsOnWorker()) return work();
  if constexpr (std::is_void_v<R>) {
    detail::RunOnWorker(connection, [&] { work(); });
  } else {
    std::optional<R> result;
    detail::RunOnWorker(connection, [&] { result.emplace(work()); });
    return std::move(*result);
  }
}

}  // namespace qm::db
