#include "conversion.hpp"

#include <climits>
#include <cstring>
#include <new>
#include <utility>

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>

namespace vorozo::python {

namespace {

PyObject* error_object = nullptr;

constexpr std::size_t name_width = 255;

// A Python int as a C int: what does not fit raises OverflowError.
bool long_to_int32(PyObject* number, std::int32_t& value) {
  int overflow = 0;
  const long v = PyLong_AsLongAndOverflow(number, &overflow);
  if (v == -1 && PyErr_Occurred()) return false;
  if (overflow != 0 || v > INT_MAX || v < INT_MIN) {
    PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to C int");
    return false;
  }
  value = static_cast<std::int32_t>(v);
  return true;
}

// The object to try next when the direct conversion failed: the real part
// of a complex number, the first item of a sequence that is not text, or
// nothing. Python's error stays set when there is nothing to try.
PyObject* fallback_item(PyObject* object) {
  if (PyComplex_Check(object)) {
    PyErr_Clear();
    return PyObject_GetAttrString(object, "real");
  }
  if (PyBytes_Check(object) || PyUnicode_Check(object)) return nullptr;
  if (PySequence_Check(object)) {
    PyErr_Clear();
    return PySequence_GetItem(object, 0);
  }
  return nullptr;
}

// Converts the fallback item with the same rules. A sequence that holds
// itself would recurse without end: the recursion limit turns that into
// RecursionError.
template <class T, class Convert>
bool convert_fallback(T& value, PyObject* object, const std::string& message, Convert convert) {
  PyObject* item = fallback_item(object);
  if (item != nullptr) {
    if (Py_EnterRecursiveCall(" while converting an argument of a vorozo function") == 0) {
      const bool done = convert(value, item, message);
      Py_LeaveRecursiveCall();
      Py_DECREF(item);
      if (done) return true;
    } else {
      Py_DECREF(item);
    }
  }
  restate_error(message);
  return false;
}

}  // namespace

PyObject* module_error() noexcept {
  return error_object;
}

void set_module_error(PyObject* error) noexcept {
  error_object = error;
}

std::string ordinal(int position) {
  const int tens = position % 100;
  const char* suffix = "th";
  if (tens < 11 || tens > 13) {
    switch (position % 10) {
      case 1:
        suffix = "st";
        break;
      case 2:
        suffix = "nd";
        break;
      case 3:
        suffix = "rd";
        break;
      default:
        break;
    }
  }
  return std::to_string(position) + suffix;
}

void restate_error(const std::string& message) {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* trace = nullptr;
  PyErr_Fetch(&type, &value, &trace);
  if (type == nullptr) {
    PyErr_SetString(module_error(), message.c_str());
    return;
  }
  PyErr_NormalizeException(&type, &value, &trace);
  if (trace != nullptr && value != nullptr) PyException_SetTraceback(value, trace);

  PyObject* text = PyUnicode_FromString(message.c_str());
  if (text == nullptr) {  // no memory for the text: keep what was raised
    PyErr_Clear();
    PyErr_Restore(type, value, trace);
    return;
  }
  if (value != nullptr &&
      PyObject_TypeCheck(value, reinterpret_cast<PyTypeObject*>(PyExc_UnicodeError))) {
    // Its constructor wants the codec's five values; the reason carries the
    // text.
    if (PyObject_SetAttrString(value, "reason", text) < 0) PyErr_Clear();
    Py_DECREF(text);
    PyErr_Restore(type, value, trace);
    return;
  }
  PyObject* replaced = PyObject_CallOneArg(type, text);
  Py_DECREF(text);
  if (replaced == nullptr || !PyExceptionInstance_Check(replaced)) {
    PyErr_Clear();
    Py_XDECREF(replaced);
    PyErr_Restore(type, value, trace);
    return;
  }
  if (value != nullptr) PyException_SetCause(replaced, value);  // takes value
  Py_XDECREF(trace);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(replaced)), replaced);
  Py_DECREF(replaced);
  Py_DECREF(type);
}

bool int_from_object(std::int32_t& value, PyObject* object, const std::string& message) {
  if (PyLong_Check(object)) return long_to_int32(object, value);
  if (PyObject* number = PyNumber_Long(object)) {
    const bool done = long_to_int32(number, value);
    Py_DECREF(number);
    return done;
  }
  return convert_fallback(value, object, message, int_from_object);
}

bool double_from_object(double& value, PyObject* object, const std::string& message) {
  if (PyFloat_Check(object)) {
    value = PyFloat_AsDouble(object);
    return !(value == -1.0 && PyErr_Occurred());
  }
  if (PyObject* number = PyNumber_Float(object)) {
    value = PyFloat_AsDouble(number);
    Py_DECREF(number);
    return !(value == -1.0 && PyErr_Occurred());
  }
  return convert_fallback(value, object, message, double_from_object);
}

bool filename_from_object(std::string& name, PyObject* object, const std::string& message) {
  std::string bytes;
  if (object == Py_None) {
    // an empty name
  } else if (PyArray_Check(object)) {
    auto* array = reinterpret_cast<PyArrayObject*>(object);
    if (!PyArray_ISCONTIGUOUS(array)) {
      PyErr_SetString(PyExc_ValueError, "array object is non-contiguous.");
      restate_error(message);
      return false;
    }
    const char* data = PyArray_BYTES(array);
    bytes.assign(data, strnlen(data, static_cast<std::size_t>(PyArray_NBYTES(array))));
  } else {
    PyObject* encoded = nullptr;
    if (PyBytes_Check(object)) {
      Py_INCREF(object);
      encoded = object;
    } else if (PyUnicode_Check(object)) {
      encoded = PyUnicode_EncodeFSDefault(object);
    } else if (PyObject* text = PyObject_Str(object)) {
      encoded = PyUnicode_EncodeFSDefault(text);
      Py_DECREF(text);
    } else {
      restate_error(message);
      return false;
    }
    if (encoded == nullptr) {
      // A name the file system cannot hold is the module's error.
      PyErr_Clear();
      restate_error(message);
      return false;
    }
    bytes.assign(PyBytes_AS_STRING(encoded), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded)));
    Py_DECREF(encoded);
  }
  const std::size_t end = bytes.find('\0');
  if (end != std::string::npos) bytes.resize(end);
  if (bytes.size() > name_width) {
    // Not inside a character: its continuation bytes go with it.
    std::size_t cut = name_width;
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
    bytes.resize(cut);
  }
  bytes.resize(name_width, ' ');
  name = std::move(bytes);
  return true;
}

namespace {

PyObject* new_fortran_array(int type_num, int rank, npy_intp* dims, const std::string& message) {
  // Uninitialised: every caller fills every element once.
  PyObject* array = PyArray_EMPTY(rank, dims, type_num, 1);
  if (array == nullptr) restate_error(message);
  return array;
}

}  // namespace

PyObject* new_float_matrix(std::int64_t rows, std::int64_t columns, const std::string& message) {
  npy_intp dims[2] = {static_cast<npy_intp>(rows), static_cast<npy_intp>(columns)};
  return new_fortran_array(NPY_FLOAT, 2, dims, message);
}

PyObject* float_matrix_over(std::int64_t rows, std::int64_t columns, float* values,
                            std::shared_ptr<void> owner, const std::string& message) {
  // The capsule owns a copy of the owner; the array owns the capsule.
  auto* held = new (std::nothrow) std::shared_ptr<void>(std::move(owner));
  if (held == nullptr) {
    PyErr_NoMemory();
    restate_error(message);
    return nullptr;
  }
  PyObject* capsule = PyCapsule_New(held, nullptr, [](PyObject* c) {
    delete static_cast<std::shared_ptr<void>*>(PyCapsule_GetPointer(c, nullptr));
  });
  if (capsule == nullptr) {
    delete held;
    restate_error(message);
    return nullptr;
  }
  npy_intp dims[2] = {static_cast<npy_intp>(rows), static_cast<npy_intp>(columns)};
  PyObject* array =
      PyArray_New(&PyArray_Type, 2, dims, NPY_FLOAT, nullptr, values, 0, NPY_ARRAY_FARRAY, nullptr);
  if (array == nullptr) {
    Py_DECREF(capsule);
    restate_error(message);
    return nullptr;
  }
  // steals the capsule, also when it fails
  if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(array), capsule) != 0) {
    Py_DECREF(array);
    restate_error(message);
    return nullptr;
  }
  return array;
}

PyObject* new_double_vector(std::int64_t size, const std::string& message) {
  npy_intp dims[1] = {static_cast<npy_intp>(size)};
  return new_fortran_array(NPY_DOUBLE, 1, dims, message);
}

void* array_data(PyObject* array) noexcept {
  return PyArray_DATA(reinterpret_cast<PyArrayObject*>(array));
}

bool load_numpy() {
  if (_import_array() < 0) {
    // numpy's own messages first, then the failure the import reports
    PyErr_Print();
    PyErr_SetString(PyExc_ImportError, "numpy.core.multiarray failed to import");
    return false;
  }
  return true;
}

}  // namespace vorozo::python
