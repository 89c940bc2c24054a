#include "morph/ModelLoader.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <new>

#include "model/ReadCancel.h"

namespace agim {

void PreparedModel::Emit_Lines() const {
  for (const auto& [level, line] : lines) Log_Line(level, line);
}

PreparedModel Read_Model_File(const std::string& file) {
  PreparedModel out;
  out.file = file;
  out.model = std::make_unique<AGIM>();
  ScopedLineCapture capture(out.lines);
  out.model->Read_AGIM_File(file.c_str());
  return out;
}

void Finish_Model(PreparedModel& prepared, const ModelLayout* layout) {
  ScopedLineCapture capture(prepared.lines);
  AGIM& model = *prepared.model;
  if (layout != nullptr && model.element_count > 0 && !Has_Layout(model, *layout)) {
    AGIM resampled;
    if (Resample_To_Layout(model, *layout, resampled) != LayoutMatch::Unrelated) {
      prepared.resampled_from = Describe_Layout(model);
      resampled.load_file_opened = model.load_file_opened;
      model = std::move(resampled);
    }
  }
  // The steps of a load before the upload; a rejected file goes through them with no patches,
  // as it does in a load on one thread.
  model.Prepare_Zipper_Data();
  model.Build_Strip_Buffers();
  // What the adaptive drawing chooses levels by, measured here rather than on the window's
  // thread.
  model.patch_metrics = agim::Measure_Patches(model);
}

PreparedModel Prepare_Model_File(const std::string& file, const ModelLayout* layout) {
  PreparedModel out = Read_Model_File(file);
  Finish_Model(out, layout);
  return out;
}

namespace {

// A file that could not be prepared (memory ran out, or the load was cancelled while it was
// read) takes its place as a rejected one.
PreparedModel rejected_file(const std::string& file, const std::exception& e) {
  PreparedModel out;
  out.file = file;
  out.model = std::make_unique<AGIM>();
  const bool memory = dynamic_cast<const std::bad_alloc*>(&e) != nullptr;
  out.model->load_error =
      file + ": not loaded (" + (memory ? std::string("not enough memory") : std::string(e.what())) + ")";
  out.lines.emplace_back(LogLevel::Error, out.model->load_error);
  return out;
}

}  // namespace

ModelLoader::ModelLoader(std::vector<std::string> files, unsigned workers, bool background,
                         std::optional<OneLayout> one_layout)
    : files_(std::move(files)),
      slots_(files_.size()),
      ready_(files_.size(), 0),
      one_layout_(one_layout.has_value()),
      read_(files_.size(), 0),
      read_layouts_(files_.size()) {
  file_bytes_.reserve(files_.size());
  for (const std::string& file : files_) {
    struct stat info {};
    const bool regular = ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    file_bytes_.push_back(regular ? static_cast<std::uint64_t>(info.st_size) : 0);
    total_bytes_ += file_bytes_.back();
  }
  bytes_read_ = std::make_unique<std::atomic<std::uint64_t>[]>(files_.size());
  if (one_layout && one_layout->first != nullptr && one_layout->first->element_count > 0)
    reference_ = std::make_shared<const ModelLayout>(Layout_Of(*one_layout->first));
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
    // Preparing does not throw for a bad file; an exhausted memory does, and then the file
    // takes its place as a rejected one.
    PreparedModel prepared;
    try {
      // A cancel (or the loader's end) stops the file under way too, within a window's read.
      const ScopedReadCancel stop(cancelled_, &bytes_read_[i]);
      prepared = Read_Model_File(files_[i]);
    } catch (const std::exception& e) {
      prepared = rejected_file(files_[i], e);
    }
    const std::shared_ptr<const ModelLayout> layout = Note_Read(i, *prepared.model);
    try {
      Finish_Model(prepared, layout.get());
    } catch (const std::exception& e) {
      prepared = rejected_file(files_[i], e);
    }
    // Prepared: the whole file counts, however much of it a rejected read got through.
    bytes_read_[i].store(std::max(bytes_read_[i].load(), file_bytes_[i]));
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

std::shared_ptr<const ModelLayout> ModelLoader::Note_Read(std::size_t i, const AGIM& model) {
  if (!one_layout_) return nullptr;
  const bool has_patches = model.element_count > 0;
  std::unique_lock<std::mutex> lock(mutex_);
  const bool known = reference_ != nullptr;
  lock.unlock();
  // While the reference is unknown, this file may be it: its layout is taken off the lock.
  std::shared_ptr<const ModelLayout> own;
  // (Should memory run out for it, the files after it keep their own layouts.)
  try {
    if (has_patches && !known) own = std::make_shared<const ModelLayout>(Layout_Of(model));
  } catch (const std::bad_alloc&) {
    own.reset();
  }
  lock.lock();
  read_[i] = has_patches ? 2 : 1;
  read_layouts_[i] = std::move(own);
  // The first file with patches, once every file before it is read, gives the layout.
  for (; read_prefix_ < read_.size() && read_[read_prefix_] != 0; ++read_prefix_) {
    if (reference_ == nullptr && read_[read_prefix_] == 2) {
      reference_ = read_layouts_[read_prefix_];
      reference_file_ = read_prefix_;
    }
    read_layouts_[read_prefix_].reset();
  }
  changed_.notify_all();
  if (!has_patches) return nullptr;
  // Every file before this one was claimed before it and is read without waiting, so the wait
  // ends.
  const std::size_t given = static_cast<std::size_t>(-1);  // the reference came with the loader
  changed_.wait(lock, [&] {
    return (reference_ != nullptr && (reference_file_ == given || reference_file_ <= i)) || read_prefix_ > i;
  });
  if (reference_ == nullptr || reference_file_ == i) return nullptr;
  return reference_;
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

std::uint64_t ModelLoader::Bytes_Done() const {
  // A file may have grown since it was measured: no file counts for more than its size.
  std::uint64_t done = 0;
  for (std::size_t i = 0; i < files_.size(); ++i) done += std::min(bytes_read_[i].load(), file_bytes_[i]);
  return done;
}

}  // namespace agim
