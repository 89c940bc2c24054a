#include "morph/ModelLoader.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <exception>

namespace agim {
namespace {

// Lines reported on a thread that is preparing a model go to that model's list; every other
// thread's lines go on to the sink that was in place. The capturing sink is installed while
// any loader lives.
thread_local std::vector<std::pair<LogLevel, std::string>>* t_capture = nullptr;

std::mutex& capture_mutex() {
  static std::mutex m;
  return m;
}
int capture_users = 0;
LogSink capture_previous;

void write_default(LogLevel level, std::string_view line) {
  std::FILE* out = level == LogLevel::Error ? stderr : stdout;
  std::fwrite(line.data(), 1, line.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

void capture_begin() {
  std::lock_guard<std::mutex> lock(capture_mutex());
  if (capture_users++ > 0) return;
  // The sink runs under the log's own lock, so the previous sink is called one line at a time.
  LogSink previous = Set_Log_Sink({});
  capture_previous = previous;
  Set_Log_Sink([previous = std::move(previous)](LogLevel level, std::string_view line) {
    if (t_capture != nullptr)
      t_capture->emplace_back(level, std::string(line));
    else if (previous)
      previous(level, line);
    else
      write_default(level, line);
  });
}

void capture_end() {
  std::lock_guard<std::mutex> lock(capture_mutex());
  if (--capture_users > 0) return;
  Set_Log_Sink(std::move(capture_previous));
  capture_previous = nullptr;
}

}  // namespace

ScopedLineCapture::ScopedLineCapture(std::vector<std::pair<LogLevel, std::string>>& lines)
    : saved_(t_capture) {
  capture_begin();
  t_capture = &lines;
}

ScopedLineCapture::~ScopedLineCapture() {
  t_capture = saved_;
  capture_end();
}

void PreparedModel::Emit_Lines() const {
  for (const auto& [level, line] : lines) Log_Line(level, line);
}

PreparedModel Prepare_Model_File(const std::string& file) {
  PreparedModel out;
  out.file = file;
  out.model = std::make_unique<AGIM>();
  ScopedLineCapture capture(out.lines);
  // The steps of a load before the upload; a rejected file goes through them with no patches,
  // as it does in a load on one thread.
  out.model->Read_AGIM_File(file.c_str());
  out.model->Prepare_Zipper_Data();
  out.model->Build_Strip_Buffers();
  // What the adaptive drawing chooses levels by, measured here rather than on the window's
  // thread.
  out.model->patch_metrics = agim::Measure_Patches(*out.model);
  return out;
}

ModelLoader::ModelLoader(std::vector<std::string> files, unsigned workers, bool background)
    : files_(std::move(files)), slots_(files_.size()), ready_(files_.size(), 0) {
  capture_begin();
  if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t count = std::min<std::size_t>(workers, files_.size());
  running_ = static_cast<unsigned>(count);
  threads_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this, background] { Work(background); });
}

ModelLoader::~ModelLoader() {
  Cancel();
  for (std::thread& t : threads_) t.join();
  capture_end();
}

void ModelLoader::Work(bool background) {
#if defined(__linux__)
  // A thread's nice value is its own on Linux; failing to lower it only costs responsiveness.
  if (background) (void)setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#else
  (void)background;
#endif
  for (;;) {
    if (cancelled_.load()) break;
    const std::size_t i = next_.fetch_add(1);
    if (i >= files_.size()) break;
    // Prepare_Model_File does not throw for a bad file; an exhausted memory does, and then
    // the file takes its place as a rejected one.
    PreparedModel prepared;
    try {
      prepared = Prepare_Model_File(files_[i]);
    } catch (const std::exception& e) {
      prepared = PreparedModel{};
      prepared.file = files_[i];
      prepared.model = std::make_unique<AGIM>();
      prepared.model->load_error = files_[i] + ": not loaded (" + e.what() + ")";
      prepared.lines.emplace_back(LogLevel::Error, prepared.model->load_error);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    slots_[i] = std::move(prepared);
    ready_[i] = 1;
    ++prepared_;
    changed_.notify_all();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  --running_;
  changed_.notify_all();
}

std::size_t ModelLoader::Prepared() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return prepared_;
}

std::size_t ModelLoader::Taken() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return taken_;
}

bool ModelLoader::Workers_Done() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_ == 0;
}

std::vector<PreparedModel> ModelLoader::Take_Locked() {
  std::vector<PreparedModel> out;
  while (taken_ < slots_.size() && ready_[taken_]) {
    out.push_back(std::move(slots_[taken_]));
    ready_[taken_] = 0;
    ++taken_;
  }
  return out;
}

std::vector<PreparedModel> ModelLoader::Take_Ready() {
  std::lock_guard<std::mutex> lock(mutex_);
  return Take_Locked();
}

std::vector<PreparedModel> ModelLoader::Wait_Ready() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return taken_ >= slots_.size() || ready_[taken_] || running_ == 0; });
  return Take_Locked();
}

void ModelLoader::Cancel() { cancelled_.store(true); }

}  // namespace agim
