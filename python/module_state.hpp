// The three objects the module's functions work on, and what each function
// does with them once its arguments are converted. Plain C++: every failure
// is a vorozo::Error, which the module raises as vorozo.error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace vorozo::python {

struct BlockHeader {
  std::int32_t nbx = 0;
  std::int32_t nby = 0;
  double dx = 0.0;  // the block record's 4-byte reals, widened
  double dy = 0.0;
  double ox = 0.0;
  double oy = 0.0;
  double tx = 0.0;  // the set's translation
  double ty = 0.0;
};

// File names arrive as the 255-character fields the module builds.
// Output buffers are column-major with the sizes given; the caller made
// them. Each function holds the objects' mutex while it runs, so callers
// may run them on several threads without the interpreter lock.

// Results opened by name.
void r2d_init(const std::string& filename);
std::int32_t r2d_nbblocks();
BlockHeader r2d_hblock(std::int32_t which_block);
std::pair<std::int32_t, std::int32_t> r2d_getsizes(std::int32_t which_block);
void r2d_getresults(std::int32_t which, std::int32_t nbx, std::int32_t nby,
                    std::int32_t which_block, float* waterdepth, float* qx, float* qy);

// The gridded array.
void read_array(const std::string& filename);
std::pair<std::int32_t, std::int32_t> get_nx_ny();
void get_array(std::int32_t nx, std::int32_t ny, float* array);
// The whole array's values as the reader filled them, handed over rather
// than copied (nx and ny are then the array's sizes): owner keeps them.
// Nothing (values null) when nx and ny ask for less, or there is nothing to
// hand over; get_array then copies. The array keeps its sizes; a later
// get_array reads its file again for values of its own.
struct LentValues {
  std::shared_ptr<void> owner;
  float* values = nullptr;
};
LentValues lend_whole_array(std::int32_t nx, std::int32_t ny);

// The polyline of the zone set.
void add_xy(double x, double y);
void write_to_file(const std::string& filename);
std::int32_t get_nb_vertex();
void get_xy(std::int32_t nb, double* x, double* y);

}  // namespace vorozo::python
