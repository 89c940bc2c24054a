// make_test_meshes: writes the test meshes of this folder. Each is the zero set of a smooth
// union of tapered capsules, polygonised by marching tetrahedra on a regular grid (every grid
// cube split into six tetrahedra along its main diagonal, so the surface is closed and
// manifold), reduced to its largest piece, then simplified by quadric edge collapses to the
// face count asked for. Usage: make_test_meshes scorpion OUT.off [FACES] [GRID_STEP]
// make_test_meshes subdivide IN.off OUT.off N: Loop subdivision, N times (4^N as many faces).
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModNormalFlippingT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>
#include <OpenMesh/Tools/Subdivider/Uniform/LoopT.hh>
#pragma GCC diagnostic pop

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "shapes/MeshCheck.h"

namespace {

using V = std::array<double, 3>;

// A capsule whose radius runs linearly from ra at a to rb at b.
struct Capsule {
  // Endpoints of the capsule's axis segment; ra and rb are the radii at a and b.
  V a, b;
  double ra, rb;
};

// Signed value, negative inside: p is projected onto the segment, the projection parameter t is
// clamped to [0,1], and the radius interpolated at t is subtracted from the distance to that
// point. Example: a=(0,0,0), b=(1,0,0), ra=0.1, rb=0.3 and p=(0.5,0.5,0) give t=0.5, distance 0.5,
// radius 0.2, result 0.3.
double capsule_distance(const Capsule& c, const V& p) {
  V ab{c.b[0] - c.a[0], c.b[1] - c.a[1], c.b[2] - c.a[2]};
  V ap{p[0] - c.a[0], p[1] - c.a[1], p[2] - c.a[2]};
  const double len2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
  const double t = std::clamp((ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / len2, 0.0, 1.0);
  const double dx = ap[0] - t * ab[0], dy = ap[1] - t * ab[1], dz = ap[2] - t * ab[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz) - (c.ra + t * (c.rb - c.ra));
}

// Polynomial smooth minimum: joints get fillets about k wide.
double smooth_min(double a, double b, double k) {
  // h is 1 when a equals b and falls to 0 once they differ by k or more, where plain min is
  // returned. Example: a=b=0, k=0.02 gives h=1 and -0.005.
  const double h = std::max(k - std::fabs(a - b), 0.0) / k;
  return std::min(a, b) - h * h * k * 0.25;
}

// A scorpion about 1.7 long (x forward, z up): a flattened body, eight legs of three segments
// with thin feet, two pincers each with a fixed and a curved movable finger, and a tail of
// six segments curled up over the back ending in a bulb and a thin stinger. Nothing touches
// anything it is not joined to, so the surface has genus 0.
struct Scorpion {
  // The body capsules are measured in a z-stretched space; the parts are measured in plain space.
  std::vector<Capsule> body, parts;
  Scorpion() {
    body = {{{0.30, 0, 0.02}, {0.15, 0, 0.03}, 0.09, 0.12},
            {{0.15, 0, 0.03}, {-0.15, 0, 0.03}, 0.12, 0.12},
            {{-0.15, 0, 0.03}, {-0.32, 0, 0.03}, 0.12, 0.08}};
    // s mirrors each leg and pincer across the y=0 plane.
    for (int s : {-1, 1}) {
      for (int i = 0; i < 4; ++i) {
        // The legs attach at x = 0.17, 0.06, -0.05 and -0.16, and lean runs from 0.09 to -0.09, so
        // the front legs reach forward and the rear ones back.
        const double x = 0.17 - 0.11 * i, lean = 0.06 * (1.5 - i);
        // Each leg rises to a knee at z 0.16, then drops through the ankle to a foot tip at z
        // -0.16.
        const V attach{x, s * 0.09, 0.0}, knee{x + 1.6 * lean, s * 0.33, 0.16},
            ankle{x + 2.6 * lean, s * 0.52, -0.04}, tip{x + 3.2 * lean, s * 0.60, -0.16};
        parts.push_back({attach, knee, 0.028, 0.022});
        parts.push_back({knee, ankle, 0.022, 0.016});
        parts.push_back({ankle, tip, 0.016, 0.007});
      }
      const V shoulder{0.30, s * 0.06, 0.02}, elbow{0.42, s * 0.30, 0.05}, wrist{0.62, s * 0.36, 0.05},
          palm{0.74, s * 0.34, 0.05};
      parts.push_back({shoulder, elbow, 0.035, 0.03});
      parts.push_back({elbow, wrist, 0.03, 0.035});
      parts.push_back({wrist, palm, 0.05, 0.045});
      // Fixed finger: a single capsule from the palm tapering to 0.006.
      parts.push_back({{0.74, s * 0.31, 0.05}, {0.95, s * 0.25, 0.05}, 0.022, 0.006});
      // The movable finger is two capsules that bend from y 0.40 back in toward 0.35.
      parts.push_back({{0.74, s * 0.38, 0.05}, {0.86, s * 0.40, 0.05}, 0.022, 0.015});
      parts.push_back({{0.86, s * 0.40, 0.05}, {0.96, s * 0.35, 0.05}, 0.015, 0.006});
    }
    // Seven joints give six tail segments, and radius[i] is the radius at tail[i].
    const V tail[] = {{-0.30, 0, 0.04}, {-0.45, 0, 0.08}, {-0.57, 0, 0.17}, {-0.63, 0, 0.31},
                      {-0.60, 0, 0.45}, {-0.50, 0, 0.55}, {-0.37, 0, 0.58}};
    const double radius[] = {0.065, 0.055, 0.05, 0.047, 0.045, 0.043, 0.045};
    for (int i = 0; i + 1 < 7; ++i) parts.push_back({tail[i], tail[i + 1], radius[i], radius[i + 1]});
    // The bulb starts at the last tail joint; the next two capsules form the stinger, narrowing to
    // 0.003.
    parts.push_back({{-0.37, 0, 0.58}, {-0.29, 0, 0.55}, 0.055, 0.04});
    parts.push_back({{-0.29, 0, 0.55}, {-0.22, 0, 0.47}, 0.025, 0.012});
    parts.push_back({{-0.22, 0, 0.47}, {-0.20, 0, 0.40}, 0.012, 0.003});
  }
  double operator()(const V& p) const {
    // The body is flattened: its distances are taken with z stretched.
    const V q{p[0], p[1], p[2] * 1.4};
    // Starting at 1e9 makes the first smooth_min return the first distance unchanged, because the
    // gap exceeds k and h is 0.
    double f = 1e9;
    // The body uses a wider blend (0.03) than the limbs (0.02).
    for (const Capsule& c : body) f = smooth_min(f, capsule_distance(c, q), 0.03);
    for (const Capsule& c : parts) f = smooth_min(f, capsule_distance(c, p), 0.02);
    return f;
  }
  // The box the grid samples.
  static constexpr V lo{-0.75, -0.70, -0.25}, hi{1.05, 0.70, 0.70};
};

// Marching tetrahedra: samples the field at every grid point, then walks each cube that holds both
// signs and emits triangles for each of its six tetrahedra; vertices on shared grid edges are
// reused, so neighbouring cells join up.
template <class Field>
agim::TriangleSoup polygonise(const Field& field, const V& lo, const V& hi, double h) {
  // Points per axis: for example a 1.80 range with h = 0.005 gives 360 cells and nx = 361, so the
  // last point reaches hi.
  const int nx = static_cast<int>(std::ceil((hi[0] - lo[0]) / h)) + 1;
  const int ny = static_cast<int>(std::ceil((hi[1] - lo[1]) / h)) + 1;
  const int nz = static_cast<int>(std::ceil((hi[2] - lo[2]) / h)) + 1;
  // Linear grid index with i fastest; point() inverts it.
  auto index = [&](int i, int j, int k) { return (static_cast<std::int64_t>(k) * ny + j) * nx + i; };
  std::vector<float> f(static_cast<std::size_t>(nx) * ny * nz);
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        double v = field(V{lo[0] + i * h, lo[1] + j * h, lo[2] + k * h});
        // A grid value of exactly zero would put a vertex on a grid point, where several edges
        // would then each make their own copy; the nudge also keeps fa - fb non-zero.
        if (std::fabs(v) < 1e-7 * h) v = 1e-7 * h;  // no grid point on the surface itself
        f[static_cast<std::size_t>(index(i, j, k))] = static_cast<float>(v);
      }
  agim::TriangleSoup soup;
  // Maps a grid edge to its vertex id so that every tetrahedron sharing the edge uses one vertex.
  std::unordered_map<std::uint64_t, int> on_edge;
  auto point = [&](std::int64_t g) {
    const int i = static_cast<int>(g % nx), j = static_cast<int>((g / nx) % ny),
              k = static_cast<int>(g / nx / ny);
    return V{lo[0] + i * h, lo[1] + j * h, lo[2] + k * h};
  };
  auto vertex = [&](std::int64_t a, std::int64_t b) {
    // Sorting the endpoints makes both directions of an edge give one key; a * 2^32 + b stays
    // unique while b is below 2^32.
    if (a > b) std::swap(a, b);
    const std::uint64_t key = static_cast<std::uint64_t>(a) * 0x100000000ull + static_cast<std::uint64_t>(b);
    const auto it = on_edge.find(key);
    if (it != on_edge.end()) return it->second;
    const double fa = f[static_cast<std::size_t>(a)], fb = f[static_cast<std::size_t>(b)];
    // The zero of the linear interpolation: fa = -0.1 and fb = 0.3 give t = 0.25.
    const double t = fa / (fa - fb);
    const V pa = point(a), pb = point(b);
    soup.vertices.push_back(
        {pa[0] + t * (pb[0] - pa[0]), pa[1] + t * (pb[1] - pa[1]), pa[2] + t * (pb[2] - pa[2])});
    const int id = static_cast<int>(soup.vertices.size()) - 1;
    on_edge.emplace(key, id);
    return id;
  };
  // A triangle wound so that its normal points from `inside` toward outside.
  auto emit = [&](int a, int b, int c, const V& inside_to_outside) {
    const V& p = soup.vertices[static_cast<std::size_t>(a)];
    const V& q = soup.vertices[static_cast<std::size_t>(b)];
    const V& r = soup.vertices[static_cast<std::size_t>(c)];
    const V u{q[0] - p[0], q[1] - p[1], q[2] - p[2]}, w{r[0] - p[0], r[1] - p[1], r[2] - p[2]};
    const V n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    if (n[0] * inside_to_outside[0] + n[1] * inside_to_outside[1] + n[2] * inside_to_outside[2] >= 0.0)
      soup.triangles.push_back({a, b, c});
    else
      soup.triangles.push_back({a, c, b});
  };
  // Each ordering of the three axis bits gives a corner path 0 → p0 → p0|p1 → 7 along cube edges;
  // for example {1,2,4} yields corners 0, 1, 3, 7. The six paths tile the cube around its main
  // diagonal.
  const int perms[6][3] = {{1, 2, 4}, {1, 4, 2}, {2, 1, 4}, {2, 4, 1}, {4, 1, 2}, {4, 2, 1}};
  for (int k = 0; k + 1 < nz; ++k)
    for (int j = 0; j + 1 < ny; ++j)
      for (int i = 0; i + 1 < nx; ++i) {
        std::int64_t corner[8];
        bool any_in = false, any_out = false;
        for (int c = 0; c < 8; ++c) {
          // Bit 0 of c steps in x, bit 1 steps in y and bit 2 steps in z.
          corner[c] = index(i + (c & 1), j + ((c >> 1) & 1), k + ((c >> 2) & 1));
          (f[static_cast<std::size_t>(corner[c])] < 0 ? any_in : any_out) = true;
        }
        // Cubes wholly on one side of the surface hold no crossings.
        if (!any_in || !any_out) continue;
        for (const auto& p : perms) {
          const std::int64_t t[4] = {corner[0], corner[p[0]], corner[p[0] | p[1]], corner[7]};
          std::vector<int> in, out;
          // Splits the tetrahedron's four vertices by sign into in (negative) and out.
          for (int v = 0; v < 4; ++v) (f[static_cast<std::size_t>(t[v])] < 0 ? in : out).push_back(v);
          if (in.empty() || out.empty()) continue;
          auto dir = [&](int from, int to) {
            const V a = point(t[from]), b = point(t[to]);
            return V{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
          };
          // With one vertex alone on its side, a single triangle cuts its three edges. d points
          // from the lone vertex to another one and is negated when the lone vertex is outside, so
          // it always runs from inside to outside.
          if (in.size() == 1 || out.size() == 1) {
            const bool lone_in = in.size() == 1;
            const int lone = lone_in ? in[0] : out[0];
            const std::vector<int>& rest = lone_in ? out : in;
            V d = dir(lone, rest[0]);
            if (!lone_in) d = {-d[0], -d[1], -d[2]};
            emit(vertex(t[lone], t[rest[0]]), vertex(t[lone], t[rest[1]]), vertex(t[lone], t[rest[2]]), d);
          } else {
            // With two vertices on each side, four edges cross, and the order in0-out0, in0-out1,
            // in1-out1, in1-out0 walks around the quad. The quad is split into two triangles along
            // a-c.
            const int a = vertex(t[in[0]], t[out[0]]), b = vertex(t[in[0]], t[out[1]]),
                      c = vertex(t[in[1]], t[out[1]]), d = vertex(t[in[1]], t[out[0]]);
            // One inside-to-outside direction orients both halves.
            const V o = dir(in[0], out[0]);
            emit(a, b, c, o);
            emit(a, c, d, o);
          }
        }
      }
  return soup;
}

// The connected piece with the most triangles.
agim::TriangleSoup largest_piece(const agim::TriangleSoup& soup) {
  // Union-find over vertex ids; find halves its path as it climbs.
  std::vector<int> parent(soup.vertices.size());
  for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = static_cast<int>(i);
  auto find = [&](int x) {
    while (parent[static_cast<std::size_t>(x)] != x)
      x = parent[static_cast<std::size_t>(x)] =
          parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(x)])];
    return x;
  };
  // Each triangle joins its three vertices into one set.
  for (const auto& t : soup.triangles) {
    parent[static_cast<std::size_t>(find(t[1]))] = find(t[0]);
    parent[static_cast<std::size_t>(find(t[2]))] = find(t[0]);
  }
  std::unordered_map<int, int> count;
  for (const auto& t : soup.triangles) ++count[find(t[0])];
  // best stays -1 when there are no triangles, and the result is then empty. On a tie, the root
  // met first in the map's iteration order wins.
  int best = -1, most = 0;
  for (const auto& [root, n] : count)
    if (n > most) {
      most = n;
      best = root;
    }
  agim::TriangleSoup out;
  // Kept vertices are renumbered in order of first use.
  std::vector<int> remap(soup.vertices.size(), -1);
  for (const auto& t : soup.triangles) {
    if (find(t[0]) != best) continue;
    std::array<int, 3> u{};
    for (int k = 0; k < 3; ++k) {
      int& r = remap[static_cast<std::size_t>(t[static_cast<std::size_t>(k)])];
      if (r < 0) {
        r = static_cast<int>(out.vertices.size());
        out.vertices.push_back(soup.vertices[static_cast<std::size_t>(t[static_cast<std::size_t>(k)])]);
      }
      u[static_cast<std::size_t>(k)] = r;
    }
    out.triangles.push_back(u);
  }
  return out;
}

// Double-precision points. The decimater marks deleted elements in the status attributes, and the
// normal-flipping module reads face normals.
struct Traits : OpenMesh::DefaultTraits {
  typedef OpenMesh::Vec3d Point;
  VertexAttributes(OpenMesh::Attributes::Status);
  EdgeAttributes(OpenMesh::Attributes::Status);
  FaceAttributes(OpenMesh::Attributes::Status | OpenMesh::Attributes::Normal);
  HalfedgeAttributes(OpenMesh::Attributes::Status | OpenMesh::Attributes::PrevHalfedge);
};
using Mesh = OpenMesh::TriMesh_ArrayKernelT<Traits>;

// add_face returns an invalid handle for a face that would make the mesh non-manifold; the mesh is
// then left partly filled and false is returned.
bool to_mesh(const agim::TriangleSoup& soup, Mesh& mesh) {
  std::vector<Mesh::VertexHandle> vh;
  for (const V& p : soup.vertices) vh.push_back(mesh.add_vertex(Mesh::Point(p[0], p[1], p[2])));
  for (const auto& t : soup.triangles)
    if (!mesh.add_face(vh[static_cast<std::size_t>(t[0])], vh[static_cast<std::size_t>(t[1])],
                       vh[static_cast<std::size_t>(t[2])])
             .is_valid())
      return false;
  return true;
}

// Triangle entries are the vertices' idx() values, which match positions in soup.vertices only
// when the mesh has no deleted elements left.
void from_mesh(const Mesh& mesh, agim::TriangleSoup& soup) {
  soup.vertices.clear();
  soup.triangles.clear();
  for (auto v : mesh.vertices()) {
    const auto& p = mesh.point(v);
    soup.vertices.push_back({p[0], p[1], p[2]});
  }
  for (auto f : mesh.faces()) {
    std::array<int, 3> t{};
    int k = 0;
    for (auto v : mesh.fv_range(f)) t[static_cast<std::size_t>(k++)] = v.idx();
    soup.triangles.push_back(t);
  }
}

// Quadric error ranks the edge collapses, and the flipping module forbids any collapse that would
// turn a face normal by more than 60 degrees. Returns false when the soup is not manifold or the
// decimater cannot initialise.
bool simplify(agim::TriangleSoup& soup, std::size_t faces) {
  Mesh mesh;
  if (!to_mesh(soup, mesh)) return false;
  // The flipping module compares against the stored face normals, so they must be computed before
  // initialize.
  mesh.update_face_normals();
  OpenMesh::Decimater::DecimaterT<Mesh> decimater(mesh);
  OpenMesh::Decimater::ModQuadricT<Mesh>::Handle quadric;
  OpenMesh::Decimater::ModNormalFlippingT<Mesh>::Handle flipping;
  decimater.add(quadric);
  decimater.add(flipping);
  decimater.module(flipping).set_max_normal_deviation(60.0);
  if (!decimater.initialize()) return false;
  // A vertex target of 0 sets no vertex limit, so collapsing stops at the face count.
  decimater.decimate_to_faces(0, faces);
  // Removes the deleted elements so that from_mesh's indices are dense.
  mesh.garbage_collection();
  from_mesh(mesh, soup);
  return true;
}

// Returns 0 on success and 1 on a read, manifold or open failure. Each Loop step splits every
// triangle into four, so N = 3 gives 64 times the faces.
int subdivide(const char* in, const char* out, int times) {
  agim::TriangleSoup soup;
  std::string error;
  if (!agim::read_triangle_mesh(in, &soup, &error)) {
    std::fprintf(stderr, "make_test_meshes: %s\n", error.c_str());
    return 1;
  }
  Mesh mesh;
  if (!to_mesh(soup, mesh)) {
    std::fprintf(stderr, "make_test_meshes: %s is not manifold\n", in);
    return 1;
  }
  OpenMesh::Subdivider::Uniform::LoopT<Mesh> loop;
  loop.attach(mesh);
  loop(static_cast<std::size_t>(times));
  loop.detach();
  from_mesh(mesh, soup);
  std::FILE* file = std::fopen(out, "w");
  if (!file) {
    std::perror(out);
    return 1;
  }
  // OFF header: vertex, face and edge counts, with edges given as 0.
  std::fprintf(file, "OFF\n%zu %zu 0\n", soup.vertices.size(), soup.triangles.size());
  for (const V& p : soup.vertices) std::fprintf(file, "%.7g %.7g %.7g\n", p[0], p[1], p[2]);
  for (const auto& t : soup.triangles) std::fprintf(file, "3 %d %d %d\n", t[0], t[1], t[2]);
  std::fclose(file);
  std::fprintf(stderr, "%s: %zu vertices, %zu triangles\n", out, soup.vertices.size(), soup.triangles.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The subdivide form needs exactly four arguments; a non-numeric N becomes 0 through atoi.
  if (argc == 5 && std::string(argv[1]) == "subdivide")
    return subdivide(argv[2], argv[3], std::atoi(argv[4]));
  if (argc < 3 || std::string(argv[1]) != "scorpion") {
    std::fprintf(stderr,
                 "usage: make_test_meshes scorpion OUT.off [FACES] [GRID_STEP]\n"
                 "       make_test_meshes subdivide IN.off OUT.off N\n");
    return 2;
  }
  // Defaults: 6000 faces and a grid step of 0.005.
  const std::size_t faces = argc > 3 ? static_cast<std::size_t>(std::atol(argv[3])) : 6000;
  const double step = argc > 4 ? std::atof(argv[4]) : 0.005;
  const Scorpion scorpion;
  // Keeping the largest piece drops any small separate shells before simplification, which must
  // see a manifold soup.
  agim::TriangleSoup soup = largest_piece(polygonise(scorpion, Scorpion::lo, Scorpion::hi, step));
  std::fprintf(stderr, "polygonised: %zu vertices, %zu triangles\n", soup.vertices.size(),
               soup.triangles.size());
  if (!simplify(soup, faces)) {
    std::fprintf(stderr, "make_test_meshes: the polygonised surface is not manifold\n");
    return 1;
  }
  // The faces written are the ones the topology check puts in oriented, not soup.triangles.
  std::vector<std::array<int, 3>> oriented;
  std::string error;
  agim::MeshTopology topology;
  if (!agim::check_sphere_topology(soup, &oriented, &error, &topology)) {
    std::fprintf(stderr, "make_test_meshes: %s\n", error.c_str());
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "w");
  if (!out) {
    std::perror(argv[2]);
    return 1;
  }
  std::fprintf(out, "OFF\n# A scorpion made by tests/data/make_test_meshes.cpp of this project; CC0 1.0.\n");
  std::fprintf(out, "%zu %zu 0\n", soup.vertices.size(), oriented.size());
  // Coordinates are rounded to five decimals.
  for (const V& p : soup.vertices) std::fprintf(out, "%.5f %.5f %.5f\n", p[0], p[1], p[2]);
  for (const auto& t : oriented) std::fprintf(out, "3 %d %d %d\n", t[0], t[1], t[2]);
  std::fclose(out);
  std::fprintf(stderr, "%s: %zu vertices, %zu triangles, genus %d\n", argv[2], soup.vertices.size(),
               oriented.size(), topology.genus);
  return 0;
}
