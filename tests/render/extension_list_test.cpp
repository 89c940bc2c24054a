// The whole-word extension search shared by the buffer-object check and the EGL set-up.
#include <gtest/gtest.h>

#include "render/ExtensionList.h"

namespace {

TEST(ExtensionList, WholeWordsOnly) {
  const char* list = "GL_ARB_vertex_buffer_object_x GL_EXT_a GL_ARB_vertex_buffer_object GL_EXT_b";
  struct Row {
    const char* list;
    const char* name;
    bool found;
  } rows[] = {
      {list, "GL_ARB_vertex_buffer_object", true},  // found after a longer name that starts with it
      {list, "GL_EXT_a", true},
      {list, "GL_EXT_b", true},                     // last word
      {list, "GL_ARB_vertex_buffer_objec", false},  // prefix of a word
      {list, "EXT_a", false},                       // suffix of a word
      {list, "GL_EXT_a GL_ARB", false},             // a name with a blank
      {list, "", false},
      {list, nullptr, false},
      {nullptr, "GL_EXT_a", false},
      {"", "GL_EXT_a", false},
      {"GL_EXT_a", "GL_EXT_a", true},  // the only word
  };
  for (const Row& r : rows)
    EXPECT_EQ(agim::Has_Extension_Word(r.list, r.name), r.found)
        << "'" << (r.name ? r.name : "(null)") << "' in '" << (r.list ? r.list : "(null)") << "'";
}

}  // namespace
