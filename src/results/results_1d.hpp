// Results of a one-dimensional model: plain little-endian byte streams
// without markers, named stem + extension.
//
//   ".HEAD": int32 N; N node records of three floats; then one 8-byte step
//            record per stored step: int32 step number, float time.
//   ".RA", ".RH", ".RQ", ".RS": N floats per step, in node order (columns
//            1 to 4 of the step values).
//
// A ".HEAD" of a 1-D model shares only its extension with the header file of
// a 2-D set; each class builds its own names from its own stem.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "results/dense_array.hpp"

namespace vorozo {

class QUOR_RESULTS_1D {
 public:
  std::string stem;
  std::int32_t node_count = 0;
  std::int32_t step_count = 0;
  // N x 4, filled by the caller before each append: A, H, Q, S per node.
  DenseArray<float> step_values;
  // N x 3: the node part of the header as read back.
  DenseArray<float> node_data;

  virtual ~QUOR_RESULTS_1D() = default;

  // Stem and node count (ArgumentError when negative); no step counted;
  // the two arrays allocated.
  virtual void init_quor_results_1d(std::string_view new_stem, std::int32_t nodes);
  // Appends a step record (the time rounded to a float) to the existing
  // header file and counts the step.
  virtual void append_time_quor_results_1d(std::int32_t step_number, double time);
  // Writes N and the nodes' three values (an N x 3 column-major array) at the
  // start of the existing header file.
  virtual void write_nodes_quor_results_1d(std::span<const float> node_values);
  // Appends each column of the step values to its value file.
  virtual void append_step_quor_results_1d();
  // (Re)creates the step values (N x 4) and node data (N x 3), zeroed.
  virtual void allocate_quor_results_1d();
  // Creates the five files empty, replacing any there.
  virtual void create_files_quor_results_1d();
  // Reads N and the node part of the header file of that stem and counts the
  // complete step records (a shorter tail is not counted).
  virtual void read_header_quor_results_1d(std::string_view new_stem);
  // Step n (1-based): time, and A, Q and H (N values each, from ".RA",
  // ".RQ", ".RH"). A step above the step count gives time 0 and zeros; n
  // below 1 is an ArgumentError.
  virtual void read_step_quor_results_1d(std::int32_t n, double& time, std::span<double> a,
                                         std::span<double> q, std::span<double> h);
  virtual void reserved_quor_results_1d() {}

  // stem + extension, and for reading the lower-case form when only that
  // exists.
  std::string file_name(std::string_view extension) const;
  std::string existing_file_name(std::string_view extension) const;
};

}  // namespace vorozo
