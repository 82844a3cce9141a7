// The terrain correction of a drainage grid: a raw terrain, in integer
// units so that every comparison and increment is exact, made into one that
// drains. Depressions are filled to their spill level (optionally breached
// at the outlet), flats are given a slope away from higher terrain and
// toward lower terrain, and both run in a loop until the fills stop. By
// default a fill call floods to the state its repeated calls settle on and
// a flat correction slopes every flat at once (settle_each_call), so that
// the loop's cost follows the terrain's size rather than its flats.
//
// Cells are (i, j), 1-based, i along x fastest in memory, as the arrays
// store them. The mask's first layer is true for the cells outside the
// terrain. An edge cell lies outside, on the grid's outer ring, or has an
// outside cell among its stencil cells; edge cells and the upstream cells
// of forced exchanges are outlets and are never filled.
//
// Where these differ from a first reading of the method:
// - a zone's spill level is the level of its lowest outlet: every outlet
//   met lowers it, and an edge or exchange neighbour is recorded without
//   ending the examination of its cell (a lower neighbour still ends it).
//   Otherwise an edge neighbour met first hides a lower one and the
//   depression fills above its spill.
// - exchange marks are 32-bit, so any number of pairs is told apart.
// - the loop stops after series_cap series with one log line, the terrain
//   as it stands.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arrays/array_kinds.hpp"

namespace vorozo {

class LIST_FORCED_EXCHANGE;

// The nine stencil offsets; an operation uses the first stencil_size rows
// (5: the cell and its side neighbours, 9: with the diagonals).
inline constexpr std::int32_t stencil_di[9] = {0, -1, 1, 0, 0, -1, -1, 1, 1};
inline constexpr std::int32_t stencil_dj[9] = {0, 0, 0, -1, 1, -1, 1, -1, 1};

// One pair of a forced exchange as the corrections need it.
struct ExchangeCells {
  std::int32_t i_up = 0;
  std::int32_t j_up = 0;
  std::int32_t i_down = 0;
  std::int32_t j_down = 0;
};

// What the corrections work on: nbx x nby elevations and outside bytes
// (lowest bit set outside the terrain), and optionally the exchange marks
// (+k at the upstream cell of pair k, -k at its downstream cell) and pairs.
struct TerrainView {
  std::int32_t nbx = 0;
  std::int32_t nby = 0;
  std::int64_t* z = nullptr;
  const std::uint8_t* outside = nullptr;
  const std::int32_t* marks = nullptr;   // null: no cell is an exchange cell
  std::span<const ExchangeCells> pairs;  // raised only when marks is given
};

// Console options of a correction call.
struct CorrectionOutput {
  bool verbose = false;  // records on the console; false: a "*" progress bar
};

// One depression-filling call: pits in scan order, each grown to its spill
// level and filled (breached first for correction_type 1 or 2). Returns
// the pits plus the exchange raises of the last pass. topo_max is read.
std::int32_t fill_depressions(TerrainView t, std::int64_t topo_max, std::int32_t correction_type,
                              std::int32_t stencil_size, const CorrectionOutput& out);

// One flat-zone correction; topo_max is raised when the terrain rose above
// it, with its message. Returns the raising sweeps of both passes (for
// reports only).
std::int32_t correct_flat_zones(TerrainView t, std::int64_t& topo_max, std::int32_t stencil_size,
                                const CorrectionOutput& out);

// Every fill call of a series to its end at once: each inside cell raised
// to the lowest level at which its water leaves the terrain through an
// edge cell (the state repeated fill calls settle on), by a priority flood
// from the edge cells over the stencil. Cells outside keep their values.
// No breach and no exchange: a plain fill.
void flood_to_spill_levels(TerrainView t, std::int32_t stencil_size);

// The flats of a filled terrain, each given a slope once: every inside
// cell that is neither an edge nor an exchange cell and has no lower
// stencil cell rises by 2 units a step of its distance, over cells of its
// level, to a cell of that level that drains (a lower neighbour, an edge or
// an exchange cell), plus 1 unit a step it lies nearer to higher terrain
// than the farthest cell of its flat. Each such cell then has a lower
// stencil cell. topo_max as correct_flat_zones leaves it, with its message.
// Returns the cells raised.
std::int64_t resolve_flats(TerrainView t, std::int64_t& topo_max, std::int32_t stencil_size,
                           const CorrectionOutput& out);

// What a correction loop did.
struct CorrectionLoopReport {
  std::int32_t series = 0;
  std::int32_t fill_calls = 0;
  std::int32_t flat_sweeps = 0;
  bool capped = false;
};

class TOPOGRAPHIC_CORRECTION {
 public:
  std::string file_stem;
  double indeterminate_value = 0.0;
  std::int64_t indeterminate_value_int = 0;
  QUOR_INTEGER8_2D topo_int;
  QUOR_DOUBLE_2D topo_double;
  std::int64_t topo_max = 0;
  std::int64_t topo_min = 0;
  std::int32_t nb_digits = 0;
  std::int32_t total_precision = 0;
  std::int32_t stencil_size = 9;
  // Series of the correction loop before it gives up on a terrain whose
  // fills never fall to 0.
  std::int32_t series_cap = 1000;
  // Where the loop's cap line goes; the console when empty.
  std::function<void(const std::string&)> log_line;
  // What the last loop did.
  CorrectionLoopReport last_loop;
  // A fill call without breach or exchange floods the terrain to the state
  // its repeated calls settle on (then counts as one call would on it), and
  // a flat correction gives every flat its slope in one pass: the loop ends
  // in two series. False: each call is one scan of the method, as written.
  bool settle_each_call = true;

  TOPOGRAPHIC_CORRECTION() = default;
  virtual ~TOPOGRAPHIC_CORRECTION() = default;

  // Reads stem + ".flt" (import_flt) or stem + ".b" (also written to
  // stem + ".b.tif"), resamples it to cells of cell_size, keeps nb_digits
  // decimals in units of 10^-precision; cells at the no-data value or at 0
  // fall outside the terrain, as do cells the external mask (one byte a
  // cell and layer of topo_int's mask, nonzero inside) leaves out.
  // ArgumentError for a stencil above 9 or powers of ten outside 32 bits.
  virtual void import_flt_topo_correction(std::string_view stem, double cell_size,
                                          std::int32_t digits, std::int32_t precision,
                                          bool import_flt,
                                          std::optional<float> nodata = std::nullopt,
                                          std::optional<std::int32_t> nb_neighbors = std::nullopt,
                                          std::span<const std::uint8_t> external_mask = {},
                                          std::optional<bool> use_external_mask = std::nullopt);
  // stem + "corr.b" (and ".tif"): the corrected terrain in metres, which
  // topo_double then holds; stem + "diff.b" (and ".tif"): corrected minus
  // the resampled terrain.
  virtual void write_corrected_dem_topo_correction();

  virtual std::int32_t fill_depressions_topo_correction(
      std::int32_t correction_type, bool verbose, std::optional<std::int32_t> stencil = {},
      const LIST_FORCED_EXCHANGE* forced_exchanges = nullptr);
  virtual void correct_flat_zones_topo_correction(
      bool verbose, std::optional<std::int32_t> stencil = {},
      const LIST_FORCED_EXCHANGE* forced_exchanges = nullptr);
  // Series of fills until the count repeats, then the flats, until a
  // series ends at 0 (or series_cap series). correction_type is 0 after.
  virtual void iterate_corrections_topo_correction(std::int32_t& correction_type,
                                                   const LIST_FORCED_EXCHANGE* forced_exchanges,
                                                   bool verbose);

  // The view of topo_int the corrections work on (its mask must exist).
  TerrainView terrain_view(const LIST_FORCED_EXCHANGE* forced_exchanges);

 private:
  std::vector<ExchangeCells> pair_cells_;
  // The terrain the last settling fill call left (a hash of it) and its count.
  struct Settled {
    bool valid = false;
    std::uint64_t hash = 0;
    std::int32_t stencil = 0;
    std::int64_t top = 0;
    std::int32_t count = 0;
  } settled_;
};

// The same loop with no forced exchange.
void iterate_corrections_without_exchanges(TOPOGRAPHIC_CORRECTION& correction,
                                           std::int32_t& correction_type, bool verbose);

}  // namespace vorozo
