// The cube-sphere patch layout: lattice, neighbours, directions, levels, and its recognition.
#include "model/CubeSphereLayout.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "model/Level.h"

namespace agim {

namespace {

// This is pi/4. tan(pi/4 * u) maps u in -1..1 onto -1..1, spacing the samples by equal angle.
constexpr double kQuarterPi = 0.78539816339744830962;

// Axis vectors of face f: its outward axis and sign, the lattice origin of its (0, 0) sample
// and the unit lattice steps along rows and columns, chosen so that row step x column step
// points outward.
struct FaceFrame {
  // Each step has a single entry of 1, so it is a unit axis vector. The origin is zero except on
  // the outward axis of a positive face, where it is K.
  int origin[3];
  int row_step[3];
  int col_step[3];
};

// For face 3: the axis is 1 (y) and the face is negative, so next = z and after = x. Rows step
// along x and columns along z, and x × z = -y points outward.
FaceFrame face_frame(int face, int extent) {
  const int axis = face / 2;
  const bool positive = face % 2 == 0;
  FaceFrame f{};
  const int next = (axis + 1) % 3;
  const int after = (axis + 2) % 3;
  if (positive) {
    f.origin[axis] = extent;
    f.row_step[next] = 1;  // e_next x e_after = +e_axis
    f.col_step[after] = 1;
  } else {
    f.row_step[after] = 1;  // e_after x e_next = -e_axis
    f.col_step[next] = 1;
  }
  return f;
}

// Fixed integer mix of a patch id: the per-patch level offsets look scattered but never
// change from run to run.
uint32_t mix_id(uint32_t x) {
  // A fixed multiply and xor-shift mix: the result depends only on x.
  x *= 0x9E3779B1u;
  x ^= x >> 15;
  x *= 0x85EBCA77u;
  x ^= x >> 13;
  x *= 0xC2B2AE3Du;
  x ^= x >> 16;
  return x;
}

}  // namespace

CubeSphereLayout::CubeSphereLayout(const SampleLayout& layout)
    : k_(layout.patches_per_edge),
      n_(0),
      extent_(0),
      storage_level_(layout.storage_level),
      spread_(layout.level_spread) {
  // Inputs are validated before any size is derived from them.
  if (k_ < 1 || k_ > 256)
    throw std::invalid_argument("patches per face edge must be 1..256, got " + std::to_string(k_));
  if (storage_level_ < 1 || storage_level_ > kMaxStorageLevel)
    throw std::invalid_argument("storage level must be 1.." + std::to_string(kMaxStorageLevel) + ", got " +
                                std::to_string(storage_level_));
  if (spread_ < 0)
    throw std::invalid_argument("level spread must be 0 or more, got " + std::to_string(spread_));
  n_ = grid_size_for_level(storage_level_);
  // The product is formed in long long so the check itself cannot overflow int before extent_ is
  // stored.
  if (static_cast<long long>(k_) * (n_ - 1) > 1000000000LL)
    throw std::invalid_argument("layout too large for the lattice");
  extent_ = k_ * (n_ - 1);

  // Two patch sides border each other exactly when they join the same two lattice corners.
  const int count = patch_count();
  // Every -1 is overwritten below, because each side must find exactly one partner or the
  // constructor throws.
  neighbours_.assign(static_cast<std::size_t>(count), {-1, -1, -1, -1});
  // The key is the two corner lattice points of a side. The value lists every (patch, side) that
  // joins them.
  std::map<std::array<int32_t, 6>, std::vector<std::pair<int, int>>> sides;
  const int last = n_ - 1;
  for (int id = 0; id < count; ++id) {
    // Side ends in (r, c): side 0 is row 0, side 1 is column 0, side 2 is row last, side 3 is
    // column last.
    const int ends[4][4] = {{0, 0, 0, last}, {0, 0, last, 0}, {last, 0, last, last}, {0, last, last, last}};
    for (int s = 0; s < 4; ++s) {
      LatticePoint a = lattice_point(id, ends[s][0], ends[s][1]);
      LatticePoint b = lattice_point(id, ends[s][2], ends[s][3]);
      std::array<int32_t, 3> pa{a.v[0], a.v[1], a.v[2]}, pb{b.v[0], b.v[1], b.v[2]};
      // The ends are sorted, so two patches that walk their shared side in opposite directions
      // still build the same key.
      if (pb < pa) std::swap(pa, pb);
      sides[{pa[0], pa[1], pa[2], pb[0], pb[1], pb[2]}].push_back({id, s});
    }
  }
  for (const auto& [key, list] : sides) {
    if (list.size() != 2) throw std::logic_error("cube-sphere side without exactly one partner");
    neighbours_[static_cast<std::size_t>(list[0].first)][static_cast<std::size_t>(list[0].second)] =
        list[1].first;
    neighbours_[static_cast<std::size_t>(list[1].first)][static_cast<std::size_t>(list[1].second)] =
        list[0].first;
  }
}

LatticePoint CubeSphereLayout::lattice_point(int id, int r, int c) const {
  // id = face k² + i k + j. With k = 2, id 13 gives face 3, i = 0, j = 1.
  const int face = id / (k_ * k_);
  const int i = (id / k_) % k_;
  const int j = id % k_;
  const FaceFrame f = face_frame(face, extent_);
  // Adjacent patches overlap by one sample. With N = 17, row band i = 1 at r = 0 is lattice row
  // 16, the last row of band 0.
  const int row = i * (n_ - 1) + r;
  const int col = j * (n_ - 1) + c;
  LatticePoint p{};
  for (int a = 0; a < 3; ++a) p.v[a] = f.origin[a] + row * f.row_step[a] + col * f.col_step[a];
  return p;
}

void CubeSphereLayout::direction(const LatticePoint& p, double d[3]) const {
  const double extent = static_cast<double>(extent_);
  for (int a = 0; a < 3; ++a) {
    // A coordinate at 0 or K gives u = ±1 and d = ±1. Halfway, at K/2, it gives u = 0 and d = 0.
    const double u = (2.0 * static_cast<double>(p.v[a]) - extent) / extent;  // -1 .. 1
    d[a] = std::tan(kQuarterPi * u);
  }
  const double len = std::sqrt((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]);
  // On the cube surface at least one component is ±1, so len is at least 1 there.
  if (len > 0.0) {
    d[0] /= len;
    d[1] /= len;
    d[2] /= len;
  }
}

void CubeSphereLayout::locate(const double d[3], int* id, double* row, double* column) const {
  // The largest component picks the face. On a tie, the lower axis wins because the comparison is
  // strict.
  int axis = 0;
  for (int a = 1; a < 3; ++a)
    if (std::fabs(d[a]) > std::fabs(d[axis])) axis = a;
  // A zero component counts as the positive face.
  const bool positive = d[axis] >= 0.0;
  const int face = 2 * axis + (positive ? 0 : 1);
  const double extent = static_cast<double>(extent_);
  double v[3];
  for (int a = 0; a < 3; ++a) {
    // Dividing by |d[axis]| projects the direction onto the cube, and atan undoes direction's tan.
    // The dominant axis itself lands on 0 or extent.
    const double u = std::atan(d[a] / std::fabs(d[axis])) / kQuarterPi;  // -1 .. 1
    v[a] = (u + 1.0) * 0.5 * extent;
  }
  const FaceFrame f = face_frame(face, extent_);
  double along_rows = 0.0, along_columns = 0.0;
  for (int a = 0; a < 3; ++a) {
    // Because the steps are unit axis vectors, each sum picks one coordinate difference from the
    // face origin.
    along_rows += (v[a] - f.origin[a]) * f.row_step[a];
    along_columns += (v[a] - f.origin[a]) * f.col_step[a];
  }
  const double side = n_ - 1;
  // The far edge would floor to band k. With k = 2 and N = 17, along_rows = 32 gives floor 2,
  // clamped to band 1, row 16.
  const int i = std::clamp(static_cast<int>(std::floor(along_rows / side)), 0, k_ - 1);
  const int j = std::clamp(static_cast<int>(std::floor(along_columns / side)), 0, k_ - 1);
  *id = face * k_ * k_ + i * k_ + j;
  *row = std::clamp(along_rows - i * side, 0.0, side);
  *column = std::clamp(along_columns - j * side, 0.0, side);
}

void CubeSphereLayout::face_place(const LatticePoint& p, int* face, int* row, int* column) const {
  int f = 0;
  while (f < 5 && p.v[f / 2] != (f % 2 == 0 ? extent_ : 0)) ++f;
  const FaceFrame frame = face_frame(f, extent_);
  int r = 0, c = 0;
  for (int a = 0; a < 3; ++a) {
    r += (p.v[a] - frame.origin[a]) * frame.row_step[a];
    c += (p.v[a] - frame.origin[a]) * frame.col_step[a];
  }
  *face = f;
  *row = r;
  *column = c;
}

std::array<int, 4> CubeSphereLayout::neighbours(int id) const {
  return neighbours_[static_cast<std::size_t>(id)];
}

int CubeSphereLayout::level(int id) const {
  // The offset lies in 0..spread. With spread 0, every patch sits at the storage level.
  const int offset = static_cast<int>(mix_id(static_cast<uint32_t>(id)) % static_cast<uint32_t>(spread_ + 1));
  // A large offset is held at level 1.
  return std::max(1, storage_level_ - offset);
}

int Cube_Sphere_Patches_Per_Edge(const AGIM& model) {
  const int count = model.element_count;
  // The count must be a positive multiple of 6 and match the patches held.
  if (count < 6 || count % 6 != 0 || model.elements.size() != static_cast<std::size_t>(count)) return 0;
  // k is the rounded root, then checked exactly: 24 patches give sqrt(4) = 2, and 6·2·2 = 24.
  const int k = static_cast<int>(std::lround(std::sqrt(count / 6.0)));
  if (k < 1 || 6 * k * k != count || k > 256) return 0;
  // The neighbours do not depend on the storage level: the smallest lattice names them.
  const CubeSphereLayout cube(SampleLayout{k, 1, 0});
  for (int id = 0; id < count; ++id) {
    const AGIM_element& e = model.elements[static_cast<std::size_t>(id)];
    // Each patch must sit in the slot of its own id.
    if (e.element_id != id) return 0;
    const std::array<int, 4> nb = cube.neighbours(id);
    for (int s = 0; s < 4; ++s)
      if (e.neighbour[s] != nb[static_cast<std::size_t>(s)] ||
          e.side_orientation[s] != kCubeSphereSideCodes[s])
        return 0;
  }
  // Reached only when every patch's neighbours and direction codes match the layout.
  return k;
}

}  // namespace agim
