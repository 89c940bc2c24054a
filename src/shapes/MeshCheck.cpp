// Mesh files in, one outward-wound genus-0 surface out, and the frame that places it.
#include "shapes/MeshCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <new>
#include <numeric>

#include "shapes/MeshFormats.h"
#include "shapes/Vec3.h"

namespace agim {

namespace {

// Largest mesh file we read whole (bytes).
constexpr std::uintmax_t kMaxMeshFileBytes = 4ull << 30;

// Union-find over 0..n-1 with path halving.
struct Disjoint {
  std::vector<int> parent;
  // Each index starts as its own root, so n singleton sets; indices are int, so n must fit in int.
  explicit Disjoint(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
  int find(int x) {
    while (parent[static_cast<std::size_t>(x)] != x) {
      // Path halving: each node on the walk is pointed at its grandparent. For the chain 3→2→1→0,
      // find(3) sets parent[3]=1, moves to 1, sets parent[1]=0 and returns 0.
      parent[static_cast<std::size_t>(x)] =
          parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(x)])];
      x = parent[static_cast<std::size_t>(x)];
    }
    return x;
  }
  // The root of a is hung under the root of b, with no rank or size. When both already share a
  // root, this writes root onto itself and changes nothing.
  void unite(int a, int b) { parent[static_cast<std::size_t>(find(a))] = find(b); }
};

}  // namespace

// Checks the extension, then that the path is a regular file, then its size, reads the whole file
// into one buffer and hands the bytes to read_mesh_bytes, which does the parsing and reports its
// own errors.
bool read_triangle_mesh(const char* filename, TriangleSoup* soup, std::string* error) {
  const std::string name = filename ? filename : "";
  // Every failure raised here resets *soup to empty and prefixes the file name, so the caller sees
  // no partial mesh from these paths.
  auto fail = [&](const std::string& why) {
    if (error) *error = name + ": cannot read mesh: " + why;
    *soup = TriangleSoup{};
    return false;
  };
  MeshFormat format{};
  if (!mesh_format_for_path(name, &format))
    return fail("unknown file type '" + std::filesystem::path(name).extension().string() +
                "' (.off, .obj, .ply or .stl expected)");
  std::error_code ec;
  // A set error code reports the filesystem's reason; otherwise the path exists as something other
  // than a regular file, or not at all.
  if (!std::filesystem::is_regular_file(name, ec)) return fail(ec ? ec.message() : "no such file");
  const std::uintmax_t size = std::filesystem::file_size(name, ec);
  if (ec) return fail(ec.message());
  // The 4 GiB cap bounds the buffer size before it is cast to size_t and streamsize.
  if (size > kMaxMeshFileBytes) return fail("file larger than 4 GiB");
  try {
    // The buffer allocation can throw bad_alloc, which the handler below turns into an ordinary
    // failure.
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::ifstream in(name, std::ios::binary);
    // A short read leaves the stream failed, so a truncated file is reported rather than parsed
    // with trailing zeros.
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size))) return fail("read error");
    return read_mesh_bytes(bytes, format, name, soup, error);
  } catch (const std::bad_alloc&) {
    return fail("not enough memory for a mesh of " + std::to_string(size) + " bytes");
  }
}

bool check_sphere_topology(const TriangleSoup& soup, std::vector<std::array<int, 3>>* oriented,
                           std::string* error, MeshTopology* topology) {
  MeshTopology topo;
  const int vcount = static_cast<int>(soup.vertices.size());
  std::vector<std::array<int, 3>> tris;
  tris.reserve(soup.triangles.size());
  for (const auto& t : soup.triangles) {
    bool ok = true;
    // Triangles with an out-of-range or repeated index are only counted and skipped. They stop the
    // check only if none are left.
    for (int v : t) ok = ok && v >= 0 && v < vcount;
    ok = ok && t[0] != t[1] && t[1] != t[2] && t[0] != t[2];
    if (ok)
      tris.push_back(t);
    else
      ++topo.dropped_triangles;
  }
  const int f = static_cast<int>(tris.size());
  topo.triangles = f;

  // Edges as (low vertex, high vertex, triangle, edge slot), sorted so each edge's uses are a run.
  struct EdgeUse {
    int lo, hi, tri, slot;
  };
  std::vector<EdgeUse> uses;
  uses.reserve(static_cast<std::size_t>(f) * 3);
  for (int t = 0; t < f; ++t)
    for (int k = 0; k < 3; ++k) {
      const int a = tris[static_cast<std::size_t>(t)][static_cast<std::size_t>(k)];
      const int b = tris[static_cast<std::size_t>(t)][static_cast<std::size_t>((k + 1) % 3)];
      // The key is undirected (low, high), so both windings of an edge land in one run. Slot k
      // names the edge from corner k to corner k+1.
      uses.push_back({std::min(a, b), std::max(a, b), t, k});
    }
  // Ordering by triangle after the endpoints makes each run's order, and so which two uses are
  // paired below, deterministic.
  std::sort(uses.begin(), uses.end(), [](const EdgeUse& x, const EdgeUse& y) {
    return x.lo != y.lo ? x.lo < y.lo : x.hi != y.hi ? x.hi < y.hi : x.tri < y.tri;
  });
  Disjoint parts(static_cast<std::size_t>(f));
  // Corners are joined across manifold edges, so the corners of one fan around a vertex end in one
  // set.
  Disjoint corners(static_cast<std::size_t>(f) * 3);  // corner 3t+k is vertex k of triangle t
  // The value -1 stays for boundary edges and edges with three or more uses, so the winding walk
  // only crosses edges that have exactly two uses.
  std::vector<std::array<int, 3>> across(static_cast<std::size_t>(f), {-1, -1, -1});  // manifold partner
  auto corner_of = [&](int t, int v) {
    for (int k = 0; k < 3; ++k)
      if (tris[static_cast<std::size_t>(t)][static_cast<std::size_t>(k)] == v) return 3 * t + k;
    return 3 * t;
  };
  // Each pass takes one run [i, j) of equal (lo, hi), that is one distinct edge and all its uses.
  for (std::size_t i = 0; i < uses.size();) {
    std::size_t j = i;
    while (j < uses.size() && uses[j].lo == uses[i].lo && uses[j].hi == uses[i].hi) ++j;
    const std::size_t run = j - i;
    ++topo.edges;
    if (run == 1) ++topo.boundary_edges;
    if (run > 2) ++topo.nonmanifold_edges;
    // Every triangle on the edge joins one part, even on a non-manifold edge, so parts count
    // connectivity alone.
    for (std::size_t k = i + 1; k < j; ++k) parts.unite(uses[i].tri, uses[k].tri);
    if (run == 2) {
      const EdgeUse& a = uses[i];
      const EdgeUse& b = uses[i + 1];
      across[static_cast<std::size_t>(a.tri)][static_cast<std::size_t>(a.slot)] = b.tri;
      across[static_cast<std::size_t>(b.tri)][static_cast<std::size_t>(b.slot)] = a.tri;
      // For a manifold edge, the two triangles' corners at each endpoint are merged: the corner at
      // lo with the corner at lo, and hi with hi.
      corners.unite(corner_of(a.tri, a.lo), corner_of(b.tri, a.lo));
      corners.unite(corner_of(a.tri, a.hi), corner_of(b.tri, a.hi));
    }
    i = j;
  }
  // Parts, used vertices and the fans around each vertex.
  std::vector<int> fan_root(static_cast<std::size_t>(vcount), -1);
  std::vector<char> fan_bad(static_cast<std::size_t>(vcount), 0);
  for (int t = 0; t < f; ++t) {
    // A triangle that is its own root marks one part.
    if (parts.find(t) == t) ++topo.parts;
    for (int k = 0; k < 3; ++k) {
      const int v = tris[static_cast<std::size_t>(t)][static_cast<std::size_t>(k)];
      const int root = corners.find(3 * t + k);
      int& seen = fan_root[static_cast<std::size_t>(v)];
      if (seen < 0) {
        seen = root;
        ++topo.vertices;
      } else if (seen != root && !fan_bad[static_cast<std::size_t>(v)]) {
        // fan_bad makes a vertex count once, however many extra fans meet there.
        fan_bad[static_cast<std::size_t>(v)] = 1;
        ++topo.nonmanifold_vertices;
      }
    }
  }
  // Consistent winding: a walk over manifold edges flips each reached triangle whose shared
  // edge runs the same way as its neighbour's; a second disagreement means no orientation.
  if (topo.nonmanifold_edges == 0) {
    // Value -1 means not reached yet, 0 means keep the triangle and 1 means reverse it.
    std::vector<int> flip(static_cast<std::size_t>(f), -1);
    std::vector<int> stack;
    // Each unreached triangle seeds a new component with flip 0. The search stops at the first
    // conflict.
    for (int s = 0; s < f && topo.orientable; ++s) {
      if (flip[static_cast<std::size_t>(s)] >= 0) continue;
      flip[static_cast<std::size_t>(s)] = 0;
      stack.push_back(s);
      while (!stack.empty() && topo.orientable) {
        const int t = stack.back();
        stack.pop_back();
        for (int k = 0; k < 3; ++k) {
          const int u = across[static_cast<std::size_t>(t)][static_cast<std::size_t>(k)];
          if (u < 0) continue;
          const auto& tt = tris[static_cast<std::size_t>(t)];
          const int a = tt[static_cast<std::size_t>(k)], b = tt[static_cast<std::size_t>((k + 1) % 3)];
          // Does u hold the edge as a -> b (the same direction)?
          const auto& uu = tris[static_cast<std::size_t>(u)];
          bool same = false;
          for (int m = 0; m < 3; ++m)
            same = same ||
                   (uu[static_cast<std::size_t>(m)] == a && uu[static_cast<std::size_t>((m + 1) % 3)] == b);
          // When the neighbour runs the shared edge the same way, its winding disagrees, so its
          // flip is the opposite of t's. For t=(0,1,2) and u=(0,1,3), both hold 0→1, so u gets
          // flip[t]^1. For u=(1,0,3) it gets flip[t].
          const int want = flip[static_cast<std::size_t>(t)] ^ (same ? 1 : 0);
          if (flip[static_cast<std::size_t>(u)] < 0) {
            flip[static_cast<std::size_t>(u)] = want;
            stack.push_back(u);
          } else if (flip[static_cast<std::size_t>(u)] != want) {
            topo.orientable = false;
          }
        }
      }
    }
    // Swapping corners 1 and 2 reverses a triangle's winding and leaves its vertices unchanged.
    if (topo.orientable)
      for (int t = 0; t < f; ++t)
        if (flip[static_cast<std::size_t>(t)] == 1)
          std::swap(tris[static_cast<std::size_t>(t)][1], tris[static_cast<std::size_t>(t)][2]);
  }
  // Euler characteristic V−E+F: a closed sphere gives 2 and genus 0. A torus, for example 9
  // vertices, 27 edges and 18 triangles, gives 0 and genus 1.
  const int euler = topo.vertices - topo.edges + topo.triangles;
  topo.genus = (2 - euler) / 2;
  if (topology) *topology = topo;

  std::vector<std::string> problems;
  if (f == 0) problems.push_back("no usable triangles");
  if (topo.nonmanifold_edges > 0)
    problems.push_back("not manifold: " + std::to_string(topo.nonmanifold_edges) +
                       " edges shared by more than two triangles");
  if (topo.boundary_edges > 0)
    problems.push_back("not closed: " + std::to_string(topo.boundary_edges) + " boundary edges");
  if (topo.parts > 1)
    problems.push_back(std::to_string(topo.parts) + " separate parts, one connected surface expected");
  if (topo.nonmanifold_vertices > 0)
    problems.push_back("not manifold: " + std::to_string(topo.nonmanifold_vertices) +
                       " vertices where separate sheets meet");
  if (!topo.orientable) problems.push_back("not orientable");
  // Genus is reported only when nothing else is wrong, since the formula assumes a closed,
  // connected, manifold surface.
  if (problems.empty() && topo.genus != 0)
    problems.push_back("genus " + std::to_string(topo.genus) + " (Euler characteristic " +
                       std::to_string(euler) +
                       "): only a surface of genus 0, a topological sphere, maps onto the sphere");
  if (!problems.empty()) {
    if (error) {
      std::string text = "not one closed genus-0 surface: ";
      for (std::size_t i = 0; i < problems.size(); ++i) text += (i ? "; " : "") + problems[i];
      *error = text;
    }
    return false;
  }
  // Outward: the enclosed signed volume, taken about the middle of the box, is positive.
  V3 lo = soup.vertices[static_cast<std::size_t>(tris[0][0])], hi = lo;
  for (const auto& t : tris)
    for (int v : t)
      for (std::size_t a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], soup.vertices[static_cast<std::size_t>(v)][a]);
        hi[a] = std::max(hi[a], soup.vertices[static_cast<std::size_t>(v)][a]);
      }
  const V3 mid{0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1]), 0.5 * (lo[2] + hi[2])};
  double volume = 0.0;
  // Each term is the triple product of a triangle's corners about mid, six times the signed volume
  // of its tetrahedron. On a closed surface the total does not depend on the reference point, and
  // mid keeps the terms small for meshes far from the origin.
  for (const auto& t : tris)
    volume += dot(sub(soup.vertices[static_cast<std::size_t>(t[0])], mid),
                  cross(sub(soup.vertices[static_cast<std::size_t>(t[1])], mid),
                        sub(soup.vertices[static_cast<std::size_t>(t[2])], mid)));
  // A negative volume means consistent but inward windings, so every triangle is reversed at once.
  if (volume < 0.0)
    for (auto& t : tris) std::swap(t[1], t[2]);
  *oriented = std::move(tris);
  return true;
}

// Only lowercase "x", "y" or "z" are accepted. A null name reads as empty, and on false *axis is
// left unchanged.
bool up_axis_from_name(const char* name, UpAxis* axis) {
  const std::string n = name ? name : "";
  if (n == "x")
    *axis = UpAxis::X;
  else if (n == "y")
    *axis = UpAxis::Y;
  else if (n == "z")
    *axis = UpAxis::Z;
  else
    return false;
  return true;
}

std::array<double, 3> MeshFrame::rotate(const std::array<double, 3>& v) const {
  std::array<double, 3> r{};
  for (std::size_t i = 0; i < 3; ++i)
    r[i] = (rotation[i][0] * v[0] + rotation[i][1] * v[1]) + rotation[i][2] * v[2];
  return r;
}

std::array<double, 3> MeshFrame::unit(const std::array<double, 3>& p) const {
  std::array<double, 3> r = rotate(sub(p, centre));
  // Dividing by the box diagonal after centring and rotating gives the mesh a box diagonal of 1
  // whatever its units.
  for (double& x : r) x /= diagonal;
  return r;
}

std::array<double, 3> MeshFrame::model(const std::array<double, 3>& p) const {
  std::array<double, 3> r = rotate(sub(p, centre));
  // A rotation keeps lengths, so the vertex at distance radius from centre lands at
  // kMeshBoundingRadius.
  for (double& x : r) x *= kMeshBoundingRadius / radius;
  return r;
}

MeshFrame mesh_frame(const TriangleSoup& soup, const std::vector<std::array<int, 3>>& triangles, UpAxis up) {
  MeshFrame frame;
  V3 lo{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::infinity()};
  V3 hi{-lo[0], -lo[1], -lo[2]};
  for (const auto& t : triangles)
    for (int v : t)
      for (std::size_t a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], soup.vertices[static_cast<std::size_t>(v)][a]);
        hi[a] = std::max(hi[a], soup.vertices[static_cast<std::size_t>(v)][a]);
      }
  for (std::size_t a = 0; a < 3; ++a) frame.centre[a] = 0.5 * (lo[a] + hi[a]);
  const V3 span = sub(hi, lo);
  frame.diagonal = std::sqrt(dot(span, span));
  // A zero diagonal, from a single point, or a NaN one becomes 1 so that unit() stays finite.
  if (!(frame.diagonal > 0.0)) frame.diagonal = 1.0;
  double r2 = 0.0;
  for (const auto& t : triangles)
    for (int v : t) {
      const V3 d = sub(soup.vertices[static_cast<std::size_t>(v)], frame.centre);
      r2 = std::max(r2, dot(d, d));
    }
  frame.radius = r2 > 0.0 ? std::sqrt(r2) : 1.0;

  // The up axis to +z by a proper rotation (windings stay outward).
  std::array<std::array<double, 3>, 3> base{};
  switch (up) {
    case UpAxis::Z:
      base = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
      break;
    case UpAxis::Y:  // x stays, y up, the mesh's front (+z) toward -y
      // New z is the old y and new y is the old −z. The determinant is +1, a proper rotation, so
      // windings keep their direction.
      base = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};
      break;
    case UpAxis::X:  // y, z, x
      // A cyclic permutation of the axes, also with determinant +1.
      base = {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}};
      break;
  }
  frame.rotation = base;

  // Area-weighted horizontal moments of the surface about its area centroid.
  double area = 0.0, cx = 0.0, cy = 0.0;
  std::vector<std::array<double, 3>> samples;  // (x, y, weight) per triangle
  samples.reserve(triangles.size());
  for (const auto& t : triangles) {
    const V3 a = frame.rotate(sub(soup.vertices[static_cast<std::size_t>(t[0])], frame.centre));
    const V3 b = frame.rotate(sub(soup.vertices[static_cast<std::size_t>(t[1])], frame.centre));
    const V3 c = frame.rotate(sub(soup.vertices[static_cast<std::size_t>(t[2])], frame.centre));
    const V3 n = cross(sub(b, a), sub(c, a));
    // Half the cross-product length is the triangle's area, used as its weight with its centroid
    // (x, y) after the base rotation.
    const double w = 0.5 * std::sqrt(dot(n, n));
    const double x = (a[0] + b[0] + c[0]) / 3.0, y = (a[1] + b[1] + c[1]) / 3.0;
    samples.push_back({x, y, w});
    area += w;
    cx += w * x;
    cy += w * y;
  }
  // With no area, the frame keeps the base rotation alone.
  if (!(area > 0.0)) return frame;
  cx /= area;
  cy /= area;
  double sxx = 0.0, syy = 0.0, sxy = 0.0;
  for (const auto& s : samples) {
    const double x = s[0] - cx, y = s[1] - cy;
    sxx += s[2] * x * x;
    syy += s[2] * y * y;
    sxy += s[2] * x * y;
  }
  const double trace = sxx + syy;
  // The 2×2 moment matrix [[sxx, sxy], [sxy, syy]] has eigenvalues (trace ± gap)/2.
  const double gap = std::sqrt((sxx - syy) * (sxx - syy) + 4.0 * sxy * sxy);  // difference of the eigenvalues
  double angle = 0.0;
  // Outlines within 10 % of round keep the mesh's own axes: their principal axis is noise.
  if (trace > 0.0 && gap > 0.1 * trace) angle = 0.5 * std::atan2(2.0 * sxy, sxx - syy);
  double c = std::cos(angle), s = std::sin(angle);
  // The heavier end toward +x: the third moment along the new x axis.
  double m3 = 0.0;
  for (const auto& p : samples) {
    const double x = c * (p[0] - cx) + s * (p[1] - cy);
    m3 += p[2] * x * x * x;
  }
  // sd is the standard deviation along the new x axis: c²sxx + 2cs·sxy + s²syy is the second
  // moment along (c, s), divided by area.
  const double sd = std::sqrt((c * c * sxx + 2.0 * c * s * sxy + s * s * syy) / area);
  // A skewness below −0.05 means the heavy end points to −x, so (c, s) is negated, a half turn
  // about z. Nearly symmetric outlines stay as they are.
  if (sd > 0.0 && m3 / area < -0.05 * sd * sd * sd) {
    c = -c;
    s = -s;
  }
  // Rows of the turn about z that takes the principal axis (c, s) to x.
  const std::array<std::array<double, 3>, 3> turn = {{{c, s, 0.0}, {-s, c, 0.0}, {0.0, 0.0, 1.0}}};
  // rotation = turn · base: the up axis is brought to +z first, then the turn about z follows.
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j)
      frame.rotation[i][j] = (turn[i][0] * base[0][j] + turn[i][1] * base[1][j]) + turn[i][2] * base[2][j];
  return frame;
}

}  // namespace agim
