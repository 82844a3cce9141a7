// The console the module installs: the library's messages go to Python's
// sys.stdout (so redirect_stdout and notebooks see them), and a question is
// answered "no input" without reading the process's standard input, which
// belongs to the Python program.
#pragma once

namespace vorozo::python {

// Installs it for the rest of the process.
void install_python_console();

}  // namespace vorozo::python
