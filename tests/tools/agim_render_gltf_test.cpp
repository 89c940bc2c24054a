// agim-render --gltf / --html: the morph written as a .glb (and the page beside it), and one
// clear error with nothing written for bad options, unwritable paths, sequences it cannot
// export and a missing page player.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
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

TEST_F(RenderGltfTest, BadOptionsFailWithAReason) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {{"--gltf", "morph.gltf", "m"}, "--gltf expects a file name ending in .glb, got 'morph.gltf'"},
      {{"--gltf"}, "--gltf needs a file name (.glb)"},
      {{"--html", "page.txt", "m"}, "--html expects a file name ending in .html, got 'page.txt'"},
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
  EXPECT_NE(r1.err.find(unwritable + ": cannot be written: Not a directory"), std::string::npos) << r1.err;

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

  // A page that cannot be written takes the .glb written just before it away again.
  ::setenv("AGIM_WEB_PLAYER", (dir_ / "player.js").c_str(), 1);
  const ToolRun r6 =
      run({"--gltf", (dir_ / "m.glb").string(), "--html", (dir_ / "not-a-folder" / "m.html").string(), a, b});
  ::unsetenv("AGIM_WEB_PLAYER");
  EXPECT_EQ(r6.code, 1);
  EXPECT_EQ(Lines(r6.err), 1) << r6.err;

  EXPECT_EQ(Files_In(dir_),
            (std::vector<std::string>{"broken.agim", "ellipsoid.agim", "not-a-folder", "other-layout.agim",
                                      "player.js", "sphere.agim", "taken.glb"}));
}

}  // namespace
