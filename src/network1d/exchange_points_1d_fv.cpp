// Exchanges of the 1-D network with a party outside it: the points at the
// reach ends or at the cells, the lists registered on them and the values
// traded through them. Every index and size is checked before a value
// moves: a value read from the wrong border is a silent error between two
// models.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "geometry/geometry_lists.hpp"
#include "geometry/vector.hpp"
#include "network1d/border_fv_1d.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/node_1d_fv.hpp"

namespace vorozo {

namespace {

// Written to the log just before the refusal when a selection row names a segment that leads to no
// cell; the exception that follows carries the row, the segment and the polyline's segment count.
constexpr const char* kExchangeBadSegment =
    "Error in get_exchange_coordinates_1D_FV : bad segment in vector";

// Declared as never returning, so a lookup that refuses on its bad branch needs no return value
// there. The operation name goes in front, so the message tells which entry point was called.
[[noreturn]] void refuse_exchange_1d(const char* operation, const std::string& what) {
  throw ArgumentError(std::string(operation) + ": " + what);
}

// Polyline j of zone i of the skeleton, or the refusal naming the row.
const VECTOR& exchange_polyline_1d(const TREE_ZONES& skeleton, std::int32_t row, std::int32_t i,
                                   std::int32_t j, const char* operation) {
  // Both numbers count from 1 and come from a caller's table, so each is compared with its list's
  // count before the lookup; a zone out of range also leaves the polyline null.
  const ZONE* zone = i >= 1 && i <= skeleton.zones.count() ? skeleton.zones(i).get() : nullptr;
  const VECTOR* line =
      zone != nullptr && j >= 1 && j <= zone->vectors.count() ? zone->vectors(j).get() : nullptr;
  // A polyline without segments is refused like an absent one, because the callers follow its
  // first or last segment without testing it again.
  if (line == nullptr || line->first() == nullptr) {
    refuse_exchange_1d(operation, "selection row " + std::to_string(row) + " names zone " +
                                      std::to_string(i) + ", polyline " + std::to_string(j) +
                                      ", which the skeleton does not hold");
  }
  return *line;
}

// What a code moves between a table row and an element, by direction.
enum class Moved {
  nothing,
  extra_values,     // the border's boundary values
  coefficients,     // the border's law coefficients; one column for 91-93
  border_unknowns,  // own values of the border's unknowns
  discharge,        // own value of the border's third unknown, column 1
  integrals,        // discharge time integrals, columns 1 (and 2)
  parameters,       // the cell's auxiliary values
  cell_unknowns,    // start values of the cell's unknowns
};

// The direction matters as much as the code: 70 moves values only when reading, 71 to 73 only when
// writing, and 7 and 9 both ways. A list not served by borders always moves something, the
// auxiliary values for codes 5 and 8 and the start values of the unknowns for every other code.
Moved moved_by(const EXCHANGE_LIST& list, bool reading) {
  const std::int32_t c = list.quantity_code;
  if (list.side_code != EXCHANGE_LIST::kServedByBorders) {
    return c == 5 || c == 8 ? Moved::parameters : Moved::cell_unknowns;
  }
  switch (c) {
    case 7:
      return Moved::extra_values;
    case 70:
      return reading ? Moved::extra_values : Moved::nothing;
    case 71:
    case 72:
    case 73:
      return reading ? Moved::nothing : Moved::extra_values;
    case 9:
      return Moved::coefficients;
    case 91:
    case 92:
    // These three codes only write. Code 91 sets the first coefficient, 92 the second and 93 the
    // third, each taken from the table column of the same rank.
    case 93:
      return reading ? Moved::nothing : Moved::coefficients;
    case 11:
      return reading ? Moved::border_unknowns : Moved::nothing;
    case 80:
    case 81:
      return reading ? Moved::integrals : Moved::nothing;
    case 100:
      return reading ? Moved::discharge : Moved::nothing;
    // An unlisted code on a border list is no error: get and put then return without touching the
    // table or the mesh.
    default:
      return Moved::nothing;
  }
}

// The outcome of the checks, which the transfer loops rely on without testing again. Rows and
// columns are the n and m of the call, not the sizes of the list, and both are 0 when nothing
// moves. The list pointer refers to the list held by the mesh.
struct ExchangeRows {
  EXCHANGE_LIST* list = nullptr;
  Moved moved = Moved::nothing;
  std::size_t rows = 0;
  std::size_t columns = 0;
};

// List k with n and m checked against it, the caller's table and what the
// code moves, and every point's element against the mesh's tables.
ExchangeRows check_exchange_1d(MESH_1D_FV& mesh, std::size_t size, std::int32_t n, std::int32_t m,
                               std::int32_t k, bool reading, const char* op) {
  if (!mesh.exchange_lists) refuse_exchange_1d(op, "the network has no exchange list");
  EXCHANGE_LIST& list = mesh.exchange_lists->list(k);
  // The signs are tested before the casts to an unsigned size below, where a negative n or m would
  // turn into a huge number.
  if (n < 0 || m < 0) {
    refuse_exchange_1d(op,
                       "negative sizes n = " + std::to_string(n) + ", m = " + std::to_string(m));
  }
  // Fewer rows than the list has points are accepted, and then its first n points are served. The
  // index table is measured too, since the loops read it up to n.
  if (n > list.count || static_cast<std::size_t>(n) > list.indices.size()) {
    refuse_exchange_1d(op, std::to_string(n) + " rows asked of list " + std::to_string(k) + " of " +
                               std::to_string(list.count) + " points");
  }
  // The product is formed in the unsigned size type, so two large 32-bit sizes do not overflow an
  // int. A larger table is accepted and its values beyond n x m are not used.
  if (size < static_cast<std::size_t>(n) * static_cast<std::size_t>(m)) {
    refuse_exchange_1d(op, "a table of " + std::to_string(size) + " values for " +
                               std::to_string(n) + " x " + std::to_string(m));
  }
  const Moved moved = moved_by(list, reading);
  std::int32_t most = 0;
  switch (moved) {
    // A code that moves nothing leaves before the width and the elements are checked, so m may be
    // anything from 0 up here.
    case Moved::nothing:
      return {&list, moved, 0, 0};
    case Moved::extra_values:
      most = array_width(mesh.border_extra_count);
      break;
    case Moved::coefficients:
      most = array_width(mesh.number_of_bc_coefficients);
      break;
    case Moved::border_unknowns:
    case Moved::discharge:
    case Moved::cell_unknowns:
      most = array_width(mesh.unknown_count);
      break;
    case Moved::integrals:
      // Code 80 gives one integral per point and code 81 two, so m = 2 is refused for 80 and
      // accepted for 81.
      most = list.quantity_code == 80 ? 1 : 2;
      break;
    case Moved::parameters:
      most = array_width(mesh.node_value_count);
      break;
  }
  // A narrower table is accepted: the first m values of each element are then moved.
  if (m > most) {
    refuse_exchange_1d(op, std::to_string(m) + " values per point, code " +
                               std::to_string(list.quantity_code) + " of list " +
                               std::to_string(k) + " names " + std::to_string(most));
  }
  // One coefficient from its own column: the column must be in the table.
  const std::int32_t column = list.quantity_code - 90;
  if (moved == Moved::coefficients && column >= 1 && column <= 3 && n > 0 && m < column) {
    refuse_exchange_1d(op, "code " + std::to_string(list.quantity_code) + " reads column " +
                               std::to_string(column) + " of a table of " + std::to_string(m));
  }
  const bool by_borders = list.side_code == EXCHANGE_LIST::kServedByBorders;
  // The side of the list decides which table its indices count in, so the same number may be a
  // border in one list and a cell in another.
  const std::size_t table = by_borders ? mesh.borders.size() : mesh.nodes.size();
  // All rows are checked before the first one moves, so a refusal leaves both the caller's table
  // and the mesh unchanged. Index 0 passes: it stands for a point without an element.
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t e = list.indices[static_cast<std::size_t>(i)];
    if (e < 0 || static_cast<std::size_t>(e) > table) {
      refuse_exchange_1d(op, "point " + std::to_string(i + 1) + " of list " + std::to_string(k) +
                                 " names element " + std::to_string(e) + " of " +
                                 std::to_string(table));
    }
  }
  return {&list, moved, static_cast<std::size_t>(n), static_cast<std::size_t>(m)};
}

// The values a code moves on point i's element: a span, or one value
// (discharge, integrals) through first and second; empty when absent.
struct ElementValues {
  // The spans and pointers refer to storage of the border or cell itself, so writing through them
  // changes the mesh although this structure is a local value.
  std::span<double> values;
  std::span<UNKNOWNS_BORDER> border_unknowns;
  std::span<UNKNOWNS_NODE> cell_unknowns;
  double* first = nullptr;
  double* second = nullptr;
};

// The index must have passed check_exchange_1d, as it is used here unchecked. An index of 0 or an
// empty slot in the mesh's table gives empty values, which reading turns into zeros and writing
// skips.
ElementValues element_values_1d(const MESH_1D_FV& mesh, const ExchangeRows& c, std::size_t i) {
  const std::int32_t e = c.list->indices[i];
  ElementValues v;
  if (e == 0) return v;
  const auto at = static_cast<std::size_t>(e - 1);
  const bool by_borders = c.list->side_code == EXCHANGE_LIST::kServedByBorders;
  const BORDER_FV_1D* border = by_borders ? mesh.borders[at] : nullptr;
  const NODE_1D_FV* cell = by_borders ? nullptr : mesh.nodes[at];
  switch (c.moved) {
    case Moved::extra_values:
      if (border != nullptr) v.values = border->bc_values();
      break;
    case Moved::coefficients:
      if (border != nullptr) v.values = border->bc_coefficients();
      break;
    case Moved::border_unknowns:
      if (border != nullptr) v.border_unknowns = border->unknowns();
      break;
    case Moved::discharge:
      // The third unknown is at index 2, so a border with fewer than three leaves the pointer null
      // and the reader gives 0.
      if (border != nullptr && border->unknowns().size() >= 3) {
        v.first = &border->unknowns()[2].center_value;
      }
      break;
    case Moved::integrals:
      if (border != nullptr) {
        v.first = border->scalar_sum_1();
        v.second = border->scalar_sum_2();
      }
      break;
    case Moved::parameters:
      if (cell != nullptr) v.values = cell->auxiliary_values();
      break;
    case Moved::cell_unknowns:
      if (cell != nullptr) v.cell_unknowns = cell->unknowns();
      break;
    case Moved::nothing:
      break;
  }
  return v;
}

}  // namespace

// ---- Points ----------------------------------------------------------------------------

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> MESH_1D_FV::get_exchange_coordinates(
    std::int32_t selector, const EXCHANGE_ZONE* zone) {
  static constexpr const char* op = "get_exchange_coordinates";
  // Without a zone or without a mask the whole network is selected. A mask of zero rows is
  // different: it selects no point at all.
  const QUOR_INTEGER_2D* table = zone != nullptr ? zone->mask : nullptr;
  std::int32_t rows = 0;
  if (table != nullptr) {
    rows = std::max(table->nbx, 0);
    // The product is taken after clamping both sizes at zero, so a negative dimension cannot
    // become a large unsigned count.
    const std::size_t cells = static_cast<std::size_t>(rows) * std::max(table->nby, 0);
    if (rows > 0 &&
        (table->nby < 4 || !table->values.allocated() || table->values.size() < cells)) {
      refuse_exchange_1d(op, "the selection table of " + std::to_string(table->nbx) + " x " +
                                 std::to_string(table->nby) +
                                 " holds no four columns of values per row");
    }
  }
  // The vertex keeps the position, but its id is replaced by the number of the border or cell.
  // add_exchange_list reads that id back as the element index, so a caller must pass it on
  // unchanged.
  const auto point_of = [](const MeshPoint& where, std::int32_t number) {
    VERTEX v = where.vertex();
    v.id = number;
    return v;
  };
  auto list = std::make_unique<EXCHANGE_LIST_OF_VERTEX>();

  // Border points are the reach ends; any other selector falls through to the cells below.
  if (selector == EXCHANGE_LIST::kServedByBorders) {
    const auto border_of = [&](std::int32_t number) -> const BORDER_FV_1D& {
      if (number < 1 || number > std::ssize(borders) ||
          borders[static_cast<std::size_t>(number - 1)] == nullptr) {
        refuse_exchange_1d(op, "border " + std::to_string(number) + " is not in the network");
      }
      return *borders[static_cast<std::size_t>(number - 1)];
    };
    std::vector<VERTEX> found;
    if (table == nullptr) {
      // The lookups, not the setters: the run's outlet and upstream list
      // belong to its boundary conditions, whatever a caller asks here.
      for (std::int32_t t = 1; t <= skeleton.nb_trees(); ++t) {
        const TREE_VECTORS& tree = skeleton.tree(t);
        const BORDER_FV_1D* root = border_at_key_1d_fv(tree.root_key);
        // Each tree gives its root first and then its leaves in their stored order, tree after
        // tree, which fixes the row order of the points.
        found.push_back(point_of(root->position, root->position_number));
        for (const std::int32_t key : tree.leaves.values()) {
          const BORDER_FV_1D* end = border_at_key_1d_fv(key);
          found.push_back(point_of(end->position, end->position_number));
        }
      }
    } else {
      for (std::int32_t r = 1; r <= rows; ++r) {
        // Column 4 switches a row on. A row that is off is skipped before its zone, polyline and
        // side are looked at, so these may hold anything.
        if (table->value(r, 4) <= 0) continue;
        const VECTOR& line =
            exchange_polyline_1d(skeleton, r, table->value(r, 1), table->value(r, 2), op);
        const std::int32_t side = table->value(r, 3);
        if (side != 1 && side != -1) {
          refuse_exchange_1d(op, "selection row " + std::to_string(r) + " gives side " +
                                     std::to_string(side) + " (1 first vertex, -1 last)");
        }
        const SEGMENT_PTR* end = side == 1 ? line.first() : line.last();
        // The id of a polyline's end vertex is the number of the border there. A missing vertex
        // gives 0, which border_of refuses.
        const BORDER_FV_1D& border = border_of(end->vertex ? end->vertex->id : 0);
        found.push_back(point_of(border.position, border.position_number));
      }
    }
    const auto count = static_cast<std::int32_t>(found.size());
    // The storage has room for two ends per reach even when fewer are selected, and grows when a
    // selection repeats ends. The count set afterwards tells how many points are filled.
    list->allocate_exchange_list_of_vertex(std::max(2 * number_of_reaches, count));
    for (std::int32_t i = 1; i <= count; ++i)
      list->point(i) = found[static_cast<std::size_t>(i - 1)];
    list->count = count;
    return list;
  }

  if (table == nullptr) {
    // The counter and the table are separate members, so they are compared before the loop indexes
    // the table up to the counter.
    if (number_of_nodes > std::ssize(nodes)) {
      refuse_exchange_1d(op, std::to_string(number_of_nodes) + " cells counted, the table holds " +
                                 std::to_string(nodes.size()));
    }
    list->allocate_exchange_list_of_vertex(std::max(number_of_nodes, 0));
    for (std::int32_t k = 1; k <= number_of_nodes; ++k) {
      list->point(k) = point_of(nodes[static_cast<std::size_t>(k - 1)]->position, k);
    }
    return list;
  }
  std::vector<VERTEX> found;
  for (std::int32_t r = 1; r <= rows; ++r) {
    if (table->value(r, 4) <= 0) continue;
    const VECTOR& line =
        exchange_polyline_1d(skeleton, r, table->value(r, 1), table->value(r, 2), op);
    const std::int32_t segment = table->value(r, 3);
    const SEGMENT_PTR* s = line.first();
    // Segment 3 is reached by two steps from the first. A number past the end stops at null
    // instead of running off the list.
    for (std::int32_t c = 1; c < segment && s != nullptr; ++c) s = s->next;
    // The last vertex begins no segment.
    const std::int32_t number = s != nullptr && s->next != nullptr ? s->alt_index : 0;
    if (number < 1 || number > std::ssize(nodes) ||
        nodes[static_cast<std::size_t>(number - 1)] == nullptr) {
      logs[0].write_stop_log_file(kExchangeBadSegment);
      refuse_exchange_1d(op, "selection row " + std::to_string(r) + " names segment " +
                                 std::to_string(segment) + " of a polyline of " +
                                 std::to_string(line.nb_segments()));
    }
    found.push_back(point_of(nodes[static_cast<std::size_t>(number - 1)]->position, number));
  }
  const auto count = static_cast<std::int32_t>(found.size());
  // Room for every cell is kept even if few are selected, and more if rows name the same cell
  // twice, since duplicates are not merged.
  list->allocate_exchange_list_of_vertex(std::max(number_of_nodes, count));
  for (std::int32_t i = 1; i <= count; ++i) list->point(i) = found[static_cast<std::size_t>(i - 1)];
  list->count = count;
  return list;
}

// ---- Registration -----------------------------------------------------------------------

void MESH_1D_FV::add_exchange_list(std::int32_t quantity_code, std::int32_t side_code,
                                   const EXCHANGE_LIST_OF_VERTEX& points, ExchangeHandle& handle) {
  static constexpr const char* op = "add_exchange_list";
  // The loop below reads points up to the count, so a count beyond the storage is refused first.
  if (points.count > points.capacity()) {
    refuse_exchange_1d(op, std::to_string(points.count) + " points counted in a storage of " +
                               std::to_string(points.capacity()));
  }
  const bool by_borders = side_code == EXCHANGE_LIST::kServedByBorders;
  const std::size_t table = by_borders ? borders.size() : nodes.size();
  const std::int32_t n = std::max(points.count, 0);
  // The indices are collected and checked before anything is added, so a refused registration
  // leaves the network's lists as they were.
  std::vector<std::int32_t> indices(static_cast<std::size_t>(n));
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::int32_t id = points.point(i).id;
    // Id 0 is accepted as a point without an element; it keeps its row in the table, so the rows
    // of the other points do not shift.
    if (id < 0 || static_cast<std::size_t>(id) > table) {
      refuse_exchange_1d(op, "point " + std::to_string(i) + " names " +
                                 (by_borders ? "border " : "cell ") + std::to_string(id) + " of " +
                                 std::to_string(table));
    }
    indices[static_cast<std::size_t>(i - 1)] = id;
  }
  if (!exchange_lists) exchange_lists = std::make_unique<DYNAMIC_LIST_OF_EXCHANGE_LISTS>();
  EXCHANGE_LIST& list = exchange_lists->add_exchange_list_to_list(&points, quantity_code);
  list.side_code = side_code;
  const std::int32_t c = quantity_code;
  // The width set here is the full one for the code's kind of value, and a later call may ask for
  // fewer columns. Codes 91 to 93 also get the full width, because their value sits in the column
  // of its own rank.
  if (by_borders && (c == 7 || (c >= 71 && c <= 73))) {
    list.values_per_point = array_width(border_extra_count);
  } else if (by_borders && (c == 9 || (c >= 91 && c <= 93))) {
    list.values_per_point = array_width(number_of_bc_coefficients);
  } else if (side_code == EXCHANGE_LIST::kServedByNodes) {
    list.values_per_point =
        c == 5 || c == 8 ? array_width(node_value_count) : array_width(unknown_count);
  }
  list.indices = std::move(indices);
  // The new list is the last one, so the count after adding is its number from 1. This is the k
  // that the get and put calls expect.
  handle.list_number = exchange_lists->count;
  handle.values_per_point = list.values_per_point;
}

// ---- Values -------------------------------------------------------------------------------

void MESH_1D_FV::get_exchange_values(std::span<double> values, std::int32_t n, std::int32_t m,
                                     std::int32_t k) {
  const ExchangeRows c =
      check_exchange_1d(*this, values.size(), n, m, k, true, "get_exchange_values");
  // The caller's table is left as it was, not zeroed, when the code has nothing to read.
  if (c.moved == Moved::nothing) return;
  const std::size_t rows = c.rows;
  for (std::size_t i = 0; i < rows; ++i) {
    const ElementValues e = element_values_1d(*this, c, i);
    // The table is stored column by column with n values in each. With n = 3, the second value of
    // the second point is at 1 * 3 + 1 = 4.
    const auto cell = [&](std::size_t j) -> double& { return values[j * rows + i]; };
    switch (c.moved) {
      case Moved::discharge:
        // Only the first column is written, even if the caller's table is wider.
        if (c.columns > 0) cell(0) = e.first != nullptr ? *e.first : 0.0;
        break;
      case Moved::integrals:
        if (c.columns > 0) cell(0) = e.first != nullptr ? *e.first : 0.0;
        // Without the second integral its column is left as it was.
        if (c.columns > 1 && e.second != nullptr) cell(1) = *e.second;
        break;
      case Moved::border_unknowns:
        for (std::size_t j = 0; j < c.columns; ++j) {
          // The test is on the whole row: an element with fewer than m unknowns gives zeros in
          // every column, not a partly filled row.
          cell(j) = e.border_unknowns.size() >= c.columns ? e.border_unknowns[j].center_value : 0.0;
        }
        break;
      case Moved::cell_unknowns:
        for (std::size_t j = 0; j < c.columns; ++j) {
          // The value read is the previous one, the same that put_exchange_values sets for a cell.
          cell(j) = e.cell_unknowns.size() >= c.columns ? e.cell_unknowns[j].previous_value : 0.0;
        }
        break;
      default:
        for (std::size_t j = 0; j < c.columns; ++j) {
          cell(j) = e.values.size() >= c.columns ? e.values[j] : 0.0;
        }
        break;
    }
  }
}

void MESH_1D_FV::put_exchange_values(std::span<const double> values, std::int32_t n, std::int32_t m,
                                     std::int32_t k) {
  const ExchangeRows c =
      check_exchange_1d(*this, values.size(), n, m, k, false, "put_exchange_values");
  if (c.moved == Moved::nothing) return;
  const std::size_t rows = c.rows;
  const std::int32_t code = c.list->quantity_code;
  for (std::size_t i = 0; i < rows; ++i) {
    const ElementValues e = element_values_1d(*this, c, i);
    const auto cell = [&](std::size_t j) { return values[j * rows + i]; };
    // Cell unknowns are structures rather than plain numbers, so they are written through their
    // member here and not by the span copy at the end.
    if (c.moved == Moved::cell_unknowns) {
      // An element too short for the row is skipped whole, so it is never partly overwritten;
      // points without an element are skipped by the same test when m is above 0.
      if (e.cell_unknowns.size() < c.columns) continue;
      for (std::size_t j = 0; j < c.columns; ++j) e.cell_unknowns[j].previous_value = cell(j);
      continue;
    }
    if (c.moved == Moved::coefficients && code >= 91 && code <= 93) {
      // Code 92 gives j = 1: the second column of the table goes to the second coefficient and the
      // other coefficients stay as they are.
      const auto j = static_cast<std::size_t>(code - 91);
      if (e.values.size() > j) e.values[j] = cell(j);
      continue;
    }
    // What arrives here is held in a plain span: boundary values, all coefficients under code 9,
    // or a cell's auxiliary values. The unknowns and integrals of borders are only read, so
    // moved_by does not give them for a put.
    if (e.values.size() < c.columns) continue;
    for (std::size_t j = 0; j < c.columns; ++j) e.values[j] = cell(j);
  }
}

}  // namespace vorozo
