// Spreading a loop of the mesh conversion and its measurement over threads: how many threads a
// caller's `threads` option stands for, and one function run on that many threads at once, the
// calling thread among them.
#pragma once

#include <functional>

namespace agim {

// The threads a `threads` option asks for, at most `most` (and at least 1): `threads` itself
// when above 0, else one per core.
unsigned thread_count(int threads, unsigned most);

// Calls work(0) .. work(count - 1) at once, work(0) on the calling thread and each other on a
// thread of its own, and returns when all have returned. Starts no thread when count is 1; a
// thread the system will not start leaves its call to the calling thread, after its own. The
// first exception a call throws (by index) is thrown again here once every call has ended. The
// calls must not wait for one another: share the work out through a counter or by index.
void run_on_threads(unsigned count, const std::function<void(unsigned worker)>& work);

}  // namespace agim
