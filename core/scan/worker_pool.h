// Threads kept for a whole scan: the stream, starting two threads for each of its rounds of 8 Mi
// digits, would start hundreds over a billion digits, and far more in the tiny rounds the tests use.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pidromes::detail {

// Runs one job at a time on as many of its threads as asked, starting threads as they are first
// needed. Threads: run() and wait() are called from the owner's thread only. Not copyable: owns the
// threads.
class worker_pool {
 public:
  // Waits for the job in hand, if any, and joins every thread.
  ~worker_pool();

  // Has `threads` (>= 1) threads each call job() once, and returns at once. Requires that no job is
  // in hand: wait() was called since the last run(). Throws std::system_error when a thread can't
  // be started, or std::bad_alloc, having started nothing of the job. O(threads).
  void run(unsigned threads, std::function<void()> job);

  // Waits until every thread of the job in hand has returned from it; returns at once when there is
  // none.
  void wait();

 private:
  void serve(std::size_t index, uint64_t seen);

  std::mutex mutex_;
  std::condition_variable wake_;  // a job came, or the pool is stopping
  std::condition_variable done_;  // the last thread of a job returned
  std::function<void()> job_;
  std::size_t wanted_ = 0;   // threads of the pool that run the job in hand
  std::size_t running_ = 0;  // of them, those not yet returned from it
  uint64_t generation_ = 0;  // jobs handed out
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace pidromes::detail
