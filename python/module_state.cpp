#include "module_state.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "geometry/zone.hpp"
#include "results/results_matlab.hpp"

namespace vorozo::python {

namespace {

// The module's three objects, kept until the process ends. The functions
// run without the interpreter lock: the mutex keeps two threads from using
// the objects at once.
struct State {
  std::mutex mutex;
  QUORRESULTS2D_MATLAB results;         // no stem, no blocks at first
  ZONES zones;                          // no zone at first
  std::unique_ptr<QUOR_REAL_2D> array;  // none until read_array
  std::string array_file;               // the name read_array was given
  bool array_values_lent = false;       // handed to numpy: the file holds them
};

State& state() {
  static State s;
  return s;
}

std::string number(std::int64_t n) {
  return std::to_string(n);
}

void check_size(const char* function, const char* name, std::int32_t value, std::int32_t limit,
                const std::string& what) {
  if (value > limit)
    throw Error(std::string(function) + ": " + name + " = " + number(value) + " is above the " +
                number(limit) + " " + what);
}

void check_range(const char* function, const char* name, std::int32_t value, std::int32_t last,
                 const std::string& what) {
  if (value < 1 || value > last)
    throw Error(std::string(function) + ": " + name + " = " + number(value) + " is outside 1 to " +
                number(last) + ", " + what);
}

// Copies the first `rows` values of the first `columns` columns of a
// column-major array with `stride` rows.
void copy_columns(const float* from, std::size_t stride, float* to, std::size_t rows,
                  std::size_t columns) {
  if (rows == 0) return;
  for (std::size_t j = 0; j < columns; ++j, from += stride, to += rows)
    std::memcpy(to, from, rows * sizeof(float));
}

QUOR_RESULTS& results_set() {
  return state().results.results;
}

// Reads step 1 (nothing with a missing or empty header file) and gives
// block which_block.
const QUOR_RESULT_BLOCK& first_step_block(const char* function, std::int32_t which_block) {
  QUOR_RESULTS& set = results_set();
  set.read_step_header_quor_results(1);
  check_range(function, "which_block", which_block, set.nb_blocks, "the blocks of the results set");
  return set.block(which_block);
}

}  // namespace

// ---- Results opened by name -----------------------------------------------------

void r2d_init(const std::string& filename) {
  const std::lock_guard lock(state().mutex);
  state().results.find_stem_quorresults2d(filename);
}

std::int32_t r2d_nbblocks() {
  const std::lock_guard lock(state().mutex);
  QUOR_RESULTS& set = results_set();
  set.read_step_header_quor_results(1);
  return set.nb_blocks;
}

BlockHeader r2d_hblock(std::int32_t which_block) {
  const std::lock_guard lock(state().mutex);
  const QUOR_RESULT_BLOCK& b = first_step_block("r2d_hblock", which_block);
  const QUOR_RESULTS& set = results_set();
  return {b.nbx, b.nby, b.dx, b.dy, b.ox, b.oy, set.tx, set.ty};
}

std::pair<std::int32_t, std::int32_t> r2d_getsizes(std::int32_t which_block) {
  const std::lock_guard lock(state().mutex);
  const QUOR_RESULT_BLOCK& b = first_step_block("r2d_getsizes", which_block);
  return {b.nbx, b.nby};
}

void r2d_getresults(std::int32_t which, std::int32_t nbx, std::int32_t nby,
                    std::int32_t which_block, float* waterdepth, float* qx, float* qy) {
  const std::lock_guard lock(state().mutex);
  // Sizes are at least 0 here: a negative one failed on its output array.
  const std::size_t cells = static_cast<std::size_t>(nbx) * static_cast<std::size_t>(nby);
  try {
    results_set().read_step_depth_and_discharges(which, which_block, nbx, nby, {waterdepth, cells},
                                                 {qx, cells}, {qy, cells});
  } catch (const ArgumentError& e) {
    throw Error(std::string("r2d_getresults: ") + e.what());
  }
}

// ---- The gridded array ------------------------------------------------------------

void read_array(const std::string& filename) {
  const std::lock_guard lock(state().mutex);
  State& s = state();
  s.array.reset();
  auto array = std::make_unique<QUOR_REAL_2D>();
  array->read_file_array(filename);
  // only a complete read is kept: a failed one leaves no array
  s.array = std::move(array);
  s.array_file = filename;
  s.array_values_lent = false;
}

namespace {

QUOR_REAL_2D& current_array(const char* function) {
  const auto& array = state().array;
  if (!array) throw Error(std::string(function) + ": no array has been read (read_array first)");
  return *array;
}

// The array with values of its own: values handed to numpy are read again.
QUOR_REAL_2D& array_with_values(const char* function) {
  State& s = state();
  QUOR_REAL_2D& array = current_array(function);
  if (s.array_values_lent) {
    auto again = std::make_unique<QUOR_REAL_2D>();
    try {
      again->read_file_array(s.array_file);
    } catch (const Error& e) {
      throw Error(std::string(function) + ": the values went to an earlier get_array and " +
                  "reading them again failed: " + e.what());
    }
    s.array = std::move(again);
    s.array_values_lent = false;
    return *s.array;
  }
  return array;
}

}  // namespace

std::pair<std::int32_t, std::int32_t> get_nx_ny() {
  const std::lock_guard lock(state().mutex);
  const QUOR_REAL_2D& array = current_array("get_nx_ny");
  return {array.nbx, array.nby};
}

LentValues lend_whole_array(std::int32_t nx, std::int32_t ny) {
  const std::lock_guard lock(state().mutex);
  // Anything else goes the copying way, which makes its output first.
  const QUOR_REAL_2D* read = state().array.get();
  if (read == nullptr || nx != read->nbx || ny != read->nby || nx < 1 || ny < 1) return {};
  QUOR_REAL_2D& array = array_with_values("get_array");
  const std::size_t cells = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  if (nx != array.nbx || ny != array.nby || array.values.size() != cells) return {};
  auto held = std::make_shared<CellValues<float>>(std::move(array.values));
  array.values.release();
  state().array_values_lent = true;
  return {held, held->data()};
}

void get_array(std::int32_t nx, std::int32_t ny, float* out) {
  const std::lock_guard lock(state().mutex);
  const QUOR_REAL_2D& array = array_with_values("get_array");
  check_size("get_array", "nx", nx, array.nbx, "cells of the array along x");
  check_size("get_array", "ny", ny, array.nby, "cells of the array along y");
  if (ny == 0) return;
  copy_columns(array.values.data(), static_cast<std::size_t>(array.nbx), out,
               static_cast<std::size_t>(nx), static_cast<std::size_t>(ny));
}

// ---- The polyline of the zone set ------------------------------------------------

namespace {

// The first polyline of the first zone, when there is one.
const VECTOR* first_polyline() {
  const ZONES& zones = state().zones;
  if (zones.zones.count() < 1 || !zones.zones(1)) return nullptr;
  const ZONE& zone = *zones.zones(1);
  if (zone.vectors.count() < 1 || !zone.vectors(1)) return nullptr;
  return zone.vectors(1).get();
}

std::int32_t vertex_count() {
  const VECTOR* polyline = first_polyline();
  return polyline != nullptr ? polyline->nb_vertices() : 0;
}

}  // namespace

void add_xy(double x, double y) {
  const std::lock_guard lock(state().mutex);
  // the first vertex makes the zone "zone" and its polyline "vector"
  state().zones.first_vector_zones().add_vertex_xyz_vector(x, y);
}

void write_to_file(const std::string& filename) {
  const std::lock_guard lock(state().mutex);
  state().zones.write_zones(filename);
}

std::int32_t get_nb_vertex() {
  const std::lock_guard lock(state().mutex);
  return vertex_count();
}

void get_xy(std::int32_t nb, double* x, double* y) {
  const std::lock_guard lock(state().mutex);
  const VECTOR* polyline = first_polyline();
  check_size("get_xy", "nb", nb, vertex_count(), "vertices of the polyline");
  const SEGMENT_PTR* node = polyline != nullptr ? polyline->first() : nullptr;
  for (std::int32_t i = 0; i < nb; ++i, node = node->next) {
    x[i] = node->vertex->x;
    y[i] = node->vertex->y;
  }
}

}  // namespace vorozo::python
