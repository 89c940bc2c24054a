// Mesh files in, one outward-wound genus-0 surface out, and the frame that places it.
#include "shapes/MeshCheck.h"

// OpenMesh wants its IO header before the mesh kernel. Its property containers trip GCC's
// maybe-uninitialized analysis in sanitizer builds; the warning is about OpenMesh, not us.
#pragma GCC diagnostic push
#if !defined(__clang__)  // clang has no such warning, and warns about the unknown name
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <OpenMesh/Core/IO/MeshIO.hh>
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#pragma GCC diagnostic pop

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "shapes/Vec3.h"

namespace agim {

namespace {

// Largest mesh file we read whole (bytes).
constexpr std::uintmax_t kMaxMeshFileBytes = 4ull << 30;

std::string lower_extension(const std::string& name) {
  std::string ext = std::filesystem::path(name).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Line-by-line reader of an OFF text with '#' comments cut off and blank lines skipped.
class OffLines {
 public:
  explicit OffLines(const std::string& text) : text_(text) {}

  // Next non-blank line, comment removed; false at the end of the text.
  bool next(std::string_view* line) {
    while (pos_ < text_.size()) {
      const std::size_t end = std::min(text_.find('\n', pos_), text_.size());
      std::string_view l(text_.data() + pos_, end - pos_);
      pos_ = end + 1;
      ++line_no_;
      const std::size_t hash = l.find('#');
      if (hash != std::string_view::npos) l = l.substr(0, hash);
      const std::size_t first = l.find_first_not_of(" \t\r\f\v");
      if (first == std::string_view::npos) continue;
      *line = l.substr(first);
      return true;
    }
    return false;
  }
  int line_number() const { return line_no_; }

 private:
  const std::string& text_;
  std::size_t pos_ = 0;
  int line_no_ = 0;
};

// Whitespace-separated tokens of one line.
class Tokens {
 public:
  explicit Tokens(std::string_view line) : s_(line) {}
  bool word(std::string_view* w) {
    const std::size_t b = s_.find_first_not_of(" \t\r\f\v", pos_);
    if (b == std::string_view::npos) return false;
    std::size_t e = s_.find_first_of(" \t\r\f\v", b);
    if (e == std::string_view::npos) e = s_.size();
    *w = s_.substr(b, e - b);
    pos_ = e;
    return true;
  }
  template <typename T>
  bool number(T* v) {
    std::string_view w;
    if (!word(&w)) return false;
    const auto res = std::from_chars(w.data(), w.data() + w.size(), *v);
    return res.ec == std::errc() && res.ptr == w.data() + w.size();
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

bool read_off(const std::string& name, TriangleSoup* soup, std::string* error) {
  auto fail = [&](int line, const std::string& what) {
    if (error) *error = name + ":" + std::to_string(line) + ": " + what;
    return false;
  };
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(name, ec);
  if (ec || size > kMaxMeshFileBytes) {
    if (error) *error = name + ": cannot read mesh: " + (ec ? ec.message() : "file larger than 4 GiB");
    return false;
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  std::ifstream in(name, std::ios::binary);
  if (!in.read(text.data(), static_cast<std::streamsize>(size))) {
    if (error) *error = name + ": cannot read mesh: read error";
    return false;
  }
  OffLines lines(text);
  std::string_view line;
  if (!lines.next(&line))
    return fail(lines.line_number(), "expected the OFF header, found the end of the file");
  Tokens head(line);
  std::string_view keyword;
  head.word(&keyword);
  if (keyword.size() < 3 || keyword.substr(keyword.size() - 3) != "OFF")
    return fail(lines.line_number(), "expected the OFF header (OFF, COFF, NOFF ...), found '" +
                                         std::string(keyword.substr(0, 40)) + "'");
  if (keyword.find("ST") != std::string_view::npos || keyword.find('4') != std::string_view::npos ||
      keyword.find('n') != std::string_view::npos)
    return fail(lines.line_number(), "only 3D OFF files are read, not '" + std::string(keyword) + "'");
  long long nv = 0, nf = 0, ne = 0;
  std::string_view probe;
  Tokens counts = head;
  if (!counts.word(&probe)) {
    if (!lines.next(&line)) return fail(lines.line_number(), "expected the vertex and face counts");
    counts = Tokens(line);
  } else if (probe == "BINARY") {
    return fail(lines.line_number(), "binary OFF is not read; save the mesh as text");
  } else {
    counts = head;
    counts = Tokens(line);
    counts.word(&probe);  // the keyword again
  }
  if (!counts.number(&nv) || !counts.number(&nf))
    return fail(lines.line_number(), "expected the vertex and face counts (two whole numbers)");
  (void)counts.number(&ne);
  // Every vertex and face takes two bytes at least: counts beyond the file's size are wrong.
  const long long bound = static_cast<long long>(size);
  if (nv < 3 || nv > bound / 2 || nf < 1 || nf > bound / 2)
    return fail(lines.line_number(), "vertex count " + std::to_string(nv) + " or face count " +
                                         std::to_string(nf) + " out of range for a file of " +
                                         std::to_string(size) + " bytes");
  soup->vertices.clear();
  soup->triangles.clear();
  soup->vertices.reserve(static_cast<std::size_t>(nv));
  soup->triangles.reserve(static_cast<std::size_t>(nf));
  for (long long i = 0; i < nv; ++i) {
    if (!lines.next(&line))
      return fail(lines.line_number(), "expected vertex " + std::to_string(i) + " of " + std::to_string(nv) +
                                           ", found the end of the file");
    Tokens t(line);
    V3 p{};
    if (!t.number(&p[0]) || !t.number(&p[1]) || !t.number(&p[2]))
      return fail(lines.line_number(), "expected vertex " + std::to_string(i) + ": three numbers");
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
      return fail(lines.line_number(), "vertex " + std::to_string(i) + " is not finite");
    soup->vertices.push_back(p);
  }
  std::vector<int> poly;
  for (long long i = 0; i < nf; ++i) {
    if (!lines.next(&line))
      return fail(lines.line_number(), "expected face " + std::to_string(i) + " of " + std::to_string(nf) +
                                           ", found the end of the file");
    Tokens t(line);
    long long k = 0;
    if (!t.number(&k) || k < 1 || k > 1000000)
      return fail(lines.line_number(), "expected face " + std::to_string(i) + ": a vertex count");
    poly.clear();
    for (long long j = 0; j < k; ++j) {
      long long v = -1;
      if (!t.number(&v) || v < 0 || v >= nv)
        return fail(lines.line_number(), "face " + std::to_string(i) + ": expected " + std::to_string(k) +
                                             " vertex indices in 0.." + std::to_string(nv - 1));
      poly.push_back(static_cast<int>(v));
    }
    for (std::size_t j = 1; j + 1 < poly.size(); ++j)
      soup->triangles.push_back({poly[0], poly[j], poly[j + 1]});
  }
  if (soup->triangles.empty()) {
    if (error) *error = name + ": mesh holds no triangles";
    return false;
  }
  return true;
}

bool read_with_openmesh(const std::string& name, TriangleSoup* soup, std::string* error) {
  OpenMesh::TriMesh_ArrayKernelT<> mesh;
  OpenMesh::IO::Options options;
  if (!OpenMesh::IO::read_mesh(mesh, name, options)) {
    if (error)
      *error = name + ": cannot read mesh: unreadable or unsupported file (OFF, OBJ, PLY or STL expected)";
    return false;
  }
  soup->vertices.clear();
  soup->triangles.clear();
  soup->vertices.reserve(mesh.n_vertices());
  for (auto v : mesh.vertices()) {
    const auto& p = mesh.point(v);
    soup->vertices.push_back(
        {static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2])});
  }
  soup->triangles.reserve(mesh.n_faces());
  for (auto f : mesh.faces()) {
    std::array<int, 3> t{};
    int k = 0;
    for (auto v : mesh.fv_range(f)) {
      if (k < 3) t[static_cast<std::size_t>(k)] = v.idx();
      ++k;
    }
    if (k == 3) soup->triangles.push_back(t);
  }
  if (soup->triangles.empty()) {
    if (error) *error = name + ": mesh holds no triangles";
    return false;
  }
  return true;
}

// Union-find over 0..n-1 with path halving.
struct Disjoint {
  std::vector<int> parent;
  explicit Disjoint(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
  int find(int x) {
    while (parent[static_cast<std::size_t>(x)] != x) {
      parent[static_cast<std::size_t>(x)] =
          parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(x)])];
      x = parent[static_cast<std::size_t>(x)];
    }
    return x;
  }
  void unite(int a, int b) { parent[static_cast<std::size_t>(find(a))] = find(b); }
};

}  // namespace

bool read_triangle_mesh(const char* filename, TriangleSoup* soup, std::string* error) {
  const std::string name = filename ? filename : "";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(name, ec)) {
    if (error) *error = name + ": cannot read mesh: no such file";
    return false;
  }
  if (lower_extension(name) == ".off") return read_off(name, soup, error);
  return read_with_openmesh(name, soup, error);
}

bool check_sphere_topology(const TriangleSoup& soup, std::vector<std::array<int, 3>>* oriented,
                           std::string* error, MeshTopology* topology) {
  MeshTopology topo;
  const int vcount = static_cast<int>(soup.vertices.size());
  std::vector<std::array<int, 3>> tris;
  tris.reserve(soup.triangles.size());
  for (const auto& t : soup.triangles) {
    bool ok = true;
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
      uses.push_back({std::min(a, b), std::max(a, b), t, k});
    }
  std::sort(uses.begin(), uses.end(), [](const EdgeUse& x, const EdgeUse& y) {
    return x.lo != y.lo ? x.lo < y.lo : x.hi != y.hi ? x.hi < y.hi : x.tri < y.tri;
  });
  Disjoint parts(static_cast<std::size_t>(f));
  Disjoint corners(static_cast<std::size_t>(f) * 3);  // corner 3t+k is vertex k of triangle t
  std::vector<std::array<int, 3>> across(static_cast<std::size_t>(f), {-1, -1, -1});  // manifold partner
  auto corner_of = [&](int t, int v) {
    for (int k = 0; k < 3; ++k)
      if (tris[static_cast<std::size_t>(t)][static_cast<std::size_t>(k)] == v) return 3 * t + k;
    return 3 * t;
  };
  for (std::size_t i = 0; i < uses.size();) {
    std::size_t j = i;
    while (j < uses.size() && uses[j].lo == uses[i].lo && uses[j].hi == uses[i].hi) ++j;
    const std::size_t run = j - i;
    ++topo.edges;
    if (run == 1) ++topo.boundary_edges;
    if (run > 2) ++topo.nonmanifold_edges;
    for (std::size_t k = i + 1; k < j; ++k) parts.unite(uses[i].tri, uses[k].tri);
    if (run == 2) {
      const EdgeUse& a = uses[i];
      const EdgeUse& b = uses[i + 1];
      across[static_cast<std::size_t>(a.tri)][static_cast<std::size_t>(a.slot)] = b.tri;
      across[static_cast<std::size_t>(b.tri)][static_cast<std::size_t>(b.slot)] = a.tri;
      corners.unite(corner_of(a.tri, a.lo), corner_of(b.tri, a.lo));
      corners.unite(corner_of(a.tri, a.hi), corner_of(b.tri, a.hi));
    }
    i = j;
  }
  // Parts, used vertices and the fans around each vertex.
  std::vector<int> fan_root(static_cast<std::size_t>(vcount), -1);
  std::vector<char> fan_bad(static_cast<std::size_t>(vcount), 0);
  for (int t = 0; t < f; ++t) {
    if (parts.find(t) == t) ++topo.parts;
    for (int k = 0; k < 3; ++k) {
      const int v = tris[static_cast<std::size_t>(t)][static_cast<std::size_t>(k)];
      const int root = corners.find(3 * t + k);
      int& seen = fan_root[static_cast<std::size_t>(v)];
      if (seen < 0) {
        seen = root;
        ++topo.vertices;
      } else if (seen != root && !fan_bad[static_cast<std::size_t>(v)]) {
        fan_bad[static_cast<std::size_t>(v)] = 1;
        ++topo.nonmanifold_vertices;
      }
    }
  }
  // Consistent winding: a walk over manifold edges flips each reached triangle whose shared
  // edge runs the same way as its neighbour's; a second disagreement means no orientation.
  if (topo.nonmanifold_edges == 0) {
    std::vector<int> flip(static_cast<std::size_t>(f), -1);
    std::vector<int> stack;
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
    if (topo.orientable)
      for (int t = 0; t < f; ++t)
        if (flip[static_cast<std::size_t>(t)] == 1)
          std::swap(tris[static_cast<std::size_t>(t)][1], tris[static_cast<std::size_t>(t)][2]);
  }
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
  for (const auto& t : tris)
    volume += dot(sub(soup.vertices[static_cast<std::size_t>(t[0])], mid),
                  cross(sub(soup.vertices[static_cast<std::size_t>(t[1])], mid),
                        sub(soup.vertices[static_cast<std::size_t>(t[2])], mid)));
  if (volume < 0.0)
    for (auto& t : tris) std::swap(t[1], t[2]);
  *oriented = std::move(tris);
  return true;
}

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
  for (double& x : r) x /= diagonal;
  return r;
}

std::array<double, 3> MeshFrame::model(const std::array<double, 3>& p) const {
  std::array<double, 3> r = rotate(sub(p, centre));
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
      base = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};
      break;
    case UpAxis::X:  // y, z, x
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
    const double w = 0.5 * std::sqrt(dot(n, n));
    const double x = (a[0] + b[0] + c[0]) / 3.0, y = (a[1] + b[1] + c[1]) / 3.0;
    samples.push_back({x, y, w});
    area += w;
    cx += w * x;
    cy += w * y;
  }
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
  const double sd = std::sqrt((c * c * sxx + 2.0 * c * s * sxy + s * s * syy) / area);
  if (sd > 0.0 && m3 / area < -0.05 * sd * sd * sd) {
    c = -c;
    s = -s;
  }
  // Rows of the turn about z that takes the principal axis (c, s) to x.
  const std::array<std::array<double, 3>, 3> turn = {{{c, s, 0.0}, {-s, c, 0.0}, {0.0, 0.0, 1.0}}};
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j)
      frame.rotation[i][j] = (turn[i][0] * base[0][j] + turn[i][1] * base[1][j]) + turn[i][2] * base[2][j];
  return frame;
}

}  // namespace agim
