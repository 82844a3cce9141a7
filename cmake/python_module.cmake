# vorozo_python_module(<target> <sources...>): a Python extension module for
# the Python3 and pybind11 found by the caller.
#
# No link-time optimisation, whatever the build type: pybind11 would compile
# the module's own files into GCC's slim LTO objects in Release and
# MinSizeRel, which lld cannot read (it links a module without code and
# reports success). The module's code is the bindings alone, and the
# libraries it links are plain archives, so there is next to nothing for
# LTO to gain there.
function(vorozo_python_module target)
  set(CMAKE_INTERPROCEDURAL_OPTIMIZATION OFF)
  pybind11_add_module(${target} MODULE ${ARGN})
endfunction()
