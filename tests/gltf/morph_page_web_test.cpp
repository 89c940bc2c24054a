// The morph on the web, checked with the tools the web uses: Khronos' glTF validator finds no
// error and no warning in what agim-render exports, and the page, opened from its folder in
// headless Chromium, plays, pauses, lands on the step its scrubber is moved to, computes the
// engine's working model at that step, and shows the silhouette agim-render draws there.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "GltfTestModels.h"
#include "agim-render/RenderTool.h"
#include "common/PngRead.h"
#include "common/ScratchDir.h"
#include "model/AGIM_Writer.h"
#include "model/SystemConstants.h"

namespace {

namespace fs = std::filesystem;
using agim::SampleShape;

// Result of one run: `code` is the exit status, or -1 when the pipe could not be opened or the
// process did not exit normally (for example, it was killed by a signal).
struct Outcome {
  int code;
  std::string output;  // standard output and error
};

// Runs a shell command (arguments already quoted), catching what it prints.
Outcome Run_Command(const std::string& command) {
  Outcome run{-1, {}};
  // Appending " 2>&1" sends standard error into the same pipe, so `output` holds both streams in
  // the order the shell wrote them.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  // A process ended by a signal has no exit status, so it is reported as -1 rather than as a
  // number that could look like success.
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Wraps text in single quotes for the shell. Each embedded quote closes the quoting, adds an
// escaped quote and reopens it, so it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Reads the whole file as bytes. A file that cannot be opened yields an empty string rather than
// an error.
std::string Read_Text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class MorphPageWeb : public testing::Test {
 protected:
  // An ASSERT that fails here stops the test before its body runs, so each test may take the node
  // tools and the player as present.
  void SetUp() override {
    dir_ = agim::test::Fresh_Test_Dir("gltf_web");
    // The set-up script installs these; a build without them cannot run this suite.
    const fs::path web = AGIM_WEB_DIR;
    ASSERT_TRUE(std::string(AGIM_NODE).size() > 0 && fs::exists(AGIM_NODE))
        << "no node: run scripts/setup.sh";
    ASSERT_TRUE(fs::exists(web / "node_modules" / "gltf-validator"))
        << web << ": no gltf-validator: run scripts/setup.sh";
    ASSERT_TRUE(fs::exists(web / "agim-player.js")) << web << ": no page player: run scripts/setup.sh";
  }

  // Sample model files of one layout (6 patches a shape at storage level 4).
  std::vector<std::string> Write_Samples(const std::vector<SampleShape>& shapes, int patches_per_edge = 1) {
    // Writes one file per shape into dir_, named shape name, dash, patches_per_edge, ".agim". A
    // failed write is only an EXPECT, so its path is still returned and the later step that reads
    // it fails instead.
    std::vector<std::string> files;
    for (const SampleShape shape : shapes) {
      AGIM model;
      agim::SampleLayout layout;
      layout.patches_per_edge = patches_per_edge;
      layout.storage_level = 4;
      layout.level_spread = 2;
      agim::make_sample_model(shape, layout, model);
      const std::string path = (dir_ / (std::string(agim::sample_shape_name(shape)) + "-" +
                                        std::to_string(patches_per_edge) + ".agim"))
                                   .string();
      std::string error;
      EXPECT_TRUE(agim::Write_AGIM_File(model, path.c_str(), &error)) << error;
      files.push_back(path);
    }
    return files;
  }

  // Runs agim-render in this process rather than as a child. The reported output is standard
  // output followed by standard error.
  static Outcome Render_Tool(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int code = agim::run_render_tool(args, out, err);
    return {code, out.str() + err.str()};
  }

  fs::path dir_;
};

TEST_F(MorphPageWeb, TheValidatorFindsNoErrorAndNoWarningInAnyExport) {
  const std::vector<std::string> three =
      Write_Samples({SampleShape::Sphere, SampleShape::RoundedCube, SampleShape::Twisted});
  // Two patches per edge makes a different layout from `three`, so the last case makes the
  // exporter resample.
  const std::vector<std::string> other = Write_Samples({SampleShape::Ellipsoid}, 2);
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> files;
  };
  const std::vector<Case> cases = {
      {"sequence.glb", {}, three},
      {"one-model.glb", {}, {three[1]}},
      {"turning-by-level.glb", {"--turntable", "--angle", "30", "--colour", "level"}, three},
      {"storage-plain.glb", {"--levels", "storage", "--colour", "plain", "--size", "300x500"}, three},
      // Two layouts: the second model resampled to the first's as the sequence does.
      {"two-layouts.glb", {}, {three[0], other[0]}},
  };
  // Collects every exported path, each quoted and led by a space, so all of them go to one
  // validator run.
  std::string files;
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--gltf", (dir_ / c.name).string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), c.files.begin(), c.files.end());
    // Stops at the first export that fails, since the validator could not read a missing file.
    const Outcome r = Render_Tool(args);
    ASSERT_EQ(r.code, 0) << c.name << ": " << r.output;
    files += ' ';
    files += Quoted((dir_ / c.name).string());
  }
  const Outcome v =
      Run_Command(Quoted(AGIM_NODE) + " " + Quoted(std::string(AGIM_GLTF_TEST_SOURCES) + "/validate.mjs") +
                  " " + Quoted(AGIM_WEB_DIR) + files);
  ASSERT_EQ(v.code, 0) << v.output;
  std::istringstream lines(v.output);
  std::string line;
  int reports = 0;
  // One line per validated file is expected to carry its counts, for example
  // "errors":0,"warnings":0. Any other line is skipped.
  const std::regex counts("\"errors\":(\\d+),\"warnings\":(\\d+)");
  while (std::getline(lines, line)) {
    std::smatch match;
    if (!std::regex_search(line, match, counts)) continue;
    ++reports;
    EXPECT_EQ(match[1], "0") << line;
    EXPECT_EQ(match[2], "0") << line;
  }
  // The number of count lines must equal the number of cases, so a file the validator skipped
  // cannot pass unnoticed.
  EXPECT_EQ(reports, static_cast<int>(cases.size())) << v.output;
}

TEST_F(MorphPageWeb, ThePagePlaysPausesScrubsAndShowsTheEnginesMorph) {
  ASSERT_TRUE(std::string(AGIM_CHROMIUM).size() > 0 && fs::exists(AGIM_CHROMIUM))
      << "no chromium: run scripts/setup.sh";
  // Three small sample models, or (for the figures in docs/performance.md) the model files in
  // the folder AGIM_MORPH_PAGE_FILES names.
  std::vector<std::string> files;
  // An unset or empty variable falls back to the generated samples.
  if (const char* folder = std::getenv("AGIM_MORPH_PAGE_FILES"); folder != nullptr && *folder != '\0') {
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".agim") files.push_back(entry.path().string());
    // The directory iterator gives no order, so the paths are sorted to make the morph sequence
    // the same on every run.
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 2u) << folder << ": fewer than two model files";
  } else {
    files = Write_Samples({SampleShape::Sphere, SampleShape::RoundedCube, SampleShape::Twisted});
  }
  // The page counts kStageSteps steps per model. With three models and, say, 10 steps a stage, the
  // cycle is 30, and its labels read "Step k / 30".
  const int cycle = agim::kStageSteps * static_cast<int>(files.size());
  const int width = 480, height = 360;
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  std::vector<std::string> args = {
      "--gltf", (dir_ / "morph.glb").string(), "--html", (dir_ / "morph.html").string(), "--size", size};
  args.insert(args.end(), files.begin(), files.end());
  const Outcome exported = Render_Tool(args);
  ASSERT_EQ(exported.code, 0) << exported.output;

  // The steps include 0 and the cycle's last step, so both ends of the scrubber are checked.
  const std::vector<int> steps = {0, 9, 17, 26, cycle};
  const fs::path seen = dir_ / "seen";
  fs::create_directories(seen);
  std::string command = Quoted(AGIM_NODE) + " " +
                        Quoted(std::string(AGIM_GLTF_TEST_SOURCES) + "/drive_page.mjs") + " " +
                        Quoted(AGIM_CHROMIUM) + " " + Quoted((dir_ / "morph.html").string()) + " " +
                        Quoted(seen.string()) + " " + size;
  for (const int k : steps) {
    command += ' ';
    command += std::to_string(k);
  }
  const Outcome drive = Run_Command(command);
  // The report is read before the exit code is asserted so that it can be shown when the driver
  // fails. When the file is missing it is empty.
  const std::string report = Read_Text(seen / "report.json");
  ASSERT_EQ(drive.code, 0) << drive.output << report;
  auto has = [&](const std::string& text) { return report.find(text) != std::string::npos; };
  EXPECT_TRUE(has("\"consoleErrors\": []")) << report;
  EXPECT_TRUE(has("\"pageErrors\": []")) << report;
  EXPECT_TRUE(has("\"playingAtStart\": true")) << report;
  EXPECT_TRUE(has("\"playDiffers\": true")) << "two screenshots while playing differ\n" << report;
  EXPECT_TRUE(has("\"playingAfterClick\": false")) << report;
  EXPECT_TRUE(has("\"buttonAfterClick\": \"Play\"")) << report;
  EXPECT_TRUE(has("\"pauseEqual\": true")) << "two screenshots while paused are equal\n" << report;
  for (const int k : steps) {
    const std::string n = std::to_string(k);
    // Matches the scrubber record for step n. The step asked for, the step landed on and the label
    // "Step n / cycle" must all agree.
    const std::regex landed("\"asked\": " + n + ",\\s*\"landed\": " + n + ",\\s*\"label\": \"Step " + n +
                            " / " + std::to_string(cycle) + "\"");
    EXPECT_TRUE(std::regex_search(report, landed)) << "the scrubber lands on step " << k << "\n" << report;
  }

  // What three.js computes at each step against the engine's working model after as many ticks.
  MorphSequencer sequencer;
  std::vector<std::unique_ptr<AGIM>> models;
  for (const std::string& file : files) {
    models.push_back(std::make_unique<AGIM>());
    ASSERT_TRUE(models.back()->Read_AGIM_File(file.c_str()));
  }
  // The sequencer takes ownership of the models. Their order is the sorted file order the export
  // used.
  sequencer.Append_Models(std::move(models), files);
  agim::MorphGltf gltf;
  std::string error;
  ASSERT_TRUE(agim::Make_Morph_Gltf(sequencer, {}, &gltf, &error)) << error;
  // The tolerance scales with the diagonal of the first model's box, so the test does not depend
  // on the model's units.
  const double model_size =
      agim::test::Box_Diagonal(agim::test::Positions_At(*sequencer.AGIM_Model_Set[0], gltf.position_ids));
  for (const int k : steps) {
    const std::string bytes = Read_Text(seen / ("positions-" + std::to_string(k) + ".f32"));
    // The page writes three floats per exported position id. A size mismatch means the page and
    // the exporter disagree on the vertex set.
    ASSERT_EQ(bytes.size(), gltf.position_ids.size() * 3 * sizeof(float)) << "step " << k;
    std::vector<float> three(bytes.size() / sizeof(float));
    std::memcpy(three.data(), bytes.data(), bytes.size());
    // Step k is reached by k ticks from the start. The Jump_To(0) at the end of each pass resets
    // the sequencer, so step 17 takes 17 ticks rather than 17 more.
    for (int t = 0; t < k; ++t) sequencer.Tick();
    const std::vector<double> engine =
        agim::test::Positions_At(sequencer.Morph_instance->Get_Current_AGIM(), gltf.position_ids);
    double worst = 0.0;
    // Takes the largest difference in any single coordinate. Each float from the page is promoted
    // to double before it is compared.
    for (std::size_t i = 0; i < three.size(); ++i) worst = std::max(worst, std::fabs(three[i] - engine[i]));
    EXPECT_LE(worst, 1e-5 * model_size) << "step " << k;
    std::ostringstream share;
    share << worst / model_size;
    RecordProperty("fidelity_step_" + std::to_string(k), share.str());
    std::printf("step %d: three.js against the engine, largest difference %s of the model's size\n", k,
                share.str().c_str());
    // The next step's engine starts again from a fresh sequence.
    sequencer.Jump_To(0);
  }

  // The silhouette at a step against agim-render's frame of the same step and camera.
  const int step = 26;
  // Asking for step + 1 frames makes agim-render write frames 0 to 26, so frame_0026.png is the
  // frame of step 26.
  std::vector<std::string> frame_args = {
      "--out",    (dir_ / "frames").string(), "--crack-free", "--size", size,
      "--frames", std::to_string(step + 1)};
  frame_args.insert(frame_args.end(), files.begin(), files.end());
  const Outcome frames = Render_Tool(frame_args);
  ASSERT_EQ(frames.code, 0) << frames.output;
  agim::test::RgbaImage page, frame;
  ASSERT_TRUE(
      agim::test::Read_Png((seen / ("step-" + std::to_string(step) + ".png")).string(), &page, &error))
      << error;
  ASSERT_TRUE(agim::test::Read_Png((dir_ / "frames" / "frame_0026.png").string(), &frame, &error)) << error;
  ASSERT_EQ(page.width, width);
  ASSERT_EQ(page.height, height);
  ASSERT_EQ(frame.width, width);
  // A pixel counts as model when any channel is below 245. Anti-aliased edges near white therefore
  // count as background.
  auto inside = [](const agim::test::RgbaImage& image, std::size_t i) {
    const std::uint8_t* p = &image.rgba[4 * i];
    return p[0] < 245 || p[1] < 245 || p[2] < 245;  // not the white background
  };
  long long both = 0, either = 0, page_pixels = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
    const bool a = inside(page, i), b = inside(frame, i);
    both += a && b;
    either += a || b;
    page_pixels += a;
  }
  // At least one twentieth of the image must be model: 480 × 360 / 20 = 8640 pixels. This also
  // keeps `either` above zero for the division below.
  ASSERT_GT(page_pixels, width * height / 20) << "the page shows the model";
  // Intersection over union of the two silhouettes: 1 means the same pixels, and any offset or
  // scale difference lowers it.
  const double iou = static_cast<double>(both) / static_cast<double>(either);
  std::ostringstream shown;
  shown << iou;
  RecordProperty("silhouette_iou", shown.str());
  std::printf("step %d: the page's silhouette against agim-render's, intersection over union %s\n", step,
              shown.str().c_str());
  EXPECT_GE(iou, 0.98);
}

}  // namespace
