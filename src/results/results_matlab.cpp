/*
 * Gives a caller the depth and discharges of block 1 as one array of four layers. The calls build
 * on each other through the shared results set: find the stem, read the header, ask for the sizes
 * of a step, then fetch its values. Asking for the sizes is what makes a step current, and the
 * fetch takes no step number of its own.
 */
#include "results/results_matlab.hpp"

#include <algorithm>
#include <vector>

#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/path.hpp"
#include "core/text.hpp"
#include "results/file_names.hpp"

namespace vorozo {

namespace {

bool header_exists(const std::string& stem) {
  return file_exists(results::existing_file_name(stem, ".HEAD"));
}

}  // namespace

// The first candidate with a header wins: the name itself, "bloc1" inside it, "bloc1" beside it,
// then "simul" inside it. If none has one, the name comes back as given and no error is raised
// here.
std::string find_results_stem(std::string_view name) {
  const std::string cleaned = clean_text(name);
  if (header_exists(cleaned)) return cleaned;
  const std::string in_folder = concat_path(name, "bloc1");
  if (header_exists(in_folder)) return in_folder;
  const std::string beside = concat_path(file_directory(name), "bloc1");
  if (header_exists(beside)) return beside;
  const std::string simul = concat_path(name, "simul");
  if (header_exists(simul)) return simul;
  return std::string(name);
}

void QUORRESULTS2D_MATLAB::find_stem_quorresults2d(std::string_view name) {
  results.set_stem(find_results_stem(name));
}

void QUORRESULTS2D_MATLAB::read_header_quorresults2d() {
  results.read_header_quor_results();
}

std::array<std::int32_t, 2> QUORRESULTS2D_MATLAB::get_sizes_quorresults2d(std::int32_t n) {
  // Stays in effect after the return: get_results reads whichever step was loaded last.
  results.read_step_header_quor_results(n);
  const QUOR_RESULT_BLOCK& b = results.block(1);
  return {b.nbx, b.nby};
}

std::int32_t QUORRESULTS2D_MATLAB::get_nb_steps_quorresults2d() {
  return results.get_nb_steps_quor_results();
}

void QUORRESULTS2D_MATLAB::get_results_quorresults2d(std::span<double> out, std::int32_t nbx,
                                                     std::int32_t nby) {
  QUOR_RESULT_BLOCK& b = results.block(1);
  // Sizes smaller than the block are allowed and select its lower-left corner.
  if (nbx < 0 || nby < 0 || nbx > b.nbx || nby > b.nby)
    throw ArgumentError(results.stem + ": sizes " + std::to_string(nbx) + " x " +
                        std::to_string(nby) + " outside the " + std::to_string(b.nbx) + " x " +
                        std::to_string(b.nby) + " cells of block 1");
  const std::size_t rows = static_cast<std::size_t>(nbx);
  const std::size_t layer = rows * static_cast<std::size_t>(nby);
  // For 3 x 2 cells a layer is 6 values, so out needs 24 and layer 4 starts at index 18. Values
  // beyond that are left as they are.
  if (out.size() < 4 * layer)
    throw ArgumentError(results.stem + ": an output of " +
                        std::to_string(static_cast<std::int64_t>(out.size())) + " values for " +
                        std::to_string(nbx) + " x " + std::to_string(nby) + " x 4");

  // The step's fields arrive as 4-byte reals, as single-precision sets
  // store them.
  std::vector<float> work(4 * layer, 0.0f);
  const bool single = results.precision == 4;
  // Columns 1..nby, rows 1..nbx of a quantity into a layer (1-based).
  const auto take = [&](const auto& field, int target) {
    if (!field.allocated() || b.nb_values == 0) return;  // nothing stored: zeros
    // A field smaller than the request leaves its layer at zero, which keeps the copy within
    // bounds.
    if (field.rows() < nbx || field.cols() < nby) return;
    float* to = work.data() + static_cast<std::size_t>(target - 1) * layer;
    // The source advances by its full row count and the target by nbx: with 5 stored rows and nbx
    // = 3, from moves 5 and to moves 3.
    const std::size_t stride = static_cast<std::size_t>(field.rows());
    const auto* from = field.data();
    for (std::int32_t j = 0; j < nby; ++j, from += stride, to += rows)
      std::transform(from, from + rows, to, [](auto v) { return static_cast<float>(v); });
  };

  // One index read serves both selectors, as they belong to the same step.
  b.read_sparse_index_quor_result_block();
  results.read_selector = results::select_depth;
  b.read_step_quor_result_block();
  if (single) {
    take(b.field_1, 2);
  } else {
    take(b.field_4, 2);
  }
  // The depth must be copied out before this second read, which puts qx in the same array. The set
  // keeps this selector afterwards.
  results.read_selector = results::select_discharges;
  b.read_step_quor_result_block();
  if (single) {
    take(b.field_1, 3);
    take(b.field_2, 4);
  } else {
    take(b.field_4, 3);
    take(b.field_5, 4);
  }
  // Copied at the end, so a failed read leaves out unchanged. Layer 1 is never filled above and
  // stays 0.
  std::copy(work.begin(), work.end(), out.begin());
}

}  // namespace vorozo
