// The Python module `agim`.
#include <pybind11/pybind11.h>

#include "LogLines.h"
#include "ModelArrays.h"
#include "Sequence.h"

namespace agim::python {
void Bind_Conversion(py::module_& m);
void Bind_Render(py::module_& m);
}  // namespace agim::python

// The options object lasts until the end of this block, so every function the Bind_ calls below
// define gets a docstring without pybind11's generated signature. Each docstring therefore writes
// its own signature.
PYBIND11_MODULE(agim, m) {
  m.doc() =
      "Adaptive geometry image models from Python.\n\n"
      "Models are agim.Model objects whose patches' positions and normals are float32 NumPy\n"
      "arrays (N, N, 3) viewing the model's own memory: agim.read, agim.write, agim.cube_sphere.\n"
      "agim.convert_mesh converts closed genus-0 triangle meshes (arrays or files) and\n"
      "agim.evaluate measures the result; agim.Sequence steps the morph through models as the\n"
      "viewer does; agim.render draws a model or a sequence without a display. The library's\n"
      "console lines go to the logging module's logger 'agim'.";
  // Every function's docstring starts with its own signature, in Python's terms.
  pybind11::options options;
  options.disable_function_signatures();
  // The log sink is installed before any binding is registered.
  agim::python::Install_Log_Sink();
  agim::python::Bind_Models(m);
  // Registers the MeshError exception, then convert_mesh and evaluate.
  agim::python::Bind_Conversion(m);
  agim::python::Bind_Sequence(m);
  agim::python::Bind_Render(m);
}
