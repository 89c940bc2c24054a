// Running out of memory while reading a model or copying it into the morph engine: a clear
// error for that model, and whatever was loaded before is kept. Each case runs in a child
// process whose address space is capped just above what it already uses.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "model/AGIM.h"
#include "model/Log.h"
#include "morph/Morph.h"

// The address and thread sanitizers reserve more address space than any cap allows.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define AGIM_SANITIZER_RESERVES_ADDRESS_SPACE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define AGIM_SANITIZER_RESERVES_ADDRESS_SPACE 1
#endif
#endif

namespace {

// Runs `body` in a child whose address space may grow by `headroom` bytes at most; the child
// exits with 0 when body returns true. Returns the child's exit status (or 100 + signal).
template <typename Body>
int run_with_memory_cap(std::size_t headroom, Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    // The current size of the address space, from /proc/self/statm (pages).
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) _exit(90);
    std::fclose(statm);
    const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom;
    const rlimit limit{cap, cap};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(91);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return 100 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// One patch at storage level 12 (2049 x 2049 samples, every value "0"): about 50 MB of text
// whose grids take 268 MB.
std::string big_patch_text() {
  std::string text = "1\n0 12 12 0 0 0 0 0 0 0 0\n";
  const std::size_t values = 6u * 2049u * 2049u;
  text.reserve(text.size() + 2 * values + 4);
  for (std::size_t i = 0; i < values; ++i) text += "0 ";
  text += "#\n";
  return text;
}

TEST(OutOfMemory, ReadingNamesThePlaceAndKeepsNothing) {
#ifdef AGIM_SANITIZER_RESERVES_ADDRESS_SPACE
  GTEST_SKIP() << "the sanitizer reserves more address space than any cap allows";
#endif
  const std::string text = big_patch_text();
  const int status = run_with_memory_cap(64u << 20, [&text] {
    std::string line;
    const agim::ScopedLogSink log([&line](agim::LogLevel, std::string_view l) { line = l; });
    AGIM model;
    const bool ok = model.Read_AGIM_Text(text.data(), text.size(), "big.agim");
    const std::string expected =
        "big.agim:2:6: record 1 of 1 (id 0): not enough memory to read the model (storage level \"12\" needs "
        "two grids of 2049 x 2049 samples)";
    if (ok || model.load_error != expected || line != expected || !model.elements.empty()) {
      std::fprintf(stderr, "got: %s\n", model.load_error.c_str());
      return false;
    }
    return true;
  });
  EXPECT_EQ(status, 0);
}

TEST(OutOfMemory, AMorphLoadThatRunsOutKeepsTheWorkingModel) {
#ifdef AGIM_SANITIZER_RESERVES_ADDRESS_SPACE
  GTEST_SKIP() << "the sanitizer reserves more address space than any cap allows";
#endif
  const std::string text = big_patch_text();
  const std::string small =
      "1\n0 1 1 0 0 0 0 0 0 0 0 "
      "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 #\n";
  // The big model is read before the cap; copying it needs another 268 MB.
  AGIM big;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(big.Read_AGIM_Text(text.data(), text.size(), "big.agim")) << big.load_error;
  testing::internal::GetCapturedStderr();
  AGIM little;
  ASSERT_TRUE(little.Read_AGIM_Text(small.data(), small.size(), "small.agim")) << little.load_error;
  const int status = run_with_memory_cap(64u << 20, [&big, &little] {
    std::string line;
    const agim::ScopedLogSink log([&line](agim::LogLevel, std::string_view l) { line = l; });
    Morph morph;
    if (!morph.Load_Current_AGIM(little) || !morph.Load_Next_AGIM(little)) return false;
    const bool loaded = morph.Load_Next_AGIM(big);
    const AGIM& next = morph.Get_Next_AGIM();
    const bool kept = next.element_count == 1 && next.elements.size() == 1 &&
                      next.elements[0].position_grid.size() == 2 &&
                      next.elements[0].position_grid[1][1].z == 21.0f;
    if (loaded || !kept || line.find("not enough memory to copy a model of 1 patches into the next") != 0) {
      std::fprintf(stderr, "loaded %d kept %d line: %s\n", loaded, kept, line.c_str());
      return false;
    }
    morph.calculate_pos();  // the engine goes on with what it had
    return true;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
