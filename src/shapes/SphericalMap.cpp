// Coarse-to-fine spherical map: simplification with recorded splits, replay into ring kernels,
// and stretch relaxation on the sphere.
#include "shapes/SphericalMap.h"

#pragma GCC diagnostic push
#if !defined(__clang__)  // clang has no such warning, and warns about the unknown name
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/MixedDecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>
#pragma GCC diagnostic pop

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <unordered_map>

#include "shapes/Vec3.h"

namespace agim {

namespace {

// Orientation of the image of triangle (a, b, c) seen from the origin: positive when it runs
// counter-clockwise. Edge vectors keep the cross product accurate for small triangles.
double orient(const V3& a, const V3& b, const V3& c) {
  return dot(cross(sub(b, a), sub(c, a)), add(add(a, b), c));
}

// Two unit vectors spanning the plane orthogonal to unit vector n.
void tangent_basis(const V3& n, V3* t1, V3* t2) {
  const V3 helper = std::fabs(n[0]) < 0.6 ? V3{1.0, 0.0, 0.0} : V3{0.0, 1.0, 0.0};
  *t1 = normalised(cross(n, helper));
  *t2 = cross(n, *t1);
}

struct MeshTraits : public OpenMesh::DefaultTraits {
  typedef OpenMesh::Vec3d Point;
  VertexAttributes(OpenMesh::Attributes::Status);
  EdgeAttributes(OpenMesh::Attributes::Status);
  FaceAttributes(OpenMesh::Attributes::Status);
  HalfedgeAttributes(OpenMesh::Attributes::Status | OpenMesh::Attributes::PrevHalfedge);
};
// The simplification's mesh. Its collapse test is OpenMesh's (TriConnectivity::is_collapse_ok)
// for closed triangle meshes, compiled here: the packaged library is built with its assertions,
// which compare property type names as strings on every status read, and its test took most of
// the exact simplification's time. The decimaters call it through this type.
class DecimationMesh : public OpenMesh::TriMesh_ArrayKernelT<MeshTraits> {
 public:
  // Whether collapsing half-edge v0v1 (v0 into v1) keeps the mesh a manifold: the edge and its
  // ends alive, and no vertex but the two opposite the edge a neighbour of both ends.
  bool is_collapse_ok(HalfedgeHandle v0v1) {
    if (status(edge_handle(v0v1)).deleted()) return false;
    const HalfedgeHandle v1v0 = opposite_halfedge_handle(v0v1);
    const VertexHandle v0 = to_vertex_handle(v1v0), v1 = to_vertex_handle(v0v1);
    if (status(v0).deleted() || status(v1).deleted()) return false;
    // Open meshes are not simplified here; their cases are the library's.
    if (is_boundary(v0v1) || is_boundary(v1v0))
      return OpenMesh::TriMesh_ArrayKernelT<MeshTraits>::is_collapse_ok(v0v1);
    const VertexHandle left = to_vertex_handle(next_halfedge_handle(v0v1));
    const VertexHandle right = to_vertex_handle(next_halfedge_handle(v1v0));
    // v1's neighbours tagged (v0's cleared first: only they are read).
    for (auto a = vv_iter(v0); a.is_valid(); ++a) status(*a).set_tagged2(false);
    for (auto b = vv_iter(v1); b.is_valid(); ++b) status(*b).set_tagged2(true);
    for (auto a = vv_iter(v0); a.is_valid(); ++a)
      if (status(*a).tagged2() && *a != left && *a != right) return false;
    return true;
  }
};

// Decimater module that only records each half-edge collapse: v0 removed into v1.
template <class MeshT>
class ModRecordCollapsesT : public OpenMesh::Decimater::ModBaseT<MeshT> {
 public:
  DECIMATING_MODULE(ModRecordCollapsesT, MeshT, RecordCollapses);
  explicit ModRecordCollapsesT(MeshT& mesh) : Base(mesh, true) {}
  void postprocess_collapse(const CollapseInfo& ci) override {
    collapses.push_back({ci.v0.idx(), ci.v1.idx()});
  }
  std::vector<std::array<int, 2>> collapses;  // (removed, kept) in collapse order
};

// The mixed decimater with its sampled phase done as OpenMesh's does it (the same draws from
// the C library's generator, the same collapse chosen: the legal draw of least priority, the
// first of equals), but with each draw's priority taken first and the legality test, which
// costs far more, run on the draws in order of priority only until one passes, where OpenMesh
// tests every draw (and the chosen one twice).
template <class Mesh>
class SampledDecimaterT : public OpenMesh::Decimater::MixedDecimaterT<Mesh> {
 public:
  using Base = OpenMesh::Decimater::BaseDecimaterT<Mesh>;
  using CollapseInfo = typename Base::CollapseInfo;
  explicit SampledDecimaterT(Mesh& mesh) : Base(mesh), OpenMesh::Decimater::MixedDecimaterT<Mesh>(mesh) {}

  // `collapses` collapses, each the best legal one of 10 half-edges drawn at random; stops
  // early, as OpenMesh's does, after more than 20 rounds in a row without one. The count done.
  std::size_t decimate_sampled(std::size_t collapses) {
    if (!this->is_initialized()) return 0;
    constexpr int kSamples = 10;  // OpenMesh's McDecimaterT default
    Mesh& mesh = this->mesh();
    const bool update_normals = mesh.has_face_normals();
    std::size_t done = 0;
    unsigned idle = 0;  // rounds in a row without a collapse
    struct Draw {
      double priority;
      typename Mesh::HalfedgeHandle halfedge;
    };
    std::array<Draw, kSamples> draws;
    while (done < collapses) {
      if (idle > 20) break;
      int count = 0;
      for (int i = 0; i < kSamples; ++i) {
        const typename Mesh::HalfedgeHandle h(
            static_cast<int>((double(std::rand()) / double(RAND_MAX)) * double(mesh.n_halfedges() - 1)));
        if (mesh.status(h).deleted()) continue;
        const CollapseInfo ci(mesh, h);
        const double priority = this->collapse_priority(ci);
        constexpr double kIllegal = OpenMesh::Decimater::ModBaseT<Mesh>::ILLEGAL_COLLAPSE;
        if (priority == kIllegal || !(priority < FLT_MAX)) continue;
        draws[static_cast<std::size_t>(count++)] = {priority, h};
      }
      // The draws in order of priority, the first of equals first, until one is legal.
      bool found = false;
      typename Mesh::HalfedgeHandle best;
      while (count > 0 && !found) {
        int at = 0;
        for (int k = 1; k < count; ++k)
          if (draws[static_cast<std::size_t>(k)].priority < draws[static_cast<std::size_t>(at)].priority)
            at = k;
        best = draws[static_cast<std::size_t>(at)].halfedge;
        found = this->is_collapse_legal(CollapseInfo(mesh, best));
        std::copy(draws.begin() + at + 1, draws.begin() + count, draws.begin() + at);
        --count;
      }
      if (found) {
        CollapseInfo ci(mesh, best);
        this->preprocess_collapse(ci);
        mesh.collapse(best);
        ++done;
        idle = 0;
        if (update_normals)
          for (auto vf = mesh.vf_iter(ci.v1); vf.is_valid(); ++vf)
            if (!mesh.status(*vf).deleted()) mesh.set_normal(*vf, mesh.calc_face_normal(*vf));
        this->postprocess_collapse(ci);
        if (!this->notify_observer(done)) return done;
      } else {
        ++idle;
      }
    }
    return done;
  }
};

// One collapse as it changed the face arrays, so that it can be undone.
struct CollapseRecord {
  int removed, kept;
  std::vector<std::array<int, 2>> moved;  // (face, corner) whose vertex went removed -> kept
  std::vector<int> dead;                  // faces of the collapsed edge
};

// Vertex relaxations a whole-map pass may spend: coarse maps get many sweeps, fine ones few.
constexpr double kRelaxBudget = 10000.0;
// Rounds of relaxation around each split.
constexpr int kLocalRounds = 1;
// While the map is coarse (up to this many vertices), each relaxation is preceded by steps of a
// flow that spreads crowded regions of the sphere: a limb whose vertices the splits squeezed
// into a small region gets room before its detail arrives. Vertex moves alone spread it
// too slowly, and on fine maps area spread this way thins protrusions' tips.
constexpr int kSpreadUpTo = 300;
constexpr int kSpreadSteps = 5;
// Width of the coarse flow's smoothing, in radians of the sphere, and the longest step it takes.
constexpr double kSpreadWidth = 0.15;
constexpr double kSpreadStep = 0.1;
// On the finished map, a narrow flow spreads only what is pressed hard: triangles holding more
// than this many times their share of the sphere (claw and finger tips, which would otherwise
// fall between the lattice rays) push by their excess, followed by a last relaxation. The
// narrower the flow, the less it thins the tips it spreads, and the less it spreads them.
constexpr double kPressedDensity = 20.0;
constexpr int kPressedSteps = 10;
constexpr double kPressedStep = 0.01;
// The most charges a flow step sums over; nearby ones merge until there are no more.
constexpr std::size_t kMaxCharges = 4096;

}  // namespace

// The collapsed state every map starts from, and the collapses to undo.
struct SphereMapHierarchy::Data {
  std::vector<V3> q;                       // positions of the vertices used, densely numbered
  std::vector<int> original;               // dense vertex -> index of the positions given
  std::vector<std::array<int, 3>> faces;   // the triangles, dense
  std::vector<std::array<int, 3>> face;    // the triangles after every collapse
  std::vector<char> face_alive;            // after every collapse
  std::vector<std::vector<int>> incident;  // after every collapse
  std::vector<char> alive;                 // after every collapse
  std::vector<CollapseRecord> records;     // in collapse order
  std::vector<double> vertex_area;         // surface area around each vertex (tops to the top)
};

namespace {

class SphereMapper {
 public:
  SphereMapper(const SphereMapHierarchy::Data& h, const SphericalMapSettings& settings)
      : q_(h.q),
        face_(h.face),
        face_alive_(h.face_alive),
        incident_(h.incident),
        p_(h.q.size(), V3{0.0, 0.0, 1.0}),
        alive_(h.alive),
        records_(h.records),
        settings_(settings) {
    next_record_ = records_.size();
    // The surface's triangles as relaxation weights: areas normalised to a total of 4 pi.
    double total = 0.0;
    for (const auto& f : h.faces) total += area3(f);
    area_scale_ = total > 0.0 ? 4.0 * M_PI / total : 1.0;
    surface_.resize(face_.size());
    for (std::size_t f = 0; f < face_.size(); ++f) update_surface_side(static_cast<int>(f));
    if (settings_.surface_shape_share > 0.0) {
      // Each triangle's own shape on the surface, against which its image's is measured.
      surface_shape_.resize(h.faces.size());
      for (std::size_t f = 0; f < h.faces.size(); ++f) {
        const V3& q0 = q_[static_cast<std::size_t>(h.faces[f][0])];
        const V3& q1 = q_[static_cast<std::size_t>(h.faces[f][1])];
        const V3& q2 = q_[static_cast<std::size_t>(h.faces[f][2])];
        const double longest = std::max(
            {dot(sub(q1, q0), sub(q1, q0)), dot(sub(q2, q1), sub(q2, q1)), dot(sub(q0, q2), sub(q0, q2))});
        surface_shape_[f] = longest > 0.0 ? length(cross(sub(q1, q0), sub(q2, q0))) / longest : 0.0;
      }
    }
  }

  // Places the base tetrahedron on a regular tetrahedron inscribed in the sphere.
  bool place_base() {
    std::vector<int> verts;
    for (std::size_t v = 0; v < alive_.size(); ++v)
      if (alive_[v] && !incident_[v].empty()) verts.push_back(static_cast<int>(v));
    if (verts.size() != 4) return false;
    const double s = 1.0 / std::sqrt(3.0);
    const V3 corners[4] = {{s, s, s}, {s, -s, -s}, {-s, s, -s}, {-s, -s, s}};
    for (int i = 0; i < 4; ++i) p_[static_cast<std::size_t>(verts[static_cast<std::size_t>(i)])] = corners[i];
    const int f0 = incident_[static_cast<std::size_t>(verts[0])][0];
    if (face_orient(f0) < 0.0)
      std::swap(p_[static_cast<std::size_t>(verts[0])], p_[static_cast<std::size_t>(verts[1])]);
    for (std::size_t f = 0; f < face_.size(); ++f)
      if (face_alive_[f] && !(face_orient(static_cast<int>(f)) > 0.0)) return false;
    return true;
  }

  // Coarse phase: undoes the collapses, finest last, until `upto` vertices are mapped, relaxing
  // the whole map every time the count has grown by a third; then polishes the map and
  // spreads its hardest-pressed triangles.
  bool refine(int upto, SphericalMapStats* stats) {
    if (count_ == 4) {
      relax_all(4);
      ++stats->relaxations;
    }
    while (next_record_ > 0 && count_ < upto) {
      const CollapseRecord& rec = records_[--next_record_];
      split(rec);
      if (!place_in_kernel(rec.removed, rec.kept)) return false;
      relax_around(rec.removed, rec.kept);
      ++count_;
      if (count_ >= next_relax_) {
        // Coarse maps are cheap to relax to convergence; fine ones only need polishing.
        if (count_ <= kSpreadUpTo)
          for (int i = 0; i < kSpreadSteps; ++i) spread_crowded();
        relax_all(std::clamp(static_cast<int>(kRelaxBudget / count_), sweeps_, 30));
        ++stats->relaxations;
        next_relax_ = std::max(count_ + 1, count_ * 4 / 3);
      }
    }
    relax_all(6);
    ++stats->relaxations;
    if (settings_.pressed_width > 0.0) {
      for (int i = 0; i < kPressedSteps; ++i) spread_pressed();
      relax_all(6);
      ++stats->relaxations;
    }
    return true;
  }

  // Fine phase: the remaining vertices follow the map as it stands, each split put in the
  // kernel of its ring and relaxed with the vertex it split from; one sweep over the whole map
  // ends it.
  // False when a split finds no room, or when *stop is set (looked at every 1024 splits).
  bool finish(SphericalMapStats* stats, const std::atomic<bool>* stop) {
    if (next_record_ == 0) return true;
    while (next_record_ > 0) {
      if (stop && next_record_ % 1024 == 0 && stop->load(std::memory_order_relaxed)) return false;
      const CollapseRecord& rec = records_[--next_record_];
      split(rec);
      if (!place_in_kernel(rec.removed, rec.kept)) return false;
      relax_vertex(rec.removed);
      relax_vertex(rec.kept);
      ++count_;
    }
    relax_all(1);
    ++stats->relaxations;
    return true;
  }

  int mapped() const { return count_; }
  bool done() const { return next_record_ == 0; }

  // The triangles of the map as it stands, dense indices.
  void live_faces(std::vector<std::array<int, 3>>* out) const {
    out->clear();
    for (std::size_t f = 0; f < face_.size(); ++f)
      if (face_alive_[f]) out->push_back(face_[f]);
  }

  const std::vector<V3>& sphere() const { return p_; }

  // L2 stretch of the whole map: sqrt(sum A3 |J|^2 / 2 / sum A3), with the surface scaled to
  // the sphere's area.
  double stretch() const {
    double e = 0.0, a = 0.0;
    for (std::size_t f = 0; f < face_.size(); ++f) {
      if (!face_alive_[f]) continue;
      e += face_energy(static_cast<int>(f), -1, V3{}, 0.0);
      a += area3(face_[f]) * area_scale_;
    }
    return a > 0.0 ? std::sqrt(e / a) : 0.0;
  }

 private:
  static void erase(std::vector<int>& list, int f) {
    const auto it = std::find(list.begin(), list.end(), f);
    if (it != list.end()) list.erase(it);
  }

  double area3(const std::array<int, 3>& f) const {
    const V3& a = q_[static_cast<std::size_t>(f[0])];
    return 0.5 * length(cross(sub(q_[static_cast<std::size_t>(f[1])], a),
                              sub(q_[static_cast<std::size_t>(f[2])], a)));
  }

  double face_orient(int f) const {
    const auto& fv = face_[static_cast<std::size_t>(f)];
    return orient(p_[static_cast<std::size_t>(fv[0])], p_[static_cast<std::size_t>(fv[1])],
                  p_[static_cast<std::size_t>(fv[2])]);
  }

  // The images of face f's corners, with vertex `moving` (or none, -1) at `at`.
  void corners(int f, int moving, const V3& at, V3 p[3]) const {
    const auto& fv = face_[static_cast<std::size_t>(f)];
    for (int k = 0; k < 3; ++k)
      p[k] = fv[static_cast<std::size_t>(k)] == moving
                 ? at
                 : p_[static_cast<std::size_t>(fv[static_cast<std::size_t>(k)])];
  }

  // Stretch energy A3 |J|^2 / 2 of face f, with vertex `moving` (or none, -1) at `at`;
  // infinity when the image folds or degenerates.
  double face_energy(int f, int moving, const V3& at) const {
    return face_energy(f, moving, at, settings_.conformal_share);
  }
  double face_energy(int f, int moving, const V3& at, double conformal) const {
    V3 p[3];
    corners(f, moving, at, p);
    return face_energy_at(f, p, conformal);
  }
  // The same with face f's corners placed at p.
  double face_energy_at(int f, const V3 p[3], double conformal) const {
    const V3 c = cross(sub(p[1], p[0]), sub(p[2], p[0]));
    if (!(dot(c, add(add(p[0], p[1]), p[2])) > 0.0)) return std::numeric_limits<double>::infinity();
    const double c2 = dot(c, c);
    if (!(c2 > 0.0)) return std::numeric_limits<double>::infinity();
    const SurfaceSide& q = surface_[static_cast<std::size_t>(f)];
    const double a3 = q.area;
    const double sum = dot(sub(p[1], p[0]), sub(p[2], p[0])) * q.edge2[0] +
                       dot(sub(p[2], p[1]), sub(p[0], p[1])) * q.edge2[1] +
                       dot(sub(p[0], p[2]), sub(p[1], p[2])) * q.edge2[2];
    // Stretch, plus a share of conformal distortion (|J|^2 over det J, scale-free) that keeps
    // triangles on the sphere from thinning where the surface's do not.
    const double j2 = area_scale_ * sum / c2;
    return 0.5 * j2 * (a3 + conformal * 0.5 * std::sqrt(c2));
  }

  // The stretch energy of v's ring with v at `at`, or infinity when a ring triangle's shape
  // drops below `floor` (ring_shape's measure).
  double ring_energy(int v, const V3& at, double floor) const {
    double e = 0.0;
    for (int f : incident_[static_cast<std::size_t>(v)]) {
      V3 p[3];
      corners(f, v, at, p);
      if (face_shape(f, p) < floor) return std::numeric_limits<double>::infinity();
      e += face_energy_at(f, p, settings_.conformal_share);
      if (!std::isfinite(e)) return e;
    }
    return e;
  }

  // The worst shape among the ring triangles of v placed at `at`: twice the area seen from the
  // origin over the longest edge squared, negative when one folds.
  double ring_shape(int v, const V3& at) const {
    double worst = std::numeric_limits<double>::infinity();
    for (int f : incident_[static_cast<std::size_t>(v)]) {
      V3 p[3];
      corners(f, v, at, p);
      worst = std::min(worst, face_shape(f, p));
    }
    return worst;
  }

  // The shape of face f with its corners at p (see ring_shape).
  double face_shape(int f, const V3 p[3]) const {
    const double longest =
        std::max({dot(sub(p[1], p[0]), sub(p[1], p[0])), dot(sub(p[2], p[1]), sub(p[2], p[1])),
                  dot(sub(p[0], p[2]), sub(p[0], p[2]))});
    // Twice the area as seen from the origin (the volume spanned with it): a small triangle's
    // own, but near zero for a large one whose corners lie near one great circle, which on
    // the sphere is the sliver its flat chord triangle hides.
    double shape = longest > 0.0 ? orient(p[0], p[1], p[2]) / 3.0 / longest : -1.0;
    if (!surface_shape_.empty() && shape > 0.0) {
      // Measured against the surface triangle's own shape, scaled so that the floor stands
      // at the given share of it: slivers of the surface may stay slivers on the sphere.
      shape = shape /
              std::max(settings_.surface_shape_share * surface_shape_[static_cast<std::size_t>(f)], 1e-6) *
              settings_.shape_floor;
      shape = std::min(shape, 1.0);
    }
    return shape;
  }

  double vertex_energy(int v, const V3& at) const {
    double e = 0.0;
    for (int f : incident_[static_cast<std::size_t>(v)]) {
      e += face_energy(f, v, at);
      if (!std::isfinite(e)) return e;
    }
    return e;
  }

  // One line search on the ring's stretch along the descent direction in the tangent plane,
  // the candidate projected back to the sphere; moves that fold a triangle are refused.
  void relax_vertex(int v) {
    const std::vector<int>& ring = incident_[static_cast<std::size_t>(v)];
    if (ring.empty()) return;
    const V3 p = p_[static_cast<std::size_t>(v)];
    // The ring's mean edge on the sphere sets the first step; halving reaches far below the
    // nearest neighbour, doubling goes on while it keeps getting better.
    double reach = 0.0, nearest = std::numeric_limits<double>::infinity();
    int edges = 0;
    for (int f : ring)
      for (int u : face_[static_cast<std::size_t>(f)])
        if (u != v) {
          const double l = length(sub(p_[static_cast<std::size_t>(u)], p));
          reach += l;
          nearest = std::min(nearest, l);
          ++edges;
        }
    reach /= edges;
    if (!(nearest > 1e-14)) return;
    const double e0 = vertex_energy(v, p);
    if (!std::isfinite(e0)) return;
    V3 t1, t2;
    tangent_basis(p, &t1, &t2);
    const double h = 1e-4 * nearest;
    auto at = [&](double x, double y) { return normalised(add(p, add(scale(t1, x), scale(t2, y)))); };
    const double gx = vertex_energy(v, at(h, 0.0)) - vertex_energy(v, at(-h, 0.0));
    const double gy = vertex_energy(v, at(0.0, h)) - vertex_energy(v, at(0.0, -h));
    if (!std::isfinite(gx) || !std::isfinite(gy)) return;
    const double gl = std::sqrt(gx * gx + gy * gy);
    if (!(gl > 0.0)) return;
    const double dx = -gx / gl, dy = -gy / gl;
    // Moves may not thin the ring's worst triangle below a floor (or below where it already
    // is): slivers on the sphere leave later splits no room.
    const double floor = std::min(settings_.shape_floor, ring_shape(v, p));
    auto energy = [&](const V3& x) { return ring_energy(v, x, floor); };
    double step = 0.5 * reach, best = e0, best_step = 0.0;
    for (int i = 0; i < 30; ++i) {
      const double e = energy(at(step * dx, step * dy));
      if (e < best) {
        best = e;
        best_step = step;
        for (int j = 0; j < 4; ++j) {
          const double e2 = energy(at(2.0 * best_step * dx, 2.0 * best_step * dy));
          if (!(e2 < best)) break;
          best = e2;
          best_step *= 2.0;
        }
        break;
      }
      step *= 0.5;
    }
    if (best_step > 0.0) p_[static_cast<std::size_t>(v)] = at(best_step * dx, best_step * dy);
  }

  // One step of the coarse spreading flow: every triangle's surface area is a charge.
  void spread_crowded() {
    charges_.clear();
    for (std::size_t f = 0; f < face_.size(); ++f)
      if (face_alive_[f])
        charges_.push_back({face_centre(static_cast<int>(f)), area3(face_[f]) * area_scale_});
    flow_step(kSpreadWidth, kSpreadStep);
  }

  // One step of the narrow flow on the finished map: only triangles pressed harder than
  // kPressedDensity charge, by the surface area they hold beyond that, over the settings'
  // pressed width.
  void spread_pressed() {
    charges_.clear();
    for (std::size_t f = 0; f < face_.size(); ++f) {
      if (!face_alive_[f]) continue;
      const double on_sphere = face_orient(static_cast<int>(f)) / 6.0;  // a small triangle's area
      const double excess = area3(face_[f]) * area_scale_ - kPressedDensity * on_sphere;
      if (excess > 0.0) charges_.push_back({face_centre(static_cast<int>(f)), excess});
    }
    if (charges_.empty()) return;
    merge_charges(settings_.pressed_width);
    flow_step(settings_.pressed_width, kPressedStep);
  }

  V3 face_centre(int f) const {
    V3 p[3];
    corners(f, -1, V3{}, p);
    return normalised(add(add(p[0], p[1]), p[2]));
  }

  // Charges in one cell of a grid over the sphere's box merge into one at their mass's
  // middle; the cells start twice `width` wide (at least 1/2048 of the box, so that a cell's
  // three indices fit its key) and double until at most kMaxCharges remain.
  void merge_charges(double width) {
    for (double cell = std::max(2.0 * width, 2.0 / 2048.0); charges_.size() > kMaxCharges; cell *= 2.0) {
      std::unordered_map<std::int64_t, std::size_t> slot;
      std::vector<Charge> merged;
      for (const Charge& c : charges_) {
        std::int64_t key = 0;
        for (double x : c.at) key = key * 4096 + static_cast<std::int64_t>(std::floor((x + 1.0) / cell));
        const auto [it, fresh] = slot.emplace(key, merged.size());
        if (fresh) {
          merged.push_back({scale(c.at, c.mass), c.mass});
        } else {
          Charge& m = merged[it->second];
          m.at = add(m.at, scale(c.at, c.mass));
          m.mass += c.mass;
        }
      }
      for (Charge& m : merged) m.at = normalised(m.at);
      charges_.swap(merged);
    }
  }

  // One step of a spreading flow. The charges (areas of the surface at places on the sphere)
  // repel every vertex as charges in the plane do, with a kernel smoothed over `width`
  // radians; the sphere's own even area pulls back alike from everywhere and so adds nothing.
  // The field is smooth, so small steps keep every triangle's winding: the longest move is
  // `longest_step`, halved until no triangle folds, and the step is dropped when that takes
  // too long.
  void flow_step(double width, double longest_step) {
    const double e2 = 1.0 + width * width;
    const double to_share = 1.0 / (4.0 * M_PI);
    step_.assign(p_.size(), V3{});
    old_ = p_;
    double longest = 0.0;
    for (std::size_t v = 0; v < p_.size(); ++v) {
      if (!alive_[v] || incident_[v].empty()) continue;
      const V3& x = p_[v];
      V3 d{};
      for (const Charge& c : charges_) {
        const double t = dot(x, c.at);
        d = sub(d, scale(sub(c.at, scale(x, t)), c.mass * to_share / (e2 - t)));
      }
      step_[v] = d;
      longest = std::max(longest, length(d));
    }
    double s = longest > longest_step ? longest_step / longest : 1.0;
    for (int halving = 0; halving < 20; ++halving, s *= 0.5) {
      for (std::size_t v = 0; v < p_.size(); ++v)
        if (alive_[v] && !incident_[v].empty()) p_[v] = normalised(add(old_[v], scale(step_[v], s)));
      bool folds = false;
      for (std::size_t f = 0; f < face_.size() && !folds; ++f)
        folds = face_alive_[f] && !(face_orient(static_cast<int>(f)) > 0.0);
      if (!folds) return;
    }
    p_ = old_;
  }

  // A few rounds over the two vertices of a split and their rings, so that the new vertex
  // gets room before the next split lands beside it.
  void relax_around(int a, int b) {
    local_.clear();
    for (int v : {a, b})
      for (int f : incident_[static_cast<std::size_t>(v)])
        for (int u : face_[static_cast<std::size_t>(f)]) local_.push_back(u);
    std::sort(local_.begin(), local_.end());
    local_.erase(std::unique(local_.begin(), local_.end()), local_.end());
    for (int u : local_)
      if (ring_shape(u, p_[static_cast<std::size_t>(u)]) < settings_.shape_floor) fatten(u);
    for (int k = 0; k < kLocalRounds; ++k) {
      relax_vertex(a);
      relax_vertex(b);
      for (int u : local_) relax_vertex(u);
    }
  }

  void relax_all(int sweeps) {
    for (int s = 0; s < sweeps; ++s)
      for (std::size_t v = 0; v < p_.size(); ++v)
        if (alive_[v]) {
          if (ring_shape(static_cast<int>(v), p_[v]) < settings_.shape_floor) fatten(static_cast<int>(v));
          relax_vertex(static_cast<int>(v));
        }
  }

  void split(const CollapseRecord& rec) {
    alive_[static_cast<std::size_t>(rec.removed)] = 1;
    std::vector<int>& ik = incident_[static_cast<std::size_t>(rec.kept)];
    std::vector<int>& ir = incident_[static_cast<std::size_t>(rec.removed)];
    for (const auto& [f, corner] : rec.moved) {
      face_[static_cast<std::size_t>(f)][static_cast<std::size_t>(corner)] = rec.removed;
      update_surface_side(f);
      erase(ik, f);
      ir.push_back(f);
    }
    for (int f : rec.dead) {
      face_alive_[static_cast<std::size_t>(f)] = 1;
      update_surface_side(f);
      for (int v : face_[static_cast<std::size_t>(f)])
        if (v != rec.removed) incident_[static_cast<std::size_t>(v)].push_back(f);
      ir.push_back(f);
    }
  }

  // Puts the new vertex at the middle of the kernel of its ring: in the gnomonic projection
  // about the kept vertex (the kernel reaches up to it), each ring triangle asks for one
  // half-plane.
  bool place_in_kernel(int v, int kept) {
    V3 x;
    double shape = 0.0;
    if (!fattest_in_kernel(v, p_[static_cast<std::size_t>(kept)], &x, &shape)) return false;
    p_[static_cast<std::size_t>(v)] = x;
    // A thin kernel means the kept vertex sits badly: let the two take turns at the fattest
    // place of their kernels.
    for (int round = 0; round < 3 && shape < settings_.shape_floor; ++round) {
      fatten(kept);
      if (!fattest_in_kernel(v, p_[static_cast<std::size_t>(v)], &x, &shape)) break;
      if (shape > ring_shape(v, p_[static_cast<std::size_t>(v)])) p_[static_cast<std::size_t>(v)] = x;
    }
    return true;
  }

  // Moves v to the fattest place of its kernel when that is fatter than where it is.
  void fatten(int v) {
    V3 x;
    double shape = 0.0;
    if (fattest_in_kernel(v, p_[static_cast<std::size_t>(v)], &x, &shape) &&
        shape > ring_shape(v, p_[static_cast<std::size_t>(v)]) && std::isfinite(vertex_energy(v, x)))
      p_[static_cast<std::size_t>(v)] = x;
  }

  // The point of the kernel of v's ring, near `c` (a point of the kernel or of its closure),
  // whose worst ring triangle is fattest; false when no point was found.
  bool fattest_in_kernel(int v, const V3& c, V3* out, double* out_shape) {
    const std::vector<int>& ring = incident_[static_cast<std::size_t>(v)];
    V3 e1, e2;
    tangent_basis(c, &e1, &e2);
    // Polygon clipped from a wide square by each half-plane a.x + b.y + k > 0.
    std::vector<std::array<double, 2>> poly = {{-4.0, -4.0}, {4.0, -4.0}, {4.0, 4.0}, {-4.0, 4.0}}, next;
    for (int f : ring) {
      const auto& fv = face_[static_cast<std::size_t>(f)];
      int k = 0;
      while (fv[static_cast<std::size_t>(k)] != v) ++k;
      const V3& pa = p_[static_cast<std::size_t>(fv[static_cast<std::size_t>((k + 1) % 3)])];
      const V3& pb = p_[static_cast<std::size_t>(fv[static_cast<std::size_t>((k + 2) % 3)])];
      const V3 n = normalised(cross(pa, pb));
      const double a = dot(n, e1), b = dot(n, e2), k0 = dot(n, c);
      next.clear();
      for (std::size_t i = 0; i < poly.size(); ++i) {
        const auto& s = poly[i];
        const auto& t = poly[(i + 1) % poly.size()];
        const double ds = a * s[0] + b * s[1] + k0, dt = a * t[0] + b * t[1] + k0;
        if (ds > 0.0) next.push_back(s);
        if ((ds > 0.0) != (dt > 0.0)) {
          const double w = ds / (ds - dt);
          next.push_back({s[0] + w * (t[0] - s[0]), s[1] + w * (t[1] - s[1])});
        }
      }
      poly.swap(next);
      if (poly.empty()) break;
    }
    // Area centroid of the kernel polygon.
    double area = 0.0, cx = 0.0, cy = 0.0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const auto& s = poly[i];
      const auto& t = poly[(i + 1) % poly.size()];
      const double w = s[0] * t[1] - t[0] * s[1];
      area += w;
      cx += (s[0] + t[0]) * w;
      cy += (s[1] + t[1]) * w;
    }
    // The kernel is convex: its area centroid and the points halfway from it to each corner
    // lie in it; the one whose worst ring triangle is fattest wins, so that no sliver is born.
    V3 candidate{};
    bool ok = false;
    if (poly.size() >= 3 && area > 0.0) {
      const double gx = cx / (3.0 * area), gy = cy / (3.0 * area);
      std::vector<std::array<double, 2>> tries = {{gx, gy}};
      for (const auto& s : poly) tries.push_back({0.5 * (gx + s[0]), 0.5 * (gy + s[1])});
      double best = -std::numeric_limits<double>::infinity();
      for (const auto& t : tries) {
        const V3 x = normalised(add(c, add(scale(e1, t[0]), scale(e2, t[1]))));
        const double q = ring_shape(v, x);
        if (q > best) {
          best = q;
          candidate = x;
          ok = q > 0.0;
        }
      }
    }
    // A kernel too thin for the clipping to keep still reaches up to the kept vertex: look
    // for it in a ring of directions ever closer to that vertex.
    for (double r = 1e-3; !ok && r > 1e-13; r *= 0.1)
      for (int k = 0; k < 32 && !ok; ++k) {
        const double angle = 2.0 * M_PI * k / 32.0;
        candidate = normalised(add(c, add(scale(e1, r * std::cos(angle)), scale(e2, r * std::sin(angle)))));
        ok = std::isfinite(vertex_energy(v, candidate));
      }
    if (!ok) return false;
    *out = candidate;
    *out_shape = ring_shape(v, candidate);
    return true;
  }

  // What the energy of face f needs of its triangle on the surface, which changes only when a
  // split moves one of its corners: its area scaled to the sphere's, and the squared lengths of
  // the edges opposite each corner.
  struct SurfaceSide {
    double area = 0.0;
    std::array<double, 3> edge2{};
  };
  void update_surface_side(int f) {
    const auto& fv = face_[static_cast<std::size_t>(f)];
    const V3& q0 = q_[static_cast<std::size_t>(fv[0])];
    const V3& q1 = q_[static_cast<std::size_t>(fv[1])];
    const V3& q2 = q_[static_cast<std::size_t>(fv[2])];
    const V3 a = sub(q1, q2), b = sub(q2, q0), d = sub(q0, q1);
    SurfaceSide& s = surface_[static_cast<std::size_t>(f)];
    s.area = 0.5 * length(cross(d, scale(b, -1.0))) * area_scale_;
    s.edge2 = {dot(a, a), dot(b, b), dot(d, d)};
  }

  const std::vector<V3>& q_;
  std::vector<SurfaceSide> surface_;  // per face, for face_ as it stands
  std::vector<std::array<int, 3>> face_;
  std::vector<char> face_alive_;
  std::vector<std::vector<int>> incident_;
  std::vector<V3> p_;
  std::vector<char> alive_;
  const std::vector<CollapseRecord>& records_;
  std::size_t next_record_ = 0;  // records still to undo: records_[0 .. next_record_)
  int count_ = 4;                // vertices mapped
  int next_relax_ = 6;           // count at which the whole map is relaxed next
  std::vector<int> local_;
  struct Charge {
    V3 at;
    double mass;
  };
  std::vector<Charge> charges_;  // a spreading flow's charges
  std::vector<V3> step_, old_;   // its steps and the places it starts from
  double area_scale_ = 1.0;
  SphericalMapSettings settings_;
  std::vector<double> surface_shape_;  // with a surface shape share: each face's shape on the surface
  int sweeps_ = 2;                     // whole-map sweeps each time the vertex count has grown by a third
};

}  // namespace

std::vector<std::array<int, 3>> simplify_triangles(const std::vector<std::array<double, 3>>& positions,
                                                   const std::vector<std::array<int, 3>>& triangles,
                                                   int target_triangles) {
  if (target_triangles <= 0 || static_cast<int>(triangles.size()) <= target_triangles) return triangles;
  DecimationMesh mesh;
  std::vector<DecimationMesh::VertexHandle> handles;
  handles.reserve(positions.size());
  for (const V3& p : positions) handles.push_back(mesh.add_vertex(DecimationMesh::Point(p[0], p[1], p[2])));
  for (const auto& f : triangles)
    if (!mesh.add_face(handles[static_cast<std::size_t>(f[0])], handles[static_cast<std::size_t>(f[1])],
                       handles[static_cast<std::size_t>(f[2])])
             .is_valid())
      return triangles;
  OpenMesh::Decimater::DecimaterT<DecimationMesh> decimater(mesh);
  OpenMesh::Decimater::ModQuadricT<DecimationMesh>::Handle quadric;
  decimater.add(quadric);
  if (!decimater.initialize()) return triangles;
  decimater.decimate_to_faces(0, static_cast<std::size_t>(target_triangles));
  std::vector<std::array<int, 3>> result;
  for (auto f : mesh.faces()) {
    if (mesh.status(f).deleted()) continue;
    std::array<int, 3> t{};
    int k = 0;
    for (auto v : mesh.fv_range(f))
      if (k < 3) t[static_cast<std::size_t>(k++)] = v.idx();
    result.push_back(t);
  }
  return result;
}

int count_folded_triangles(const std::vector<std::array<double, 3>>& sphere,
                           const std::vector<std::array<int, 3>>& triangles) {
  int folded = 0;
  for (const auto& t : triangles)
    folded += !(orient(sphere[static_cast<std::size_t>(t[0])], sphere[static_cast<std::size_t>(t[1])],
                       sphere[static_cast<std::size_t>(t[2])]) > 0.0);
  return folded;
}

SphereMapHierarchy::SphereMapHierarchy() = default;
SphereMapHierarchy::~SphereMapHierarchy() = default;

int SphereMapHierarchy::vertices() const { return data_ ? static_cast<int>(data_->q.size()) : 0; }
int SphereMapHierarchy::triangles() const { return data_ ? static_cast<int>(data_->faces.size()) : 0; }

bool SphereMapHierarchy::build(const std::vector<std::array<double, 3>>& positions,
                               const std::vector<std::array<int, 3>>& triangles, std::string* error,
                               int exact_vertices) {
  data_.reset();
  auto d = std::make_unique<Data>();
  // Only the vertices a triangle uses take part, renumbered densely.
  std::vector<int> dense(positions.size(), -1);
  d->faces.reserve(triangles.size());
  for (const auto& t : triangles) {
    std::array<int, 3> f{};
    for (int k = 0; k < 3; ++k) {
      int& v = dense[static_cast<std::size_t>(t[static_cast<std::size_t>(k)])];
      if (v < 0) {
        v = static_cast<int>(d->q.size());
        d->q.push_back(positions[static_cast<std::size_t>(t[static_cast<std::size_t>(k)])]);
        d->original.push_back(t[static_cast<std::size_t>(k)]);
      }
      f[static_cast<std::size_t>(k)] = v;
    }
    d->faces.push_back(f);
  }
  d->vertex_area.assign(d->q.size(), 0.0);
  for (const auto& f : d->faces) {
    const V3& a = d->q[static_cast<std::size_t>(f[0])];
    const double w = length(
        cross(sub(d->q[static_cast<std::size_t>(f[1])], a), sub(d->q[static_cast<std::size_t>(f[2])], a)));
    for (int v : f) d->vertex_area[static_cast<std::size_t>(v)] += w;
  }

  // Simplify to a tetrahedron by quadric error, recording the collapses.
  std::vector<std::array<int, 2>> collapses;
  {
    DecimationMesh mesh;
    std::vector<DecimationMesh::VertexHandle> handles;
    handles.reserve(d->q.size());
    for (const V3& p : d->q) handles.push_back(mesh.add_vertex(DecimationMesh::Point(p[0], p[1], p[2])));
    for (const auto& f : d->faces) {
      if (!mesh.add_face(handles[static_cast<std::size_t>(f[0])], handles[static_cast<std::size_t>(f[1])],
                         handles[static_cast<std::size_t>(f[2])])
               .is_valid()) {
        if (error) *error = "the mesh's triangles do not form one manifold surface";
        return false;
      }
    }
    // Each collapse the least quadric error of all while fewer than `exact_vertices` are
    // left; before that, the least of a few drawn at random (many times faster on large
    // meshes, and the fine levels only follow the map). The draws come from the C library's
    // generator, seeded here so that a conversion repeats.
    SampledDecimaterT<DecimationMesh> decimater(mesh);
    OpenMesh::Decimater::ModQuadricT<DecimationMesh>::Handle quadric;
    typename ModRecordCollapsesT<DecimationMesh>::Handle recorder;
    decimater.add(quadric);
    decimater.add(recorder);
    if (!decimater.initialize()) {
      if (error) *error = "cannot set up the mesh simplification";
      return false;
    }
    // The random draws stop while a tenth of the vertices is left: they draw among every
    // half-edge there was, and rarely find a live one after that.
    const std::size_t n = d->q.size();
    const std::size_t exact = std::max(static_cast<std::size_t>(std::max(exact_vertices, 4)), n / 10);
    const std::vector<std::array<int, 2>>& done = decimater.module(recorder).collapses;
    if (n > exact) {
      std::srand(1);
      decimater.decimate_sampled(n - exact);
    }
    if (n > 4 + done.size()) decimater.decimate(n - 4 - done.size(), 0.0f);
    collapses = done;
  }
  // The collapses replayed on the face arrays, each recorded so that it can be undone.
  d->face = d->faces;
  d->face_alive.assign(d->faces.size(), 1);
  d->incident.assign(d->q.size(), {});
  d->alive.assign(d->q.size(), 1);
  for (std::size_t f = 0; f < d->faces.size(); ++f)
    for (int v : d->faces[f]) d->incident[static_cast<std::size_t>(v)].push_back(static_cast<int>(f));
  d->records.reserve(collapses.size());
  for (const auto& [removed, kept] : collapses) {
    CollapseRecord rec{removed, kept, {}, {}};
    std::vector<int>& ir = d->incident[static_cast<std::size_t>(removed)];
    for (int f : ir) {
      auto& fv = d->face[static_cast<std::size_t>(f)];
      int corner = -1;
      bool has_kept = false;
      for (int k = 0; k < 3; ++k) {
        if (fv[static_cast<std::size_t>(k)] == removed) corner = k;
        if (fv[static_cast<std::size_t>(k)] == kept) has_kept = true;
      }
      if (corner < 0) {
        if (error) *error = "the recorded simplification does not match the mesh";
        return false;
      }
      if (has_kept) {
        rec.dead.push_back(f);
        d->face_alive[static_cast<std::size_t>(f)] = 0;
        for (int v : fv)
          if (v != removed) {
            auto& list = d->incident[static_cast<std::size_t>(v)];
            list.erase(std::find(list.begin(), list.end(), f));
          }
      } else {
        fv[static_cast<std::size_t>(corner)] = kept;
        rec.moved.push_back({f, corner});
        d->incident[static_cast<std::size_t>(kept)].push_back(f);
      }
    }
    std::vector<int>().swap(ir);
    d->alive[static_cast<std::size_t>(removed)] = 0;
    d->records.push_back(std::move(rec));
  }
  int left = 0;
  for (std::size_t v = 0; v < d->q.size(); ++v) left += d->alive[v] && !d->incident[v].empty();
  if (left != 4) {
    if (error)
      *error = "cannot simplify the mesh to a tetrahedron (" + std::to_string(left) + " vertices left)";
    return false;
  }
  data_ = std::move(d);
  return true;
}

struct SphereMap::Impl {
  Impl(const SphereMapHierarchy::Data& h, const SphericalMapSettings& settings)
      : data(h), mapper(h, settings) {}
  const SphereMapHierarchy::Data& data;
  SphereMapper mapper;
  SphericalMapStats stats;
  bool placed = false;
};

SphereMap::SphereMap(const SphereMapHierarchy& hierarchy, const SphericalMapSettings& settings)
    : impl_(hierarchy.data_ ? std::make_unique<Impl>(*hierarchy.data_, settings) : nullptr) {
  if (!impl_) return;
  impl_->stats.vertices = static_cast<int>(hierarchy.data_->q.size());
  impl_->stats.triangles = static_cast<int>(hierarchy.data_->faces.size());
}

SphereMap::~SphereMap() = default;

bool SphereMap::refine(int vertices, std::string* error) {
  if (!impl_) {
    if (error) *error = "the mesh was not simplified";
    return false;
  }
  if (!impl_->placed) {
    if (!impl_->mapper.place_base()) {
      if (error) *error = "cannot place the simplified mesh's tetrahedron on the sphere";
      return false;
    }
    impl_->placed = true;
  }
  const int before = impl_->mapper.mapped();
  const bool ok = impl_->mapper.refine(vertices, &impl_->stats);
  impl_->stats.splits += impl_->mapper.mapped() - before;
  if (!ok && error) *error = "a vertex split found no room on the sphere";
  return ok;
}

bool SphereMap::finish(std::string* error, const std::atomic<bool>* stop) {
  if (!impl_ || !impl_->placed) return refine(std::numeric_limits<int>::max(), error);
  const int before = impl_->mapper.mapped();
  const bool ok = impl_->mapper.finish(&impl_->stats, stop);
  impl_->stats.splits += impl_->mapper.mapped() - before;
  if (!ok && error)
    *error =
        stop && stop->load() ? "the fine phase was stopped" : "a vertex split found no room on the sphere";
  return ok;
}

int SphereMap::mapped() const { return impl_ ? impl_->mapper.mapped() : 0; }

const SphericalMapStats& SphereMap::stats() const {
  static const SphericalMapStats none;
  return impl_ ? impl_->stats : none;
}

bool SphereMap::result(std::vector<std::array<double, 3>>* sphere, std::vector<std::array<int, 3>>* triangles,
                       std::string* error, std::size_t position_count) {
  if (!impl_ || !impl_->placed) {
    if (error) *error = "the map has not been built";
    return false;
  }
  const SphereMapHierarchy::Data& d = impl_->data;
  std::vector<std::array<int, 3>> faces;
  impl_->mapper.live_faces(&faces);
  const std::vector<V3>& p = impl_->mapper.sphere();
  impl_->stats.folded = count_folded_triangles(p, faces);
  impl_->stats.stretch = impl_->mapper.stretch();
  if (impl_->stats.folded > 0) {
    if (error) *error = "the map onto the sphere folds " + std::to_string(impl_->stats.folded) + " triangles";
    return false;
  }
  // Turn the sphere so that each vertex lands near its own direction from the middle of the
  // mesh (weighted by the area around it): tops to the top.
  std::vector<char> mapped(d.q.size(), 0);
  for (const auto& f : faces)
    for (int v : f) mapped[static_cast<std::size_t>(v)] = 1;
  Eigen::Matrix3d h = Eigen::Matrix3d::Zero();
  for (std::size_t i = 0; i < d.q.size(); ++i) {
    if (!mapped[i]) continue;
    const V3 u = normalised(d.q[i]);
    const Eigen::Vector3d s(p[i][0], p[i][1], p[i][2]), dir(u[0], u[1], u[2]);
    h += d.vertex_area[i] * s * dir.transpose();
  }
  Eigen::JacobiSVD<Eigen::Matrix3d> svd(h, Eigen::ComputeFullU | Eigen::ComputeFullV);
  Eigen::Matrix3d r = svd.matrixV() * svd.matrixU().transpose();
  if (r.determinant() < 0.0) {
    Eigen::Matrix3d fix = Eigen::Matrix3d::Identity();
    fix(2, 2) = -1.0;
    r = svd.matrixV() * fix * svd.matrixU().transpose();
  }
  std::size_t count = position_count;
  for (int v : d.original) count = std::max(count, static_cast<std::size_t>(v) + 1);
  sphere->assign(count, V3{0.0, 0.0, 1.0});
  for (std::size_t i = 0; i < d.q.size(); ++i) {
    if (!mapped[i]) continue;
    const Eigen::Vector3d s = r * Eigen::Vector3d(p[i][0], p[i][1], p[i][2]);
    (*sphere)[static_cast<std::size_t>(d.original[i])] = normalised({s[0], s[1], s[2]});
  }
  if (triangles) {
    triangles->clear();
    triangles->reserve(faces.size());
    for (const auto& f : faces)
      triangles->push_back({d.original[static_cast<std::size_t>(f[0])],
                            d.original[static_cast<std::size_t>(f[1])],
                            d.original[static_cast<std::size_t>(f[2])]});
  }
  return true;
}

bool map_to_sphere(const std::vector<std::array<double, 3>>& positions,
                   const std::vector<std::array<int, 3>>& triangles,
                   std::vector<std::array<double, 3>>* sphere, std::string* error, SphericalMapStats* stats,
                   const SphericalMapSettings& settings) {
  if (stats) *stats = SphericalMapStats{};
  SphereMapHierarchy hierarchy;
  if (!hierarchy.build(positions, triangles, error)) return false;
  SphereMap map(hierarchy, settings);
  const bool ok = map.refine(std::numeric_limits<int>::max(), error) && map.finish(error) &&
                  map.result(sphere, nullptr, error, positions.size());
  if (stats) *stats = map.stats();
  return ok;
}

}  // namespace agim
