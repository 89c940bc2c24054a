/*
 * Writes a buffer to a path whole: the bytes go into a new, uniquely named temporary file in the
 * same folder, which is flushed, closed and then renamed over the target. Any failure after the
 * temporary is created removes it, and every failure is reported through one message naming the
 * path.
 */
#include "gltf/WholeFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace agim {

bool Write_Whole_File(const std::string& path, const void* data, std::size_t size, std::string* error) {
  auto fail = [&](const std::string& what, int code) {
    if (error) *error = path + ": " + what + (code != 0 ? std::string(": ") + std::strerror(code) : "");
    return false;
  };
  if (path.empty()) return fail("no file name", 0);
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return fail("is a folder, not a file", 0);
  // A name of our own beside the target (same folder, so the rename stays on one file system),
  // made with the rights a new file gets.
  static std::atomic<unsigned> serial{0};
  std::string temp;
  int fd = -1;
  // Up to 16 names are tried. O_EXCL makes a name that is already taken fail with EEXIST, which
  // moves on to the next serial; any other error stops at once.
  for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
    temp = path + ".partial-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return fail("cannot be written", errno);
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  int code = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A zero return is counted as EIO, so the loop cannot spin without progress.
    if (n <= 0) {
      code = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (code == 0 && ::fsync(fd) != 0) code = errno;
  if (::close(fd) != 0 && code == 0) code = errno;
  // The rename runs only after write, fsync and close all succeeded, so the target is only ever
  // replaced by the complete bytes.
  if (code == 0 && std::rename(temp.c_str(), path.c_str()) != 0) code = errno;
  if (code != 0) {
    std::remove(temp.c_str());
    return fail("cannot be written", code);
  }
  return true;
}

}  // namespace agim
