// seeds: fuzz/seeds/model2d_topography_fuzz/*
// The topography that marks the cells to compute. The first byte picks the
// method (1 depths, 2 beds above a threshold, 3 beds at 0) and the
// threshold; bytes 2 and 3 give the length of the header text (little
// endian), which follows; the data file is the rest. Only the library's
// errors may leave the reader, and the array read, written and read back in
// the frame of its own translation, gives the same grid, values and cells.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "arrays_kinds.hpp"
#include "fuzz_support.hpp"
#include "model2d/model_2d_fv.hpp"

namespace {

using namespace vorozo;

std::string mask_bytes(const QUOR_REAL_2D& a) {
  if (!a.mask) return "none";
  return std::string(reinterpret_cast<const char*>(a.mask->data()), a.mask->size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::int32_t method = 1 + data[0] % 3;
  const double threshold = static_cast<double>(data[0] >> 2) / 4.0 - 8.0;
  const std::size_t header_size = std::min<std::size_t>(data[1] | (data[2] << 8), size - 3);
  const std::string extension = method == 1 ? ".hbin" : ".top";

  fuzz::clear_folder();
  const std::string name = fuzz::file_with(
      fuzz::bytes(data + 3 + header_size, size - 3 - header_size), "sim" + extension);
  fuzz::file_with(fuzz::bytes(data + 3, header_size), "sim" + extension + ".txt");

  fuzz::accept_errors([&] {
    MODEL_2D_FV model;
    model.cutcell_node_method = method;
    model.aggregation_threshold_1 = threshold;
    // The first read in the frame of no translation, the next ones in the
    // array's own: its origin is then what was written.
    bool first = true;
    const auto read = [&](const std::string& p, std::unique_ptr<QUOR_REAL_2D>& a) {
      model.simulation_stem = p.substr(0, p.size() - extension.size());
      a = model.read_topography_2d_fv();
      if (first) {
        model.translation.x = a->translx;
        model.translation.y = a->transly;
        first = false;
      }
    };
    const auto write = [](const std::string& p, std::unique_ptr<QUOR_REAL_2D>& a) {
      a->write_file_array(p);
    };
    const auto same = [](const std::unique_ptr<QUOR_REAL_2D>& a,
                         const std::unique_ptr<QUOR_REAL_2D>& b) {
      return fuzz::same_grid(*a, *b) && fuzz::value_bytes(*a) == fuzz::value_bytes(*b) &&
             mask_bytes(*a) == mask_bytes(*b);
    };
    fuzz::check_read_back<std::unique_ptr<QUOR_REAL_2D>>(name, read, write, same, "a topography",
                                                         extension);
  });
  return 0;
}
