// Threads for the mesh conversion's loops.
#include "shapes/WorkerThreads.h"

#include <algorithm>
#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace agim {

// A `threads` of 0 or less uses hardware_concurrency, which may report 0; the clamp lifts that,
// and a `most` of 0, to 1.
unsigned thread_count(int threads, unsigned most) {
  const unsigned asked = threads > 0 ? static_cast<unsigned>(threads) : std::thread::hardware_concurrency();
  return std::clamp(asked, 1u, std::max(1u, most));
}

void run_on_threads(unsigned count, const std::function<void(unsigned worker)>& work) {
  // At least one slot, since call(0) runs even when count is 0; each call writes only its own
  // slot.
  std::vector<std::exception_ptr> failures(std::max(1u, count));
  auto call = [&](unsigned w) {
    try {
      work(w);
    } catch (...) {
      failures[w] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  // Index 0 belongs to the calling thread; if starting threads stops early, `started` marks the
  // first call left for it.
  unsigned started = 1;
  try {
    threads.reserve(count > 0 ? count - 1 : 0);
    for (; started < count; ++started) threads.emplace_back(call, started);
  } catch (const std::system_error&) {
    // No more threads to be had: the calls not started run here.
  } catch (const std::bad_alloc&) {
  }
  call(0);
  for (unsigned w = started; w < count; ++w) call(w);
  for (std::thread& t : threads) t.join();
  // Rethrown only once every thread is joined; scanning by index picks the lowest-numbered
  // failure.
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

}  // namespace agim
