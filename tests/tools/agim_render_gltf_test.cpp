// agim-render --gltf / --html: the morph written as a .glb (and the page beside it), and one
// clear error with nothing written for bad options, unwritable paths, sequences it cannot
// export and a missing page player; a page that cannot be written or an interrupt leaves an
// older .glb as it was and no unfinished file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include "common/TaggedModels.h"
#include "shapes/SampleModels.h"

namespace {

namespace fs = std::filesystem;

using agim::test::ToolRun;
using RenderGltfTest = agim::test::RenderToolFixture;

ToolRun run(const std::vector<std::string>& args) { return agim::test::Run_Render_Tool(args); }

// The number of lines in `text`.
int Lines(const std::string& text) {
  int n = 0;
  for (const char c : text) n += c == '\n';
  return n;
}

// The names in `dir`, sorted.
std::vector<std::string> Files_In(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Read_All(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs agim-render as its own process, with SIGINT and SIGTERM at their defaults (as from a
// terminal) and its error stream in `err`; `limit_bytes` above 0 caps the size of any file it
// writes (a write past it fails with "File too large"). Returns the process id.
pid_t Start_Render_Tool(const std::vector<std::string>& args, const fs::path& err, rlim_t limit_bytes = 0) {
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    if (limit_bytes > 0) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{limit_bytes, limit_bytes};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::freopen(err.string().c_str(), "w", stderr);
    std::freopen("/dev/null", "w", stdout);
    std::vector<char*> argv{const_cast<char*>(AGIM_RENDER_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(AGIM_RENDER_PATH, argv.data());
    _exit(127);
  }
  return pid;
}

// The exit code of process `pid` (-1 when it did not exit by itself).
int Wait_For(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(RenderGltfTest, BadOptionsFailWithAReason) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {{"--gltf", "morph.gltf", "m"}, "--gltf expects a file name ending in .glb, got 'morph.gltf'"},
      {{"--gltf"}, "--gltf needs a file name (.glb)"},
      {{"--html", "page.txt", "m"}, "--html expects a file name ending in .html, got 'page.txt'"},
      {{"--gltf", "morph.glb.txt", "m"}, "--gltf expects a file name ending in .glb, got 'morph.glb.txt'"},
      {{"--gltf", "a.glb", "--levels", "coarse", "m"}, "--levels expects file or storage, got 'coarse'"},
      {{"--gltf", "a.glb", "--out", "frames", "m"}, "give one or the other"},
      {{"--gltf", "a.glb", "--frames", "3", "m"},
       "--frames applies to rendered frames (--out, --video) only"},
      {{"--html", "a.html", "--wireframe", "m"},
       "--wireframe applies to rendered frames (--out, --video) only"},
      {{"--out", "frames", "--levels", "storage", "m"}, "--levels applies to --gltf and --html only"},
      {{"--gltf", "a.glb"}, "no model file given"},
  };
  for (const Case& c : cases) {
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.code, 1) << c.reason;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
  EXPECT_NE(run({"--help"}).out.find("--gltf FILE"), std::string::npos);
}

TEST_F(RenderGltfTest, WritesTheMorphAsOneGlb) {
  const std::string a = sample_file(agim::SampleShape::Sphere);
  const std::string b = sample_file(agim::SampleShape::Twisted);
  const fs::path glb = dir_ / "morph.glb";
  const ToolRun r = run({"--gltf", glb.string(), "--turntable", "--colour", "level", a, b});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  EXPECT_NE(r.out.find("wrote " + glb.string() + " (2 models as morph targets, "), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(", 35 keyframes, "), std::string::npos) << r.out;  // 17 a stage and the closing one
  std::ifstream in(glb, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  EXPECT_EQ(std::string(magic, 4), "glTF");
  // Nothing else beside it: no temporary file left.
  EXPECT_EQ(Files_In(dir_), (std::vector<std::string>{"morph.glb", "sphere.agim", "twisted.agim"}));

  // Names in capitals, as some systems and users write them, are as good (with a stand-in for
  // the page's player, which a build without the page's npm packages lacks).
  {
    std::ofstream player(dir_ / "player.js");
    player << "/* a player */\n";
  }
  ::setenv("AGIM_WEB_PLAYER", (dir_ / "player.js").c_str(), 1);
  const ToolRun upper = run({"--gltf", (dir_ / "MORPH.GLB").string(), "--html", (dir_ / "Morph.Htm").string(),
                             "--turntable", "--colour", "level", a, b});
  ::unsetenv("AGIM_WEB_PLAYER");
  ASSERT_EQ(upper.code, 0) << upper.err;
  EXPECT_EQ(Read_All(dir_ / "MORPH.GLB"), Read_All(glb));
  EXPECT_NE(Read_All(dir_ / "Morph.Htm").find("data-name=\"MORPH.GLB\""), std::string::npos);
  EXPECT_EQ(Files_In(dir_), (std::vector<std::string>{"MORPH.GLB", "Morph.Htm", "morph.glb", "player.js",
                                                      "sphere.agim", "twisted.agim"}));
}

TEST_F(RenderGltfTest, FailuresWriteNothingAndSayWhy) {
  const std::string a = sample_file(agim::SampleShape::Sphere);
  const std::string b = sample_file(agim::SampleShape::Ellipsoid);
  {
    std::ofstream blocker(dir_ / "not-a-folder");
    blocker << "a file where a folder is named\n";
  }
  const std::string unwritable = (dir_ / "not-a-folder" / "morph.glb").string();
  const ToolRun r1 = run({"--gltf", unwritable, a, b});
  EXPECT_EQ(r1.code, 1);
  EXPECT_EQ(Lines(r1.err), 1) << r1.err;
  EXPECT_NE(r1.err.find(unwritable + ": cannot open for writing: Not a directory"), std::string::npos)
      << r1.err;

  // A folder where the file would go.
  fs::create_directories(dir_ / "taken.glb");
  const ToolRun r2 = run({"--gltf", (dir_ / "taken.glb").string(), a});
  EXPECT_EQ(r2.code, 1);
  EXPECT_NE(r2.err.find("taken.glb: is a folder, not a file"), std::string::npos) << r2.err;

  // An empty sequence: every file refused.
  const fs::path broken = dir_ / "broken.agim";
  {
    std::ofstream out(broken);
    out << "2\n1 2 3\n";
  }
  const ToolRun r3 = run({"--gltf", (dir_ / "empty.glb").string(), broken.string()});
  EXPECT_EQ(r3.code, 1);
  EXPECT_EQ(Lines(r3.err), 1) << r3.err;
  EXPECT_NE(r3.err.find("broken.agim"), std::string::npos) << r3.err;

  // A model of a layout with no known correspondence to the first's (two patches).
  const std::string c = (dir_ / "other-layout.agim").string();
  std::string error;
  ASSERT_TRUE(agim::Write_AGIM_File(*agim::test::tagged_model(7), c.c_str(), &error)) << error;
  // (with a stand-in for the page's player, which a build without the page's npm packages lacks)
  {
    std::ofstream player(dir_ / "player.js");
    player << "/* a player */\n";
  }
  ::setenv("AGIM_WEB_PLAYER", (dir_ / "player.js").c_str(), 1);
  const ToolRun r4 =
      run({"--gltf", (dir_ / "two.glb").string(), "--html", (dir_ / "two.html").string(), a, c});
  ::unsetenv("AGIM_WEB_PLAYER");
  EXPECT_EQ(r4.code, 1);
  EXPECT_EQ(Lines(r4.err), 1) << r4.err;
  EXPECT_NE(r4.err.find("cannot export the morph: \"" + c + "\" has 2 patches, 24 in \"" + a + "\""),
            std::string::npos)
      << r4.err;

  // The page without its player: neither file is written.
  ::setenv("AGIM_WEB_PLAYER", (dir_ / "no-player.js").c_str(), 1);
  const ToolRun r5 = run({"--gltf", (dir_ / "m.glb").string(), "--html", (dir_ / "m.html").string(), a, b});
  ::unsetenv("AGIM_WEB_PLAYER");
  EXPECT_EQ(r5.code, 1);
  EXPECT_EQ(Lines(r5.err), 1) << r5.err;
  EXPECT_NE(r5.err.find("--html needs the page's player"), std::string::npos) << r5.err;

  // A page that cannot be written: an older .glb of that name stays as it was.
  std::ofstream(dir_ / "m.glb") << "an older export";
  ::setenv("AGIM_WEB_PLAYER", (dir_ / "player.js").c_str(), 1);
  const ToolRun r6 =
      run({"--gltf", (dir_ / "m.glb").string(), "--html", (dir_ / "not-a-folder" / "m.html").string(), a, b});
  ::unsetenv("AGIM_WEB_PLAYER");
  EXPECT_EQ(r6.code, 1);
  EXPECT_EQ(Lines(r6.err), 1) << r6.err;
  EXPECT_NE(r6.err.find("m.html: cannot open for writing: Not a directory"), std::string::npos) << r6.err;
  EXPECT_EQ(Read_All(dir_ / "m.glb"), "an older export");
  fs::remove(dir_ / "m.glb");

  EXPECT_EQ(Files_In(dir_),
            (std::vector<std::string>{"broken.agim", "ellipsoid.agim", "not-a-folder", "other-layout.agim",
                                      "player.js", "sphere.agim", "taken.glb"}));
}

// The .glb and its page take their names together: when the page fails as it is written (here
// the file size limit stops it; a full disk alike), the .glb written whole beside it is
// dropped with it, and an older .glb of that name stays.
TEST_F(RenderGltfTest, AGlbIsReplacedOnlyWhenItsPageIsWrittenToo) {
  const std::string a = sample_file(agim::SampleShape::Sphere);
  const std::string b = sample_file(agim::SampleShape::Twisted);
  {
    std::ofstream player(dir_ / "player.js");
    player << "/* a player */\n";
  }
  ::setenv("AGIM_WEB_PLAYER", (dir_ / "player.js").c_str(), 1);
  // The page holds the .glb in base64, a third larger: a limit just above the .glb's size lets
  // the .glb through and stops the page.
  const ToolRun whole = run({"--gltf", (dir_ / "whole.glb").string(), a, b});
  ASSERT_EQ(whole.code, 0) << whole.err;
  const auto glb_bytes = fs::file_size(dir_ / "whole.glb");
  fs::create_directories(dir_ / "out");
  std::ofstream(dir_ / "out" / "m.glb") << "an older export";
  const pid_t pid = Start_Render_Tool(
      {"--gltf", (dir_ / "out" / "m.glb").string(), "--html", (dir_ / "out" / "m.html").string(), a, b},
      dir_ / "err.txt", glb_bytes + 4096);
  ::unsetenv("AGIM_WEB_PLAYER");
  EXPECT_EQ(Wait_For(pid), 1);
  const std::string err = Read_All(dir_ / "err.txt");
  EXPECT_EQ(err, "agim-render: " + (dir_ / "out" / "m.html").string() + ": cannot write: File too large\n");
  EXPECT_EQ(Read_All(dir_ / "out" / "m.glb"), "an older export");
  EXPECT_EQ(Files_In(dir_ / "out"), std::vector<std::string>{"m.glb"});
}

// Ctrl+C (or SIGTERM) during an export: the unfinished .glb and page are removed, an older
// .glb stays, and the tool says so and exits as the shell expects. The export is held while it
// reads a model from a pipe that sends nothing, so the signal lands while both are unfinished.
TEST_F(RenderGltfTest, AnInterruptedExportLeavesNoUnfinishedFile) {
  const std::string a = sample_file(agim::SampleShape::Sphere);
  {
    std::ofstream player(dir_ / "player.js");
    player << "/* a player */\n";
  }
  const fs::path pipe = dir_ / "slow.agim";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Held open for writing (without blocking) so that the tool's read waits for data.
  const int writer = ::open(pipe.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const fs::path out = dir_ / "out";
  fs::create_directories(out);
  std::ofstream(out / "m.glb") << "an older export";
  ::setenv("AGIM_WEB_PLAYER", (dir_ / "player.js").c_str(), 1);
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    const pid_t pid = Start_Render_Tool(
        {"--gltf", (out / "m.glb").string(), "--html", (out / "m.html").string(), a, pipe.string()},
        dir_ / "err.txt");
    // Both unfinished files are there once the export is under way.
    const auto start = std::chrono::steady_clock::now();
    while (Files_In(out).size() < 3) {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
        kill(pid, SIGKILL);
        Wait_For(pid);
        FAIL() << "the export never started";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> partial;
    for (const std::string& name : Files_In(out))
      if (name != "m.glb") partial.push_back((out / name).string());
    kill(pid, sig);
    EXPECT_EQ(Wait_For(pid), 128 + sig);
    const std::string err = Read_All(dir_ / "err.txt");
    const std::string said =
        std::string("agim-render: ") + (sig == SIGINT ? "interrupted (SIGINT)" : "terminated (SIGTERM)");
    EXPECT_EQ(err.rfind(said, 0), 0u) << err;
    for (const std::string& p : partial) {
      EXPECT_NE(p.find(".partial"), std::string::npos) << p;
      EXPECT_NE(err.find("removed the unfinished file " + p), std::string::npos) << err;
    }
    EXPECT_EQ(Files_In(out), std::vector<std::string>{"m.glb"});
    EXPECT_EQ(Read_All(out / "m.glb"), "an older export");
  }
  ::unsetenv("AGIM_WEB_PLAYER");
  ::close(writer);
}

}  // namespace
