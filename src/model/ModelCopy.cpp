#include "model/ModelCopy.h"

#include <cstddef>

#include "model/Level.h"

namespace agim {
namespace {

// The stored grid `from` into `to`: whole samples, or x, y, z alone. A grid of another size is
// replaced by a fresh one; a grid of the same size is written in place.
void copy_grid(const PointGrid& from, PointGrid& to, bool xyz_only) {
  const bool same_size = to.size() == from.size() && to.sample_count() == from.sample_count();
  if (!xyz_only && !same_size) {
    to = from;
    return;
  }
  if (!same_size) to.resize(from.size());
  const Point* src = from.data();
  Point* dst = to.data();
  const std::size_t count = from.sample_count();
  if (!xyz_only) {
    for (std::size_t i = 0; i < count; ++i) dst[i] = src[i];
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    dst[i].x = src[i].x;
    dst[i].y = src[i].y;
    dst[i].z = src[i].z;
  }
}

void copy_patch(const AGIM_element& from, AGIM_element& to, const CopyOptions& o) {
  if (o.levels) {
    to.level = from.level;
    to.max_level = from.max_level;
    to.base_level = o.fresh_levels ? from.level : from.base_level;
    to.grid_size = o.fresh_levels ? grid_size_for_level(from.level) : from.grid_size;
    for (int k = 0; k < 4; ++k) {
      to.neighbour[k] = from.neighbour[k];
      to.side_orientation[k] = from.side_orientation[k];
    }
  }
  // A copy carries no zipper data: a reused patch loses its flags and blocks as a fresh one.
  for (int k = 0; k < 4; ++k) to.side_zipper[k] = false;
  to.has_zipper = false;
  to.out_of_view = false;
  to.zipper_blocks.reset();
  // The stored grids are copied as they stand, so every read stays inside the source's arrays
  // even for a patch whose grids break the N x N rule.
  copy_grid(from.position_grid, to.position_grid, o.xyz_only);
  copy_grid(from.normal_grid, to.normal_grid, o.xyz_only);
}

// True when `target` has the layout Copy_Model would give a copy of `source`.
bool same_layout(const AGIM& source, const AGIM& target, const CopyOptions& o) {
  if (target.element_count != source.element_count || target.elements.size() != source.elements.size())
    return false;
  // ById keeps every patch in place only when each one already sits in the slot its id names.
  if (o.placement == CopyOptions::Placement::ById &&
      (source.element_count < 0 || static_cast<std::size_t>(source.element_count) != source.elements.size()))
    return false;
  for (std::size_t slot = 0; slot < source.elements.size(); ++slot) {
    const AGIM_element& s = source.elements[slot];
    const AGIM_element& t = target.elements[slot];
    if (o.placement == CopyOptions::Placement::ById && s.element_id != static_cast<int>(slot)) return false;
    if (t.position_grid.size() != s.position_grid.size() || t.normal_grid.size() != s.normal_grid.size())
      return false;
  }
  return true;
}

void copy_model_fields(const AGIM& source, AGIM& target) {
  target.focus_max_x = source.focus_max_x;
  target.focus_max_y = source.focus_max_y;
  target.focus_min_x = source.focus_min_x;
  target.focus_min_y = source.focus_min_y;
  target.lod_reference = source.lod_reference;
}

}  // namespace

bool Copy_Model_Into(const AGIM& source, AGIM& target, const CopyOptions& options) {
  if (!same_layout(source, target, options)) return false;
  if (options.model_fields) copy_model_fields(source, target);
  const bool keep_ids = options.placement == CopyOptions::Placement::ById || options.source_ids;
  for (std::size_t k = 0; k < source.elements.size(); ++k) {
    AGIM_element& to = target.elements[k];
    to.element_id = keep_ids ? source.elements[k].element_id : static_cast<int>(k);
    copy_patch(source.elements[k], to, options);
  }
  return true;
}

AGIM Copy_Model(const AGIM& source, const CopyOptions& options) {
  AGIM target;
  if (options.model_fields) copy_model_fields(source, target);
  if (options.placement == CopyOptions::Placement::BySlot) {
    target.element_count = source.element_count;
    target.elements.resize(source.elements.size());
    for (std::size_t k = 0; k < source.elements.size(); ++k) {
      AGIM_element& to = target.elements[k];
      to.element_id = options.source_ids ? source.elements[k].element_id : static_cast<int>(k);
      copy_patch(source.elements[k], to, options);
    }
    return target;
  }
  // The patch vector is the authority on how many patches there are to read.
  std::size_t count = source.element_count > 0 ? static_cast<std::size_t>(source.element_count) : 0;
  if (count > source.elements.size()) count = source.elements.size();
  target.element_count = static_cast<int>(count);
  target.elements.resize(count);  // constructor-cleared: no flags, no zipper blocks
  for (std::size_t slot = 0; slot < count; ++slot) target.elements[slot].element_id = static_cast<int>(slot);
  for (std::size_t slot = 0; slot < count; ++slot) {
    const int id = source.elements[slot].element_id;
    if (id < 0 || static_cast<std::size_t>(id) >= count) continue;
    copy_patch(source.elements[static_cast<std::size_t>(id)], target.elements[static_cast<std::size_t>(id)],
               options);
  }
  return target;
}

}  // namespace agim
