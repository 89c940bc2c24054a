// LiveSurface: the drawing side's copy of a working model's surface, prepared once when the
// model is loaded and refreshed in place after every blend step. It holds the crack-free data
// (zipper blocks with their corner blocks flagged, strips, zipper triangles) for the model's
// levels, and the buffer objects the patch pass and the crack-free pass draw from.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "model/AGIM.h"
#include "surface/SurfaceLayout.h"
#include "surface/WorkerPool.h"

namespace agim {

struct GLFunctions;

// How patches are coloured.
enum class ColourMode {
  Patch,  // the patch palette: patch k in entry k mod 42
  Level,  // one colour per current level
  Plain   // one colour for the whole surface
};

// The mode named "patch", "level" or "plain"; false for any other name.
bool Colour_Mode_From_Name(std::string_view name, ColourMode* mode);

// The colour of the patch in slot `slot` at `level` in `mode`, RGBA.
void Patch_Colour(ColourMode mode, int slot, int level, unsigned char rgba[4]);
// The colour of `level` in the level mode (levels above the table repeat its last colour).
void Level_Colour(int level, unsigned char rgba[4]);

// Where a surface's samples come from: one model, or a blend of models of one layout (weights
// summing to 1; each sample the weighted sum in double precision, rounded once). One model of
// weight 1 gives its samples unchanged.
struct BlendSource {
  static constexpr int kMaxModels = 4;
  const AGIM* model[kMaxModels] = {};
  double weight[kMaxModels] = {};
  int count = 0;
};

// The surface of one working model: its crack-free surface data (SurfaceLayout) for the model's
// levels, and the arrays and buffer objects the patch pass and the crack-free pass draw from.
// A change of levels re-prepares only the patches it touches; Refresh copies the moved samples
// into the vertex arrays and updates the buffer objects in place: nothing is allocated and
// nothing is prepared again.
//
// The buffers belong to the context current at Build; Release deletes them while that
// context is current.
class LiveSurface {
 public:
  LiveSurface() = default;
  ~LiveSurface();
  LiveSurface(const LiveSurface&) = delete;
  LiveSurface& operator=(const LiveSurface&) = delete;

  // Builds when `working`'s layout differs from the one built for (or `use_buffers` from the
  // build's), follows its levels when they changed, and refreshes when `version` differs from
  // the last one seen (the caller changes it whenever samples moved).
  void Update(const AGIM& working, std::uint64_t version, bool use_buffers = true);
  // True when the surface was built for `working`'s layout and levels.
  bool Matches(const AGIM& working) const;
  // Prepares the surface for `working` and fills it with its samples. Uses buffer objects
  // when the current context offers them (and `use_buffers`), client arrays otherwise.
  void Build(const AGIM& working, bool use_buffers = true);
  // Copies `working`'s samples into the vertex arrays and updates the buffers in place.
  // `working` must match the layout and levels built for.
  void Refresh(const AGIM& working);
  // The blend of `source`'s models (the layout of its first) at `levels` (one per patch): built
  // when the layout is new, re-prepared for the patches whose level changed, refilled when
  // `version` differs from the last one seen. The samples the levels draw are blended, and
  // only those, spread over the cores.
  void Update_Blend(const BlendSource& source, const std::vector<int>& levels, std::uint64_t version,
                    bool use_buffers = true);
  // Deletes the buffer objects (the context they belong to must be current) and forgets the
  // model; the next Update builds again.
  void Release();
  // Release, and gives back the memory of the arrays too (the surface is not drawn for a while).
  void Forget();

  // The patch pass: lit quads per patch, as the immediate-mode shaded pass draws them, from
  // the sample buffer. With `wireframe` the black outline pass instead.
  void Draw_Quads(ColourMode mode, bool wireframe) const;
  // The crack-free pass: each patch's strip and the zipper triangles, back faces culled.
  void Draw_Crack_Free(ColourMode mode) const;

  bool Built() const { return built_; }
  bool Has_Buffers() const { return sample_buffer_ != 0; }
  int Zipper_Triangles() const { return static_cast<int>(zipper_sources_.size() / 3); }
  long long Strip_Triangles() const { return layout_.Strip_Triangles(); }
  long long Quad_Count() const { return layout_.Quad_Count(); }
  // The surface data drawn.
  const SurfaceLayout& Layout() const { return layout_; }
  // The zipper vertices as last refreshed into the client arrays (drawing without buffer
  // objects): positions (3 floats each) of every vertex, then their normals.
  const std::vector<float>& Zipper_Client_Array() const { return zipper_; }

 private:
  // Where one drawn value comes from: patch slot and flat index into its stored grid.
  struct Source {
    std::uint32_t patch;
    std::uint32_t index;
  };
  struct ZipperSource {
    Source position;
    Source normal;
  };
  struct Range {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
  };
  struct PatchLayout {
    std::uint32_t base = 0;  // first sample of the patch in the sample arrays
    int n = 0;               // samples a side at the current level (0: not drawn)
    int stride = 0;          // stored steps between them
    int level = 0;
    Range quads;   // indices of its quads in indices_
    Range strip;   // indices of its strip in indices_
    Range zipper;  // its zipper vertices in the zipper arrays
  };

  // Lays the arrays out for the surface data's levels and (re)sizes the buffer objects.
  void arrange();
  // Fills a vertex array through `fill` (float* to positions then normals): straight into the
  // mapped buffer object when there is one, else into `client` (uploaded from there).
  template <typename Fill>
  void write_arrays(const GLFunctions* gl, unsigned buffer, std::vector<float>& client, std::size_t floats,
                    Fill fill);
  void refresh_from(const BlendSource& source);
  void gather_samples(const GLFunctions* gl, const BlendSource& source);
  void gather_zipper(const GLFunctions* gl, const BlendSource& source);
  // The table to draw with: null for client arrays; false when the buffers belong to a
  // context that is not current (nothing can be drawn then).
  bool drawing_table(const GLFunctions** gl) const;
  void bind_arrays(const GLFunctions* gl, unsigned buffer, const float* client, std::size_t count,
                   const void** index_base) const;
  void unbind(const GLFunctions* gl) const;

  bool built_ = false;
  bool use_buffers_ = true;  // what the build was asked for
  std::uint64_t version_ = 0;
  SurfaceLayout layout_;
  std::uint64_t arranged_revision_ = 0;  // the layout revision the arrays are laid out for
  std::vector<PatchLayout> patches_;
  std::vector<ZipperSource> zipper_sources_;
  std::vector<std::uint32_t> indices_;  // quads of every patch, then strips of every patch
  std::vector<float> samples_;          // positions (3 floats each) then normals
  std::vector<float> zipper_;           // zipper vertex positions then normals
  // Per model of the source and patch (model-major), the grid data being refreshed from.
  std::vector<const Point*> positions_;
  std::vector<const Point*> normals_;
  std::unique_ptr<WorkerPool> pool_;  // made on the first refresh
  std::size_t sample_count_ = 0;

  void* context_ = nullptr;  // the context the buffers belong to
  unsigned sample_buffer_ = 0;
  unsigned zipper_buffer_ = 0;
  unsigned index_buffer_ = 0;
};

}  // namespace agim
