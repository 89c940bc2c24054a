// Stopping a model read under way from another thread, and following it: while a
// ScopedReadCancel lives, the reads on its thread (Read_AGIM_File, Read_AGIM_Text) look at the
// flag between windows of the file, while they wait on a pipe and between records, and give up
// soon after it is set; given a counter, they add to it every block of bytes they read from a
// file or pipe, as they read it.
#pragma once

#include <atomic>
#include <cstdint>

namespace agim {

class ScopedReadCancel {
 public:
  explicit ScopedReadCancel(const std::atomic<bool>& cancel,
                            std::atomic<std::uint64_t>* bytes_read = nullptr);
  ~ScopedReadCancel();
  ScopedReadCancel(const ScopedReadCancel&) = delete;
  ScopedReadCancel& operator=(const ScopedReadCancel&) = delete;

 private:
  const std::atomic<bool>* saved_;
  std::atomic<std::uint64_t>* saved_bytes_;
};

// True when a read on this thread was asked to stop.
bool Read_Cancelled();
// Adds `bytes` to the counter of the reads on this thread, when one is set.
void Note_Bytes_Read(std::uint64_t bytes);

}  // namespace agim
