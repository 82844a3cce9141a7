// A results set opened from whatever name a caller has at hand: the header
// file's own stem, the simulation's folder, or a file inside that folder.
// The object holds one QUOR_RESULTS; code that holds the object may use the
// set directly.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "results/results_set.hpp"

namespace vorozo {

class QUORRESULTS2D_MATLAB {
 public:
  QUOR_RESULTS results;

  QUORRESULTS2D_MATLAB() = default;
  QUORRESULTS2D_MATLAB(const QUORRESULTS2D_MATLAB&) = delete;
  QUORRESULTS2D_MATLAB& operator=(const QUORRESULTS2D_MATLAB&) = delete;
  virtual ~QUORRESULTS2D_MATLAB() = default;

  // Chooses the stem; the first rule that finds a header file (stem +
  // ".head" or ".HEAD") decides:
  //   1. the cleaned name itself;
  //   2. the name taken as a folder, with "bloc1";
  //   3. the name's folder part (up to its last separator), with "bloc1";
  //   4. the name taken as a folder, with "simul";
  //   5. otherwise the name as it is.
  // Only the stem changes; no file is read.
  virtual void find_stem_quorresults2d(std::string_view name);
  // The global header of the set.
  virtual void read_header_quorresults2d();
  // Reads the record of step n (nothing when no step is stored) and gives
  // the sizes nbx, nby of block 1.
  virtual std::array<std::int32_t, 2> get_sizes_quorresults2d(std::int32_t n);
  virtual std::int32_t get_nb_steps_quorresults2d();
  // Water depth and unit discharges of block 1 at the step last read, in
  // double precision, column-major: nbx x nby x 4 values, cell i fastest,
  // then column j, then the layer. Layer 1 is 0; layer 2 the depth, 3 and 4
  // the discharges along x and y. Sets stored in double precision give
  // their values rounded to 4-byte reals, as single-precision sets store
  // them. ArgumentError when nbx or nby exceeds the block or the output is
  // too small.
  virtual void get_results_quorresults2d(std::span<double> out, std::int32_t nbx, std::int32_t nby);
};

// The stem that find_stem_quorresults2d chooses for a name.
std::string find_results_stem(std::string_view name);

}  // namespace vorozo
