// The whole load path of one model file: read, crack-fixing preparation, strips, upload. It
// lives with the upload, the highest of the layers it calls.
#include "model/AGIM.h"

void AGIM::Load_AGIM(const char* filename) {
  // A rejected file leaves the model as an unopenable one does: no patches. The preparation,
  // strips and upload run either way, so every load ends in the same consistent state.
  Read_AGIM_File(filename);
  Prepare_Zipper_Data();
  Build_Strip_Buffers();
  Upload_Strip_Buffers();
}
