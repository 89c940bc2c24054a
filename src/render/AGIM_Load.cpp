// The whole load path of one model file: read, crack-fixing preparation, strips, upload. It
// lives with the upload, the highest of the layers it calls.
#include <new>
#include <string>
#include <vector>

#include "model/AGIM.h"
#include "model/Log.h"

void AGIM::Load_AGIM(const char* filename) {
  // A file that cannot be opened leaves the model with no patches, and the preparation, strips
  // and upload still run on none (the upload reports its buffers with a total of 0). A file
  // that opened but was rejected has had its one error line: nothing more is reported for it.
  const bool read = Read_AGIM_File(filename);
  if (!read && !load_file_opened) {
    Prepare_Zipper_Data();
    Build_Strip_Buffers();
    Upload_Strip_Buffers();
    return;
  }
  if (!read) return;
  try {
    Prepare_Zipper_Data();
    Build_Strip_Buffers();
    Upload_Strip_Buffers();
  } catch (const std::bad_alloc&) {
    // Whatever was built is dropped with the patches: the model ends as a rejected one.
    const int patches = element_count;
    element_count = 0;
    elements = std::vector<AGIM_element>();
    buffer_owner.reset();
    vertex_buffer_ids.clear();
    normal_buffer_ids.clear();
    buffer_vertex_counts.clear();
    load_error = std::string(filename) +
                 ": not enough memory to prepare the model (zipper blocks, strips and buffers of " +
                 std::to_string(patches) + " patches)";
    agim::Log_Line(agim::LogLevel::Error, load_error);
  }
}
