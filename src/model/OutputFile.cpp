/*
 * Writes each output file under an exclusively created temporary name beside its final name, and
 * renames it into place only after flushing, syncing and closing, so a failure leaves the final
 * name untouched. Every temporary name is also copied into a fixed table of 64 atomic slots, which
 * the SIGINT/SIGTERM handler walks to unlink and report each file before exiting. Open lists the
 * name before creating the file. Finish flushes, syncs and closes; Commit renames and unlists;
 * Abandon, also run by the destructor, closes, unlinks and unlists. Commit_Together finishes a
 * whole group before renaming any of it.
 */
#include "model/OutputFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace agim {
namespace {

// The unfinished files' temporary names, each a malloc'd copy, for a signal handler to read.
constexpr int kSlots = 64;
// A null slot is free. Compare-exchange claims a slot and exchange releases it, so the handler can
// read slots with plain loads and no lock.
std::atomic<char*> g_unfinished[kSlots];

// Program name for the interrupt handler's line.
const char* g_program = "";

// Loops because write may take fewer bytes than asked. It retries on EINTR and gives up quietly on
// any other error or a zero-byte write; it makes only async-signal-safe calls, because the handler
// uses it.
void write_text(int fd, const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(fd, text, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

// The exit status is 128 plus the signal, for example SIGINT (2) gives 130. It calls _exit, so no
// atexit handlers or stdio flushing run inside the handler.
extern "C" void remove_unfinished_and_exit(int sig) {
  write_text(STDERR_FILENO, g_program);
  write_text(STDERR_FILENO, sig == SIGINT ? ": interrupted (SIGINT)" : ": terminated (SIGTERM)");
  Remove_Unfinished_Files(STDERR_FILENO, "; ");
  write_text(STDERR_FILENO, "\n");
  _exit(128 + sig);
}

}  // namespace

// The copy is made here, outside any handler, so the handler never allocates. Returns -1 when
// malloc fails or all 64 slots are taken.
int List_Unfinished_File(const std::string& path) {
  char* copy = static_cast<char*>(std::malloc(path.size() + 1));
  if (copy == nullptr) return -1;
  std::memcpy(copy, path.c_str(), path.size() + 1);
  for (int i = 0; i < kSlots; ++i) {
    char* empty = nullptr;
    if (g_unfinished[i].compare_exchange_strong(empty, copy)) return i;
  }
  std::free(copy);
  return -1;
}

void Unlist_Unfinished_File(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  // The pointer leaves the slot before it is freed, so the handler never reads a freed string. A
  // slot of -1 is ignored.
  std::free(g_unfinished[slot].exchange(nullptr));
}

// Only reads the slots and never releases them. The prefix goes before the first report, so with
// prefix "; " the handler's line reads "prog: interrupted (SIGINT); removed the unfinished file
// x.partial".
void Remove_Unfinished_Files(int fd, const char* prefix) {
  bool first = true;
  for (int i = 0; i < kSlots; ++i) {
    const char* path = g_unfinished[i].load();
    if (path == nullptr) continue;
    ::unlink(path);
    write_text(fd, first ? prefix : "; ");
    write_text(fd, "removed the unfinished file ");
    write_text(fd, path);
    first = false;
  }
}

void Remove_Unfinished_Files_On_Interrupt(const char* program) {
  g_program = program ? program : "";
  struct sigaction action {};
  action.sa_handler = remove_unfinished_and_exit;
  sigemptyset(&action.sa_mask);
  // Both signals are blocked while the handler runs, so a second SIGINT or SIGTERM cannot re-enter
  // it halfway through.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  // A signal the program was started with ignored (SIGINT of a background job) stays ignored.
  for (const int sig : {SIGINT, SIGTERM}) {
    struct sigaction previous {};
    if (sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
}

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const std::string& path, std::string* error) {
  // Drops any file still pending from an earlier Open before reusing this object.
  Abandon();
  path_ = path;
  // A folder of that name would only refuse the rename once everything was written.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    if (error) *error = path + ": is a folder, not a file";
    return false;
  }
  // A name of our own beside the final one: PATH.XXXXXX.partial, created exclusively.
  static std::atomic<unsigned> serial{0};
  // The seed mixes the clock with the pid, and the serial grows with each attempt, so retries get
  // different tags even within one clock tick.
  const unsigned long long seed =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<unsigned long long>(::getpid()) << 20);
  int fd = -1;
  int why = 0;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned long long x = seed + 0x9E3779B97F4A7C15ull * (serial.fetch_add(1) + 1);
    char tag[7];
    for (int i = 0; i < 6; ++i) {
      // Takes six base-36 digits from the low end of x.
      tag[i] = kDigits[x % 36];
      x /= 36;
    }
    tag[6] = '\0';
    temp_path_ = path + "." + tag + ".partial";
    slot_ = List_Unfinished_File(temp_path_);  // listed before it exists: no moment unlisted
    fd = ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Saved at once, because Unlist_Unfinished_File calls free, which may change errno.
    why = errno;
    if (fd < 0) {
      Unlist_Unfinished_File(slot_);
      slot_ = -1;
      // A clash with an existing name tries a new tag, up to 100 times; any other error stops at
      // once.
      if (why != EEXIST) break;
    }
  }
  if (fd < 0) {
    temp_path_.clear();
    if (error) *error = path + ": cannot open for writing: " + std::strerror(why);
    return false;
  }
  stream_ = ::fdopen(fd, "wb");
  if (stream_ == nullptr) {
    why = errno;
    ::close(fd);
    // stream_ is still null here, so Abandon only unlinks the created file and releases its slot.
    Abandon();
    if (error) *error = path + ": cannot open for writing: " + std::strerror(why);
    return false;
  }
  return true;
}

bool OutputFile::Finish(std::string* error) {
  if (stream_ == nullptr) {
    if (error) *error = path_ + ": no file is open for writing";
    return false;
  }
  int why = 0;
  // A stream error that left errno at 0 is reported as EIO.
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) why = errno != 0 ? errno : EIO;
  // Tolerates EINVAL and EROFS, which fsync returns for files that cannot be synced.
  if (why == 0 && ::fsync(::fileno(stream_)) != 0 && errno != EINVAL && errno != EROFS) why = errno;
  const int closed = std::fclose(stream_);
  // Cleared even when fclose fails, so Abandon never closes the stream a second time.
  stream_ = nullptr;
  if (why == 0 && closed != 0) why = errno;
  if (why != 0) {
    Abandon();
    if (error) *error = path_ + ": cannot write: " + std::strerror(why);
    return false;
  }
  return true;
}

bool OutputFile::Commit(std::string* error) {
  // After a separate Finish, stream_ is null but temp_path_ is still set, and only the rename
  // remains.
  if (stream_ == nullptr && temp_path_.empty()) {
    if (error) *error = path_ + ": no file is open for writing";
    return false;
  }
  if (stream_ != nullptr && !Finish(error)) return false;
  if (::rename(temp_path_.c_str(), path_.c_str()) != 0) {
    const int why = errno;
    Abandon();
    if (error) *error = path_ + ": cannot write: " + std::strerror(why);
    return false;
  }
  Unlist_Unfinished_File(slot_);
  slot_ = -1;
  temp_path_.clear();
  return true;
}

bool Commit_Together(std::initializer_list<OutputFile*> files, std::string* error) {
  auto abandon_all = [&] {
    for (OutputFile* f : files)
      if (f != nullptr) f->Abandon();
  };
  // All files are finished before any rename, so a write failure changes no final name.
  for (OutputFile* f : files) {
    if (f == nullptr || !f->Is_Open()) continue;
    if (!f->Finish(error)) {
      abandon_all();
      return false;
    }
  }
  for (OutputFile* f : files) {
    if (f == nullptr || !f->Is_Pending()) continue;
    if (!f->Commit(error)) {
      abandon_all();
      return false;
    }
  }
  return true;
}

void OutputFile::Abandon() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temp_path_.empty()) {
    ::unlink(temp_path_.c_str());
    temp_path_.clear();
  }
  Unlist_Unfinished_File(slot_);
  slot_ = -1;
}

}  // namespace agim
