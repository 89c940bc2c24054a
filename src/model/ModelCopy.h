// The one copy of a model's patches, into a fresh model or in place into one of the same
// layout, with explicit choices of what comes along: the morph engine's working models, the
// frames the tools draw and test snapshots all take their copies here. A copy never carries
// zipper data or buffer names; a fresh one has no strips.
#pragma once

#include "model/AGIM.h"

namespace agim {

struct CopyOptions {
  // Where each patch goes. BySlot: patch k of the source to slot k, and element_count and the
  // patch vector's length are the source's as they stand. ById: each patch to the slot its
  // element_id names, element_count limited to the patches present; a patch whose id names no
  // slot is left out, and its slot keeps a cleared patch that carries the slot as its id.
  enum class Placement { BySlot, ById };
  Placement placement = Placement::BySlot;
  bool model_fields = true;   // the focus rectangle and lod_reference (else the defaults)
  bool source_ids = true;     // BySlot: each patch keeps its element_id (else its slot number)
  bool levels = true;         // level, max_level, base_level, grid_size, neighbours, direction codes
  bool fresh_levels = false;  // with levels: base_level = level and grid_size recomputed from level
  bool xyz_only = false;      // samples: x, y, z only, the other sample fields left zero
};

// A new model holding the patches of `source` as `options` choose.
AGIM Copy_Model(const AGIM& source, const CopyOptions& options = {});

// The same copy into `target` in place, without allocating, when `target` already has the layout
// Copy_Model would give it: as many patches, each grid of the same size, and for ById every
// source patch in the slot its id names. Each patch's flags are cleared and its zipper blocks
// dropped; fields the options leave out (model fields, levels, strips) keep the target's values.
// Returns false, with `target` untouched, when the layouts differ.
bool Copy_Model_Into(const AGIM& source, AGIM& target, const CopyOptions& options = {});

}  // namespace agim
