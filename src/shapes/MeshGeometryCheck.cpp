/*
 * Checks the geometry of a closed mesh one rule at a time and stops at the first rule broken:
 * coordinates finite and bounded, some extent, no stray vertex, not flat, and enough enclosed
 * volume. Only vertices that some triangle uses are measured, so unused vertices in the soup never
 * cause a refusal. The flatness and volume measures divide by the box diagonal, which the extent
 * check has already shown to be positive. Each refusal goes through refuse, which writes the
 * message only when error is non-null.
 */
#include "shapes/MeshGeometryCheck.h"

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "shapes/Vec3.h"

namespace agim {
namespace {

// A figure for a message, in three significant digits.
std::string figure(double v) {
  char text[32];
  // snprintf truncates to the 32-byte buffer, and "%.3g" switches to exponent form for very large
  // or small values, so even 1e15 fits.
  std::snprintf(text, sizeof text, "%.3g", v);
  return text;
}

// "the vertex at (x, y, z)".
std::string vertex_at(const V3& p) {
  return "the vertex at (" + figure(p[0]) + ", " + figure(p[1]) + ", " + figure(p[2]) + ")";
}

bool refuse(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

}  // namespace

bool check_mesh_geometry(const TriangleSoup& soup, const std::vector<std::array<int, 3>>& triangles,
                         std::string* error) {
  // The vertices in use, in index order.
  std::vector<char> used(soup.vertices.size(), 0);
  // Indices outside the vertex list are skipped here rather than read.
  for (const auto& t : triangles)
    for (int v : t)
      if (v >= 0 && static_cast<std::size_t>(v) < used.size()) used[static_cast<std::size_t>(v)] = 1;
  std::vector<int> ids;
  for (std::size_t i = 0; i < used.size(); ++i)
    if (used[i]) ids.push_back(static_cast<int>(i));
  // With no triangles, or none with an index in range, nothing can be measured.
  if (ids.empty()) return refuse(error, "no vertex in use");

  double largest = 0.0;
  // The box starts from a used vertex, so unused vertices never widen it.
  V3 lo = soup.vertices[static_cast<std::size_t>(ids[0])], hi = lo;
  for (int id : ids) {
    const V3& p = soup.vertices[static_cast<std::size_t>(id)];
    for (std::size_t a = 0; a < 3; ++a) {
      if (!std::isfinite(p[a]) || std::fabs(p[a]) > kMaxMeshCoordinate)
        return refuse(error, vertex_at(p) + " has coordinate " + figure(p[a]) + ", beyond the +-" +
                                 figure(kMaxMeshCoordinate) + " a mesh may use");
      largest = std::max(largest, std::fabs(p[a]));
      lo[a] = std::min(lo[a], p[a]);
      hi[a] = std::max(hi[a], p[a]);
    }
  }
  const double diagonal = length(sub(hi, lo));
  // The negated comparison also refuses a NaN diagonal; for example, with largest coordinate 1000
  // the diagonal must exceed 1e-6.
  if (!(diagonal > kMinMeshExtent * largest))
    return refuse(error, "every vertex lies at one point (box diagonal " + figure(diagonal) +
                             "): the mesh has collapsed and has no shape to convert");

  // A stray vertex: distances from the middle (median of each coordinate) of the vertices.
  V3 middle{};
  {
    std::vector<double> c(ids.size());
    for (std::size_t a = 0; a < 3; ++a) {
      for (std::size_t i = 0; i < ids.size(); ++i) c[i] = soup.vertices[static_cast<std::size_t>(ids[i])][a];
      // For an even count this takes the upper of the two middle values, c[n/2], rather than their
      // mean.
      std::nth_element(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(c.size() / 2), c.end());
      middle[a] = c[c.size() / 2];
    }
  }
  std::vector<std::pair<double, int>> reach(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i)
    reach[i] = {length(sub(soup.vertices[static_cast<std::size_t>(ids[i])], middle)), ids[i]};
  // One percent of the vertices, at least one: 450 vertices give 4 strays, 150 give 1.
  const std::size_t strays = std::max<std::size_t>(1, ids.size() / 100);
  // With one stray this needs at least four vertices; smaller meshes skip the stray test.
  if (ids.size() > strays + 2) {
    // reach[kept] is the farthest of the nearest vertices once the `strays` farthest are set aside.
    const std::size_t kept = ids.size() - strays - 1;
    std::nth_element(reach.begin(), reach.begin() + static_cast<std::ptrdiff_t>(kept), reach.end());
    const double rest = reach[kept].first;
    const auto far = *std::max_element(reach.begin(), reach.end());
    // When every kept vertex sits on the middle, rest is 0 and any farther vertex is refused,
    // reported as "infinitely" farther.
    if (far.first > kMaxStrayRatio * rest)
      return refuse(error, vertex_at(soup.vertices[static_cast<std::size_t>(far.second)]) + " lies " +
                               (rest > 0.0 ? figure(far.first / rest) + " times" : "infinitely") +
                               " farther from the middle of the mesh than " +
                               (strays > 1 ? "99 % of its vertices" : "every other vertex") + " (at most " +
                               figure(kMaxStrayRatio) +
                               " times): scaled to the model, the rest would shrink to a dot");
  }

  // Flat: the extent across the plane the vertices spread in least, in the box's units.
  const V3 centre{0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1]), 0.5 * (lo[2] + hi[2])};
  // Maps a vertex into coordinates centred on the box with the box diagonal as length 1, so the
  // thickness and roundness thresholds do not depend on the mesh's scale.
  auto unit = [&](int id) {
    return scale(sub(soup.vertices[static_cast<std::size_t>(id)], centre), 1.0 / diagonal);
  };
  Eigen::Matrix3d moments = Eigen::Matrix3d::Zero();
  for (int id : ids) {
    const V3 u = unit(id);
    const Eigen::Vector3d e(u[0], u[1], u[2]);
    moments += e * e.transpose();
  }
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(moments);
  // SelfAdjointEigenSolver sorts eigenvalues in increasing order, so column 0 is the direction of
  // least second moment.
  const Eigen::Vector3d across = solver.eigenvectors().col(0);  // the least-spread direction
  // Starting both at 0 counts the box centre as one height, so the measured thickness always spans
  // the plane through the centre.
  double below = 0.0, above = 0.0;
  for (int id : ids) {
    const V3 u = unit(id);
    const double h = across[0] * u[0] + across[1] * u[1] + across[2] * u[2];
    below = std::min(below, h);
    above = std::max(above, h);
  }
  if (above - below <= kMinMeshThickness)
    return refuse(error, "the mesh is flat: every vertex lies within " + figure(above - below) +
                             " box diagonals of one plane (at least " + figure(kMinMeshThickness) +
                             " expected), so its two sides lie on top of each other");

  // Volume against area, in the box's units.
  double volume = 0.0, area = 0.0;
  for (const auto& t : triangles) {
    const V3 a = unit(t[0]), b = unit(t[1]), c = unit(t[2]);
    // Signed volume of the tetrahedron from the box centre to each triangle; over a closed surface
    // the sum does not depend on that origin, and its sign follows the winding, hence fabs below.
    volume += dot(a, cross(b, c)) / 6.0;
    area += 0.5 * length(cross(sub(b, a), sub(c, a)));
  }
  // A ball gives V = 4/3 pi and A = 4 pi at radius 1, so 6 sqrt(pi) V = 8 pi^1.5 = A^1.5 and
  // roundness is 1; with no area it is 0 and is refused.
  const double roundness =
      area > 0.0 ? 6.0 * std::sqrt(std::numbers::pi) * std::fabs(volume) / std::pow(area, 1.5) : 0.0;
  // The negated comparison also refuses a NaN roundness.
  if (!(roundness >= kMinMeshRoundness))
    return refuse(error, "the surface encloses almost no volume: roundness " + figure(roundness) +
                             " (volume " + figure(std::fabs(volume)) + ", area " + figure(area) +
                             " in box diagonals; 1 for a ball, at least " + figure(kMinMeshRoundness) +
                             " expected): it is folded onto itself");
  return true;
}

}  // namespace agim
