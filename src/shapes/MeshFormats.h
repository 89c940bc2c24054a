// Readers of the four mesh file formats (OFF, OBJ, PLY, STL) over bytes already in memory. Each
// checks every count against the bytes that follow before reserving anything, refuses
// coordinates that are not finite numbers and vertex indices out of range, and names the file,
// the line (text formats) or the element (binary formats) and the value in its refusal.
#pragma once

#include <string>
#include <string_view>

#include "shapes/MeshCheck.h"

namespace agim {

enum class MeshFormat { Off, Obj, Ply, Stl };

// The format a file name's extension (any case) names; false for any other extension.
bool mesh_format_for_path(const std::string& path, MeshFormat* format);

// Reads `bytes` (the whole file `name`, which names it in messages) as `format` into `soup`:
// polygons are split into fans, an STL's shared corners become one vertex. False with *error
// ("name:line: what" or "name: element: what") when the bytes are not a mesh of that format or
// hold no triangle; `soup` is then left empty.
bool read_mesh_bytes(std::string_view bytes, MeshFormat format, const std::string& name, TriangleSoup* soup,
                     std::string* error);

}  // namespace agim
