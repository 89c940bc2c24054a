// WholeFile: writes a file whole or not at all. The bytes go to a temporary file beside the
// target, which replaces the target only once everything is written and flushed; on any
// failure the temporary file is removed and what was there before stays.
#pragma once

#include <cstddef>
#include <string>

namespace agim {

// Writes `size` bytes to `path`. False with a message naming the file on failure.
bool Write_Whole_File(const std::string& path, const void* data, std::size_t size, std::string* error);

}  // namespace agim
