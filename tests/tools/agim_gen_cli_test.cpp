// agim-gen on the command line: the sample sequence it writes, its options, and its errors.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/SpikedBall.h"
#include "model/AGIM_Writer.h"
#include "shapes/MeshSampler.h"
#include "shapes/SampleModels.h"

namespace agim {
namespace {

namespace fs = std::filesystem;

const std::string kTool = AGIM_GEN_PATH;

struct ToolRun {
  int code = -1;
  std::string out;  // standard output and standard error together
};

ToolRun run_tool(const std::string& args) {
  ToolRun r;
  const std::string cmd = kTool + " " + args + " 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, got);
  const int status = pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path fresh_dir(const std::string& name) {
  const fs::path dir = fs::path(AGIM_TEST_TMP) / name;
  fs::remove_all(dir);
  return dir;
}

class AgimGenCli : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kTool)) GTEST_FAIL() << "build the agim-gen target first: " << kTool;
  }
};

TEST_F(AgimGenCli, HelpNamesEveryOption) {
  const ToolRun r = run_tool("--help");
  EXPECT_EQ(r.code, 0);
  for (const char* word : {"--out", "--patches", "--storage-level", "--level-spread", "--shapes", "--summary",
                           "--landmarks", "--no-tips", "--threads", "MESH NAME INDEX", "01-sphere.agim"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  // The text is printed as it stands, not through a format string.
  EXPECT_EQ(r.out.find("%%"), std::string::npos);
  EXPECT_NE(r.out.find("over 1 % of the diagonal from the mesh"), std::string::npos);
}

TEST_F(AgimGenCli, WritesTheDefaultSequenceDeterministically) {
  const fs::path a = fresh_dir("gen_default_a"), b = fresh_dir("gen_default_b");
  ASSERT_EQ(run_tool("--no-real-meshes --out " + a.string()).code, 0);
  ASSERT_EQ(run_tool("--no-real-meshes --out " + b.string()).code, 0);
  const char* names[] = {"01-sphere.agim", "02-rounded-cube.agim", "03-ellipsoid.agim",
                         "04-bumpy-sphere.agim", "05-twisted.agim"};
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(names[i]);
    const std::string text = read_text(a / names[i]);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text, read_text(b / names[i]));
    // The file is exactly the writer's text of the library's model.
    AGIM model;
    make_sample_model(kAllSampleShapes[i], SampleLayout{}, model);
    std::string expected, error;
    ASSERT_TRUE(Format_AGIM_Text(model, &expected, &error)) << error;
    EXPECT_EQ(text, expected);
  }
}

TEST_F(AgimGenCli, LayoutAndShapeOptions) {
  const fs::path dir = fresh_dir("gen_options");
  const ToolRun r = run_tool("--patches 1 --storage-level 3 --level-spread 1 --shapes twisted,sphere --out " +
                             dir.string());
  ASSERT_EQ(r.code, 0) << r.out;
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"01-twisted.agim", "02-sphere.agim"}));
  AGIM model;
  make_sample_model(SampleShape::Twisted, SampleLayout{1, 3, 1}, model);
  std::string expected, error;
  ASSERT_TRUE(Format_AGIM_Text(model, &expected, &error)) << error;
  EXPECT_EQ(read_text(dir / "01-twisted.agim"), expected);
}

TEST_F(AgimGenCli, BadOptionsFailWithAClearMessage) {
  const fs::path file = fs::path(AGIM_TEST_TMP) / "gen_not_a_folder";
  { std::ofstream(file) << "x"; }
  struct Case {
    const char* args;
    int code;
    const char* message;
  };
  const std::string under_file = "--out " + (file / "sub").string();
  const Case cases[] = {
      {"", 2, "nothing to do"},
      {"--frobnicate", 2, "unknown argument '--frobnicate'"},
      {"--out", 2, "--out needs a folder"},
      {"--patches 0 --out x", 2, "--patches needs a whole number 1..64, got '0'"},
      {"--patches 2x --out x", 2, "got '2x'"},
      {"--storage-level 11 --out x", 2, "--storage-level needs a whole number 1..10"},
      {"--level-spread -1 --out x", 2, "--level-spread needs"},
      {"--shapes sphere,cube --out x", 2, "unknown shape 'cube'"},
      {"--patches 64 --storage-level 10 --out x", 2, "layout too large"},
      {"--summary", 2, "--summary needs at least one model file"},
      {"--threads -1 --from-mesh m.off --out x", 2, "--threads needs a whole number 0..256, got '-1'"},
      {"--threads", 2, "--threads needs a whole number 0..256, got ''"},
      {"--turn 400 --from-mesh m.off --out x", 2, "--turn needs degrees, -360 to 360, got '400'"},
      {"--from-mesh m.off --flip --out x", 2, "--turn and --flip apply to the --from-mesh after them"},
      {"--align-to m.agim --out x", 2, "--align-to needs meshes to turn"},
      {"--from-mesh m.off --landmarks", 2, "--landmarks needs a landmark file"},
      {"--from-mesh m.off --landmarks l.txt --out x", 2,
       "--landmarks pairs points across meshes: it needs two or more --from-mesh"},
      {"--radial --from-mesh m.off --from-mesh n.off --landmarks l.txt --out x", 2,
       "--landmarks moves points on the spherical map"},
      {under_file.c_str(), 1, "cannot create output folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ToolRun r = run_tool(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
}

TEST_F(AgimGenCli, LandmarksAreHeldAndABadLandmarkFileIsNamedWithItsLine) {
  // Two balls with a bump each, pointing different ways; the bumps' tips are named "horn".
  const fs::path dir = fresh_dir("gen_landmarks");
  fs::create_directories(dir);
  auto write_ball = [&](const char* name, double azimuth) {
    const double a = azimuth * M_PI / 180.0;
    const TriangleSoup m = test::radial_ball(10, 20, [&](double x, double y, double) {
      const double angle = std::acos(std::clamp(x * std::cos(a) + y * std::sin(a), -1.0, 1.0));
      return 1.0 + 0.8 * std::max(0.0, 1.0 - angle / 0.5);
    });
    std::ofstream off(dir / name);
    off << "OFF\n" << m.vertices.size() << " " << m.triangles.size() << " 0\n";
    for (const auto& v : m.vertices) off << v[0] << " " << v[2] << " " << -v[1] << "\n";  // y up
    for (const auto& t : m.triangles) off << "3 " << t[0] << " " << t[1] << " " << t[2] << "\n";
  };
  write_ball("one.off", 0.0);
  write_ball("two.off", 126.0);  // a vertex of the rings at the tip
  std::ofstream(dir / "marks.txt") << "# horn tips\none horn 1.8 0 0\ntwo.off horn -1.058 0 -1.456\n"
                                      "one crown 0\ntwo crown 0\n";
  const std::string meshes = " --patches 1 --storage-level 4 --uniform --from-mesh " +
                             (dir / "one.off").string() + " --from-mesh " + (dir / "two.off").string() +
                             " --out " + (dir / "out").string();
  const ToolRun r = run_tool("--landmarks " + (dir / "marks.txt").string() + meshes);
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("marks.txt: 2 landmarks: crown (2 meshes) horn (2 meshes)"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("one: map warped to 2 landmarks"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("two: map warped to 2 landmarks"), std::string::npos) << r.out;
  // The balls' bumps are too low to be tips; their tips are looked for unless --no-tips.
  EXPECT_NE(r.out.find("two: 0 tips, 0 matched to one's"), std::string::npos) << r.out;
  const ToolRun no_tips = run_tool("--no-tips --landmarks " + (dir / "marks.txt").string() + meshes);
  ASSERT_EQ(no_tips.code, 0) << no_tips.out;
  EXPECT_EQ(no_tips.out.find(" tips"), std::string::npos) << no_tips.out;
  EXPECT_NE(no_tips.out.find("two: map warped to 2 landmarks"), std::string::npos) << no_tips.out;

  // A bad line stops the run before anything is converted, naming the file and line.
  std::ofstream(dir / "bad.txt") << "one horn 0\n\ntwo horn 100000\n";
  const ToolRun bad = run_tool("--landmarks " + (dir / "bad.txt").string() + meshes);
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.out.find((dir / "bad.txt").string() + ":3: vertex 100000 is out of range: "),
            std::string::npos)
      << bad.out;
  EXPECT_EQ(bad.out.find("map warped"), std::string::npos) << bad.out;
  const ToolRun missing = run_tool("--landmarks " + (dir / "none.txt").string() + meshes);
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.out.find("none.txt: cannot open the landmark file"), std::string::npos) << missing.out;
}

TEST_F(AgimGenCli, SummaryDescribesEachModel) {
  const fs::path dir = fresh_dir("gen_summary");
  ASSERT_EQ(run_tool("--no-real-meshes --shapes sphere,ellipsoid --out " + dir.string()).code, 0);
  const ToolRun r =
      run_tool("--summary " + (dir / "01-sphere.agim").string() + " " + (dir / "02-ellipsoid.agim").string());
  EXPECT_EQ(r.code, 0) << r.out;
  // The default layout's levels, zipper sides and box, counted here from the library's model.
  AGIM model;
  make_sample_model(SampleShape::Sphere, SampleLayout{}, model);
  std::map<int, int> levels;
  int zipper_sides = 0;
  for (const AGIM_element& e : model.elements) {
    ++levels[e.level];
    for (int s = 0; s < 4; ++s)
      zipper_sides += model.elements[static_cast<std::size_t>(e.neighbour[s])].level > e.level;
  }
  std::string histogram = "current levels:";
  for (const auto& [level, count] : levels) {
    histogram += ' ';
    histogram += std::to_string(level);
    histogram += ": ";
    histogram += std::to_string(count);
  }
  for (const std::string& expect :
       {std::string("01-sphere.agim"), std::string("02-ellipsoid.agim"), std::string("patches:        24"),
        std::string("5 (17 x 17 samples) x 24"), histogram, "zipper sides:   " + std::to_string(zipper_sides),
        std::string("bounding box:   x -0.852744 .. 1.14726"), std::string("facing:         ")})
    EXPECT_NE(r.out.find(expect), std::string::npos) << expect << "\n" << r.out;
  // A file the reader rejects: its reason, and failure, while the good file is still summarised.
  const fs::path bad = dir / "bad.agim";
  std::ofstream(bad) << "1\n0 1 1 0 0 0 0\n";
  const ToolRun b = run_tool("--summary " + bad.string() + " " + (dir / "01-sphere.agim").string());
  EXPECT_EQ(b.code, 1);
  EXPECT_NE(b.out.find(bad.string()), std::string::npos) << b.out;
  EXPECT_NE(b.out.find("patches:        24"), std::string::npos) << b.out;
}

TEST_F(AgimGenCli, ConvertsMeshesAndRejectsBadOnes) {
  // A closed octahedron and an open one (a face missing), written as OFF files.
  const fs::path dir = fresh_dir("gen_meshes");
  fs::create_directories(dir);
  const std::string verts = "6 8 0\n1 0 0\n-1 0 0\n0 1 0\n0 -1 0\n0 0 1\n0 0 -1\n";
  const std::string faces = "3 0 2 4\n3 2 1 4\n3 1 3 4\n3 3 0 4\n3 2 0 5\n3 1 2 5\n3 3 1 5\n3 0 3 5\n";
  std::ofstream(dir / "octa.off") << "OFF\n" << verts << faces;
  std::ofstream(dir / "open.off") << "OFF\n6 7 0\n" << verts.substr(6) << faces.substr(0, faces.size() - 8);
  const fs::path out = dir / "out";
  const ToolRun r = run_tool("--patches 1 --storage-level 3 --uniform --from-mesh " +
                             (dir / "octa.off").string() + " --out " + out.string());
  ASSERT_EQ(r.code, 0) << r.out;
  AGIM expected;
  std::string error;
  ASSERT_TRUE(
      make_mesh_model_from_file((dir / "octa.off").string().c_str(), SampleLayout{1, 3, 3}, expected, &error))
      << error;
  std::string text;
  ASSERT_TRUE(Format_AGIM_Text(expected, &text, &error)) << error;
  EXPECT_EQ(read_text(out / "01-octa.agim"), text);

  // Without --uniform each patch gets the storage level its surface needs, at most the cap;
  // two meshes of one run share them.
  const fs::path levels = dir / "levels";
  const ToolRun per_patch =
      run_tool("--patches 1 --storage-level 4 --from-mesh " + (dir / "octa.off").string() + " --from-mesh " +
               (dir / "octa.off").string() + " --out " + levels.string());
  ASSERT_EQ(per_patch.code, 0) << per_patch.out;
  EXPECT_NE(per_patch.out.find("storage levels"), std::string::npos) << per_patch.out;
  AGIM first, second;
  ASSERT_TRUE(first.Read_AGIM_File((levels / "01-octa.agim").string().c_str())) << first.load_error;
  ASSERT_TRUE(second.Read_AGIM_File((levels / "02-octa.agim").string().c_str())) << second.load_error;
  for (int id = 0; id < first.element_count; ++id) {
    EXPECT_LE(first.elements[static_cast<std::size_t>(id)].max_level, 4);
    EXPECT_EQ(first.elements[static_cast<std::size_t>(id)].max_level,
              second.elements[static_cast<std::size_t>(id)].max_level);
  }

  // Two meshes of one run: the second is turned to face as the first, and says by how much.
  EXPECT_NE(per_patch.out.find("octa: turned 0.0 degrees; the meshes after it are turned to face as it does"),
            std::string::npos)
      << per_patch.out;
  EXPECT_NE(per_patch.out.find("about the up axis to face as octa (shape distance"), std::string::npos)
      << per_patch.out;

  const ToolRun open = run_tool("--from-mesh " + (dir / "open.off").string() + " --out " + out.string());
  EXPECT_EQ(open.code, 1);
  EXPECT_NE(open.out.find((dir / "open.off").string() + ": "), std::string::npos) << open.out;
  EXPECT_NE(open.out.find("not one closed genus-0 surface: not closed"), std::string::npos) << open.out;
  const ToolRun missing = run_tool("--from-mesh " + (dir / "none.off").string() + " --out " + out.string());
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.out.find("none.off: cannot read mesh"), std::string::npos) << missing.out;

  // A header claiming two billion vertices is refused from its size, not by a failed
  // allocation; bytes a terminal would act on reach the console escaped; nothing is written.
  std::ofstream(dir / "huge.ply") << "ply\nformat ascii 1.0\nelement vertex 2000000000\nproperty float x\n"
                                     "property float y\nproperty float z\nelement face 1\n"
                                     "property list uchar int vertex_indices\nend_header\n0 0 0\n";
  std::ofstream(dir / "junk.obj") << "v 0 0 0\nv 1 \x1b[31mred 0\n";
  const fs::path none = dir / "none";
  for (const auto& [file, words] :
       {std::pair<std::string, std::string>{"huge.ply",
                                            "huge.ply:3: element 'vertex' count 2000000000 needs at least"},
        {"junk.obj", "junk.obj:2: vertex 2: expected three numbers after 'v', found '\\x1B[31mred'"}}) {
    const ToolRun bad = run_tool("--from-mesh " + (dir / file).string() + " --out " + none.string());
    EXPECT_EQ(bad.code, 1) << bad.out;
    EXPECT_NE(bad.out.find(words), std::string::npos) << bad.out;
    EXPECT_EQ(bad.out.find('\x1b'), std::string::npos) << bad.out;
  }
  EXPECT_TRUE(fs::is_empty(none));
}

// Tests that convert the real meshes of the default sequence: release build only.
using AgimGenCliSlow = AgimGenCli;

TEST_F(AgimGenCliSlow, DefaultSequenceTakesRealMeshesWhenInstalled) {
  if (!fs::exists("/usr/share/doc/libcgal-dev/data.tar.gz")) GTEST_SKIP() << "CGAL sample data absent";
  const fs::path dir = fresh_dir("gen_real");
  const ToolRun r = run_tool("--patches 1 --storage-level 3 --out " + dir.string());
  ASSERT_EQ(r.code, 0) << r.out;
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"01-sphere.agim", "02-bunny.agim", "03-blobby.agim",
                                             "04-rounded-cube.agim", "05-ellipsoid.agim",
                                             "06-bumpy-sphere.agim", "07-twisted.agim"}));
  AGIM bunny;
  ASSERT_TRUE(bunny.Read_AGIM_File((dir / "02-bunny.agim").string().c_str())) << bunny.load_error;
  EXPECT_EQ(bunny.element_count, 6);
}

TEST_F(AgimGenCliSlow, UnderAMemoryLimitAConversionFailsWithOneClearError) {
  // 800 MB of address space: the scorpion's storage levels by error need more (its legs go to
  // level 10). The conversion stops with one line naming the mesh, and writes no model. (The
  // sanitised build, which leaves slow tests out, reserves far more address space than this.)
  const fs::path out = fresh_dir("gen_memory");
  const std::string mesh = std::string(AGIM_TEST_DATA) + "/scorpion.off";
  ToolRun r;
  const std::string cmd =
      "(ulimit -v 800000; " + kTool + " --up z --from-mesh " + mesh + " --out " + out.string() + ") 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buf[4096];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, got);
  const int status = pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("agim-gen: " + mesh + ": not enough memory to convert the mesh (6000 triangles)"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(fs::exists(out / "01-scorpion.agim"));
}

// A sphere of 12 k^2 triangles: each face of a cube cut into k x k squares of two triangles, every
// vertex pushed onto the unit sphere, written as OFF with each triangle facing out.
void write_cube_sphere(const fs::path& path, int k) {
  std::map<std::array<int, 3>, int> index;  // a vertex by its place on the cube, in steps of 1/(2k)
  std::vector<std::array<double, 3>> vertices;
  std::vector<std::array<int, 3>> triangles;
  auto vertex = [&](const std::array<double, 3>& p) {
    const std::array<int, 3> key{static_cast<int>(std::lround(p[0] * 2 * k)),
                                 static_cast<int>(std::lround(p[1] * 2 * k)),
                                 static_cast<int>(std::lround(p[2] * 2 * k))};
    const auto [at, fresh] = index.emplace(key, static_cast<int>(vertices.size()));
    if (fresh) {
      const double n = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
      vertices.push_back({p[0] / n, p[1] / n, p[2] / n});
    }
    return at->second;
  };
  for (int a = 0; a < 3; ++a)
    for (int s = -1; s <= 1; s += 2) {
      // Along the face: axes b and c after a, so that b x c points along +a.
      const int b = (a + 1) % 3, c = (a + 2) % 3;
      std::vector<int> grid(static_cast<std::size_t>((k + 1) * (k + 1)));
      for (int i = 0; i <= k; ++i)
        for (int j = 0; j <= k; ++j) {
          std::array<double, 3> p{};
          p[a] = 0.5 * s;
          p[b] = -0.5 + static_cast<double>(i) / k;
          p[c] = -0.5 + static_cast<double>(j) / k;
          grid[static_cast<std::size_t>(i * (k + 1) + j)] = vertex(p);
        }
      for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) {
          const int q0 = grid[static_cast<std::size_t>(i * (k + 1) + j)];
          const int q1 = grid[static_cast<std::size_t>((i + 1) * (k + 1) + j)];
          const int q2 = grid[static_cast<std::size_t>((i + 1) * (k + 1) + j + 1)];
          const int q3 = grid[static_cast<std::size_t>(i * (k + 1) + j + 1)];
          if (s > 0) {
            triangles.push_back({q0, q1, q2});
            triangles.push_back({q0, q2, q3});
          } else {
            triangles.push_back({q0, q2, q1});
            triangles.push_back({q0, q3, q2});
          }
        }
    }
  std::FILE* out = std::fopen(path.string().c_str(), "w");
  ASSERT_NE(out, nullptr) << path;
  std::fprintf(out, "OFF\n%zu %zu 0\n", vertices.size(), triangles.size());
  for (const auto& v : vertices) std::fprintf(out, "%.9g %.9g %.9g\n", v[0], v[1], v[2]);
  for (const auto& t : triangles) std::fprintf(out, "3 %d %d %d\n", t[0], t[1], t[2]);
  ASSERT_EQ(std::fclose(out), 0) << path;
}

// The figure the conversion prints after `name`, e.g. "hausdorff 0.40 %".
double printed_figure(const std::string& out, const std::string& name) {
  const std::size_t at = out.find(name + " ");
  if (at == std::string::npos) return -1.0;
  return std::strtod(out.c_str() + at + name.size() + 1, nullptr);
}

TEST_F(AgimGenCliSlow, AMillionFaceMeshConvertsWithinAGigabyte) {
  // 12 x 289^2 = 1,002,252 triangles, converted at default options. The peak is the largest
  // resident size of the processes this test has waited for: agim-gen's (the test runs in a
  // process of its own). The time is printed, not held: a loaded machine may take longer.
  const fs::path dir = fresh_dir("gen_million");
  fs::create_directories(dir);
  const fs::path mesh = dir / "sphere.off";
  write_cube_sphere(mesh, 289);
  ASSERT_FALSE(HasFatalFailure());
  const auto start = std::chrono::steady_clock::now();
  const ToolRun r = run_tool("--from-mesh " + mesh.string() + " --out " + (dir / "out").string());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage used{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &used), 0);
  const double peak_bytes = 1024.0 * static_cast<double>(used.ru_maxrss);
  std::printf("a million faces: %.1f s wall, peak %.0f MiB\n", seconds, peak_bytes / (1024.0 * 1024.0));
  RecordProperty("seconds", std::to_string(seconds));
  RecordProperty("peak_bytes", std::to_string(peak_bytes));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("1002252 triangles"), std::string::npos) << r.out;
  EXPECT_LT(peak_bytes, 1e9) << r.out;
  // The conversion's own figures: a sphere is held closely and nothing folds.
  EXPECT_GE(printed_figure(r.out, "hausdorff"), 0.0) << r.out;
  EXPECT_LE(printed_figure(r.out, "hausdorff"), 0.5) << r.out;
  EXPECT_EQ(printed_figure(r.out, "lost"), 0.0) << r.out;
  EXPECT_LE(printed_figure(r.out, "flipped"), 0.1) << r.out;
  AGIM model;
  ASSERT_TRUE(model.Read_AGIM_File((dir / "out" / "01-sphere.agim").string().c_str())) << model.load_error;
  EXPECT_EQ(model.element_count, 24);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace agim
