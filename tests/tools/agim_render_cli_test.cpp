// The headless renderer's command line: frames written for a model and for a morph, and
// clear errors with a failing exit code for bad options and bad files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RenderToolFixture.h"
#include "agim-render/RenderTool.h"
#include "model/AGIM_Writer.h"
#include "render/HeadlessContext.h"
#include "shapes/SampleModels.h"

namespace {

namespace fs = std::filesystem;

using agim::test::ToolRun;

// Runs the tool through the fixture and, when `console` is given, copies the run's standard output
// into it so callers can count log lines without keeping the whole ToolRun.
ToolRun run(const std::vector<std::string>& args, std::string* console = nullptr) {
  ToolRun r = agim::test::Run_Render_Tool(args);
  if (console != nullptr) *console = r.out;  // loading and zipper drawing log their counts there
  return r;
}

// How many times `part` occurs in `text`.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // The search restarts one character past each match, so overlapping matches count: "aa" occurs
  // twice in "aaa". An empty `part` matches at every position, so it counts text.size() + 1.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

using RenderToolTest = agim::test::RenderToolFixture;

// Each case must fail with exit code 1 and print both its reason and the usage text on standard
// error. Reasons are matched as substrings, so a short prefix such as "--frames expects" covers
// several bad values.
TEST_F(RenderToolTest, BadCommandLinesFailWithAReason) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  // Option order matters in some cases: an option given last with no value, as in "m --frames",
  // gets the "needs" message rather than the "expects" one.
  const std::vector<Case> cases = {
      {{"model.agim"}, "--out DIR is required"},
      {{"--out", "x"}, "no model file given"},
      {{"--out", "x", "--size", "640", "m"}, "--size expects WxH"},
      {{"--out", "x", "--size", "0x10", "m"}, "--size expects WxH"},
      {{"--out", "x", "--size", "10x10x", "m"}, "--size expects WxH"},
      {{"--out", "x", "--frames", "-3", "m"}, "--frames expects"},
      {{"--out", "x", "--frames", "2k", "m"}, "--frames expects"},
      {{"--out", "x", "--angle", "north", "m"}, "--angle expects"},
      {{"--out", "x", "--angle", "nan", "m"}, "--angle expects"},
      {{"--out", "x", "--spin", "m"}, "unknown option '--spin'"},
      {{"--out", "x", "m", "--frames"}, "--frames expects"},
      {{"--out", "x", "--colour", "pink", "m"}, "--colour expects patch, level or plain, got 'pink'"},
      {{"--out", "x", "m", "--colour"}, "--colour needs patch, level or plain"},
      {{"--out", "x", "--pixel-error", "0", "m"},
       "--pixel-error expects a number of pixels above 0 and at most 1000, got '0'"},
      {{"--out", "x", "--pixel-error", "-1", "m"}, "--pixel-error expects a number of pixels above 0"},
      {{"--out", "x", "--pixel-error", "nan", "m"}, "--pixel-error expects a number of pixels above 0"},
      {{"--out", "x", "--pixel-error", "1e9", "m"}, "--pixel-error expects a number of pixels above 0"},
      {{"--out", "x", "--pixel-error", "one", "m"}, "--pixel-error expects a number of pixels above 0"},
      {{"--out", "x", "m", "--pixel-error"}, "--pixel-error needs a number of pixels"},
      {{"--out", "x", "--cpu-blend", "m"}, "--cpu-blend applies to --adaptive only"},
      {{"--out", "x", "--zoom", "near", "m"}, "--zoom expects a number of wheel steps"},
  };
  for (const Case& c : cases) {
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.code, 1) << c.reason;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage: agim-render"), std::string::npos);
  }
  // Help is not an error: it exits 0 and prints to standard output, so err is not checked here.
  const ToolRun help = run({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--crack-free"), std::string::npos);
  EXPECT_NE(help.out.find("--colour"), std::string::npos);
}

TEST_F(RenderToolTest, BadFilesNameTheFileAndFail) {
  // Every later step loads or renders through OpenGL, so without a headless context the whole test
  // is skipped rather than failed.
  if (!have_gl()) GTEST_SKIP() << "no headless OpenGL";
  const std::string missing = (dir_ / "missing.agim").string();
  ToolRun r = run({"--out", (dir_ / "out").string(), missing});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("missing.agim"), std::string::npos) << r.err;
  // A failed load must stop the run before any frame is written.
  EXPECT_FALSE(fs::exists(dir_ / "out" / "frame_0000.png"));

  // A rejected file is reported once, and its load prints nothing about buffers; the good
  // file before it does.
  const std::string broken = (dir_ / "broken.agim").string();
  // The test treats these contents as a file the loader rejects, which makes the run fail after
  // the sphere before it has loaded.
  std::ofstream(broken) << "3\n0 1 2\n";
  std::string console;
  r = run({"--out", (dir_ / "out").string(), sample_file(agim::SampleShape::Sphere), broken}, &console);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(occurrences(r.err, "broken.agim"), 1u) << r.err;
  // rfind with position 0 is a starts-with test: the single error line must begin with the tool
  // name, the path and a 1:1 line and column.
  EXPECT_EQ(r.err.rfind("agim-render: " + broken + ":1:1: ", 0), 0u) << r.err;
  EXPECT_EQ(occurrences(console, "VBO Support"), 1u) << console;

  // An output folder that cannot be made (a file is in the way).
  std::ofstream(dir_ / "blocker") << "x";
  // dir_/blocker is a regular file, so the tool cannot create a folder there.
  r = run({"--out", (dir_ / "blocker").string(), sample_file(agim::SampleShape::Sphere)});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("blocker"), std::string::npos) << r.err;
}

TEST_F(RenderToolTest, WritesOneFramePerStepForAModelAndAMorph) {
  if (!have_gl()) GTEST_SKIP() << "no headless OpenGL";
  const std::string sphere = sample_file(agim::SampleShape::Sphere);
  const std::string cube = sample_file(agim::SampleShape::RoundedCube);
  const fs::path single = dir_ / "single";
  // With no --frames, a single model gives exactly one frame, so frame_0001 must be absent.
  ToolRun r = run({"--out", single.string(), "--size", "64x48", "--wireframe", "--angle", "30", sphere});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(single / "frame_0000.png"));
  EXPECT_FALSE(fs::exists(single / "frame_0001.png"));

  const fs::path morph = dir_ / "morph";
  // Three frames over two models should give frame_0000 to frame_0002.
  r = run({"--out", morph.string(), "--size", "64x48", "--frames", "3", "--turntable", "--crack-free", sphere,
           cube});
  EXPECT_EQ(r.code, 0) << r.err;
  for (const char* name : {"frame_0000.png", "frame_0001.png", "frame_0002.png"}) {
    ASSERT_TRUE(fs::exists(morph / name)) << name;
    std::ifstream png(morph / name, std::ios::binary);
    char magic[8] = {};
    png.read(magic, 8);
    // A PNG signature holds the letters "PNG" in bytes 1 to 3, after one non-text byte, so only
    // those three are compared.
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
  }
  // The morph moves: the first and the third frame differ.
  std::ifstream a(morph / "frame_0000.png", std::ios::binary), b(morph / "frame_0002.png", std::ios::binary);
  // The braces build a default istreambuf_iterator, the end of stream, so each string holds the
  // whole file's bytes.
  const std::string fa((std::istreambuf_iterator<char>(a)), {}), fb((std::istreambuf_iterator<char>(b)), {});
  EXPECT_NE(fa, fb);

  // Each colouring draws a different picture of the same frame.
  std::vector<std::string> pictures;
  for (const char* colour : {"patch", "level", "plain"}) {
    const fs::path out = dir_ / (std::string("colour-") + colour);
    r = run({"--out", out.string(), "--size", "64x48", "--crack-free", "--colour", colour, sphere});
    EXPECT_EQ(r.code, 0) << r.err;
    std::ifstream png(out / "frame_0000.png", std::ios::binary);
    pictures.emplace_back((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
  }
  // Only neighbouring pairs are compared: patch against level, then level against plain.
  EXPECT_NE(pictures[0], pictures[1]);
  EXPECT_NE(pictures[1], pictures[2]);
}

}  // namespace

TEST_F(RenderToolTest, AdaptiveFramesAndTheOneLineOfAContextWithoutGLSL) {
  if (!have_gl()) GTEST_SKIP() << "no headless OpenGL";
  const std::string sphere = sample_file(agim::SampleShape::Sphere);
  const std::string cube = sample_file(agim::SampleShape::RoundedCube);
  const fs::path out = dir_ / "adaptive";
  // This run uses the fixture's in-process context, which offers GLSL 3.30, so the blend should
  // stay on the GPU.
  ToolRun r = run({"--out", out.string(), "--size", "96x72", "--frames", "3", "--adaptive", "--pixel-error",
                   "2", sphere, cube});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(out / "frame_0002.png"));
  // With the vertex stage blending, the run should print no "Adaptive drawing:" notice at all.
  EXPECT_NE(r.out.find("blended by the vertex stage"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Adaptive drawing:"), std::string::npos) << r.out;
  // An OpenGL 3.0 context (Mesa told to offer no more; it reads that once per process, so the
  // tool runs as its own process) has no GLSL 3.30: the blend runs on the CPU and one console
  // line says so, however many frames are drawn.
  const std::string command = std::string("MESA_GL_VERSION_OVERRIDE=3.0 ") + AGIM_RENDER_PATH + " --out " +
                              out.string() + " --size 96x72 --frames 3 --adaptive " + sphere + " " + cube +
                              " 2>&1";
  // popen runs the command through the shell, so the leading variable reaches only this child.
  // 2>&1 merges its error stream into the pipe.
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string console;
  char buf[4096];
  // Reads until fread returns 0 at end of stream, so console holds every byte the child wrote.
  for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, pipe)) > 0;) console.append(buf, got);
  // pclose returns the child's wait status, so 0 means the tool exited normally with code 0.
  EXPECT_EQ(pclose(pipe), 0) << console;
  // Three frames are drawn, yet the notice must appear exactly once.
  EXPECT_EQ(occurrences(console, "Adaptive drawing: the context (OpenGL 3.0"), 1u) << console;
  EXPECT_NE(console.find("blending on the CPU instead"), std::string::npos) << console;
  EXPECT_NE(console.find("blended on the CPU"), std::string::npos) << console;
}
