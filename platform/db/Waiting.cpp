/*
 * Hands a blocking call to one long-lived worker thread while the calling thread keeps its waiter
 * served. Worker::Run publishes the work under the mutex, wakes Loop and polls until done_ is set;
 * an exception of the work is carried back and rethrown on the calling thread. The current waiter
 * is kept per thread, so a RunWaiting nested inside the work finds none on the worker and runs in
 * place.
 */
#include "platform/db/Waiting.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace qm::db {

namespace {

thread_local Waiter* currentWaiter = nullptr;
thread_local bool waitingHere = false;  // a wait of this thread is under way

// One thread for the blocking calls, kept for the program's life: a statement's run costs
// no thread's start.
class Worker {
 public:
  ~Worker() {
    {
      std::lock_guard<std::mutex> l(m_);
      quit_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void Run(DriverConnection* connection, const std::function<void()>& work, Waiter& waiter) {
    std::unique_lock<std::mutex> l(m_);
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
    // Only the address is kept; it stays valid because Run does not return before done_ is set.
    job_ = &work;
    done_ = false;
    error_ = nullptr;
    cv_.notify_all();
    const auto start = std::chrono::steady_clock::now();
    bool cancelled = false;
    bool waited = false;
    // A failure of the waiter's own waits for the work's end: the work holds the caller's state.
    std::exception_ptr waiterError;
    // The lock is dropped around the waiter's calls so that Loop can store its result meanwhile:
    // work of 50 ms sees Waiting at about 20 and 40 ms.
    while (!cv_.wait_for(l, std::chrono::milliseconds(20), [this] { return done_; })) {
      l.unlock();
      waited = true;
      try {
        if (!waiterError) {
          waiter.Waiting(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start));
          if (!cancelled && connection && waiter.StopWanted()) {
            // Set before the call, so a Cancel that throws is not tried again.
            cancelled = true;
            connection->Cancel();
          }
        }
      } catch (...) {
        waiterError = std::current_exception();
      }
      l.lock();
    }
    std::exception_ptr error = error_;
    error_ = nullptr;
    l.unlock();
    if (waited) waiter.WaitEnded();
    if (error) std::rethrow_exception(error);
    if (waiterError) std::rethrow_exception(waiterError);
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> l(m_);
    for (;;) {
      cv_.wait(l, [this] { return job_ || quit_; });
      if (quit_) return;
      const std::function<void()>* job = job_;
      l.unlock();
      std::exception_ptr error;
      try {
        (*job)();
      } catch (...) {
        error = std::current_exception();
      }
      l.lock();
      // Without this the wait above would run the same job again.
      job_ = nullptr;
      error_ = error;
      done_ = true;
      cv_.notify_all();
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  const std::function<void()>* job_ = nullptr;
  bool done_ = false;
  bool quit_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};

Worker& TheWorker() {
  static Worker worker;
  return worker;
}

}  // namespace

WaitScope::WaitScope(Waiter& waiter) : outer_(currentWaiter) { currentWaiter = &waiter; }
WaitScope::~WaitScope() { currentWaiter = outer_; }

namespace detail {

// Calls made from within the waiter's own callbacks run directly, as the worker is still busy.
bool WaitsOnWorker() { return currentWaiter != nullptr && !waitingHere; }

void RunOnWorker(DriverConnection* connection, const std::function<void()>& work) {
  // The destructor clears the flag also when Run rethrows.
  struct Mark {
    Mark() { waitingHere = true; }
    ~Mark() { waitingHere = false; }
  } mark;
  TheWorker().Run(connection, work, *currentWaiter);
}

}  // namespace detail

}  // namespace qm::db
