// WorkerPool: a few threads that share out the items of a loop (one per core, the calling
// thread among them). Started once; a run hands out items through one counter and waits for
// the last, with no allocation, so a per-frame blend can use it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace agim {

class WorkerPool {
 public:
  // `threads` workers besides the caller (0: one per core beyond the first).
  explicit WorkerPool(int threads = 0);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Calls work(i) for every i in 0 .. count-1, spread over the workers and the caller, and
  // returns once every call has returned. Calls run in no particular order; they must not
  // touch the same data. Not reentrant.
  template <class Work>
  void For_Each(std::size_t count, Work& work) {
    Run(
        count, [](void* context, std::size_t i) { (*static_cast<Work*>(context))(i); }, &work);
  }
  int Threads() const { return static_cast<int>(workers_.size()) + 1; }

 private:
  using Call = void (*)(void* context, std::size_t index);
  void Run(std::size_t count, Call call, void* context);
  void Work_Loop();
  void Take_Items();

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::uint64_t generation_ = 0;  // grows with every run
  int busy_ = 0;                  // workers still in the current run
  bool stopping_ = false;
  Call call_ = nullptr;
  void* context_ = nullptr;
  std::size_t count_ = 0;
  std::atomic<std::size_t> next_{0};
};

}  // namespace agim
