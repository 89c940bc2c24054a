// Arguments from Python: each taken apart with an error that names it (TypeError for the wrong
// kind of object, ValueError for a value out of range), never a crash.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>

namespace agim::python {

namespace py = pybind11;

// The name of an object's type, for messages ("int", "numpy.ndarray").
std::string Type_Name(py::handle object);

// Raises OSError with the library's message (which names the file).
[[noreturn]] void Raise_OS_Error(const std::string& message);

// A file name: a str or an os.PathLike giving one.
std::string Path_Argument(py::handle object, const char* name);
// Whether `object` is a whole number (an int, a NumPy integer; not a bool).
bool Is_Whole_Number(py::handle object);
// Its value (OverflowError beyond 64 bits).
long long Whole_Value(py::handle object);
// A whole number (not a bool) in lo .. hi.
int Int_Argument(py::handle object, const char* name, int lo, int hi);
// A finite real number (an int or a float) with lo <= value <= hi.
double Real_Argument(py::handle object, const char* name, double lo, double hi);
// A str.
std::string Text_Argument(py::handle object, const char* name);
// A pair of whole numbers, each in lo .. hi ("size").
std::pair<int, int> Pair_Argument(py::handle object, const char* name, int lo, int hi);
// Three finite real numbers.
std::array<double, 3> Vector_Argument(py::handle object, const char* name);

// A C-contiguous two-dimensional numpy.ndarray of `columns` columns and at least one row whose
// dtype is float64 (kind 'f') or any integer type (kind 'i' or 'u').
enum class ArrayKind { Float64, Integer };
py::array Table_Argument(py::handle object, const char* name, ArrayKind kind, int columns);

}  // namespace agim::python
