/*
 * Exposes models to Python. A ModelHandle owns a shared pointer to an AGIM, and a PatchRef names
 * one patch by its handle and slot, so every patch property goes through the handle again and a
 * closed model refuses each use. The positions and normals arrays point into the grids' own
 * memory, and each holds a capsule with its own copy of the shared pointer, so the samples outlive
 * close(). read, write and copy release the interpreter around the library's work and forward the
 * collected log lines once it is held again. Bind_Models must run before read can fail, because it
 * sets model_file_error.
 */
#include "ModelArrays.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <array>
#include <utility>

#include "Arguments.h"
#include "LogLines.h"
#include "model/AGIM_Writer.h"
#include "model/Level.h"
#include "model/ModelCopy.h"
#include "model/ModelSummary.h"
#include "shapes/MeshAlign.h"
#include "shapes/SampleModels.h"

namespace agim::python {

using namespace pybind11::literals;

// Every use of a model comes through here, so a handle whose pointer was reset by close() or
// __exit__ raises a ValueError that names the argument instead of dereferencing null.
AGIM& ModelHandle::Get(const char* argument) const {
  if (!model) throw py::value_error(std::string(argument) + ": the model is closed");
  return *model;
}

// The closed check runs first, so a closed working model reports that it is closed, not that it is
// read-only.
AGIM& ModelHandle::Get_Writable(const char* argument) const {
  AGIM& m = Get(argument);
  if (!writable)
    throw py::value_error(std::string(argument) +
                          ": the model is a sequence's working model, which only the morph changes");
  return m;
}

namespace {

// One patch of a Python Model, by slot.
struct PatchRef {
  // The patch keeps the handle, not the AGIM, so closing the Model is seen by every patch taken
  // from it.
  std::shared_ptr<ModelHandle> handle;
  // Index into elements, set either from an index that __getitem__ checked against element_count
  // or from patch_list's loop over elements.
  int slot = 0;

  // The handle is looked up again on each access, so a patch of a model closed after it was taken
  // raises ValueError.
  AGIM_element& Get(const char* argument) const {
    AGIM& m = handle->Get(argument);
    return m.elements[static_cast<std::size_t>(slot)];
  }
};

// The type raised for a model file the reader rejects at a place in its text.
struct ModelFileErrorTag {};
// Set by Bind_Models; raise_read_error calls it to build the exception instance.
py::handle model_file_error;

// Raises what the reader's rejection of `path` says: ModelFileError (a ValueError) with the
// place when it points into the text, otherwise OSError.
[[noreturn]] void raise_read_error(const AGIM& model, const std::string& path) {
  // The reader may fail without a message, and then the path alone names the file.
  const std::string message =
      model.load_error.empty() ? path + ": cannot read the model file" : model.load_error;
  // A line of 0 means the reader pointed at no place in the text, for example when the file could
  // not be opened, and that is reported as OSError.
  if (model.load_error_line == 0) Raise_OS_Error(message);
  // The instance is built first so that filename, line and column can be set on it before it is
  // raised.
  py::object error = model_file_error(message);
  error.attr("filename") = path;
  error.attr("line") = model.load_error_line;
  error.attr("column") = model.load_error_column;
  // The type of the instance is ModelFileError, so Python receives that same object, attributes
  // included, and error_already_set carries it out through pybind11.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

// A float32 (N, N, 3) array over the x, y, z of every sample of `grid`, which lives in the
// model `handle` holds; the array keeps that model alive.
py::array grid_view(const ModelHandle& handle, PointGrid& grid) {
  // A heap copy of the shared pointer that the capsule's destructor deletes. The AGIM therefore
  // lives as long as this array or any view made from it, even after close().
  auto* keep = new std::shared_ptr<AGIM>(handle.model);
  const py::capsule base(keep, [](void* p) { delete static_cast<std::shared_ptr<AGIM>*>(p); });
  // N samples a side, laid out row by row as Point records. Python sees x, y and z as three floats
  // starting at x. If sizeof(Point) is 12, N = 17 gives strides (204, 12, 4).
  const py::ssize_t n = grid.size();
  // An empty grid has no sample to point at, which gives a (0, 0, 3) array with no data.
  float* first = grid.empty() ? nullptr : &grid.data()->x;
  py::array view(py::dtype::of<float>(), {n, n, py::ssize_t{3}},
                 {n * static_cast<py::ssize_t>(sizeof(Point)), static_cast<py::ssize_t>(sizeof(Point)),
                  static_cast<py::ssize_t>(sizeof(float))},
                 first, base);
  // Only this array is made read-only, which keeps scripts from changing a sequence's working
  // model through it.
  if (!handle.writable) view.attr("setflags")("write"_a = false);
  return view;
}

// Builds a fresh list of PatchRefs for slots 0 .. elements.size()-1, each sharing the handle. A
// closed model raises before any patch is made.
py::list patch_list(const std::shared_ptr<ModelHandle>& handle) {
  const AGIM& m = handle->Get("model");
  py::list patches;
  for (int slot = 0; slot < static_cast<int>(m.elements.size()); ++slot)
    patches.append(PatchRef{handle, slot});
  return patches;
}

// The name goes through Python's repr so that its quotes and escapes look as Python prints a str.
std::string model_repr(const ModelHandle& h) {
  if (!h.model) return "<agim.Model " + py::repr(py::str(h.name)).cast<std::string>() + ", closed>";
  return "<agim.Model " + py::repr(py::str(h.name)).cast<std::string>() + ": " +
         std::to_string(h.model->element_count) + " patches>";
}

// Turns a side array, either neighbour ids or direction codes, into a 4-tuple in side order 0..3.
py::tuple four(const int (&v)[4]) { return py::make_tuple(v[0], v[1], v[2], v[3]); }

}  // namespace

// The type is tested first so that a wrong object gives a TypeError naming the argument and its
// type, not pybind11's cast error.
std::shared_ptr<ModelHandle> Model_Argument(py::handle object, const char* argument) {
  if (!py::isinstance<ModelHandle>(object))
    throw py::type_error(std::string(argument) + ": expected an agim.Model, got " + Type_Name(object));
  return object.cast<std::shared_ptr<ModelHandle>>();
}

// The handle is cast together with its shared_ptr holder, so the Python object and every PatchRef
// made from it share one ModelHandle.
py::object Wrap_Model(std::shared_ptr<AGIM> model, std::string name, bool writable) {
  auto handle = std::make_shared<ModelHandle>();
  handle->model = std::move(model);
  handle->writable = writable;
  handle->name = std::move(name);
  return py::cast(std::move(handle));
}

void Bind_Models(py::module_& m) {
  // Kept for the life of the process (the interpreter may end before static objects go).
  auto& error_type = *new py::exception<ModelFileErrorTag>(m, "ModelFileError", PyExc_ValueError);
  error_type.doc() =
      "A model file the reader rejected at a place in its text. The message is the reader's own\n"
      "(file, line, column, record, what was expected and what was found); `filename`, `line` and\n"
      "`column` (from 1) say where.";
  // Class-level None defaults: an instance made without raise_read_error, for example
  // ModelFileError('x') in a script, still has filename, line and column.
  error_type.attr("filename") = py::none();
  error_type.attr("line") = py::none();
  error_type.attr("column") = py::none();
  // The py::exception object is never freed, so this handle stays valid for raise_read_error.
  model_file_error = error_type;

  py::class_<PatchRef>(m, "Patch",
                       "One square patch of a model. `positions` and `normals` view the model's samples.")
      .def_property_readonly(
          "positions", [](const PatchRef& p) { return grid_view(*p.handle, p.Get("patch").position_grid); },
          "float32 array (N, N, 3): the stored sample positions, row r and column c at [r, c].\n"
          "A view of the model's memory, not a copy: writing to it changes the model (and what\n"
          "agim.write writes). It keeps the model's samples alive.")
      .def_property_readonly(
          "normals", [](const PatchRef& p) { return grid_view(*p.handle, p.Get("patch").normal_grid); },
          "float32 array (N, N, 3): the stored sample normals, a view like `positions`.")
      .def_property(
          "level", [](const PatchRef& p) { return p.Get("patch").level; },
          [](const PatchRef& p, py::handle value) {
            // The writability check comes before the value is read, so a read-only model refuses
            // even a valid level. Its return value is not needed.
            p.handle->Get_Writable("level");
            AGIM_element& e = p.Get("patch");
            // The level is bounded by 1 and the patch's own storage level, max_level.
            const int level = Int_Argument(value, "level", 1, e.max_level);
            // base_level takes the same value as level, and grid_size is recomputed from it so
            // that the drawn size matches the new level.
            e.level = e.base_level = level;
            e.grid_size = grid_size_for_level(level);
          },
          "Current level of detail, 1 .. storage_level: the patch is drawn with 2**(level-1)+1\n"
          "samples a side, every 2**(storage_level-level)-th stored sample.")
      .def_property_readonly(
          "storage_level", [](const PatchRef& p) { return p.Get("patch").max_level; },
          "Storage level: the grids hold N = 2**(storage_level-1)+1 samples a side.")
      .def_property_readonly(
          "size", [](const PatchRef& p) { return p.Get("patch").position_grid.size(); },
          "N, the stored samples a side.")
      .def_property_readonly(
          "id", [](const PatchRef& p) { return p.Get("patch").element_id; }, "The patch's id (its index).")
      .def_property_readonly(
          "neighbours", [](const PatchRef& p) { return four(p.Get("patch").neighbour); },
          "Ids of the patches across sides 0 (row 0), 1 (column 0), 2 (row N-1), 3 (column N-1).")
      .def_property_readonly(
          "orientations", [](const PatchRef& p) { return four(p.Get("patch").side_orientation); },
          "Direction code of each side: 1 walks the side's zipper blocks from its far end.")
      .def("__repr__", [](const PatchRef& p) {
        const AGIM_element& e = p.Get("patch");
        return "<agim.Patch " + std::to_string(e.element_id) + ": level " + std::to_string(e.level) +
               ", storage level " + std::to_string(e.max_level) + ">";
      });

  // The shared_ptr holder matches Wrap_Model and PatchRef, so all of them refer to the same
  // handle.
  py::class_<ModelHandle, std::shared_ptr<ModelHandle>>(
      m, "Model",
      "An adaptive geometry image: square patches of sampled positions and normals, each at its\n"
      "own level of detail. Index it (model[i]) or iterate it for its patches. Made by\n"
      "agim.read, agim.cube_sphere, agim.convert_mesh and Model.copy; a closed model refuses\n"
      "every use with ValueError (arrays taken from it stay valid).")
      .def("__len__", [](const ModelHandle& h) { return h.Get("model").element_count; })
      .def(
          "__getitem__",
          [](const std::shared_ptr<ModelHandle>& h, py::handle index) {
            // Fetched before the index is checked, so on a closed model any index raises
            // ValueError.
            const AGIM& model = h->Get("model");
            if (!Is_Whole_Number(index))
              throw py::type_error("index: expected a patch index (int), got " + Type_Name(index));
            // Negative indices count from the end as Python's do. With 6 patches, -1 becomes 5,
            // while -7 becomes -1 and raises IndexError.
            long long i = Whole_Value(index);
            const long long count = model.element_count;
            if (i < 0) i += count;
            if (i < 0 || i >= count)
              throw py::index_error("index: patch " + py::repr(index).cast<std::string>() + " of " +
                                    std::to_string(count));
            // Once the check has passed, 0 <= i < element_count, so the value fits an int.
            return PatchRef{h, static_cast<int>(i)};
          },
          "index"_a)
      .def("__iter__", [](const std::shared_ptr<ModelHandle>& h) { return py::iter(patch_list(h)); })
      .def_property_readonly("patches", &patch_list, "The patches, in id order (a new list each time).")
      .def_property_readonly(
          "name", [](const ModelHandle& h) { return h.name; },
          "The file the model was read from, or what made it.")
      .def_property_readonly(
          "closed", [](const ModelHandle& h) { return !h.model; }, "True once close() was called.")
      .def_property_readonly(
          "writable", [](const ModelHandle& h) { return h.writable; },
          "False for a sequence's working model (its arrays are read-only views).")
      .def(
          "close", [](ModelHandle& h) { h.model.reset(); },
          "Lets go of the model; its memory goes when no array views it any more.")
      .def("__enter__", [](py::object self) { return self; })
      .def("__exit__", [](ModelHandle& h, py::args) { h.model.reset(); })
      .def(
          "summary",
          [](const ModelHandle& h) {
            const AGIM& model = h.Get("model");
            // The summary text is followed by the model's facing line.
            return Model_Summary(model, h.name) + model_facing_line(model);
          },
          "The model described as `agim-gen --summary` prints it: patches, storage and current\n"
          "levels, zipper sides, bounding box and the way it faces (a str of several lines).")
      .def(
          "copy",
          [](const ModelHandle& h) {
            // The model is fetched while the interpreter is held, so a closed model raises before
            // the interpreter is released.
            const AGIM& model = h.Get("model");
            auto copy = std::make_shared<AGIM>();
            {
              const py::gil_scoped_release unlocked;
              *copy = Copy_Model(model);
            }
            // The copy is always writable, even when the source is a sequence's working model.
            return Wrap_Model(std::move(copy), h.name);
          },
          "A writable copy of the model's patches (levels, neighbours, direction codes, samples).")
      .def("__repr__", [](const ModelHandle& h) { return model_repr(h); });

  m.def(
      "read",
      [](py::handle path_argument) {
        const std::string path = Path_Argument(path_argument, "path");
        // Collects the lines this thread reports while reading so that they can be handed to
        // Python once the interpreter is held again.
        LogLines log;
        auto model = std::make_shared<AGIM>();
        bool ok = false;
        {
          const py::gil_scoped_release unlocked;
          ok = model->Read_AGIM_File(path.c_str());
        }
        if (!ok) {
          // The line equal to load_error is left out, because the exception raised next carries
          // that message.
          log.Forward(model->load_error);
          raise_read_error(*model, path);
        }
        log.Forward();
        return Wrap_Model(std::move(model), path);
      },
      "path"_a,
      "read(path) -> Model\n\n"
      "Reads a model file with the library's reader. A file it rejects raises ModelFileError (a\n"
      "ValueError) with the reader's message and the place (filename, line, column); a file that\n"
      "cannot be opened or read raises OSError.");

  m.def(
      "write",
      [](py::handle model_argument, py::handle path_argument) {
        const std::shared_ptr<ModelHandle> handle = Model_Argument(model_argument, "model");
        // The shared pointer is copied before the closed check. This keeps the AGIM alive while
        // the interpreter is released, even if another thread closes the handle. Get then raises
        // if it was already closed.
        const std::shared_ptr<AGIM> model = handle->model;
        handle->Get("model");
        const std::string path = Path_Argument(path_argument, "path");
        LogLines log;
        std::string problem, error;
        bool ok = false;
        {
          const py::gil_scoped_release unlocked;
          // The model is checked before anything is written. When a problem is found, the file is
          // never opened.
          problem = Model_Write_Problem(*model);
          if (problem.empty()) ok = Write_AGIM_File(*model, path.c_str(), &error);
        }
        // Lines are forwarded before either error is raised, so what the writer reported still
        // reaches the logger.
        log.Forward();
        if (!problem.empty()) throw py::value_error("model: " + problem);
        if (!ok) {
          Raise_OS_Error(error);
        }
      },
      "model"_a, "path"_a,
      "write(model, path)\n\n"
      "Writes `model` as a model file with the library's writer (every float in its shortest\n"
      "round-trip form: reading it back gives the same bits). A model the reader could not take\n"
      "back (a NaN or infinite sample, a level outside 1 .. storage level) raises ValueError\n"
      "naming the patch and sample; a file that cannot be written raises OSError.");

  m.def(
      "cube_sphere",
      [](py::handle patches, py::handle storage_level, py::handle level_spread) {
        SampleLayout layout;
        // Each argument is bounded by its range: patches per face edge 1 .. 64, storage level 1 ..
        // kMaxStorageLevel, spread 0 .. kMaxStorageLevel.
        layout.patches_per_edge = Int_Argument(patches, "patches", 1, 64);
        layout.storage_level = Int_Argument(storage_level, "storage_level", 1, kMaxStorageLevel);
        layout.level_spread = Int_Argument(level_spread, "level_spread", 0, kMaxStorageLevel);
        // The sample count is checked before any grid is allocated, so an oversized layout raises
        // ValueError instead of filling memory.
        if (Layout_Sample_Count(layout) > kMaxLayoutSamples)
          throw py::value_error("storage_level: " + std::to_string(layout.patches_per_edge) +
                                " patches a face edge at storage level " +
                                std::to_string(layout.storage_level) + " hold " +
                                std::to_string(Layout_Sample_Count(layout)) + " samples, at most " +
                                std::to_string(kMaxLayoutSamples));
        auto model = std::make_shared<AGIM>();
        {
          const py::gil_scoped_release unlocked;
          const CubeSphereLayout cube(layout);
          // The layout supplies the patches, levels, neighbours and direction codes, and this
          // callback sets every position and normal to a default Point.
          fill_layout_model(cube, layout, *model, [](const LatticePoint&, const double*, Point& p, Point& n) {
            p = Point{};
            n = Point{};
          });
        }
        // Only patches and storage_level go into the name; level_spread is left out.
        return Wrap_Model(std::move(model), "cube_sphere(patches=" + std::to_string(layout.patches_per_edge) +
                                                ", storage_level=" + std::to_string(layout.storage_level) +
                                                ")");
      },
      "patches"_a = 2, "storage_level"_a = 5, "level_spread"_a = 0,
      "cube_sphere(patches=2, storage_level=5, level_spread=0) -> Model\n\n"
      "An empty model (every sample zero) of the layout agim-gen writes: 6 cube faces of\n"
      "patches x patches patches, each stored at `storage_level`, with their neighbours and\n"
      "direction codes; current levels spread over storage_level-level_spread .. storage_level as\n"
      "agim-gen's --level-spread does (0: every patch at its storage level). Fill its arrays and\n"
      "write it: the viewer plays the file. Samples on a border between patches are shared: give\n"
      "both patches the same values there.");
}

}  // namespace agim::python
