// Mesh input before any mapping: the four formats read the same surface; bad files are
// refused with the file, the line or element and the value, never by a failed allocation;
// degenerate surfaces (a point, a flat or folded mesh, a stray vertex, absurd coordinates)
// are refused with the rule they break.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "common/ScratchDir.h"
#include "model/AGIM.h"
#include "shapes/MeshFormats.h"
#include "shapes/MeshGeometryCheck.h"
#include "shapes/MeshSampler.h"

namespace agim {
namespace {

using V3 = std::array<double, 3>;

// A tetrahedron wound outward, and its faces as sets of corner positions (what every format
// must give back, whatever its vertex numbering).
const std::vector<V3> kCorners = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const std::vector<std::array<int, 3>> kFaces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};

std::multiset<std::vector<V3>> faces_of(const TriangleSoup& soup) {
  std::multiset<std::vector<V3>> out;
  for (const auto& t : soup.triangles) {
    std::vector<V3> f;
    for (int v : t) f.push_back(soup.vertices[static_cast<std::size_t>(v)]);
    // The same cyclic order starting at the smallest corner.
    std::rotate(f.begin(), std::min_element(f.begin(), f.end()), f.end());
    out.insert(f);
  }
  return out;
}

void put32(std::string& s, std::uint32_t v, bool big) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (big ? 24 - 8 * i : 8 * i)) & 0xFF);
}
void put_float(std::string& s, float f, bool big) { put32(s, std::bit_cast<std::uint32_t>(f), big); }

std::string binary_stl(const std::vector<V3>& corners, const std::vector<std::array<int, 3>>& faces) {
  std::string s(80, ' ');
  s.replace(0, 5, "solid");  // a header that starts like an ASCII file, as many exporters write
  put32(s, static_cast<std::uint32_t>(faces.size()), false);
  for (const auto& f : faces) {
    for (int k = 0; k < 3; ++k) put_float(s, 0.0f, false);
    for (int v : f)
      for (double x : corners[static_cast<std::size_t>(v)]) put_float(s, static_cast<float>(x), false);
    s += std::string(2, '\0');
  }
  return s;
}

// A PLY with normals and colours beside the positions, and a trailing element of its own.
std::string binary_ply(bool big) {
  std::string s =
      std::string("ply\nformat ") + (big ? "binary_big_endian" : "binary_little_endian") +
      " 1.0\ncomment made by a test\nelement vertex 4\nproperty float x\nproperty float y\n"
      "property float z\nproperty uchar red\nelement face 4\nproperty list uchar int vertex_indices\n"
      "element edge 1\nproperty int vertex1\nproperty int vertex2\nend_header\n";
  for (const V3& c : kCorners) {
    for (double x : c) put_float(s, static_cast<float>(x), big);
    s += '\x7f';
  }
  for (const auto& f : kFaces) {
    s += '\3';
    for (int v : f) put32(s, static_cast<std::uint32_t>(v), big);
  }
  put32(s, 0, big);
  put32(s, 1, big);
  return s;
}

struct MeshFile {
  const char* name;  // its extension picks the reader
  std::string bytes;
};

TEST(MeshInput, EveryFormatReadsTheSameSurface) {
  const MeshFile files[] = {
      {"t.off", "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n"},
      // Texture and normal references, a negative (counting back) index, CRLF line ends.
      {"t.obj",
       "# tetrahedron\r\nv 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nv 0 0 1\r\nvt 0 0\r\nvn 0 0 1\r\ng all\r\n"
       "f 1/1 3/1 2/1\r\nf 1//1 2//1 4//1\r\nf 1/1/1 4/1/1 3/1/1\r\nf -3 -2 -1\r\n"},
      // Faces first may name vertices listed after them.
      {"forward.obj", "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv +0 0 1e0\n"},
      {"t.ply",
       "ply\nformat ascii 1.0\nelement vertex 4\nproperty double x\nproperty double y\nproperty double z\n"
       "element face 4\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n"
       "3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n"},
      {"le.ply", binary_ply(false)},
      {"be.PLY", binary_ply(true)},
      {"t.stl",
       "solid t\n facet normal 0 0 0\n  outer loop\n   vertex 0 0 0\n   vertex 0 1 0\n   vertex 1 0 0\n  "
       "endloop\n"
       " endfacet\n facet normal 0 0 0\n outer loop\n vertex 0 0 0\n vertex 1 0 0\n vertex 0 0 1\n endloop\n"
       " endfacet\nfacet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertex 0 0 1\nvertex 0 1 "
       "0\nendloop\nendfacet\n"
       "facet normal 0 0 0\nouter loop\nvertex 1 0 0\nvertex 0 1 0\nvertex -0 0 "
       "1\nendloop\nendfacet\nendsolid t\n"},
      {"t.stl", binary_stl(kCorners, kFaces)},
  };
  const TriangleSoup reference{kCorners, kFaces};
  for (const MeshFile& f : files) {
    SCOPED_TRACE(f.name);
    MeshFormat format{};
    ASSERT_TRUE(mesh_format_for_path(f.name, &format));
    TriangleSoup soup;
    std::string error;
    ASSERT_TRUE(read_mesh_bytes(f.bytes, format, f.name, &soup, &error)) << error;
    // STL corners at one position (+0 and -0 alike) become one vertex.
    EXPECT_EQ(soup.vertices.size(), 4u);
    EXPECT_EQ(faces_of(soup), faces_of(reference));
  }
}

TEST(MeshInput, BadFilesAreRefusedWithTheFileThePlaceAndTheValue) {
  const std::string ply_head =
      "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
      "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
  std::string stl_nan = binary_stl(kCorners, kFaces);
  const float nan = std::nanf("");
  std::memcpy(&stl_nan[84 + 50 + 12 + 12 + 4], &nan, 4);  // second triangle, second corner's y
  std::string stl_count(84, '\0');
  stl_count[80] = stl_count[81] = stl_count[82] = '\xEE';  // 15.6 million triangles announced
  const MeshFile files[] = {
      // Counts the bytes that follow cannot hold: refused before anything is reserved.
      {"count.ply",
       "ply\nformat ascii 1.0\nelement vertex 2000000000\nproperty float x\nproperty float y\nproperty float "
       "z\n"
       "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n"},
      {"count4.ply",
       "ply\nformat binary_little_endian 1.0\nelement vertex 4000000000\nproperty float x\nproperty float y\n"
       "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"},
      {"list.ply",
       "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty uchar x\nproperty uchar y\n"
       "property uchar z\nelement face 1\nproperty list int int vertex_indices\nend_header\n" +
           std::string(9, '\1') + "\xFF\xFF\xFF\x7F"},
      {"count.stl", stl_count},
      {"count.off", "OFF\n2000000000 1 0\n0 0 0\n"},
      // Not finite, in every format.
      {"nan.off", "OFF\n4 1 0\n0 0 0\n1 0 0\n0 nan 0\n0 0 1\n3 0 1 2\n"},
      {"inf.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 -inf\nf 1 2 3\n"},
      {"big.obj", "v 0 0 0\nv 1 0 0\nv 0 1e999 0\nf 1 2 3\n"},
      {"nan.ply", ply_head + "0 0 0\n1 0 0\n0 1 0\nNaN 0 1\n3 0 1 2\n"},
      {"nan.stl", stl_nan},
      {"inf.stl",
       "solid x\nfacet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertex 1 inf 0\nvertex 0 1 0\nendloop\n"
       "endfacet\nendsolid\n"},
      // Indices that name no vertex.
      {"index.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 3 9\n"},
      {"zero.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n"},
      {"back.obj", "v 0 0 0\nv 1 0 0\nf -1 -2 -3\n"},
      {"index.ply", ply_head + "0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 4 2\n"},
      {"index.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n"},
      // Malformed text, and bytes a terminal would act on, shown escaped.
      {"word.obj", "v 0 0 0\nv 1 zero 0\n"},
      {"junk.off", "\x1b[2J\x07\nOFF\n"},
      {"junk.ply", "ply\nformat ascii 1.0\n\x1b]0;title\x07\nend_header\n"},
      {"short.ply", ply_head + "0 0 0\n1 0 0\n" + std::string(40, ' ')},
      {"junk.stl", "solid x\nfacet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertext 1 0 0\n"},
      {"empty.obj", "# nothing\nv 0 0 0\n"},
      {"empty.stl", ""},
  };
  const char* expected[] = {
      "count.ply:3: element 'vertex' count 2000000000 needs at least 12000000000 bytes (6 each), only 6 "
      "follow",
      "count4.ply:3: element 'vertex' count 4000000000 needs at least 48000000000 bytes (12 each), only 0 "
      "follow",
      "list.ply: byte 176: face 0: list 'vertex_indices' of 2147483647 items, more than the rest of the file "
      "holds",
      "count.stl: binary STL header announces 15658734 triangles, which take 782936784 bytes; the file has "
      "84",
      "count.off:2: vertex count 2000000000 or face count 1 out of range for the 6 bytes that follow",
      "nan.off:5: vertex 2 has a coordinate that is not a finite number (nan)",
      "inf.obj:4: vertex 4 has a coordinate that is not a finite number (-inf)",
      "big.obj:3: vertex 3: expected three numbers after 'v', found '1e999'",
      "nan.ply:13: vertex 3 has a coordinate that is not a finite number (nan)",
      "nan.stl: triangle 1 (byte 134), corner 2 has a coordinate that is not a finite number (nan)",
      "inf.stl:5: facet 0, corner 2 has a coordinate that is not a finite number (inf)",
      "index.obj:6: face 2: vertex index 9 names no vertex (the file has 4)",
      "zero.obj:4: face 1: expected a vertex index (1 or more, or negative to count back), found '0'",
      "back.obj:3: face 1: vertex index -3 names no vertex (the file has 2)",
      "index.ply:14: face 0: vertex index 4 out of range 0..3",
      "index.off:6: face 0: vertex index 7 out of range 0..2",
      "word.obj:2: vertex 2: expected three numbers after 'v', found 'zero'",
      "junk.off:1: expected the OFF header (OFF, COFF, NOFF ...), found '\\x1B[2J\\x07'",
      "junk.ply:3: unknown PLY header statement '\\x1B]0;title\\x07'",
      "short.ply:12: vertex 2: expected a number for 'x', found the end of the file",
      "junk.stl:5: expected an ASCII STL statement (facet, outer loop, vertex, endloop, endfacet, endsolid), "
      "found "
      "'vertext'",
      "empty.obj: mesh holds no triangles (no 'f' lines)",
      "empty.stl: neither a binary STL (84 bytes at least) nor an ASCII STL ('solid' expected), 0 bytes",
  };
  static_assert(std::size(expected) == std::size(files));
  const std::filesystem::path dir = test::Fresh_Test_Dir("mesh_input");
  for (std::size_t i = 0; i < std::size(files); ++i) {
    const MeshFile& f = files[i];
    SCOPED_TRACE(f.name);
    // Through the file reader, as agim-gen reads it: the message starts with the path.
    const std::string path = (dir / f.name).string();
    std::ofstream(path, std::ios::binary) << f.bytes;
    TriangleSoup soup;
    soup.vertices.push_back({9, 9, 9});  // whatever was there is gone after a refusal
    std::string error;
    EXPECT_FALSE(read_triangle_mesh(path.c_str(), &soup, &error));
    EXPECT_EQ(error, (dir / expected[i]).string());
    EXPECT_TRUE(soup.vertices.empty());
    EXPECT_TRUE(soup.triangles.empty());
  }
  // Files that are no mesh file at all.
  TriangleSoup soup;
  std::string error;
  EXPECT_FALSE(read_triangle_mesh((dir / "t.3ds").string().c_str(), &soup, &error));
  EXPECT_NE(error.find("unknown file type '.3ds' (.off, .obj, .ply or .stl expected)"), std::string::npos)
      << error;
  EXPECT_FALSE(read_triangle_mesh((dir / "none.obj").string().c_str(), &soup, &error));
  EXPECT_NE(error.find("none.obj: cannot read mesh: No such file or directory"), std::string::npos) << error;
}

// The tetrahedron with `corners` replaced, wound outward.
TriangleSoup tetrahedron(std::vector<V3> corners) { return TriangleSoup{std::move(corners), kFaces}; }

// A closed surface of two coinciding tents over one triangle: not flat (the apex stands above
// the base), yet it encloses nothing.
TriangleSoup folded_tent() {
  TriangleSoup m;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.3, 0.3, 1}, {0.3, 0.3, 1}};
  m.triangles = {{0, 1, 3}, {1, 2, 3}, {2, 0, 3}, {1, 0, 4}, {2, 1, 4}, {0, 2, 4}};
  return m;
}

// A flat closed surface: the two sides of a square, each a fan round its own middle vertex.
TriangleSoup flat_square() {
  TriangleSoup m;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 0}, {0.5, 0.5, 0}};
  for (int i = 0; i < 4; ++i) {
    m.triangles.push_back({i, (i + 1) % 4, 4});
    m.triangles.push_back({(i + 1) % 4, i, 5});
  }
  return m;
}

// An ellipsoid of `n` x `n` quads (split in two) with semi-axes a, b, c.
TriangleSoup ellipsoid(int n, double a, double b, double c) {
  TriangleSoup m;
  m.vertices.push_back({0, 0, c});
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double th = std::numbers::pi * i / n, ph = 2 * std::numbers::pi * j / n;
      m.vertices.push_back(
          {a * std::sin(th) * std::cos(ph), b * std::sin(th) * std::sin(ph), c * std::cos(th)});
    }
  m.vertices.push_back({0, 0, -c});
  const int last = static_cast<int>(m.vertices.size()) - 1;
  auto ring = [&](int i, int j) { return 1 + (i - 1) * n + (j % n); };
  for (int j = 0; j < n; ++j) {
    m.triangles.push_back({0, ring(1, j), ring(1, j + 1)});
    m.triangles.push_back({last, ring(n - 1, j + 1), ring(n - 1, j)});
    for (int i = 1; i + 1 < n; ++i) {
      m.triangles.push_back({ring(i, j), ring(i + 1, j), ring(i + 1, j + 1)});
      m.triangles.push_back({ring(i, j), ring(i + 1, j + 1), ring(i, j + 1)});
    }
  }
  return m;
}

TEST(MeshInput, DegenerateSurfacesAreRefusedWithTheRuleTheyBreak) {
  TriangleSoup strayed = ellipsoid(24, 1, 1, 1);  // 554 vertices: the farthest 1 % are set aside
  strayed.vertices[100] = {0, 0, 5e3};
  const struct {
    const char* name;
    TriangleSoup soup;
    const char* words;  // empty: accepted
  } cases[] = {
      {"point", tetrahedron({{2, 2, 2}, {2, 2, 2}, {2, 2, 2}, {2, 2, 2}}), "every vertex lies at one point"},
      {"point far out", tetrahedron({{1e6, 0, 0}, {1e6, 0, 0}, {1e6, 1e-10, 0}, {1e6, 0, 0}}),
       "every vertex lies at one point"},
      {"flat", flat_square(), "the mesh is flat: every vertex lies within 0 box diagonals of one plane"},
      {"folded", folded_tent(), "the surface encloses almost no volume: roundness 0"},
      {"stray", tetrahedron({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1e5}}),
       "the vertex at (0, 0, 1e+05) lies 1e+05 times farther from the middle of the mesh than every other "
       "vertex (at most 1e+03 times)"},
      {"stray among many", strayed, "the vertex at (0, 0, 5e+03) lies"},
      {"far too big", tetrahedron({{0, 0, 0}, {1e300, 0, 0}, {0, 1e300, 0}, {0, 0, 1e300}}),
       "the vertex at (1e+300, 0, 0) has coordinate 1e+300, beyond the +-1e+15 a mesh may use"},
      {"nan", tetrahedron({{0, 0, 0}, {1, 0, 0}, {0, NAN, 0}, {0, 0, 1}}), "has coordinate nan"},
      // Within the rules: a ball, a thin disc (radius 1, thickness 0.002), a long cigar.
      {"ball", ellipsoid(12, 1, 1, 1), ""},
      {"thin disc", ellipsoid(24, 1, 1, 0.001), ""},
      {"cigar", ellipsoid(12, 100, 1, 1), ""},
      {"large units", ellipsoid(8, 1e12, 1e12, 1e12), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::array<int, 3>> oriented;
    std::string error;
    ASSERT_TRUE(check_sphere_topology(c.soup, &oriented, &error)) << error;
    const bool ok = check_mesh_geometry(c.soup, oriented, &error);
    if (*c.words == '\0') {
      EXPECT_TRUE(ok) << error;
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(c.words), std::string::npos) << error;
    // The conversion refuses it before mapping, with the mesh's name in front.
    AGIM model;
    std::string conversion;
    EXPECT_FALSE(make_mesh_model(c.soup, SampleLayout{1, 3, 0}, c.name, model, &conversion));
    EXPECT_EQ(conversion, std::string(c.name) + ": " + error);
    EXPECT_EQ(model.element_count, 0);
  }
}

}  // namespace
}  // namespace agim
