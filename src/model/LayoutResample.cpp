// Layout comparison and resampling of a model onto another patch layout.
#include "model/LayoutResample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

#include "model/CubeSphereLayout.h"
#include "model/Level.h"

namespace agim {
namespace {

// The layout fields of one patch of a model, compared with those of a layout or another model.
bool same_patch(const AGIM_element& e, int max_level, const int neighbour[4], const int codes[4]) {
  if (e.max_level != max_level) return false;
  for (int s = 0; s < 4; ++s)
    if (e.neighbour[s] != neighbour[s] || e.side_orientation[s] != codes[s]) return false;
  return true;
}

// A patch's grids hold the N x N samples its storage level names.
bool full_grids(const AGIM_element& e) {
  if (e.max_level < 1 || e.max_level > kMaxStorageLevel) return false;
  const int n = grid_size_for_level(e.max_level);
  return e.position_grid.size() == n && e.normal_grid.size() == n;
}

// Every slot holds the patch of its id with full grids.
bool well_formed(const AGIM& model) {
  if (model.element_count <= 0 || model.elements.size() != static_cast<std::size_t>(model.element_count))
    return false;
  for (int k = 0; k < model.element_count; ++k) {
    const AGIM_element& e = model.elements[static_cast<std::size_t>(k)];
    if (e.element_id != k || !full_grids(e)) return false;
  }
  return true;
}

// Whether the neighbours and direction codes of `model` are those of `layout`.
bool same_graph(const AGIM& model, const ModelLayout& layout) {
  if (model.elements.size() != layout.patches.size()) return false;
  for (std::size_t k = 0; k < layout.patches.size(); ++k) {
    const AGIM_element& e = model.elements[k];
    const ModelLayout::Patch& p = layout.patches[k];
    for (int s = 0; s < 4; ++s)
      if (e.neighbour[s] != p.neighbour[s] || e.side_orientation[s] != p.side_orientation[s]) return false;
  }
  return true;
}

// A place along a row or column of a source grid: sample `index` plus num / den of the step to
// the next one (0 <= num < den).
struct GridPlace {
  int index = 0;
  std::int64_t num = 0;
  std::int64_t den = 1;
};

// Place `numerator / den` (in grid steps, within 0 .. n-1) as a sample index and fraction.
GridPlace place_of(std::int64_t numerator, std::int64_t den, int n) {
  GridPlace g;
  g.den = den;
  g.index = static_cast<int>(numerator / den);
  g.num = numerator % den;
  if (g.index >= n - 1) {  // the last sample: no step beyond it
    g.index = n - 1;
    g.num = 0;
  }
  return g;
}

// The value num / den of the way from a to b, in double precision. Two patches that share a
// border read its samples from the same two source samples: on a cube face edge in the same
// direction (every face runs along the lattice axes), across a patch side of a shared graph
// with den a power of two, so that w and 1 - w are exact and the two products the same.
void lerp(const Point& a, const Point& b, std::int64_t num, std::int64_t den, double out[3]) {
  const double w = static_cast<double>(num) / static_cast<double>(den);
  const double u = 1.0 - w;
  out[0] = u * static_cast<double>(a.x) + w * static_cast<double>(b.x);
  out[1] = u * static_cast<double>(a.y) + w * static_cast<double>(b.y);
  out[2] = u * static_cast<double>(a.z) + w * static_cast<double>(b.z);
}

// Grid value at (row, col): the stored sample where both places are samples, otherwise the
// bilinear interpolation of the samples around it. Returns false when it copied a sample.
bool grid_value(const PointGrid& g, const GridPlace& row, const GridPlace& col, double out[3]) {
  const Point& s00 = g[row.index][col.index];
  if (row.num == 0 && col.num == 0) {
    out[0] = s00.x, out[1] = s00.y, out[2] = s00.z;
    return false;
  }
  if (row.num == 0) {
    lerp(s00, g[row.index][col.index + 1], col.num, col.den, out);
    return true;
  }
  if (col.num == 0) {
    lerp(s00, g[row.index + 1][col.index], row.num, row.den, out);
    return true;
  }
  double top[3], bottom[3];
  lerp(s00, g[row.index][col.index + 1], col.num, col.den, top);
  lerp(g[row.index + 1][col.index], g[row.index + 1][col.index + 1], col.num, col.den, bottom);
  const double w = static_cast<double>(row.num) / static_cast<double>(row.den);
  for (int a = 0; a < 3; ++a) out[a] = (1.0 - w) * top[a] + w * bottom[a];
  return true;
}

// Writes sample (row, col) of source patch `s` into `pos` and `nor`.
void resample_at(const AGIM_element& s, const GridPlace& row, const GridPlace& col, Point& pos, Point& nor) {
  double p[3], n[3];
  grid_value(s.position_grid, row, col, p);
  if (grid_value(s.normal_grid, row, col, n)) {
    const double len = std::sqrt((n[0] * n[0] + n[1] * n[1]) + n[2] * n[2]);
    if (len > 0.0) n[0] /= len, n[1] /= len, n[2] /= len;
  }
  pos.x = static_cast<float>(p[0]), pos.y = static_cast<float>(p[1]), pos.z = static_cast<float>(p[2]);
  nor.x = static_cast<float>(n[0]), nor.y = static_cast<float>(n[1]), nor.z = static_cast<float>(n[2]);
}

// Cells a side of a patch at `level` (at least 1).
std::int64_t cells_for_level(int level) { return std::int64_t{1} << (std::max(level, 1) - 1); }

// The coarsest level, 1 .. max_level, with at least `cells` cells a side.
int level_for_cells(std::int64_t cells, int max_level) {
  int level = 1;
  while (level < max_level && cells_for_level(level) < cells) ++level;
  return level;
}

// Raises patches until no side joins levels more than kMaxSideLevelGap apart (never above a
// patch's storage level).
void limit_side_gaps(AGIM& model) {
  bool changed = true;
  while (changed) {
    changed = false;
    for (AGIM_element& e : model.elements) {
      for (int s = 0; s < 4; ++s) {
        const int nb = e.neighbour[s];
        if (nb < 0 || nb >= model.element_count) continue;
        const int floor =
            std::min(model.elements[static_cast<std::size_t>(nb)].level - kMaxSideLevelGap, e.max_level);
        if (e.level < floor) {
          e.level = floor;
          changed = true;
        }
      }
    }
  }
}

// The source patch and grid places of target sample (r, c) of the cube-sphere patch `id`.
struct CubePlace {
  int patch = 0;
  GridPlace row;
  GridPlace col;
};

class CubeFaces {
 public:
  CubeFaces(int source_k, int target_k) : ks_(source_k), kt_(target_k) {}

  // Band of the source along one face axis at target face coordinate `t` of `extent`, and
  // the coordinate within that band as a fraction of it: (t ks - band extent) / extent.
  std::pair<int, std::int64_t> band(std::int64_t t, std::int64_t extent) const {
    const int b = static_cast<int>(std::min<std::int64_t>(ks_ - 1, (t * ks_) / extent));
    return {b, t * ks_ - static_cast<std::int64_t>(b) * extent};
  }

  // The source patch and its grid places at row and column (0 .. extent) of cube face `face`.
  CubePlace place(const AGIM& source, int face, std::int64_t row, std::int64_t column,
                  std::int64_t extent) const {
    const auto [bi, fi] = band(row, extent);
    const auto [bj, fj] = band(column, extent);
    CubePlace p;
    p.patch = face * ks_ * ks_ + bi * ks_ + bj;
    const int n = source.elements[static_cast<std::size_t>(p.patch)].position_grid.size();
    p.row = place_of(fi * (n - 1), extent, n);
    p.col = place_of(fj * (n - 1), extent, n);
    return p;
  }

  // Cells a side that the finest source patch under target patch `id` gives it.
  std::int64_t finest_cells(const AGIM& source, int id) const {
    const int face = id / (kt_ * kt_);
    const int i = (id / kt_) % kt_;
    const int j = id % kt_;
    // Source bands overlapping [i, i+1) / kt: from floor(i ks / kt) to ceil((i+1) ks / kt) - 1.
    const int i0 = i * ks_ / kt_, i1 = ((i + 1) * ks_ + kt_ - 1) / kt_ - 1;
    const int j0 = j * ks_ / kt_, j1 = ((j + 1) * ks_ + kt_ - 1) / kt_ - 1;
    std::int64_t face_cells = 1;
    for (int a = i0; a <= i1; ++a)
      for (int b = j0; b <= j1; ++b) {
        const AGIM_element& e = source.elements[static_cast<std::size_t>(face * ks_ * ks_ + a * ks_ + b)];
        face_cells = std::max(face_cells, ks_ * cells_for_level(e.level));
      }
    return (face_cells + kt_ - 1) / kt_;
  }

 private:
  int ks_;
  int kt_;
};

}  // namespace

ModelLayout Layout_Of(const AGIM& model) {
  ModelLayout layout;
  if (model.element_count <= 0) return layout;
  layout.patches.resize(model.elements.size());
  for (std::size_t k = 0; k < model.elements.size(); ++k) {
    const AGIM_element& e = model.elements[k];
    ModelLayout::Patch& p = layout.patches[k];
    p.max_level = e.max_level;
    for (int s = 0; s < 4; ++s)
      p.neighbour[s] = e.neighbour[s], p.side_orientation[s] = e.side_orientation[s];
  }
  layout.cube_sphere_k = Cube_Sphere_Patches_Per_Edge(model);
  return layout;
}

bool Has_Layout(const AGIM& model, const ModelLayout& layout) {
  if (model.element_count < 0 || static_cast<std::size_t>(model.element_count) != layout.patches.size() ||
      model.elements.size() != layout.patches.size())
    return false;
  for (std::size_t k = 0; k < layout.patches.size(); ++k) {
    const AGIM_element& e = model.elements[k];
    const ModelLayout::Patch& p = layout.patches[k];
    if (e.element_id != static_cast<int>(k) || !same_patch(e, p.max_level, p.neighbour, p.side_orientation) ||
        !full_grids(e))
      return false;
  }
  return true;
}

bool Same_Layout(const AGIM& a, const AGIM& b) {
  if (a.element_count != b.element_count || a.elements.size() != b.elements.size()) return false;
  for (std::size_t k = 0; k < a.elements.size(); ++k) {
    const AGIM_element& e = a.elements[k];
    const AGIM_element& f = b.elements[k];
    if (e.element_id != f.element_id || !same_patch(e, f.max_level, f.neighbour, f.side_orientation) ||
        e.position_grid.size() != f.position_grid.size() || e.normal_grid.size() != f.normal_grid.size())
      return false;
  }
  return true;
}

LayoutMatch Match_Layout(const AGIM& model, const ModelLayout& layout) {
  if (layout.Empty() || !well_formed(model)) return LayoutMatch::Unrelated;
  for (const ModelLayout::Patch& p : layout.patches)
    if (p.max_level < 1 || p.max_level > kMaxStorageLevel) return LayoutMatch::Unrelated;
  if (Has_Layout(model, layout)) return LayoutMatch::Same;
  if (layout.cube_sphere_k > 0 && Cube_Sphere_Patches_Per_Edge(model) > 0) return LayoutMatch::CubeSphere;
  if (same_graph(model, layout)) return LayoutMatch::Storage;
  return LayoutMatch::Unrelated;
}

LayoutMatch Resample_To_Layout(const AGIM& source, const ModelLayout& layout, AGIM& out) {
  const LayoutMatch match = Match_Layout(source, layout);
  if (match == LayoutMatch::Unrelated) return match;
  const bool by_face = match == LayoutMatch::CubeSphere;
  const CubeFaces faces(by_face ? Cube_Sphere_Patches_Per_Edge(source) : 1,
                        by_face ? layout.cube_sphere_k : 1);

  AGIM model;
  model.focus_max_x = source.focus_max_x;
  model.focus_max_y = source.focus_max_y;
  model.focus_min_x = source.focus_min_x;
  model.focus_min_y = source.focus_min_y;
  model.lod_reference = source.lod_reference;
  const int count = static_cast<int>(layout.patches.size());
  // Cube faces: every new sample is named by its point of the target's lattice at its finest
  // storage level, and read off the first face holding that point, so samples that patches
  // share are one computation (whatever levels the source's patches are stored at).
  int cap = 1;
  for (const ModelLayout::Patch& p : layout.patches) cap = std::max(cap, p.max_level);
  const std::unique_ptr<CubeSphereLayout> lattice =
      by_face ? std::make_unique<CubeSphereLayout>(SampleLayout{layout.cube_sphere_k, cap, 0}) : nullptr;
  model.element_count = count;
  model.elements.resize(layout.patches.size());
  for (int id = 0; id < count; ++id) {
    const ModelLayout::Patch& p = layout.patches[static_cast<std::size_t>(id)];
    AGIM_element& e = model.elements[static_cast<std::size_t>(id)];
    e.element_id = id;
    e.max_level = p.max_level;
    for (int s = 0; s < 4; ++s)
      e.neighbour[s] = p.neighbour[s], e.side_orientation[s] = p.side_orientation[s];
    const int n = grid_size_for_level(p.max_level);
    e.position_grid.resize(n);
    e.normal_grid.resize(n);
    if (by_face) {
      e.level = level_for_cells(faces.finest_cells(source, id), p.max_level);
      const int step = stride_for_levels(cap, p.max_level);
      const std::int64_t extent = lattice->lattice_extent();
      for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
          int face = 0, row = 0, column = 0;
          lattice->face_place(lattice->lattice_point(id, r * step, c * step), &face, &row, &column);
          const CubePlace at = faces.place(source, face, row, column, extent);
          resample_at(source.elements[static_cast<std::size_t>(at.patch)], at.row, at.col,
                      e.position_grid[r][c], e.normal_grid[r][c]);
        }
    } else {
      const AGIM_element& s = source.elements[static_cast<std::size_t>(id)];
      e.level = std::clamp(s.level, 1, p.max_level);
      const int sn = s.position_grid.size();
      for (int r = 0; r < n; ++r) {
        const GridPlace row = place_of(static_cast<std::int64_t>(r) * (sn - 1), n - 1, sn);
        for (int c = 0; c < n; ++c) {
          const GridPlace col = place_of(static_cast<std::int64_t>(c) * (sn - 1), n - 1, sn);
          resample_at(s, row, col, e.position_grid[r][c], e.normal_grid[r][c]);
        }
      }
    }
  }
  limit_side_gaps(model);
  for (AGIM_element& e : model.elements) {
    e.base_level = e.level;
    e.grid_size = grid_size_for_level(e.level);
  }
  out = std::move(model);
  return match;
}

std::string Describe_Layout(const AGIM& model) {
  if (model.element_count <= 0) return "no patches";
  int lo = model.elements.empty() ? 0 : model.elements.front().max_level;
  int hi = lo;
  for (const AGIM_element& e : model.elements) lo = std::min(lo, e.max_level), hi = std::max(hi, e.max_level);
  std::string text = std::to_string(model.element_count) + (model.element_count == 1 ? " patch" : " patches");
  if (lo == hi) return text + " at level " + std::to_string(lo);
  return text + " at levels " + std::to_string(lo) + " to " + std::to_string(hi);
}

}  // namespace agim
