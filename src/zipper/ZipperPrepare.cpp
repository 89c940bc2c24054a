// The load-time crack-fixing preparation sequence.
#include "model/AGIM.h"

void AGIM::Prepare_Zipper_Data() {
  Detect_IFZipper();
  Fill_ZipperBlock();
  Detect_Corner_NeiZB(0);
  Detect_Corner_NeiZB(1);
  Fill_headtail_ZB();
}
