// A model described in a few lines: patch count, storage and current levels, zipper sides and
// the bounding box; what `agim-gen --summary` prints and scripts show.
#pragma once

#include <string>

#include "model/AGIM.h"

namespace agim {

// The summary of `model` under the heading `name` (a file name, usually), every line ended by a
// line break: the patches, the storage levels with their sample grids and patch counts, the
// current levels with theirs, the sides that border a finer patch and, for a model with patches,
// its bounding box.
std::string Model_Summary(const AGIM& model, const std::string& name);

}  // namespace agim
