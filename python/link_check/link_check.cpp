// The module of the link check: reads a numpy array.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace {

double total(const pybind11::array_t<double, pybind11::array::forcecast>& values) {
  const auto v = values.unchecked<1>();
  double sum = 0.0;
  for (pybind11::ssize_t i = 0; i < v.shape(0); ++i) sum += v(i);
  return sum;
}

}  // namespace

PYBIND11_MODULE(vorozo_link_check, m) {
  m.def("total", &total);
}
