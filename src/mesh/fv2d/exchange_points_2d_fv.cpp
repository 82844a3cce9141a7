// Exchanges of the 2-D finite-volume mesh with a party outside it: the
// candidate points, the registration that finds the node or border serving
// each point, and the values traded through them. A value served by the
// wrong element is a silent error at the seam between two models, so every
// count and index is checked before anything is read or written.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "core/grid.hpp"
#include "geometry/geometry_lists.hpp"
#include "geometry/vector.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"

namespace vorozo {

namespace {

constexpr std::int32_t kBorderValues = 7;  // the only quantity served by borders
constexpr std::int32_t kTabulated = 13;    // one value from the node's relation

bool is_auxiliary(std::int32_t code) {
  return code == 5 || code == 8;
}
bool is_additional(std::int32_t code) {
  return code == 10 || code == 11 || code == 12 || code == 14;
}
constexpr std::int32_t kAdditionalCount = 4;

[[noreturn]] void refuse(const char* operation, const std::string& what) {
  throw ArgumentError(std::string(operation) + ": " + what);
}

void take_exchange_targets(const MESH_2D_FV& mesh, EXCHANGE_LIST& list);

}  // namespace

NODE_2D_FV* MESH_2D_FV::node_2d_fv(std::int32_t k, const char* operation) const {
  if (k < 1) return nullptr;
  if (static_cast<std::size_t>(k) > all_nodes.size()) {
    refuse(operation, "node " + std::to_string(k) + " named, the mesh holds " +
                          std::to_string(all_nodes.size()));
  }
  return all_nodes[static_cast<std::size_t>(k - 1)];
}

// ---- Candidate points ----------------------------------------------------------------

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> MESH_2D_FV::get_exchange_coordinates(
    std::int32_t selector, const EXCHANGE_ZONE* zone) {
  return get_exchange_coordinates_2d_fv(selector, zone);
}

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> MESH_2D_FV::get_exchange_coordinates_2d_fv(
    std::int32_t selector, const EXCHANGE_ZONE* zone) {
  static constexpr const char* op = "get_exchange_coordinates_2d_fv";
  auto list = std::make_unique<EXCHANGE_LIST_OF_VERTEX>();
  if (selector == EXCHANGE_LIST::kServedByBorders) {
    if (zone == nullptr) {
      // The count is the mesh's number of conditions, however many borders
      // carry one: the storage is never written past it.
      const std::int32_t wanted = std::max(boundary_condition_count, 0);
      list->allocate_exchange_list_of_vertex(wanted);
      std::int32_t found = 0;
      for (const BORDER_FV_2D* border : borders) {
        if (found == wanted) break;
        if (static_cast<std::int8_t>(border->bc_type) > 0) {
          list->point(++found).copy_vertex(border->position().vertex());
        }
      }
    } else if (zone->polyline) {
      const std::unique_ptr<VECTOR> traced =
          zone->polyline->discretize_vector_on_grid(get_header_mesh());
      const std::int32_t segments = traced ? traced->nb_segments() : 0;
      list->allocate_exchange_list_of_vertex(segments);
      const SEGMENT_PTR* a = segments > 0 ? traced->first() : nullptr;
      for (std::int32_t k = 1; k <= segments && a != nullptr && a->next != nullptr; ++k) {
        const VERTEX& p = *a->vertex;
        const VERTEX& q = *a->next->vertex;
        list->point(k).init_vertex((p.x + q.x) / 2, (p.y + q.y) / 2);
        a = a->next;
      }
    }
    return list;
  }

  if (zone == nullptr) {
    if (static_cast<std::size_t>(std::max(node_count, 0)) > all_nodes.size()) {
      refuse(op, std::to_string(node_count) + " nodes counted, the table holds " +
                     std::to_string(all_nodes.size()));
    }
    list->allocate_exchange_list_of_vertex(node_count);
    for (std::int32_t k = 1; k <= node_count; ++k) {
      list->point(k).copy_vertex(all_nodes[static_cast<std::size_t>(k - 1)]->position().vertex());
    }
  } else if (zone->polyline) {
    DYNAMIC_LIST_OF_VERTEX cells;
    cells.reset_list_of_vertex();
    std::span<const std::int8_t> mask;
    if (active_mask.allocated()) mask = {active_mask.data(), active_mask.size()};
    zone->polyline->cells_inside_vector(get_header_mesh(), cells, mask);
    list->allocate_exchange_list_of_vertex(cells.count());
    for (std::int32_t k = 1; k <= cells.count(); ++k) list->point(k).copy_vertex(*cells(k));
  } else if (zone->mask != nullptr) {
    const QUOR_INTEGER_2D& m = *zone->mask;
    const std::size_t cells =
        static_cast<std::size_t>(std::max(m.nbx, 0)) * static_cast<std::size_t>(std::max(m.nby, 0));
    if (cells > 0 && (!m.values.allocated() || m.values.size() < cells)) {
      refuse(op, "the zone's mask array holds no values for its " + std::to_string(m.nbx) + " x " +
                     std::to_string(m.nby) + " cells");
    }
    std::int32_t positive = 0;
    for (std::size_t c = 0; c < cells; ++c) positive += m.values[c] > 0 ? 1 : 0;
    list->allocate_exchange_list_of_vertex(positive);
    std::int32_t found = 0;
    for (std::int32_t i = 1; i <= m.nbx; ++i) {
      for (std::int32_t j = 1; j <= m.nby; ++j) {
        if (m.value(i, j) <= 0) continue;
        // The mask array's own origin: its cells are not translated.
        const double x = cell_centre(i, m.origx, m.dx);
        const double y = cell_centre(j, m.origy, m.dy);
        if (node_at_ij_2d_fv(cell_index(x, origin.x, dx), cell_index(y, origin.y, dy)) > 0) {
          list->point(++found).init_vertex(x, y);
        }
      }
    }
    list->count = found;
  }
  return list;
}

// ---- Registration -----------------------------------------------------------------------

void MESH_2D_FV::add_exchange_list(std::int32_t quantity_code, std::int32_t side_code,
                                   const EXCHANGE_LIST_OF_VERTEX& points, ExchangeHandle& handle) {
  add_exchange_list_2d_fv(quantity_code, side_code, points, handle);
}

void MESH_2D_FV::add_exchange_list_2d_fv(std::int32_t quantity_code, std::int32_t side_code,
                                         const EXCHANGE_LIST_OF_VERTEX& points,
                                         ExchangeHandle& handle) {
  static constexpr const char* op = "add_exchange_list_2d_fv";
  if (points.count > points.capacity()) {
    refuse(op, std::to_string(points.count) + " points counted in a storage of " +
                   std::to_string(points.capacity()));
  }
  // Everything is found before the list is registered, so that a refused
  // point leaves no half-made list behind.
  const std::int32_t n = std::max(points.count, 0);
  std::vector<std::int32_t> indices;
  std::int32_t per_point = 0;
  const auto node_at = [&](double x, double y) {
    return node_2d_fv(node_at_ij_2d_fv(cell_index(x, origin.x, dx), cell_index(y, origin.y, dy)),
                      op);
  };
  const auto number_of = [](const BORDER_FV_2D* border) {
    return border == nullptr ? 0 : border->position_number;
  };
  if (side_code == EXCHANGE_LIST::kServedByBorders && quantity_code == kBorderValues) {
    per_point = border_extra_count;
    indices.resize(static_cast<std::size_t>(n));
    for (std::int32_t i = 1; i <= n; ++i) {
      const VERTEX& p = points.point(i);
      double r = std::fmod(p.x - origin.x + dx / 2, dx);
      // A centre whose remainder rounds to just below dx is a centre too.
      if (std::fabs(r - dx) <= kGridTolerance) r = 0.0;
      std::int32_t& index = indices[static_cast<std::size_t>(i - 1)];
      if (r > kGridTolerance) {
        // On a vertical edge: the left cell's right border, else the right
        // cell's left border.
        if (const NODE_2D_FV* left = node_at(p.x - dx / 2, p.y)) {
          index = number_of(left->right_border());
        } else if (const NODE_2D_FV* right = node_at(p.x + dx / 2, p.y)) {
          index = number_of(right->left_border());
        }
      } else if (const NODE_2D_FV* below = node_at(p.x, p.y - dy / 2)) {
        index = number_of(below->up_border());
      } else if (const NODE_2D_FV* above = node_at(p.x, p.y + dy / 2)) {
        index = number_of(above->down_border());
      }
    }
  } else if (side_code == EXCHANGE_LIST::kServedByNodes) {
    per_point = is_auxiliary(quantity_code)    ? node_value_count
                : is_additional(quantity_code) ? kAdditionalCount
                : quantity_code == kTabulated  ? 1
                                               : unknown_count;
    indices.resize(static_cast<std::size_t>(n));
    for (std::int32_t i = 1; i <= n; ++i) {
      // The cell's number in the table, not the node's own number field:
      // a removal renumbers the table and leaves the field behind.
      const VERTEX& p = points.point(i);
      const std::int32_t k =
          node_at_ij_2d_fv(cell_index(p.x, origin.x, dx), cell_index(p.y, origin.y, dy));
      indices[static_cast<std::size_t>(i - 1)] = node_2d_fv(k, op) == nullptr ? 0 : k;
    }
  }

  if (!exchange_lists) exchange_lists = std::make_unique<DYNAMIC_LIST_OF_EXCHANGE_LISTS>();
  EXCHANGE_LIST& list = exchange_lists->add_exchange_list_to_list(&points, quantity_code);
  list.side_code = side_code;
  list.values_per_point = per_point;
  list.indices = std::move(indices);
  take_exchange_targets(*this, list);
  handle.list_number = exchange_lists->count;
  handle.values_per_point = per_point;
}

// ---- Values -------------------------------------------------------------------------------

namespace {

enum class Served { nothing, borders, auxiliary, additional, tabulated, unknowns };

Served served_by(const EXCHANGE_LIST& list) {
  if (list.side_code == EXCHANGE_LIST::kServedByBorders) {
    return list.quantity_code == kBorderValues ? Served::borders : Served::nothing;
  }
  if (list.side_code != EXCHANGE_LIST::kServedByNodes) return Served::nothing;
  if (is_auxiliary(list.quantity_code)) return Served::auxiliary;
  if (is_additional(list.quantity_code)) return Served::additional;
  if (list.quantity_code == kTabulated) return Served::tabulated;
  return Served::unknowns;
}

// The n rows and m columns of list k, checked against the list, the
// caller's array, the arrays the quantity reaches and the tables the list's
// indices name; Served::nothing (and no check) when the list trades nothing.
struct CheckedExchange {
  Served served = Served::nothing;
  const std::int32_t* index = nullptr;  // the list's indices
  std::size_t rows = 0;
  std::size_t columns = 0;
};

// Whether one of the n indices lies outside 0..table, four at a time: a
// negative index is a large unsigned one.
bool any_index_outside(const std::int32_t* indices, std::int32_t n, std::int32_t table) {
  using Lanes = std::uint32_t __attribute__((vector_size(16)));
  const auto limit = static_cast<std::uint32_t>(table);
  const Lanes limits = {limit, limit, limit, limit};
  Lanes outside = {0, 0, 0, 0};
  std::int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Lanes lanes;
    std::memcpy(&lanes, indices + i, sizeof(lanes));
    outside |= lanes > limits;
  }
  std::uint32_t any = outside[0] | outside[1] | outside[2] | outside[3];
  for (; i < n; ++i) any |= static_cast<std::uint32_t>(indices[i]) > limit ? 1U : 0U;
  return any != 0;
}

CheckedExchange check_exchange(const MESH_2D_FV& mesh, std::size_t size, std::int32_t n,
                               std::int32_t m, std::int32_t k, bool reading, const char* op) {
  if (!mesh.exchange_lists) refuse(op, "the mesh has no exchange list");
  const EXCHANGE_LIST& list = mesh.exchange_lists->list(k);
  CheckedExchange out{served_by(list), list.indices.data(), 0, 0};
  if (out.served == Served::nothing) return out;
  if (n < 0 || m < 0)
    refuse(op, "negative sizes n = " + std::to_string(n) + ", m = " + std::to_string(m));
  if (n > list.count || static_cast<std::size_t>(n) > list.indices.size()) {
    refuse(op, std::to_string(n) + " rows asked of list " + std::to_string(k) + " of " +
                   std::to_string(list.count) + " points");
  }
  if (size < static_cast<std::size_t>(n) * static_cast<std::size_t>(m)) {
    refuse(op, "an array of " + std::to_string(size) + " values for " + std::to_string(n) + " x " +
                   std::to_string(m));
  }
  // Quantity 13 reads one value whatever m is.
  std::int32_t most = 0;
  switch (out.served) {
    case Served::borders:
      most = mesh.border_extra_count;
      break;
    case Served::auxiliary:
      most = mesh.node_value_count;
      break;
    case Served::additional:
      most = kAdditionalCount;
      break;
    case Served::tabulated:
      most = reading ? m : mesh.unknown_count;
      break;
    default:
      most = mesh.unknown_count;
      break;
  }
  if (m > most) {
    refuse(op, std::to_string(m) + " values per point, list " + std::to_string(k) + " exchanges " +
                   std::to_string(most));
  }
  // Every index, before the first value moves: a list registered before a
  // node was removed may name one past the table.
  const std::int32_t table = static_cast<std::int32_t>(
      out.served == Served::borders ? mesh.borders.size() : mesh.all_nodes.size());
  // The bounds first, in a pass without branches (a negative index is a
  // large unsigned one); the point at fault is looked for only once there
  // is one.
  const std::int32_t* const indices = list.indices.data();
  if (any_index_outside(indices, n, table)) {
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t index = indices[i];
      if (index < 0 || index > table) {
        refuse(op, "point " + std::to_string(i + 1) + " of list " + std::to_string(k) +
                       " is served by element " + std::to_string(index) + " of " +
                       std::to_string(table));
      }
    }
  }
  if (out.served == Served::tabulated && reading && !mesh.relation_table) {
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t index = list.indices[static_cast<std::size_t>(i)];
      if (index > 0 && !mesh.all_nodes[static_cast<std::size_t>(index - 1)]->unknowns().empty()) {
        refuse(op, "quantity 13 needs the mesh's relation table");
      }
    }
  }
  out.rows = static_cast<std::size_t>(n);
  out.columns = static_cast<std::size_t>(m);
  return out;
}

// One pass over the rows of a checked exchange: each point's values sit
// Stride doubles apart from its target on; a point without a target, or
// with fewer values than the columns, reads zeros and takes no write. The
// stride is fixed at compile time, and the columns too when Columns is not
// 0 (the usual few, whose loop then unrolls into straight moves); the
// lengths are read only when some point may hold fewer values than the
// columns.
// The same over evenly spaced targets, every point with at least the
// columns' values: the row's address follows from the first.
template <std::size_t Stride, std::size_t Columns>
void gather_evenly(std::span<double> out, const EXCHANGE_LIST& list, std::size_t rows,
                   std::size_t runtime_columns) {
  const std::size_t columns = Columns != 0 ? Columns : runtime_columns;
  const double* const first = list.targets[0];
  const std::ptrdiff_t step = list.target_step;
  double* __restrict to = out.data();
  for (std::size_t i = 0; i < rows; ++i) {
    const double* __restrict from = first + static_cast<std::ptrdiff_t>(i) * step;
    for (std::size_t j = 0; j < columns; ++j) to[j * rows + i] = from[j * Stride];
  }
}

template <std::size_t Stride, std::size_t Columns>
void scatter_evenly(std::span<const double> in, const EXCHANGE_LIST& list, std::size_t rows,
                    std::size_t runtime_columns) {
  const std::size_t columns = Columns != 0 ? Columns : runtime_columns;
  double* const first = list.targets[0];
  const std::ptrdiff_t step = list.target_step;
  const double* __restrict from = in.data();
  for (std::size_t i = 0; i < rows; ++i) {
    double* __restrict to = first + static_cast<std::ptrdiff_t>(i) * step;
    for (std::size_t j = 0; j < columns; ++j) to[j * Stride] = from[j * rows + i];
  }
}

template <std::size_t Stride, std::size_t Columns>
void gather_rows(std::span<double> out, const EXCHANGE_LIST& list, std::size_t rows,
                 std::size_t runtime_columns) {
  const std::size_t columns = Columns != 0 ? Columns : runtime_columns;
  const double* const* __restrict target = list.targets.data();
  const std::int32_t* __restrict length = list.target_lengths.data();
  double* __restrict to = out.data();
  const auto m = static_cast<std::int32_t>(columns);
  const bool check = m > list.target_min_length;
  if (list.target_step != 0 && rows > 0 && !check) {
    return gather_evenly<Stride, Columns>(out, list, rows, columns);
  }
  for (std::size_t i = 0; i < rows; ++i) {
    const double* from = target[i];
    if (from != nullptr && (!check || length[i] >= m)) {
      for (std::size_t j = 0; j < columns; ++j) to[j * rows + i] = from[j * Stride];
    } else {
      for (std::size_t j = 0; j < columns; ++j) to[j * rows + i] = 0.0;
    }
  }
}

template <std::size_t Stride, std::size_t Columns>
void scatter_rows(std::span<const double> in, const EXCHANGE_LIST& list, std::size_t rows,
                  std::size_t runtime_columns) {
  const std::size_t columns = Columns != 0 ? Columns : runtime_columns;
  double* const* __restrict target = list.targets.data();
  const std::int32_t* __restrict length = list.target_lengths.data();
  const double* __restrict from = in.data();
  const auto m = static_cast<std::int32_t>(columns);
  const bool check = m > list.target_min_length;
  if (list.target_step != 0 && rows > 0 && !check) {
    return scatter_evenly<Stride, Columns>(in, list, rows, columns);
  }
  for (std::size_t i = 0; i < rows; ++i) {
    double* to = target[i];
    if (to == nullptr || (check && length[i] < m)) continue;
    for (std::size_t j = 0; j < columns; ++j) to[j * Stride] = from[j * rows + i];
  }
}

template <std::size_t Stride>
void gather(std::span<double> out, const EXCHANGE_LIST& list, std::size_t rows,
            std::size_t columns) {
  switch (columns) {
    case 1:
      return gather_rows<Stride, 1>(out, list, rows, columns);
    case 2:
      return gather_rows<Stride, 2>(out, list, rows, columns);
    case 3:
      return gather_rows<Stride, 3>(out, list, rows, columns);
    case 4:
      return gather_rows<Stride, 4>(out, list, rows, columns);
    default:
      return gather_rows<Stride, 0>(out, list, rows, columns);
  }
}

template <std::size_t Stride>
void scatter(std::span<const double> in, const EXCHANGE_LIST& list, std::size_t rows,
             std::size_t columns) {
  switch (columns) {
    case 1:
      return scatter_rows<Stride, 1>(in, list, rows, columns);
    case 2:
      return scatter_rows<Stride, 2>(in, list, rows, columns);
    case 3:
      return scatter_rows<Stride, 3>(in, list, rows, columns);
    case 4:
      return scatter_rows<Stride, 4>(in, list, rows, columns);
    default:
      return scatter_rows<Stride, 0>(in, list, rows, columns);
  }
}

constexpr std::size_t kUnknownStride = sizeof(UNKNOWNS_NODE) / sizeof(double);

// The step in doubles between successive targets when there are two or more,
// none null, evenly spaced by a non-zero step; 0 otherwise.
std::ptrdiff_t even_step(const std::vector<double*>& targets) {
  const auto address = [&targets](std::size_t i) {
    return reinterpret_cast<std::uintptr_t>(targets[i]);
  };
  if (targets.size() < 2 || targets[0] == nullptr || targets[1] == nullptr) return 0;
  const std::uintptr_t bytes = address(1) - address(0);
  if (bytes == 0 || bytes % sizeof(double) != 0) return 0;
  for (std::size_t i = 1; i < targets.size(); ++i) {
    if (targets[i] == nullptr || address(i) - address(i - 1) != bytes) return 0;
  }
  return static_cast<std::ptrdiff_t>(bytes) / static_cast<std::ptrdiff_t>(sizeof(double));
}

// The array an exchange of the list moves, by the element serving a point:
// the borders' condition values, or the nodes' auxiliary, Shields or
// unknown values (the level at the start of the step; quantity 13 writes
// the unknowns too).
void take_exchange_targets(const MESH_2D_FV& mesh, EXCHANGE_LIST& list) {
  const Served served = served_by(list);
  const std::size_t n = list.indices.size();
  list.targets.assign(n, nullptr);
  list.target_step = 0;
  list.target_lengths.assign(n, 0);
  list.target_stride = served == Served::unknowns || served == Served::tabulated
                           ? static_cast<std::int32_t>(sizeof(UNKNOWNS_NODE) / sizeof(double))
                           : 1;
  if (served == Served::nothing) return;
  const std::size_t table = served == Served::borders ? mesh.borders.size() : mesh.all_nodes.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t e = list.indices[i];
    if (e < 1 || static_cast<std::size_t>(e) > table) continue;
    const auto at = static_cast<std::size_t>(e - 1);
    std::span<double> values;
    if (served == Served::borders) {
      values = mesh.borders[at]->bc_values();
    } else if (served == Served::auxiliary) {
      values = mesh.all_nodes[at]->auxiliary_values();
    } else if (served == Served::additional) {
      values = mesh.all_nodes[at]->additional_values();
    } else {
      const std::span<UNKNOWNS_NODE> u = mesh.all_nodes[at]->unknowns();
      if (!u.empty()) {
        list.targets[i] = &u[0].previous_value;
        list.target_lengths[i] = static_cast<std::int32_t>(u.size());
      }
      continue;
    }
    if (!values.empty()) {
      list.targets[i] = values.data();
      list.target_lengths[i] = static_cast<std::int32_t>(values.size());
    }
  }
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (list.targets[i] == nullptr) continue;
    list.target_min_length =
        any ? std::min(list.target_min_length, list.target_lengths[i]) : list.target_lengths[i];
    any = true;
  }
  list.target_step = even_step(list.targets);
}

}  // namespace

void MESH_2D_FV::forget_exchange_targets_2d_fv(bool by_borders) {
  if (!exchange_lists) return;
  for (std::int32_t k = 1; k <= exchange_lists->count; ++k) {
    EXCHANGE_LIST& list = exchange_lists->list(k);
    if ((list.side_code == EXCHANGE_LIST::kServedByBorders) != by_borders) continue;
    std::fill(list.targets.begin(), list.targets.end(), nullptr);
    std::fill(list.target_lengths.begin(), list.target_lengths.end(), 0);
    list.target_min_length = 0;
    list.target_step = 0;
  }
}

void MESH_2D_FV::take_exchange_targets_2d_fv() {
  if (!exchange_lists) return;
  for (std::int32_t k = 1; k <= exchange_lists->count; ++k) {
    take_exchange_targets(*this, exchange_lists->list(k));
  }
}

void MESH_2D_FV::get_exchange_values(std::span<double> values, std::int32_t n, std::int32_t m,
                                     std::int32_t k) {
  get_exchange_values_2d_fv(values, n, m, k);
}

void MESH_2D_FV::put_exchange_values(std::span<const double> values, std::int32_t n, std::int32_t m,
                                     std::int32_t k) {
  put_exchange_values_2d_fv(values, n, m, k);
}

void MESH_2D_FV::get_exchange_values_2d_fv(std::span<double> values, std::int32_t n, std::int32_t m,
                                           std::int32_t k) {
  const CheckedExchange c =
      check_exchange(*this, values.size(), n, m, k, true, "get_exchange_values_2d_fv");
  if (c.served == Served::nothing) return;
  const EXCHANGE_LIST& list = exchange_lists->list(k);
  if (c.served != Served::tabulated) {
    if (list.target_stride == static_cast<std::int32_t>(kUnknownStride)) {
      gather<kUnknownStride>(values, list, c.rows, c.columns);
    } else {
      gather<1>(values, list, c.rows, c.columns);
    }
    return;
  }
  for (std::size_t i = 0; i < c.rows; ++i) {
    const std::int32_t e = c.index[i];
    NODE_2D_FV* p = e == 0 ? nullptr : all_nodes[static_cast<std::size_t>(e - 1)];
    if (p == nullptr || p->unknowns().empty()) {
      for (std::size_t j = 0; j < c.columns; ++j) values[j * c.rows + i] = 0.0;
    } else if (c.columns > 0) {
      // One value; a node without the Shields values passes 0 for them.
      const std::span<const double> a = p->additional_values();
      values[i] = p->tabulated_value_node_fv(a.size() > 0 ? a[0] : 0.0, a.size() > 1 ? a[1] : 0.0,
                                             relation_selector, *relation_table);
    }
  }
}

void MESH_2D_FV::put_exchange_values_2d_fv(std::span<const double> values, std::int32_t n,
                                           std::int32_t m, std::int32_t k) {
  const CheckedExchange c =
      check_exchange(*this, values.size(), n, m, k, false, "put_exchange_values_2d_fv");
  if (c.served == Served::nothing) return;
  const EXCHANGE_LIST& list = exchange_lists->list(k);
  if (list.target_stride == static_cast<std::int32_t>(kUnknownStride)) {
    scatter<kUnknownStride>(values, list, c.rows, c.columns);
  } else {
    scatter<1>(values, list, c.rows, c.columns);
  }
}

}  // namespace vorozo
