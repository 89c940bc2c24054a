// The strip upload's console lines and buffers, with and without a current context, and the
// extension-name test.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/HeadlessGL.h"
#include "common/LogCapture.h"
#include "common/TestModels.h"
#include "model/AGIM.h"
#include "render/GLFunctions.h"

namespace {

using agim::test::build_model;
using agim::test::PatchSpec;
using StripUploadGL = agim::test::HeadlessGLTest;
using ExtensionGL = agim::test::HeadlessGLTest;

// A model whose three patches get 12, 8 and 6 strip entries.
void build_12_8_6(AGIM& model) {
  build_model(model, {PatchSpec{2, 2, {3, 3, 3, 3}, {}}, PatchSpec{2, 2, {4, 3, 3, 3}, {}},
                      PatchSpec{2, 2, {3, 4, 3, 3}, {}}, PatchSpec{2, 2, {}, {}}, PatchSpec{3, 3, {}, {}}});
  model.Build_Strip_Buffers();
  model.elements[3].strip_vertex_count = 0;  // keep the total to the three patches under test
  model.elements[3].strip_vertices.clear();
  model.elements[3].strip_normals.clear();
  model.elements[4].strip_vertex_count = 0;
  model.elements[4].strip_vertices.clear();
  model.elements[4].strip_normals.clear();
}

TEST(StripUpload, WithoutAContextReportsFailureAndKeepsNoBuffers) {
  AGIM model;
  build_12_8_6(model);
  model.vertex_buffer_ids = {5, 6, 7, 8, 9};  // stale names from an earlier upload
  model.normal_buffer_ids = {5, 6, 7, 8, 9};
  agim::test::LogCapture log;
  model.Upload_Strip_Buffers();
  EXPECT_EQ(log.out(), "VBO Support failed\n");
  EXPECT_TRUE(model.vertex_buffer_ids.empty());
  EXPECT_TRUE(model.normal_buffer_ids.empty());
}

TEST_F(StripUploadGL, WithAContextPrintsTheTotalAndFillsTheBuffers) {
  AGIM model;
  build_12_8_6(model);
  EXPECT_EQ(model.elements[0].strip_vertex_count, 12);
  EXPECT_EQ(model.elements[1].strip_vertex_count, 8);
  EXPECT_EQ(model.elements[2].strip_vertex_count, 6);
  agim::test::LogCapture log;
  model.Upload_Strip_Buffers();
  EXPECT_EQ(log.out(), "VBO Support\n26\n");
  ASSERT_EQ(model.vertex_buffer_ids.size(), 5u);
  ASSERT_EQ(model.normal_buffer_ids.size(), 5u);
  EXPECT_EQ(model.buffer_vertex_counts[0], 12);
  EXPECT_EQ(model.buffer_vertex_counts[2], 6);

  // The buffer holds exactly the strip positions.
  auto get_sub =
      reinterpret_cast<PFNGLGETBUFFERSUBDATAARBPROC>(agim::Lookup_GL_Proc("glGetBufferSubDataARB"));
  ASSERT_NE(get_sub, nullptr);
  std::vector<VBO_Vertex> back(8);
  agim::Current_GL()->BindBuffer(GL_ARRAY_BUFFER_ARB, model.vertex_buffer_ids[1]);
  get_sub(GL_ARRAY_BUFFER_ARB, 0, 8 * sizeof(VBO_Vertex), back.data());
  EXPECT_EQ(std::memcmp(back.data(), model.elements[1].strip_vertices.data(), 8 * sizeof(VBO_Vertex)), 0);

  // A second upload replaces the names (the old buffers are deleted, not leaked).
  const std::vector<uint32_t> old = model.vertex_buffer_ids;
  model.Upload_Strip_Buffers();
  auto is_buffer = reinterpret_cast<PFNGLISBUFFERARBPROC>(agim::Lookup_GL_Proc("glIsBufferARB"));
  ASSERT_NE(is_buffer, nullptr);
  for (uint32_t name : old) {
    bool reused = false;
    for (uint32_t now : model.vertex_buffer_ids) reused = reused || now == name;
    for (uint32_t now : model.normal_buffer_ids) reused = reused || now == name;
    if (!reused) {
      EXPECT_FALSE(is_buffer(name)) << name;
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(ExtensionTest, NamesWithoutAContextOrWithBlanksAreUnsupported) {
  EXPECT_FALSE(IsExtensionSupported(""));
  EXPECT_FALSE(IsExtensionSupported(nullptr));
  EXPECT_FALSE(IsExtensionSupported("GL_ARB_vertex_buffer_object"));  // no context
}

TEST_F(ExtensionGL, WholeWordsOnlyInARealExtensionString) {
  const std::string all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  const std::string first = all.substr(0, all.find(' '));
  std::string trimmed = all.substr(0, all.find_last_not_of(' ') + 1);
  const std::string last = trimmed.substr(trimmed.rfind(' ') + 1);

  struct Case {
    std::string name;
    bool expected;
  };
  const std::vector<Case> cases = {
      {first, true},                                   // at the start
      {"GL_ARB_vertex_buffer_object", true},           // in the middle
      {last, true},                                    // at the end
      {"GL_ARB_vertex_buffer", false},                 // only the front part of a longer name
      {"GL_ARB_vertex_buffer_object_x", false},        // longer than any name
      {"ARB_vertex_buffer_object", false},             // the back part of a name
      {"GL_ARB_vertex_buffer_object " + last, false},  // two names with a blank
      {" ", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsExtensionSupported(c.name.c_str()), c.expected) << "'" << c.name << "'";
}

}  // namespace
