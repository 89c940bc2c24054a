// ModelLoader: opens a list of model files off the caller's thread. Worker threads (at most
// one per core) read each file, prepare its zipper data and build its strips; the caller takes
// the prepared models back in the list's order and uploads them on its own (GL) thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/AGIM.h"
#include "model/Log.h"

namespace agim {

// One file, read and prepared but not uploaded, with the console lines its reading and
// preparation reported (held back so the lines of every file come out in the list's order).
struct PreparedModel {
  std::string file;
  std::unique_ptr<AGIM> model;  // no patches when the file was rejected (load_error says why)
  std::vector<std::pair<LogLevel, std::string>> lines;

  // Hands the held-back lines to the log, in the order they were reported.
  void Emit_Lines() const;
};

// The workers start at construction. Take_Ready hands the prepared models over in order; a
// model is handed over only once every file before it is. Cancel stops the workers taking new
// files; the destructor cancels and waits for the files under way.
class ModelLoader {
 public:
  // `workers` 0 means one per core; never more workers than files. Background workers run at
  // a lower scheduling priority than the thread that made the loader, so a window thread
  // keeps its share of the cores while they work.
  explicit ModelLoader(std::vector<std::string> files, unsigned workers = 0, bool background = false);
  ~ModelLoader();
  ModelLoader(const ModelLoader&) = delete;
  ModelLoader& operator=(const ModelLoader&) = delete;

  std::size_t Total() const { return files_.size(); }
  std::size_t Prepared() const;  // files read and prepared so far, in any order
  std::size_t Taken() const;     // models handed over so far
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

  std::vector<std::string> files_;
  std::vector<PreparedModel> slots_;
  std::vector<char> ready_;  // per file: prepared and waiting in its slot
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
// console lines back as a worker does.
PreparedModel Prepare_Model_File(const std::string& file);

}  // namespace agim
