// The Python module vorozo: twelve functions over the results of a 2D
// simulation, one gridded array and one polyline.
//
// Arguments are taken as Python objects and converted by hand (see
// conversion.hpp) so that every call accepts what callers of this module
// have always passed and fails with the same texts and exception types.
// Every library error reaches Python as vorozo.error with its own text.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "conversion.hpp"
#include "core/error.hpp"
#include "module_state.hpp"
#include "python_console.hpp"

#ifndef VOROZO_VERSION
// Fallback for a build that defines no version; init_module publishes the value as __version__.
#define VOROZO_VERSION "0.0.0"
#endif

namespace py = pybind11;

namespace vorozo::python {
namespace {

// ---- Docstrings ------------------------------------------------------------

struct Item {
  const char* name;
  const char* type;
};

// One Python function's help text. name is the key function_docstring searches for, so it must
// equal the string given in init_module; call opens the function's docstring and is also its line
// in the module's list.
struct Signature {
  const char* name;
  const char* call;
  std::vector<Item> arguments;
  std::vector<Item> results;
  // A trailing blank is a marker: function_docstring then appends the orientation sentence. The
  // notes of r2d_getresults and get_array end that way, so trimming the blank would drop the
  // sentence from their help.
  const char* notes;  // units, orientation and ranges, after the lists
};

constexpr const char* orientation =
    "column (Fortran) order, x along the first axis and rows from the south: [i, j] is the "
    "cell i + 1 from the west and j + 1 from the south.";

// The 255 is the width filename_from_object cuts or pads every name to; the two must change
// together.
constexpr const char* input_filename = "input string(len=255)";
constexpr const char* input_int = "input int";
constexpr const char* input_float = "input float";

// Built at the first call and constant afterwards. The order of the entries is the order of the
// module's function list, and function_docstring relies on it to pair entry i with text i.
const std::vector<Signature>& signatures() {
  static const std::vector<Signature> table = {
      {"r2d_init",
       "r2d_init(filename)",
       {{"filename", input_filename}},
       {},
       "filename names the simulation: the stem of its results files (stem.HEAD, ...) or a "
       "folder holding them. Text is encoded in the file-system encoding (UTF-8). No file is "
       "read."},
      {"r2d_nbblocks",
       "nb_blocks = r2d_nbblocks()",
       {},
       {{"nb_blocks", "int"}},
       "Read from the header file; a missing or empty one leaves the count already held (0 at "
       "first)."},
      {"r2d_hblock",
       "nbx,nby,dx,dy,ox,oy,tx,ty = r2d_hblock(which_block)",
       {{"which_block", input_int}},
       {{"nbx", "int"},
        {"nby", "int"},
        {"dx", "float"},
        {"dy", "float"},
        {"ox", "float"},
        {"oy", "float"},
        {"tx", "float"},
        {"ty", "float"}},
       "which_block from 1. nbx, nby: cells along x and y; dx, dy: cell sizes (m); ox, oy: the "
       "block's lower-left corner in the set's local coordinates (m); tx, ty: the translation "
       "from local to world coordinates (m)."},
      {"r2d_getsizes",
       "nbx,nby = r2d_getsizes(which_block)",
       {{"which_block", input_int}},
       {{"nbx", "int"}, {"nby", "int"}},
       "which_block from 1. Cells along x and y."},
      {"r2d_getresults",
       "waterdepth,qx,qy = r2d_getresults(which,nbx,nby,which_block)",
       {{"which", input_int}, {"nbx", input_int}, {"nby", input_int}, {"which_block", input_int}},
       {{"waterdepth", "rank-2 array('f') with bounds (nbx,nby)"},
        {"qx", "rank-2 array('f') with bounds (nbx,nby)"},
        {"qy", "rank-2 array('f') with bounds (nbx,nby)"}},
       "which: the step from 1, or -1 for the last stored one; which_block from 1; nbx, nby: "
       "the block's first nbx cells along x of its first nby rows, at most its sizes. "
       "waterdepth in m, qx and qy unit discharges in m^2/s, 0 where the step stores no "
       "value. Each array in "},
      {"get_nx_ny",
       "nx,ny = get_nx_ny()",
       {},
       {{"nx", "int"}, {"ny", "int"}},
       "Cells along x and y of the array read last (read_array first)."},
      {"get_array",
       "array = get_array(nx,ny)",
       {{"nx", input_int}, {"ny", input_int}},
       {{"array", "rank-2 array('f') with bounds (nx,ny)"}},
       "The first nx cells along x of the first ny rows of the array read last, in the file's "
       "units, in "},
      {"add_xy",
       "add_xy(x,y)",
       {{"x", input_float}, {"y", input_float}},
       {},
       "Appends the vertex (x, y), in m, to the module's polyline (made by the first call)."},
      {"write_to_file",
       "write_to_file(filename)",
       {{"filename", input_filename}},
       {},
       "Writes the polyline as a vector file, translation 0, 0. Text is encoded in the "
       "file-system encoding (UTF-8)."},
      {"get_nb_vertex",
       "nb = get_nb_vertex()",
       {},
       {{"nb", "int"}},
       "Vertices of the module's polyline (0 before the first add_xy)."},
      {"get_xy",
       "x,y = get_xy(nb)",
       {{"nb", input_int}},
       {{"x", "rank-1 array('d') with bounds (nb)"}, {"y", "rank-1 array('d') with bounds (nb)"}},
       "The first nb vertices of the module's polyline in order, coordinates in m."},
      {"read_array",
       "read_array(filename)",
       {{"filename", input_filename}},
       {},
       "Reads a gridded array file of 4-byte reals (a raw file with its header text file, a "
       "float grid \".flt\", an ASCII grid \".asc\", a GeoTIFF \".tif\") in place of the "
       "one read before. Text is encoded in the file-system encoding (UTF-8)."},
  };
  return table;
}

std::string module_docstring() {
  std::string doc =
      "This module 'vorozo' reads the results of two-dimensional simulations, gridded arrays "
      "and polylines.\nFunctions:\n";
  for (const Signature& s : signatures()) doc += std::string("  ") + s.call + "\n";
  doc += ".";
  return doc;
}

// An empty list adds no heading at all, so r2d_nbblocks has no Parameters section. The underline
// takes its length from the title: "Returns" gets seven dashes.
void append_list(std::string& doc, const char* title, const std::vector<Item>& items) {
  if (items.empty()) return;
  doc += std::string("\n") + title + "\n" + std::string(std::strlen(title), '-') + "\n";
  for (const Item& item : items) doc += std::string(item.name) + " : " + item.type + "\n";
}

const char* function_docstring(const char* name) {
  // pybind11 keeps the pointer it is given: the texts live as long as the
  // process.
  static std::vector<std::string> texts;
  // The first call builds the texts of the whole table; later calls only search. Nothing may be
  // added to texts after that, because growing the vector could move the strings and leave the
  // pointers already returned dangling.
  if (texts.empty()) {
    for (const Signature& s : signatures()) {
      std::string doc = std::string(s.call) + "\n\nWrapper for ``" + s.name + "``.\n";
      append_list(doc, "Parameters", s.arguments);
      append_list(doc, "Returns", s.results);
      std::string notes = s.notes;
      if (!notes.empty() && notes.back() == ' ') notes += orientation;
      doc += "\nNotes\n-----\n" + notes + "\n";
      texts.push_back(std::move(doc));
    }
  }
  for (std::size_t i = 0; i < signatures().size(); ++i)
    if (std::strcmp(signatures()[i].name, name) == 0) return texts[i].c_str();
  // A name that is not in the table gives an empty docstring, not an error, so a misspelt key
  // shows up only in Python's help.
  return "";
}

// ---- Arguments ---------------------------------------------------------------

// Parses positional and keyword arguments against the names given, every
// one required; Python's own texts on failure.
template <std::size_t N>
void parse_arguments(const py::args& args, const py::kwargs& kwargs, const char* function,
                     const char* const (&names)[N], PyObject* (&objects)[N]) {
  static_assert(N <= 4);
  // One O for each required object, then the name Python puts in its own error texts: two names
  // and "add_xy" give "OO:vorozo.add_xy".
  const std::string format = std::string(N, 'O') + ":vorozo." + function;
  // The C API finds the end of the keyword list by its null entry, hence N + 1 places. It takes
  // char* without const in its signature, which is the reason for the cast below.
  char* keywords[N + 1];
  for (std::size_t i = 0; i < N; ++i) keywords[i] = const_cast<char*>(names[i]);
  keywords[N] = nullptr;
  // The pointers stored here are borrowed from args and kwargs: callers must not release them, and
  // may use them only while those two objects live.
  PyObject** o = objects;
  int ok = 0;
  // PyArg_ParseTupleAndKeywords wants one output pointer for each O in the format, so each
  // argument count in use (1, 2 and 4) has a call of its own. A function with another count needs
  // another branch.
  if constexpr (N == 1) {
    ok = PyArg_ParseTupleAndKeywords(args.ptr(), kwargs.ptr(), format.c_str(), keywords, &o[0]);
  } else if constexpr (N == 2) {
    ok = PyArg_ParseTupleAndKeywords(args.ptr(), kwargs.ptr(), format.c_str(), keywords, &o[0],
                                     &o[1]);
  } else if constexpr (N == 4) {
    ok = PyArg_ParseTupleAndKeywords(args.ptr(), kwargs.ptr(), format.c_str(), keywords, &o[0],
                                     &o[1], &o[2], &o[3]);
  }
  if (!ok) throw py::error_already_set();
}

// An empty format still does work: any positional or keyword argument raises Python's TypeError
// under the function's name, where the py::args signature alone would accept it silently.
void parse_no_arguments(const py::args& args, const py::kwargs& kwargs, const char* function) {
  const std::string format = std::string(":vorozo.") + function;
  char* keywords[] = {nullptr};
  if (!PyArg_ParseTupleAndKeywords(args.ptr(), kwargs.ptr(), format.c_str(), keywords))
    throw py::error_already_set();
}

// position is the argument's place in the Python call, counted from 1. For nbx of r2d_getresults
// the message reads "vorozo.r2d_getresults() 2nd argument (nbx) can't be converted to int". An int
// beyond 32 bits keeps Python's overflow text instead.
std::int32_t to_int(PyObject* object, const char* function, int position, const char* name) {
  std::int32_t value = 0;
  const std::string message = std::string("vorozo.") + function + "() " + ordinal(position) +
                              " argument (" + name + ") can't be converted to int";
  if (!int_from_object(value, object, message)) throw py::error_already_set();
  return value;
}

double to_double(PyObject* object, const char* function, int position, const char* name) {
  double value = 0.0;
  const std::string message = std::string("vorozo.") + function + "() " + ordinal(position) +
                              " argument (" + name + ") can't be converted to double";
  if (!double_from_object(value, object, message)) throw py::error_already_set();
  return value;
}

// The message names the 1st argument and `filename' outright, so this serves only functions whose
// first argument is the file name. The result is 255 bytes padded with blanks; None gives 255
// blanks.
std::string to_filename(PyObject* object, const char* function) {
  std::string name;
  const std::string message =
      std::string("failed in converting 1st argument `filename' of vorozo.") + function +
      " to C string";
  if (!filename_from_object(name, object, message)) throw py::error_already_set();
  return name;
}

// The text for an output array numpy could not make, most simply because a size the caller passed
// is negative: "failed in converting hidden `qx' of vorozo.r2d_getresults to C/Fortran array".
std::string output_message(const char* output, const char* function) {
  return std::string("failed in converting hidden `") + output + "' of vorozo." + function +
         " to C/Fortran array";
}

// The elements are uninitialised until the library fills them, so the object may go to Python only
// after that call has succeeded. A negative size fails here, which keeps it from reaching the
// library.
py::object float_matrix(std::int32_t rows, std::int32_t columns, const char* output,
                        const char* function) {
  PyObject* array = new_float_matrix(rows, columns, output_message(output, function));
  if (array == nullptr) throw py::error_already_set();
  // Steals because numpy returned a new reference; borrowing would add a second one and the array
  // would never be freed.
  return py::reinterpret_steal<py::object>(array);
}

py::object double_vector(std::int32_t size, const char* output, const char* function) {
  PyObject* array = new_double_vector(size, output_message(output, function));
  if (array == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(array);
}

// T is not checked against the array: it must be float for float_matrix and double for
// double_vector. The pointer holds no reference, so the py::object has to outlive its use.
template <class T>
T* data_of(const py::object& array) {
  return static_cast<T*>(array_data(array.ptr()));
}

// The library's work runs without the interpreter lock: other Python
// threads go on meanwhile, and the module's state has its own mutex.
template <class Work>
auto without_gil(Work&& work) {
  // The lock is taken back when this goes out of scope, after a return or a throw, so work must
  // not touch Python objects. Releasing it also prevents a deadlock: the console takes the lock
  // for messages printed while the module's mutex is held, and a thread waiting for that mutex
  // with the lock in hand would block both.
  py::gil_scoped_release release;
  return work();
}

// ---- The twelve functions ----------------------------------------------------

void py_r2d_init(py::args args, py::kwargs kwargs) {
  static const char* const names[] = {"filename"};
  PyObject* o[1];
  parse_arguments(args, kwargs, "r2d_init", names, o);
  const std::string filename = to_filename(o[0], "r2d_init");
  without_gil([&] { r2d_init(filename); });
}

py::object py_r2d_nbblocks(py::args args, py::kwargs kwargs) {
  parse_no_arguments(args, kwargs, "r2d_nbblocks");
  // The count comes back as a plain integer, and the Python int is made only once the lock is held
  // again.
  return py::int_(without_gil(r2d_nbblocks));
}

py::object py_r2d_hblock(py::args args, py::kwargs kwargs) {
  static const char* const names[] = {"which_block"};
  PyObject* o[1];
  parse_arguments(args, kwargs, "r2d_hblock", names, o);
  const std::int32_t which_block = to_int(o[0], "r2d_hblock", 1, "which_block");
  // The range of which_block is checked inside, against the header just read, so 0 or a number
  // above the block count raises vorozo.error. The header is returned by value and stays valid
  // after the mutex is let go.
  const BlockHeader h = without_gil([&] { return r2d_hblock(which_block); });
  return py::make_tuple(h.nbx, h.nby, h.dx, h.dy, h.ox, h.oy, h.tx, h.ty);
}

py::object py_r2d_getsizes(py::args args, py::kwargs kwargs) {
  static const char* const names[] = {"which_block"};
  PyObject* o[1];
  parse_arguments(args, kwargs, "r2d_getsizes", names, o);
  const std::int32_t which_block = to_int(o[0], "r2d_getsizes", 1, "which_block");
  const auto [nbx, nby] = without_gil([&] { return r2d_getsizes(which_block); });
  return py::make_tuple(nbx, nby);
}

py::object py_r2d_getresults(py::args args, py::kwargs kwargs) {
  static const char* const names[] = {"which", "nbx", "nby", "which_block"};
  PyObject* o[4];
  const char* f = "r2d_getresults";
  parse_arguments(args, kwargs, f, names, o);
  // the sizes first: the outputs are shaped by them
  const std::int32_t nbx = to_int(o[1], f, 2, "nbx");
  const std::int32_t nby = to_int(o[2], f, 3, "nby");
  // The conversion order decides which error is seen when several arguments are bad: nbx, nby,
  // which, then which_block. The ordinals still follow the Python signature, so which is reported
  // as the 1st argument although it is converted third.
  const std::int32_t which = to_int(o[0], f, 1, "which");
  const std::int32_t which_block = to_int(o[3], f, 4, "which_block");
  // The outputs exist before the library looks at which or which_block, so a size numpy refuses is
  // reported ahead of a wrong step or block.
  py::object waterdepth = float_matrix(nbx, nby, "waterdepth", f);
  py::object qx = float_matrix(nbx, nby, "qx", f);
  py::object qy = float_matrix(nbx, nby, "qy", f);
  // Raw pointers are taken while the lock is held, since the work below may use no Python object.
  // If that work throws, the three arrays are freed during unwinding, after the lock has been
  // taken back.
  float* const h = data_of<float>(waterdepth);
  float* const u = data_of<float>(qx);
  float* const v = data_of<float>(qy);
  without_gil([&] { r2d_getresults(which, nbx, nby, which_block, h, u, v); });
  return py::make_tuple(waterdepth, qx, qy);
}

py::object py_get_nx_ny(py::args args, py::kwargs kwargs) {
  parse_no_arguments(args, kwargs, "get_nx_ny");
  const auto [nx, ny] = without_gil(get_nx_ny);
  return py::make_tuple(nx, ny);
}

py::object py_get_array(py::args args, py::kwargs kwargs) {
  static const char* const names[] = {"nx", "ny"};
  PyObject* o[2];
  const char* f = "get_array";
  parse_arguments(args, kwargs, f, names, o);
  const std::int32_t nx = to_int(o[0], f, 1, "nx");
  const std::int32_t ny = to_int(o[1], f, 2, "ny");
  // The whole array: numpy takes the values the reader filled.
  LentValues lent = without_gil([&] { return lend_whole_array(nx, ny); });
  // With a 4 by 3 array, get_array(4, 3) comes this way and copies nothing, while get_array(2, 3)
  // gets a null pointer and goes on to the copy below. A second get_array(4, 3) makes the library
  // read the file again, so the two results never share memory.
  if (lent.values != nullptr) {
    PyObject* whole =
        float_matrix_over(nx, ny, lent.values, std::move(lent.owner), output_message("array", f));
    if (whole == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(whole);
  }
  // Reached for part of the array, for a size below 1 and when no array has been read. A negative
  // size fails in this line; the missing array is reported by get_array below.
  py::object array = float_matrix(nx, ny, "array", f);
  float* const values = data_of<float>(array);
  // The mutex was free since lend_whole_array returned, so another thread may have read a
  // different array meanwhile. get_array therefore checks nx and ny again under the mutex before
  // it copies.
  without_gil([&] { get_array(nx, ny, values); });
  return array;
}

void py_add_xy(py::args args, py::kwargs kwargs) {
  static const char* const names[] = {"x", "y"};
  PyObject* o[2];
  parse_arguments(args, kwargs, "add_xy", names, o);
  const double x = to_double(o[0], "add_xy", 1, "x");
  const double y = to_double(o[1], "add_xy", 2, "y");
  // Both coordinates are converted by now, so a bad y leaves the polyline without a half-made
  // vertex.
  without_gil([&] { add_xy(x, y); });
}

void py_write_to_file(py::args args, py::kwargs kwargs) {
  static const char* const names[] = {"filename"};
  PyObject* o[1];
  parse_arguments(args, kwargs, "write_to_file", names, o);
  const std::string filename = to_filename(o[0], "write_to_file");
  without_gil([&] { write_to_file(filename); });
}

py::object py_get_nb_vertex(py::args args, py::kwargs kwargs) {
  parse_no_arguments(args, kwargs, "get_nb_vertex");
  return py::int_(without_gil(get_nb_vertex));
}

py::object py_get_xy(py::args args, py::kwargs kwargs) {
  static const char* const names[] = {"nb"};
  PyObject* o[1];
  parse_arguments(args, kwargs, "get_xy", names, o);
  const std::int32_t nb = to_int(o[0], "get_xy", 1, "nb");
  // A negative nb fails here, in numpy. One that is too large passes and fails in get_xy: with
  // three vertices, nb = 5 raises "get_xy: nb = 5 is above the 3 vertices of the polyline". Zero
  // gives two empty arrays.
  py::object x = double_vector(nb, "x", "get_xy");
  py::object y = double_vector(nb, "y", "get_xy");
  double* const xs = data_of<double>(x);
  double* const ys = data_of<double>(y);
  without_gil([&] { get_xy(nb, xs, ys); });
  return py::make_tuple(x, y);
}

void py_read_array(py::args args, py::kwargs kwargs) {
  static const char* const names[] = {"filename"};
  PyObject* o[1];
  parse_arguments(args, kwargs, "read_array", names, o);
  const std::string filename = to_filename(o[0], "read_array");
  // The array held before is dropped before the file is opened, so after a failed read get_nx_ny
  // and get_array raise an error rather than answer from old values. A name that cannot be
  // converted fails earlier and leaves the old array in place.
  without_gil([&] { read_array(filename); });
}

// Library errors become vorozo.error with their own text. Python's errors
// and pybind11's own pass on unchanged; so does running out of memory.
void translate_library_errors(std::exception_ptr error) {
  // Rethrowing is how the type behind the pointer is found. The specific clauses must come before
  // std::exception, their base class, or it would catch them first; an exception thrown on from
  // here goes to pybind11's next translator, which turns bad_alloc into MemoryError.
  try {
    std::rethrow_exception(error);
  } catch (const py::error_already_set&) {
    throw;
  } catch (const py::builtin_exception&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    PyErr_SetString(module_error(), e.what());
  }
}

void init_module(py::module_& m) {
  // The option holds while this object lives, so it has to cover the m.def calls below. Without it
  // pybind11 would put its own (*args, **kwargs) signature before the call line of each docstring.
  py::options options;
  options.disable_function_signatures();

  m.doc() = module_docstring();
  m.attr("__version__") = VOROZO_VERSION;
  m.attr("__f2py_numpy_version__") = "1.21.4";

  // A null base makes it a subclass of Exception. The new reference is never released:
  // module_error hands out the bare pointer, which must stay valid even if a program deletes the
  // module's attribute.
  PyObject* error = PyErr_NewException("vorozo.error", nullptr, nullptr);
  if (error == nullptr) throw py::error_already_set();
  // The module keeps its exception for the life of the process.
  set_module_error(error);
  m.attr("error") = py::reinterpret_borrow<py::object>(error);
  // The same class under a second name, so an except clause with either name catches the same
  // errors.
  m.attr("_vorozo_error") = py::reinterpret_borrow<py::object>(error);
  // Registered after set_module_error, because the translator raises through module_error and
  // needs the exception class to be there.
  py::register_exception_translator(translate_library_errors);
  install_python_console();

  // Each name is written twice, once for Python and once as the docstring key. The functions take
  // only args and kwargs, so pybind11 converts nothing itself and every argument check stays with
  // the helpers above.
  m.def("r2d_init", py_r2d_init, function_docstring("r2d_init"));
  m.def("r2d_nbblocks", py_r2d_nbblocks, function_docstring("r2d_nbblocks"));
  m.def("r2d_hblock", py_r2d_hblock, function_docstring("r2d_hblock"));
  m.def("r2d_getsizes", py_r2d_getsizes, function_docstring("r2d_getsizes"));
  m.def("r2d_getresults", py_r2d_getresults, function_docstring("r2d_getresults"));
  m.def("get_nx_ny", py_get_nx_ny, function_docstring("get_nx_ny"));
  m.def("get_array", py_get_array, function_docstring("get_array"));
  m.def("add_xy", py_add_xy, function_docstring("add_xy"));
  m.def("write_to_file", py_write_to_file, function_docstring("write_to_file"));
  m.def("get_nb_vertex", py_get_nb_vertex, function_docstring("get_nb_vertex"));
  m.def("get_xy", py_get_xy, function_docstring("get_xy"));
  m.def("read_array", py_read_array, function_docstring("read_array"));
}

// Python keeps a pointer to the definition for as long as the module exists, hence static storage.
// It starts zeroed and create_extension_module fills it in.
PyModuleDef module_definition;

}  // namespace
}  // namespace vorozo::python

// Written out rather than through PYBIND11_MODULE: a failed numpy check must
// fail the import with its own text, not pybind11's "initialization failed".
extern "C" PYBIND11_EXPORT PyObject* PyInit_vorozo() {
  // Must come before any other use of pybind11: the first macro returns null with an ImportError
  // when the running Python is not the one compiled for, and the second sets up the internals that
  // the objects below need.
  PYBIND11_CHECK_PYTHON_VERSION
  PYBIND11_ENSURE_INTERNALS_READY
  if (!vorozo::python::load_numpy()) {
    // Takes the place of the ImportError load_numpy left set, so this is the text the failed
    // import shows.
    PyErr_SetString(PyExc_ImportError, "can't initialize module quorpy (failed to import numpy)");
    return nullptr;
  }
  // No C++ exception may cross into the interpreter, which is written in C: failures leave as a
  // null result with a Python error set.
  try {
    auto m =
        py::module_::create_extension_module("vorozo", nullptr, &vorozo::python::module_definition);
    vorozo::python::init_module(m);
    // release gives the reference to the interpreter; otherwise the destructor of m would drop it
    // on return.
    return m.release().ptr();
  } catch (py::error_already_set& e) {
    // Puts the Python error back with its own type and traceback. This clause stands first because
    // error_already_set is also a std::exception, and the clause below would turn it into an
    // ImportError.
    e.restore();
    return nullptr;
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_ImportError, e.what());
    return nullptr;
  }
}
