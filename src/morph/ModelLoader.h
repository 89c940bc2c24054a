// ModelLoader: opens a list of model files off the caller's thread. Worker threads (at most
// one per core) read each file, bring it to the sequence's patch layout when asked, prepare
// its zipper data and build its strips; the caller takes the prepared models back in the
// list's order and uploads them on its own (GL) thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/AGIM.h"
#include "model/LayoutResample.h"
#include "model/Log.h"

namespace agim {

// One file, read and prepared but not uploaded, with the console lines its reading and
// preparation reported (held back so the lines of every file come out in the list's order).
struct PreparedModel {
  std::string file;
  std::unique_ptr<AGIM> model;  // no patches when the file was rejected (load_error says why)
  std::vector<std::pair<LogLevel, std::string>> lines;
  // When the model was brought to the sequence's layout: the layout its file holds (for
  // example "384 patches at level 8"); empty when it kept its own.
  std::string resampled_from;

  // Hands the held-back lines to the log, in the order they were reported.
  void Emit_Lines() const;
};

// Asks a loader to bring every model to one patch layout, so that the sequence morphs patch for
// patch: the layout of `first`, the first model with patches of the sequence the files join
// (only read while the loader is made), or without one that of the first file with patches.
// A model whose layout does not relate to it keeps its own (Resample_To_Layout).
struct OneLayout {
  const AGIM* first = nullptr;
};

// The workers start at construction. Take_Ready hands the prepared models over in order; a
// model is handed over only once every file before it is. Cancel stops the workers taking new
// files; the destructor cancels and waits for the files under way.
class ModelLoader {
 public:
  // `workers` 0 means one per core; never more workers than files. Background workers run at
  // a lower scheduling priority than the thread that made the loader, so a window thread
  // keeps its share of the cores while they work.
  explicit ModelLoader(std::vector<std::string> files, unsigned workers = 0, bool background = false,
                       std::optional<OneLayout> one_layout = std::nullopt);
  ~ModelLoader();
  ModelLoader(const ModelLoader&) = delete;
  ModelLoader& operator=(const ModelLoader&) = delete;

  std::size_t Total() const { return files_.size(); }
  std::size_t Prepared() const;  // files read and prepared so far, in any order
  std::size_t Taken() const;     // models handed over so far
  // Progress in bytes: the files' sizes when the loader was made (0 for a file that is not a
  // regular one: a pipe, a missing file), and how much of them is done: the bytes read of each
  // file under way, the whole size of each file prepared.
  std::uint64_t Total_Bytes() const { return total_bytes_; }
  std::uint64_t File_Bytes(std::size_t i) const { return file_bytes_.at(i); }
  std::uint64_t Bytes_Done() const;
  unsigned Workers() const { return static_cast<unsigned>(threads_.size()); }

  // The prepared models from the first not yet taken up to (not including) the first still
  // under way, in the list's order. Never blocks.
  std::vector<PreparedModel> Take_Ready();
  // Blocks until the next model in order is prepared (or the load was cancelled), then takes
  // the ready ones as Take_Ready does.
  std::vector<PreparedModel> Wait_Ready();
  bool All_Taken() const { return Taken() == Total(); }

  // No new file is started and the reads under way stop (their files come back rejected,
  // "reading cancelled"); models prepared before are still handed over.
  void Cancel();
  bool Cancelled() const { return cancelled_.load(); }
  bool Workers_Done() const;  // every worker has returned

 private:
  void Work(bool background);
  std::vector<PreparedModel> Take_Locked();
  // Records that file i is read, and waits until the layout it is brought to is known: the
  // reference layout, or null when it has no patches, is the reference itself, or no layout
  // is asked for.
  std::shared_ptr<const ModelLayout> Note_Read(std::size_t i, const AGIM& model);

  std::vector<std::string> files_;
  std::vector<std::uint64_t> file_bytes_;
  std::uint64_t total_bytes_ = 0;
  std::unique_ptr<std::atomic<std::uint64_t>[]> bytes_read_;  // per file, as its reads report
  std::vector<PreparedModel> slots_;
  std::vector<char> ready_;  // per file: prepared and waiting in its slot
  // One layout: the layout models are brought to once known (with the file it came from, or
  // none when given), each file's read state (0 under way, 1 no patches, 2 patches) with the
  // layout of those read while the reference is unknown, and how many leading files are read.
  bool one_layout_ = false;
  std::shared_ptr<const ModelLayout> reference_;
  std::size_t reference_file_ = static_cast<std::size_t>(-1);
  std::vector<char> read_;
  std::vector<std::shared_ptr<const ModelLayout>> read_layouts_;
  std::size_t read_prefix_ = 0;
  std::size_t taken_ = 0;
  std::size_t prepared_ = 0;
  unsigned running_ = 0;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> cancelled_{false};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread> threads_;
};

// Reads, prepares and builds the strips of one file on the calling thread, holding its
// console lines back as a worker does; with a layout, as a loader asked for one layout does.
PreparedModel Prepare_Model_File(const std::string& file, const ModelLayout* layout = nullptr);

// The reading half of Prepare_Model_File, and the rest: a model with patches whose layout
// differs from `layout` (when given) and relates to it is resampled to it (resampled_from then
// names the file's own), then zipper data and strips are prepared. Lines go to the model's.
PreparedModel Read_Model_File(const std::string& file);
void Finish_Model(PreparedModel& prepared, const ModelLayout* layout);

}  // namespace agim
