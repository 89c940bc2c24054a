// Converting closed meshes into models: which meshes are refused and in what words, OFF files
// with comments, units that do not matter, the spherical map (no folds, one triangle for
// every lattice ray), shared borders and outward windings of converted models, levels chosen
// by error, the distances the evaluation reports, the same model and figures on any number of
// threads, and a sequence of converted meshes and generated shapes on one layout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "common/SpikedBall.h"
#include "model/AGIM_Writer.h"
#include "model/DrawableLevels.h"
#include "model/Level.h"
#include "model/ModelBounds.h"
#include "model/SystemConstants.h"
#include "sample_models_checks.h"
#include "shapes/ErrorLevels.h"
#include "shapes/MeshEvaluate.h"
#include "shapes/MeshSampler.h"
#include "shapes/SphericalMap.h"

namespace agim {
namespace {

namespace fs = std::filesystem;
using V3 = std::array<double, 3>;

constexpr const char* kCgalData = "/usr/share/doc/libcgal-dev/data.tar.gz";

// Extracts data/meshes/<name> from CGAL's sample data into the test folder; empty when the
// archive is absent.
std::string cgal_mesh(const std::string& name) {
  if (!fs::exists(kCgalData)) return {};
  const fs::path dir = fs::path(AGIM_TEST_TMP) / "cgal";
  const fs::path file = dir / "data" / "meshes" / name;
  if (!fs::exists(file)) {
    // Tests run in parallel processes: each extracts into a folder of its own, then renames
    // the whole file into place, so no test reads a half-written mesh.
    const fs::path own = dir / ("extract-" + std::to_string(::getpid()));
    fs::create_directories(own);
    fs::create_directories(file.parent_path());
    const std::string cmd =
        std::string("tar -xzf ") + kCgalData + " -C " + own.string() + " data/meshes/" + name;
    if (std::system(cmd.c_str()) != 0) return {};
    std::error_code ec;
    fs::rename(own / "data" / "meshes" / name, file, ec);
    fs::remove_all(own, ec);
    if (!fs::exists(file)) return {};
  }
  return file.string();
}

// Icosphere of radius 1 about the origin, subdivided `levels` times (20 * 4^levels triangles),
// each vertex moved to radius(direction).
template <typename Radius>
TriangleSoup icosphere(int levels, Radius radius) {
  TriangleSoup m;
  const double t = (1.0 + std::sqrt(5.0)) / 2.0;
  m.vertices = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
  m.triangles = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                 {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                 {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  auto norm = [](V3 v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return V3{v[0] / l, v[1] / l, v[2] / l};
  };
  for (V3& v : m.vertices) v = norm(v);
  for (int l = 0; l < levels; ++l) {
    std::map<std::pair<int, int>, int> mid;
    auto midpoint = [&](int a, int b) {
      const auto key = std::minmax(a, b);
      const auto it = mid.find(key);
      if (it != mid.end()) return it->second;
      const V3& p = m.vertices[static_cast<std::size_t>(a)];
      const V3& q = m.vertices[static_cast<std::size_t>(b)];
      m.vertices.push_back(norm({p[0] + q[0], p[1] + q[1], p[2] + q[2]}));
      return mid[key] = static_cast<int>(m.vertices.size()) - 1;
    };
    std::vector<std::array<int, 3>> next;
    for (const auto& f : m.triangles) {
      const int a = midpoint(f[0], f[1]), b = midpoint(f[1], f[2]), c = midpoint(f[2], f[0]);
      next.push_back({f[0], a, c});
      next.push_back({f[1], b, a});
      next.push_back({f[2], c, b});
      next.push_back({a, b, c});
    }
    m.triangles = next;
  }
  for (V3& v : m.vertices) {
    const double r = radius(v);
    for (double& x : v) x *= r;
  }
  return m;
}

// A lumpy ball: star-shaped from its centre.
TriangleSoup lumpy(int levels) {
  return icosphere(levels,
                   [](const V3& d) { return 1.0 + 0.15 * std::sin(3.0 * d[0]) * std::cos(2.0 * d[2]); });
}

// A ball with a long arm along +x: not star-shaped from its centroid near the arm's root.
TriangleSoup armed(int levels) {
  TriangleSoup m = icosphere(levels, [](const V3&) { return 1.0; });
  for (V3& v : m.vertices) {
    if (v[0] > 0.8) {
      const double s = (v[0] - 0.8) / 0.2;  // 0 .. 1 over the cap
      v[1] *= 0.4;
      v[2] *= 0.4;
      v[0] = 0.8 + 2.5 * s;
    }
  }
  return m;
}

// The closed surface of a union of unit voxels in one layer (cells[y][x] '#' filled): a plate
// whose holes give the genus. Neighbouring cells only ever meet across a whole face.
TriangleSoup voxel_plate(const std::vector<std::string>& cells) {
  TriangleSoup m;
  std::map<std::array<int, 3>, int> index;
  auto vertex = [&](int x, int y, int z) {
    const std::array<int, 3> key{x, y, z};
    const auto it = index.find(key);
    if (it != index.end()) return it->second;
    m.vertices.push_back({double(x), double(y), double(z)});
    return index[key] = static_cast<int>(m.vertices.size()) - 1;
  };
  auto filled = [&](int x, int y, int z) {
    return z == 0 && y >= 0 && y < int(cells.size()) && x >= 0 && x < int(cells[0].size()) &&
           cells[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#';
  };
  // Quad (a, b, c, d) counter-clockwise seen from outside.
  auto quad = [&](std::array<int, 3> a, std::array<int, 3> b, std::array<int, 3> c, std::array<int, 3> d) {
    const int ia = vertex(a[0], a[1], a[2]), ib = vertex(b[0], b[1], b[2]), ic = vertex(c[0], c[1], c[2]),
              id = vertex(d[0], d[1], d[2]);
    m.triangles.push_back({ia, ib, ic});
    m.triangles.push_back({ia, ic, id});
  };
  for (int y = 0; y < int(cells.size()); ++y)
    for (int x = 0; x < int(cells[0].size()); ++x) {
      if (!filled(x, y, 0)) continue;
      quad({x, y, 1}, {x + 1, y, 1}, {x + 1, y + 1, 1}, {x, y + 1, 1});  // top
      quad({x, y, 0}, {x, y + 1, 0}, {x + 1, y + 1, 0}, {x + 1, y, 0});  // bottom
      if (!filled(x - 1, y, 0)) quad({x, y, 0}, {x, y, 1}, {x, y + 1, 1}, {x, y + 1, 0});
      if (!filled(x + 1, y, 0)) quad({x + 1, y, 0}, {x + 1, y + 1, 0}, {x + 1, y + 1, 1}, {x + 1, y, 1});
      if (!filled(x, y - 1, 0)) quad({x, y, 0}, {x + 1, y, 0}, {x + 1, y, 1}, {x, y, 1});
      if (!filled(x, y + 1, 0)) quad({x, y + 1, 0}, {x, y + 1, 1}, {x + 1, y + 1, 1}, {x + 1, y + 1, 0});
    }
  return m;
}

TEST(MeshCheck, MeshesThatAreNotOneClosedSphereAreRefusedInWordsThatSayWhy) {
  TriangleSoup open = lumpy(2);
  open.triangles.pop_back();
  TriangleSoup two = lumpy(1);
  const TriangleSoup other = lumpy(1);
  const int offset = static_cast<int>(two.vertices.size());
  for (V3 v : other.vertices) two.vertices.push_back({v[0] + 5.0, v[1], v[2]});
  for (auto t : other.triangles) two.triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
  TriangleSoup fin = lumpy(1);  // a fourth triangle on one edge
  fin.vertices.push_back({3.0, 3.0, 3.0});
  fin.triangles.push_back(
      {fin.triangles[0][0], fin.triangles[0][1], static_cast<int>(fin.vertices.size()) - 1});
  const struct {
    const char* name;
    TriangleSoup soup;
    std::vector<std::string> words;
  } cases[] = {
      {"ring (genus 1)", voxel_plate({"###", "#.#", "###"}), {"genus 1", "Euler characteristic 0"}},
      {"two holes (genus 2)",
       voxel_plate({"#####", "#.#.#", "#####"}),
       {"genus 2", "Euler characteristic -2"}},
      {"three holes (genus 3)", voxel_plate({"#######", "#.#.#.#", "#######"}), {"genus 3"}},
      {"open", open, {"not closed: 3 boundary edges"}},
      {"two parts", two, {"2 separate parts"}},
      {"a fin on an edge", fin, {"edges shared by more than two triangles"}},
      {"nothing", TriangleSoup{}, {"no usable triangles"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::array<int, 3>> oriented;
    std::string error;
    EXPECT_FALSE(check_sphere_topology(c.soup, &oriented, &error));
    for (const std::string& w : c.words) EXPECT_NE(error.find(w), std::string::npos) << error;
    AGIM model;
    std::string conversion;
    EXPECT_FALSE(make_mesh_model(c.soup, SampleLayout{1, 3, 0}, c.name, model, &conversion));
    EXPECT_EQ(conversion.rfind(std::string(c.name) + ": not one closed genus-0 surface", 0), 0u)
        << conversion;
  }
  // A box plate without holes is a sphere, whatever its triangles' windings.
  TriangleSoup plate = voxel_plate({"##", "##"});
  for (std::size_t i = 0; i < plate.triangles.size(); i += 3)
    std::swap(plate.triangles[i][1], plate.triangles[i][2]);
  std::vector<std::array<int, 3>> oriented;
  std::string error;
  MeshTopology topo;
  EXPECT_TRUE(check_sphere_topology(plate, &oriented, &error, &topo)) << error;
  EXPECT_EQ(topo.genus, 0);
  EXPECT_EQ(topo.parts, 1);
  EXPECT_EQ(oriented.size(), plate.triangles.size());
}

TEST(MeshCheck, OffFilesWithCommentsAndColoursRead) {
  const fs::path dir = fs::path(AGIM_TEST_TMP) / "mesh_off";
  fs::create_directories(dir);
  const struct {
    const char* name;
    const char* text;
    int triangles;  // -1: refused
    const char* words;
  } cases[] = {
      {"comment.off",
       "OFF # a tetrahedron\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n", 4, ""},
      {"leading.off",
       "# Output of a tool\n#CBP\nOFF\n# counts\n4 4 0\n\n0 0 0\n1 0 0 # x\n0 1 0\n0 0 1\n"
       "3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n",
       4, ""},
      {"colours.off",
       "COFF\n4 2 0\n0 0 0 255 0 0 255\n1 0 0 0 255 0 255\n0 1 0 0 0 255 255\n1 1 0 1 1 1 255\n"
       "4 0 1 3 2 200 200 200\n3 0 2 1\n",
       3, ""},
      {"short.off", "OFF\n4 4 0\n0 0 0\n1 0 0\n", -1,
       "short.off:4: expected vertex 2 of 4, found the end of the file"},
      {"index.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n", -1,
       "index.off:6: face 0: vertex index 7 out of range 0..2"},
      {"huge.off", "OFF\n100000000 1 0\n0 0 0\n", -1, "huge.off:2: vertex count 100000000"},
      {"binary.off", "OFF BINARY\n", -1, "binary OFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / c.name;
    std::ofstream(file) << c.text;
    TriangleSoup soup;
    std::string error;
    const bool ok = read_triangle_mesh(file.string().c_str(), &soup, &error);
    if (c.triangles < 0) {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.words), std::string::npos) << error;
    } else {
      ASSERT_TRUE(ok) << error;
      EXPECT_EQ(static_cast<int>(soup.triangles.size()), c.triangles);
    }
  }
}

// A ball on a tall stick along the mesh's y.
TriangleSoup tall_ball() {
  TriangleSoup tall = lumpy(2);
  for (V3& v : tall.vertices) v[1] *= 3.0;
  return tall;
}

TEST(MeshFrame, UpAxisBecomesZ) {
  // Standing on y, the model's extent is in z.
  const TriangleSoup tall = tall_ball();
  std::vector<std::array<int, 3>> oriented;
  std::string error;
  ASSERT_TRUE(check_sphere_topology(tall, &oriented, &error)) << error;
  const MeshFrame frame = mesh_frame(tall, oriented, UpAxis::Y);
  double zmax = 0.0, xymax = 0.0, rmax = 0.0;
  for (const V3& v : tall.vertices) {
    const V3 m = frame.model(v);
    zmax = std::max(zmax, std::fabs(m[2]));
    xymax = std::max({xymax, std::fabs(m[0]), std::fabs(m[1])});
    rmax = std::max(rmax, std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]));
  }
  EXPECT_GT(zmax, 2.0 * xymax);
  EXPECT_NEAR(rmax, kMeshBoundingRadius, 1e-9);
  // The rotation is proper (windings stay outward).
  const auto& r = frame.rotation;
  const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                     r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                     r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
  EXPECT_NEAR(det, 1.0, 1e-12);
}

// Six conversions of one mesh: the sanitised build runs both ways of sampling in the tests
// above and below, so this runs in the release build only.
TEST(MeshConversionSlow, UnitsDoNotMatter) {
  // The same mesh in millimetres and in kilometres converts to the same model, both ways.
  const TriangleSoup tall = tall_ball();
  std::string error;
  for (MeshSampling sampling : {MeshSampling::Radial, MeshSampling::Spherical}) {
    SCOPED_TRACE(sampling == MeshSampling::Radial ? "radial" : "spherical");
    MeshConversionOptions options;
    options.sampling = sampling;
    AGIM reference;
    ASSERT_TRUE(make_mesh_model(tall, SampleLayout{2, 4, 0}, "tall", reference, &error, nullptr, options))
        << error;
    for (double scale : {1e-3, 1e3}) {
      TriangleSoup scaled = tall;
      for (V3& v : scaled.vertices)
        for (double& x : v) x *= scale;
      AGIM model;
      ASSERT_TRUE(make_mesh_model(scaled, SampleLayout{2, 4, 0}, "scaled", model, &error, nullptr, options))
          << error;
      ASSERT_EQ(model.element_count, reference.element_count);
      double worst = 0.0;
      for (int id = 0; id < model.element_count; ++id) {
        const AGIM_element& a = model.elements[static_cast<std::size_t>(id)];
        const AGIM_element& b = reference.elements[static_cast<std::size_t>(id)];
        EXPECT_EQ(a.level, b.level);
        for (std::size_t i = 0; i < a.position_grid.sample_count(); ++i) {
          const Point& p = a.position_grid.data()[i];
          const Point& q = b.position_grid.data()[i];
          worst = std::max({worst, double(std::fabs(p.x - q.x)), double(std::fabs(p.y - q.y)),
                            double(std::fabs(p.z - q.z))});
        }
      }
      EXPECT_LT(worst, 1e-6) << "scale " << scale;
    }
  }
}

// The scorpion of tests/data: thin jointed legs, pincers and a tail curled over its back
// (6,000 triangles, z up).
TriangleSoup scorpion() {
  TriangleSoup soup;
  std::string error;
  EXPECT_TRUE(read_triangle_mesh(AGIM_TEST_DATA "/scorpion.off", &soup, &error)) << error;
  return soup;
}

// Maps each mesh onto the sphere and checks the map: no fold, no sliver seen from the origin,
// every lattice ray of a layout crossing one triangle as the search over all triangles finds.
void expect_sound_maps(const std::vector<std::pair<std::string, TriangleSoup>>& meshes) {
  const CubeSphereLayout cube(SampleLayout{2, 5, 0});
  for (const auto& [name, soup] : meshes) {
    SCOPED_TRACE(name);
    std::vector<std::array<int, 3>> oriented;
    std::string error;
    MeshTopology topo;
    if (!check_sphere_topology(soup, &oriented, &error, &topo)) {
      // eight.off has two handles: refused for its genus, not mapped.
      EXPECT_EQ(name, "eight.off") << error;
      EXPECT_NE(error.find("genus 2"), std::string::npos) << error;
      continue;
    }
    const MeshFrame frame = mesh_frame(soup, oriented, UpAxis::Y);
    std::vector<V3> unit;
    for (const V3& v : soup.vertices) unit.push_back(frame.unit(v));
    std::vector<V3> sphere;
    SphericalMapStats stats;
    ASSERT_TRUE(map_to_sphere(unit, oriented, &sphere, &error, &stats)) << error;
    EXPECT_EQ(count_folded_triangles(sphere, oriented), 0);
    EXPECT_EQ(stats.splits, stats.vertices - 4);
    // No image is a sliver seen from the origin though fat as a flat triangle: a large
    // triangle whose corners lie near one great circle would send the rays through it to
    // places far apart on the surface.
    double thinnest = 1.0;
    for (const auto& t : oriented) {
      const V3 &a = sphere[t[0]], &b = sphere[t[1]], &c = sphere[t[2]];
      const V3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const V3 n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      const double chord = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      const V3 m{a[0] + b[0] + c[0], a[1] + b[1] + c[1], a[2] + b[2] + c[2]};
      const double seen =
          (n[0] * m[0] + n[1] * m[1] + n[2] * m[2]) / std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
      thinnest = std::min(thinnest, seen / chord);
    }
    EXPECT_GT(thinnest, 0.05);
    for (const auto& t : oriented)
      for (int v : t)
        EXPECT_NEAR(std::sqrt(sphere[v][0] * sphere[v][0] + sphere[v][1] * sphere[v][1] +
                              sphere[v][2] * sphere[v][2]),
                    1.0, 1e-12);
    SphereRayLocator locator;
    locator.build(sphere, oriented);
    int rays = 0, inside = 0;
    for (int id = 0; id < cube.patch_count(); ++id)
      for (int r = 0; r < cube.samples_per_side(); r += 2)
        for (int c = 0; c < cube.samples_per_side(); c += 2) {
          double d[3];
          cube.direction(cube.lattice_point(id, r, c), d);
          const SphereRayLocator::Hit hit = locator.locate(d);
          ++rays;
          ASSERT_GE(hit.triangle, 0);
          EXPECT_GE(hit.crossings, 1) << "ray slipped between triangles";
          inside += hit.crossings == 1;
          if (rays % 7 == 0) {
            const SphereRayLocator::Hit all = locator.locate_brute_force(d);
            EXPECT_EQ(all.crossings, hit.crossings);
            if (hit.crossings == 1) {
              EXPECT_EQ(all.triangle, hit.triangle);
            }
          }
        }
    // Rays through a shared edge or vertex count every triangle there; they are rare.
    EXPECT_GT(inside, rays * 99 / 100);
  }
}

TEST(SphericalMap, NoTriangleFoldsAndEveryLatticeRayFindsOneTriangle) {
  expect_sound_maps({{"lumpy", lumpy(3)}, {"armed", armed(3)}, {"scorpion", scorpion()}});
}

// The fine phase stops when asked from another thread (a conversion drops a map it took on
// ahead of the tries that beat it), and a stop never asked for leaves the map as it would be.
TEST(SphericalMap, AFinePhaseStopsWhenAskedAndOtherwiseMapsAsWithoutTheSignal) {
  const TriangleSoup soup = lumpy(4);  // 2,562 vertices: more than 1,024 splits left
  std::vector<std::array<int, 3>> oriented;
  std::string error;
  ASSERT_TRUE(check_sphere_topology(soup, &oriented, &error)) << error;
  const MeshFrame frame = mesh_frame(soup, oriented, UpAxis::Y);
  std::vector<V3> unit;
  for (const V3& v : soup.vertices) unit.push_back(frame.unit(v));
  SphereMapHierarchy hierarchy;
  ASSERT_TRUE(hierarchy.build(unit, oriented, &error)) << error;
  auto coarse = [&] {
    auto map = std::make_unique<SphereMap>(hierarchy, SphericalMapSettings{});
    EXPECT_TRUE(map->refine(500, &error)) << error;
    return map;
  };
  std::atomic<bool> stop{true};
  const auto stopped = coarse();
  EXPECT_FALSE(stopped->finish(&error, &stop));
  EXPECT_EQ(error, "the fine phase was stopped");
  EXPECT_LT(stopped->mapped(), hierarchy.vertices());

  std::atomic<bool> go{false};
  const auto signalled = coarse(), plain = coarse();
  ASSERT_TRUE(signalled->finish(&error, &go)) << error;
  ASSERT_TRUE(plain->finish(&error)) << error;
  std::vector<V3> a, b;
  std::vector<std::array<int, 3>> ta, tb;
  ASSERT_TRUE(signalled->result(&a, &ta, &error)) << error;
  ASSERT_TRUE(plain->result(&b, &tb, &error)) << error;
  EXPECT_EQ(signalled->mapped(), hierarchy.vertices());
  EXPECT_EQ(a, b);
  EXPECT_EQ(ta, tb);
}

TEST(SphericalMapSlow, RealMeshesMapWithoutFolds) {
  std::vector<std::pair<std::string, TriangleSoup>> meshes;
  for (const char* name : {"hand.off", "dino.off", "eight.off"}) {
    const std::string path = cgal_mesh(name);
    if (path.empty()) GTEST_SKIP() << kCgalData << " absent (package libcgal-demo)";
    TriangleSoup soup;
    std::string error;
    ASSERT_TRUE(read_triangle_mesh(path.c_str(), &soup, &error)) << error;
    meshes.push_back({name, soup});
  }
  expect_sound_maps(meshes);
}

// Every cell's winding (row step x column step) agrees with the stored normals nearly
// everywhere: the model is wound outward.
double outward_share(const AGIM& m) {
  double agree = 0.0, total = 0.0;
  for (const AGIM_element& e : m.elements) {
    const int n = grid_size_for_level(e.max_level);
    for (int r = 0; r + 1 < n; ++r)
      for (int c = 0; c + 1 < n; ++c) {
        const Point& p = e.position_grid[r][c];
        const Point& a = e.position_grid[r + 1][c];
        const Point& b = e.position_grid[r][c + 1];
        const Point& q = e.normal_grid[r][c];
        const double u[3] = {a.x - p.x, a.y - p.y, a.z - p.z}, v[3] = {b.x - p.x, b.y - p.y, b.z - p.z};
        const double w[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double area = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        total += area;
        if (w[0] * q.x + w[1] * q.y + w[2] * q.z > 0.0) agree += area;
      }
  }
  return total > 0.0 ? agree / total : 0.0;
}

TEST(MeshConversion, SharedBordersBitIdenticalWindingsOutwardLevelsWithinReach) {
  for (MeshSampling sampling : {MeshSampling::Radial, MeshSampling::Spherical}) {
    SCOPED_TRACE(sampling == MeshSampling::Radial ? "radial" : "spherical");
    MeshConversionOptions options;
    options.sampling = sampling;
    AGIM model;
    std::string error;
    MeshConversionStats stats;
    ASSERT_TRUE(make_mesh_model(lumpy(3), SampleLayout{3, 5, 0}, "lumpy", model, &error, &stats, options))
        << error;
    test::expect_closed_with_shared_borders(model);
    EXPECT_GT(outward_share(model), 0.99);
    const Box3 box = Model_Bounds(model);
    double diagonal = 0.0;
    for (int a = 0; a < 3; ++a) diagonal += (box.hi[a] - box.lo[a]) * (box.hi[a] - box.lo[a]);
    diagonal = std::sqrt(diagonal);
    // Levels by error: side gaps within what the zipper drawing handles, every patch at
    // the coarsest level within the bound unless a neighbour lifted it.
    for (const AGIM_element& e : model.elements) {
      EXPECT_GE(e.level, kMinErrorLevel);
      EXPECT_LE(e.level, e.max_level);
      EXPECT_EQ(e.base_level, e.level);
      EXPECT_EQ(e.grid_size, grid_size_for_level(e.level));
      bool lifted = false;
      for (int s = 0; s < 4; ++s) {
        const AGIM_element& nb = model.elements[static_cast<std::size_t>(e.neighbour[s])];
        EXPECT_LE(std::abs(nb.level - e.level), kMaxSideLevelGap);
        lifted = lifted || nb.level - e.level == kMaxSideLevelGap;
      }
      if (!lifted && e.level > kMinErrorLevel) {
        EXPECT_GT(patch_level_error(e, e.level - 1), kDefaultMaxError * diagonal);
      }
      if (e.level < e.max_level) {
        EXPECT_LE(patch_level_error(e, e.level), kDefaultMaxError * diagonal);
      }
    }
  }
}

TEST(MeshConversion, StorageLevelsRiseOnlyAroundAThinSpike) {
  // Storage levels by error, capped at 6: the ball's patches need few samples, the spike's
  // many, and the patches beside the spike hold as many (a patch is drawn no finer than its
  // neighbours' storage levels), so the spike is drawn at the level it needs; neighbours stay
  // within four levels, and the file keeps every patch's level.
  MeshConversionOptions options;
  options.storage_by_error = true;
  AGIM model;
  std::string error;
  MeshConversionStats stats;
  ASSERT_TRUE(
      make_mesh_model(test::spiked_ball(), SampleLayout{2, 6, 0}, "spiked", model, &error, &stats, options))
      << error;
  test::expect_closed_with_shared_borders(model);
  // Patches stored above level 4 all hold samples on the spike or border a patch that does
  // (the ball has radius 0.4 in the model, the spike reaches 1 from the centre along x), and at
  // least half stay at 4 or below. Some patch on the spike is drawn at the finest level, and
  // no patch finer than its neighbours' storage.
  std::vector<char> on_spike(static_cast<std::size_t>(model.element_count), 0);
  for (const AGIM_element& e : model.elements)
    for (std::size_t i = 0; i < e.position_grid.sample_count(); ++i)
      if (std::fabs(e.position_grid.data()[i].x - kTurntableCentre[0]) > 0.5)
        on_spike[static_cast<std::size_t>(e.element_id)] = 1;
  int finest = 0, coarse = 0, spike_drawn = 0;
  for (const AGIM_element& e : model.elements) {
    bool near_spike = on_spike[static_cast<std::size_t>(e.element_id)] != 0;
    for (int s = 0; s < 4; ++s) near_spike = near_spike || on_spike[static_cast<std::size_t>(e.neighbour[s])];
    if (e.max_level > 4) {
      EXPECT_TRUE(near_spike) << "patch " << e.element_id << " at " << e.max_level;
    }
    if (on_spike[static_cast<std::size_t>(e.element_id)]) spike_drawn = std::max(spike_drawn, e.level);
    EXPECT_LE(e.level, Drawable_Level_Cap(model, e.element_id)) << "patch " << e.element_id;
    finest = std::max(finest, e.max_level);
    coarse += e.max_level <= 4;
    EXPECT_GE(e.max_level, 3);
    EXPECT_LE(e.max_level, 6);
    EXPECT_LE(e.level, e.max_level);
    for (int s = 0; s < 4; ++s)
      EXPECT_LE(std::abs(model.elements[static_cast<std::size_t>(e.neighbour[s])].max_level - e.max_level),
                kMaxSideLevelGap);
  }
  EXPECT_EQ(finest, 6);
  EXPECT_EQ(spike_drawn, 6);
  EXPECT_GE(coarse, model.element_count / 2) << "only the patches around the spike rise";
  // The spike is kept: the model reaches as far as the mesh.
  MeshModelDistance d;
  ASSERT_TRUE(evaluate_mesh_model(test::spiked_ball(), model, UpAxis::Y, &d, &error)) << error;
  EXPECT_LT(d.hausdorff, 0.02);
  EXPECT_LT(d.lost, 0.02);
  EXPECT_TRUE(stats.distance_at_model_levels);
  // Written and read back, every patch keeps its storage level and samples.
  const std::string file = std::string(AGIM_TEST_TMP) + "/spiked_levels.agim";
  ASSERT_TRUE(Write_AGIM_File(model, file.c_str(), &error)) << error;
  AGIM back;
  ASSERT_TRUE(back.Read_AGIM_File(file.c_str())) << back.load_error;
  ASSERT_EQ(back.element_count, model.element_count);
  for (int id = 0; id < model.element_count; ++id) {
    const AGIM_element& a = model.elements[static_cast<std::size_t>(id)];
    const AGIM_element& b = back.elements[static_cast<std::size_t>(id)];
    EXPECT_EQ(a.max_level, b.max_level);
    EXPECT_EQ(a.level, b.level);
    ASSERT_EQ(a.position_grid.sample_count(), b.position_grid.sample_count());
    EXPECT_EQ(a.position_grid.data()[a.position_grid.sample_count() / 2].x,
              b.position_grid.data()[b.position_grid.sample_count() / 2].x);
  }
}

TEST(MeshConversionSlow, ScorpionKeepsItsThinPartsAtDefaultOptions) {
  // The thin-parts test mesh, with storage levels by error up to 10 as agim-gen converts a mesh
  // by default: every goal met at the file's levels.
  MeshConversionOptions options;
  options.storage_by_error = true;
  options.up = UpAxis::Z;
  AGIM model;
  std::string error;
  const TriangleSoup soup = scorpion();
  ASSERT_TRUE(make_mesh_model(soup, SampleLayout{2, 10, 3}, "scorpion", model, &error, nullptr, options))
      << error;
  MeshModelDistance d;
  ASSERT_TRUE(evaluate_mesh_model(soup, model, UpAxis::Z, &d, &error)) << error;
  EXPECT_LT(d.hausdorff, 0.02);
  EXPECT_LT(d.spikes, 0.02);
  EXPECT_LT(d.lost, 0.02);
  EXPECT_LT(d.flipped, 0.01);
}

TEST(ErrorLevels, FlatPatchesGoCoarseCurvedOnesStayFineAndGapsStayWithinFour) {
  // Generated shapes at one level: the sphere is curved all over, the rounded cube has flat
  // faces; a tight bound keeps the sphere fine, a loose one lets the cube's faces go coarse.
  AGIM sphere, cube;
  make_sample_model(SampleShape::Sphere, SampleLayout{3, 7, 0}, sphere);
  make_sample_model(SampleShape::RoundedCube, SampleLayout{3, 7, 0}, cube);
  choose_levels_by_error(sphere, 0.0005);
  choose_levels_by_error(cube, 0.0005);
  std::set<int> cube_levels;
  for (const AGIM_element& e : cube.elements) cube_levels.insert(e.level);
  int sphere_min = 99;
  for (const AGIM_element& e : sphere.elements) sphere_min = std::min(sphere_min, e.level);
  EXPECT_GE(sphere_min, 4);
  EXPECT_LT(*cube_levels.begin(), sphere_min);   // the middles of the flat faces
  EXPECT_GE(*cube_levels.rbegin(), sphere_min);  // the rounded edges
  for (const AGIM* m : {&sphere, &cube})
    for (const AGIM_element& e : m->elements)
      for (int s = 0; s < 4; ++s)
        EXPECT_LE(std::abs(m->elements[static_cast<std::size_t>(e.neighbour[s])].level - e.level),
                  kMaxSideLevelGap);
  // A drawn level's error bounds every sample's distance: the full level has none.
  for (const AGIM_element& e : sphere.elements) EXPECT_EQ(patch_level_error(e, e.max_level), 0.0);
}

// A patch stored at `max_level` over the unit square of the plane z = 0, facing +z: sample (r, c)
// at place(u, v) = (x, y) with u = r / (n - 1), v = c / (n - 1), so that rows run along x and
// columns along y (d/drow x d/dcolumn = x x y = +z); every normal +z.
template <class Place>
AGIM_element plane_patch(int max_level, Place place) {
  AGIM_element e;
  e.max_level = max_level;
  const int n = grid_size_for_level(max_level);
  e.position_grid.resize(n);
  e.normal_grid.resize(n);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      const auto [x, y] = place(static_cast<double>(r) / (n - 1), static_cast<double>(c) / (n - 1));
      Point& p = e.position_grid[r][c];
      p.x = static_cast<float>(x);
      p.y = static_cast<float>(y);
      p.z = 0.0f;
      Point& normal = e.normal_grid[r][c];
      normal.x = normal.y = 0.0f;
      normal.z = 1.0f;
    }
  return e;
}

TEST(ErrorLevels, DistanceIsInSpaceAndFoldsAreMeasuredAgainstTheNormals) {
  const auto square = [](double u, double v) { return std::pair{u, v}; };
  // Samples slid along the plane (a map spacing them unevenly, the patch's sides kept straight)
  // stay on the surface every coarser level draws: no distance, whatever the slide, and
  // nothing folds.
  const AGIM_element slid = plane_patch(5, [](double u, double v) {
    return std::pair{u, v + 0.1 * std::sin(M_PI * v) * u * (1 - u)};
  });
  for (int level = 2; level <= 5; ++level) {
    EXPECT_NEAR(patch_level_error(slid, level), 0.0, 1e-6) << level;
    EXPECT_EQ(patch_folded_share(slid, level), 0.0) << level;
  }
  // One sample lifted off the plane by h: a coarser level misses it by h, the stored one by 0;
  // the search stops at the first sample past its limit.
  AGIM_element lifted = plane_patch(5, square);
  lifted.position_grid[5][7].z = 0.25f;
  EXPECT_NEAR(patch_level_error(lifted, 4), 0.25, 1e-6);
  EXPECT_EQ(patch_level_error(lifted, 5), 0.0);
  EXPECT_GT(patch_level_error(lifted, 4, 0.1), 0.1);

  // Rows reversed: every triangle faces against the normals, at every level, and no finer
  // level mends that.
  const AGIM_element turned = plane_patch(5, [](double u, double v) { return std::pair{1 - u, v}; });
  EXPECT_NEAR(patch_folded_share(turned, 5), 1.0, 1e-9);
  EXPECT_NEAR(patch_folded_share(turned, 2), 1.0, 1e-9);
  EXPECT_FALSE(finer_level_mends_folds(turned, 4));
  // Column 9 pulled back past column 8: at level 5 (columns 1/16 apart) it sits at 15/32, so
  // the strip from column 8 to 9 (1/32 wide) is drawn folded over the rest (1 + 2/32 in all).
  AGIM_element pulled = plane_patch(5, square);
  const int n = grid_size_for_level(5);
  for (int r = 0; r < n; ++r) pulled.position_grid[r][9].y = static_cast<float>(15.0 / 32.0);
  EXPECT_NEAR(patch_folded_share(pulled, 5), (1.0 / 32.0) / (1.0 + 2.0 / 32.0), 1e-6);
  // Level 4 draws every other column and does not see it; the stored level has nothing finer.
  EXPECT_EQ(patch_folded_share(pulled, 4), 0.0);
  EXPECT_FALSE(finer_level_mends_folds(pulled, 4));
  EXPECT_FALSE(finer_level_mends_folds(pulled, 5));
  // The mesh's normals turned down at level 4's corners in the middle (rows and columns 4 to 8,
  // even): level 4's triangles with two or three such corners face against them (the 8 of its
  // four cells there and 8 around them, 16 of 128), while every level-5 triangle has one such
  // corner at most, its normals' sum still up. The next level mends it.
  AGIM_element mended = plane_patch(5, square);
  for (int r = 4; r <= 8; r += 2)
    for (int c = 4; c <= 8; c += 2) mended.normal_grid[r][c].z = -1.0f;
  EXPECT_NEAR(patch_folded_share(mended, 4), 16.0 / 128.0, 1e-9);
  EXPECT_EQ(patch_folded_share(mended, 5), 0.0);
  EXPECT_TRUE(finer_level_mends_folds(mended, 4));
  EXPECT_FALSE(finer_level_mends_folds(mended, 5));
}

TEST(MeshEvaluate, DistancesMeasureWhatTheyName) {
  // The ball is star-shaped: rays from its centre give a close model without mapping it.
  const TriangleSoup ball = lumpy(3);
  AGIM model;
  std::string error;
  MeshConversionOptions options;
  options.sampling = MeshSampling::Radial;
  ASSERT_TRUE(make_mesh_model(ball, SampleLayout{2, 5, 0}, "ball", model, &error, nullptr, options)) << error;
  MeshModelDistance d;
  ASSERT_TRUE(evaluate_mesh_model(ball, model, UpAxis::Y, &d, &error)) << error;
  EXPECT_LT(d.hausdorff, 0.01);
  EXPECT_EQ(d.spikes, 0.0);
  EXPECT_EQ(d.lost, 0.0);
  EXPECT_LT(d.flipped, 0.001);
  // One patch pushed out by 10 % of the diagonal: a spike of its share of the area, and
  // Hausdorff near the push.
  Box3 box = Model_Bounds(model);
  double diagonal = 0.0;
  for (int a = 0; a < 3; ++a) diagonal += (box.hi[a] - box.lo[a]) * (box.hi[a] - box.lo[a]);
  diagonal = std::sqrt(diagonal);
  AGIM_element& e = model.elements[7];
  for (std::size_t i = 0; i < e.position_grid.sample_count(); ++i)
    e.position_grid.data()[i].z += static_cast<float>(0.1 * diagonal);
  MeshModelDistance pushed;
  ASSERT_TRUE(evaluate_mesh_model(ball, model, UpAxis::Y, &pushed, &error)) << error;
  EXPECT_GT(pushed.hausdorff, 0.05);
  EXPECT_LT(pushed.hausdorff, 0.12);
  EXPECT_GT(pushed.spikes, 0.005);
  EXPECT_GT(pushed.lost, 0.005);
}

// A cube of 12 triangles, side 2, about the origin, wound outward.
TriangleSoup cube_mesh() {
  TriangleSoup m;
  for (int i = 0; i < 8; ++i)
    m.vertices.push_back({i & 1 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, i & 4 ? 1.0 : -1.0});
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) {
    m.triangles.push_back({q[0], q[1], q[2]});
    m.triangles.push_back({q[0], q[2], q[3]});
  }
  return m;
}

TEST(MeshEvaluate, FlippedIsTheAreaShareOfPatchesFacingAgainstTheMesh) {
  // A cube converted by rays from its centre lies on the cube; one patch turned inside out (its
  // rows and columns swapped: same places, opposite winding) is flipped, and nothing else is.
  // Patches of a cube-sphere layout over a cube cover equal shares of it.
  for (const int k : {1, 2}) {
    SCOPED_TRACE(k);
    MeshConversionOptions options;
    options.sampling = MeshSampling::Radial;
    AGIM model;
    std::string error;
    ASSERT_TRUE(make_mesh_model(cube_mesh(), SampleLayout{k, 4, 0}, "cube", model, &error, nullptr, options))
        << error;
    MeshModelDistance d;
    ASSERT_TRUE(evaluate_mesh_model(cube_mesh(), model, UpAxis::Y, &d, &error)) << error;
    EXPECT_LT(d.hausdorff, 1e-5);
    EXPECT_EQ(d.flipped, 0.0);
    AGIM_element& e = model.elements[static_cast<std::size_t>(model.element_count / 2)];
    const int n = grid_size_for_level(e.max_level);
    for (PointGrid* g : {&e.position_grid, &e.normal_grid})
      for (int r = 0; r < n; ++r)
        for (int c = r + 1; c < n; ++c) std::swap((*g)[r][c], (*g)[c][r]);
    ASSERT_TRUE(evaluate_mesh_model(cube_mesh(), model, UpAxis::Y, &d, &error)) << error;
    EXPECT_NEAR(d.flipped, 1.0 / model.element_count, 1e-6);
    EXPECT_LT(d.hausdorff, 1e-5);
  }
}

// Whether two models hold the same patches at the same levels with the same samples, bit for bit.
void expect_same_samples(const AGIM& a, const AGIM& b) {
  ASSERT_EQ(a.elements.size(), b.elements.size());
  for (std::size_t id = 0; id < a.elements.size(); ++id) {
    SCOPED_TRACE("patch " + std::to_string(id));
    const AGIM_element& p = a.elements[id];
    const AGIM_element& q = b.elements[id];
    ASSERT_EQ(p.max_level, q.max_level);
    EXPECT_EQ(p.level, q.level);
    const std::size_t bytes = p.position_grid.sample_count() * sizeof(Point);
    EXPECT_EQ(std::memcmp(p.position_grid.data(), q.position_grid.data(), bytes), 0);
    EXPECT_EQ(std::memcmp(p.normal_grid.data(), q.normal_grid.data(), bytes), 0);
  }
}

void expect_same_figures(const MeshModelDistance& a, const MeshModelDistance& b) {
  EXPECT_EQ(a.model_to_mesh_max, b.model_to_mesh_max);
  EXPECT_EQ(a.model_to_mesh_rms, b.model_to_mesh_rms);
  EXPECT_EQ(a.mesh_to_model_max, b.mesh_to_model_max);
  EXPECT_EQ(a.mesh_to_model_rms, b.mesh_to_model_rms);
  EXPECT_EQ(a.spikes, b.spikes);
  EXPECT_EQ(a.lost, b.lost);
  EXPECT_EQ(a.flipped, b.flipped);
}

TEST(MeshConversion, AMapLeftByOneConversionIsTakenByTheNextAtOtherStorageLevels) {
  // The meshes of one run: converted once to learn their storage levels, then again at the
  // levels they share. The second conversion takes the first's map and gives the model (and
  // figures) mapping anew gives, to the bit, with landmarks held and a mirror asked for.
  const TriangleSoup soup = armed(2);
  std::string error;
  MeshConversionOptions options = Store_By_Error(MeshConversionOptions{});
  options.turn = MeshTurn{30.0, true};
  options.landmarks = {{"tip", soup.vertices.front(), V3{0.0, 0.0, 1.0}}};
  MeshSphereMap map;
  options.sphere_map = &map;
  AGIM first;
  ASSERT_TRUE(make_mesh_model(soup, SampleLayout{2, 5, 0}, "armed", first, &error, nullptr, options))
      << error;
  ASSERT_FALSE(map.empty());
  EXPECT_GT(map.landmarks.steps, 0);
  // Other storage levels: one finer where the first stopped below the cap.
  options.storage_by_error = false;
  options.storage_levels.clear();
  for (const AGIM_element& e : first.elements) options.storage_levels.push_back(std::min(5, e.max_level + 1));
  options.sphere_map = nullptr;
  AGIM anew, taken;
  MeshConversionStats anew_stats, taken_stats;
  ASSERT_TRUE(make_mesh_model(soup, SampleLayout{2, 5, 0}, "armed", anew, &error, &anew_stats, options))
      << error;
  options.sphere_map = &map;
  ASSERT_TRUE(make_mesh_model(soup, SampleLayout{2, 5, 0}, "armed", taken, &error, &taken_stats, options))
      << error;
  expect_same_samples(taken, anew);
  EXPECT_EQ(taken_stats.map_choice, anew_stats.map_choice);
  EXPECT_EQ(taken_stats.map.stretch, anew_stats.map.stretch);
  EXPECT_EQ(taken_stats.landmarks.steps, anew_stats.landmarks.steps);
  expect_same_figures(taken_stats.distance, anew_stats.distance);
  // One storage level throughout measures every try at that level: no map is left or taken.
  MeshSphereMap unused;
  options.storage_levels.clear();
  options.sphere_map = &unused;
  ASSERT_TRUE(make_mesh_model(soup, SampleLayout{2, 4, 0}, "armed", taken, &error, nullptr, options))
      << error;
  EXPECT_TRUE(unused.empty());
}

TEST(MeshConversion, AFailureSaysWhetherTheMapRefusedItsLandmarks) {
  // agim-gen lets a found tip go and converts again only when the map refused the landmarks;
  // any other failure ends the run.
  const TriangleSoup soup = armed(2);
  std::string error;
  MeshConversionOptions options = Store_By_Error(MeshConversionOptions{});
  options.landmarks = {{"up", soup.vertices.front(), V3{0.0, 0.0, 1.0}},
                       {"down", soup.vertices.front(), V3{0.0, 0.0, -1.0}}};
  AGIM model;
  MeshConversionStats stats;
  EXPECT_FALSE(make_mesh_model(soup, SampleLayout{2, 4, 0}, "armed", model, &error, &stats, options));
  EXPECT_TRUE(stats.landmarks_refused) << error;
  EXPECT_NE(error.find("cannot be moved apart"), std::string::npos) << error;
  TriangleSoup open = soup;
  open.triangles.pop_back();
  EXPECT_FALSE(make_mesh_model(open, SampleLayout{2, 4, 0}, "open", model, &error, &stats, options));
  EXPECT_FALSE(stats.landmarks_refused) << error;
}

TEST(MeshConversion, TheSameModelAndFiguresOnAnyNumberOfThreads) {
  // One thread, one per core, and an odd number that splits every loop unevenly: the rays, the
  // tries side by side and the measurement's sums share out differently each time.
  const TriangleSoup soup = armed(2);
  std::string error;
  for (bool by_error : {false, true}) {
    SCOPED_TRACE(by_error ? "storage levels by error" : "one storage level");
    MeshConversionOptions options;
    if (by_error) options = Store_By_Error(options);
    options.threads = 1;
    AGIM reference;
    MeshConversionStats reference_stats;
    ASSERT_TRUE(
        make_mesh_model(soup, SampleLayout{2, 4, 0}, "armed", reference, &error, &reference_stats, options))
        << error;
    for (int threads : {0, 3}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      options.threads = threads;
      AGIM model;
      MeshConversionStats stats;
      ASSERT_TRUE(make_mesh_model(soup, SampleLayout{2, 4, 0}, "armed", model, &error, &stats, options))
          << error;
      expect_same_samples(model, reference);
      EXPECT_EQ(stats.map_choice, reference_stats.map_choice);
      expect_same_figures(stats.distance, reference_stats.distance);
    }
  }
  // The measurement on its own, over more blocks of triangles than threads, turned and mirrored.
  AGIM model;
  MeshConversionOptions options;
  options.sampling = MeshSampling::Radial;
  ASSERT_TRUE(make_mesh_model(lumpy(3), SampleLayout{3, 5, 0}, "lumpy", model, &error, nullptr, options))
      << error;
  const MeshTurn turn{30.0, true};
  MeshModelDistance one;
  ASSERT_TRUE(evaluate_mesh_model(lumpy(3), model, UpAxis::Y, &one, &error, turn, 1)) << error;
  EXPECT_GT(one.hausdorff, 0.0);
  for (int threads : {0, 2, 5}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    MeshModelDistance d;
    ASSERT_TRUE(evaluate_mesh_model(lumpy(3), model, UpAxis::Y, &d, &error, turn, threads)) << error;
    expect_same_figures(d, one);
  }
}

// Two more conversions, of the meshes the tests above convert: release build only.
TEST(MeshConversionSlow, ConvertedMeshesAndGeneratedShapesShareOneLayout) {
  const SampleLayout layout{2, 4, 3};
  AGIM shape, radial, spherical;
  make_sample_model(SampleShape::Twisted, layout, shape);
  std::string error;
  ASSERT_TRUE(make_mesh_model(lumpy(3), layout, "lumpy", radial, &error)) << error;
  MeshConversionOptions options;
  options.sampling = MeshSampling::Spherical;
  ASSERT_TRUE(make_mesh_model(armed(3), layout, "armed", spherical, &error, nullptr, options)) << error;
  for (const AGIM* m : {&radial, &spherical}) {
    ASSERT_EQ(m->element_count, shape.element_count);
    for (int id = 0; id < shape.element_count; ++id) {
      const AGIM_element& a = m->elements[static_cast<std::size_t>(id)];
      const AGIM_element& b = shape.elements[static_cast<std::size_t>(id)];
      EXPECT_EQ(a.max_level, b.max_level);
      for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(a.neighbour[s], b.neighbour[s]);
        EXPECT_EQ(a.side_orientation[s], b.side_orientation[s]);
      }
    }
  }
  // The arm along the mesh's +x stays along the model's +x (the largest horizontal extent,
  // heavier end first): the samples farthest along x are the arm's, thin, and the ball's
  // wide samples lie on the other side.
  double xmax = -1e9;
  for (const AGIM_element& e : spherical.elements)
    for (std::size_t i = 0; i < e.position_grid.sample_count(); ++i)
      xmax = std::max(xmax, double(e.position_grid.data()[i].x) - kTurntableCentre[0]);
  double arm_width = 0.0, wide_x = 1e9;
  for (const AGIM_element& e : spherical.elements)
    for (std::size_t i = 0; i < e.position_grid.sample_count(); ++i) {
      const Point& p = e.position_grid.data()[i];
      const double x = p.x - kTurntableCentre[0], y = p.y - kTurntableCentre[1],
                   z = p.z - kTurntableCentre[2];
      const double radial = std::sqrt(y * y + z * z);
      if (x > 0.8 * xmax) arm_width = std::max(arm_width, radial);
      if (radial > 0.35) wide_x = std::min(wide_x, x);
    }
  EXPECT_LT(arm_width, 0.3);
  EXPECT_LT(wide_x, 0.0);
}

// A CGAL mesh converted at `layout` and measured at the file's levels, held to limits on the
// distance both ways, on spikes and lost area, and on flipped grid area.
struct ConversionCase {
  const char* file;
  SampleLayout layout;
  double hausdorff, off, flipped;
};

void expect_close_conversion(const ConversionCase& c) {
  SCOPED_TRACE(c.file);
  const std::string path = cgal_mesh(c.file);
  if (path.empty()) GTEST_SKIP() << kCgalData << " absent (package libcgal-demo)";
  TriangleSoup soup;
  std::string error;
  ASSERT_TRUE(read_triangle_mesh(path.c_str(), &soup, &error)) << error;
  AGIM model;
  MeshConversionStats stats;
  ASSERT_TRUE(make_mesh_model(soup, c.layout, c.file, model, &error, &stats)) << error;
  // At the file's levels, chosen by error.
  MeshModelDistance d;
  ASSERT_TRUE(evaluate_mesh_model(soup, model, UpAxis::Y, &d, &error)) << error;
  EXPECT_LT(d.hausdorff, c.hausdorff);
  EXPECT_LT(d.spikes, c.off);
  EXPECT_LT(d.lost, c.off);
  EXPECT_LT(d.flipped, c.flipped);
  // The conversion kept the try it measured closest, and says what it measured.
  EXPECT_GT(stats.map_tries, 1);
  EXPECT_GE(stats.map_choice, 0);
  EXPECT_LT(stats.map_choice, stats.map_tries);
  EXPECT_LT(stats.distance.hausdorff, c.hausdorff);
}

TEST(MeshConversionSlow, RealMeshesConvertCloseToTheMesh) {
  // The star-shaped blobby, the hand with its fingers and the bunny with its ears, through the
  // map: within 2 % of the diagonal both ways, under 2 % of either area off the other, and
  // under 1 % of the grid wound against the mesh (the bunny at the layout figures are quoted
  // for, the others a level lower to keep the test quick), with a margin.
  for (const ConversionCase& c : {ConversionCase{"blobby.off", SampleLayout{4, 5, 0}, 0.015, 0.015, 0.0075},
                                  ConversionCase{"hand.off", SampleLayout{4, 5, 0}, 0.015, 0.015, 0.0075},
                                  ConversionCase{"bunny00.off", SampleLayout{4, 6, 0}, 0.015, 0.015, 0.0075}})
    expect_close_conversion(c);
}

TEST(MeshConversionSlow, PressedClawsAndToesConvertCloseToTheMesh) {
  // The dino's claws and toes are pressed hardest of all on the sphere; its model sits at the
  // goals themselves, so it is held to them, with a margin only on the flipped area. It once
  // had a quarter of its grid area flipped and a tenth in spikes.
  expect_close_conversion({"dino.off", SampleLayout{4, 6, 0}, 0.02, 0.02, 0.015});
}

}  // namespace
}  // namespace agim
