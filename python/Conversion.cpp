// Mesh conversion and evaluation from Python: meshes as NumPy arrays or files.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <climits>
#include <cmath>
#include <optional>
#include <string>

#include "Arguments.h"
#include "LogLines.h"
#include "ModelArrays.h"
#include "model/Level.h"
#include "shapes/MeshAlign.h"
#include "shapes/MeshCheck.h"
#include "shapes/MeshEvaluate.h"
#include "shapes/MeshSampler.h"
#include "shapes/SampleModels.h"

namespace agim::python {

void Bind_Conversion(py::module_& m);

namespace {

using namespace pybind11::literals;

// The tag only gives py::exception a distinct C++ type. MeshError instances are built and raised
// by hand through mesh_error.
struct MeshErrorTag {};
// Set once in Bind_Conversion. It is a borrowed handle, valid because the exception object it
// comes from is never freed.
py::handle mesh_error;

[[noreturn]] void raise_mesh_error(const std::string& message, const std::string& path) {
  // Calls the class with the message, then sets filename only for a file. For arrays it keeps the
  // class default, None.
  py::object error = mesh_error(message);
  if (!path.empty()) error.attr("filename") = path;
  // Raises this instance, with its filename, as the pending Python error that error_already_set
  // carries out.
  PyErr_SetObject(mesh_error.ptr(), error.ptr());
  throw py::error_already_set();
}

// The triangle mesh of a (V, 3) float64 vertex array and an (F, 3) integer face array.
TriangleSoup soup_from_arrays(py::handle vertices_argument, py::handle faces_argument) {
  // Both arrays are validated before any read, so the loops below can index them as packed rows of
  // three.
  const py::array vertices = Table_Argument(vertices_argument, "vertices", ArrayKind::Float64, 3);
  const py::array faces = Table_Argument(faces_argument, "faces", ArrayKind::Integer, 3);
  const py::ssize_t vertex_count = vertices.shape(0);
  // TriangleSoup triangles hold int indices, so vertices past INT_MAX could not be named by a
  // face.
  if (vertex_count > INT_MAX)
    throw py::value_error("vertices: at most " + std::to_string(INT_MAX) + " rows, got " +
                          std::to_string(vertex_count));
  TriangleSoup soup;
  soup.vertices.resize(static_cast<std::size_t>(vertex_count));
  const double* v = static_cast<const double*>(vertices.data());
  for (std::size_t i = 0; i < soup.vertices.size(); ++i) {
    for (std::size_t a = 0; a < 3; ++a) {
      soup.vertices[i][a] = v[3 * i + a];
      // Each coordinate is checked as it is copied. A NaN or infinity stops the conversion with
      // its row number.
      if (!std::isfinite(soup.vertices[i][a]))
        throw py::value_error("vertices: row " + std::to_string(i) +
                              " holds a coordinate that is not a finite number");
    }
  }
  // Any integer type, read as 64-bit (numpy converts; unsigned values past the signed range
  // come out negative and are refused below).
  const py::array_t<long long, py::array::c_style> indices =
      py::module_::import("numpy").attr("asarray")(faces, "dtype"_a = "int64");
  const long long* f = indices.data();
  soup.triangles.resize(static_cast<std::size_t>(faces.shape(0)));
  for (std::size_t t = 0; t < soup.triangles.size(); ++t) {
    for (std::size_t k = 0; k < 3; ++k) {
      const long long index = f[3 * t + k];
      // For example, with 3 vertices, an index of 3 or -1 is refused with "outside 0 .. 2".
      if (index < 0 || index >= vertex_count)
        throw py::value_error("faces: row " + std::to_string(t) + " names vertex " + std::to_string(index) +
                              ", outside 0 .. " + std::to_string(vertex_count - 1));
      soup.triangles[t][k] = static_cast<int>(index);
    }
  }
  return soup;
}

// The most threads a conversion or an evaluation is given (as agim-gen's --threads).
constexpr int kMostThreads = 256;

// 0 is allowed; the docstring gives it as one thread per core.
int threads_argument(py::handle threads) { return Int_Argument(threads, "threads", 0, kMostThreads); }

// A turn about the up axis in degrees (-360 to 360, as agim-gen's --turn) and a mirror.
MeshTurn turn_argument(py::handle turn, py::handle flip) {
  MeshTurn placed;
  placed.degrees = Real_Argument(turn, "turn", -360.0, 360.0);
  // flip must be a real bool: 0 or 1 is refused rather than cast.
  if (!py::isinstance<py::bool_>(flip))
    throw py::type_error("flip: expected True or False, got " + Type_Name(flip));
  placed.mirror = flip.cast<bool>();
  return placed;
}

UpAxis up_argument(py::handle up) {
  const std::string name = Text_Argument(up, "up");
  UpAxis axis{};
  // up_axis_from_name fills axis only on success. An unknown name becomes a ValueError quoting the
  // given object's repr.
  if (!up_axis_from_name(name.c_str(), &axis))
    throw py::value_error("up: expected 'x', 'y' or 'z', got " + py::repr(up).cast<std::string>());
  return axis;
}

py::object convert_mesh(py::handle source, py::handle faces, py::handle patches, py::handle storage_level,
                        py::handle up, py::handle max_error, py::handle uniform, py::handle storage_levels,
                        py::handle turn, py::handle flip, py::handle threads, py::handle progress) {
  SampleLayout layout;
  layout.patches_per_edge = Int_Argument(patches, "patches", 1, 64);
  layout.storage_level = Int_Argument(storage_level, "storage_level", 1, kMaxStorageLevel);
  MeshConversionOptions options;
  options.up = up_argument(up);
  options.turn = turn_argument(turn, flip);
  options.threads = threads_argument(threads);
  options.max_error = Real_Argument(max_error, "max_error", 0.0, 1.0);
  // Real_Argument admits 1.0 inclusively, so the open upper bound is enforced here.
  if (!(options.max_error < 1.0))
    throw py::value_error("max_error: expected a fraction of the box diagonal below 1, got " +
                          py::repr(max_error).cast<std::string>());
  if (!py::isinstance<py::bool_>(uniform))
    throw py::type_error("uniform: expected True or False, got " + Type_Name(uniform));
  if (!progress.is_none() && !PyCallable_Check(progress.ptr()))
    throw py::type_error("progress: expected a callable taking the share done (0 to 1), or None, got " +
                         Type_Name(progress));
  // Storage levels: as given, by error (as agim-gen stores a mesh), or one for every patch.
  long long samples = Layout_Sample_Count(layout);
  if (!storage_levels.is_none()) {
    if (py::isinstance<py::str>(storage_levels) || !py::isinstance<py::sequence>(storage_levels))
      throw py::type_error("storage_levels: expected a sequence of whole numbers, one a patch, got " +
                           Type_Name(storage_levels));
    const py::sequence levels = py::reinterpret_borrow<py::sequence>(storage_levels);
    // Six cube faces, each holding patches_per_edge squared patches: patches=4 needs 96 levels.
    const std::size_t count = 6 * static_cast<std::size_t>(layout.patches_per_edge) * layout.patches_per_edge;
    if (levels.size() != count)
      throw py::value_error("storage_levels: expected " + std::to_string(count) +
                            " levels (one a patch), got " + std::to_string(levels.size()));
    samples = 0;
    for (std::size_t id = 0; id < count; ++id) {
      const std::string name = "storage_levels[" + std::to_string(id) + "]";
      // Each level is capped at storage_level, and its name carries the patch index for the
      // message.
      const int level = Int_Argument(levels[id], name.c_str(), 1, layout.storage_level);
      options.storage_levels.push_back(level);
      // A patch at a given level holds its grid size squared samples, so the total is the sum over
      // the patches.
      samples += static_cast<long long>(grid_size_for_level(level)) * grid_size_for_level(level);
    }
  } else if (!uniform.cast<bool>() && Can_Store_By_Error(options)) {
    // With samples set to 0, the size limit below passes, and the library bounds how far patches
    // rise.
    options = Store_By_Error(options);
    samples = 0;  // patches rise no further than the library lets them
  }
  // Checked before the mesh is read or converted, so an oversized layout fails fast.
  if (samples > kMaxLayoutSamples)
    throw py::value_error("storage_level: " + std::to_string(layout.patches_per_edge) +
                          " patches a face edge at these storage levels hold " + std::to_string(samples) +
                          " samples, at most " + std::to_string(kMaxLayoutSamples));

  // The same test Path_Argument accepts. Anything else is taken for a vertex array.
  const bool from_file = py::isinstance<py::str>(source) || py::hasattr(source, "__fspath__");
  std::string path;
  TriangleSoup soup;
  if (from_file) {
    path = Path_Argument(source, "mesh");
    if (!faces.is_none())
      throw py::type_error("faces: give faces with a vertex array, not with a mesh file, got " +
                           Type_Name(faces));
  } else {
    if (faces.is_none())
      throw py::type_error("faces: a vertex array needs its faces, an (F, 3) integer array");
    soup = soup_from_arrays(source, faces);
  }

  // The callback runs on this thread between steps of the conversion, with the interpreter
  // taken back; an exception in it stops the conversion and is raised when it has returned.
  std::optional<py::error_already_set> failure;
  // A borrowed reference kept as an object, so the lambda can call it by reference for as long as
  // the conversion runs.
  const py::object callback = py::reinterpret_borrow<py::object>(progress);
  if (!progress.is_none()) {
    // The lambda runs while the interpreter is released, so it takes the interpreter back for each
    // call. Once a failure is stored, it returns false without calling Python again.
    options.progress = [&](double done) {
      const py::gil_scoped_acquire held;
      if (failure) return false;
      try {
        callback(done);
        return true;
      } catch (py::error_already_set& e) {
        // The exception is kept to be rethrown after the conversion. Returning false asks the
        // conversion to stop.
        failure.emplace(std::move(e));
        return false;
      }
    };
  }

  LogLines log;
  auto model = std::make_shared<AGIM>();
  std::string error;
  bool ok = false;
  {
    // The interpreter is released for the whole conversion, so other Python threads keep running.
    // The reads below touch no Python object.
    const py::gil_scoped_release unlocked;
    ok = from_file ? make_mesh_model_from_file(path.c_str(), layout, *model, &error, nullptr, options)
                   : make_mesh_model(soup, layout, "mesh", *model, &error, nullptr, options);
  }
  // Forwarded after the release block ends, with the interpreter held again.
  log.Forward();
  // An exception from the progress callback takes precedence over the conversion's own error,
  // which a stopped conversion would also report.
  if (failure) throw std::move(*failure);
  if (!ok) raise_mesh_error(error, path);
  // Arrays have no file name, so the model is labelled "<mesh>".
  return Wrap_Model(std::move(model), from_file ? path : std::string("<mesh>"));
}

py::dict evaluate(py::handle first, py::handle second, py::handle third, py::handle up, py::handle turn,
                  py::handle flip, py::handle threads) {
  TriangleSoup soup;
  std::shared_ptr<ModelHandle> handle;
  std::string path;
  // With a file, the model is the second argument (evaluate(path, model)) or the third. Giving
  // both is refused, as faces make no sense with a file.
  if (py::isinstance<py::str>(first) || py::hasattr(first, "__fspath__")) {
    path = Path_Argument(first, "mesh");
    if (!second.is_none() && !third.is_none())
      throw py::type_error("faces: give faces with a vertex array, not with a mesh file, got " +
                           Type_Name(second));
    handle = Model_Argument(third.is_none() ? second : third, "model");
  } else {
    soup = soup_from_arrays(first, second);
    handle = Model_Argument(third, "model");
  }
  handle->Get("model");
  // The shared_ptr copy keeps the model alive while the interpreter is released, even if Python
  // drops its own reference.
  const std::shared_ptr<AGIM> model = handle->model;
  const UpAxis axis = up_argument(up);
  const MeshTurn placed = turn_argument(turn, flip);
  const int workers = threads_argument(threads);
  LogLines log;
  MeshModelDistance d;
  std::string error;
  bool ok = false;
  {
    const py::gil_scoped_release unlocked;
    // For a file, the mesh is read here as well, outside the interpreter. Arrays skip the read,
    // having been copied into soup above.
    ok = path.empty() || read_triangle_mesh(path.c_str(), &soup, &error);
    if (ok) {
      ok = evaluate_mesh_model(soup, *model, axis, &d, &error, placed, workers);
      // The error is prefixed with the mesh's source, "mesh" for arrays, so that the message says
      // where.
      if (!ok) error = (path.empty() ? std::string("mesh") : path) + ": " + error;
    }
  }
  log.Forward();
  if (!ok) raise_mesh_error(error, path);
  py::dict figures;
  figures["hausdorff"] = d.hausdorff;
  figures["spikes"] = d.spikes;
  figures["lost"] = d.lost;
  figures["flipped"] = d.flipped;
  figures["model_to_mesh_max"] = d.model_to_mesh_max;
  figures["model_to_mesh_rms"] = d.model_to_mesh_rms;
  figures["mesh_to_model_max"] = d.mesh_to_model_max;
  figures["mesh_to_model_rms"] = d.mesh_to_model_rms;
  return figures;
}

}  // namespace

void Bind_Conversion(py::module_& m) {
  // Allocated with new and never freed, so the type outlives every raise through mesh_error. Its
  // base ValueError lets `except ValueError` catch it.
  auto& error_type = *new py::exception<MeshErrorTag>(m, "MeshError", PyExc_ValueError);
  error_type.doc() =
      "A mesh the library cannot read, convert or measure (not one closed, manifold, connected\n"
      "surface of genus 0, a file it cannot read, ...); the message says what and where.\n"
      "`filename` names the mesh file, or is None for arrays.";
  // The class attribute gives every instance a filename of None unless raise_mesh_error sets one.
  error_type.attr("filename") = py::none();
  mesh_error = error_type;

  // faces defaults to None so that convert_mesh(path) works. Everything after it is keyword-only.
  m.def("convert_mesh", &convert_mesh, "vertices"_a, "faces"_a = py::none(), py::kw_only(), "patches"_a = 4,
        "storage_level"_a = 6, "up"_a = "y", "max_error"_a = kDefaultMaxError, "uniform"_a = false,
        "storage_levels"_a = py::none(), "turn"_a = 0.0, "flip"_a = false, "threads"_a = 0,
        "progress"_a = py::none(),
        "convert_mesh(vertices, faces, *, patches=4, storage_level=6, up='y', max_error=0.004,\n"
        "             uniform=False, storage_levels=None, turn=0.0, flip=False, threads=0,\n"
        "             progress=None) -> Model\n"
        "convert_mesh(path, *, ...) -> Model\n\n"
        "Converts a closed genus-0 triangle mesh into a model of the cube-sphere layout, as\n"
        "`agim-gen --from-mesh` does: `vertices` a C-contiguous float64 array (V, 3), `faces` a\n"
        "C-contiguous integer array (F, 3) of vertex indices, or a mesh file (OFF, OBJ, PLY, STL).\n"
        "patches: patches along each cube-face edge (6 * patches**2 patches); up: the mesh's up\n"
        "axis ('x', 'y' or 'z'), which becomes the model's z; max_error: the error bound, a\n"
        "fraction of the box diagonal. Each patch is stored at the level its samples need to hold\n"
        "the surface within max_error, storage_level the highest (as agim-gen stores a mesh);\n"
        "uniform=True (or max_error=0) stores every patch at storage_level; storage_levels (one a\n"
        "patch, each at most storage_level) stores them as given, so that meshes converted with\n"
        "the same levels morph into one another. Current levels are the coarsest keeping each patch\n"
        "within max_error of its samples. turn: degrees about the up axis (-360 to 360,\n"
        "counter-clockwise seen from above) beyond the upright frame, as agim-gen's --turn;\n"
        "flip=True mirrors the mesh across a vertical plane first (--flip). threads: threads the\n"
        "conversion works on (0, the default: one per core; 1: all on the calling thread, for\n"
        "converting several meshes side by side); the model is the same for any number.\n"
        "progress(done) is called with the share done, 0 to 1;\n"
        "an exception raised in it stops the conversion and is raised here. The conversion lets\n"
        "go of the interpreter, so meshes convert side by side on several threads. A mesh it\n"
        "cannot convert raises MeshError.");
  // faces and model both default to None so that evaluate(path, model) fits the same positional
  // slots. evaluate sorts out the two forms itself.
  m.def("evaluate", &evaluate, "vertices"_a, "faces"_a = py::none(), "model"_a = py::none(), py::kw_only(),
        "up"_a = "y", "turn"_a = 0.0, "flip"_a = false, "threads"_a = 0,
        "evaluate(vertices, faces, model, *, up='y', turn=0.0, flip=False, threads=0) -> dict\n"
        "evaluate(path, model, *, up='y', turn=0.0, flip=False, threads=0) -> dict\n\n"
        "How far `model` lies from the mesh it was converted from with up axis `up` (and `turn`\n"
        "and `flip`, as given to convert_mesh), as `agim-gen --evaluate` measures it, on\n"
        "`threads` threads (0: one per core; the figures are the same for any number): 'hausdorff' (the "
        "larger farthest distance either\n"
        "way), 'spikes' (share of model area over 1 % of the diagonal from the mesh), 'lost'\n"
        "(share of mesh area over 1 % from the model), 'flipped' (share of model area facing\n"
        "against the mesh), and the one-way 'model_to_mesh_max', 'model_to_mesh_rms',\n"
        "'mesh_to_model_max', 'mesh_to_model_rms'; distances are fractions of the mesh's box\n"
        "diagonal, shares fractions of an area.");
}

}  // namespace agim::python
