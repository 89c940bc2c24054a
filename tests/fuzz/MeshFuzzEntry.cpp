/*
 * Runs one fuzz input through a mesh reader and the checks that follow it, and aborts the process
 * on the first broken rule. The first byte picks the format and the file name, and the remaining
 * bytes are the file. A refusal must leave an empty soup and one line that starts with that name.
 * An accepted mesh must have triangles, finite coordinates and indices in range. It then goes
 * through the sphere-topology check, the geometry check and the frame, in that order. A topology
 * refusal ends the run with no further check, and a geometry refusal must also be one line.
 */
#include "MeshFuzzEntry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shapes/MeshCheck.h"
#include "shapes/MeshFormats.h"
#include "shapes/MeshGeometryCheck.h"

namespace agim::fuzz {
namespace {

// Aborting, rather than returning, makes libFuzzer record the input as a crash and stops the
// corpus replay test, with the reason already printed on stderr.
void check(bool ok, const char* what, const std::string& detail = std::string()) {
  if (ok) return;
  std::fprintf(stderr, "mesh fuzz check failed: %s %s\n", what, detail.c_str());
  std::abort();
}

// A refusal: one line, starting with the file's name.
void check_refusal(const TriangleSoup& soup, const std::string& name, const std::string& error) {
  check(soup.vertices.empty() && soup.triangles.empty(), "a refused mesh left data");
  // rfind with position 0 only compares at the start, so this is a prefix test: "fuzz.obj: bad
  // face" passes, "bad face in fuzz.obj" fails.
  check(error.rfind(name, 0) == 0, "the refusal does not start with the file's name:", error);
  check(error.find('\n') == std::string::npos, "the refusal has a line break:", error);
}

}  // namespace

void Run_Mesh_Input(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  static const MeshFormat kFormats[] = {MeshFormat::Off, MeshFormat::Obj, MeshFormat::Ply, MeshFormat::Stl};
  static const char* const kNames[] = {"fuzz.off", "fuzz.obj", "fuzz.ply", "fuzz.stl"};
  // For example, a first byte of 6 gives 6 % 4 = 2: the PLY reader with the name "fuzz.ply".
  const int pick = data[0] % 4;
  const std::string name = kNames[pick];
  // The size is at least 1 here because of the early return, so size - 1 cannot wrap; a one-byte
  // input gives an empty file.
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  TriangleSoup soup;
  std::string error;
  if (!read_mesh_bytes(bytes, kFormats[pick], name, &soup, &error)) {
    check_refusal(soup, name, error);
    return;
  }
  check(!soup.triangles.empty(), "an accepted mesh without triangles");
  for (const auto& p : soup.vertices)
    for (double x : p) check(std::isfinite(x), "an accepted mesh with a coordinate that is not finite");
  for (const auto& t : soup.triangles)
    for (int v : t)
      check(v >= 0 && static_cast<std::size_t>(v) < soup.vertices.size(),
            "an index out of range was accepted");
  std::vector<std::array<int, 3>> oriented;
  // The oriented triangles this check fills are what the geometry check and the frame work on, so
  // it must run first.
  if (!check_sphere_topology(soup, &oriented, &error)) return;
  if (!check_mesh_geometry(soup, oriented, &error)) {
    check(!error.empty() && error.find('\n') == std::string::npos, "a geometry refusal without one line");
    return;
  }
  const MeshFrame frame = mesh_frame(soup, oriented, UpAxis::Y);
  check(
      std::isfinite(frame.diagonal) && frame.diagonal > 0 && std::isfinite(frame.radius) && frame.radius > 0,
      "a frame that is not finite");
  // Only vertices used by an oriented triangle are checked, with 1e-9 of room for rounding at the
  // sphere's edge.
  for (const auto& t : oriented)
    for (int v : t)
      for (double x : frame.model(soup.vertices[static_cast<std::size_t>(v)]))
        check(std::isfinite(x) && std::fabs(x) <= 1.0 + 1e-9, "a vertex placed outside the unit ball");
}

}  // namespace agim::fuzz
