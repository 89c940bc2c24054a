#include "surface/SurfaceLayout.h"

#include <algorithm>

#include "model/DrawableLevels.h"
#include "model/Level.h"
#include "model/StripWalk.h"

namespace agim {
namespace {

// Head and tail cells of a block's pyramid rows: at most one a level, plus row 0.
struct ChainCells {
  PyramidCell cell[kMaxStorageLevel + 1];
  int size = 0;
};

// One side of a patch as the preparation would give it blocks: how its blocks sample the
// stored grid, their level difference, which end blocks are corner blocks, and the cells of
// their head and tail lists (every normal block of a side has the same ones).
struct SideBlocks {
  bool zipper = false;  // the side borders a finer patch (and the patch is sound)
  int side = 0;
  int level_diff = 0;                 // the blocks' level difference, 2^level_diff + 1 samples a side
  int m = 0;                          // samples a side of a block
  int step = 0;                       // stored steps between block samples
  int span = 0;                       // stored steps one block covers along the side
  bool from_far_end = false;          // direction code 1: blocks laid out from the side's high end
  bool first_corner = false;          // block 0 is a corner block
  bool last_corner = false;           // the last block is a corner block
  ChainCells head, tail;              // normal blocks
  ChainCells first_head, first_tail;  // block 0 when it is a corner block
  ChainCells last_head, last_tail;    // the last block when it is a corner block
};

// The patch whose blocks are named, not held.
struct NamedPatch;

// A head or tail list: the sample ids its cells name.
struct NamedChain {
  const NamedPatch* patch = nullptr;
  const SideBlocks* side = nullptr;
  const ChainCells* cells = nullptr;
  int block = 0;
  std::uint32_t operator()(int k) const;
  std::size_t size() const { return static_cast<std::size_t>(cells->size); }
};

struct NamedBlock {
  const NamedPatch* patch = nullptr;
  const SideBlocks* side = nullptr;
  int index = 0;
  int blocks = 0;

  int level_diff() const { return side->level_diff; }
  int sample_count() const { return side->m; }
  bool is_corner() const {
    return (index == 0 && side->first_corner) || (index == blocks - 1 && side->last_corner);
  }
  // Every block of a zipper side is filled; it has a pyramid from level difference 1 on.
  bool has_pyramid() const { return side->level_diff >= 1; }
  bool has_chains() const {
    return has_pyramid() && head().size() >= static_cast<std::size_t>(side->level_diff) + 1 &&
           tail().size() >= static_cast<std::size_t>(side->level_diff) + 1;
  }
  std::uint32_t sample(int row, int column) const;
  NamedChain head() const {
    const ChainCells* cells = &side->head;
    if (index == 0 && side->first_corner) cells = &side->first_head;
    if (index == blocks - 1 && index != 0 && side->last_corner) cells = &side->last_head;
    return NamedChain{patch, side, cells, index};
  }
  NamedChain tail() const {
    const ChainCells* cells = &side->tail;
    if (index == 0 && side->first_corner) cells = &side->first_tail;
    if (index == blocks - 1 && index != 0 && side->last_corner) cells = &side->last_tail;
    return NamedChain{patch, side, cells, index};
  }
};

struct NamedPatch {
  using Block = NamedBlock;
  bool has_zipper = false;
  int blocks = 0;  // per side: 2^(level-1)
  int stored = 0;  // N
  std::uint32_t base = 0;
  SideBlocks sides[4];

  bool zipper_side(int side, int* count) const {
    if (!has_zipper || !sides[side].zipper) return false;
    *count = blocks;
    return true;
  }
  NamedBlock block(int side, int index) const { return NamedBlock{this, &sides[side], index, blocks}; }

  // The id of sample (row k, column t) of block b on side `s`: the stored sample at walk
  // position b span + k step along the side and depth t step into the patch.
  std::uint32_t block_sample(const SideBlocks& s, int b, int k, int t) const {
    const int n = stored;
    const int p = b * s.span + k * s.step;
    const int a = s.from_far_end ? n - 1 - p : p;
    const int depth = t * s.step;
    int r = 0;
    int c = 0;
    switch (s.side) {
      case 0:
        r = depth, c = a;
        break;
      case 1:
        r = a, c = depth;
        break;
      case 2:
        r = n - 1 - depth, c = a;
        break;
      default:
        r = a, c = n - 1 - depth;
        break;
    }
    return base + static_cast<std::uint32_t>(r) * static_cast<std::uint32_t>(n) +
           static_cast<std::uint32_t>(c);
  }
};

std::uint32_t NamedChain::operator()(int k) const {
  const PyramidCell& cell = cells->cell[k];
  return patch->block_sample(*side, block, cell.row, cell.column);
}

std::uint32_t NamedBlock::sample(int row, int column) const {
  return patch->block_sample(*side, index, row, column);
}

// Collects the triangles as vertex references; a positions-only vertex takes the normal last
// sent, as in a GL batch.
struct VertexOut {
  std::vector<ZipperVertex>* out;
  std::uint32_t last_normal = 0;
  void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, zipper::VertexForm) {
    out->push_back({a, a});
    out->push_back({b, b});
    out->push_back({c, c});
    last_normal = c;
  }
  void triangle_positions(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    out->push_back({a, last_normal});
    out->push_back({b, last_normal});
    out->push_back({c, last_normal});
  }
};

// The first and last cell of every pyramid row of a block of `m` samples a side by `rule`.
void chain_cells(int level_diff, int m, PyramidRule rule, zipper::PyramidScratch& rows, ChainCells& head,
                 ChainCells& tail) {
  head.size = tail.size = level_diff + 1;
  first_pyramid_cells(m, rows.row);
  head.cell[0] = rows.row.front();
  tail.cell[0] = rows.row.back();
  for (int r = 0; r < level_diff && rows.row.size() > 1; ++r) {
    next_pyramid_cells(m, rows.row, r, rule, rows.next);
    if (rows.next.empty()) break;
    head.cell[r + 1] = rows.next.front();
    tail.cell[r + 1] = rows.next.back();
    rows.row.swap(rows.next);
  }
}

// A patch whose levels and grids agree, as the preparation requires before it gives blocks.
bool sound(const SurfaceLayout::Patch& p) {
  return p.max_level >= 1 && p.max_level <= kMaxStorageLevel && p.level >= 1 && p.level <= p.max_level &&
         p.stored == grid_size_for_level(p.max_level);
}

std::size_t pattern_slot(int level, unsigned finer) { return static_cast<std::size_t>(level) * 16 + finer; }

}  // namespace

SurfaceLayout::SurfaceLayout() = default;
SurfaceLayout::~SurfaceLayout() = default;

void SurfaceLayout::Reset(const AGIM& model) {
  const int count = std::max(0, std::min(model.element_count, static_cast<int>(model.elements.size())));
  patches_.assign(static_cast<std::size_t>(count), Patch{});
  neighbours_.assign(static_cast<std::size_t>(count), {-1, -1, -1, -1});
  orientation_.assign(static_cast<std::size_t>(count), {0, 0, 0, 0});
  levels_.assign(static_cast<std::size_t>(count), 0);
  caps_.assign(static_cast<std::size_t>(count), 0);
  dirty_.clear();
  dirty_.reserve(static_cast<std::size_t>(count));
  mark_.assign(static_cast<std::size_t>(count), 0);
  sample_count_ = 0;
  for (int k = 0; k < count; ++k) {
    const AGIM_element& e = model.elements[static_cast<std::size_t>(k)];
    Patch& p = patches_[static_cast<std::size_t>(k)];
    p.max_level = e.max_level;
    p.stored = e.position_grid.size() == e.normal_grid.size() ? e.position_grid.size() : 0;
    p.base = static_cast<std::uint32_t>(sample_count_);
    sample_count_ += static_cast<std::size_t>(p.stored) * static_cast<std::size_t>(p.stored);
    for (int s = 0; s < 4; ++s) {
      const int id = e.neighbour[s];
      neighbours_[static_cast<std::size_t>(k)][static_cast<std::size_t>(s)] = id >= 0 && id < count ? id : -1;
      orientation_[static_cast<std::size_t>(k)][static_cast<std::size_t>(s)] = e.side_orientation[s];
    }
  }
  for (int k = 0; k < count; ++k) {
    caps_[static_cast<std::size_t>(k)] = Drawable_Level_Cap(
        k, [&](int id) { return patches_[static_cast<std::size_t>(id)].max_level; },
        [&](int id, int s) { return Neighbour(id, s); });
    levels_[static_cast<std::size_t>(k)] = drawable(k, model.elements[static_cast<std::size_t>(k)].level);
  }
  Prepare_All();
}

bool SurfaceLayout::Same_Layout(const AGIM& model) const {
  const int count = std::max(0, std::min(model.element_count, static_cast<int>(model.elements.size())));
  if (count != Patch_Count()) return false;
  for (int k = 0; k < count; ++k) {
    const AGIM_element& e = model.elements[static_cast<std::size_t>(k)];
    const Patch& p = patches_[static_cast<std::size_t>(k)];
    const int stored = e.position_grid.size() == e.normal_grid.size() ? e.position_grid.size() : 0;
    if (e.max_level != p.max_level || stored != p.stored) return false;
    for (int s = 0; s < 4; ++s) {
      const int id = e.neighbour[s];
      if ((id >= 0 && id < count ? id : -1) !=
              neighbours_[static_cast<std::size_t>(k)][static_cast<std::size_t>(s)] ||
          e.side_orientation[s] != orientation_[static_cast<std::size_t>(k)][static_cast<std::size_t>(s)])
        return false;
    }
  }
  return true;
}

bool SurfaceLayout::Same_Levels(const AGIM& model) const {
  if (static_cast<int>(model.elements.size()) < Patch_Count()) return false;
  for (int k = 0; k < Patch_Count(); ++k)
    if (drawable(k, model.elements[static_cast<std::size_t>(k)].level) !=
        levels_[static_cast<std::size_t>(k)])
      return false;
  return true;
}

void SurfaceLayout::set_level(int k, int given) {
  const int level = drawable(k, given);
  if (level == levels_[static_cast<std::size_t>(k)]) return;
  levels_[static_cast<std::size_t>(k)] = level;
  // The patch and every patch across one of its sides: their facing sides, and the corner
  // blocks beside those, follow its level.
  const auto mark = [&](int id) {
    if (id >= 0 && !mark_[static_cast<std::size_t>(id)]) {
      mark_[static_cast<std::size_t>(id)] = 1;
      dirty_.push_back(id);
    }
  };
  mark(k);
  for (int s = 0; s < 4; ++s) mark(neighbours_[static_cast<std::size_t>(k)][static_cast<std::size_t>(s)]);
}

int SurfaceLayout::prepare_marked() {
  const int prepared = static_cast<int>(dirty_.size());
  for (const int k : dirty_) {
    mark_[static_cast<std::size_t>(k)] = 0;
    prepare_patch(k);
  }
  dirty_.clear();
  if (prepared > 0) ++revision_;
  return prepared;
}

int SurfaceLayout::Set_Levels(const int* levels) {
  for (int k = 0; k < Patch_Count(); ++k) set_level(k, levels[k]);
  return prepare_marked();
}

int SurfaceLayout::Set_Levels_From(const AGIM& model) {
  if (static_cast<int>(model.elements.size()) < Patch_Count()) return 0;
  for (int k = 0; k < Patch_Count(); ++k) set_level(k, model.elements[static_cast<std::size_t>(k)].level);
  return prepare_marked();
}

void SurfaceLayout::Prepare_All() {
  strip_triangles_ = zipper_triangles_ = quads_ = 0;
  for (Patch& p : patches_) p.n = 0, p.strip = nullptr, p.zipper.clear();
  for (int k = 0; k < Patch_Count(); ++k) prepare_patch(k);
  ++revision_;
}

void SurfaceLayout::count_patch(const Patch& p, int sign) {
  const long long entries = p.strip ? static_cast<long long>(p.strip->size()) : 0;
  if (entries >= 3) strip_triangles_ += sign * (entries - 2);
  zipper_triangles_ += sign * static_cast<long long>(p.zipper.size() / 3);
  if (p.n > 1) quads_ += sign * static_cast<long long>(p.n - 1) * (p.n - 1);
}

const std::vector<std::uint32_t>* SurfaceLayout::strip_pattern(int level, unsigned finer) {
  const std::size_t slot = pattern_slot(level, finer);
  if (strips_.size() <= slot) strips_.resize(pattern_slot(kMaxStorageLevel + 1, 0));
  std::unique_ptr<std::vector<std::uint32_t>>& pattern = strips_[slot];
  if (!pattern) {
    const int n = grid_size_for_level(level);
    const bool sides[4] = {(finer & 1u) != 0, (finer & 2u) != 0, (finer & 4u) != 0, (finer & 8u) != 0};
    pattern = std::make_unique<std::vector<std::uint32_t>>();
    pattern->reserve(Strip_Entry_Count(n, sides));
    Walk_Strip(n, sides, [&](int i, int j) { pattern->push_back(static_cast<std::uint32_t>(i * n + j)); });
  }
  return pattern.get();
}

const std::vector<std::uint32_t>& SurfaceLayout::Quads(int level) {
  const std::size_t slot = static_cast<std::size_t>(std::clamp(level, 0, kMaxStorageLevel));
  if (quads_by_level_.size() <= slot) quads_by_level_.resize(kMaxStorageLevel + 1);
  std::unique_ptr<std::vector<std::uint32_t>>& pattern = quads_by_level_[slot];
  if (!pattern) {
    pattern = std::make_unique<std::vector<std::uint32_t>>();
    const int n = level >= 1 ? grid_size_for_level(level) : 0;
    pattern->reserve(n > 1 ? 4u * static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(n - 1) : 0u);
    for (int c = 0; c + 1 < n; ++c)
      for (int r = 0; r + 1 < n; ++r)
        for (const std::uint32_t local : {r * n + c, (r + 1) * n + c, (r + 1) * n + c + 1, r * n + c + 1})
          pattern->push_back(local);
  }
  return *pattern;
}

void SurfaceLayout::prepare_patch(int k) {
  Patch& p = patches_[static_cast<std::size_t>(k)];
  count_patch(p, -1);
  const int level = levels_[static_cast<std::size_t>(k)];
  p.level = level;
  p.n = 0;
  p.stride = 0;
  p.finer = 0;
  p.strip = nullptr;
  p.zipper.clear();
  ++p.revision;

  // Drawn when the grids hold the level's samples at its stride (the strips' and quads' rule).
  if (level >= 1 && level <= p.max_level && level <= kMaxStorageLevel && p.stored > 0) {
    const int n = grid_size_for_level(level);
    const int s = stride_for_levels(p.max_level, level);
    if (n >= 2 && s >= 1 && static_cast<long long>(n - 1) * s < p.stored) {
      p.n = n;
      p.stride = s;
    }
  }
  // Side k borders a finer patch when the patch across it has a higher level.
  const std::array<int, 4>& across = neighbours_[static_cast<std::size_t>(k)];
  int neighbour_level[4] = {0, 0, 0, 0};
  for (int s = 0; s < 4; ++s) {
    const int id = across[static_cast<std::size_t>(s)];
    if (id < 0) continue;
    neighbour_level[s] = levels_[static_cast<std::size_t>(id)];
    if (level < neighbour_level[s]) p.finer |= 1u << s;
  }
  if (p.n > 0) p.strip = strip_pattern(level, p.finer);

  // The zipper blocks the preparation would give a sound patch with a finer side.
  NamedPatch named;
  named.has_zipper = p.finer != 0 && sound(p);
  if (named.has_zipper) {
    named.blocks = blocks_per_side(level);
    named.stored = p.stored;
    named.base = p.base;
    const int d = p.max_level - level;
    const std::array<int, 4>& code = orientation_[static_cast<std::size_t>(k)];
    for (int s = 0; s < 4; ++s) {
      SideBlocks& side = named.sides[s];
      side.side = s;
      side.zipper = (p.finer & (1u << s)) != 0;
      if (!side.zipper) continue;
      side.level_diff = std::clamp(neighbour_level[s] - level, 0, d);
      side.m = grid_size_for_level(side.level_diff + 1);
      side.step = static_cast<int>(pow2(d - side.level_diff));
      side.span = static_cast<int>(pow2(d));
      side.from_far_end = code[static_cast<std::size_t>(s)] == 1;
      chain_cells(side.level_diff, side.m, PyramidRule::Normal, rows_, side.head, side.tail);
    }
    // Corner blocks: at every corner where both sides are zipper sides, on a patch of two or
    // more blocks a side whose sides are walked around it (direction codes 1, 0, 0, 1).
    const bool around = code[0] == 1 && code[1] != 1 && code[2] != 1 && code[3] == 1;
    if (around && named.blocks >= 2) {
      for (int s = 0; s < 4; ++s) {
        SideBlocks& here = named.sides[s];
        SideBlocks& next = named.sides[(s + 1) % 4];
        if (!here.zipper || !next.zipper) continue;
        here.last_corner = true;
        next.first_corner = true;
      }
      for (int s = 0; s < 4; ++s) {
        SideBlocks& side = named.sides[s];
        if (!side.zipper) continue;
        // A corner pair of level difference 1 on both sides meets at the cell centre; every
        // other corner block leans its rows away from the patch corner.
        if (side.first_corner) {
          const SideBlocks& partner = named.sides[(s + 3) % 4];
          if (side.level_diff == 1 && partner.level_diff == 1) {
            side.first_head = ChainCells{{{0, 0}, {1, 1}}, 2};
            side.first_tail = ChainCells{{{2, 0}, {1, 1}}, 2};
          } else {
            chain_cells(side.level_diff, side.m, PyramidRule::CornerFirst, rows_, side.first_head,
                        side.first_tail);
          }
        }
        if (side.last_corner) {
          const SideBlocks& partner = named.sides[(s + 1) % 4];
          if (side.level_diff == 1 && partner.level_diff == 1) {
            side.last_head = ChainCells{{{0, 0}, {1, 1}}, 2};
            side.last_tail = ChainCells{{{2, 0}, {1, 1}}, 2};
          } else {
            chain_cells(side.level_diff, side.m, PyramidRule::CornerLast, rows_, side.last_head,
                        side.last_tail);
          }
        }
      }
    }
    VertexOut out{&p.zipper};
    zipper::Patch_Zipper_Triangles(named, out, rows_);
  }
  count_patch(p, +1);
}

}  // namespace agim
