/*
 * Converts the Python objects the bindings receive into C++ values, each with a check that raises
 * TypeError for the wrong kind of object and ValueError for a value out of range. Each message
 * starts with the argument's name. Type_Name supplies the type names these messages show.
 * Int_Argument tests with Is_Whole_Number and reads with Whole_Value. Pair_Argument and
 * Vector_Argument name each element, as in "size[1]", and hand it to Int_Argument or
 * Real_Argument. Table_Argument returns an array only when callers can read its data() as packed
 * rows.
 */
#include "Arguments.h"

#include <array>
#include <cmath>
#include <utility>

namespace agim::python {

std::string Type_Name(py::handle object) {
  const py::handle type = py::type::handle_of(object);
  const std::string module = py::str(type.attr("__module__"));
  const std::string name = py::str(type.attr("__qualname__"));
  // Built-in types show bare ("int"); others are qualified by module ("numpy.ndarray").
  return module == "builtins" ? name : module + "." + name;
}

void Raise_OS_Error(const std::string& message) {
  // The Python error is set before throwing error_already_set, so pybind11 raises this exact
  // OSError rather than translating a C++ exception.
  PyErr_SetString(PyExc_OSError, message.c_str());
  throw py::error_already_set();
}

std::string Path_Argument(py::handle object, const char* name) {
  if (py::isinstance<py::str>(object)) return object.cast<std::string>();
  if (py::hasattr(object, "__fspath__")) {
    // os.fspath turns a PathLike into its path. A bytes path fails the str test below and falls
    // through to the TypeError.
    const py::object path = py::module_::import("os").attr("fspath")(object);
    if (py::isinstance<py::str>(path)) return path.cast<std::string>();
  }
  throw py::type_error(std::string(name) + ": expected a file name (str or os.PathLike), got " +
                       Type_Name(object));
}

bool Is_Whole_Number(py::handle object) {
  // bool is a subclass of int, so it is refused explicitly. numbers.Integral also admits NumPy
  // integers, which are not int subclasses.
  return !py::isinstance<py::bool_>(object) &&
         py::isinstance(object, py::module_::import("numbers").attr("Integral"));
}

long long Whole_Value(py::handle object) {
  // PyNumber_Index goes through __index__ and returns a new reference, which is stolen below. On
  // failure the Python error is already set, so error_already_set rethrows it.
  PyObject* index = PyNumber_Index(object.ptr());
  if (index == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(index).cast<long long>();  // beyond long long: OverflowError
}

int Int_Argument(py::handle object, const char* name, int lo, int hi) {
  if (!Is_Whole_Number(object))
    throw py::type_error(std::string(name) + ": expected a whole number (int), got " + Type_Name(object));
  const long long value = Whole_Value(object);
  // The comparison is made on the long long, before narrowing, so that 2**40 is reported as out of
  // range rather than wrapped into an int.
  if (value < lo || value > hi)
    throw py::value_error(std::string(name) + ": expected a whole number from " + std::to_string(lo) +
                          " to " + std::to_string(hi) + ", got " + std::to_string(value));
  return static_cast<int>(value);
}

double Real_Argument(py::handle object, const char* name, double lo, double hi) {
  // numbers.Real admits int, float, NumPy floats and Fraction. complex is not Real and is refused.
  if (py::isinstance<py::bool_>(object) ||
      !py::isinstance(object, py::module_::import("numbers").attr("Real")))
    throw py::type_error(std::string(name) + ": expected a number (int or float), got " + Type_Name(object));
  // Goes through Python's float(), so an int too large for a double, such as 10**400, raises
  // OverflowError here.
  const double value = py::float_(py::reinterpret_borrow<py::object>(object)).cast<double>();
  const std::string got = ", got " + py::repr(object).cast<std::string>();
  // NaN fails every comparison and would slip through the range test, so finiteness is checked
  // first. For Vector_Argument, whose bounds are ±HUGE_VAL, this is the only check.
  if (!std::isfinite(value)) throw py::value_error(std::string(name) + ": expected a finite number" + got);
  if (value < lo || value > hi)
    throw py::value_error(std::string(name) + ": expected a number from " +
                          py::repr(py::float_(lo)).cast<std::string>() + " to " +
                          py::repr(py::float_(hi)).cast<std::string>() + got);
  return value;
}

std::string Text_Argument(py::handle object, const char* name) {
  if (!py::isinstance<py::str>(object))
    throw py::type_error(std::string(name) + ": expected a str, got " + Type_Name(object));
  return object.cast<std::string>();
}

std::pair<int, int> Pair_Argument(py::handle object, const char* name, int lo, int hi) {
  // A str is a sequence, so it is excluded explicitly. The length is checked before any element is
  // indexed.
  if (!py::isinstance<py::sequence>(object) || py::isinstance<py::str>(object) || py::len(object) != 2)
    throw py::type_error(std::string(name) + ": expected a pair of whole numbers, got " + Type_Name(object));
  const py::sequence pair = py::reinterpret_borrow<py::sequence>(object);
  const std::string element = std::string(name) + "[";
  // The element names make an error point at one element, as in "size[0]". Each temporary string
  // lives until its Int_Argument call returns.
  return {Int_Argument(pair[0], (element + "0]").c_str(), lo, hi),
          Int_Argument(pair[1], (element + "1]").c_str(), lo, hi)};
}

std::array<double, 3> Vector_Argument(py::handle object, const char* name) {
  if (!py::isinstance<py::sequence>(object) || py::isinstance<py::str>(object) || py::len(object) != 3)
    throw py::type_error(std::string(name) + ": expected three numbers, got " + Type_Name(object));
  const py::sequence v = py::reinterpret_borrow<py::sequence>(object);
  std::array<double, 3> out{};
  for (std::size_t a = 0; a < 3; ++a) {
    const std::string element = std::string(name) + "[" + std::to_string(a) + "]";
    out[a] = Real_Argument(v[a], element.c_str(), -HUGE_VAL, HUGE_VAL);
  }
  return out;
}

py::array Table_Argument(py::handle object, const char* name, ArrayKind kind, int columns) {
  const std::string what = kind == ArrayKind::Float64 ? "float64" : "integer";
  const std::string shape = kind == ArrayKind::Float64 ? "(V, 3)" : "(F, 3)";
  if (!py::isinstance<py::array>(object))
    throw py::type_error(std::string(name) + ": expected a numpy.ndarray of " + what + " of shape " + shape +
                         ", got " + Type_Name(object));
  py::array array = py::reinterpret_borrow<py::array>(object);
  const char dtype_kind = array.dtype().kind();
  // float64 needs kind 'f' and an 8-byte item, so float32 is refused. Integers of any width,
  // signed or unsigned, pass.
  const bool kind_ok = kind == ArrayKind::Float64 ? (dtype_kind == 'f' && array.dtype().itemsize() == 8)
                                                  : (dtype_kind == 'i' || dtype_kind == 'u');
  if (!kind_ok)
    throw py::type_error(std::string(name) + ": expected dtype " + what + ", got " +
                         py::str(array.dtype()).cast<std::string>());
  if (array.ndim() != 2 || array.shape(1) != columns || array.shape(0) < 1) {
    // The shape is printed as Python prints it: a 1-D array of 5 gives "(5,)", a 0-D array "()".
    std::string got = "(";
    for (py::ssize_t d = 0; d < array.ndim(); ++d) got += (d ? ", " : "") + std::to_string(array.shape(d));
    got += array.ndim() == 1 ? ",)" : ")";
    throw py::value_error(std::string(name) + ": expected shape " + shape + " with at least one row, got " +
                          got);
  }
  // Callers index data() as packed rows of `columns` values, which only a C-contiguous array
  // guarantees.
  if (!(array.flags() & py::array::c_style))
    throw py::value_error(
        std::string(name) +
        ": expected a C-contiguous array (numpy.ascontiguousarray gives one), got a strided view");
  return array;
}

}  // namespace agim::python
