// Nearest points on triangles through a uniform grid searched in shells.
#include "shapes/NearestTriangle.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace agim {

namespace {

// Cells a grid may have for each triangle it holds (about four: a cell holds a few, and the
// search passes over a cell no nearer than the nearest point so far at the cost of its box).
constexpr double kCellsPerTriangle = 4.0;
// The most cells a grid may have.
constexpr double kMaxCells = 1 << 24;

}  // namespace

V3 NearestTriangle::closest_on_triangle(const V3& p, const V3& a, const V3& b, const V3& c) {
  // By the region of the triangle's plane that p projects into: a corner, an edge or inside.
  const V3 ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0.0 && d2 <= 0.0) return a;
  const V3 bp = sub(p, b);
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0.0 && d4 <= d3) return b;
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) return add(a, scale(ab, d1 / (d1 - d3)));
  const V3 cp = sub(p, c);
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0.0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) return add(a, scale(ac, d2 / (d2 - d6)));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0)
    return add(b, scale(sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
  const double sum = va + vb + vc;
  if (!(sum > 0.0)) return a;  // degenerate: its corners and edges were tried above
  const double den = 1.0 / sum;
  return add(a, add(scale(ab, vb * den), scale(ac, vc * den)));
}

NearestTriangle::NearestTriangle(std::vector<Triangle> triangles) : triangles_(std::move(triangles)) {
  V3 hi{};
  lo_ = hi = triangles_.empty() ? V3{} : triangles_.front().a;
  for (const Triangle& t : triangles_)
    for (const V3* v : {&t.a, &t.b, &t.c})
      for (std::size_t k = 0; k < 3; ++k) {
        lo_[k] = std::min(lo_[k], (*v)[k]);
        hi[k] = std::max(hi[k], (*v)[k]);
      }
  const V3 extent = sub(hi, lo_);
  const double diagonal = length(extent);
  const double least = std::max(diagonal, 1e-300) * 1e-3;  // flat boxes get some depth
  const double volume = std::max(extent[0], least) * std::max(extent[1], least) * std::max(extent[2], least);
  const double wanted =
      std::clamp(kCellsPerTriangle * static_cast<double>(triangles_.size()), 1.0, kMaxCells);
  cell_ = std::max(std::cbrt(volume / wanted), std::max(diagonal, 1e-300) * 1e-6);
  for (;; cell_ *= 1.25) {
    double cells = 1.0;
    for (std::size_t k = 0; k < 3; ++k) {
      dims_[k] = std::max(1, static_cast<int>(std::ceil(extent[k] / cell_)));
      cells *= dims_[k];
    }
    if (cells <= 4.0 * wanted + 64.0) break;
  }
  // Each triangle goes into every cell its box (grown a hair, so that rounding at a cell's
  // border never leaves it out of a cell it reaches into) overlaps.
  const double grow = 1e-9 * std::max(diagonal, 1e-300);
  auto range = [&](const Triangle& t, int r[6]) {
    for (std::size_t k = 0; k < 3; ++k) {
      const double a = std::min({t.a[k], t.b[k], t.c[k]}) - grow - lo_[k];
      const double b = std::max({t.a[k], t.b[k], t.c[k]}) + grow - lo_[k];
      r[k] = std::clamp(static_cast<int>(std::floor(a / cell_)), 0, dims_[k] - 1);
      r[k + 3] = std::clamp(static_cast<int>(std::floor(b / cell_)), 0, dims_[k] - 1);
    }
  };
  const std::size_t total = static_cast<std::size_t>(dims_[0]) * dims_[1] * dims_[2];
  cell_start_.assign(total + 1, 0);
  auto each_cell = [&](const int r[6], auto&& fn) {
    for (int x = r[0]; x <= r[3]; ++x)
      for (int y = r[1]; y <= r[4]; ++y)
        for (int z = r[2]; z <= r[5]; ++z) fn((static_cast<std::size_t>(x) * dims_[1] + y) * dims_[2] + z);
  };
  int r[6];
  for (const Triangle& t : triangles_) {
    range(t, r);
    each_cell(r, [&](std::size_t cell) { ++cell_start_[cell + 1]; });
  }
  for (std::size_t i = 0; i < total; ++i) cell_start_[i + 1] += cell_start_[i];
  items_.resize(cell_start_[total]);
  std::vector<std::uint32_t> fill(cell_start_.begin(), cell_start_.end() - 1);
  for (std::size_t i = 0; i < triangles_.size(); ++i) {
    range(triangles_[i], r);
    each_cell(r, [&](std::size_t cell) { items_[fill[cell]++] = static_cast<std::uint32_t>(i); });
  }
}

NearestTriangle::Hit NearestTriangle::nearest(const V3& p, Search& search) const {
  if (++search.query_ == 0) {
    std::fill(search.seen_.begin(), search.seen_.end(), 0);
    search.query_ = 1;
  }
  Hit best;
  best.squared = std::numeric_limits<double>::infinity();
  int at[3];
  for (std::size_t k = 0; k < 3; ++k) {
    // Clamped before the conversion, so that far (or NaN) coordinates fall into the end cells.
    const double cell = std::floor((p[k] - lo_[k]) / cell_);
    at[k] = !(cell > 0.0) ? 0 : cell < dims_[k] - 1 ? static_cast<int>(cell) : dims_[k] - 1;
  }
  // A cell whose box lies no nearer than the nearest point so far holds no nearer point.
  auto visit = [&](int x, int y, int z) {
    const int xyz[3] = {x, y, z};
    double box = 0.0;
    for (std::size_t k = 0; k < 3; ++k) {
      const double low = lo_[k] + xyz[k] * cell_;
      const double gap = std::max({0.0, low - p[k], p[k] - (low + cell_)});
      box += gap * gap;
    }
    if (box >= best.squared) return;
    const std::size_t cell = (static_cast<std::size_t>(x) * dims_[1] + y) * dims_[2] + z;
    for (std::uint32_t i = cell_start_[cell]; i < cell_start_[cell + 1]; ++i) {
      const std::uint32_t t = items_[i];
      if (search.seen_[t] == search.query_) continue;
      search.seen_[t] = search.query_;
      const Triangle& tri = triangles_[t];
      const V3 q = closest_on_triangle(p, tri.a, tri.b, tri.c);
      const V3 d = sub(q, p);
      const double squared = dot(d, d);
      if (squared < best.squared) {
        best.squared = squared;
        best.point = q;
        best.triangle = t;
      }
    }
  };
  for (int shell = 0;; ++shell) {
    // The cells at Chebyshev distance `shell` from p's cell.
    const int x0 = std::max(0, at[0] - shell), x1 = std::min(dims_[0] - 1, at[0] + shell);
    const int y0 = std::max(0, at[1] - shell), y1 = std::min(dims_[1] - 1, at[1] + shell);
    const int z0 = std::max(0, at[2] - shell), z1 = std::min(dims_[2] - 1, at[2] + shell);
    for (int x = x0; x <= x1; ++x)
      for (int y = y0; y <= y1; ++y) {
        if (std::abs(x - at[0]) == shell || std::abs(y - at[1]) == shell) {
          for (int z = z0; z <= z1; ++z) visit(x, y, z);
        } else {
          if (at[2] - shell >= 0) visit(x, y, at[2] - shell);
          if (shell > 0 && at[2] + shell < dims_[2]) visit(x, y, at[2] + shell);
        }
      }
    // Every triangle not measured yet lies wholly outside the block of cells searched, beyond
    // one of its sides that is not the grid's own: at least that side's distance from p.
    double bound = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < 3; ++k) {
      if (at[k] - shell > 0) bound = std::min(bound, p[k] - (lo_[k] + (at[k] - shell) * cell_));
      if (at[k] + shell < dims_[k] - 1) bound = std::min(bound, lo_[k] + (at[k] + shell + 1) * cell_ - p[k]);
    }
    if (bound == std::numeric_limits<double>::infinity()) break;  // the whole grid searched
    if (bound > 0.0 && best.squared <= bound * bound) break;
  }
  return best;
}

}  // namespace agim
