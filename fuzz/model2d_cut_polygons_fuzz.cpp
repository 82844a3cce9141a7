// seeds: fuzz/seeds/model2d_cut_polygons_fuzz/*
// The cut-border count on the cut-cell array, without "cutcell.vec". The
// first byte picks the method (1 depths, 2 beds above a threshold, 3 beds
// at 0) and the threshold; the rest are the 4-byte values of a 12 x 10
// array of 1 m (zeros after the input's end) under a model of 6 x 5 cells
// of 2 m. Only the library's errors may leave the reader; the cut-cell
// array it kept, written and read by another model, gives the same array,
// selection and count.
#include <algorithm>
#include <cstring>
#include <string>

#include "arrays/array_kinds.hpp"
#include "arrays_kinds.hpp"
#include "core/console.hpp"
#include "model2d_cut_cells.hpp"

namespace {

using namespace vorozo;

struct Counted {
  std::string array, mask, state;
};

Counted count_from(const std::string& dir, std::int32_t method, double threshold) {
  const auto model = fuzz::cut_cell_model(dir);
  model->cutcell_node_method = method;
  model->aggregation_threshold_1 = threshold;
  model->read_cut_cell_polygons_2d_fv();
  const QUOR_REAL_2D& kept = *model->cut_cell_array;
  return {fuzz::value_bytes(kept),
          kept.mask
              ? std::string(reinterpret_cast<const char*>(kept.mask->data()), kept.mask->size())
              : "none",
          fuzz::cut_border_state(*model)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::int32_t method = 1 + data[0] % 3;
  const double threshold = static_cast<double>(data[0] >> 2) / 4.0 - 8.0;
  const std::string extension = method == 1 ? ".hbin" : ".top";

  fuzz::clear_folder();
  RecordingConsole quiet;
  const ScopedConsole scope(quiet);
  const std::string first = fuzz::subfolder("first");
  const std::string again = fuzz::subfolder("again");

  HEADER_QUOR_GENERIC h;
  h.nbx = 12;
  h.nby = 10;
  h.dx = h.dy = 1.0;
  QUOR_REAL_2D input;
  input.init_real_2d(h);
  std::memcpy(input.values.data(), data + 1,
              std::min(size - 1, input.values.size() * sizeof(float)));
  input.write_file_array(first + "/sim" + extension);

  fuzz::accept_errors([&] {
    const Counted once = count_from(first, method, threshold);
    // The kept array, written where another model reads it.
    QUOR_REAL_2D kept;
    kept.init_real_2d(h);
    fuzz::check(once.array.size() == kept.values.size() * sizeof(float),
                "the kept cut-cell array is not the file's grid");
    std::memcpy(kept.values.data(), once.array.data(), once.array.size());
    kept.write_file_array(again + "/sim" + extension);
    try {
      const Counted back = count_from(again, method, threshold);
      fuzz::check(back.array == once.array && back.mask == once.mask,
                  "the cut-cell array written reads back as another");
      fuzz::check(back.state == once.state, "the cut-cell array written counts other borders");
    } catch (const Error& e) {
      fuzz::fail(std::string("the cut-cell array written does not read back: ") + e.what());
    }
  });
  return 0;
}
