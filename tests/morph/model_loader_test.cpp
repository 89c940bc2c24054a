// The parallel loader without a window: models come back in the list's order whatever order
// the workers finish in, rejected files take their place, each file's console lines stay with
// it, cancel stops new work, and the result matches a load on one thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/ModelCompare.h"
#include "model/AGIM_Writer.h"
#include "model/Log.h"
#include "model/ReadCancel.h"
#include "morph/ModelLoader.h"
#include "shapes/SampleModels.h"

namespace {

using Lines = std::vector<std::pair<agim::LogLevel, std::string>>;

// "a7" for ('a', 7).
std::string tagged_line(char prefix, int i) {
  std::string s(1, prefix);
  s += std::to_string(i);
  return s;
}

// Sample models of different sizes (so workers finish out of order) written to files, with a
// missing file and a malformed one among them. Each test writes its own files (ctest runs the
// tests of this folder in parallel processes), once a process: no test changes them, and the
// ThreadSanitizer runs repeat the tests hundreds of times in one process.
std::vector<std::string> write_files() {
  const std::string dir = std::string(AGIM_TEST_TMP) + "/model_loader_" +
                          testing::UnitTest::GetInstance()->current_test_info()->name() + "_";
  static std::map<std::string, std::vector<std::string>> written;
  if (const auto it = written.find(dir); it != written.end()) return it->second;
  std::vector<std::string> files;
  const int levels[] = {6, 2, 5, 3, 2};
  for (int k = 0; k < 5; ++k) {
    agim::SampleLayout layout;
    layout.patches_per_edge = 1;
    layout.storage_level = levels[k];
    layout.level_spread = 1;
    AGIM model;
    agim::make_sample_model(agim::kAllSampleShapes[static_cast<std::size_t>(k)], layout, model);
    const std::string name = dir + std::to_string(k) + ".agim";
    std::string error;
    EXPECT_TRUE(agim::Write_AGIM_File(model, name.c_str(), &error)) << error;
    files.push_back(name);
  }
  const std::string garbage = dir + "garbage.agim";
  std::ofstream(garbage) << "2\n1 2 3 oops\n";
  files.insert(files.begin() + 1, dir + "missing.agim");
  files.insert(files.begin() + 4, garbage);
  if (!testing::Test::HasFailure()) written.emplace(dir, files);
  return files;
}

std::vector<agim::PreparedModel> take_all(agim::ModelLoader& loader) {
  std::vector<agim::PreparedModel> all;
  while (!loader.All_Taken()) {
    std::vector<agim::PreparedModel> ready = loader.Wait_Ready();
    for (auto& m : ready) all.push_back(std::move(m));
    if (ready.empty() && loader.Workers_Done()) break;
  }
  return all;
}

TEST(ModelLoader, ModelsComeBackInOrderAndMatchAOneThreadLoad) {
  const std::vector<std::string> files = write_files();
  Lines outside;
  agim::ScopedLogSink sink(
      [&](agim::LogLevel level, std::string_view line) { outside.emplace_back(level, std::string(line)); });
  agim::ModelLoader loader(files, 2);
  EXPECT_EQ(loader.Workers(), 2u);
  std::vector<agim::PreparedModel> all = take_all(loader);
  ASSERT_EQ(all.size(), files.size());
  EXPECT_EQ(loader.Prepared(), files.size());
  EXPECT_TRUE(outside.empty()) << "a worker's lines are held back with its file";

  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    EXPECT_EQ(all[i].file, files[i]);
    ASSERT_NE(all[i].model, nullptr);
    // The same steps on this thread give the same model, bit for bit.
    AGIM reference;
    reference.Read_AGIM_File(files[i].c_str());
    reference.Prepare_Zipper_Data();
    reference.Build_Strip_Buffers();
    EXPECT_EQ(all[i].model->element_count, reference.element_count);
    EXPECT_EQ(all[i].model->load_error, reference.load_error);
    agim::test::expect_same_model(*all[i].model, reference);
    for (const auto& [level, line] : all[i].lines)
      EXPECT_TRUE(level != agim::LogLevel::Error || line.find(files[i]) != std::string::npos) << line;
  }
  EXPECT_TRUE(all[1].model->elements.empty());
  EXPECT_FALSE(all[1].model->load_error.empty());
  EXPECT_FALSE(all[4].model->load_error.empty());

  // Emitted in order, every file's lines come out together, in the list's order.
  outside.clear();
  Lines expected;
  for (const auto& m : all) {
    m.Emit_Lines();
    expected.insert(expected.end(), m.lines.begin(), m.lines.end());
  }
  EXPECT_EQ(outside, expected);
}

TEST(ModelLoader, EachThreadKeepsItsOwnLines) {
  Lines outside;
  agim::ScopedLogSink sink(
      [&](agim::LogLevel level, std::string_view line) { outside.emplace_back(level, std::string(line)); });
  Lines a, b;
  std::thread ta([&] {
    agim::ScopedLineCapture capture(a);
    for (int i = 0; i < 200; ++i) agim::Log_Line(agim::LogLevel::Info, tagged_line('a', i));
  });
  std::thread tb([&] {
    agim::ScopedLineCapture capture(b);
    for (int i = 0; i < 200; ++i) agim::Log_Line(agim::LogLevel::Error, tagged_line('b', i));
  });
  agim::Log_Line(agim::LogLevel::Info, "main");
  ta.join();
  tb.join();
  ASSERT_EQ(a.size(), 200u);
  ASSERT_EQ(b.size(), 200u);
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(a[static_cast<std::size_t>(i)].second, tagged_line('a', i));
    EXPECT_EQ(b[static_cast<std::size_t>(i)].first, agim::LogLevel::Error);
  }
  EXPECT_EQ(outside, (Lines{{agim::LogLevel::Info, "main"}}));
  // Once no capture is left, the sink in place gets every line again.
  agim::Log_Line(agim::LogLevel::Info, "after");
  EXPECT_EQ(outside.size(), 2u);
}

// A sink that runs a hook whenever it is copied. A capture that swapped the sink in two steps
// (take the old one out, install a wrapper holding a copy of it) ran the hook between them.
struct HookedSink {
  int* reached;
  std::function<void()>* on_copy;
  HookedSink(int* r, std::function<void()>* hook) : reached(r), on_copy(hook) {}
  HookedSink(const HookedSink& other) : reached(other.reached), on_copy(other.on_copy) {
    if (*on_copy) (*on_copy)();
  }
  HookedSink(HookedSink&&) = default;
  void operator()(agim::LogLevel, std::string_view) { ++*reached; }
};

TEST(ModelLoader, AnotherThreadsLineReachesTheSinkWhileACaptureBegins) {
  int reached = 0;
  std::function<void()> hook;
  agim::ScopedLogSink sink(HookedSink(&reached, &hook));
  bool logged = false;
  auto log_elsewhere = [&] {
    std::thread([] { agim::Log_Line(agim::LogLevel::Info, "from another thread"); }).join();
    logged = true;
  };
  // The line is logged from inside a start when the start touches the sink at all, and right
  // after it otherwise: either way it belongs to the sink, not to the console.
  auto around = [&](auto&& start) {
    logged = false;
    hook = [&] {
      if (!logged) log_elsewhere();
    };
    start();
    hook = nullptr;
    if (!logged) log_elsewhere();
  };
  Lines captured;
  std::optional<agim::ScopedLineCapture> capture;
  around([&] { capture.emplace(captured); });
  std::optional<agim::ModelLoader> loader;
  around([&] { loader.emplace(std::vector<std::string>{}); });
  loader.reset();
  capture.reset();
  EXPECT_EQ(reached, 2);
  EXPECT_TRUE(captured.empty());
}

TEST(ModelLoader, CancelStopsTheReadUnderWay) {
  // A pipe that sends the start of a model and then nothing: without a cancel the read would
  // wait ten seconds for more. The writer's open returns once the worker has opened the pipe.
  const std::string fifo = std::string(AGIM_TEST_TMP) + "/model_loader_stalled.agim";
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  agim::ModelLoader loader({fifo}, 1);
  const int writer = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "2\n0 1 1", 7), 7);
  loader.Cancel();
  std::vector<agim::PreparedModel> ready = loader.Wait_Ready();
  ::close(writer);
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].model->element_count, 0);
  EXPECT_EQ(ready[0].model->load_error, fifo + ": cannot read the model file: reading cancelled");
  std::remove(fifo.c_str());

  // A regular file read with the flag already set stops before its first window.
  std::atomic<bool> cancel{true};
  const std::string path = write_files().front();
  AGIM model;
  {
    const agim::ScopedReadCancel stop(cancel);
    EXPECT_FALSE(model.Read_AGIM_File(path.c_str()));
  }
  EXPECT_EQ(model.load_error, path + ": cannot read the model file: reading cancelled");
  EXPECT_TRUE(model.Read_AGIM_File(path.c_str())) << model.load_error;  // the flag no longer applies
}

TEST(ModelLoader, ProgressCountsTheBytesOfTheFileUnderWay) {
  // A model sent through a pipe in two parts: the reader reports the first part while it
  // still waits for the second.
  AGIM source;
  agim::SampleLayout layout;
  layout.patches_per_edge = 1;
  layout.storage_level = 3;
  agim::make_sample_model(agim::kAllSampleShapes[0], layout, source);
  const std::string whole = std::string(AGIM_TEST_TMP) + "/model_loader_progress.agim";
  std::string error;
  ASSERT_TRUE(agim::Write_AGIM_File(source, whole.c_str(), &error)) << error;
  std::string text;
  {
    std::ifstream in(whole, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string fifo = std::string(AGIM_TEST_TMP) + "/model_loader_progress.fifo";
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> cancel{false};
  std::atomic<std::uint64_t> bytes{0};
  bool read = false;
  std::thread reader([&] {
    const agim::ScopedReadCancel watch(cancel, &bytes);
    AGIM model;
    read = model.Read_AGIM_File(fifo.c_str());
  });
  const int writer = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  const std::size_t half = text.size() / 2;
  ASSERT_EQ(::write(writer, text.data(), half), static_cast<ssize_t>(half));
  for (int waited = 0; bytes.load() < half && waited < 5000; waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(bytes.load(), half) << "the first half, reported before the rest was sent";
  const std::size_t rest = text.size() - half;
  ASSERT_EQ(::write(writer, text.data() + half, rest), static_cast<ssize_t>(rest));
  ::close(writer);
  reader.join();
  EXPECT_TRUE(read);
  EXPECT_EQ(bytes.load(), text.size());
  std::remove(fifo.c_str());

  // A loader counts in the files' sizes: a prepared file counts whole, rejected or not (the
  // malformed one stops reading early), a missing file counts nothing.
  const std::vector<std::string> files = write_files();
  agim::ModelLoader loader(files, 2);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    struct stat info {};
    const std::uint64_t size =
        ::stat(files[i].c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    EXPECT_EQ(loader.File_Bytes(i), size) << files[i];
    total += size;
  }
  EXPECT_EQ(loader.Total_Bytes(), total);
  EXPECT_LE(loader.Bytes_Done(), total);
  EXPECT_EQ(take_all(loader).size(), files.size());
  EXPECT_EQ(loader.Bytes_Done(), total);
}

TEST(ModelLoader, CancelStartsNoNewFileAndLeavesNothingBehind) {
  const std::vector<std::string> base = write_files();
  std::vector<std::string> files;
  for (int r = 0; r < 6; ++r) files.insert(files.end(), base.begin(), base.end());
  agim::ModelLoader loader(files, 1);
  loader.Cancel();
  // The worker may have prepared some files before the cancel (it starts at construction);
  // after it, it finishes at most the one it is on.
  const std::size_t at_cancel = loader.Prepared();
  EXPECT_TRUE(loader.Cancelled());
  std::vector<agim::PreparedModel> all = take_all(loader);
  EXPECT_TRUE(loader.Workers_Done());
  EXPECT_LE(loader.Prepared(), at_cancel + 1) << "the one worker took at most one file after the cancel";
  // One worker takes the files in order: whatever it prepared is handed over, nothing else.
  EXPECT_EQ(all.size(), loader.Prepared());
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].file, files[i]);

  // A loader with more workers than files starts one per file; none with no files.
  agim::ModelLoader two({base[0], base[2]}, 8);
  EXPECT_EQ(two.Workers(), 2u);
  EXPECT_EQ(take_all(two).size(), 2u);
  agim::ModelLoader none({}, 0);
  EXPECT_EQ(none.Workers(), 0u);
  EXPECT_TRUE(none.All_Taken());
  EXPECT_TRUE(none.Take_Ready().empty());
}

}  // namespace
