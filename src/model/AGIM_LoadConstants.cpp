/*
 * Copies the focus rectangle and the load-time lod_reference from shared system constants into the
 * model.
 */
#include "model/AGIM.h"
#include "model/SystemConstants.h"

void AGIM::Write_Load_Constants() {
  focus_max_x = agim::kFocusMaxX;
  focus_max_y = agim::kFocusMaxY;
  focus_min_x = agim::kFocusMinX;
  focus_min_y = agim::kFocusMinY;
  lod_reference = agim::kLoadLodReference;
}
