#include "module_state.hpp"

#include <cstring>
#include <memory>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"

namespace vorozo::python {

namespace {

// The module's objects, made at the first call that needs them and kept
// until the process ends.
struct State {
  std::unique_ptr<QUOR_REAL_2D> array;  // none until read_array
};

State& state() {
  static State s;
  return s;
}

std::string count_text(std::int32_t n) {
  return std::to_string(n);
}

// Error unless 0 <= value <= limit.
void check_size(const char* function, const char* name, std::int32_t value, std::int32_t limit,
                const char* what) {
  if (value > limit)
    throw Error(std::string(function) + ": " + name + " = " + count_text(value) +
                " is above the " + count_text(limit) + " " + what);
}

[[noreturn]] void not_yet(const char* what) {
  throw Error(std::string(what) + " is not available in this build");
}

}  // namespace

void r2d_init(const std::string&) {
  not_yet("r2d_init");
}
std::int32_t r2d_nbblocks() {
  not_yet("r2d_nbblocks");
}
BlockHeader r2d_hblock(std::int32_t) {
  not_yet("r2d_hblock");
}
std::pair<std::int32_t, std::int32_t> r2d_getsizes(std::int32_t) {
  not_yet("r2d_getsizes");
}
void r2d_getresults(std::int32_t, std::int32_t, std::int32_t, std::int32_t, float*, float*,
                    float*) {
  not_yet("r2d_getresults");
}
// ---- The gridded array ---------------------------------------------------------

void read_array(const std::string& filename) {
  State& s = state();
  s.array.reset();
  auto array = std::make_unique<QUOR_REAL_2D>();
  array->read_file_array(filename);
  // only a complete read is kept: a failed one leaves no array
  s.array = std::move(array);
}

namespace {

const QUOR_REAL_2D& current_array(const char* function) {
  const auto& array = state().array;
  if (!array) throw Error(std::string(function) + ": no array has been read (read_array first)");
  return *array;
}

}  // namespace

std::pair<std::int32_t, std::int32_t> get_nx_ny() {
  const QUOR_REAL_2D& array = current_array("get_nx_ny");
  return {array.nbx, array.nby};
}

void get_array(std::int32_t nx, std::int32_t ny, float* out) {
  const QUOR_REAL_2D& array = current_array("get_array");
  check_size("get_array", "nx", nx, array.nbx, "cells of the array along x");
  check_size("get_array", "ny", ny, array.nby, "cells of the array along y");
  if (nx == 0 || ny == 0) return;
  const std::size_t rows = static_cast<std::size_t>(nx);
  const std::size_t stride = static_cast<std::size_t>(array.nbx);
  const float* column = array.values.data();
  for (std::int32_t j = 0; j < ny; ++j, column += stride, out += rows)
    std::memcpy(out, column, rows * sizeof(float));
}
void add_xy(double, double) {
  not_yet("add_xy");
}
void write_to_file(const std::string&) {
  not_yet("write_to_file");
}
std::int32_t get_nb_vertex() {
  not_yet("get_nb_vertex");
}
void get_xy(std::int32_t, double*, double*) {
  not_yet("get_xy");
}

}  // namespace vorozo::python
