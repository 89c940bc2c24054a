// The morph engine: deep copies of two models and the in-place blend step between them.
#include "morph/Morph.h"

#include <cstddef>
#include <new>
#include <string>
#include <utility>

#include "model/Log.h"
#include "model/ModelCopy.h"

namespace {

// The working-model copy of `source`: ids, levels (base_level = level), neighbours, direction
// codes, grid_size recomputed from level and x, y, z of both stored grids; flags cleared, no
// zipper blocks, no strips, no buffers. A patch whose id names no slot is not copied: its slot
// keeps a cleared patch with empty grids and its slot as id, which the blend passes over.
agim::CopyOptions working_copy_options() {
  agim::CopyOptions o;
  o.placement = agim::CopyOptions::Placement::ById;
  o.model_fields = false;
  o.fresh_levels = true;
  o.xyz_only = true;
  return o;
}

// Moves `count` consecutive samples of `p` toward those of `q` with weight t: each of x, y, z
// becomes (float)((double)q * t + (1.0 - t) * (double)p), computed in double precision in
// that order and rounded once on store. The four values x, y, z, nx of a sample are worked as
// one short vector so the compiler keeps the loop in SIMD registers; nx is computed and
// thrown away, never stored. Built without contraction, so every lane matches the scalar
// formula bit for bit. ThreadSanitizer builds take the default code only: the clones' resolver
// runs while the program is relocated, before the race detector's runtime is ready.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(__clang__) && \
    !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void blend_samples(Point* __restrict p, const Point* __restrict q, std::size_t count, double t) {
#if defined(__GNUC__)
  typedef float Float4 __attribute__((vector_size(16)));
  typedef double Double4 __attribute__((vector_size(32)));
  const double u = 1.0 - t;
  const Double4 tv = {t, t, t, t};
  const Double4 uv = {u, u, u, u};
  for (std::size_t i = 0; i < count; ++i) {
    Float4 pf;
    Float4 qf;
    __builtin_memcpy(&pf, &p[i].x, sizeof pf);  // x, y, z, nx
    __builtin_memcpy(&qf, &q[i].x, sizeof qf);
    const Double4 pd = __builtin_convertvector(pf, Double4);
    const Double4 qd = __builtin_convertvector(qf, Double4);
    const Double4 qt = qd * tv;
    const Double4 up = uv * pd;
    const Float4 r = __builtin_convertvector(qt + up, Float4);
    p[i].x = r[0];
    p[i].y = r[1];
    p[i].z = r[2];
  }
#else
  const double u = 1.0 - t;
  for (std::size_t i = 0; i < count; ++i) {
    p[i].x = static_cast<float>(static_cast<double>(q[i].x) * t + u * static_cast<double>(p[i].x));
    p[i].y = static_cast<float>(static_cast<double>(q[i].y) * t + u * static_cast<double>(p[i].y));
    p[i].z = static_cast<float>(static_cast<double>(q[i].z) * t + u * static_cast<double>(p[i].z));
  }
#endif
}

// Blends every stored sample of grid `p` toward the same row and column of `q`. `q` holds at
// least as many samples a side as `p`.
void blend_grid(PointGrid& p, const PointGrid& q, double t) {
  const int n = p.size();
  if (n == 0) return;
  if (q.size() == n) {
    blend_samples(p.data(), q.data(), p.sample_count(), t);
    return;
  }
  for (int r = 0; r < n; ++r) blend_samples(p[r], q[r], static_cast<std::size_t>(n), t);
}

}  // namespace

Morph::Morph() : current_model(std::make_unique<AGIM>()), next_model(std::make_unique<AGIM>()) {}

namespace {

// Replaces `working` by a copy of `source`: in place when the layout is the same (no
// allocation), otherwise built aside first, so a source that is one of our own working models is
// read whole and a copy that runs out of memory leaves `working` as it was; the old arrays are
// released by the move (the model keeps its address for readers).
bool load_working_model(AGIM& working, const AGIM& source, const char* which) {
  const agim::CopyOptions options = working_copy_options();
  // The stage change of a running sequence replaces its target on every tick that ends a stage:
  // a working model of the same layout takes the copy in place.
  if (&working != &source && agim::Copy_Model_Into(source, working, options)) return true;
  try {
    AGIM copy = agim::Copy_Model(source, options);
    working = std::move(copy);
    return true;
  } catch (const std::bad_alloc&) {
    agim::Log_Line(agim::LogLevel::Error, std::string("not enough memory to copy a model of ") +
                                              std::to_string(source.element_count) + " patches into the " +
                                              which + " working model; it keeps the model it had");
    return false;
  }
}

}  // namespace

bool Morph::Load_Current_AGIM(const AGIM& source) {
  ++current_version_;
  return load_working_model(*current_model, source, "current");
}

bool Morph::Load_Next_AGIM(const AGIM& source) { return load_working_model(*next_model, source, "next"); }

bool Morph::calculate_pos() {
  ++current_version_;
  const double t = blend_weight;
  AGIM& current = *current_model;
  const AGIM& next = *next_model;
  const std::size_t current_count = current.elements.size();
  const std::size_t next_count = next.elements.size();
  const int slots = current.element_count;
  for (int i = 0; i < slots && static_cast<std::size_t>(i) < current_count; ++i) {
    const int id = current.elements[static_cast<std::size_t>(i)].element_id;
    // A patch the next model lacks, or whose stored grids are smaller than ours, has no
    // target for some of our samples: it stays as it is.
    if (id < 0 || static_cast<std::size_t>(id) >= current_count || static_cast<std::size_t>(id) >= next_count)
      continue;
    AGIM_element& p = current.elements[static_cast<std::size_t>(id)];
    const AGIM_element& q = next.elements[static_cast<std::size_t>(id)];
    if (q.position_grid.size() < p.position_grid.size() || q.normal_grid.size() < p.normal_grid.size())
      continue;
    // Every stored sample is blended, so whichever samples a renderer takes (the first
    // grid_size rows and columns, or every stride-th one) have moved.
    blend_grid(p.position_grid, q.position_grid, t);
    blend_grid(p.normal_grid, q.normal_grid, t);
  }
  return Advance_Weight();
}

bool Morph::Advance_Weight() {
  const double t = blend_weight;
  if (t - 0.8 > 0.0) {
    blend_weight = 0.0;
    return true;
  }
  blend_weight = t + 0.05;
  return false;
}
