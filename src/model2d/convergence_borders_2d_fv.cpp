/*
 * Parses and writes the text files that list sections of borders, ties the parsed records to
 * borders of the mesh, and keeps one discharge history per section. Reading into a holder parses
 * first, then releases the old histories, then sets up each new section before borders go into it.
 * A push later stores one total per section under the given time, and the history writer prints
 * those rings side by side, paced by the first section. Sections hold pointers to borders of the
 * model's mesh, and each border is also handed to the model's averaging list.
 */
#include "model2d/convergence_borders_2d_fv.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/internal_helpers.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"
#include "mesh/borders.hpp"
#include "mesh/fv2d/monitors_2d_fv.hpp"
#include "mesh/internal_helpers.hpp"
#include "mesh/nodes.hpp"
#include "model2d/model_2d_fv.hpp"

namespace vorozo {

namespace {

using detail::node_of_cell;
using detail::record_error;

// A value takes at least one character and a separator: a count of values
// the rest of the input cannot hold is refused before memory is taken.
void check_section_count_fits(const ftn::ListReader& file, const std::string& path,
                              std::int64_t record, std::int32_t count, std::size_t values_each,
                              const char* what) {
  // The extra 1 covers a last group with no separator behind it. With 12 characters left and 3
  // values each, 12 / 6 + 1 = 3 groups pass; with the 5 characters of "1 2 3", 5 / 6 + 1 = 1 still
  // passes.
  const auto most = static_cast<std::int64_t>(file.characters_left() / (2 * values_each)) + 1;
  if (count > most) {
    throw FileContentError(path, file.line_number(),
                           "record " + std::to_string(record) + ": announces " +
                               std::to_string(count) + " " + what + ", more than the file holds");
  }
}

// Starts the ring as a span ring holding (key 0, value 0).
void start_section_ring(STACK& ring, double span, double step) {
  ring.init_stack(0.0, 0.0, -1);
  ring.set_span(span);
  ring.set_step(step);
}

// The border a record designates: code 2 the one between (i - 1, j) and
// (i, j), any other the one between (i, j - 1) and (i, j), through the
// cell (i, j) when it is a node, else through its neighbour; null when
// neither is (i - 1 or j - 1 of 0 lies off the grid).
BORDER_FV_2D* section_designated_border(MODEL_2D_FV& model, const ConvergenceBorderRecord2D& r) {
  const bool along_x = r.code == 2;
  // The same border can be reached from either side. For the record (5, 3, 2) it is the left
  // border of cell (5, 3), or, when that cell has no node, the right border of cell (4, 3).
  if (NODE_2D_FV* node = node_of_cell(model, r.i, r.j)) {
    return along_x ? node->left_border() : node->down_border();
  }
  // The neighbour's index, computed wide so that a most negative index
  // cannot wrap.
  const std::int64_t i = along_x ? std::int64_t{r.i} - 1 : r.i;
  const std::int64_t j = along_x ? r.j : std::int64_t{r.j} - 1;
  // Must come before the casts below: an index of INT32_MIN less 1 fits in 64 bits but not in the
  // 32 bits that node_of_cell is given.
  if (i < INT32_MIN || j < INT32_MIN) return nullptr;
  if (NODE_2D_FV* node =
          node_of_cell(model, static_cast<std::int32_t>(i), static_cast<std::int32_t>(j))) {
    return along_x ? node->right_border() : node->up_border();
  }
  return nullptr;
}

}  // namespace

std::int32_t init_integrated_border_normal_discharge(INTEGRATED_BORDER_NORMAL_DISCHARGE& section) {
  section.init_list_of_borders_2d_fv(kSectionGrowthStep);
  section.signs.init_list_integer(kSectionGrowthStep);
  return kSectionGrowthStep;
}

void set_window_integrated_border_normal_discharge(INTEGRATED_BORDER_NORMAL_DISCHARGE& section,
                                                   double span, double step) {
  start_section_ring(section.history, span, step);
  // Keeps the pair beside the ring, so both must change together; setting the ring's span or step
  // directly would leave history_args stale.
  section.history_args = {span, step};
}

void set_window_indexed(MONITORED_NODES_2D_FV& list, std::int32_t n, double span, double step) {
  list.selected_unknown = n;
  start_section_ring(list.history, span, step);
}

std::vector<ConvergenceBorderSection2D> read_convergence_border_sections_2d(
    const std::string& path) {
  ftn::ListReader file = ftn::ListReader::from_file(path);
  // Counts the values groups read, not the lines of the file: the section count is record 1, then
  // each border count and each border takes the next number. With 3 borders in section 1, its
  // count is record 2, its borders are 3 to 5, and the count of section 2 is record 6.
  std::int64_t record = 1;
  std::int32_t m = 0;
  try {
    if (!file.read(m)) {
      // Thrown inside the try so that an early end of file and an unreadable number both leave
      // through record_error with the record number attached. The two reads further down work the
      // same way.
      throw FileContentError(path, file.line_number(), "the file ends before its section count");
    }
  } catch (const FileContentError& e) {
    throw record_error(path, record, e);
  }
  std::vector<ConvergenceBorderSection2D> sections;
  if (m < 1) return sections;
  // A section needs at least its own border count, hence one value each. The check stands before
  // the resize, so an absurd count is refused without allocating for it.
  check_section_count_fits(file, path, record, m, 1, "sections");
  sections.resize(static_cast<std::size_t>(m));
  for (std::int32_t s = 1; s <= m; ++s) {
    ConvergenceBorderSection2D& section = sections[static_cast<std::size_t>(s - 1)];
    std::int32_t k = 0;
    ++record;
    try {
      if (!file.read(k)) {
        throw FileContentError(path, file.line_number(),
                               "the file ends before the border count of section " +
                                   std::to_string(s) + " of " + std::to_string(m));
      }
    } catch (const FileContentError& e) {
      throw record_error(path, record, e);
    }
    // A section with no borders keeps its place in the result, so later sections keep their rank.
    // No border records are read for it; the next value is taken as the next section's count.
    if (k < 1) continue;
    check_section_count_fits(file, path, record, k, 3, "borders");
    section.resize(static_cast<std::size_t>(k));
    for (std::int32_t b = 1; b <= k; ++b) {
      ConvergenceBorderRecord2D& r = section[static_cast<std::size_t>(b - 1)];
      ++record;
      try {
        if (!file.read(r.i, r.j, r.code)) {
          throw FileContentError(path, file.line_number(),
                                 "the file ends before border " + std::to_string(b) + " of " +
                                     std::to_string(k) + " of section " + std::to_string(s));
        }
      } catch (const FileContentError& e) {
        throw record_error(path, record, e);
      }
    }
  }
  return sections;
}

// Puts out the counts and records in the order the reader takes them, empty sections included as a
// count of 0.
void write_convergence_border_sections_2d(const std::string& path,
                                          const std::vector<ConvergenceBorderSection2D>& sections) {
  TextFileWriter out(path);
  out.write_line(ftn::list_record(static_cast<std::int32_t>(sections.size())));
  for (const ConvergenceBorderSection2D& section : sections) {
    out.write_line(ftn::list_record(static_cast<std::int32_t>(section.size())));
    for (const ConvergenceBorderRecord2D& r : section) {
      out.write_line(ftn::list_record(r.i, r.j, r.code));
    }
  }
  out.close();
}

void read_convergence_borders_2d(CONVERGENCE_BORDERS_2D& holder, std::string_view file_name,
                                 MODEL_2D_FV& model) {
  const std::string path(trim_trailing_blanks(file_name));
  // Parsed into a local before the holder changes: an exception here leaves the old sections and
  // their histories intact.
  const std::vector<ConvergenceBorderSection2D> read = read_convergence_border_sections_2d(path);
  // The rings are released while the sections that hold them still exist; the clear below then
  // drops the sections themselves, so the resize builds new ones rather than reusing old borders
  // or signs.
  delete_convergence_borders_2d(holder);
  holder.sections.clear();
  holder.sections.resize(read.size());
  holder.number_of_sections = static_cast<std::int32_t>(read.size());
  for (std::size_t s = 0; s < read.size(); ++s) {
    INTEGRATED_BORDER_NORMAL_DISCHARGE& section = holder.sections[s];
    init_integrated_border_normal_discharge(section);
    set_window_integrated_border_normal_discharge(section, kSectionHistorySpan,
                                                  kSectionHistoryStep);
    for (const ConvergenceBorderRecord2D& r : read[s]) {
      BORDER_FV_2D* border = section_designated_border(model, r);
      if (border == nullptr) {
        console().write_line("Un bord de convergence n est pas attribue");
        // The section stays, short of this border, so its later totals leave that border's
        // discharge out.
        continue;
      }
      section.add_border_with_sign_integrated_discharge(border, 1);
      model.average_borders.add_border_to_average_list_2d_fv(border, kAverageFluxes);
    }
  }
}

void write_convergence_borders_2d(const CONVERGENCE_BORDERS_2D& holder, std::string_view file_name,
                                  bool with_time) {
  const std::string path(trim_trailing_blanks(file_name));
  // number_of_sections is a public field that can drift from the vector, and the loops below index
  // by it. Refusing here, before the writer is made, keeps them within bounds. A smaller count is
  // accepted and writes just the leading sections; a negative one is taken as 0.
  if (holder.number_of_sections > static_cast<std::int64_t>(holder.sections.size())) {
    throw ArgumentError(path + ": the holder counts " + std::to_string(holder.number_of_sections) +
                        " sections but holds " + std::to_string(holder.sections.size()));
  }
  TextFileWriter out(path);
  const auto m = static_cast<std::size_t>(std::max(holder.number_of_sections, 0));
  if (m > 0 && holder.sections.front().history.current() != nullptr) {
    // Each ring from its oldest entry, the one after its newest; a ring
    // shorter than the first goes round again, as rings do.
    std::vector<const STACK_VALUE*> entries(m);
    for (std::size_t s = 0; s < m; ++s) {
      const STACK_VALUE* newest = holder.sections[s].history.current();
      entries[s] = newest != nullptr ? newest->next : nullptr;
    }
    // Section 1 sets the number of lines for all columns. If it holds 3 entries, a ring holding a
    // and b prints a, b, a, while a ring of 5 prints its three oldest and leaves out its two
    // newest.
    const std::int32_t lines = holder.sections.front().history.count();
    for (std::int32_t r = 0; r < lines; ++r) {
      std::string& text = out.buffer();
      if (with_time) {
        // The time column comes from section 1 alone. Values on a line are matched by rank, not by
        // key, so they share that time only if the rings were pushed together.
        ftn::append_fixed(text, entries.front()->key, 12, 6);
        text += '\t';
      }
      for (const STACK_VALUE*& e : entries) {
        // A section without a history prints 0 on each line, which keeps the columns of the
        // sections after it in place.
        ftn::append_fixed(text, e != nullptr ? e->value : 0.0, 12, 6);
        text += '\t';
        if (e != nullptr) e = e->next;
      }
      text += '\n';
      out.flush_if_large();
    }
  }
  out.close();
}

// Only the rings are emptied: the sections, their borders and signs, and number_of_sections stay.
void delete_convergence_borders_2d(CONVERGENCE_BORDERS_2D& holder) {
  for (INTEGRATED_BORDER_NORMAL_DISCHARGE& section : holder.sections) {
    section.history.delete_stack();
  }
}

void push_convergence_borders_2d_fv(CONVERGENCE_BORDERS_2D& holder, double time) {
  // Goes over the sections held, not number_of_sections, so a section beyond that count still
  // gains history although the writer skips it.
  for (INTEGRATED_BORDER_NORMAL_DISCHARGE& section : holder.sections) {
    section.push_total_integrated_discharge(time);
  }
}

}  // namespace vorozo
