#include "morph/ModelLoader.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <exception>
#include <new>

#include "model/ReadCancel.h"

namespace agim {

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
  if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t count = std::min<std::size_t>(workers, files_.size());
  running_ = static_cast<unsigned>(count);
  threads_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this, background] { Work(background); });
}

ModelLoader::~ModelLoader() {
  Cancel();
  for (std::thread& t : threads_) t.join();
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
      // A cancel (or the loader's end) stops the file under way too, within a window's read.
      const ScopedReadCancel stop(cancelled_);
      prepared = Prepare_Model_File(files_[i]);
    } catch (const std::exception& e) {
      prepared = PreparedModel{};
      prepared.file = files_[i];
      prepared.model = std::make_unique<AGIM>();
      const bool memory = dynamic_cast<const std::bad_alloc*>(&e) != nullptr;
      prepared.model->load_error = files_[i] + ": not loaded (" +
                                   (memory ? std::string("not enough memory") : std::string(e.what())) + ")";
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
