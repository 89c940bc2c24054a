// The model file reader: the patch count, then per patch 11 ints (id, level, storage level,
// four neighbour ids, four direction codes), 6 x N x N floats and one separator character.
// Everything is checked; a file is taken whole or rejected whole with one clear error line.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "model/AGIM.h"
#include "model/Level.h"
#include "model/Log.h"
#include "model/ModelTokenScanner.h"
#include "model/ReadCancel.h"

namespace agim {
namespace {
// The cancel flag and the byte counter of the reads on this thread, when set.
thread_local const std::atomic<bool>* t_read_cancel = nullptr;
thread_local std::atomic<std::uint64_t>* t_bytes_read = nullptr;
}  // namespace

ScopedReadCancel::ScopedReadCancel(const std::atomic<bool>& cancel, std::atomic<std::uint64_t>* bytes_read)
    : saved_(t_read_cancel), saved_bytes_(t_bytes_read) {
  t_read_cancel = &cancel;
  t_bytes_read = bytes_read;
}

ScopedReadCancel::~ScopedReadCancel() {
  t_read_cancel = saved_;
  t_bytes_read = saved_bytes_;
}

void Note_Bytes_Read(std::uint64_t bytes) {
  if (t_bytes_read != nullptr) t_bytes_read->fetch_add(bytes, std::memory_order_relaxed);
}

bool Read_Cancelled() { return t_read_cancel != nullptr && t_read_cancel->load(std::memory_order_relaxed); }

}  // namespace agim

namespace {

using agim::ModelTokenScanner;
using agim::TokenStatus;

// The fewest bytes one patch record can take: 35 numbers of one character each, blanks
// between them, and a one-byte separator that may touch the numbers on either side.
constexpr std::size_t kMinRecordBytes = 70;
// The fewest bytes a float sample can take inside a record: one character and a blank.
constexpr std::size_t kMinSampleBytes = 2;

// Leaves `model` as an unreadable file does (no patches) and hands `message` to the log;
// `place`, when given, is where in the text the message points.
void reject(AGIM& model, std::string message, const agim::TextPlace* place = nullptr) {
  model.element_count = 0;
  model.elements = std::vector<AGIM_element>();
  // Buffers of an earlier upload describe patches that are gone.
  model.buffer_owner.reset();
  model.vertex_buffer_ids.clear();
  model.normal_buffer_ids.clear();
  model.buffer_vertex_counts.clear();
  model.lod_reference = -2.0f;
  model.load_error = std::move(message);
  model.load_error_line = place ? place->line : 0;
  model.load_error_column = place ? place->column : 0;
  agim::Log_Line(agim::LogLevel::Error, model.load_error);
}

// Parses one model text into temporaries; on failure `error` holds the one-line reason.
class RecordParser {
 public:
  // Parses the text `scan` reads; `source` names the text in messages.
  RecordParser(const agim::ModelTokenScanner& scan, const char* source) : scan_(scan), source_(source) {}

  // Reads the count and every record. False, with `error` set, when the text is rejected.
  // Patches are kept in reading order while the text is read, so memory grows only with what
  // the text really holds, and are put into the slots their ids name at the end.
  bool parse() {
    if (!read_count()) return false;
    try {
      record_of_id_.assign(static_cast<std::size_t>(count), -1);
      for (record_ = 0; record_ < count; ++record_) {
        id_ = -1;
        if (agim::Read_Cancelled()) {
          elements = std::vector<AGIM_element>();
          error = std::string(source_) + ": reading cancelled";
          return false;
        }
        if (!read_record()) return false;
      }
    } catch (const std::bad_alloc&) {
      elements = std::vector<AGIM_element>();
      error = where(scan_.place_of(scan_.token_start())) + "not enough memory to read the model";
      return false;
    }
    // Every id from 0 to count-1 was used exactly once: move each patch to its slot.
    for (std::size_t slot = 0; slot < elements.size(); ++slot) {
      while (elements[slot].element_id != static_cast<int>(slot)) {
        const std::size_t target = static_cast<std::size_t>(elements[slot].element_id);
        std::swap(elements[slot], elements[target]);
      }
    }
    return true;
  }

  int count = 0;                       // patch count read from the text
  std::vector<AGIM_element> elements;  // the patches, slot = id once parse() succeeded
  std::string error;                   // why the text was rejected
  bool error_has_place = false;        // whether `error` points at a place in the text:
  agim::TextPlace error_place;         // this one

 private:
  // Reads and bounds the patch count.
  bool read_count() {
    const char* at = nullptr;
    if (!read_int(count, "the patch count", -1, at)) return false;
    if (count < 0) return fail(at, "a patch count of 0 or more");
    const std::size_t fit = scan_.remaining() / kMinRecordBytes;
    if (static_cast<std::size_t>(count) > fit) {
      return fail(at, "a patch count the file can hold (" + std::to_string(fit) + " records at most in the " +
                          std::to_string(scan_.remaining()) + " bytes that follow)");
    }
    return true;
  }

  // Reads one record and appends its patch.
  bool read_record() {
    const char* at = nullptr;
    int id = 0;
    if (!read_int(id, "the patch id", -1, at)) return false;
    if (id < 0 || id >= count) return fail(at, "a patch id from 0 to " + std::to_string(count - 1));
    const int earlier = record_of_id_[static_cast<std::size_t>(id)];
    if (earlier >= 0) {
      return fail(at, "a patch id not used before (id " + std::to_string(id) + " is already used by record " +
                          std::to_string(earlier + 1) + ")");
    }
    record_of_id_[static_cast<std::size_t>(id)] = record_;
    id_ = id;
    AGIM_element& e = elements.emplace_back();
    e.element_id = id;

    if (!read_int(e.level, "the level", -1, at)) return false;
    if (e.level < 1 || e.level > agim::kMaxStorageLevel) {
      return fail(at, "a level from 1 to " + std::to_string(agim::kMaxStorageLevel));
    }
    e.base_level = e.level;
    scan_.pin(at);  // a level above the storage level is blamed on the level

    if (!read_int(e.max_level, "the storage level", -1, at)) return false;
    if (e.max_level < 1 || e.max_level > agim::kMaxStorageLevel) {
      return fail(at, "a storage level from 1 to " + std::to_string(agim::kMaxStorageLevel));
    }
    if (e.level > e.max_level) {
      return fail(scan_.pinned_place(), scan_.pinned_token(),
                  "a level no higher than the storage level " + std::to_string(e.max_level));
    }
    scan_.pin(nullptr);
    const int n = agim::grid_size_for_level(e.max_level);
    const std::size_t cells = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    // Check the text can hold the samples before allocating room for them.
    if (6 * cells * kMinSampleBytes > scan_.remaining()) {
      return fail(at, "a storage level whose " + std::to_string(6 * cells) + " samples fit in the " +
                          std::to_string(scan_.remaining()) + " bytes that follow");
    }
    try {
      e.position_grid.resize(n);
      e.normal_grid.resize(n);
    } catch (const std::bad_alloc&) {
      e.position_grid.clear();
      e.normal_grid.clear();
      return fail_memory(at, n);
    }

    for (int k = 0; k < 4; ++k) {
      if (!read_int(e.neighbour[k], "the neighbour id", k, at)) return false;
      if (e.neighbour[k] < 0 || e.neighbour[k] >= count) {
        return fail(at, side_field("a neighbour id", k) + " from 0 to " + std::to_string(count - 1));
      }
    }
    for (int k = 0; k < 4; ++k) {
      if (!read_int(e.side_orientation[k], "the direction code", k, at)) return false;
    }
    e.grid_size = agim::grid_size_for_level(e.level);

    Point* positions = e.position_grid.data();
    Point* normals = e.normal_grid.data();
    TokenStatus status = TokenStatus::kOk;
    // Every sample but the last value of the last one, whose token the separator may touch.
    for (std::size_t i = 0; i + 1 < cells; ++i) {
      Point& position = positions[i];
      Point& normal = normals[i];
      if ((status = scan_.read_float(position.x)) != TokenStatus::kOk) return bad_sample(status, i, 0, n);
      if ((status = scan_.read_float(position.y)) != TokenStatus::kOk) return bad_sample(status, i, 1, n);
      if ((status = scan_.read_float(position.z)) != TokenStatus::kOk) return bad_sample(status, i, 2, n);
      if ((status = scan_.read_float(normal.x)) != TokenStatus::kOk) return bad_sample(status, i, 3, n);
      if ((status = scan_.read_float(normal.y)) != TokenStatus::kOk) return bad_sample(status, i, 4, n);
      if ((status = scan_.read_float(normal.z)) != TokenStatus::kOk) return bad_sample(status, i, 5, n);
    }
    const std::size_t last = cells - 1;
    float* values[6] = {&positions[last].x, &positions[last].y, &positions[last].z,
                        &normals[last].x,   &normals[last].y,   &normals[last].z};
    for (int v = 0; v < 6; ++v) {
      if ((status = scan_.read_float(*values[v], v == 5)) != TokenStatus::kOk)
        return bad_sample(status, last, v, n);
    }
    return read_separator();
  }

  // Reports value `value` (0..5) of sample `cell` of an n x n record as unreadable.
  [[gnu::cold, gnu::noinline]] bool bad_sample(TokenStatus status, std::size_t cell, int value, int n) {
    const std::size_t side = static_cast<std::size_t>(n);
    std::string what = "a float sample (row " + std::to_string(cell / side) + ", column " +
                       std::to_string(cell % side) + ", value " + std::to_string(value + 1) + " of 6)";
    if (status == TokenStatus::kOutOfRange) what += " within the float range";
    if (status == TokenStatus::kTooLong) what += too_long_note();
    return fail(scan_.token_start(), what);
  }

  // Reads and discards the end-of-record separator.
  bool read_separator() {
    char separator = 0;
    if (scan_.read_char(separator) != TokenStatus::kOk)
      return fail(scan_.token_start(), "the end-of-record separator character");
    if (ModelTokenScanner::can_begin_number(separator)) {
      return fail(scan_.token_start(),
                  "the end-of-record separator character (one that cannot begin a number)",
                  "; the separator seems to be missing");
    }
    return true;
  }

  // Reads the int field `field` (of side `side` when that is 0..3); `at` receives where the
  // token begins. The message is only built when the read fails.
  bool read_int(int& out, const char* field, int side, const char*& at) {
    const TokenStatus status = scan_.read_int(out);
    at = scan_.token_start();
    if (status == TokenStatus::kOk) return true;
    std::string what = (side >= 0) ? side_field(field, side) : std::string(field);
    what += " (an int)";
    if (status == TokenStatus::kOutOfRange) what += " within the int range";
    if (status == TokenStatus::kTooLong) what += too_long_note();
    return fail(at, what);
  }

  static std::string too_long_note() {
    return " no longer than " + std::to_string(agim::kMaxTokenBytes) + " bytes";
  }

  // "<field> of side k".
  static std::string side_field(const char* field, int side) {
    return std::string(field) + " of side " + std::to_string(side);
  }

  // "<source>:<line>:<column>: record i of n (id k): " for a place in the text.
  // Records the place as the error's.
  std::string where(const agim::TextPlace& place) {
    error_has_place = true;
    error_place = place;
    std::string text = source_ + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) + ": ";
    if (record_ >= 0) {
      text += "record " + std::to_string(record_ + 1) + " of " + std::to_string(count);
      if (id_ >= 0) text += " (id " + std::to_string(id_) + ")";
      text += ": ";
    }
    return text;
  }

  // Records the message for a bad token at `at`: place, record, expectation and what is there.
  bool fail(const char* at, const std::string& expected, const char* note = "") {
    return fail(scan_.place_of(at), scan_.describe_token(at), expected, note);
  }
  bool fail(const agim::TextPlace& place, const std::string& token, const std::string& expected,
            const char* note = "") {
    error = where(place) + "expected " + expected + ", found " + token + note;
    return false;
  }

  // Records that the samples of the storage level at `at` (n a side) could not be allocated.
  bool fail_memory(const char* at, int n) {
    error = where(scan_.place_of(at)) + "not enough memory to read the model (storage level " +
            scan_.describe_token(at) + " needs two grids of " + std::to_string(n) + " x " +
            std::to_string(n) + " samples)";
    return false;
  }

  ModelTokenScanner scan_;         // the text
  std::string source_;             // the text's name in messages
  std::vector<int> record_of_id_;  // per id, the record that used it, or -1
  int record_ = -1;                // record being read (0-based), -1 before the first
  int id_ = -1;                    // id of the record being read, -1 until known
};

// Closes a file descriptor when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Frees a buffer from allocate_bytes.
struct FreeBytes {
  void operator()(char* bytes) const { std::free(bytes); }
};

// An owned, uninitialised byte buffer.
using ByteBuffer = std::unique_ptr<char, FreeBytes>;

// Allocates `size` uninitialised bytes (throws std::bad_alloc).
ByteBuffer allocate_bytes(std::size_t size) {
  void* bytes = std::malloc(size > 0 ? size : 1);
  if (bytes == nullptr) throw std::bad_alloc();
  return ByteBuffer(static_cast<char*>(bytes));
}

// The most a pipe may send: it has no size to check a patch count against before reading,
// so it is read whole, and no more than this.
constexpr std::size_t kMaxPipeBytes = std::size_t{1} << 30;
// How long a pipe may stay silent before the read gives up on it.
constexpr int kPipeSilenceMs = 10000;
// How long one wait for a pipe lasts before the read looks for a cancel again.
constexpr int kPollSliceMs = 100;

// Reads up to `size` bytes from `fd` into `into`, waiting at most kPipeSilenceMs for a pipe
// to offer data. Returns the bytes read (0 at the end), or -1 with `why` set.
ssize_t read_some(int fd, char* into, std::size_t size, bool wait_for_data, std::string& why) {
  while (true) {
    if (wait_for_data) {
      // Waits in slices of a tenth of a second, so that a cancelled read stops soon.
      int waited = 0;
      int ready = 0;
      while (true) {
        if (agim::Read_Cancelled()) {
          why = "reading cancelled";
          return -1;
        }
        pollfd request{fd, POLLIN, 0};
        ready = ::poll(&request, 1, kPollSliceMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready != 0) break;
        waited += kPollSliceMs;
        if (waited >= kPipeSilenceMs) break;
      }
      if (ready < 0) {
        why = std::strerror(errno);
        return -1;
      }
      if (ready == 0) {
        why = "no data arrived for " + std::to_string(kPipeSilenceMs / 1000) + " seconds";
        return -1;
      }
    }
    const ssize_t got = ::read(fd, into, size);
    if (got >= 0) {
      agim::Note_Bytes_Read(static_cast<std::uint64_t>(got));
      return got;
    }
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    why = std::strerror(errno);
    return -1;
  }
}

// The whole contents of a pipe, in one buffer left uninitialised beyond what was read.
struct FileBytes {
  ByteBuffer data;       // the bytes
  std::size_t size = 0;  // how many were read
};

// Reads a pipe to its end into `out`, at most kMaxPipeBytes; false with `why` set when reading
// fails or the pipe sends more.
bool read_whole_pipe(int fd, FileBytes& out, std::string& why) {
  std::size_t capacity = std::size_t{1} << 16;
  ByteBuffer data = allocate_bytes(capacity);
  std::size_t used = 0;
  while (true) {
    if (used == capacity) {
      if (capacity >= kMaxPipeBytes) {
        // The buffer holds the most a pipe may send: one byte more, and the pipe sends too much.
        char probe = 0;
        std::string failure;
        const ssize_t got = read_some(fd, &probe, 1, true, failure);
        if (got < 0) {
          why = "cannot read the model file: " + failure;
          return false;
        }
        if (got == 0) break;
        why =
            "cannot read the model file: a pipe may send at most " + std::to_string(kMaxPipeBytes) + " bytes";
        return false;
      }
      const std::size_t larger_capacity = std::min(capacity * 2, kMaxPipeBytes);
      ByteBuffer larger = allocate_bytes(larger_capacity);
      std::memcpy(larger.get(), data.get(), used);
      data = std::move(larger);
      capacity = larger_capacity;
    }
    std::string failure;
    const ssize_t got = read_some(fd, data.get() + used, capacity - used, true, failure);
    if (got < 0) {
      why = "cannot read the model file: " + failure;
      return false;
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  out.data = std::move(data);
  out.size = used;
  return true;
}

// Hands a regular file to the scanner in windows of about half a megabyte, read as they are
// needed into one reused buffer. A window ends just after its last whitespace byte, and the
// bytes after it open the next window, so no token is split; a run without whitespace longer
// than the buffer makes the buffer grow, up to kMaxWindowBytes. A longer run is handed over
// cut there, and the scanner rejects it as a token longer than any it takes.
class FileWindows final : public ModelTokenScanner::Source {
 public:
  // The largest the buffer grows: more than one token of the longest acceptable length.
  static constexpr std::size_t kMaxWindowBytes = 2 * agim::kMaxTokenBytes;

  // Reads `fd`, which stays owned by the caller.
  explicit FileWindows(int fd) : fd_(fd) {}

  // Moves the unhanded bytes to the front, reads on, and hands out up to the last whitespace.
  bool next(const char*& begin, const char*& end) override {
    if (failed_) return false;
    if (agim::Read_Cancelled()) {
      failed_ = true;
      why_ = "reading cancelled";
      return false;
    }
    if (!buffer_) buffer_ = allocate_bytes(capacity_);
    char* bytes = buffer_.get();
    const std::size_t kept = used_ - handed_;
    if (kept > 0 && handed_ > 0) std::memmove(bytes, bytes + handed_, kept);
    used_ = kept;
    handed_ = 0;
    std::size_t searched = 0;  // bytes already known to hold no whitespace
    while (true) {
      while (!at_end_ && used_ < capacity_) {
        const ssize_t got = read_some(fd_, bytes + used_, capacity_ - used_, false, why_);
        if (got < 0) {
          failed_ = true;
          return false;
        }
        if (got == 0) at_end_ = true;
        used_ += static_cast<std::size_t>(got);
      }
      std::size_t cut = used_;
      if (!at_end_) {
        while (cut > searched && !ModelTokenScanner::is_space(bytes[cut - 1])) --cut;
        if (cut == searched && capacity_ < kMaxWindowBytes) {
          // No whitespace yet: grow the buffer and read on.
          ByteBuffer larger = allocate_bytes(capacity_ * 2);
          std::memcpy(larger.get(), bytes, used_);
          buffer_ = std::move(larger);
          bytes = buffer_.get();
          capacity_ *= 2;
          searched = used_;
          continue;
        }
        if (cut == searched) cut = used_;  // one overlong token: hand it over cut short
      }
      begin = bytes;
      end = bytes + cut;
      handed_ = cut;
      return cut > 0;
    }
  }

  // True when reading the file failed; why() says why.
  bool failed() const { return failed_; }
  // The system's reason for a failed read.
  const std::string& why() const { return why_; }

 private:
  int fd_;                                       // the file being read
  ByteBuffer buffer_;                            // the window and the bytes read after it
  std::size_t capacity_ = std::size_t{1} << 19;  // size of buffer_
  std::size_t used_ = 0;                         // bytes of buffer_ holding file data
  std::size_t handed_ = 0;                       // bytes of buffer_ in the current window
  bool at_end_ = false;                          // the file has no more bytes
  bool failed_ = false;                          // a read failed
  std::string why_;                              // why it failed
};

// What kind of file `mode` describes, for the message that refuses it.
const char* kind_of_file(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

namespace {

// Moves a parsed model into `model`, or rejects it; writes lod_reference either way.
bool adopt(AGIM& model, RecordParser& parser, bool parsed) {
  if (!parsed) {
    reject(model, std::move(parser.error), parser.error_has_place ? &parser.error_place : nullptr);
    return false;
  }
  model.element_count = parser.count;
  model.elements = std::move(parser.elements);
  model.lod_reference = -2.0f;
  model.load_error.clear();
  model.load_error_line = model.load_error_column = 0;
  return true;
}

}  // namespace

bool AGIM::Read_AGIM_Text(const char* text, std::size_t length, const char* source_name) {
  Write_Load_Constants();
  // New samples: caches of the old ones no longer apply.
  serial.Renew();
  patch_metrics.clear();
  const char* source = (source_name != nullptr) ? source_name : "<model text>";
  if (text == nullptr && length != 0) {
    reject(*this, std::string(source) + ": no text to read");
    return false;
  }
  try {
    RecordParser parser(agim::ModelTokenScanner(text, length), source);
    const bool parsed = parser.parse();
    return adopt(*this, parser, parsed);
  } catch (const std::bad_alloc&) {
    reject(*this, std::string(source) + ":1:1: not enough memory to read the model");
    return false;
  }
}

bool AGIM::Read_AGIM_File(const char* filename) {
  Write_Load_Constants();
  serial.Renew();
  patch_metrics.clear();
  load_file_opened = false;
  if (filename == nullptr) {
    reject(*this, "<no file name>: cannot open the model file: no file name given");
    return false;
  }
  // Opened without waiting: a FIFO with no writer must not hold the caller forever.
  const FileDescriptor file(::open(filename, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) {
    reject(*this, std::string(filename) + ": cannot open the model file: " + std::strerror(errno));
    return false;
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    reject(*this, std::string(filename) + ": cannot read the model file: " + std::strerror(errno));
    return false;
  }
  load_file_opened = true;
  const bool regular = S_ISREG(info.st_mode);
  if (!regular && !S_ISFIFO(info.st_mode)) {
    // Devices never end (/dev/zero) or are not model text; directories hold no text.
    reject(*this, std::string(filename) + ": cannot read the model file: " + kind_of_file(info.st_mode) +
                      ", not a regular file or pipe");
    return false;
  }
  try {
    if (regular) {
      // Parsed window by window as it is read: no copy of the whole text.
      ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
      FileWindows windows(file.get());
      RecordParser parser(agim::ModelTokenScanner(windows, static_cast<std::size_t>(info.st_size)), filename);
      bool parsed = parser.parse();
      if (windows.failed()) {
        parser.error = std::string(filename) + ": cannot read the model file: " + windows.why();
        parser.error_has_place = false;
        parsed = false;
      }
      return adopt(*this, parser, parsed);
    }
    // A pipe has no size to plan with: it is read whole (with a cap), then parsed.
    FileBytes bytes;
    std::string why;
    if (!read_whole_pipe(file.get(), bytes, why)) {
      reject(*this, std::string(filename) + ": " + why);
      return false;
    }
    return Read_AGIM_Text(bytes.data.get(), bytes.size, filename);
  } catch (const std::bad_alloc&) {
    reject(*this, std::string(filename) + ":1:1: not enough memory to read the model");
    return false;
  }
}
