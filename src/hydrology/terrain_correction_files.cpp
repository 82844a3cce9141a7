/*
 * Brings a terrain from disk into the exact integer form the corrections work on, and writes the
 * corrected result back as floating-point grids. The import runs raw single-precision cells
 * through a no-data mask, a resampling into topo_double and a conversion into topo_int. Its mask
 * marks the cells to keep until the last loop turns it into the outside mask that terrain_view
 * hands on. The write step needs an earlier import, because topo_double must still hold the
 * resampled terrain for the difference grid.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "arrays/array_kinds.hpp"
#include "arrays/selection_mask.hpp"
#include "core/error.hpp"
#include "core/text.hpp"
#include "hydrology/terrain_correction.hpp"

namespace vorozo {

namespace {

// 10^9 is the largest power of ten in a signed 32-bit integer; 10^10 already passes 2147483647.
bool power_fits(std::int32_t e) noexcept {
  return e >= 0 && e <= 9;
}

std::string named(const std::string& stem, std::string_view suffix) {
  return clean_text(stem) + std::string(suffix);
}

}  // namespace

void TOPOGRAPHIC_CORRECTION::import_flt_topo_correction(
    std::string_view stem, double cell_size, std::int32_t digits, std::int32_t precision,
    bool import_flt, std::optional<float> nodata, std::optional<std::int32_t> nb_neighbors,
    std::span<const std::uint8_t> external_mask, std::optional<bool> use_external_mask) {
  // The neighbour count leaves out the cell itself, so 4 neighbours give a stencil of 5 and 8 give
  // 9.
  const std::int32_t stencil = nb_neighbors ? *nb_neighbors + 1 : 9;
  if (stencil > 9) {
    throw ArgumentError("terrain correction: " + std::to_string(stencil) +
                        " stencil cells asked, at most 9 exist");
  }
  if (!power_fits(digits) || !power_fits(precision - digits)) {
    throw ArgumentError("terrain correction: digits " + std::to_string(digits) + " and precision " +
                        std::to_string(precision) + " need powers of ten outside 32 bits");
  }
  stencil_size = stencil;
  file_stem = std::string(trim_blanks(stem));
  nb_digits = digits;
  total_precision = precision;
  indeterminate_value = nodata ? static_cast<double>(*nodata) : 0.0;
  indeterminate_value_int = 0;
  if (nodata) {
    std::int64_t scale = 1;
    for (std::int32_t k = 0; k < precision - digits; ++k) scale *= 10;
    double unit = 1.0;
    for (std::int32_t k = 0; k < digits; ++k) unit *= 10.0;
    indeterminate_value_int =
        static_cast<std::int64_t>(std::llround(unit * indeterminate_value)) * scale;
  }

  QUOR_REAL_2D raw;
  const std::string source = named(file_stem, import_flt ? ".flt" : ".b");
  raw.read_file_array(source);
  if (!import_flt) raw.write_file_array(named(file_stem, ".b.tif"));
  FILTER_HEADER differs;
  differs.operator_code = 6;
  differs.real_threshold = nodata.value_or(0.0f);
  raw.mask_by_condition_real_2d(differs);
  topo_double.rebin_array_double_2d(raw, cell_size, cell_size);
  // With digits 2 and precision 5, 12.34 is held as 1234 times 10^3, that is 1234000 units.
  topo_int.copy_to_kind_integer8_2d(digits, precision, topo_double);
  indeterminate_value = 0.0;
  indeterminate_value_int = 0;
  FILTER_HEADER nonzero;
  nonzero.operator_code = 6;
  nonzero.int8_threshold = 0;
  topo_int.mask_by_condition_integer8_2d(nonzero, false);
  SelectionMask& mask = *topo_int.mask;
  // An external mask can only take cells away; a nonzero byte does not bring back a cell already
  // masked. Leaving use_external_mask unset counts as true.
  if (!external_mask.empty() && use_external_mask.value_or(true)) {
    if (external_mask.size() != mask.size()) {
      throw ArgumentError("terrain correction: the external mask has " +
                          std::to_string(external_mask.size()) + " cells, the terrain " +
                          std::to_string(mask.size()));
    }
    for (std::size_t c = 0; c < mask.size(); ++c) {
      if (external_mask[c] == 0) mask.data()[c] = mask_clear;
    }
  }
  // The extremes cover the kept cells only, so this scan must precede the mask's inversion below.
  // With no kept cell both stay at their reversed starting limits.
  topo_max = std::numeric_limits<std::int64_t>::min();
  topo_min = std::numeric_limits<std::int64_t>::max();
  for (std::int32_t j = 1; j <= topo_int.nby; ++j) {
    for (std::int32_t i = 1; i <= topo_int.nbx; ++i) {
      if (!mask.selected(i, j)) continue;
      topo_max = std::max(topo_max, topo_int.value(i, j));
      topo_min = std::min(topo_min, topo_int.value(i, j));
    }
  }
  // Until here a set lowest bit meant a cell to keep; the corrections read it as outside, so every
  // layer is inverted.
  for (std::size_t c = 0; c < mask.size(); ++c) {
    mask.data()[c] = (mask.data()[c] & 1) != 0 ? mask_clear : mask_selected;
  }
}

void TOPOGRAPHIC_CORRECTION::write_corrected_dem_topo_correction() {
  QUOR_DOUBLE_2D before;
  before.init_double_2d(topo_double.get_header_array());
  before.allocate_data_double_2d();
  // The resampled terrain must be saved before the next conversion overwrites topo_double.
  std::memcpy(before.values.data(), topo_double.values.data(),
              before.values.size() * sizeof(double));
  topo_double.copy_to_kind_double_2d(total_precision, topo_int);
  QUOR_REAL_2D single;
  single.init_real_2d(topo_double.get_header_array());
  single.allocate_data_real_2d();
  const auto write_pair = [&](QUOR_DOUBLE_2D& a, std::string_view suffix) {
    a.write_file_array(named(file_stem, suffix));
    for (std::size_t c = 0; c < single.values.size(); ++c) {
      single.values[c] = static_cast<float>(a.values[c]);
    }
    single.write_file_array(named(file_stem, std::string(suffix) + ".tif"));
  };
  write_pair(topo_double, "corr.b");
  // The saved copy becomes the difference in place: a cell filled from 100.0 to 102.5 gives 2.5.
  for (std::size_t c = 0; c < before.values.size(); ++c) {
    before.values[c] = topo_double.values[c] - before.values[c];
  }
  write_pair(before, "diff.b");
}

}  // namespace vorozo
