// The parameter file ".par" of an earlier multiblock run, as the 2-D model
// reads it: its header, block sections, three lists of boundary conditions
// and further values. The model reads it only; it never writes one.
//
// Reading refuses, before taking memory, counts the rest of the file
// cannot hold (a value takes a character and a separator at least), so a
// bad count is a clear error rather than a huge allocation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/grid_header.hpp"
#include "model2d/bloc_file.hpp"
#include "model2d/prev_infiltration.hpp"

namespace vorozo {

namespace ftn {
class ListReader;
}

struct PREV_BOUNDARY_CONDITION {
  std::int32_t i = 0;
  std::int32_t j = 0;
  std::int32_t kind = 0;
  double value = 0.0;
};

class PREV_BOUNDARY_CONDITIONS {
 public:
  std::vector<PREV_BOUNDARY_CONDITION> conditions;  // sized by the caller

  // One record per entry, one line each: i, j, kind, value. The reader's
  // FileContentError (file, line) for a short file or a non-number.
  void read_prev_boundary_conditions(ftn::ListReader& file);
};

class PREV_PARAMETERS_BLOCKS {
 public:
  std::int32_t block_line_1 = 0, block_line_2 = 0, block_line_3 = 0, block_line_4 = 0,
               block_line_5 = 0, block_line_6 = 0, block_line_7 = 0, block_line_8 = 0,
               block_line_9 = 0;
  double block_line_10 = 0.0;
  std::int32_t block_line_11 = 0, block_line_12 = 0, block_line_13 = 0, block_line_14 = 0;
  double block_line_15 = 0.0;
  std::int32_t infiltration_code = 0;  // block line 16
  double block_line_17 = 0.0;
  std::int32_t block_line_18 = 0, block_line_19 = 0;
  double block_line_20 = 0.0;
  std::int32_t block_line_21 = 0;
  double block_line_22 = 0.0;
  std::int32_t block_line_23 = 0;
  std::array<double, 60> further_values{};

  // The 23 lines of the block's section.
  void read_prev_parameters_blocks(ftn::ListReader& file);
  // Its 60 further values, one a line.
  void read_extra_prev_parameters_blocks(ftn::ListReader& file);
};

class PREV_SIMULATION;

class PREV_PARAMETERS_SIMUL {
 public:
  PREV_SIMULATION* parent = nullptr;  // not owned: gives the file name

  std::int64_t par_line_1 = 0;
  double par_line_2 = 0.0, par_line_3 = 0.0;
  std::int32_t par_line_4 = 0, par_line_5 = 0, par_line_6 = 0, par_line_7 = 0;
  double dx = 0.0;
  double dy = 0.0;
  std::int32_t nbx = 0;
  std::int32_t nby = 0;
  double origin_x = 0.0;
  double origin_y = 0.0;
  std::int32_t condition_count_1 = 0, condition_count_2 = 0, condition_count_3 = 0;
  std::int32_t par_line_17 = 0;
  double par_line_18 = 0.0, par_line_19 = 0.0;
  std::int32_t par_line_20 = 0, par_line_21 = 0, par_line_22 = 0;
  double par_line_23 = 0.0, par_line_24 = 0.0, par_line_25 = 0.0, par_line_26 = 0.0;
  std::int32_t par_line_27 = 0, par_line_28 = 0, par_line_29 = 0;
  double par_line_30 = 0.0;
  std::int32_t par_line_31 = 0, par_line_32 = 0, par_line_33 = 0, par_line_34 = 0, par_line_35 = 0;
  std::int32_t block_count = 0;

  PREV_BOUNDARY_CONDITIONS conditions_1;
  PREV_BOUNDARY_CONDITIONS conditions_2;  // borders of orientation 1
  PREV_BOUNDARY_CONDITIONS conditions_3;  // borders of orientation 2
  std::vector<PREV_PARAMETERS_BLOCKS> blocks;
  std::array<double, 60> further_values{};

  // The parent's generic name + ".par", read whole in the file's order.
  // IoError naming the file when it cannot be read; FileContentError (file
  // and line) for a short file, a value not of its line's type, or a count
  // the file cannot hold. ArgumentError without a parent.
  void read_prev_parameters_simul();
  // The same from a reader already open (its source names the file).
  void read_prev_parameters_simul(ftn::ListReader& file);
};

// The grid of an earlier run's field, checked against its files before any
// value or mask is made: FileContentError naming grid_file (the ".par")
// when the grid holds no cell, naming data_file when that file does not
// hold exactly its cells of value_size bytes.
void require_grid_of_files_prev_simulation(const HEADER_QUOR_GENERIC& grid,
                                           const std::string& grid_file,
                                           const std::string& data_file, std::size_t value_size);

// What an earlier multiblock run left on disk. The 2-D boundary conditions
// read its ".par" through one holding only a generic name.
class PREV_SIMULATION {
 public:
  BLOC_FILE bloc_file;  // the ".bloc"; its arrays are not set up
  PREV_PARAMETERS_SIMUL parameters;
  QUOR_INTEGER_MNAP_2D mask_array;  // ".trl", ".par" and ".mnap": the global grid
  PREV_INFILTRATION infiltration;
  std::int32_t infiltrated_block_count = 0;
  std::vector<std::int8_t> block_infiltration_codes;  // block b at [b - 1]
  std::string generic_name;                           // path and stem of the run, without extension

  PREV_SIMULATION() {
    parameters.parent = this;
    infiltration.parent = this;
  }

  // The run named name (kept as given), or generic_name without one: its
  // ".bloc", ".par", mask files and ".fil". Names join the cleaned generic
  // name and extension. The readers' errors, naming the file.
  void read_prev_simulation(std::optional<std::string_view> name = std::nullopt);
  // The header of mask_array without block headers; with them.
  HEADER_QUOR_ARRAY get_header_prev_simulation() const;
  HEADER_QUOR_ARRAY get_block_headers_prev_simulation() const;
  // generic_name becomes directory + "/" + the first file of the directory,
  // in byte order of the names, without an extension; unchanged when every
  // file has one, empty when the directory cannot be listed.
  void find_generic_name_prev_simulation(std::string_view directory);
  // Reads ".inf", gives every zone the block of its first cell that lies in
  // one, and applies the blocks' infiltration codes to the zones' series.
  // FileContentError naming ".mnap" and ".par" for a zone in a block the
  // ".par" does not describe.
  void read_infiltration_prev_simulation();
  // array: the field generic name + suffix on the global grid (nbx x nby
  // 4-byte reals), 0 outside the cells active in ".napbin" (lowest bit of
  // its 16-bit values). FileContentError naming a file shorter than the grid.
  void read_masked_field_prev_simulation(std::string_view suffix, QUOR_REAL_2D& array) const;
  PREV_SIMULATION(const PREV_SIMULATION&) = delete;
  PREV_SIMULATION& operator=(const PREV_SIMULATION&) = delete;
};

}  // namespace vorozo
