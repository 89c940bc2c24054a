/*
 * Keeps a surface model's sample grids ready to draw as vertex arrays, in buffer objects when the
 * context offers them and client arrays otherwise. Update and Update_Blend choose how much to
 * redo: an unbuilt surface, new layout, new buffer mode or another context forces a full rebuild,
 * new levels re-run arrange(), and a new version only refreshes values. arrange() lays every
 * patch's samples into one array and builds quad, strip and zipper index ranges; refresh_from()
 * then blends up to kMaxModels weighted models into positions and normals, one patch per
 * worker-pool item, through write_arrays. Draw_Quads and Draw_Crack_Free issue the draws through
 * Draw(), colouring patches with Patch_Colour.
 */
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
// The table has 13 rows, so Level_Colour gives level 13 and above the last one.
constexpr int kLevelColourCount = static_cast<int>(sizeof kLevelColours / sizeof kLevelColours[0]);
// Quads drawn between two waits for the driver (as many as the immediate-mode pass batches).
constexpr std::size_t kBatchQuads = std::size_t{1} << 15;
constexpr unsigned char kPlainColour[4] = {150, 180, 225, 255};

// Patches that can be read: the smaller of element_count and the stored elements, never below 0;
// element_count 10 with 8 elements gives 8, and -1 gives 0.
int patch_count(const AGIM& m) {
  return std::max(0, std::min(m.element_count, static_cast<int>(m.elements.size())));
}

void write3(float* to, const Point& p) {
  to[0] = p.x;
  to[1] = p.y;
  to[2] = p.z;
}

}  // namespace

// Leaves *mode unchanged and returns false for an unknown name.
bool Colour_Mode_From_Name(std::string_view name, ColourMode* mode) {
  if (name == "patch")
    *mode = ColourMode::Patch;
  else if (name == "level")
    *mode = ColourMode::Level;
  else if (name == "plain")
    *mode = ColourMode::Plain;
  else
    return false;
  return true;
}

void Level_Colour(int level, unsigned char rgba[4]) {
  // Levels count from 1: level 0 or below takes the first colour and level 20 takes index 12, the
  // last.
  const int i = std::clamp(level, 1, kLevelColourCount) - 1;
  rgba[0] = kLevelColours[i][0];
  rgba[1] = kLevelColours[i][1];
  rgba[2] = kLevelColours[i][2];
  rgba[3] = 255;
}

void Patch_Colour(ColourMode mode, int slot, int level, unsigned char rgba[4]) {
  switch (mode) {
    case ColourMode::Patch: {
      // The patch index is the slot in the colour table.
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

// True only when the built surface has both the layout and the levels of `working`, so drawing it
// shows that model's shape.
bool LiveSurface::Matches(const AGIM& working) const {
  return built_ && layout_.Same_Layout(working) && layout_.Same_Levels(working);
}

void LiveSurface::Update(const AGIM& working, std::uint64_t version, bool use_buffers) {
  // Buffers of another context cannot be drawn here: the surface is prepared again for the
  // current one (the old buffers go with their context).
  const bool foreign = sample_buffer_ != 0 && Current_GL_Context() != context_;
  if (!built_ || !layout_.Same_Layout(working) || use_buffers != use_buffers_ || foreign) {
    // Dropping the names and context_ without deleting them keeps Build's Release() from deleting
    // names of another context in this one.
    if (foreign) sample_buffer_ = zipper_buffer_ = index_buffer_ = 0, context_ = nullptr;
    Build(working, use_buffers);
    version_ = version;
  } else if (!layout_.Same_Levels(working)) {
    // New levels: only the patches they touch are prepared again.
    layout_.Set_Levels_From(working);
    // A level change alters each patch's grid size and indices, so the arrangement is redone
    // before the values are filled.
    arrange();
    Refresh(working);
    version_ = version;
  } else if (version != version_) {
    // Same layout and levels: only the sample values are rewritten; the index buffer stays.
    Refresh(working);
    version_ = version;
  }
}

void LiveSurface::Release() {
  // Names are deleted only in the context that made them; otherwise they are just forgotten.
  if (context_ != nullptr && Current_GL_Context() == context_) {
    const GLFunctions* gl = Current_GL();
    if (gl && gl->has_buffers) {
      for (unsigned* b : {&sample_buffer_, &zipper_buffer_, &index_buffer_})
        if (*b) gl->DeleteBuffers(1, b);
    }
  }
  sample_buffer_ = zipper_buffer_ = index_buffer_ = 0;
  context_ = nullptr;
  // An unbuilt surface draws nothing and is rebuilt on the next update.
  built_ = false;
}

void LiveSurface::Forget() {
  Release();
  layout_.Reset(AGIM{});
  // Swapping with an empty vector releases the capacity, which clear() would keep.
  std::vector<PatchLayout>().swap(patches_);
  std::vector<ZipperSource>().swap(zipper_sources_);
  std::vector<std::uint32_t>().swap(indices_);
  std::vector<float>().swap(samples_);
  std::vector<float>().swap(zipper_);
  sample_count_ = 0;
}

void LiveSurface::Build(const AGIM& working, bool use_buffers) {
  Release();
  use_buffers_ = use_buffers;
  layout_.Reset(working);
  // Buffer objects only when asked for and supported; otherwise the surface stays on client
  // arrays.
  const GLFunctions* gl = use_buffers ? Current_GL() : nullptr;
  if (gl != nullptr && gl->has_buffers) {
    // Records the owning context; every later buffer use is checked against it.
    context_ = Current_GL_Context();
    unsigned names[3] = {0, 0, 0};
    gl->GenBuffers(3, names);
    sample_buffer_ = names[0];
    zipper_buffer_ = names[1];
    index_buffer_ = names[2];
  }
  // Set before arrange() and Refresh(), since refresh_from returns at once on an unbuilt surface.
  built_ = true;
  arrange();
  Refresh(working);
}

void LiveSurface::arrange() {
  // Update_Blend compares this against the layout's revision to decide whether to arrange again.
  arranged_revision_ = layout_.Revision();
  const int count = layout_.Patch_Count();
  // The samples the patch pass and the strips draw: each patch's current-level grid.
  patches_.assign(static_cast<std::size_t>(count), PatchLayout{});
  sample_count_ = 0;
  for (int k = 0; k < count; ++k) {
    PatchLayout& p = patches_[static_cast<std::size_t>(k)];
    const SurfaceLayout::Patch& from = layout_.patch(k);
    p.level = from.level;
    p.stride = from.stride;
    p.n = from.n;
    // Each patch's n x n samples follow the previous patch's; patches with n 3 and 5 get bases 0
    // and 9 and a total of 34.
    p.base = static_cast<std::uint32_t>(sample_count_);
    sample_count_ += static_cast<std::size_t>(p.n) * static_cast<std::size_t>(p.n);
  }
  // The quads of every patch, then the strips of every patch, as indices into the arrays.
  indices_.clear();
  for (int k = 0; k < count; ++k) {
    PatchLayout& p = patches_[static_cast<std::size_t>(k)];
    p.quads.first = static_cast<std::uint32_t>(indices_.size());
    if (p.n > 0)
      for (const std::uint32_t local : layout_.Quads(p.level)) indices_.push_back(p.base + local);
    p.quads.count = static_cast<std::uint32_t>(indices_.size()) - p.quads.first;
  }
  for (int k = 0; k < count; ++k) {
    PatchLayout& p = patches_[static_cast<std::size_t>(k)];
    const SurfaceLayout::Patch& from = layout_.patch(k);
    p.strip.first = static_cast<std::uint32_t>(indices_.size());
    // A patch without a strip gets an empty range.
    if (p.n > 0 && from.strip != nullptr)
      for (const std::uint32_t local : *from.strip) indices_.push_back(p.base + local);
    p.strip.count = static_cast<std::uint32_t>(indices_.size()) - p.strip.first;
  }
  // The zipper triangles, patch by patch as the zipper driver draws them; a patch's blocks
  // name samples of its own grids.
  zipper_sources_.clear();
  for (int k = 0; k < count; ++k) {
    PatchLayout& p = patches_[static_cast<std::size_t>(k)];
    const SurfaceLayout::Patch& from = layout_.patch(k);
    p.zipper.first = static_cast<std::uint32_t>(zipper_sources_.size());
    const std::uint32_t patch = static_cast<std::uint32_t>(k);
    for (const ZipperVertex& v : from.zipper)
      zipper_sources_.push_back({{patch, v.position - from.base}, {patch, v.normal - from.base}});
    p.zipper.count = static_cast<std::uint32_t>(zipper_sources_.size()) - p.zipper.first;
  }

  // With buffer objects the blend is written straight into mapped buffers: the client arrays
  // are only made if a map ever fails, rather than holding a second copy of every sample.
  const bool mapped_buffers = sample_buffer_ != 0 && Current_GL_Context() == context_;
  // Six floats a sample: all positions first, then all normals; 34 samples give 204 floats with
  // normals from float 102.
  const std::size_t sample_floats = sample_count_ * 6, zipper_floats = zipper_sources_.size() * 6;
  if (mapped_buffers) {
    std::vector<float>().swap(samples_);
    std::vector<float>().swap(zipper_);
  } else {
    samples_.assign(sample_floats, 0.0f);
    zipper_.assign(zipper_floats, 0.0f);
  }
  // Filled by refresh_from, which also resizes them for all models.
  positions_.assign(static_cast<std::size_t>(count), nullptr);
  normals_.assign(static_cast<std::size_t>(count), nullptr);

  if (sample_buffer_ != 0 && Current_GL_Context() == context_) {
    const GLFunctions* gl = Current_GL();
    if (gl != nullptr && gl->has_buffers) {
      gl->BindBuffer(GL_ARRAY_BUFFER_ARB, sample_buffer_);
      // A null pointer only allocates storage; write_arrays fills it on each refresh.
      gl->BufferData(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(sample_floats * sizeof(float)), nullptr,
                     GL_STREAM_DRAW_ARB);
      gl->BindBuffer(GL_ARRAY_BUFFER_ARB, zipper_buffer_);
      gl->BufferData(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(zipper_floats * sizeof(float)), nullptr,
                     GL_STREAM_DRAW_ARB);
      gl->BindBuffer(GL_ARRAY_BUFFER_ARB, 0);
      gl->BindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, index_buffer_);
      // The indices change only here, so they are uploaded once per arrangement.
      gl->BufferData(GL_ELEMENT_ARRAY_BUFFER_ARB,
                     static_cast<GLsizeiptrARB>(indices_.size() * sizeof(std::uint32_t)), indices_.data(),
                     GL_STATIC_DRAW_ARB);
      gl->BindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
  }
}

void LiveSurface::Refresh(const AGIM& working) {
  BlendSource source;
  // One model of weight 1, so the Blender copies values without blending.
  source.model[0] = &working;
  source.weight[0] = 1.0;
  source.count = 1;
  refresh_from(source);
}

void LiveSurface::Update_Blend(const BlendSource& source, const std::vector<int>& levels,
                               std::uint64_t version, bool use_buffers) {
  // Nothing to blend from: the surface keeps its current data.
  if (source.count < 1 || source.model[0] == nullptr) return;
  const AGIM& first = *source.model[0];
  const bool foreign = sample_buffer_ != 0 && Current_GL_Context() != context_;
  // A new version alone is enough to rewrite the values.
  bool refill = version != version_;
  if (!built_ || !layout_.Same_Layout(first) || use_buffers != use_buffers_ || foreign) {
    if (foreign) sample_buffer_ = zipper_buffer_ = index_buffer_ = 0, context_ = nullptr;
    // After a foreign context the names are already cleared, so this only resets state.
    Release();
    use_buffers_ = use_buffers;
    layout_.Reset(first);
    const GLFunctions* gl = use_buffers ? Current_GL() : nullptr;
    if (gl != nullptr && gl->has_buffers) {
      context_ = Current_GL_Context();
      unsigned names[3] = {0, 0, 0};
      gl->GenBuffers(3, names);
      sample_buffer_ = names[0];
      zipper_buffer_ = names[1];
      index_buffer_ = names[2];
    }
    built_ = true;
    refill = true;
  }
  // Levels are applied only when there is one per patch and they differ; any other list is
  // ignored.
  if (static_cast<int>(levels.size()) == layout_.Patch_Count() && layout_.Levels() != levels) {
    layout_.Set_Levels(levels.data());
    refill = true;
  }
  if (!refill) return;
  // Re-arranges only when the patch count or the layout revision no longer matches what arrange()
  // last recorded.
  if (patches_.size() != static_cast<std::size_t>(layout_.Patch_Count()) ||
      arranged_revision_ != layout_.Revision())
    arrange();
  refresh_from(source);
  // Recorded only after a refill, so an unchanged version skips all work next time.
  version_ = version;
}

void LiveSurface::refresh_from(const BlendSource& source) {
  if (!built_) return;
  const std::size_t count = patches_.size();
  const int models = std::clamp(source.count, 0, BlendSource::kMaxModels);
  if (models == 0) return;
  // Every extra model must share the first's layout; a null or mismatched model aborts the whole
  // refresh and keeps the old values.
  for (int i = 0; i < models; ++i)
    if (source.model[i] == nullptr || (i > 0 && !layout_.Same_Layout(*source.model[i]))) return;
  if (static_cast<std::size_t>(patch_count(*source.model[0])) != count) return;
  // Model-major grid pointers: with 4 patches, model 2's patch 1 is at 2 * 4 + 1 = 9.
  positions_.resize(count * static_cast<std::size_t>(BlendSource::kMaxModels));
  normals_.resize(count * static_cast<std::size_t>(BlendSource::kMaxModels));
  for (int i = 0; i < models; ++i)
    for (std::size_t k = 0; k < count; ++k) {
      const AGIM_element& e = source.model[i]->elements[k];
      positions_[static_cast<std::size_t>(i) * count + k] = e.position_grid.data();
      normals_[static_cast<std::size_t>(i) * count + k] = e.normal_grid.data();
    }
  // The worker pool is made on first refresh and kept.
  if (!pool_) pool_ = std::make_unique<WorkerPool>();
  // With buffer objects the samples go straight into the mapped buffers; without them (or
  // when mapping fails) into the client arrays, uploaded from there.
  const GLFunctions* gl = nullptr;
  if (sample_buffer_ != 0) {
    gl = Current_GL();
    // A null table makes the gather functions fill the client arrays without uploading them.
    if (gl == nullptr || !gl->has_buffers || Current_GL_Context() != context_) gl = nullptr;
  }
  gather_samples(gl, source);
  gather_zipper(gl, source);
}

// Fills one array through `fill`: into the mapped buffer when mapping works, else into `client`,
// then uploaded with BufferSubData when a table is given; with no table only the client array is
// filled.
template <typename Fill>
void LiveSurface::write_arrays(const GLFunctions* gl, unsigned buffer, std::vector<float>& client,
                               std::size_t floats, Fill fill) {
  float* mapped = nullptr;
  if (gl != nullptr) {
    gl->BindBuffer(GL_ARRAY_BUFFER_ARB, buffer);
    // The map entry points may be absent from the table; then the client path is used.
    if (gl->MapBuffer && gl->UnmapBuffer)
      mapped = static_cast<float*>(gl->MapBuffer(GL_ARRAY_BUFFER_ARB, GL_WRITE_ONLY_ARB));
  }
  if (mapped != nullptr) {
    fill(mapped);
    // Contents lost while mapped: written again from the client arrays.
    if (gl->UnmapBuffer(GL_ARRAY_BUFFER_ARB) != GL_TRUE) mapped = nullptr;
  }
  if (mapped == nullptr) {
    // Client arrays are left empty by arrange() in buffer mode and only get storage when this path
    // is taken.
    if (client.size() != floats) client.assign(floats, 0.0f);
    fill(client.data());
    if (gl != nullptr)
      gl->BufferSubData(GL_ARRAY_BUFFER_ARB, 0, static_cast<GLsizeiptrARB>(client.size() * sizeof(float)),
                        client.data());
  }
  if (gl != nullptr) gl->BindBuffer(GL_ARRAY_BUFFER_ARB, 0);
}

namespace {

// The value at sample `index` of patch k blended over the source's models (which share the
// first's layout): position into `pos`, normal into `nor`. One model is copied as it is.
struct Blender {
  const BlendSource* source;
  const Point* const* positions;  // model-major, `count` patches a model
  const Point* const* normals;
  std::size_t count;
  // Between 1 and kMaxModels, clamped by the callers.
  int models;

  void operator()(std::size_t k, std::size_t pos_index, std::size_t nor_index, float* pos, float* nor) const {
    // With one model its weight is not applied; values are copied as stored.
    if (models == 1) {
      write3(pos, positions[k][pos_index]);
      write3(nor, normals[k][nor_index]);
      return;
    }
    // Sums in double with the given weights, not normalised: weights 0.25 and 0.75 on x values 2
    // and 6 give 5.
    double p[3] = {0, 0, 0}, n[3] = {0, 0, 0};
    for (int i = 0; i < models; ++i) {
      const Point* pg = positions[static_cast<std::size_t>(i) * count + k];
      const Point* ng = normals[static_cast<std::size_t>(i) * count + k];
      const double w = source->weight[i];
      const Point& a = pg[pos_index];
      const Point& b = ng[nor_index];
      p[0] += w * a.x, p[1] += w * a.y, p[2] += w * a.z;
      n[0] += w * b.x, n[1] += w * b.y, n[2] += w * b.z;
    }
    for (int a = 0; a < 3; ++a) pos[a] = static_cast<float>(p[a]), nor[a] = static_cast<float>(n[a]);
  }
};

}  // namespace

void LiveSurface::gather_samples(const GLFunctions* gl, const BlendSource& source) {
  const std::size_t count = patches_.size();
  const Blender blend{&source, positions_.data(), normals_.data(), count,
                      std::clamp(source.count, 1, BlendSource::kMaxModels)};
  write_arrays(gl, sample_buffer_, samples_, sample_count_ * 6, [&](float* out_base) {
    float* pos = out_base;
    // Normals start after all sample positions, matching the layout bind_arrays points at.
    float* nor = out_base + sample_count_ * 3;
    // One patch an item, over the cores.
    auto patch = [&](std::size_t k) {
      const PatchLayout& p = patches_[k];
      if (p.n == 0 || positions_[k] == nullptr) return;
      // Used as the stored grid's row length.
      const int stored = source.model[0]->elements[k].position_grid.size();
      std::size_t out = static_cast<std::size_t>(p.base) * 3;
      for (int i = 0; i < p.n; ++i) {
        // Picks every stride-th stored sample: with stride 2 and stored 9, sample (1, 2) reads
        // index 1 * 2 * 9 + 2 * 2 = 22.
        const std::size_t row = static_cast<std::size_t>(i) * p.stride * stored;
        for (int j = 0; j < p.n; ++j, out += 3) {
          const std::size_t at = row + static_cast<std::size_t>(j) * p.stride;
          blend(k, at, at, pos + out, nor + out);
        }
      }
    };
    // Patches write disjoint ranges from their own base, so they can be filled in parallel.
    pool_->For_Each(count, patch);
  });
}

void LiveSurface::gather_zipper(const GLFunctions* gl, const BlendSource& source) {
  if (zipper_sources_.empty()) return;
  const std::size_t count = patches_.size();
  const Blender blend{&source, positions_.data(), normals_.data(), count,
                      std::clamp(source.count, 1, BlendSource::kMaxModels)};
  write_arrays(gl, zipper_buffer_, zipper_, zipper_sources_.size() * 6, [&](float* out_base) {
    const std::size_t zc = zipper_sources_.size();
    float* zpos = out_base;
    float* znor = out_base + zc * 3;
    auto patch = [&](std::size_t k) {
      const PatchLayout& p = patches_[k];
      if (positions_[k] == nullptr) return;
      for (std::size_t v = p.zipper.first; v < p.zipper.first + p.zipper.count; ++v) {
        const ZipperSource& z = zipper_sources_[v];
        // Zipper vertex v writes its position at v * 3 and its normal at zc * 3 + v * 3.
        blend(k, z.position.index, z.normal.index, zpos + v * 3, znor + v * 3);
      }
    };
    pool_->For_Each(count, patch);
  });
}

void LiveSurface::bind_arrays(const GLFunctions* gl, unsigned buffer, const float* client, std::size_t count,
                              const void** index_base) const {
  DrawSink& d = Draw();
  d.EnableClientState(GL_VERTEX_ARRAY);
  d.EnableClientState(GL_NORMAL_ARRAY);
  // In buffer mode the pointers are byte offsets into the bound buffer: positions at 0, normals
  // after count * 3 floats, and indices become offsets into the element buffer.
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
  // Buffers are only unbound in buffer mode, matching what bind_arrays bound.
  if (sample_buffer_ != 0 && gl != nullptr) {
    d.BindBuffer(GL_ARRAY_BUFFER_ARB, 0);
    d.BindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  }
  d.DisableClientState(GL_VERTEX_ARRAY);
  d.DisableClientState(GL_NORMAL_ARRAY);
}

// True with a null table means client arrays; false when not built, or when buffers belong to a
// context that is not current.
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
  // Counts quads as indices / 4; kBatchQuads of 32768 quads is 131072 indices.
  std::size_t issued = 0;  // quads since the driver last drew everything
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
    // Attributes pushed per patch are popped at the end of each iteration.
    d.PushAttrib(GL_LIGHTING_BIT);
    d.Enable(GL_POLYGON_OFFSET_FILL);
    d.Enable(GL_DEPTH_TEST);
    d.PolygonOffset(1.0f, 1.0f);
    d.PolygonMode(GL_FRONT, wireframe ? GL_LINE : GL_FILL);
    d.PolygonMode(GL_BACK, GL_POINT);
    // The index range's byte offset is first * 4, added to the client array or to the element
    // buffer's start.
    if (p.quads.count > 0)
      d.DrawElements(GL_QUADS, static_cast<int>(p.quads.count), GL_UNSIGNED_INT,
                     static_cast<const char*>(base) + p.quads.first * sizeof(std::uint32_t));
    // A software rasteriser bins everything drawn before it rasterises: waiting for it once a
    // batch's worth of quads is in keeps it from holding the whole model's binned geometry.
    // (A patch's draw is not split: that would move some pixels of subpixel quads.)
    issued += p.quads.count / 4;
    // Waits only between patches, so one patch's quads are never split.
    if (issued >= kBatchQuads) {
      d.Finish();
      issued = 0;
    }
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
    // Fewer than 3 indices form no triangle.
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
      // Zipper vertices are stored in patch order, so each patch draws a contiguous run without
      // indices.
      d.DrawArrays(GL_TRIANGLES, static_cast<int>(p.zipper.first), static_cast<int>(p.zipper.count));
    }
    unbind(gl);
  }
  // Culling is switched off again so later drawing is not culled.
  glDisable(GL_CULL_FACE);
}

}  // namespace agim
