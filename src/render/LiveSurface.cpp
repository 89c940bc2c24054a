#include "render/LiveSurface.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

#include "model/Level.h"
#include "render/DrawSink.h"
#include "render/GLFunctions.h"
#include "render/UlCColorTable_Static.h"

namespace agim {
namespace {

// Level colours: cold for coarse, warm for fine, distinct neighbours.
constexpr unsigned char kLevelColours[][3] = {
    {90, 90, 200},   {60, 130, 230},  {40, 180, 220}, {60, 190, 120}, {160, 210, 60},
    {240, 200, 50},  {245, 140, 40},  {225, 70, 60},  {200, 60, 150}, {150, 80, 200},
    {120, 120, 120}, {200, 200, 200}, {100, 60, 40}};
constexpr int kLevelColourCount = static_cast<int>(sizeof kLevelColours / sizeof kLevelColours[0]);
constexpr unsigned char kPlainColour[4] = {150, 180, 225, 255};

// Records what the passes send: each Begin, the current normal and every vertex.
class CaptureSink final : public DrawSink {
 public:
  struct Vertex {
    float position[3];
    float normal[3];
  };
  std::vector<Vertex> vertices;
  std::vector<std::size_t> begins;  // vertex count at the start of each patch

  // A patch starts with its PushAttrib; a large one has several Begins.
  void Begin(unsigned) override {}
  void End() override {}
  void Flush() override {}
  void Finish() override {}
  void Normal3f(float x, float y, float z) override { normal_[0] = x, normal_[1] = y, normal_[2] = z; }
  void Vertex3f(float x, float y, float z) override {
    vertices.push_back({{x, y, z}, {normal_[0], normal_[1], normal_[2]}});
  }
  void Vertex4f(float x, float y, float z, float) override { Vertex3f(x, y, z); }
  void Color4ubv(const unsigned char*) override {}
  void Color3f(float, float, float) override {}
  void PushAttrib(unsigned) override { begins.push_back(vertices.size()); }
  void PopAttrib() override {}
  void Enable(unsigned) override {}
  void PolygonOffset(float, float) override {}
  void PolygonMode(unsigned, unsigned) override {}
  void PointSize(float) override {}
  void EnableClientState(unsigned) override {}
  void DisableClientState(unsigned) override {}
  void BindBuffer(unsigned, unsigned) override {}
  void VertexPointer(int, unsigned, int, const void*) override {}
  void NormalPointer(unsigned, int, const void*) override {}
  void DrawArrays(unsigned, int, int) override {}
  void DrawElements(unsigned, int, unsigned, const void*) override {}

 private:
  float normal_[3] = {0.0f, 0.0f, 0.0f};
};

// The stride at which the passes sample the stored grid for the current level, or 0 when the
// grids cannot hold the current level's samples (the patch is then not drawn).
int drawn_stride(const AGIM_element& e) {
  const int n = e.grid_size;
  if (n < 2 || e.level < 1 || e.level > e.max_level) return 0;
  const int s = stride_for_levels(e.max_level, e.level);
  if (s < 1) return 0;
  const long long last = static_cast<long long>(n - 1) * s;
  if (last >= e.position_grid.size() || last >= e.normal_grid.size()) return 0;
  return s;
}

int patch_count(const AGIM& m) {
  return std::max(0, std::min(m.element_count, static_cast<int>(m.elements.size())));
}

void write3(float* to, const Point& p) {
  to[0] = p.x;
  to[1] = p.y;
  to[2] = p.z;
}

}  // namespace

void Level_Colour(int level, unsigned char rgba[4]) {
  const int i = std::clamp(level, 1, kLevelColourCount) - 1;
  rgba[0] = kLevelColours[i][0];
  rgba[1] = kLevelColours[i][1];
  rgba[2] = kLevelColours[i][2];
  rgba[3] = 255;
}

void Patch_Colour(ColourMode mode, int slot, int level, unsigned char rgba[4]) {
  switch (mode) {
    case ColourMode::Patch: {
      const osg::Color4<unsigned char> c =
          UlCColorTable_Static::Instance()->get_Color(static_cast<unsigned>(slot));
      for (int i = 0; i < 4; ++i) rgba[i] = c[i];
      return;
    }
    case ColourMode::Level:
      Level_Colour(level, rgba);
      return;
    case ColourMode::Plain:
      std::copy(kPlainColour, kPlainColour + 4, rgba);
      return;
  }
}

LiveSurface::~LiveSurface() {
  // Buffers can only be deleted in their own context; when another is current they go with
  // their context.
  if (context_ != nullptr && Current_GL_Context() == context_) Release();
}

bool LiveSurface::Matches(const AGIM& working) const {
  if (!built_) return false;
  const int count = patch_count(working);
  if (static_cast<std::size_t>(count) != layout_.size()) return false;
  for (int k = 0; k < count; ++k) {
    const AGIM_element& e = working.elements[static_cast<std::size_t>(k)];
    const LayoutKey& key = layout_[static_cast<std::size_t>(k)];
    if (e.level != key.level || e.max_level != key.max_level || e.position_grid.size() != key.grid ||
        e.normal_grid.size() != key.grid)
      return false;
    for (int s = 0; s < 4; ++s)
      if (e.neighbour[s] != key.neighbour[s] || e.side_orientation[s] != key.orientation[s]) return false;
  }
  return true;
}

void LiveSurface::Update(const AGIM& working, std::uint64_t version, bool use_buffers) {
  // Buffers of another context cannot be drawn here: the surface is prepared again for the
  // current one (the old buffers go with their context).
  const bool foreign = sample_buffer_ != 0 && Current_GL_Context() != context_;
  if (!Matches(working) || use_buffers != use_buffers_ || foreign) {
    if (foreign) sample_buffer_ = zipper_buffer_ = index_buffer_ = 0, context_ = nullptr;
    Build(working, use_buffers);
    version_ = version;
  } else if (version != version_) {
    Refresh(working);
    version_ = version;
  }
}

void LiveSurface::Release() {
  if (context_ != nullptr && Current_GL_Context() == context_) {
    const GLFunctions* gl = Current_GL();
    if (gl && gl->has_buffers) {
      for (unsigned* b : {&sample_buffer_, &zipper_buffer_, &index_buffer_})
        if (*b) gl->DeleteBuffers(1, b);
    }
  }
  sample_buffer_ = zipper_buffer_ = index_buffer_ = 0;
  context_ = nullptr;
  built_ = false;
}

void LiveSurface::Build(const AGIM& working, bool use_buffers) {
  Release();
  use_buffers_ = use_buffers;
  const int count = patch_count(working);

  // The preparation runs on a copy whose samples name themselves: position and normal of
  // stored sample (r, c) of patch k are both (k, r, c). Every value the preparation, the strip
  // builder and the passes copy out of the grids then says which sample it came from, and
  // a refresh copies the moved sample to the same place.
  prepared_ = AGIM{};
  prepared_.element_count = count;
  prepared_.elements.resize(static_cast<std::size_t>(count));
  prepared_.focus_max_x = working.focus_max_x;
  prepared_.focus_max_y = working.focus_max_y;
  prepared_.focus_min_x = working.focus_min_x;
  prepared_.focus_min_y = working.focus_min_y;
  prepared_.lod_reference = working.lod_reference;
  layout_.assign(static_cast<std::size_t>(count), LayoutKey{});
  for (int k = 0; k < count; ++k) {
    const AGIM_element& from = working.elements[static_cast<std::size_t>(k)];
    AGIM_element& to = prepared_.elements[static_cast<std::size_t>(k)];
    LayoutKey& key = layout_[static_cast<std::size_t>(k)];
    to.element_id = k;
    to.level = from.level;
    to.max_level = from.max_level;
    to.base_level = from.base_level;
    to.grid_size = from.grid_size;
    key.level = from.level;
    key.max_level = from.max_level;
    key.grid = from.position_grid.size() == from.normal_grid.size() ? from.position_grid.size() : -1;
    for (int s = 0; s < 4; ++s) {
      to.neighbour[s] = key.neighbour[s] = from.neighbour[s];
      to.side_orientation[s] = key.orientation[s] = from.side_orientation[s];
    }
    const int n = key.grid > 0 ? key.grid : 0;
    to.position_grid.resize(n);
    to.normal_grid.resize(n);
    for (int r = 0; r < n; ++r) {
      Point* p = to.position_grid[r];
      Point* q = to.normal_grid[r];
      for (int c = 0; c < n; ++c) {
        p[c].x = q[c].x = static_cast<float>(k);
        p[c].y = q[c].y = static_cast<float>(r);
        p[c].z = q[c].z = static_cast<float>(c);
      }
    }
  }
  prepared_.Prepare_Zipper_Data();
  prepared_.Flag_CornerZB();
  prepared_.Build_Strip_Buffers();

  // Turns a coded value back into its source; false when it names no stored sample.
  auto source_of = [&](float k, float r, float c, Source* out) {
    const long kk = std::lround(k), rr = std::lround(r), cc = std::lround(c);
    if (kk < 0 || kk >= count) return false;
    const int n = prepared_.elements[static_cast<std::size_t>(kk)].position_grid.size();
    if (rr < 0 || rr >= n || cc < 0 || cc >= n) return false;
    *out = Source{static_cast<std::uint32_t>(kk), static_cast<std::uint32_t>(rr * n + cc)};
    return true;
  };

  // The samples the patch pass and the strips draw: each patch's current-level grid.
  patches_.assign(static_cast<std::size_t>(count), PatchLayout{});
  sample_count_ = 0;
  for (int k = 0; k < count; ++k) {
    PatchLayout& p = patches_[static_cast<std::size_t>(k)];
    const AGIM_element& e = prepared_.elements[static_cast<std::size_t>(k)];
    p.level = e.level;
    p.stride = drawn_stride(e);
    p.n = p.stride > 0 ? e.grid_size : 0;
    p.base = static_cast<std::uint32_t>(sample_count_);
    sample_count_ += static_cast<std::size_t>(p.n) * static_cast<std::size_t>(p.n);
  }
  // The local index of a coded current-level sample of patch k (0 when off the grid).
  auto local_index = [&](int k, const float* code) -> std::uint32_t {
    const PatchLayout& p = patches_[static_cast<std::size_t>(k)];
    const long r = std::lround(code[1]), c = std::lround(code[2]);
    if (std::lround(code[0]) != k || p.n == 0 || r % p.stride != 0 || c % p.stride != 0) return p.base;
    const long i = r / p.stride, j = c / p.stride;
    if (i < 0 || i >= p.n || j < 0 || j >= p.n) return p.base;
    return p.base + static_cast<std::uint32_t>(i * p.n + j);
  };

  indices_.clear();
  quads_ = 0;
  strip_triangles_ = 0;
  {
    // The quads in the immediate pass's own order: one batch per patch.
    CaptureSink capture;
    {
      ScopedDrawSink scoped(capture);
      prepared_.Render_AGIM();
    }
    capture.begins.push_back(capture.vertices.size());
    for (int k = 0; k < count && static_cast<std::size_t>(k) + 1 < capture.begins.size(); ++k) {
      PatchLayout& p = patches_[static_cast<std::size_t>(k)];
      p.quads.first = static_cast<std::uint32_t>(indices_.size());
      for (std::size_t v = capture.begins[k]; v < capture.begins[k + 1]; ++v)
        indices_.push_back(local_index(k, capture.vertices[v].position));
      p.quads.count = static_cast<std::uint32_t>(indices_.size()) - p.quads.first;
      quads_ += p.quads.count / 4;
    }
  }
  for (int k = 0; k < count; ++k) {
    // The strip, entry for entry as the strip builder walked it.
    PatchLayout& p = patches_[static_cast<std::size_t>(k)];
    AGIM_element& e = prepared_.elements[static_cast<std::size_t>(k)];
    p.strip.first = static_cast<std::uint32_t>(indices_.size());
    if (p.n > 0) {
      const int entries = std::min<int>(e.strip_vertex_count, static_cast<int>(e.strip_vertices.size()));
      for (int v = 0; v < entries; ++v) {
        const float code[3] = {e.strip_vertices[v].x, e.strip_vertices[v].y, e.strip_vertices[v].z};
        indices_.push_back(local_index(k, code));
      }
    }
    p.strip.count = static_cast<std::uint32_t>(indices_.size()) - p.strip.first;
    if (p.strip.count >= 3) strip_triangles_ += p.strip.count - 2;
    // The prepared copy keeps no strip samples: the index list replaces them.
    e.strip_vertices = {};
    e.strip_normals = {};
  }

  // The zipper triangles, patch by patch as the zipper driver draws them.
  zipper_sources_.clear();
  {
    CaptureSink capture;
    std::vector<std::size_t> ends(static_cast<std::size_t>(count), 0);
    {
      ScopedDrawSink scoped(capture);
      for (int k = 0; k < count; ++k) {
        if (prepared_.elements[static_cast<std::size_t>(k)].has_zipper) {
          prepared_.Unique_NormalZB_Render(k);
          prepared_.Unique_CornerZB_Render(k);
          prepared_.Stitch_ZB_Render(k);
          prepared_.Stitch_CornerZB_Render(k);
        }
        ends[static_cast<std::size_t>(k)] = capture.vertices.size();
      }
    }
    std::size_t start = 0;
    for (int k = 0; k < count; ++k) {
      PatchLayout& p = patches_[static_cast<std::size_t>(k)];
      p.zipper.first = static_cast<std::uint32_t>(zipper_sources_.size());
      // Whole triangles only: a triangle naming no stored sample is left out.
      for (std::size_t v = start; v + 3 <= ends[static_cast<std::size_t>(k)]; v += 3) {
        ZipperSource tri[3];
        bool ok = true;
        for (int i = 0; i < 3 && ok; ++i) {
          const CaptureSink::Vertex& x = capture.vertices[v + static_cast<std::size_t>(i)];
          ok = source_of(x.position[0], x.position[1], x.position[2], &tri[i].position) &&
               source_of(x.normal[0], x.normal[1], x.normal[2], &tri[i].normal);
        }
        if (ok) zipper_sources_.insert(zipper_sources_.end(), tri, tri + 3);
      }
      p.zipper.count = static_cast<std::uint32_t>(zipper_sources_.size()) - p.zipper.first;
      start = ends[static_cast<std::size_t>(k)];
    }
  }

  // Every block sample and head/tail entry, refilled from the grids on each refresh.
  block_sources_.clear();
  for (AGIM_element& e : prepared_.elements) {
    if (!e.zipper_blocks) continue;
    for (int s = 0; s < 4; ++s) {
      for (AGIM_Zipper_Block& b : (*e.zipper_blocks)[s]) {
        auto add = [&](Point& p) {
          Source from;
          if (source_of(p.x, p.y, p.z, &from)) block_sources_.push_back({&p, from});
        };
        Point* cells = b.samples.data();
        for (std::size_t i = 0; i < b.samples.sample_count(); ++i) add(cells[i]);
        for (Point& p : b.head) add(p);
        for (Point& p : b.tail) add(p);
      }
    }
  }
  // The coded grids are no longer needed.
  for (AGIM_element& e : prepared_.elements) {
    e.position_grid.clear();
    e.normal_grid.clear();
  }

  samples_.assign(sample_count_ * 6, 0.0f);
  zipper_.assign(zipper_sources_.size() * 6, 0.0f);
  positions_.assign(static_cast<std::size_t>(count), nullptr);
  normals_.assign(static_cast<std::size_t>(count), nullptr);

  const GLFunctions* gl = use_buffers ? Current_GL() : nullptr;
  if (gl != nullptr && gl->has_buffers) {
    context_ = Current_GL_Context();
    unsigned names[3] = {0, 0, 0};
    gl->GenBuffers(3, names);
    sample_buffer_ = names[0];
    zipper_buffer_ = names[1];
    index_buffer_ = names[2];
    gl->BindBuffer(GL_ARRAY_BUFFER_ARB, sample_buffer_);
    gl->BufferData(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(samples_.size() * sizeof(float)), nullptr,
                   GL_STREAM_DRAW_ARB);
    gl->BindBuffer(GL_ARRAY_BUFFER_ARB, zipper_buffer_);
    gl->BufferData(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(zipper_.size() * sizeof(float)), nullptr,
                   GL_STREAM_DRAW_ARB);
    gl->BindBuffer(GL_ARRAY_BUFFER_ARB, 0);
    gl->BindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, index_buffer_);
    gl->BufferData(GL_ELEMENT_ARRAY_BUFFER_ARB,
                   static_cast<GLsizeiptrARB>(indices_.size() * sizeof(std::uint32_t)), indices_.data(),
                   GL_STATIC_DRAW_ARB);
    gl->BindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  }
  built_ = true;
  Refresh(working);
}

void LiveSurface::Refresh(const AGIM& working) {
  if (!built_) return;
  const std::size_t count = patches_.size();
  if (static_cast<std::size_t>(patch_count(working)) != count) return;
  for (std::size_t k = 0; k < count; ++k) {
    positions_[k] = working.elements[k].position_grid.data();
    normals_[k] = working.elements[k].normal_grid.data();
  }
  // With buffer objects the samples go straight into the mapped buffers; without them (or
  // when mapping fails) into the client arrays, uploaded from there.
  const GLFunctions* gl = nullptr;
  if (sample_buffer_ != 0) {
    gl = Current_GL();
    if (gl == nullptr || !gl->has_buffers || Current_GL_Context() != context_) gl = nullptr;
  }
  gather_samples(gl, working);
  gather_zipper(gl);
  // The blocks' samples and their head and tail lists.
  for (const BlockSource& b : block_sources_) {
    const Point& p = positions_[b.from.patch][b.from.index];
    const Point& q = normals_[b.from.patch][b.from.index];
    b.target->x = p.x;
    b.target->y = p.y;
    b.target->z = p.z;
    b.target->nx = q.x;
    b.target->ny = q.y;
    b.target->nz = q.z;
  }
}

template <typename Fill>
void LiveSurface::write_arrays(const GLFunctions* gl, unsigned buffer, std::vector<float>& client,
                               Fill fill) {
  float* mapped = nullptr;
  if (gl != nullptr) {
    gl->BindBuffer(GL_ARRAY_BUFFER_ARB, buffer);
    if (gl->MapBuffer && gl->UnmapBuffer)
      mapped = static_cast<float*>(gl->MapBuffer(GL_ARRAY_BUFFER_ARB, GL_WRITE_ONLY_ARB));
  }
  if (mapped != nullptr) {
    fill(mapped);
    // Contents lost while mapped: written again from the client arrays.
    if (gl->UnmapBuffer(GL_ARRAY_BUFFER_ARB) != GL_TRUE) mapped = nullptr;
  }
  if (mapped == nullptr) {
    fill(client.data());
    if (gl != nullptr)
      gl->BufferSubData(GL_ARRAY_BUFFER_ARB, 0, static_cast<GLsizeiptrARB>(client.size() * sizeof(float)),
                        client.data());
  }
  if (gl != nullptr) gl->BindBuffer(GL_ARRAY_BUFFER_ARB, 0);
}

void LiveSurface::gather_samples(const GLFunctions* gl, const AGIM& working) {
  write_arrays(gl, sample_buffer_, samples_, [&](float* out_base) {
    float* pos = out_base;
    float* nor = out_base + sample_count_ * 3;
    for (std::size_t k = 0; k < patches_.size(); ++k) {
      const PatchLayout& p = patches_[k];
      if (p.n == 0) continue;
      const PointGrid& pg = working.elements[k].position_grid;
      const PointGrid& ng = working.elements[k].normal_grid;
      std::size_t out = static_cast<std::size_t>(p.base) * 3;
      for (int i = 0; i < p.n; ++i) {
        const Point* prow = pg[i * p.stride];
        const Point* nrow = ng[i * p.stride];
        for (int j = 0; j < p.n; ++j, out += 3) {
          write3(pos + out, prow[j * p.stride]);
          write3(nor + out, nrow[j * p.stride]);
        }
      }
    }
  });
}

void LiveSurface::gather_zipper(const GLFunctions* gl) {
  if (zipper_sources_.empty()) return;
  write_arrays(gl, zipper_buffer_, zipper_, [&](float* out_base) {
    const std::size_t zc = zipper_sources_.size();
    float* zpos = out_base;
    float* znor = out_base + zc * 3;
    for (std::size_t v = 0; v < zc; ++v) {
      const ZipperSource& z = zipper_sources_[v];
      write3(zpos + v * 3, positions_[z.position.patch][z.position.index]);
      write3(znor + v * 3, normals_[z.normal.patch][z.normal.index]);
    }
  });
}

void LiveSurface::bind_arrays(const GLFunctions* gl, unsigned buffer, const float* client, std::size_t count,
                              const void** index_base) const {
  DrawSink& d = Draw();
  d.EnableClientState(GL_VERTEX_ARRAY);
  d.EnableClientState(GL_NORMAL_ARRAY);
  if (buffer != 0 && gl != nullptr) {
    d.BindBuffer(GL_ARRAY_BUFFER_ARB, buffer);
    d.VertexPointer(3, GL_FLOAT, 0, nullptr);
    d.NormalPointer(GL_FLOAT, 0, reinterpret_cast<const void*>(count * 3 * sizeof(float)));
    d.BindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, index_buffer_);
    *index_base = nullptr;
  } else {
    d.VertexPointer(3, GL_FLOAT, 0, client);
    d.NormalPointer(GL_FLOAT, 0, client + count * 3);
    *index_base = indices_.data();
  }
}

void LiveSurface::unbind(const GLFunctions* gl) const {
  DrawSink& d = Draw();
  if (sample_buffer_ != 0 && gl != nullptr) {
    d.BindBuffer(GL_ARRAY_BUFFER_ARB, 0);
    d.BindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  }
  d.DisableClientState(GL_VERTEX_ARRAY);
  d.DisableClientState(GL_NORMAL_ARRAY);
}

bool LiveSurface::drawing_table(const GLFunctions** gl) const {
  *gl = nullptr;
  if (!built_) return false;
  if (sample_buffer_ == 0) return true;
  if (Current_GL_Context() != context_) return false;
  *gl = Current_GL();
  return *gl != nullptr && (*gl)->has_buffers;
}

void LiveSurface::Draw_Quads(ColourMode mode, bool wireframe) const {
  const GLFunctions* gl = nullptr;
  if (!drawing_table(&gl)) return;
  const void* base = nullptr;
  bind_arrays(gl, sample_buffer_, samples_.data(), sample_count_, &base);
  DrawSink& d = Draw();
  for (std::size_t k = 0; k < patches_.size(); ++k) {
    const PatchLayout& p = patches_[k];
    // The same state, patch by patch, as the immediate-mode pass.
    if (wireframe) {
      d.Color3f(0.0f, 0.0f, 0.0f);
    } else {
      unsigned char rgba[4];
      Patch_Colour(mode, static_cast<int>(k), p.level, rgba);
      d.Color4ubv(rgba);
    }
    d.PushAttrib(GL_LIGHTING_BIT);
    d.Enable(GL_POLYGON_OFFSET_FILL);
    d.Enable(GL_DEPTH_TEST);
    d.PolygonOffset(1.0f, 1.0f);
    d.PolygonMode(GL_FRONT, wireframe ? GL_LINE : GL_FILL);
    d.PolygonMode(GL_BACK, GL_POINT);
    if (p.quads.count > 0)
      d.DrawElements(GL_QUADS, static_cast<int>(p.quads.count), GL_UNSIGNED_INT,
                     static_cast<const char*>(base) + p.quads.first * sizeof(std::uint32_t));
    d.PopAttrib();
  }
  unbind(gl);
}

void LiveSurface::Draw_Crack_Free(ColourMode mode) const {
  const GLFunctions* gl = nullptr;
  if (!drawing_table(&gl)) return;
  DrawSink& d = Draw();
  d.Enable(GL_DEPTH_TEST);
  d.Enable(GL_POLYGON_OFFSET_FILL);
  d.PolygonOffset(1.0f, 1.0f);
  d.PolygonMode(GL_FRONT, GL_FILL);
  d.PolygonMode(GL_BACK, GL_POINT);
  // The surface is closed and wound outward: culling the far side lets a crack show the
  // background instead of the far side.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  unsigned char rgba[4];
  // Strips.
  const void* base = nullptr;
  bind_arrays(gl, sample_buffer_, samples_.data(), sample_count_, &base);
  for (std::size_t k = 0; k < patches_.size(); ++k) {
    const PatchLayout& p = patches_[k];
    if (p.strip.count < 3) continue;
    Patch_Colour(mode, static_cast<int>(k), p.level, rgba);
    d.Color4ubv(rgba);
    d.DrawElements(GL_TRIANGLE_STRIP, static_cast<int>(p.strip.count), GL_UNSIGNED_INT,
                   static_cast<const char*>(base) + p.strip.first * sizeof(std::uint32_t));
  }
  unbind(gl);
  // Zipper triangles, in the colour of the patch that owns them.
  if (!zipper_sources_.empty()) {
    bind_arrays(gl, zipper_buffer_, zipper_.data(), zipper_sources_.size(), &base);
    for (std::size_t k = 0; k < patches_.size(); ++k) {
      const PatchLayout& p = patches_[k];
      if (p.zipper.count == 0) continue;
      Patch_Colour(mode, static_cast<int>(k), p.level, rgba);
      d.Color4ubv(rgba);
      d.DrawArrays(GL_TRIANGLES, static_cast<int>(p.zipper.first), static_cast<int>(p.zipper.count));
    }
    unbind(gl);
  }
  glDisable(GL_CULL_FACE);
}

}  // namespace agim
