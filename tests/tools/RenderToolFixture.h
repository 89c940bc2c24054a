// What the agim-render tests share: a run of the tool with its output and errors caught, and a
// fixture with a scratch folder of its own that writes small sample model files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "agim-render/RenderTool.h"
#include "common/ScratchDir.h"
#include "model/AGIM_Writer.h"
#include "render/HeadlessContext.h"
#include "shapes/SampleModels.h"

namespace agim::test {

struct ToolRun {
  int code;
  std::string out;  // the tool's output, with the library's console lines
  std::string err;
};

inline ToolRun Run_Render_Tool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = agim::run_render_tool(args, out, err);
  return {code, out.str(), err.str()};
}

class RenderToolFixture : public testing::Test {
 protected:
  void SetUp() override { dir_ = Fresh_Test_Dir("agim_render"); }
  // Writes a small sample model file and returns its path.
  std::string sample_file(agim::SampleShape shape) {
    AGIM model;
    agim::SampleLayout layout;
    layout.storage_level = 4;
    layout.level_spread = 2;
    agim::make_sample_model(shape, layout, model);
    const std::string path = (dir_ / (std::string(agim::sample_shape_name(shape)) + ".agim")).string();
    std::string error;
    EXPECT_TRUE(agim::Write_AGIM_File(model, path.c_str(), &error)) << error;
    return path;
  }
  static bool have_gl() {
    agim::HeadlessContext probe(1, 1);
    return probe.ok();
  }
  std::filesystem::path dir_;
};

}  // namespace agim::test
