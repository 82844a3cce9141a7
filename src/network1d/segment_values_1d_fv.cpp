// Per-segment rows onto the cells, the cells' values gathered for the
// results, and the generic section tables with their positions.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/path.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"
#include "network1d/mesh_1d_fv.hpp"

namespace vorozo {

namespace {

// This one text goes to the log for a bad row of whatever kind; the row, its position and the
// reason travel in the ArgumentError that checked_cells throws.
constexpr const char* kBadSegment = "Error in put_values_1D_FV : bad segment in vector";
// With selector 2 this component makes a row's value the number of a generic table, not a number
// to store in an auxiliary value.
constexpr std::int32_t kTableComponent = -100;

// The cell of every row, in the rows' order. Rows are taken in order of
// zone, vector and segment, so each vector's chain is walked once from its
// start; a segment below 1 is the first, a repeated one the same cell.
// `why` gets the first row (from 1) that addresses no cell and the reason.
std::vector<NODE_1D_FV*> locate_rows(const MESH_1D_FV& mesh, const SegmentValues& rows,
                                     std::size_t& bad_row, std::string& why) {
  const std::size_t n = rows.values.size();
  std::vector<NODE_1D_FV*> cells(n, nullptr);
  bad_row = 0;
  // A row without a position cannot be sorted, so this is settled first: 5 values with 3 positions
  // report row 4. The cells returned are then all null, so a caller must look at bad_row before it
  // dereferences one.
  if (rows.positions.size() < n) {
    bad_row = rows.positions.size() + 1;
    why = "has no position";
    return cells;
  }
  const ZONES& skeleton = mesh.skeleton;
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Only the indices are sorted, by zone, then vector, then segment. Each result is stored under
  // its row index r, so the cells still come back in the rows' own order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return rows.positions[a] < rows.positions[b];
  });
  // Rows are visited in sorted order, not in file order, so the smallest row number has to be kept
  // explicitly: if row 5 fails first and row 2 later, row 2 and its reason are what remain.
  const auto fail = [&](std::size_t r, std::string reason) {
    if (bad_row == 0 || r + 1 < bad_row) {
      bad_row = r + 1;
      why = std::move(reason);
    }
  };
  const VECTOR* vector = nullptr;
  const SEGMENT_PTR* segment = nullptr;
  std::int32_t counter = 0;
  std::array<std::int32_t, 2> group{0, 0};
  bool group_ok = false;
  for (const std::size_t r : order) {
    const auto& [zone, vector_number, segment_number] = rows.positions[r];
    // A failed lookup leaves the vector null, so the next row of the same zone and vector is
    // looked up and failed again. That lets fail see each such row and keep the lowest one.
    if (vector == nullptr || group != std::array<std::int32_t, 2>{zone, vector_number}) {
      group = {zone, vector_number};
      vector = nullptr;
      group_ok = false;
      if (zone < 1 || zone > skeleton.zones.count() || !skeleton.zones(zone)) {
        fail(r, "zone " + std::to_string(zone) + " is not in the skeleton");
        continue;
      }
      const ZONE& z = *skeleton.zones(zone);
      if (vector_number < 1 || vector_number > z.vectors.count() || !z.vectors(vector_number) ||
          z.vectors(vector_number)->first() == nullptr) {
        fail(r,
             "vector " + std::to_string(vector_number) + " is not in zone " + std::to_string(zone));
        continue;
      }
      vector = z.vectors(vector_number).get();
      segment = vector->first();
      counter = 1;
      group_ok = true;
    }
    if (!group_ok) continue;
    // The walk goes on from where the previous row of this vector stopped, which the sort makes
    // possible. Segments 2, 2 and 5 advance by one, zero and three links. Without ascending order
    // a smaller number would silently get the cell of a later segment.
    while (counter < segment_number) {
      // Stopping at the last segment leaves the counter short of the number asked for, and the
      // test after the loop turns that into a failure. Later rows of the vector ask for at least
      // as much, so they fail there too.
      if (counter >= vector->nb_segments() || segment->next == nullptr) break;
      segment = segment->next;
      ++counter;
    }
    if (counter < segment_number) {
      fail(r, "the vector has " + std::to_string(vector->nb_segments()) + " segments");
      continue;
    }
    // The segment holds its cell's number counted from 1, hence the shift by one into the nodes.
    // Numbers out of range and cells not yet made are both refused here, so a row that passes has
    // a usable pointer.
    const std::int32_t number = segment->alt_index;
    if (number < 1 || number > std::ssize(mesh.nodes) ||
        mesh.nodes[static_cast<std::size_t>(number - 1)] == nullptr) {
      fail(r, "the segment has no cell");
      continue;
    }
    cells[r] = mesh.nodes[static_cast<std::size_t>(number - 1)];
  }
  return cells;
}

// What a selector needs of a cell, checked before any cell changes: the
// reason it cannot take the row, or "".
std::string row_problem(const MESH_1D_FV& mesh, const NODE_1D_FV& cell, double value,
                        std::int32_t c, std::int8_t selector) {
  // Components count from 1. The lower bound is tested before the conversion to an unsigned type,
  // as 0 would otherwise pass as a valid component.
  const auto within = [](std::int32_t k, std::size_t size) {
    return k >= 1 && static_cast<std::size_t>(k) <= size;
  };
  switch (selector) {
    case 1:
      return within(c, cell.unknowns().size()) ? ""
                                               : "the cell has no unknown " + std::to_string(c);
    case 2:
      if (c == kTableComponent) {
        // The table number is the value with its fraction dropped: 2.9 means table 2, while 0.9
        // becomes 0 and is refused. The finite test is needed because a NaN would pass both
        // comparisons and then be converted to an index.
        if (!std::isfinite(value) || std::trunc(value) < 1.0 ||
            std::trunc(value) > static_cast<double>(mesh.generic_tables.size())) {
          return "table " + shortest_text(value) + " is not one of the " +
                 std::to_string(mesh.generic_tables.size()) + " generic tables";
        }
        // Auxiliary value 2 must exist because put_tabular_values_1d_fv hands its address to the
        // cell's table as the scale factor.
        return cell.auxiliary_values().size() >= 2 ? "" : "the cell has no auxiliary value 2";
      }
      return within(c, cell.auxiliary_values().size())
                 ? ""
                 : "the cell has no auxiliary value " + std::to_string(c);
    case 5:
      // Section values are held through pointers, so a component within range can still have
      // nothing behind it; the null test protects the later write through that pointer.
      return within(c, cell.section_values().size()) &&
                     cell.section_values()[static_cast<std::size_t>(c - 1)] != nullptr
                 ? ""
                 : "the cell has no section value " + std::to_string(c);
    case 9:
      // Written as a positive test so that a NaN, for which the comparison is false, is refused
      // together with zero and negative lengths.
      return value > 0.0 ? "" : "the length " + shortest_text(value) + " is not positive";
    default:
      return "";
  }
}

}  // namespace

namespace {

// The located cells of every row, each able to take its row; otherwise
// the stop entry in the log and the error naming the row.
std::vector<NODE_1D_FV*> checked_cells(MESH_1D_FV& mesh, const SegmentValues& rows,
                                       std::int32_t component, std::int8_t selector,
                                       const char* operation) {
  std::size_t bad = 0;
  std::string why;
  std::vector<NODE_1D_FV*> cells = locate_rows(mesh, rows, bad, why);
  // Runs only when every row was located, since otherwise some cells are null. It stops at the
  // first row its cell cannot take, so the reported number, counted from 1, is the lowest one.
  for (std::size_t r = 0; r < cells.size() && bad == 0; ++r) {
    why = row_problem(mesh, *cells[r], rows.values[r], component, selector);
    if (!why.empty()) bad = r + 1;
  }
  if (bad != 0) {
    mesh.logs[0].write_stop_log_file(kBadSegment);
    std::string where;
    // A row that failed for want of a position has none to print, so the message then carries only
    // its number.
    if (bad <= rows.positions.size()) {
      const auto& p = rows.positions[bad - 1];
      where = " (zone " + std::to_string(p[0]) + ", vector " + std::to_string(p[1]) + ", segment " +
              std::to_string(p[2]) + ")";
    }
    throw ArgumentError(std::string(operation) + ": row " + std::to_string(bad) + where + ": " +
                        why);
  }
  return cells;
}

}  // namespace

// Writes each row's value into its cell, at the place the selector and component name. All rows
// are checked before the first write, so a bad row throws with the cells unchanged. Where two rows
// name the same segment, the later row is applied last and its value stays.
void MESH_1D_FV::put_tabular_values_1d_fv(const SegmentValues& rows, std::int32_t component,
                                          std::int8_t selector) {
  const std::vector<NODE_1D_FV*> cells =
      checked_cells(*this, rows, component, selector, "put_tabular_values_1d_fv");
  for (std::size_t r = 0; r < cells.size(); ++r) {
    NODE_1D_FV& cell = *cells[r];
    const double v = rows.values[r];
    // For the table component this conversion wraps to a huge index; it must be used only in the
    // branches whose component row_problem has checked.
    const auto c = static_cast<std::size_t>(component - 1);
    switch (selector) {
      case 1:
        cell.unknowns()[c].previous_value = v;
        break;
      case 2:
        if (component == kTableComponent) {
          // A cell that already has a table keeps that object and gets new contents; a new one is
          // requested only when the pointer is null.
          if (cell.section_table == nullptr) cell.section_table = &new_section_table_1d_fv();
          TABULAR_VALUES& table = *cell.section_table;
          table.copy_tabular_values(generic_tables[static_cast<std::size_t>(std::trunc(v)) - 1]);
          // The number of columns decides the section type: 3 or 4 columns set it, any other count
          // leaves the cell's type as it was.
          if (table.values.columns() == 3) cell.section_type = kSectionTable;
          if (table.values.columns() == 4) cell.section_type = kSectionTableWithWidth;
          table.select_column_tabular_values(2, false);
          // The table keeps the address of the cell's auxiliary value 2, not a copy, so a later
          // change of that value acts on the table. The storage must stay in place as long as the
          // table points to it.
          table.scale_factor = &cell.auxiliary_values()[1];
        } else {
          cell.auxiliary_values()[c] = v;
        }
        break;
      case 5:
        *cell.section_values()[c] = v;
        break;
      case 9:
        cell.length = v;
        break;
      default:
        break;
    }
  }
}

// Only selector 4 writes, and what it writes is the component, as the section type of each located
// cell; the rows' values play no part. With other selectors the rows are still checked, and a bad
// one still throws.
void MESH_1D_FV::put_values_1D_FV(const SegmentValues& rows, std::int32_t component,
                                  std::int8_t selector) {
  const std::vector<NODE_1D_FV*> cells =
      checked_cells(*this, rows, component, selector, "put_values_1D_FV");
  if (selector != 4) return;
  for (NODE_1D_FV* cell : cells) cell->section_type = static_cast<std::int8_t>(component);
}

// The rows only choose the cells. The starting height is read from unknown 2 of each cell, so it
// must have been put there before this call; passing component 2 with selector 1 checks that this
// unknown exists.
void MESH_1D_FV::put_section_values_1d_fv(std::int32_t given, const SegmentValues& rows) {
  const std::vector<NODE_1D_FV*> cells =
      checked_cells(*this, rows, 2, 1, "put_section_values_1d_fv");
  if (given != 1 && given != 2) return;
  for (NODE_1D_FV* cell : cells) {
    const std::span<UNKNOWNS_NODE> u = cell->unknowns();
    double h = u[1].previous_value;
    // When 2 is given, unknown 2 holds a level and unknown 1 is subtracted to get the height above
    // it: 12.5 over 10.0 gives 2.5. When 1 is given, the value is used as it stands.
    if (given == 2) h -= u[0].previous_value;
    u[1].previous_value = h;
    cell->compute_section_for_value_node_1d_fv(2, h, kLevelStart);
    const std::int8_t kind = cell->section_type;
    if ((kind == kSectionTable || kind == kSectionTableWithWidth ||
         kind == kSectionTableWithFactor) &&
        cell->section_table != nullptr) {
      // Leaves the table on column 2, the same selection put_tabular_values_1d_fv makes when it
      // attaches the table.
      cell->section_table->select_column_tabular_values(2, false);
    }
  }
}

// Writes one value per allocated cell, cell i going to out[i - 1], narrowed to float. The room is
// checked before anything is written, but an error at a later cell leaves the values of the
// earlier cells in place.
void MESH_1D_FV::get_component_values_1d_fv(std::span<float> out, std::int32_t component,
                                            std::int8_t selector) const {
  constexpr const char* kOperation = "get_component_values_1d_fv";
  const std::int32_t n = number_of_nodes_allocated;
  if (std::ssize(out) < n) {
    throw ArgumentError(std::string(kOperation) + ": room for " + std::to_string(out.size()) +
                        " values, " + std::to_string(n) + " cells");
  }
  const auto missing = [&](const NODE_1D_FV& cell, const std::string& what) {
    return ArgumentError(std::string(kOperation) + ": " + cell.describe_cell() + " has no " + what);
  };
  for (std::int32_t i = 1; i <= n; ++i) {
    const NODE_1D_FV* p = i <= std::ssize(nodes) ? nodes[static_cast<std::size_t>(i - 1)] : nullptr;
    if (p == nullptr) {
      throw ArgumentError(std::string(kOperation) + ": cell " + std::to_string(i) + " is not made");
    }
    const NODE_1D_FV& cell = *p;
    float& o = out[static_cast<std::size_t>(i - 1)];
    switch (selector) {
      case 1: {
        // The sign chooses the source: component 2 reads unknown 2, component -2 reads right-hand
        // side 2. Zero falls in the first branch and is refused there.
        if (component >= 0) {
          const std::span<UNKNOWNS_NODE> u = cell.unknowns();
          if (component < 1 || static_cast<std::size_t>(component) > u.size())
            throw missing(cell, "unknown " + std::to_string(component));
          o = static_cast<float>(u[static_cast<std::size_t>(component - 1)].previous_value);
        } else {
          const std::span<double> rhs = cell.rhs();
          // The component is widened before its sign is changed, because the lowest 32-bit integer
          // has no positive counterpart and negating it would overflow.
          if (static_cast<std::size_t>(-std::int64_t{component}) > rhs.size())
            throw missing(cell, "right-hand side " + std::to_string(-std::int64_t{component}));
          o = static_cast<float>(rhs[static_cast<std::size_t>(-std::int64_t{component} - 1)]);
        }
        break;
      }
      case 5: {
        const std::span<double*> s = cell.section_values();
        if (component < 1 || static_cast<std::size_t>(component) > s.size() ||
            s[static_cast<std::size_t>(component - 1)] == nullptr)
          throw missing(cell, "section value " + std::to_string(component));
        o = static_cast<float>(*s[static_cast<std::size_t>(component - 1)]);
        break;
      }
      case 6:
        o = static_cast<float>(cell.position.x);
        break;
      case 7:
        o = static_cast<float>(cell.position.y);
        break;
      case 8:
        o = static_cast<float>(cell.position.z);
        break;
      case 9:
        o = static_cast<float>(cell.length);
        break;
      case 11: {
        const std::span<double> source = cell.source();
        if (component < 1 || static_cast<std::size_t>(component) > source.size())
          throw missing(cell, "source " + std::to_string(component));
        // The source is multiplied by the cell's length, so the result is the amount for the whole
        // cell: 0.5 over a length of 4 gives 2.
        o = static_cast<float>(source[static_cast<std::size_t>(component - 1)] * cell.length);
        break;
      }
      default:
        // An unknown selector ends the call at the first cell, so the output keeps what the caller
        // had in it.
        return;
    }
  }
}

// ---- Generic tables ------------------------------------------------------------------

namespace {

// A table name of the list: as written when absolute, or when the input
// directory has no such file and it exists as written (both writers of the
// list put their own directory in front); else in the input directory.
std::string table_path(const std::string& directory, const std::string& name) {
  const std::string written = native_path(trim_blanks(name));
  if (is_absolute_path(written)) return written;
  const std::string joined = concat_path(directory, written);
  // With directory "in" and name "in/a.txt", the joined path "in/in/a.txt" is missing while
  // "in/a.txt" exists, so the written name is taken. If neither exists the joined path is
  // returned, and the caller's error shows it.
  if (!file_exists(joined) && file_exists(written)) return written;
  return joined;
}

// One record: the table number, then its name. "/" is the directory
// separator here, not the end of a record: an unquoted name holding one
// (the channel-geometry export writes its directory in front, unquoted)
// runs on to the next blank, tab or comma. Other names read as list items.
bool read_table_record(ftn::ListReader& file, std::int32_t& k, std::string& name) {
  if (!file.begin_statement()) return false;
  file.read_item(k);
  // The rest of the line is only looked at, not consumed, so the reader can still take the name
  // itself when it is an ordinary item.
  const std::string_view rest = file.peek_line();
  std::size_t start = rest.find_first_not_of(" \t");
  // One comma between number and name is stepped over, so "3 , geo/s3.txt" gives the same name as
  // "3 geo/s3.txt".
  if (start != std::string_view::npos && rest[start] == ',') {
    start = rest.find_first_not_of(" \t", start + 1);
  }
  const std::string_view token =
      start == std::string_view::npos
          ? std::string_view()
          : rest.substr(start, rest.find_first_of(" \t,", start) - start);
  const bool quoted = !token.empty() && (token.front() == '\'' || token.front() == '"');
  // A quoted name goes to the reader even when it holds a "/", since the quotes already protect
  // it. An unquoted one is taken from the peeked text, and end_statement then closes the record.
  if (!quoted && token.find('/') != std::string_view::npos) {
    name = std::string(token);
  } else {
    file.read_item(name);
  }
  file.end_statement();
  return true;
}

}  // namespace

// Reads the table count, then that many records, and loads each table into the slot its number
// names, so records may come in any order. A repeated number loads the same slot again and the
// last record stands; a number without a record leaves its slot in the default state.
std::vector<TABULAR_VALUES> read_generic_tables_file(const std::string& path,
                                                     const std::string& directory) {
  ftn::ListReader file = ftn::ListReader::from_file(path);
  std::int32_t n = 0;
  if (!file.read(n)) {
    throw FileContentError(path, file.line_number(), "the file ends before its table count");
  }
  if (n < 0) {
    throw FileContentError(path, file.line_number(), "a count of " + std::to_string(n) + " tables");
  }
  // Checked before the vector is sized, so a wrong count cannot ask for a huge allocation. With 40
  // characters left, at most 40 / 4 + 1 = 11 tables are accepted.
  if (n > static_cast<std::int64_t>(file.characters_left() / 4) + 1) {
    throw FileContentError(path, file.line_number(),
                           "announces " + std::to_string(n) + " tables, more than the file holds");
  }
  std::vector<TABULAR_VALUES> tables(static_cast<std::size_t>(n));
  for (std::int32_t i = 1; i <= n; ++i) {
    std::int32_t k = 0;
    std::string name;
    // The count line is record 1, so table record i is record i + 1 of the file: with 3 tables, a
    // missing last one is reported as record 4 of 4.
    if (!read_table_record(file, k, name)) {
      throw FileContentError(
          path, file.line_number(),
          "the file ends before record " + std::to_string(i + 1) + " of " + std::to_string(n + 1));
    }
    if (k < 1 || k > n) {
      throw FileContentError(
          path, file.line_number(),
          "table number " + std::to_string(k) + " outside 1.." + std::to_string(n));
    }
    // A control character (a NUL cuts the name the system sees) names no
    // file a list can mean.
    if (std::any_of(name.begin(), name.end(),
                    [](char ch) { return static_cast<unsigned char>(ch) < 0x20; })) {
      throw FileContentError(
          path, file.line_number(),
          "the name of table " + std::to_string(k) + " holds a control character");
    }
    const std::string table_file = table_path(directory, name);
    if (!file_exists(table_file)) {
      throw IoError(path, "table " + std::to_string(k) + " \"" + std::string(trim_blanks(name)) +
                              "\" is found nowhere (tried " + table_file + ")");
    }
    tables[static_cast<std::size_t>(k - 1)].load_tabular_values(table_file);
  }
  return tables;
}

namespace {

// A name inside quotes: its quotes doubled.
std::string quoted(const std::string& name) {
  std::string out;
  for (const char ch : name) {
    out += ch;
    // A doubled quote is read back as one, so d'eau is written as d''eau and does not end the
    // quoted name early.
    if (ch == '\'') out += ch;
  }
  return out;
}

}  // namespace

// Writes the list so that read_generic_tables_file rebuilds the same slots, with exactly as many
// records as tables. For three tables of which the first has no file, the records are 2, 2, 3: the
// count matches and slot 1 is left untouched.
void write_generic_tables_file(const std::string& path, const std::vector<TABULAR_VALUES>& tables) {
  // A table never named keeps its default state: its record is spent on
  // reading a named one once more, before that one's own record.
  std::size_t named = tables.size();
  std::size_t unnamed = 0;
  for (std::size_t k = 0; k < tables.size(); ++k) {
    if (tables[k].file_name.empty()) {
      ++unnamed;
    } else if (named == tables.size()) {
      named = k;
    }
  }
  // With no named table there is nothing to fill the spare records with, so the list cannot be
  // written. An empty set passes and gives a file with a count of 0.
  if (unnamed > 0 && named == tables.size()) {
    throw ArgumentError("write_generic_tables_file: " + std::to_string(tables.size()) +
                        " tables and none has a file");
  }
  const auto record = [&](std::size_t k) {
    return ftn::list_record(static_cast<std::int32_t>(k + 1)) + " '" + quoted(tables[k].file_name) +
           "'\n";
  };
  std::string text = ftn::list_record(static_cast<std::int32_t>(tables.size())) + "\n";
  for (std::size_t i = 0; i < unnamed; ++i) text += record(named);
  for (std::size_t k = 0; k < tables.size(); ++k) {
    if (!tables[k].file_name.empty()) text += record(k);
  }
  // The text is complete before the file is touched, so the error above leaves an existing file as
  // it was.
  write_text_file(path, text);
}

// Loads the generic tables, then attaches them to the cells. The tables must come first, because
// the position rows hold table numbers that are checked against the loaded set.
void MESH_1D_FV::read_tabular_values_1d_fv() {
  LOG_FILE& log = logs[0];
  log.write_to_file("Reading generic tabular values", std::nullopt, std::nullopt, 0, verbose);
  const std::string stem(trim_trailing_blanks(simulation_stem));
  const std::string list = stem + ".gtv";
  if (file_exists(list)) {
    generic_tables = read_generic_tables_file(list, input_directory);
    has_generic_tables = true;
  } else {
    log.write_warning_log_file("Missing file : generic tabular values", verbose);
  }
  // A missing list only warns: if tables were loaded earlier the positions are still read against
  // them, otherwise there is nothing to place and the call ends.
  if (!has_generic_tables) return;
  log.write_to_file("Reading position of tabular values", std::nullopt, std::nullopt, 0, verbose);
  const std::string positions = stem + ".ptv";
  if (!file_exists(positions)) {
    log.write_warning_log_file("Missing file : position of tabular values", verbose);
    return;
  }
  const SegmentValues rows = open_model_file_1d_fv(".ptv");
  try {
    put_tabular_values_1d_fv(rows, kTableComponent, 2);
  } catch (const ArgumentError& e) {
    // The row error is raised again as an error of the positions file, so the user sees which file
    // to correct; the row number is in the text, and the line number is passed as 0.
    throw FileContentError(positions, 0, e.what());
  }
}

}  // namespace vorozo
