// The zipper driver, the block pass over normal blocks and the stitch pass between blocks.
#include <string>

#include "model/AGIM.h"
#include "model/Log.h"
#include "render/DrawSink.h"
#include "render/ZipperEmit.h"
#include "zipper/PreparedViews.h"
#include "zipper/ZipperTriangles.h"

namespace {

// The mode passed to Begin, so that every three vertices form one triangle.
constexpr unsigned kGlTriangles = 4;  // GL_TRIANGLES

}  // namespace

void AGIM::Render_ZipperAGIM() const {
  int total = 0;
  agim::Draw().PointSize(10.0f);
  // All four passes emit their vertices between this one Begin and the End below.
  agim::Draw().Begin(kGlTriangles);
  // The smaller of element_count and the vector's size, so a count larger than the stored elements
  // never indexes past the end.
  const int count =
      element_count < static_cast<int>(elements.size()) ? element_count : static_cast<int>(elements.size());
  for (int k = 0; k < count; ++k) {
    if (!elements[static_cast<std::size_t>(k)].has_zipper) continue;
    // Each pass returns a count that is added to total. The passes run in this order: normal
    // blocks, corner blocks, stitches, then corner stitches.
    total += Unique_NormalZB_Render(k);
    total += Unique_CornerZB_Render(k);
    total += Stitch_ZB_Render(k);
    total += Stitch_CornerZB_Render(k);
  }
  agim::Draw().End();
  // The summed count is logged at Info level as a bare number.
  agim::Log_Line(agim::LogLevel::Info, std::to_string(total));
}

int AGIM::Unique_NormalZB_Render(int element) const {
  // The scratch rows are local to this call, so each element starts with fresh rows.
  agim::zipper::PyramidScratch rows;
  agim::GLZipperOut out;
  return agim::zipper::Normal_Block_Triangles(agim::zipper::PreparedPatch{this, element}, out, rows);
}

int AGIM::Stitch_ZB_Render(int element) const {
  agim::GLZipperOut out;
  return agim::zipper::Stitch_Triangles(agim::zipper::PreparedPatch{this, element}, out);
}
