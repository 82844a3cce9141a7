// Conversion of the Python arguments of the module's functions, by hand, and
// creation of their numpy results.
//
// Every converter returns false with a Python exception set when it fails;
// the caller then throws pybind11::error_already_set so the exception reaches
// Python unchanged.
#pragma once

// Python.h first, as the C API asks.
#include <Python.h>

#include <cstdint>
#include <memory>
#include <string>

namespace vorozo::python {

// vorozo.error: the module's own exception, for failures that raised no
// Python error of their own and for every error of the library.
PyObject* module_error() noexcept;
void set_module_error(PyObject* error) noexcept;

// "1st", "2nd", "3rd", "4th", ...
std::string ordinal(int position);

// Replaces the text of the exception being raised by message and keeps its
// type (vorozo.error when none is being raised). The exception replaced
// becomes the new one's cause. A Unicode error cannot be built from a text
// alone: its reason becomes message instead.
void restate_error(const std::string& message);

// A Python int as a 32-bit integer. Any other object goes through int(); a
// complex number gives its real part and a sequence (not text or bytes) its
// first item, converted the same way. An int beyond 32 bits raises
// OverflowError with Python's own text; any other failure raises message
// with the type of Python's error (vorozo.error when there was none).
bool int_from_object(std::int32_t& value, PyObject* object, const std::string& message);

// The same rules with float() and 8-byte reals.
bool double_from_object(double& value, PyObject* object, const std::string& message);

// A file name as the library receives it: 255 bytes, longer names cut
// (never inside a character) and shorter ones padded with blanks. Taken
// from text (in the file-system encoding, as open() would), bytes, a
// contiguous numpy array (its bytes up to the first NUL), or str() of any
// other object; None gives an empty name. An embedded NUL ends the name, as
// the operating system would read it. Text the file-system encoding cannot
// hold raises message as vorozo.error; any other failure raises message
// with the type of Python's error (vorozo.error when there was none).
bool filename_from_object(std::string& name, PyObject* object, const std::string& message);

// New uninitialised numpy arrays in column order (Fortran order): 4-byte
// reals of rank 2, 8-byte reals of rank 1. When numpy cannot make one (a
// negative extent, no memory) the error keeps numpy's type, takes message
// as its text, and nullptr is returned.
PyObject* new_float_matrix(std::int64_t rows, std::int64_t columns, const std::string& message);
PyObject* new_double_vector(std::int64_t size, const std::string& message);
// A 4-byte real array of rank 2 in column order over values it does not
// copy: it keeps owner (through a capsule) as long as it lives. nullptr with
// the error raised as above when numpy cannot make it.
PyObject* float_matrix_over(std::int64_t rows, std::int64_t columns, float* values,
                            std::shared_ptr<void> owner, const std::string& message);
// The first element of an array made by the two functions above.
void* array_data(PyObject* array) noexcept;

// Checks the numpy C interface (binary interface, interface version, byte
// order) and loads it; false with numpy's error set when it is missing or
// incompatible.
bool load_numpy();

}  // namespace vorozo::python
