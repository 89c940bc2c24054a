#include "model/AGIM.h"

void AGIM::Write_Load_Constants() {
  focus_max_x = 625.167f;
  focus_max_y = 436.167f;
  focus_min_x = 296.833f;
  focus_min_y = 107.833f;
  lod_reference = -2.0f;
}
