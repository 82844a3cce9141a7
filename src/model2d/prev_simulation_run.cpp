// The earlier run as a whole: its files read together, the zones given to
// blocks, and its fields read on the global grid.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/binary_file.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/path.hpp"
#include "core/text.hpp"
#include "model2d/prev_simulation.hpp"

namespace vorozo {

namespace {

// The generic name as file names take it: directory and run joined with
// "/", the only separator here (the earlier runs' own files wrote "\").
std::string joined(std::string_view directory, std::string_view name) {
  // An empty directory leaves the name bare; otherwise exactly one separator is ensured, so "runs"
  // and "runs/" both give "runs/a" for the name "a".
  std::string d = clean_text(directory);
  if (!d.empty() && d.back() != '/') d += '/';
  return d + std::string(name);
}

}  // namespace

// Without a name, the generic name already held is used, such as one set by
// find_generic_name_prev_simulation. The parameters and the infiltration read without being passed
// a file name, so both get their parent before either reads.
void PREV_SIMULATION::read_prev_simulation(std::optional<std::string_view> name) {
  if (name) generic_name = std::string(*name);
  parameters.parent = this;
  infiltration.parent = this;
  bloc_file.read_bloc_file(concat_clean_texts(generic_name, ".bloc"));
  parameters.read_prev_parameters_simul();
  mask_array.read_mnap_integer_mnap_2d(generic_name);
  infiltration.read_prev_infiltration_fil();
}

// Throws unless the data file holds exactly one value of value_size bytes per cell: a 10 x 20 grid
// of 4-byte values needs 800 bytes, and both 799 and 801 are refused.
void require_grid_of_files_prev_simulation(const HEADER_QUOR_GENERIC& grid,
                                           const std::string& grid_file,
                                           const std::string& data_file, std::size_t value_size) {
  const std::string cells = std::to_string(grid.nbx) + " x " + std::to_string(grid.nby);
  // A grid of no row still made a byte a column for its mask.
  if (grid.nbx < 1 || grid.nby < 1) {
    throw FileContentError(grid_file, 0, "gives a grid of " + cells + " cells: it holds no cell");
  }
  // Each factor is widened before the product, since 50000 x 50000 cells already exceed 32 bits.
  // The check above keeps a negative count from turning into a huge unsigned one.
  const std::uint64_t wanted =
      static_cast<std::uint64_t>(grid.nbx) * static_cast<std::uint64_t>(grid.nby) * value_size;
  const std::uint64_t held = BinaryFile(data_file, BinaryFile::Mode::read).size();
  if (held != wanted) {
    throw FileContentError(data_file, 0,
                           "holds " + std::to_string(held) + " bytes, not the " +
                               std::to_string(wanted) + " of the " + cells + " cells of " +
                               std::to_string(value_size) + " bytes that " + grid_file + " gives");
  }
}

// Block 0 of the mask array stands for the global grid. The block count is filled in although the
// list of block headers is left empty; get_block_headers_prev_simulation fills that list.
HEADER_QUOR_ARRAY PREV_SIMULATION::get_header_prev_simulation() const {
  HEADER_QUOR_ARRAY h = mask_array.get_header_array(0);
  h.block_headers.clear();
  h.nbblocks = mask_array.nb_blocks;
  return h;
}

HEADER_QUOR_ARRAY PREV_SIMULATION::get_block_headers_prev_simulation() const {
  HEADER_QUOR_ARRAY h = get_header_prev_simulation();
  // Blocks count from 1, as 0 is the global grid, so block b ends at index b - 1 of the list.
  for (std::int32_t b = 1; b <= mask_array.nb_blocks; ++b) {
    h.block_headers.push_back(mask_array.get_header_array(b));
  }
  return h;
}

void PREV_SIMULATION::find_generic_name_prev_simulation(std::string_view directory) {
  std::vector<std::string> names;
  const int status = list_files(clean_text(directory), names);
  // Status 18 is accepted like 0, and the names listed are still searched. Any other status
  // empties the generic name.
  if (status != 0 && status != 18) {
    generic_name.clear();
    return;
  }
  // Byte order, so that the choice is the same on every run.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    // The first name without an extension becomes the stem to which the suffixes such as ".bloc"
    // and ".par" are added. If there is none, the generic name keeps its earlier value.
    if (file_extension(n).empty()) {
      generic_name = joined(directory, n);
      return;
    }
  }
}

void PREV_SIMULATION::read_infiltration_prev_simulation() {
  infiltration.read_prev_infiltration_inf();
  for (const PREV_PARAMETERS_BLOCKS& b : parameters.blocks) {
    if (b.infiltration_code != 0) ++infiltrated_block_count;
  }
  const auto blocks = static_cast<std::int32_t>(parameters.blocks.size());
  block_infiltration_codes.assign(parameters.blocks.size(), 0);
  for (std::size_t b = 0; b < parameters.blocks.size(); ++b) {
    // Only the low byte is kept and read as signed, so a stored 255 becomes -1 and 253 becomes -3,
    // the form the tests on the codes below expect.
    block_infiltration_codes[b] =
        static_cast<std::int8_t>(static_cast<std::uint8_t>(parameters.blocks[b].infiltration_code));
  }

  QUOR_INTEGER_2D& map = infiltration.zone_map;
  for (std::int32_t h = 1; h <= infiltration.zone_count && h <= map.patch_count(); ++h) {
    const DYNAMIC_LIST_OF_INTEGER& cells = map.patch(h);
    const std::int32_t nx = cells.row_length();
    std::int32_t t = 0;
    // The first cell found in a block decides for the whole zone, even if later cells lie in
    // another block.
    for (const std::int32_t k : cells.values()) {
      if (nx < 1) break;
      // Cell numbers count from 1 along the rows. With nx = 5, cell 10 leaves remainder 0 and is
      // put back to i = 5, j = 2; cell 11 gives i = 1, j = 3.
      std::int32_t i = k % nx;
      if (i == 0) i = nx;
      const std::int32_t j = (k - i) / nx + 1;
      double x = 0.0, y = 0.0;
      map.get_xy_from_ij_array(i, j, x, y);
      std::int32_t bi = 0, bj = 0;
      mask_array.find_block_ij_integer_mnap_2d(x, y, bi, bj, t);
      if (t != 0) break;
    }
    // A zone with no cell in a block keeps its zone_block entry and its values as they were.
    if (t < 1) continue;
    // The block number comes from the mask and the block list from the parameters, so the two are
    // compared before t - 1 indexes that list.
    if (t > blocks) {
      throw FileContentError(mask_array.data_file_name(), 0,
                             "zone " + std::to_string(h) + " lies in block " + std::to_string(t) +
                                 ", but " + concat_clean_texts(generic_name, ".par") +
                                 " describes " + std::to_string(blocks) + " blocks");
    }
    infiltration.zone_block[static_cast<std::size_t>(h - 1)] = t;
    const std::int8_t c = block_infiltration_codes[static_cast<std::size_t>(t - 1)];
    // Codes 0 and -3 set the zone to zero at every step, and -1 and -2 to the block's eighth
    // further value. Other codes leave the zone's values alone.
    if (c == 0 || c == -3 || c == -1 || c == -2) {
      const double v = (c == -1 || c == -2)
                           ? parameters.blocks[static_cast<std::size_t>(t - 1)].further_values[7]
                           : 0.0;
      for (std::int32_t r = 1; r <= infiltration.step_count; ++r) infiltration.value(r, h) = v;
    }
  }
}

// Both file sizes are checked before the array is freed, so a file of the wrong size throws with
// the caller's array still intact.
void PREV_SIMULATION::read_masked_field_prev_simulation(std::string_view suffix,
                                                        QUOR_REAL_2D& array) const {
  HEADER_QUOR_GENERIC h;
  h.copy_header(get_header_prev_simulation());
  h.nbblocks = 0;
  const std::string data = array_file_name(concat_clean_texts(generic_name, suffix));
  // The grid against its files first: the values and the mask are made from
  // it, whatever the files hold.
  require_grid_of_files_prev_simulation(h, concat_clean_texts(generic_name, ".par"), data,
                                        sizeof(float));
  const std::string napbin = concat_clean_texts(generic_name, ".napbin");
  BinaryFile file(napbin, BinaryFile::Mode::read);
  const std::size_t nx = static_cast<std::size_t>(std::max(h.nbx, 0));
  const std::size_t ny = static_cast<std::size_t>(std::max(h.nby, 0));
  // Two bytes per cell: a 3 x 2 grid needs 12. Unlike the data file, the mask file may be longer,
  // and the surplus is not read.
  const std::uint64_t needed = 2ULL * nx * ny;
  if (file.size() < needed) {
    throw FileContentError(napbin, 0,
                           "holds " + std::to_string(file.size()) + " bytes, fewer than the " +
                               std::to_string(needed) + " of " + std::to_string(nx) + " x " +
                               std::to_string(ny) + " 16-bit cells");
  }
  array.free_data_array();
  array.init_real_2d(h);
  array.filename = data;
  array.read_data_array();

  array.init_mask_array();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(needed));
  if (needed > 0) file.read_bytes(bytes.data(), bytes.size());
  file.close();
  SelectionMask& mask = *array.mask;
  for (std::size_t j = 1; j <= ny; ++j) {
    for (std::size_t i = 1; i <= nx; ++i) {
      // Little-endian: the low byte comes first.
      const std::uint8_t low = bytes[2 * ((j - 1) * nx + (i - 1))];
      const auto ii = static_cast<std::int32_t>(i);
      const auto jj = static_cast<std::int32_t>(j);
      mask.at(ii, jj) = low;
      // The mask keeps the whole low byte, but bit 0 alone decides the value: 2 zeroes the cell, 3
      // leaves it as read. This must follow read_data_array, which supplies the values being
      // zeroed.
      if ((low & 1) == 0) array.value(ii, jj) = 0.0F;
    }
  }
}

}  // namespace vorozo
