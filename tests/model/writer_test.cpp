// Writing models to model files: the exact text, shortest round-trip floats, refusals of
// models the reader could not take back, and errors for unwritable files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "common/ModelCompare.h"
#include "common/TestModels.h"
#include "model/AGIM_Writer.h"
#include "shapes/SampleModels.h"

namespace agim {
namespace {

// Reads in binary mode so the bytes compare exactly with the expected text, with no newline
// translation.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One level-1 patch with hand-picked sample values.
void one_patch(AGIM& m) {
  // Level and max_level 1 give a 2 by 2 grid; orientations 1 on sides 0 and 3 show up as "1 0 0 1"
  // at the end of the header line, after the id, the levels and four neighbour ids of 0.
  test::PatchSpec spec;
  spec.level = 1;
  spec.max_level = 1;
  spec.side_orientation[0] = 1;
  spec.side_orientation[3] = 1;
  test::build_model(m, {spec}, [](int, int r, int c, Point& p, Point& n) {
    p = Point{};
    n = Point{};
    // Indexed by r * 2 + c, so the four samples go out row by row. Each value checks one rule of
    // the shortest form: 0.1 stays "0.1", -0.0 keeps its sign as "-0", 1e-7 takes the exponent
    // form "1e-07" and 3.0 loses its fraction as "3".
    const float values[4] = {0.1f, -0.0f, 1e-7f, 3.0f};
    p.x = values[r * 2 + c];
    p.y = static_cast<float>(r);
    // 2^24 is printed as the whole number 16777216, with no exponent.
    p.z = 16777216.0f;  // 2^24
    n.z = c ? -1.0f : 1.0f;
  });
}

TEST(ModelWriter, WritesTheFileFormatByHand) {
  AGIM m;
  one_patch(m);
  const std::string path = std::string(AGIM_TEST_TMP) + "/writer_one_patch.agim";
  std::string error;
  ASSERT_TRUE(Write_AGIM_File(m, path.c_str(), &error)) << error;
  // The expected text is the patch count, the eleven-field header, one line of position then
  // normal per sample in row order, and ";" to close the patch.
  EXPECT_EQ(read_text(path),
            "1\n"
            "0 1 1 0 0 0 0 1 0 0 1\n"
            "0.1 0 16777216 0 0 1\n"
            "-0 0 16777216 0 0 -1\n"
            "1e-07 1 16777216 0 0 1\n"
            "3 1 16777216 0 0 -1\n"
            ";\n");
}

TEST(ModelWriter, ShortestFormReadsBackToTheSameBits) {
  // Stream extraction as the reader uses it must give back every float the writer printed.
  AGIM m;
  make_sample_model(SampleShape::BumpySphere, SampleLayout{1, 4, 2}, m);
  std::string text, error;
  ASSERT_TRUE(Format_AGIM_Text(m, &text, &error)) << error;
  std::istringstream in(text);
  // The classic locale keeps '.' as the decimal point whatever the global locale is, so the parse
  // matches the writer's output.
  in.imbue(std::locale::classic());
  int count = 0;
  ASSERT_TRUE(in >> count);
  ASSERT_EQ(count, m.element_count);
  for (int k = 0; k < count; ++k) {
    int head[11];
    for (int& h : head) ASSERT_TRUE(in >> h);
    // The first header field is the patch id and picks the element the following samples are
    // compared with.
    const AGIM_element& e = m.elements[static_cast<std::size_t>(head[0])];
    EXPECT_EQ(head[1], e.level);
    EXPECT_EQ(head[2], e.max_level);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(head[3 + s], e.neighbour[s]);
    const int n = e.position_grid.size();
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        float v[6];
        for (float& f : v) ASSERT_TRUE(in >> f);
        const Point& p = e.position_grid[r][c];
        const Point& q = e.normal_grid[r][c];
        EXPECT_EQ(v[0], p.x);
        EXPECT_EQ(v[1], p.y);
        EXPECT_EQ(v[2], p.z);
        EXPECT_EQ(v[3], q.x);
        EXPECT_EQ(v[4], q.y);
        EXPECT_EQ(v[5], q.z);
      }
    char separator = 0;
    ASSERT_TRUE(in >> separator);
    EXPECT_EQ(separator, ';');
  }
}

TEST(ModelWriter, EveryShapeRoundTripsThroughTheReader) {
  for (SampleShape shape : kAllSampleShapes) {
    SCOPED_TRACE(sample_shape_name(shape));
    AGIM written;
    make_sample_model(shape, SampleLayout{2, 4, 3}, written);
    const std::string path = std::string(AGIM_TEST_TMP) + "/round_trip_" + sample_shape_name(shape) + ".agim";
    std::string error;
    ASSERT_TRUE(Write_AGIM_File(written, path.c_str(), &error)) << error;
    AGIM read;
    ASSERT_TRUE(read.Read_AGIM_File(path.c_str())) << read.load_error;
    test::expect_same_model(written, read);
    EXPECT_EQ(read.lod_reference, -2.0f);
    EXPECT_EQ(read.focus_min_x, written.focus_min_x);
  }
}

TEST(ModelWriter, LargeModelsWriteTheSameTextInChunks) {
  // About 6 MB of text: the file goes out in several pieces and must equal the text in memory.
  AGIM m;
  make_sample_model(SampleShape::Twisted, SampleLayout{4, 6, 3}, m);
  std::string text, error;
  ASSERT_TRUE(Format_AGIM_Text(m, &text, &error)) << error;
  // 4 << 20 is 4194304 bytes, a lower bound that makes sure the text is large enough to be written
  // in more than one piece.
  ASSERT_GT(text.size(), std::size_t{4} << 20);
  const std::string path = std::string(AGIM_TEST_TMP) + "/writer_large.agim";
  ASSERT_TRUE(Write_AGIM_File(m, path.c_str(), &error)) << error;
  EXPECT_TRUE(read_text(path) == text);
}

TEST(ModelWriter, RefusesModelsTheReaderCouldNotTakeBack) {
  struct Case {
    const char* name;
    void (*spoil)(AGIM&);
    const char* expect;  // part of the error text
  };
  // Each case spoils one field of the valid one_patch model. The expected message quotes the bad
  // value, such as level 2 against the range 1..1 that max_level 1 allows, or a normal grid of 1
  // row where level 1 needs 2.
  const Case cases[] = {
      {"count mismatch", [](AGIM& m) { m.element_count = 2; }, "patch count 2"},
      {"level above storage", [](AGIM& m) { m.elements[0].level = 2; }, "level 2 outside 1..1"},
      {"neighbour out of range", [](AGIM& m) { m.elements[0].neighbour[2] = 5; },
       "neighbour id 5 across side 2"},
      {"grid too small", [](AGIM& m) { m.elements[0].normal_grid.resize(1); }, "storage level needs 2"},
      {"NaN sample", [](AGIM& m) { m.elements[0].position_grid[1][0].y = std::nanf(""); },
       "position at row 1, column 0 is not a finite number"},
      {"infinite normal",
       [](AGIM& m) { m.elements[0].normal_grid[0][1].x = std::numeric_limits<float>::infinity(); },
       "normal at row 0, column 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AGIM m;
    one_patch(m);
    c.spoil(m);
    const std::string path = std::string(AGIM_TEST_TMP) + "/writer_refused.agim";
    // Every case shares this path, so it is removed first; otherwise a file left from an earlier
    // run would make the no-file check below fail.
    std::remove(path.c_str());
    std::string error;
    EXPECT_FALSE(Write_AGIM_File(m, path.c_str(), &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(c.expect), std::string::npos) << error;
    // A stream that is not good here means the file was never created.
    EXPECT_FALSE(std::ifstream(path).good()) << "nothing is written for a refused model";
  }
}

TEST(ModelWriter, ReportsUnwritableFile) {
  AGIM m;
  one_patch(m);
  // The folder does not exist, so opening the file fails and the error must name both the path and
  // the failed open.
  const std::string path = std::string(AGIM_TEST_TMP) + "/no-such-folder/x.agim";
  std::string error;
  EXPECT_FALSE(Write_AGIM_File(m, path.c_str(), &error));
  EXPECT_NE(error.find(path), std::string::npos);
  EXPECT_NE(error.find("cannot open"), std::string::npos);
  // The error pointer may be null.
  EXPECT_FALSE(Write_AGIM_File(m, path.c_str(), nullptr));
}

}  // namespace
}  // namespace agim
