// Buffer objects belong to the model that uploaded them: counting the live buffer names of the
// context across loads, reloads, rejected reloads and destruction shows none is left behind.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "model/AGIM.h"
#include "model/AGIM_Writer.h"
#include "model/Log.h"
#include "render/GLFunctions.h"
#include "render/HeadlessContext.h"
#include "shapes/SampleModels.h"

namespace {

// Buffer names in use in the current context, among the first few thousand.
int live_buffers() {
  auto is_buffer = reinterpret_cast<PFNGLISBUFFERARBPROC>(agim::Lookup_GL_Proc("glIsBufferARB"));
  if (is_buffer == nullptr) return -1;
  int live = 0;
  for (GLuint name = 1; name < 4000; ++name) live += is_buffer(name) ? 1 : 0;
  return live;
}

TEST(BufferOwnershipGL, LoadReloadAndDestroyLeaveNoBufferBehind) {
  agim::HeadlessContext context(16, 16);
  if (!context.ok()) GTEST_SKIP() << "no headless OpenGL: " << context.error();
  const agim::ScopedLogSink quiet([](agim::LogLevel, std::string_view) {});
  agim::SampleLayout layout;
  layout.storage_level = 3;
  AGIM sample;
  agim::make_sample_model(agim::SampleShape::Sphere, layout, sample);
  const std::string path = std::string(AGIM_TEST_TMP) + "/buffer_ownership.agim";
  const std::string bad = std::string(AGIM_TEST_TMP) + "/buffer_ownership_bad.agim";
  std::string error;
  ASSERT_TRUE(agim::Write_AGIM_File(sample, path.c_str(), &error)) << error;
  {
    std::FILE* f = std::fopen(bad.c_str(), "w");
    std::fputs("1\n0 1 1 x\n", f);
    std::fclose(f);
  }
  const int patches = sample.element_count;

  testing::internal::CaptureStdout();
  const int before = live_buffers();
  ASSERT_GE(before, 0) << "no glIsBufferARB";
  {
    auto model = std::make_unique<AGIM>();
    model->Load_AGIM(path.c_str());
    ASSERT_EQ(model->element_count, patches);
    EXPECT_EQ(live_buffers(), before + 2 * patches);
    // Loading again into the same model replaces its buffers.
    model->Load_AGIM(path.c_str());
    EXPECT_EQ(live_buffers(), before + 2 * patches);
    model->Upload_Strip_Buffers();
    EXPECT_EQ(live_buffers(), before + 2 * patches);
    // A second model has its own; destroying it takes only those.
    {
      AGIM other;
      other.Load_AGIM(path.c_str());
      EXPECT_EQ(live_buffers(), before + 4 * patches);
    }
    EXPECT_EQ(live_buffers(), before + 2 * patches);
    // A rejected reload leaves the model with no patches and no buffers.
    model->Load_AGIM(bad.c_str());
    EXPECT_EQ(model->element_count, 0);
    EXPECT_TRUE(model->vertex_buffer_ids.empty());
    EXPECT_EQ(live_buffers(), before);
    model->Load_AGIM(path.c_str());
    EXPECT_EQ(live_buffers(), before + 2 * patches);
    // Releasing the strips deletes their buffers and gives back their memory; the grids stay,
    // and building and uploading again restores both.
    model->Release_Strip_Buffers();
    EXPECT_EQ(live_buffers(), before);
    EXPECT_TRUE(model->vertex_buffer_ids.empty());
    for (const AGIM_element& e : model->elements) {
      EXPECT_EQ(e.strip_vertices.capacity(), 0u);
      EXPECT_EQ(e.strip_vertex_count, 0);
      EXPECT_FALSE(e.position_grid.empty());
    }
    model->Build_Strip_Buffers();
    model->Upload_Strip_Buffers();
    EXPECT_EQ(live_buffers(), before + 2 * patches);
    EXPECT_GT(model->elements[0].strip_vertex_count, 0);
  }
  EXPECT_EQ(live_buffers(), before);
  // Many cycles: the count stays where it started.
  for (int i = 0; i < 50; ++i) {
    AGIM model;
    model.Load_AGIM(path.c_str());
  }
  EXPECT_EQ(live_buffers(), before);
  testing::internal::GetCapturedStdout();
  std::remove(path.c_str());
  std::remove(bad.c_str());
}

}  // namespace
