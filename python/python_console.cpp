#include "python_console.hpp"

// Python.h first, as the C API asks.
#include <Python.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/console.hpp"

namespace vorozo::python {

namespace {

class PythonConsole final : public Console {
 public:
  void write(std::string_view text) override { call("write", text); }
  void flush() override { call("flush", std::nullopt); }
  std::optional<std::string> read_answer() override { return std::nullopt; }

 private:
  // sys.stdout.<method>(text): with the interpreter lock, taken when the
  // library runs without it. An exception being raised is kept, and one
  // raised by the stream is dropped: a message never fails a call.
  static void call(const char* method, std::optional<std::string_view> text) {
    if (!Py_IsInitialized()) return;
    const PyGILState_STATE gil = PyGILState_Ensure();
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* trace = nullptr;
    PyErr_Fetch(&type, &value, &trace);
    PyObject* out = PySys_GetObject("stdout");  // borrowed
    if (out != nullptr && out != Py_None) {
      PyObject* result = nullptr;
      if (text) {
        PyObject* s =
            PyUnicode_DecodeUTF8(text->data(), static_cast<Py_ssize_t>(text->size()), "replace");
        if (s != nullptr) {
          result = PyObject_CallMethod(out, method, "O", s);
          Py_DECREF(s);
        }
      } else {
        result = PyObject_CallMethod(out, method, nullptr);
      }
      Py_XDECREF(result);
      PyErr_Clear();
    }
    PyErr_Restore(type, value, trace);
    PyGILState_Release(gil);
  }
};

}  // namespace

void install_python_console() {
  // Both live as long as the process: the library may print until its end.
  static PythonConsole* console = new PythonConsole;
  static ScopedConsole* installed = new ScopedConsole(*console);
  (void)installed;
}

}  // namespace vorozo::python
