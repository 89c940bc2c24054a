// Files written whole or not at all: a committed file appears complete under its name, an
// abandoned or failed one leaves nothing (and an older file of that name as it was), and an
// unfinished one is listed for a signal handler to remove.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/ScratchDir.h"
#include "model/AGIM_Writer.h"
#include "model/OutputFile.h"
#include "shapes/SampleModels.h"

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OutputFile, WholeOrAbsentAndAnOlderFileSurvivesAnAbandonedOne) {
  const fs::path dir = agim::test::Fresh_Test_Dir("output_file");
  const fs::path path = dir / "out.txt";
  std::ofstream(path) << "older";
  {
    agim::OutputFile file;
    std::string error;
    ASSERT_TRUE(file.Open(path.string(), &error)) << error;
    std::fputs("half a", file.Stream());
    EXPECT_EQ(fs::path(file.Temporary_Path()).parent_path(), dir);  // same folder: the rename is atomic
    EXPECT_EQ(read_all(path), "older");
    // Destroyed without a commit: abandoned.
  }
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"out.txt"});
  EXPECT_EQ(read_all(path), "older");

  agim::OutputFile file;
  std::string error;
  ASSERT_TRUE(file.Open(path.string(), &error)) << error;
  std::fputs("newer", file.Stream());
  ASSERT_TRUE(file.Commit(&error)) << error;
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"out.txt"});
  EXPECT_EQ(read_all(path), "newer");

  // A folder that is not there: the system's reason, and nothing made.
  EXPECT_FALSE(file.Open((dir / "no" / "x.txt").string(), &error));
  EXPECT_EQ(error, (dir / "no" / "x.txt").string() + ": cannot open for writing: No such file or directory");
}

TEST(OutputFile, UnfinishedFilesAreListedForASignalHandlerToRemove) {
  const fs::path dir = agim::test::Fresh_Test_Dir("output_file");
  agim::OutputFile a, b;
  std::string error;
  ASSERT_TRUE(a.Open((dir / "a.png").string(), &error)) << error;
  ASSERT_TRUE(b.Open((dir / "b.png").string(), &error)) << error;
  ASSERT_TRUE(b.Commit(&error)) << error;  // finished: no longer listed
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  agim::Remove_Unfinished_Files(fds[1], "; ");
  close(fds[1]);
  char text[4096] = {};
  const ssize_t got = read(fds[0], text, sizeof text - 1);
  close(fds[0]);
  ASSERT_GT(got, 0);
  EXPECT_EQ(std::string(text), "; removed the unfinished file " + a.Temporary_Path());
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"b.png"});
}

TEST(OutputFile, AModelWriteThatFailsLeavesNothingAndSaysWhy) {
  // The child may write files of 64 KiB at most: a larger model fails half-way, as on a full disk.
  const fs::path dir = agim::test::Fresh_Test_Dir("output_file");
  const fs::path path = dir / "model.agim";
  std::ofstream(path) << "an older model";
  AGIM model;
  agim::make_sample_model(agim::SampleShape::Sphere, agim::SampleLayout{2, 5, 0}, model);
  fs::path message_file = dir / "message.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG instead of killing
    const rlimit limit{64 << 10, 64 << 10};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    const bool ok = agim::Write_AGIM_File(model, path.string().c_str(), &error);
    std::FILE* f = std::fopen(message_file.string().c_str(), "w");
    if (f) {
      std::fputs(error.c_str(), f);
      std::fclose(f);
    }
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(read_all(message_file), path.string() + ": cannot write: File too large");
  EXPECT_EQ(read_all(path), "an older model");
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"message.txt", "model.agim"}));
}

}  // namespace
