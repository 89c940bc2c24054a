// Models in Python: agim.Model with its patches, whose positions and normals are NumPy arrays
// that view the model's own samples (no copy), and reading, writing, the empty cube-sphere
// layout, summaries and copies.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <string>

#include "model/AGIM.h"

namespace agim::python {

namespace py = pybind11;

// What a Python Model holds: the model it speaks for, shared with every array that views its
// samples (an array keeps the samples alive after the model is closed).
struct ModelHandle {
  std::shared_ptr<AGIM> model;  // null once closed
  bool writable = true;         // false for a sequence's working model
  std::string name;             // the file it was read from, or what made it

  // The model, or ValueError "<argument>: the model is closed".
  AGIM& Get(const char* argument) const;
  // As Get, and ValueError unless it may be changed.
  AGIM& Get_Writable(const char* argument) const;
};

// The Model behind a Python object, or TypeError naming `argument`.
std::shared_ptr<ModelHandle> Model_Argument(py::handle object, const char* argument);
// A Python Model speaking for `model`.
py::object Wrap_Model(std::shared_ptr<AGIM> model, std::string name, bool writable = true);

// Registers Model, Patch, ModelFileError, read, write, cube_sphere.
void Bind_Models(py::module_& m);

}  // namespace agim::python
