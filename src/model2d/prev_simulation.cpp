/*
 * Reads a parameter file strictly in sequence through one shared reader: 36 header lines, one
 * section per block, three lists of boundary conditions, 60 values for the whole run, then 60 more
 * for each block. The counts in the header size the vectors before the readers of the sections
 * fill them. Nothing in the code looks up a line by name, so moving, adding or dropping one read
 * shifts every value after it.
 */
#include "model2d/prev_simulation.hpp"

#include <algorithm>
#include <string>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/internal_helpers.hpp"
#include "core/path.hpp"

namespace vorozo {

namespace {

// Each read takes one line's first value; the rest of the line is a comment.
using detail::read_record;

// A negative count is taken as none, and the 64-bit result keeps the sums and products of counts
// from overflowing.
std::int64_t at_least_zero(std::int32_t n) {
  return std::max<std::int64_t>(n, 0);
}

}  // namespace

// Fills the entries already present, so the size of conditions decides how many records are
// consumed; an empty list reads nothing.
void PREV_BOUNDARY_CONDITIONS::read_prev_boundary_conditions(ftn::ListReader& file) {
  std::size_t r = 0;
  for (PREV_BOUNDARY_CONDITION& c : conditions) {
    ++r;
    if (!file.read(c.i, c.j, c.kind, c.value)) {
      throw FileContentError(file.source(), file.line_number() + 1,
                             "the file ends before boundary condition " + std::to_string(r) +
                                 " of " + std::to_string(conditions.size()));
    }
  }
}

void PREV_PARAMETERS_BLOCKS::read_prev_parameters_blocks(ftn::ListReader& file) {
  // The type of the field passed in decides whether a line is read as an integer or a real, so
  // changing a member's type changes what the file may hold there.
  const auto line = [&](auto& value, int n) {
    read_record(file, "line " + std::to_string(n) + " of a block section", value);
  };
  // The order of these pointers is the order of the lines in the file.
  std::int32_t* first[] = {&block_line_1, &block_line_2, &block_line_3,
                           &block_line_4, &block_line_5, &block_line_6,
                           &block_line_7, &block_line_8, &block_line_9};
  int n = 0;
  for (std::int32_t* v : first) line(*v, ++n);
  line(block_line_10, 10);
  line(block_line_11, 11);
  line(block_line_12, 12);
  line(block_line_13, 13);
  line(block_line_14, 14);
  line(block_line_15, 15);
  line(infiltration_code, 16);
  line(block_line_17, 17);
  line(block_line_18, 18);
  line(block_line_19, 19);
  line(block_line_20, 20);
  line(block_line_21, 21);
  line(block_line_22, 22);
  line(block_line_23, 23);
}

// Separate from the section reader because these values do not follow their block's section: they
// come after the sections of all blocks, the condition lists and the run's own further values.
void PREV_PARAMETERS_BLOCKS::read_extra_prev_parameters_blocks(ftn::ListReader& file) {
  int n = 0;
  for (double& v : further_values) {
    read_record(file, "further value " + std::to_string(++n) + " of a block", v);
  }
}

void PREV_PARAMETERS_SIMUL::read_prev_parameters_simul() {
  if (parent == nullptr) {
    throw ArgumentError("read_prev_parameters_simul: no earlier run gives the file name");
  }
  ftn::ListReader file =
      ftn::ListReader::from_file(concat_clean_texts(parent->generic_name, ".par"));
  read_prev_parameters_simul(file);
}

void PREV_PARAMETERS_SIMUL::read_prev_parameters_simul(ftn::ListReader& file) {
  int n = 0;
  // The number in the error text comes from counting calls, so it stays right only while each call
  // reads one line in file order.
  const auto line = [&](auto& value) {
    ++n;
    read_record(file, "header line " + std::to_string(n), value);
  };
  line(par_line_1);
  line(par_line_2);
  line(par_line_3);
  line(par_line_4);
  line(par_line_5);
  line(par_line_6);
  line(par_line_7);
  line(dx);
  line(dy);
  line(nbx);
  line(nby);
  line(origin_x);
  line(origin_y);
  line(condition_count_1);
  line(condition_count_2);
  line(condition_count_3);
  line(par_line_17);
  line(par_line_18);
  line(par_line_19);
  line(par_line_20);
  line(par_line_21);
  line(par_line_22);
  line(par_line_23);
  line(par_line_24);
  line(par_line_25);
  line(par_line_26);
  line(par_line_27);
  line(par_line_28);
  line(par_line_29);
  line(par_line_30);
  line(par_line_31);
  line(par_line_32);
  line(par_line_33);
  line(par_line_34);
  line(par_line_35);
  line(block_count);

  const std::int64_t nb = at_least_zero(block_count);
  const std::int64_t nc = at_least_zero(condition_count_1) + at_least_zero(condition_count_2) +
                          at_least_zero(condition_count_3);
  // Every value still to come takes a character and a separator.
  const std::int64_t values = nb * (23 + 60) + nc * 4 + 60;
  // For 2 blocks and 5 conditions, values is 2 * 83 + 5 * 4 + 60 = 246, so at least 491 characters
  // must be left.
  if (2 * values - 1 > static_cast<std::int64_t>(file.characters_left())) {
    throw FileContentError(file.source(), file.line_number(),
                           "announces " + std::to_string(nb) + " blocks and " + std::to_string(nc) +
                               " boundary conditions, more than it holds");
  }
  // Replaces whatever an earlier read left, so no old block remains when the new file has fewer.
  blocks.assign(static_cast<std::size_t>(nb), PREV_PARAMETERS_BLOCKS{});
  for (PREV_PARAMETERS_BLOCKS& b : blocks) b.read_prev_parameters_blocks(file);
  PREV_BOUNDARY_CONDITIONS* lists[] = {&conditions_1, &conditions_2, &conditions_3};
  // Paired with lists by index; the three lists follow each other in the file in this order.
  const std::int32_t counts[] = {condition_count_1, condition_count_2, condition_count_3};
  for (int k = 0; k < 3; ++k) {
    lists[k]->conditions.assign(static_cast<std::size_t>(at_least_zero(counts[k])),
                                PREV_BOUNDARY_CONDITION{});
    lists[k]->read_prev_boundary_conditions(file);
  }
  // Restarts the numbering for the error texts, as the header lines have already raised n to 36.
  n = 0;
  for (double& v : further_values) read_record(file, "further value " + std::to_string(++n), v);
  // A second pass over the same blocks, in the same order as their sections, so each block gets
  // its own 60 values.
  for (PREV_PARAMETERS_BLOCKS& b : blocks) b.read_extra_prev_parameters_blocks(file);
}

}  // namespace vorozo
