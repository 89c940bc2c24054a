// The nearest point of a set of triangles to a query point, exactly: a uniform grid of cells over
// the triangles' box, each cell listing the triangles whose boxes overlap it; a query searches
// the shells of cells around its own, nearest first, until no cell left can hold a nearer point.
// Built once, then read from any number of threads, each with its own Search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shapes/Vec3.h"

namespace agim {

class NearestTriangle {
 public:
  struct Triangle {
    V3 a, b, c;
  };
  struct Hit {
    std::size_t triangle = 0;  // index into the triangles given
    V3 point{};                // nearest point on it
    double squared = 0.0;      // squared distance to the query
  };
  // One thread's scratch: which triangles the current query has measured.
  class Search {
   public:
    explicit Search(const NearestTriangle& over) : seen_(over.triangles_.size(), 0) {}

   private:
    friend class NearestTriangle;
    std::vector<std::uint32_t> seen_;
    std::uint32_t query_ = 0;
  };

  // `triangles` must not be empty.
  explicit NearestTriangle(std::vector<Triangle> triangles);

  Hit nearest(const V3& p, Search& search) const;

  // The nearest point of triangle (a, b, c) to p.
  static V3 closest_on_triangle(const V3& p, const V3& a, const V3& b, const V3& c);
  // Distance from p to triangle (a, b, c).
  static double distance_to_triangle(const V3& p, const V3& a, const V3& b, const V3& c) {
    return length(sub(p, closest_on_triangle(p, a, b, c)));
  }

 private:
  std::vector<Triangle> triangles_;
  V3 lo_{};
  double cell_ = 1.0;
  int dims_[3] = {1, 1, 1};
  std::vector<std::uint32_t> cell_start_;  // per cell, first entry in items_ (plus one end entry)
  std::vector<std::uint32_t> items_;       // triangle indices by cell
};

}  // namespace agim
