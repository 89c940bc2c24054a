/*
 * Runs one loop's items on the workers and the calling thread together. Run publishes the call,
 * context and count under the mutex, bumps generation_ and wakes every worker; each thread then
 * claims indices from the shared atomic counter until they run out. The caller waits until every
 * worker has left the run, so the published fields are not changed while a worker still reads
 * them.
 */
#include "surface/WorkerPool.h"

#include <algorithm>

namespace agim {

WorkerPool::WorkerPool(int threads) {
  // Zero or fewer asks for one worker per core beyond the caller's: 8 cores give 7 workers.
  if (threads <= 0) threads = std::max(0, static_cast<int>(std::thread::hardware_concurrency()) - 1);
  threads = std::min(threads, 63);
  workers_.reserve(static_cast<std::size_t>(threads));
  for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Work_Loop(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void WorkerPool::Take_Items() {
  for (std::size_t i = next_.fetch_add(1); i < count_; i = next_.fetch_add(1)) call_(context_, i);
}

void WorkerPool::Run(std::size_t count, Call call, void* context) {
  if (count == 0) return;
  if (workers_.empty() || count == 1) {
    for (std::size_t i = 0; i < count; ++i) call(context, i);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    call_ = call;
    context_ = context;
    count_ = count;
    next_.store(0);
    // Every worker decrements busy_ once per generation, even one that claims no item, so Run
    // waits for all of them.
    busy_ = static_cast<int>(workers_.size());
    ++generation_;
  }
  wake_.notify_all();
  Take_Items();
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return busy_ == 0; });
}

void WorkerPool::Work_Loop() {
  // Starts equal to generation_'s initial 0, so a worker does nothing until the first Run.
  std::uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
    }
    Take_Items();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (--busy_ == 0) done_.notify_one();
    }
  }
}

}  // namespace agim
