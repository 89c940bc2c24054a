// libFuzzer driver: mesh files (OFF, OBJ, PLY, STL, picked by the first byte) through the
// readers and the checks agim-gen makes before mapping.
#include "MeshFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  agim::fuzz::Run_Mesh_Input(data, size);
  return 0;
}
