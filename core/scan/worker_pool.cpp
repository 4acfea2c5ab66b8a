/*
 * Threads sleep on wake_ until run() bumps generation_. Those with an index below wanted_ then run
 * the job once, and the last to return wakes wait() through done_. The destructor waits, then
 * stops and joins them.
 */
#include "worker_pool.h"

#include <utility>

namespace pidromes::detail {

worker_pool::~worker_pool() {
  wait();
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void worker_pool::run(unsigned threads, std::function<void()> job) {
  std::unique_lock lock(mutex_);
  threads_.reserve(threads);
  // New threads get the generation before the increment below, so they too see this job as new.
  while (threads_.size() < threads)
    threads_.emplace_back(&worker_pool::serve, this, threads_.size(), generation_);
  job_ = std::move(job);
  wanted_ = threads;
  running_ = threads;
  ++generation_;
  lock.unlock();
  wake_.notify_all();
}

void worker_pool::wait() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return running_ == 0; });
}

// Thread `index`, which has seen the jobs up to `seen` handed out.
void worker_pool::serve(std::size_t index, uint64_t seen) {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
    if (stopping_) return;
    seen = generation_;
    // Threads left out still record the generation, so they skip this job for good.
    if (index >= wanted_) continue;
    const std::function<void()>& job = job_;  // stays while this thread is running it
    lock.unlock();
    job();
    lock.lock();
    if (--running_ == 0) done_.notify_all();
  }
}

}  // namespace pidromes::detail
