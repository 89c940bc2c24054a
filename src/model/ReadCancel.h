// Stopping a model read under way from another thread: while a ScopedReadCancel lives, the
// reads on its thread (Read_AGIM_File, Read_AGIM_Text) look at the flag between windows of the
// file, while they wait on a pipe and between records, and give up soon after it is set.
#pragma once

#include <atomic>

namespace agim {

class ScopedReadCancel {
 public:
  explicit ScopedReadCancel(const std::atomic<bool>& cancel);
  ~ScopedReadCancel();
  ScopedReadCancel(const ScopedReadCancel&) = delete;
  ScopedReadCancel& operator=(const ScopedReadCancel&) = delete;

 private:
  const std::atomic<bool>* saved_;
};

// True when a read on this thread was asked to stop.
bool Read_Cancelled();

}  // namespace agim
