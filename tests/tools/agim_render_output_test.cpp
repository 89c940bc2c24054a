// What agim-render leaves on disk when writing goes wrong: on a full disk only whole frames and
// the system's reason; interrupted by SIGINT or SIGTERM while writing a clip, no unfinished
// file, a line saying so, and the shell's exit codes 130 and 143.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RenderToolFixture.h"

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

using RenderOutputTest = agim::test::RenderToolFixture;

TEST_F(RenderOutputTest, AFullDiskLeavesOnlyWholeFramesAndSaysWhy) {
  if (!have_gl()) GTEST_SKIP() << "no headless OpenGL";
  const std::string model = sample_file(agim::SampleShape::BumpySphere);
  // A 64 KiB file system of its own, in a mount namespace of its own; its contents are copied
  // out before the namespace goes.
  const fs::path small = dir_ / "small", kept = dir_ / "kept";
  fs::create_directories(small);
  fs::create_directories(kept);
  const std::string unshare = geteuid() == 0 ? "unshare -m" : "unshare -rm";
  if (std::system((unshare + " sh -c 'mount -t tmpfs -o size=64k tmpfs " + small.string() + "' 2>/dev/null")
                      .c_str()) != 0)
    GTEST_SKIP() << "cannot mount a small file system here (" << unshare << ")";
  const std::string script =
      "mount -t tmpfs -o size=64k tmpfs " + small.string() + " && { " AGIM_RENDER_PATH " --out " +
      small.string() + " --size 160x120 --frames 200 --turntable " + model + " > " +
      (dir_ / "out.txt").string() + " 2> " + (dir_ / "err.txt").string() + "; echo $? > " +
      (dir_ / "code.txt").string() + "; cp -a " + small.string() + "/. " + kept.string() + "/; }";
  ASSERT_EQ(std::system((unshare + " sh -c '" + script + "'").c_str()), 0);
  EXPECT_EQ(read_all(dir_ / "code.txt"), "1\n");
  const std::string err = read_all(dir_ / "err.txt");
  EXPECT_NE(err.find(": cannot write: No space left on device"), std::string::npos) << err;
  int frames = 0;
  for (const auto& entry : fs::directory_iterator(kept)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
    // A whole PNG ends with its IEND chunk.
    const std::string bytes = read_all(entry.path());
    EXPECT_EQ(bytes.substr(bytes.size() >= 8 ? bytes.size() - 8 : 0), std::string("IEND\xae\x42\x60\x82", 8))
        << name;
    ++frames;
  }
  EXPECT_GT(frames, 2);
  EXPECT_LT(frames, 200);
  // The failing frame is the one after the last whole frame, and it is not there.
  char failed[32];
  std::snprintf(failed, sizeof failed, "frame_%04d.png: cannot write", frames);
  EXPECT_NE(err.find(failed), std::string::npos) << err;
}

TEST_F(RenderOutputTest, AnInterruptedClipIsRemovedAndSaysSo) {
  if (!have_gl()) GTEST_SKIP() << "no headless OpenGL";
  const std::string model = sample_file(agim::SampleShape::Twisted);
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    const fs::path clip = dir_ / "clip.mp4", partial = dir_ / "clip.mp4.partial", err = dir_ / "err.txt";
    const pid_t pid = fork();
    if (pid == 0) {
      // As from a terminal: both signals at their defaults, whatever the test runner set.
      signal(SIGINT, SIG_DFL);
      signal(SIGTERM, SIG_DFL);
      std::freopen(err.string().c_str(), "w", stderr);
      std::freopen("/dev/null", "w", stdout);
      execl(AGIM_RENDER_PATH, AGIM_RENDER_PATH, "--video", clip.string().c_str(), "--frames", "100000",
            "--size", "320x240", model.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Interrupted once the clip is under way.
    const auto start = std::chrono::steady_clock::now();
    while (!fs::exists(partial)) {
      ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60))
          << "the clip never started";
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    EXPECT_EQ(read_all(err), std::string("agim-render: ") +
                                 (sig == SIGINT ? "interrupted (SIGINT)" : "terminated (SIGTERM)") +
                                 "; removed the unfinished file " + partial.string() + "\n");
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_FALSE(fs::exists(clip));
  }
}

TEST_F(RenderOutputTest, TooLittleMemoryForTheDriverIsReportedAsSuch) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit allows";
#endif
  const std::string model = sample_file(agim::SampleShape::Sphere);
  // 250 MB of address space: the program starts, the software OpenGL driver cannot load.
  const std::string command = "ulimit -v 250000; exec " AGIM_RENDER_PATH " --out " +
                              (dir_ / "frames").string() + " --size 64x48 " + model + " > /dev/null 2> " +
                              (dir_ / "err.txt").string();
  const int status = std::system(("sh -c '" + command + "'").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = read_all(dir_ / "err.txt");
  EXPECT_NE(
      err.find(
          "agim-render: headless context: not enough memory to load the OpenGL driver: the address space "
          "is limited to 244 MiB (eglInitialize failed"),
      std::string::npos)
      << err;
  EXPECT_FALSE(fs::exists(dir_ / "frames" / "frame_0000.png"));
}

}  // namespace
