// The fuzzing entry point over the mesh readers, apart from the model pipeline's so that its
// fuzzing build needs only the shapes layer. The libFuzzer driver and the corpus replay test
// call it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace agim::fuzz {

// The first byte picks the format (its value mod 4: OFF, OBJ, PLY, STL), the rest is the file.
// The bytes go through the same checks as a mesh given to agim-gen: the reader, the closed
// genus-0 check and the geometry rules, then the frame of an accepted surface. A refusal must
// leave an empty soup and one line naming the file; an accepted mesh must hold only finite
// coordinates, indices in range, and give a finite frame.
void Run_Mesh_Input(const std::uint8_t* data, std::size_t size);

}  // namespace agim::fuzz
