// agim-gen: writes a sequence of sample model files sharing one cube-sphere layout, and prints
// summaries of model files.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "model/AGIM.h"
#include "model/AGIM_Writer.h"
#include "model/Log.h"
#include "model/ModelSummary.h"
#include "model/OutputFile.h"
#include "model/PrintableText.h"
#include "shapes/MeshAlign.h"
#include "shapes/MeshEvaluate.h"
#include "shapes/MeshLandmarks.h"
#include "shapes/MeshSampler.h"
#include "shapes/MeshTips.h"
#include "shapes/SampleModels.h"

namespace {

// Printed whole by --help. The ranges it states for --patches (1..64), --storage-level (1..10),
// --threads (0..256) and --turn (-360 to 360) are the bounds main checks, with parse_int or
// strtod, when it reads those options.
constexpr const char* kUsage =
    "Usage:\n"
    "  agim-gen --out DIR [--patches K] [--storage-level L] [--level-spread S] [--shapes LIST]\n"
    "           [[--turn DEG] [--flip] --from-mesh FILE]... [--align-to MODEL] [--landmarks FILE]\n"
    "           [--no-tips] [--no-real-meshes] [--threads N]\n"
    "  agim-gen --summary FILE...\n"
    "  agim-gen [--turn DEG] [--flip] --evaluate MESH MODEL [--up x|y|z] [--threads N]\n"
    "  agim-gen --help\n"
    "\n"
    "Writes a sequence of model files into DIR (created when missing), one per shape, named\n"
    "NN-shape.agim in sequence order (01-sphere.agim, 02-rounded-cube.agim, ...). Every model\n"
    "has the same closed cube-sphere layout: 6 faces of K x K patches, all stored at level L,\n"
    "current levels spread over L-S .. L (never below 1), so the models morph into one another\n"
    "and neighbouring patches differ by up to S levels. Output is the same on every run.\n"
    "\n"
    "Meshes (OFF, OBJ, PLY, STL) that are one closed, manifold, connected surface of genus 0\n"
    "convert with the same layout: the mesh is stood on its up axis (--up, default y; it\n"
    "becomes z, the turntable axis), its largest horizontal extent laid along x, mapped onto\n"
    "the sphere coarse to fine with little stretch, and sampled where the ray from the sphere's\n"
    "centre through each sample direction crosses the map (several maps of the mesh simplified\n"
    "to 5,000 vertices, relaxed with other balances of stretch and shape, side by side; the one\n"
    "whose samples lie closest to the simplified mesh is taken on to the whole mesh); it is\n"
    "scaled to radius 1 on the turntable centre. Each patch's storage level is chosen by\n"
    "error, from 3 up to --storage-level (default 10 for meshes): raised while the samples of\n"
    "the next level, or a mesh vertex the map puts in the patch, lie farther than --max-error\n"
    "from the surface the patch draws (a distance in space), or while more than 0.5 % of the\n"
    "patch's area faces against the mesh and the next level folds at most 4/5 as much;\n"
    "neighbours at most 4 levels apart. Meshes converted in one run share the finest level\n"
    "each patch needs, so they morph into one another;\n"
    "with --shapes, --uniform or --max-error 0 every patch is stored at --storage-level.\n"
    "Meshes converted in one run face the same way: every mesh after the first is turned about\n"
    "the up axis to the turn that brings it closest to the first (with --align-to, every mesh\n"
    "to that model), and the turn is printed. Closest by shape distance: 1,500 points spread\n"
    "over each surface by area, each set centred, its heights scaled to a root mean square of\n"
    "1 and its horizontal spread to a root mean square distance of 1 from the up axis (so a\n"
    "tall shape and a long one compare by their outlines), the mean distance from a point to\n"
    "the nearest point of the other set, both ways; turns\n"
    "tried every 10 degrees, the three best refined by closest-point iterations about the up\n"
    "axis. A mesh is mirrored only with --flip.\n"
    "With --landmarks, points named alike on several meshes (nose to nose, tail to tail) land\n"
    "at the same sample address in every model: each mesh's spherical map is carried along a\n"
    "smooth flow on the sphere that moves each landmark to the mean of its directions from the\n"
    "meshes' middles, every step checked to leave no triangle of the map folded.\n"
    "Without --no-tips, the meshes' tips (nose, tail, horns: the most pronounced local maxima of\n"
    "the average geodesic distance over each surface) are matched as landmarks too: each mesh\n"
    "after the first (with --align-to, every mesh) pairs its tips with the first mesh's (the\n"
    "model's) by their places in their bounding boxes and their prominence (the pairing of\n"
    "least total cost, none 0.4 of a box side or more apart); feet on the ground and tips near\n"
    "a landmark of --landmarks are left out. The matched tips are printed per mesh.\n"
    "Their current levels are the coarsest that keep each patch within --max-error of its\n"
    "samples with at most 0.5 % of its area facing against the mesh, neighbours at most 4\n"
    "levels apart. Without --shapes and\n"
    "--from-mesh, the default sequence is sphere, bunny, blobby, rounded-cube, ellipsoid,\n"
    "bumpy-sphere, twisted;\n"
    "bunny and blobby come from the CGAL sample data in\n"
    "/usr/share/doc/libcgal-dev/data.tar.gz (package libcgal-demo), extracted to a temporary\n"
    "folder, and are left out when that file is absent.\n"
    "\n"
    "Options:\n"
    "  --out DIR            folder to write the model files into\n"
    "  --patches K          patches along each cube face edge, 1..64 (default 2: 24 patches)\n"
    "  --storage-level L    storage level of every patch, 1..10 (default 5: 17 x 17 samples);\n"
    "                       for meshes, the highest level a patch may get (default 10)\n"
    "  --uniform            store every patch of a mesh at --storage-level\n"
    "  --level-spread S     spread of current levels below L, 0 or more (default 3)\n"
    "  --shapes LIST        comma-separated shapes in sequence order (default: all of\n"
    "                       sphere,rounded-cube,ellipsoid,bumpy-sphere,twisted)\n"
    "  --from-mesh FILE     convert a closed mesh, after the --shapes models; repeatable\n"
    "  --no-real-meshes     leave bunny and blobby out of the default sequence\n"
    "  --align-to MODEL     turn every mesh to face as the model in file MODEL faces\n"
    "  --turn DEG           turn the next --from-mesh by DEG degrees about the up axis\n"
    "                       (counter-clockwise seen from above) instead of choosing its turn\n"
    "  --flip               mirror the next --from-mesh across a vertical plane (its turn is\n"
    "                       then chosen for the mirrored mesh, unless --turn is given too)\n"
    "  --landmarks FILE     landmarks to match across the meshes, one a line:\n"
    "                         MESH NAME INDEX     vertex INDEX (from 0) of mesh file MESH\n"
    "                         MESH NAME X Y Z     the surface point nearest (X, Y, Z)\n"
    "                       MESH as given to --from-mesh, or its file name with or without\n"
    "                       its extension; NAME pairs the landmarks; '#' starts a comment\n"
    "  --no-tips            do not match the meshes' tips (nose, tail, feet) as landmarks\n"
    "  --up x|y|z           the meshes' up axis (default y)\n"
    "  --radial             sample meshes by the farthest hit of rays from their centroid\n"
    "                       instead (for meshes star-shaped from their centroid)\n"
    "  --max-error E        meshes' level bound, a fraction of the box diagonal (default 0.004;\n"
    "                       0: every patch stored and drawn at --storage-level)\n"
    "  --evaluate MESH MODEL  print the distances between a mesh and a model converted from it\n"
    "                       (fractions of the mesh's box diagonal, both ways; spikes: model area\n"
    "                       over 1 % of the diagonal from the mesh; lost: mesh area over 1 % from\n"
    "                       the model; flipped: model area facing against the mesh, see below)\n"
    "  --threads N          threads each conversion (and --evaluate) works on, 0..256 (default 0:\n"
    "                       one per core; 1: all on the main thread, for running several\n"
    "                       agim-gen side by side); the models and figures are the same for any N\n"
    "  --summary FILE...    read each model file and print its patches, level histogram,\n"
    "                       zipper sides, bounding box and facing (the direction of its long\n"
    "                       horizontal axis, toward the heavier end, in degrees from +x)\n"
    "  --help               this text\n"
    "\n"
    "How --evaluate measures: the model is its patches at their current levels, each grid\n"
    "cell split into two triangles along the diagonal the strips use, (r,c)-(r+s,c+s); both\n"
    "surfaces are measured at points spaced at most 1/200 of the diagonal apart (centroids of\n"
    "an even split of each triangle), each standing for its share of the area, against the\n"
    "nearest point of the other surface. Flipped is the share of the model's area whose\n"
    "triangle normal (row step x column step) makes more than 90 degrees with the mesh's\n"
    "outward surface normal at the nearest point: the triangle's normal inside a triangle,\n"
    "the sum of the two unit normals on an edge, the angle-weighted sum at a vertex.\n";

// Triangles the default sequence's meshes are simplified to before mapping.
constexpr int kDefaultSequenceTriangles = 12000;

// CGAL's sample data and the meshes the default sequence takes from it, with their names.
constexpr const char* kCgalData = "/usr/share/doc/libcgal-dev/data.tar.gz";
// The member path is given to tar as written and also joined onto the extraction folder, so each
// extracted mesh is read from dir/member.
struct RealMesh {
  const char* member;  // path inside the archive
  const char* name;    // name in the sequence
};
// The meshes join the default sequence in this order, straight after the sphere.
constexpr RealMesh kRealMeshes[] = {{"data/meshes/bunny00.off", "bunny"},
                                    {"data/meshes/blobby.off", "blobby"}};

// One model of the sequence: a shape, or a mesh file with the name its model file gets.
struct Item {
  // When true, mesh_path is read and converted; when false, shape is generated and mesh_path stays
  // empty.
  bool is_mesh = false;
  agim::SampleShape shape = agim::SampleShape::Sphere;
  std::string mesh_path;
  // Goes after the NN- sequence number in the output file name and heads the printed lines. For
  // --from-mesh it is the file's stem, so two meshes with the same stem write files that differ
  // only in their number.
  std::string name;
  // Optional items are also skipped when landmarks and tips are read.
  bool optional = false;  // an automatic real mesh: a failure leaves it out with a note
};

// How a mesh of the sequence is turned.
struct Placement {
  agim::MeshTurn turn;                        // turn and mirror
  // When set, the alignment pass keeps turn.degrees and only prints the shape distance to the
  // reference.
  bool hand_turn = false;                     // the turn was given (--turn), not chosen
  // Filled after the landmark file is resolved and tips are matched; drop_tip later erases tip
  // entries from it by tip number.
  std::vector<agim::MeshLandmark> landmarks;  // from --landmarks
};

// A --turn or --flip waiting for the --from-mesh it applies to.
struct PendingTurn {
  // Only --turn sets this. --flip sets turn.mirror alone, so a flipped mesh without --turn still
  // has its degrees chosen, for the mirrored mesh.
  bool turn_given = false;
  agim::MeshTurn turn;
  // main rejects a run that ends with a turn still waiting, because no --from-mesh follows to take
  // it.
  bool any() const { return turn_given || turn.mirror; }
};

// A temporary folder removed with everything in it when the object goes.
class TempDir {
 public:
  // On any failure path_ stays empty, and the destructor then removes nothing.
  TempDir() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    // Falls back to /tmp when the system temporary folder cannot be found.
    if (ec) base = "/tmp";
    std::string pattern = (base / "agim-gen-XXXXXX").string();
    // mkdtemp replaces the six X's in place, which is why the pattern is a writable std::string.
    // path_ is set only when the folder was made.
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    // Errors go into ec, so the destructor never throws while removing the folder and the meshes
    // extracted into it.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  // Copies are disabled so that no two objects remove the same folder; main keeps its one TempDir
  // in a std::optional.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }  // empty when it could not be made

 private:
  std::string path_;
};

// Extracts the real meshes from CGAL's sample data into `dir`; false (with a note on stderr)
// when tar fails.
bool extract_real_meshes(const std::string& dir) {
  // tar runs in a child process through execvp, not a shell, so the archive and folder paths reach
  // it as separate arguments with no quoting.
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // Only the listed members are extracted, into dir through -C.
    std::vector<const char*> args = {"tar", "-xzf", kCgalData, "-C", dir.c_str()};
    for (const RealMesh& m : kRealMeshes) args.push_back(m.member);
    // execvp needs the argument array to end in a null pointer.
    args.push_back(nullptr);
    execvp("tar", const_cast<char* const*>(args.data()));
    // A child whose tar cannot start exits 127, so the parent sees a failure. _exit skips the
    // atexit handlers and the stdio buffers the child copied from the parent.
    _exit(127);
  }
  int status = 0;
  // A failed wait, a tar killed by a signal, or any non-zero exit status all count as failure. The
  // note is printed here, so the caller only has to skip the meshes.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "agim-gen: note: could not extract meshes from %s; leaving them out\n", kCgalData);
    return false;
  }
  return true;
}

// One error line on standard error, with the tool's name; bytes from files and the command
// line that a terminal would act on are shown escaped.
void print_error(const std::string& message) {
  std::fprintf(stderr, "agim-gen: %s\n", agim::Printable_Text(message).c_str());
}

// Adds a hint to --help and returns 2, the exit status main gives for command-line mistakes;
// failures while working return 1.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "agim-gen: %s\nTry 'agim-gen --help'.\n", agim::Printable_Text(message).c_str());
  return 2;
}

// Parses a whole decimal int in [lo, hi]; false otherwise.
bool parse_int(const char* text, int lo, int hi, int* value) {
  const char* end = text + std::strlen(text);
  int v = 0;
  // from_chars accepts no leading space or plus sign, and it reports values outside int as an
  // error. Checking res.ptr against end also rejects trailing text, so "5x" and " 5" both fail.
  const auto res = std::from_chars(text, end, v);
  if (res.ec != std::errc() || res.ptr != end || v < lo || v > hi) return false;
  *value = v;
  return true;
}

// Splits "a,b,c" into shapes; false with *bad set to the first unknown name.
bool parse_shapes(const std::string& list, std::vector<agim::SampleShape>* shapes, std::string* bad) {
  std::size_t start = 0;
  while (true) {
    // Each name runs from start up to the next comma, or to the end when there is none. For
    // example "sphere,twisted" finds the comma at 6 and reads "sphere", then restarts at 7, finds
    // no comma and reads "twisted".
    const std::size_t comma = list.find(',', start);
    const std::string name =
        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    agim::SampleShape s{};
    // Stops at the first unknown name; main exits on false, so the shapes already pushed are never
    // used.
    if (!agim::sample_shape_from_name(name.c_str(), &s)) {
      *bad = name;
      return false;
    }
    // Names are appended in order and duplicates are kept, so a shape listed twice gives two
    // models, and a second --shapes option appends to the same list.
    shapes->push_back(s);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// Prints a one-screen summary of one model file; false when the reader rejects it.
bool summarise(const char* path) {
  // Each file gets a fresh model, so nothing from an earlier file given to --summary carries over.
  AGIM model;
  if (!model.Read_AGIM_File(path)) return false;  // the reason went to the log (see main)
  std::fputs(agim::Model_Summary(model, path).c_str(), stdout);
  std::fputs(agim::model_facing_line(model).c_str(), stdout);
  return true;
}

// Prints the distances between a mesh and a model; 0 when both read.
int evaluate(const std::string& mesh_path, const std::string& model_path, agim::UpAxis up,
             const agim::MeshTurn& turn, int threads) {
  agim::TriangleSoup soup;
  std::string error;
  if (!agim::read_triangle_mesh(mesh_path.c_str(), &soup, &error)) {
    print_error(error);
    return 1;
  }
  // The mirror is applied to the mesh itself, before its frame is built, while the turn is applied
  // to the frame afterwards. A --flip or --turn given before --evaluate is still pending here and
  // takes effect.
  if (turn.mirror) soup = agim::mirrored_mesh(soup, up);
  AGIM model;
  if (!model.Read_AGIM_File(model_path.c_str())) {
    // load_error may be empty, in which case a message is built from the path.
    print_error(model.load_error.empty() ? model_path + ": cannot read model" : model.load_error);
    return 1;
  }
  agim::MeshModelDistance d;
  std::vector<std::array<int, 3>> triangles;
  // Fills the indexed triangle list that both the frame and the distance measure use; a mesh that
  // fails the check is not measured.
  if (!agim::check_sphere_topology(soup, &triangles, &error)) {
    print_error(mesh_path + ": " + error);
    return 1;
  }
  agim::MeshFrame frame = agim::mesh_frame(soup, triangles, up);
  // The frame is turned by the given degrees, so the mesh is measured in the placement that the
  // same --turn gives it.
  agim::turn_frame(&frame, turn.degrees);
  if (!agim::evaluate_mesh_model(soup, triangles, frame, model, &d, &error, agim::kMeasureSpacing, threads)) {
    print_error(model_path + ": " + error);
    return 1;
  }
  std::printf("%s against %s (fractions of the mesh's box diagonal)\n", model_path.c_str(),
              mesh_path.c_str());
  std::printf("  model to mesh: max %.4f  rms %.4f\n", d.model_to_mesh_max, d.model_to_mesh_rms);
  std::printf("  mesh to model: max %.4f  rms %.4f\n", d.mesh_to_model_max, d.mesh_to_model_rms);
  // The fractions are scaled by 100 to print as percentages.
  std::printf("  hausdorff %.2f %%  spikes %.2f %%  lost %.2f %%  flipped %.2f %%\n", 100.0 * d.hausdorff,
              100.0 * d.spikes, 100.0 * d.lost, 100.0 * d.flipped);
  return 0;
}

}  // namespace

// All arguments are parsed first. Then one mode runs: --summary, --evaluate, or writing the
// sequence. Writing goes through placing the items, turning the meshes, landmarks and tips, an
// optional first conversion pass that sets shared storage levels, and then one conversion and one
// file per item.
int main(int argc, char** argv) {
  // SIGINT and SIGTERM remove the model file being written, say so, and exit 130 or 143.
  agim::Remove_Unfinished_Files_On_Interrupt("agim-gen");
  // The library's error lines (a rejected model file) are printed once, with the tool's name.
  const agim::ScopedLogSink log([](agim::LogLevel level, std::string_view line) {
    // Error lines go to stderr with the tool's prefix; lines of other levels go to stdout without
    // it. Each line is flushed as soon as it is written.
    std::FILE* stream = level == agim::LogLevel::Error ? stderr : stdout;
    const std::string text = agim::Printable_Text(line);
    std::fprintf(stream, "%s%s\n", level == agim::LogLevel::Error ? "agim-gen: " : "", text.c_str());
    std::fflush(stream);
  });
  agim::SampleLayout layout;
  std::vector<agim::SampleShape> shapes;
  std::string out_dir;
  std::vector<std::string> summary_files;
  bool summary = false;
  bool real_meshes = true;
  std::vector<std::string> mesh_files;
  agim::MeshConversionOptions mesh_options;
  // Remembered so that per-patch storage keeps a --storage-level the user gave as its cap, instead
  // of using kMaxMeshStorageLevel.
  bool storage_level_given = false;
  bool uniform = false;
  std::string evaluate_mesh, evaluate_model;
  std::string align_to;
  std::string landmarks_file;
  bool tips = true;
  PendingTurn pending;
  // Runs in step with mesh_files: entry m holds the --turn and --flip that came before the m-th
  // --from-mesh.
  std::vector<PendingTurn> mesh_turns;  // per --from-mesh

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Returns the next argument as this option's value and moves i past it. Returns null when the
    // option is the last argument. The name passed in is not used.
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)what;
      return argv[++i];
    };
    // Checked before the --summary branch, so --help is honoured even among summary files.
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (summary) {
      summary_files.push_back(arg);
    } else if (arg == "--evaluate") {
      // --evaluate takes two values, so fewer than two remaining arguments is a usage error.
      if (i + 2 >= argc) return usage_error("--evaluate needs a mesh file and a model file");
      evaluate_mesh = argv[++i];
      evaluate_model = argv[++i];
    } else if (arg == "--summary") {
      summary = true;
    } else if (arg == "--out") {
      const char* v = value("DIR");
      // An empty value is rejected as well as a missing one.
      if (!v || !*v) return usage_error("--out needs a folder");
      out_dir = v;
    } else if (arg == "--patches") {
      const char* v = value("K");
      if (!v || !parse_int(v, 1, 64, &layout.patches_per_edge))
        return usage_error("--patches needs a whole number 1..64, got '" + std::string(v ? v : "") + "'");
    } else if (arg == "--storage-level") {
      const char* v = value("L");
      // Marked as given before the value is checked; an invalid value ends the run in any case.
      storage_level_given = true;
      if (!v || !parse_int(v, 1, 10, &layout.storage_level))
        return usage_error("--storage-level needs a whole number 1..10, got '" + std::string(v ? v : "") +
                           "'");
    } else if (arg == "--level-spread") {
      const char* v = value("S");
      if (!v || !parse_int(v, 0, 100, &layout.level_spread))
        return usage_error("--level-spread needs a whole number 0..100, got '" + std::string(v ? v : "") +
                           "'");
    } else if (arg == "--from-mesh") {
      const char* v = value("FILE");
      if (!v || !*v) return usage_error("--from-mesh needs a mesh file");
      mesh_files.push_back(v);
      // The pending turn is bound to this mesh and then cleared, so each --turn or --flip applies
      // only to the next --from-mesh.
      mesh_turns.push_back(pending);
      pending = PendingTurn{};
    } else if (arg == "--turn") {
      const char* v = value("DEG");
      char* end = nullptr;
      const double d = v ? std::strtod(v, &end) : 0.0;
      // end == v rejects text with no number and *end rejects trailing text. The negated range
      // test also rejects NaN, because every comparison with NaN is false.
      if (!v || end == v || *end != '\0' || !(d >= -360.0 && d <= 360.0))
        return usage_error("--turn needs degrees, -360 to 360, got '" + std::string(v ? v : "") + "'");
      pending.turn_given = true;
      pending.turn.degrees = d;
    } else if (arg == "--flip") {
      // --flip alone leaves turn_given false, so the degrees for this mesh are still chosen by
      // alignment.
      pending.turn.mirror = true;
    } else if (arg == "--align-to") {
      const char* v = value("MODEL");
      if (!v || !*v) return usage_error("--align-to needs a model file");
      align_to = v;
    } else if (arg == "--no-tips") {
      tips = false;
    } else if (arg == "--landmarks") {
      const char* v = value("FILE");
      if (!v || !*v) return usage_error("--landmarks needs a landmark file");
      landmarks_file = v;
    } else if (arg == "--radial") {
      mesh_options.sampling = agim::MeshSampling::Radial;
    } else if (arg == "--up") {
      const char* v = value("AXIS");
      if (!v || !agim::up_axis_from_name(v, &mesh_options.up))
        return usage_error("--up needs x, y or z, got '" + std::string(v ? v : "") + "'");
    } else if (arg == "--max-error") {
      const char* v = value("E");
      char* end = nullptr;
      const double e = v ? std::strtod(v, &end) : 0.0;
      // The negated test rejects NaN as well as negatives, and 1.0 itself is excluded.
      if (!v || end == v || *end != '\0' || !(e >= 0.0) || !(e < 1.0))
        return usage_error("--max-error needs a fraction of the box diagonal, 0 or more and below 1, got '" +
                           std::string(v ? v : "") + "'");
      mesh_options.max_error = e;
    } else if (arg == "--threads") {
      const char* v = value("N");
      if (!v || !parse_int(v, 0, 256, &mesh_options.threads))
        return usage_error("--threads needs a whole number 0..256, got '" + std::string(v ? v : "") + "'");
    } else if (arg == "--uniform") {
      uniform = true;
    } else if (arg == "--no-real-meshes") {
      real_meshes = false;
    } else if (arg == "--shapes") {
      const char* v = value("LIST");
      if (!v) return usage_error("--shapes needs a comma-separated list");
      std::string bad;
      if (!parse_shapes(v, &shapes, &bad))
        return usage_error("unknown shape '" + bad +
                           "' in --shapes (known: sphere, rounded-cube, ellipsoid, bumpy-sphere, twisted)");
    } else {
      // Any other argument, including a bare file name, is an error.
      return usage_error("unknown argument '" + arg + "'");
    }
  }

  if (summary) {
    if (summary_files.empty()) return usage_error("--summary needs at least one model file");
    bool ok = true;
    // The call comes first in the && so that it still runs once ok is false. Every file is
    // summarised even after a failure, and the exit status is 1 if any of them failed.
    for (const std::string& f : summary_files) ok = summarise(f.c_str()) && ok;
    return ok ? 0 : 1;
  }
  if (!evaluate_mesh.empty())
    return evaluate(evaluate_mesh, evaluate_model, mesh_options.up, pending.turn, mesh_options.threads);
  if (pending.any())
    return usage_error("--turn and --flip apply to the --from-mesh after them; none follows");
  if (!align_to.empty() && mesh_files.empty())
    return usage_error("--align-to needs meshes to turn (--from-mesh)");
  // Landmarks pair points between meshes, so at least two meshes are needed.
  if (!landmarks_file.empty() && mesh_files.size() < 2)
    return usage_error("--landmarks pairs points across meshes: it needs two or more --from-mesh");
  if (!landmarks_file.empty() && mesh_options.sampling != agim::MeshSampling::Spherical)
    return usage_error("--landmarks moves points on the spherical map; --radial sampling has none");
  // Reached only when neither --summary nor --evaluate was given.
  if (out_dir.empty()) return usage_error("nothing to do: give --out DIR or --summary FILE...");

  // Meshes converted alone (no generated shapes in the sequence) get storage levels by error,
  // --storage-level their cap; several share the finest level each patch needs.
  const bool per_patch =
      !mesh_files.empty() && shapes.empty() && !uniform && agim::Can_Store_By_Error(mesh_options);
  // mesh_layout differs from layout only under per-patch storage, where its storage level becomes
  // the cap; kMaxMeshStorageLevel is used when --storage-level was not given. Generated shapes
  // always use layout.
  agim::SampleLayout mesh_layout = layout;
  if (per_patch) {
    if (!storage_level_given) mesh_layout.storage_level = agim::kMaxMeshStorageLevel;
    // The options are replaced by the version Store_By_Error returns.
    mesh_options = agim::Store_By_Error(mesh_options);
  }
  const long long samples = agim::Layout_Sample_Count(layout);
  // The sample bound applies only when every patch is stored at layout's fixed level. Per-patch
  // storage is not checked here.
  if (!per_patch && samples > agim::kMaxLayoutSamples)
    return usage_error("layout too large: " + std::to_string(samples) + " samples a model, at most " +
                       std::to_string(agim::kMaxLayoutSamples));
  std::error_code ec;
  // create_directories reports no error for a folder that already exists, so an existing out_dir
  // is reused. is_directory also rejects a path that exists as a file.
  std::filesystem::create_directories(out_dir, ec);
  if (ec || !std::filesystem::is_directory(out_dir)) {
    print_error(out_dir + ": cannot create output folder: " + (ec ? ec.message() : "not a folder"));
    return 1;
  }

  // The sequence: the chosen shapes, then the chosen meshes; by default every shape with the
  // real meshes after the sphere.
  std::vector<Item> items;
  std::optional<TempDir> temp;  // made only when the real meshes are extracted
  // The default sequence is used only when neither --shapes nor --from-mesh gave any items.
  const bool by_default = shapes.empty() && mesh_files.empty();
  // Shapes come first, so the m-th --from-mesh item sits at index shapes.size() + m.
  for (agim::SampleShape s : shapes) items.push_back({false, s, {}, agim::sample_shape_name(s)});
  for (const std::string& f : mesh_files)
    items.push_back({true, agim::SampleShape::Sphere, f, std::filesystem::path(f).stem().string()});
  if (by_default) {
    for (agim::SampleShape s : agim::kAllSampleShapes) {
      items.push_back({false, s, {}, agim::sample_shape_name(s)});
      // Real meshes are added only after the sphere, only when --no-real-meshes was not given, and
      // only when the archive exists.
      if (s != agim::SampleShape::Sphere || !real_meshes || !std::filesystem::exists(kCgalData)) continue;
      // The folder lives until main returns, so the extracted files stay readable through every
      // conversion.
      temp.emplace();
      // When the folder cannot be made or extraction fails, the real meshes are left out and the
      // generated shapes go on; extract_real_meshes prints its own note.
      if (temp->path().empty() || !extract_real_meshes(temp->path())) continue;
      for (const RealMesh& m : kRealMeshes)
        items.push_back({true, agim::SampleShape::Sphere,
                         (std::filesystem::path(temp->path()) / m.member).string(), m.name, true});
    }
  }

  // Each item's turn: the --from-mesh items follow the shapes.
  std::vector<Placement> placements(items.size());
  // Only --from-mesh items take a placement from the command line; other items keep a default one.
  // The index shapes.size() + m holds because real meshes are added only when both lists are
  // empty.
  for (std::size_t m = 0; m < mesh_turns.size(); ++m)
    placements[shapes.size() + m] = {mesh_turns[m].turn, mesh_turns[m].turn_given, {}};

  // The meshes face as the first faces (or as --align-to's model): each turned about the up
  // axis by the turn that brings it closest, unless a turn was given.
  if (!align_to.empty() || mesh_files.size() > 1) {
    std::vector<agim::V3> reference;
    std::string reference_name;
    if (!align_to.empty()) {
      AGIM target;
      // An unreadable model ends the run; the reason was already logged through the sink.
      if (!target.Read_AGIM_File(align_to.c_str())) return 1;  // the reason went to the log
      // The model's surface points become the target for every mesh.
      reference = agim::model_surface_points(target);
      if (reference.empty()) {
        print_error(align_to + ": the model has no surface to turn the meshes to");
        return 1;
      }
      reference_name = std::filesystem::path(align_to).filename().string();
    }
    for (std::size_t k = 0; k < items.size(); ++k) {
      const Item& item = items[k];
      Placement& place = placements[k];
      // Generated shapes are never turned.
      if (!item.is_mesh) continue;
      try {
        agim::TriangleSoup soup;
        std::string error;
        if (!agim::read_triangle_mesh(item.mesh_path.c_str(), &soup, &error)) {
          print_error(error);
          return 1;
        }
        std::vector<agim::V3> points;
        // With no reference yet (no --align-to, and this is the first mesh), or with a turn given
        // by hand, the mesh is placed as given rather than searched. The first such mesh becomes
        // the reference; a hand-turned mesh after it only reports its distance.
        if (reference.empty() || place.hand_turn) {
          if (!agim::placed_mesh_points(soup, mesh_options.up, place.turn, &points, &error)) {
            print_error(item.mesh_path + ": " + error);
            return 1;
          }
          if (reference.empty()) {
            reference = points;
            reference_name = item.name;
            std::printf("%s: turned %.1f degrees%s; the meshes after it are turned to face as it does\n",
                        item.name.c_str(), place.turn.degrees, place.turn.mirror ? ", mirrored" : "");
          } else {
            std::printf("%s: turned %.1f degrees%s as given (shape distance to %s %.3f)\n", item.name.c_str(),
                        place.turn.degrees, place.turn.mirror ? ", mirrored" : "", reference_name.c_str(),
                        agim::shape_distance(reference, points));
          }
          continue;
        }
        // The search starts from the unturned mesh with its mirror kept, so a flipped mesh is
        // compared while mirrored. choose_turn's degrees then replace turn.degrees.
        if (!agim::placed_mesh_points(soup, mesh_options.up, agim::MeshTurn{0.0, place.turn.mirror}, &points,
                                      &error)) {
          print_error(item.mesh_path + ": " + error);
          return 1;
        }
        const agim::TurnChoice choice = agim::choose_turn(reference, points);
        place.turn.degrees = choice.degrees;
        std::printf(
            "%s: turned %.1f degrees%s about the up axis to face as %s (shape distance %.3f, %.3f "
            "unturned)\n",
            item.name.c_str(), choice.degrees, place.turn.mirror ? ", mirrored," : "", reference_name.c_str(),
            choice.distance, choice.distance_unturned);
      } catch (const std::bad_alloc&) {
        // Running out of memory while reading or placing any mesh ends the run with status 1.
        print_error(item.mesh_path + ": not enough memory to turn the mesh");
        return 1;
      }
    }
  }

  // Landmarks: each mesh's points, and the direction each name goes to, from the meshes as placed;
  // the user's first, then the meshes' matched tips.
  const bool match_tips = tips && (mesh_files.size() > 1 || !align_to.empty()) &&
                          mesh_options.sampling == agim::MeshSampling::Spherical;
  // Runs for a landmark file, or for tip matching, which needs a reference (a second mesh or
  // --align-to's model) and spherical sampling.
  if (!landmarks_file.empty() || match_tips) {
    std::vector<agim::LandmarkEntry> entries;
    std::string error;
    if (!landmarks_file.empty() && !agim::read_landmark_file(landmarks_file, &entries, &error)) {
      print_error(error);
      return 1;
    }
    try {
      // Indexed by item and sized once without ever growing, so the soup pointers stored in meshes
      // stay valid.
      std::vector<agim::TriangleSoup> soups(items.size());
      std::vector<agim::LandmarkMesh> meshes;
      std::vector<std::size_t> item_of;
      for (std::size_t k = 0; k < items.size(); ++k) {
        // Generated shapes and optional real meshes are not given landmarks.
        if (!items[k].is_mesh || items[k].optional) continue;
        if (!agim::read_triangle_mesh(items[k].mesh_path.c_str(), &soups[k], &error)) {
          print_error(error);
          return 1;
        }
        // meshes[m] and item_of[m] run in step: item_of maps each landmark mesh back to its item
        // and placement.
        meshes.push_back({items[k].mesh_path, &soups[k], mesh_options.up, placements[k].turn});
        item_of.push_back(k);
      }
      std::vector<std::vector<agim::MeshLandmark>> per_mesh(meshes.size());
      if (!landmarks_file.empty() &&
          !agim::resolve_landmarks(landmarks_file, entries, meshes, &per_mesh, &error)) {
        print_error(error);
        return 1;
      }
      if (!landmarks_file.empty()) {
        // Counts, for each landmark name, the meshes that hold it; the std::map prints the names
        // sorted.
        std::map<std::string, int> held;
        for (const auto& landmarks : per_mesh)
          for (const agim::MeshLandmark& l : landmarks) ++held[l.name];
        std::printf("%s: %zu landmark%s:", landmarks_file.c_str(), held.size(), held.size() == 1 ? "" : "s");
        for (const auto& [name, on] : held) std::printf(" %s (%d meshes)", name.c_str(), on);
        std::printf("\n");
      }
      // Each mesh's tips printed with those it matched in the reference (the first mesh, or
      // --align-to's model).
      auto print_tips = [&](const std::vector<agim::MeshTipReport>& reports, std::size_t first,
                            const std::string& reference, const std::vector<agim::MeshTip>* reference_tips) {
        // Starts at first: 0 with --align-to, where every mesh is matched to the model, and 1
        // otherwise, because mesh 0 is itself the reference.
        for (std::size_t m = first; m < meshes.size(); ++m) {
          const agim::MeshTipReport& r = reports[m];
          std::printf("%s: %zu tip%s", items[item_of[m]].name.c_str(), r.tips.size(),
                      r.tips.size() == 1 ? "" : "s");
          if (r.on_ground > 0) std::printf(" (%d on the ground, not matched)", r.on_ground);
          std::printf(", %zu matched to %s's", r.matches.size(), reference.c_str());
          const char* sep = " (";
          for (const agim::TipMatch& t : r.matches) {
            // Tip numbers are printed from 1. The vertex shown is the mesh tip's, looked up by the
            // match's moving index.
            std::printf("%stip %d: vertex %d", sep, t.reference + 1,
                        r.tips[static_cast<std::size_t>(t.moving)].vertex);
            // A reference vertex is printed only when the reference is a mesh; for a model no
            // reference tips are passed.
            if (reference_tips)
              std::printf(" to %d", (*reference_tips)[static_cast<std::size_t>(t.reference)].vertex);
            sep = ", ";
          }
          std::printf("%s", r.matches.empty() ? "" : ")");
          if (r.left_out > 0) std::printf("; %d left out, too near another landmark", r.left_out);
          std::printf("\n");
        }
      };
      if (match_tips && !align_to.empty()) {
        AGIM target;
        if (!target.Read_AGIM_File(align_to.c_str())) return 1;  // the reason went to the log
        agim::ModelTips reference;
        const std::string model_name = std::filesystem::path(align_to).filename().string();
        // When the model is not of the cube-sphere layout, tips are skipped with a note and the
        // run goes on.
        if (!agim::model_tips(target, &reference)) {
          std::printf("note: %s is not of the cube-sphere layout; the meshes' tips are not matched to it\n",
                      model_name.c_str());
        } else {
          std::vector<agim::MeshTipReport> reports;
          // The resolved landmarks are passed as an explicit copy for input, while per_mesh itself
          // receives the result.
          if (!agim::model_tip_landmarks(meshes, std::vector<std::vector<agim::MeshLandmark>>(per_mesh),
                                         reference, &per_mesh, &reports, &error)) {
            print_error(error);
            return 1;
          }
          std::printf("%s: %zu tip%s\n", model_name.c_str(), reference.tips.size(),
                      reference.tips.size() == 1 ? "" : "s");
          print_tips(reports, 0, model_name, nullptr);
        }
      } else if (match_tips) {
        std::vector<agim::LandmarkEntry> tip_entries;
        std::vector<agim::MeshTipReport> reports;
        if (!agim::tip_landmarks(meshes, per_mesh, &tip_entries, &reports, &error)) {
          print_error(error);
          return 1;
        }
        // The first report belongs to the reference mesh. Its tips are listed with their vertices
        // before the other meshes' matches.
        const agim::MeshTipReport& r = reports.front();
        std::printf("%s: %zu tip%s", items[item_of[0]].name.c_str(), r.tips.size(),
                    r.tips.size() == 1 ? "" : "s");
        if (r.on_ground > 0) std::printf(" (%d on the ground, not matched)", r.on_ground);
        const char* sep = ": vertices";
        for (const agim::MeshTip& t : r.tips) {
          std::printf("%s %d", sep, t.vertex);
          sep = ",";
        }
        std::printf("\n");
        print_tips(reports, 1, items[item_of[0]].name, &r.tips);
        // Matched tips are appended after the user's entries and everything is resolved again into
        // per_mesh. When there is no landmark file, "tips" is the name passed for messages.
        if (!tip_entries.empty()) {
          entries.insert(entries.end(), tip_entries.begin(), tip_entries.end());
          if (!agim::resolve_landmarks(landmarks_file.empty() ? std::string("tips") : landmarks_file, entries,
                                       meshes, &per_mesh, &error)) {
            print_error(error);
            return 1;
          }
        }
      }
      // Each mesh's landmarks move into its item's placement; meshes without any get an empty
      // list.
      for (std::size_t m = 0; m < meshes.size(); ++m)
        placements[item_of[m]].landmarks = std::move(per_mesh[m]);
    } catch (const std::bad_alloc&) {
      // Running out of memory while placing landmarks ends the run.
      print_error(landmarks_file + ": not enough memory to place the landmarks");
      return 1;
    }
  }

  // Tips are found, not asked for: when a map cannot hold them, the least prominent tip held is
  // let go and every mesh converted again (the user's landmarks kept), rather than the run
  // failing.
  // Tips matched to --align-to's model aim at the model's directions, each mesh's on its own:
  // only the mesh that cannot hold them lets one go, and only it is converted again.
  const bool tips_each_their_own = !align_to.empty();
  // Finds the highest tip number held and erases that tip from every mesh, or from item alone with
  // --align-to. Tip landmarks are named with kTipLandmarkPrefix followed by the number, and other
  // names count as 0. For example, with tips 1, 2 and 3 held, tip 3 goes. Returns false when no
  // tip is left, so the caller reports the conversion error instead of retrying.
  auto drop_tip = [&](std::size_t item, const std::string& why) {
    int last = 0;  // the highest tip number held
    auto number = [](const agim::MeshLandmark& l) {
      const std::string prefix = agim::kTipLandmarkPrefix;
      // rfind(prefix, 0) == 0 is a prefix test, and atoi reads the digits after the prefix.
      return l.name.rfind(prefix, 0) == 0 ? std::atoi(l.name.c_str() + prefix.size()) : 0;
    };
    for (std::size_t k = 0; k < placements.size(); ++k)
      if (!tips_each_their_own || k == item)
        for (const agim::MeshLandmark& l : placements[k].landmarks) last = std::max(last, number(l));
    if (last == 0) return false;
    for (std::size_t k = 0; k < placements.size(); ++k)
      if (!tips_each_their_own || k == item)
        std::erase_if(placements[k].landmarks,
                      [&](const agim::MeshLandmark& l) { return number(l) == last; });
    std::printf("note: %s; converting %s again without tip %d\n", why.c_str(),
                tips_each_their_own ? items[item].name.c_str() : "every mesh", last);
    return true;
  };

  // Several meshes: each patch stored at the finest level any of them chose for it.
  // Each mesh's map from the first conversion, taken again by the second.
  std::vector<agim::MeshSphereMap> maps(items.size());
  // Two passes happen only for per-patch storage with several meshes. The first converts each mesh
  // to learn its storage levels; the second stores every mesh at the per-patch maximum.
  const bool two_passes = per_patch && mesh_files.size() > 1;
  if (two_passes) {
    std::vector<int> shared;
    for (std::size_t k = 0; k < items.size(); ++k) {
      const Item& item = items[k];
      AGIM model;
      std::string error;
      agim::MeshConversionOptions options = mesh_options;
      options.turn = placements[k].turn;
      options.landmarks = placements[k].landmarks;
      // Reset on each try, so that a retry after drop_tip builds the map with the reduced
      // landmarks.
      maps[k] = agim::MeshSphereMap{};  // made anew, with this try's landmarks
      options.sphere_map = &maps[k];
      agim::MeshConversionStats first_stats;
      if (!agim::make_mesh_model_from_file(item.mesh_path.c_str(), mesh_layout, model, &error, &first_stats,
                                           options)) {
        if (first_stats.landmarks_refused && drop_tip(k, error)) {
          if (tips_each_their_own) {
            // With continue, --k repeats this index. At k = 0 it wraps to the largest size_t, and
            // the loop's ++k wraps back to 0.
            --k;  // this mesh again (wraps to the first for the first)
          } else {
            // The levels from meshes converted with the old tips are dropped, and k = -1 followed
            // by ++k restarts at the first item.
            shared.clear();
            k = static_cast<std::size_t>(-1);  // from the first mesh again
          }
          continue;
        }
        print_error(error);
        return 1;
      }
      // resize with 1 sets the length to this model's patch count with a floor of level 1. Each
      // model then raises every patch to its max_level, so levels 4 and 6 for one patch in two
      // meshes give 6.
      shared.resize(model.elements.size(), 1);
      for (std::size_t id = 0; id < shared.size(); ++id)
        shared[id] = std::max(shared[id], model.elements[id].max_level);
    }
    // The second pass stores each patch at the shared level instead of choosing it by error.
    mesh_options.storage_by_error = false;
    mesh_options.storage_levels = shared;
  }

  // Sequence number for file names. It is raised only when a file is written, so a left-out
  // optional mesh leaves no gap.
  int index = 0;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const Item& item = items[k];
    AGIM model;
    std::string error;
    try {
      if (item.is_mesh) {
        agim::MeshConversionStats stats;
        // The default sequence's meshes are simplified first, so that it stays quick to make.
        agim::MeshConversionOptions options = mesh_options;
        options.turn = placements[k].turn;
        options.landmarks = placements[k].landmarks;
        // Only the default real meshes are simplified.
        if (item.optional) options.map_triangles = kDefaultSequenceTriangles;
        // The second pass reuses the map the first pass made for this mesh.
        if (two_passes) options.sphere_map = &maps[k];
        if (!agim::make_mesh_model_from_file(item.mesh_path.c_str(), per_patch ? mesh_layout : layout, model,
                                             &error, &stats, options)) {
          if (stats.landmarks_refused && drop_tip(k, error)) {
            // Every kept map is reset, because the landmarks they were made with have changed. The
            // shared levels from the first pass stay as they were.
            for (agim::MeshSphereMap& m : maps) m = agim::MeshSphereMap{};  // the landmarks change
            if (tips_each_their_own) {
              // No file has been written for this mesh yet, so retrying keeps the numbering.
              --k;  // this mesh again (no file written for it yet)
            } else {
              // The files are written again from 01 with the same names.
              index = 0;
              k = static_cast<std::size_t>(-1);  // from the first model again
            }
            continue;
          }
          print_error((item.optional ? "note: leaving out: " : "") + error);
          // An optional mesh is left out with a note and the loop goes on; index is not raised.
          if (item.optional) continue;
          return 1;
        }
        // After the second pass has used the map, it is reset so its memory is released.
        if (two_passes) maps[k] = agim::MeshSphereMap{};  // taken: its memory goes back
        // The kept map's number is printed from 1.
        if (mesh_options.sampling == agim::MeshSampling::Spherical)
          std::printf(
              "%s: %d triangles mapped onto the sphere %d ways in %.2f s, kept map %d (L2 stretch %.2f; "
              "hausdorff %.2f %%, spikes %.2f %%, lost %.2f %%, flipped %.2f %% at %s), %d rays, %.2f s in "
              "all\n",
              item.name.c_str(), stats.triangles, stats.map_tries, stats.seconds_map, stats.map_choice + 1,
              stats.map.stretch, 100.0 * stats.distance.hausdorff, 100.0 * stats.distance.spikes,
              100.0 * stats.distance.lost, 100.0 * stats.distance.flipped,
              stats.distance_at_model_levels ? "the file's levels" : "the storage level", stats.rays,
              stats.seconds_total);
        else
          std::printf("%s: %d triangles, %d rays from the centroid, %.2f s\n", item.name.c_str(),
                      stats.triangles, stats.rays, stats.seconds_total);
        if (stats.landmarks.landmarks > 0)
          std::printf(
              "%s: map warped to %d landmarks (moved up to %.1f degrees on the sphere, %d steps, none "
              "folding a triangle)\n",
              item.name.c_str(), stats.landmarks.landmarks, stats.landmarks.largest_move,
              stats.landmarks.steps);
        // Prints the number of patches at each storage level, sorted by level.
        if (per_patch) {
          std::map<int, int> storage;
          for (const AGIM_element& e : model.elements) ++storage[e.max_level];
          std::printf("%s: storage levels", item.name.c_str());
          for (const auto& [level, count] : storage) std::printf(" %d: %d", level, count);
          std::printf("\n");
        }
      } else {
        agim::make_sample_model(item.shape, layout, model);
      }
    } catch (const std::bad_alloc&) {
      print_error((item.is_mesh ? item.mesh_path : item.name) + ": not enough memory to " +
                  (item.is_mesh ? "convert the mesh" : "make the model"));
      return 1;
    } catch (const std::exception& ex) {
      // Any other exception from conversion or generation ends the run, with its message.
      print_error((item.is_mesh ? item.mesh_path : item.name) + ": " + ex.what());
      return 1;
    }
    char number[16];
    // index is raised before formatting, so the first file is 01; from 100 on, the number prints
    // with three digits, which still fits the buffer.
    std::snprintf(number, sizeof number, "%02d-", ++index);
    const std::string path = (std::filesystem::path(out_dir) / (number + item.name + ".agim")).string();
    // A failed write ends the run; files already written stay in the folder.
    if (!Write_AGIM_File(model, path.c_str(), &error)) {
      print_error(error);
      return 1;
    }
    std::printf("%s: %d patches\n", path.c_str(), model.element_count);
  }
  return 0;
}
