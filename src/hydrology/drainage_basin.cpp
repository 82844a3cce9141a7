// The drainage grid's nodes: the mesher, the diagonal neighbours, the
// downstream link and the node of a point.
#include "hydrology/drainage_basin.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <typeinfo>
#include <utility>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/grid.hpp"
#include "core/text.hpp"
#include "mesh/cell_numbers.hpp"

namespace vorozo {

NODE_2D_FD_BASIN* as_node_2d_fd_basin(NODE* node) noexcept {
  if (node == nullptr) return nullptr;
  // The grid makes only drainage nodes: the exact type answers at once.
  if (typeid(*node) == typeid(NODE_2D_FD_BASIN)) return static_cast<NODE_2D_FD_BASIN*>(node);
  return dynamic_cast<NODE_2D_FD_BASIN*>(node);
}

const NODE_2D_FD_BASIN* as_node_2d_fd_basin(const NODE* node) noexcept {
  return as_node_2d_fd_basin(const_cast<NODE*>(node));
}

namespace {

const MESH_2D_FD* fd_grid_of(const NODE_2D_FD& node) noexcept {
  if (node.owner() == nullptr) return nullptr;
  if (typeid(*node.owner()) == typeid(DRAINAGE_BASIN)) {
    return static_cast<const DRAINAGE_BASIN*>(node.owner());
  }
  return dynamic_cast<const MESH_2D_FD*>(node.owner());
}

std::string node_text(const NODE& node) {
  return "node of cell (" + std::to_string(node.index_i) + ", " + std::to_string(node.index_j) +
         ")";
}

// Out of the way of the link search, which looks at eight neighbours a
// node.
[[noreturn]] __attribute__((noinline, cold)) void throw_without_values(const char* op,
                                                                       const NODE_2D_FD& n) {
  throw ArgumentError(std::string(op) + ": the neighbouring " + node_text(n) + " holds no values");
}

DRAINAGE_BASIN* drainage_grid_of(const NODE_2D_FD& node) noexcept {
  return node.owner() != nullptr && typeid(*node.owner()) == typeid(DRAINAGE_BASIN)
             ? static_cast<DRAINAGE_BASIN*>(node.owner())
             : dynamic_cast<DRAINAGE_BASIN*>(node.owner());
}

}  // namespace

SUB_BASIN_NODE_STATE& NODE_2D_FD_BASIN::sub_basin_state() {
  DRAINAGE_BASIN* grid = drainage_grid_of(*this);
  if (grid == nullptr) {
    throw ArgumentError("sub_basin_state: the " + node_text(*this) + " has no drainage grid");
  }
  return grid->sub_basin_state(*this);
}

const SUB_BASIN_NODE_STATE* NODE_2D_FD_BASIN::find_sub_basin_state() const {
  const DRAINAGE_BASIN* grid = drainage_grid_of(*this);
  return grid == nullptr ? nullptr : grid->find_sub_basin_state(*this);
}

NODE_2D_FD_BASIN* NODE_2D_FD_BASIN::downstream() const {
  const DRAINAGE_BASIN* grid = drainage_grid_of(*this);
  return grid == nullptr ? nullptr : grid->downstream_of(*this);
}

void NODE_2D_FD_BASIN::set_downstream(NODE_2D_FD_BASIN* node) {
  DRAINAGE_BASIN* grid = drainage_grid_of(*this);
  if (grid == nullptr) {
    throw ArgumentError("set_downstream: the " + node_text(*this) + " has no drainage grid");
  }
  grid->set_downstream(*this, node);
}

std::span<double> NODE_2D_FD_BASIN::landuse_areas() {
  DRAINAGE_BASIN* grid = drainage_grid_of(*this);
  return grid == nullptr ? std::span<double>() : grid->landuse_areas(*this);
}

std::span<const double> NODE_2D_FD_BASIN::landuse_areas() const {
  const DRAINAGE_BASIN* grid = drainage_grid_of(*this);
  return grid == nullptr ? std::span<const double>() : grid->landuse_areas(*this);
}

NODE_2D_FD* NODE_2D_FD_BASIN::diagonal(Diagonal which) const {
  const DRAINAGE_BASIN* grid = drainage_grid_of(*this);
  const std::int32_t own = grid == nullptr ? -1 : grid->entry_of(this);
  if (own < 0 || static_cast<std::size_t>(own) >= grid->diagonal_links_.size()) return nullptr;
  const std::int32_t k =
      grid->diagonal_links_[static_cast<std::size_t>(own)][static_cast<std::size_t>(which)];
  return k < 0 ? nullptr : grid->node_of_entry(k);
}

void NODE_2D_FD_BASIN::find_neighbours_node_2d_fd_basin() {
  DRAINAGE_BASIN* const grid = drainage_grid_of(*this);
  if (grid == nullptr) return;
  const std::int32_t own = grid->entry_of(this);
  if (own < 0) return;
  if (grid->diagonal_links_.size() < static_cast<std::size_t>(grid->node_count)) {
    grid->diagonal_links_.resize(static_cast<std::size_t>(grid->node_count), {-1, -1, -1, -1});
  }
  std::array<std::int32_t, 4>& links = grid->diagonal_links_[static_cast<std::size_t>(own)];
  struct Step {
    std::int32_t di;
    std::int32_t dj;
    Diagonal link;
  };
  static constexpr Step diagonals[] = {
      {-1, -1, kSouthWest},
      {1, -1, kSouthEast},
      {-1, 1, kNorthWest},
      {1, 1, kNorthEast},
  };
  // The grid's own cell-to-node table is looked up once for the four.
  const std::int32_t* numbers = numbers_in_place(grid->node_numbers);
  // The table entry of a cell's node, -1 for none.
  const auto node_of = [grid, numbers](std::int32_t ci, std::int32_t cj) -> std::int32_t {
    if (numbers == nullptr) return grid->entry_of(grid->node_of_cell(ci, cj));
    if (ci > grid->node_numbers.nbx || cj > grid->node_numbers.nby) return -1;
    const std::int32_t k = numbers[static_cast<std::size_t>(cj - 1) *
                                       static_cast<std::size_t>(grid->node_numbers.nbx) +
                                   static_cast<std::size_t>(ci - 1)];
    return k >= 1 && k <= static_cast<std::int32_t>(grid->nodes.size()) ? k - 1 : -1;
  };
  // A set-up visits the nodes in table order, a column of cells after the
  // other, so that each call reads the masks and the table a row further
  // on, a row's width away in memory: ask for the row the call some nodes
  // on will read.
  constexpr std::int32_t kAhead = 12;
  if (index_j + kAhead + 1 <= grid->ny && index_i >= 1 && index_i <= grid->nx &&
      grid->active_mask.nx() == grid->nx && grid->border_mask.nx() == grid->nx) {
    const std::size_t c = static_cast<std::size_t>(index_j + kAhead) * grid->nx + (index_i - 1);
    __builtin_prefetch(grid->active_mask.data() + c);
    __builtin_prefetch(grid->border_mask.data() + c);
    if (numbers != nullptr && grid->node_numbers.nbx == grid->nx) __builtin_prefetch(numbers + c);
  }
  for (const Step& d : diagonals) {
    // 64-bit: a cell of the last column or row looks one past it.
    const std::int64_t i = std::int64_t{index_i} + d.di;
    const std::int64_t j = std::int64_t{index_j} + d.dj;
    if (i < 1 || j < 1 || i > grid->nx || j > grid->ny) continue;
    const auto ci = static_cast<std::int32_t>(i);
    const auto cj = static_cast<std::int32_t>(j);
    if (grid->active_mask(ci, cj) <= 0 || grid->border_mask(ci, cj) != 0) continue;
    links[static_cast<std::size_t>(d.link)] = node_of(ci, cj);
  }
}

void NODE_2D_FD_BASIN::link_downstream_node_2d_fd_basin(
    std::optional<std::int32_t> direction_count) {
  static constexpr const char* op = "link_downstream_node_2d_fd_basin";
  // The link's slot in the drainage grid's table, found once.
  DRAINAGE_BASIN* const basin = drainage_grid_of(*this);
  const std::int32_t own = basin == nullptr ? -1 : basin->entry_of(this);
  if (own >= 0 ? basin->link_of(own) >= 0 : downstream() != nullptr) return;
  const MESH_2D_FD* grid = basin != nullptr ? basin : fd_grid_of(*this);
  if (grid == nullptr)
    throw ArgumentError(std::string(op) + ": the " + node_text(*this) + " has no grid");
  // While the grid's sizing holds (see rows_sized_at_once), a node's
  // values are its table entry's row and a neighbour's entry is its
  // reference's row: the neighbours' records are not read.
  const DRAINAGE_BASIN::ValueRows rows =
      own >= 0 ? basin->rows_sized_at_once() : DRAINAGE_BASIN::ValueRows{nullptr, 0, false};
  const bool by_rows = rows.first != nullptr && store() == &basin->node_values;
  const std::span<double> v = by_rows ? std::span<double>(rows.first + rows.stride * own,
                                                          static_cast<std::size_t>(rows.stride))
                                      : real_values();
  // The table entry of direct neighbour k when read by rows, else -1.
  const auto entry_of_link = [this, by_rows, basin](int k) -> std::int32_t {
    const std::int32_t ref = neighbour_reference(k);
    return by_rows && ref > 0 && ref <= basin->node_count ? ref - 1 : -1;
  };
  const auto has_neighbour = [this, by_rows](int k) {
    return by_rows ? neighbour_reference(k) != 0 : neighbour(k) != nullptr;
  };
  const auto elevation_of_entry = [&rows](std::int32_t k) { return rows.first[rows.stride * k]; };
  if (v.size() < 5) {
    throw ArgumentError(std::string(op) + ": the " + node_text(*this) + " holds " +
                        std::to_string(v.size()) + " values, 5 needed");
  }
  const double z = v[0];
  double& sx = v[2];
  double& sy = v[3];
  const double dx = grid->dx;
  const double dy = grid->dy;
  const double h = std::sqrt(dx * dx + dy * dy);
  const auto elevation = [](const NODE_2D_FD& n) {
    const std::span<double> w = n.real_values();
    if (w.empty()) [[unlikely]]
      throw_without_values(op, n);
    return w[0];
  };
  double best = 1.0;
  NODE_2D_FD* chosen = nullptr;
  std::int32_t chosen_entry = -1;  // chosen's table entry when read by rows
  if (direction_count.value_or(8) == 8) {
    struct DiagonalStep {
      NODE_2D_FD* node;
      int x_side;  // -1 west, 1 east
      int y_side;  // -1 south, 1 north
      std::int32_t entry;
    };
    // The diagonals from the grid's table, found once.
    std::array<std::int32_t, 4> at{-1, -1, -1, -1};
    if (own >= 0 && static_cast<std::size_t>(own) < basin->diagonal_links_.size()) {
      at = basin->diagonal_links_[static_cast<std::size_t>(own)];
    }
    const auto node_at = [basin, &at](Diagonal d) -> NODE_2D_FD* {
      const std::int32_t k = at[static_cast<std::size_t>(d)];
      return k < 0 ? nullptr : basin->node_of_entry(k);
    };
    const DiagonalStep diagonals[] = {{node_at(kSouthWest), -1, -1, at[kSouthWest]},
                                      {node_at(kSouthEast), 1, -1, at[kSouthEast]},
                                      {node_at(kNorthWest), -1, 1, at[kNorthWest]},
                                      {node_at(kNorthEast), 1, 1, at[kNorthEast]}};
    for (const DiagonalStep& d : diagonals) {
      if (d.node == nullptr) continue;
      const double s = ((by_rows && d.entry < basin->node_count ? elevation_of_entry(d.entry)
                                                                : elevation(*d.node)) -
                        z) /
                       h;
      if (!(s < best)) continue;
      best = s;
      chosen = d.node;
      chosen_entry = by_rows && d.entry < basin->node_count ? d.entry : -1;
      if (has_neighbour(d.x_side < 0 ? kWest : kEast)) sx = 0.5 * d.x_side;
      if (has_neighbour(d.y_side < 0 ? kSouth : kNorth)) sy = 0.5 * d.y_side;
      const double sum = std::fabs(sx) + std::fabs(sy);
      if (sum > 0.0) {
        sx /= sum;
        sy /= sum;
      }
    }
  }
  struct Direct {
    int link;
    bool along_y;
    double x_share;
    double y_share;
  };
  static constexpr Direct directs[] = {{kSouth, true, 0.0, -1.0},
                                       {kNorth, true, 0.0, 1.0},
                                       {kWest, false, -1.0, 0.0},
                                       {kEast, false, 1.0, 0.0}};
  for (const Direct& d : directs) {
    const std::int32_t entry = entry_of_link(d.link);
    NODE_2D_FD* n = entry >= 0 ? basin->node_of_entry(entry) : neighbour(d.link);
    if (n == nullptr) continue;
    const double s =
        ((entry >= 0 ? elevation_of_entry(entry) : elevation(*n)) - z) / (d.along_y ? dy : dx);
    if (!(s <= best)) continue;
    best = s;
    chosen = n;
    chosen_entry = entry;
    sx = d.x_share;
    sy = d.y_share;
  }
  // A cell on the terrain's edge (next to an inactive cell, or on the
  // grid's outer frame) is an outlet to the terrain correction, which never
  // raises it: along an edge line at one level, links of slope
  // 0 would pass the water from cell to cell in no order the flux can
  // follow, and the last two would take each other as downstream nodes.
  const bool on_edge = grid->border_mask(index_i, index_j) != 0 || index_i == 1 || index_j == 1 ||
                       index_i == grid->nx || index_j == grid->ny;
  if (on_edge && best == 0.0) best = 1.0;
  // The diagonals lead only to interior nodes, but the correction lets a
  // cell drain into an edge cell on its diagonal: when nothing else
  // descends, that edge cell takes the water.
  if (best > 0.0 && direction_count.value_or(8) == 8 && !on_edge) {
    struct EdgeDiagonal {
      int di;
      int dj;
    };
    static constexpr EdgeDiagonal corners[] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    double steepest = 0.0;
    for (const EdgeDiagonal& d : corners) {
      const std::int64_t ci = std::int64_t{index_i} + d.di;
      const std::int64_t cj = std::int64_t{index_j} + d.dj;
      if (ci < 1 || cj < 1 || ci > grid->nx || cj > grid->ny) continue;
      const auto i = static_cast<std::int32_t>(ci);
      const auto j = static_cast<std::int32_t>(cj);
      if (grid->active_mask(i, j) <= 0 || grid->border_mask(i, j) == 0) continue;
      NODE_2D_FD* n = grid->node_of_cell(i, j);
      if (n == nullptr) continue;
      const double s = (elevation(*n) - z) / h;
      if (!(s < steepest)) continue;
      steepest = s;
      best = s;
      chosen = n;
      chosen_entry = -1;
      sx = has_neighbour(d.di < 0 ? kWest : kEast) ? 0.5 * d.di : 0.0;
      sy = has_neighbour(d.dj < 0 ? kSouth : kNorth) ? 0.5 * d.dj : 0.0;
      const double sum = std::fabs(sx) + std::fabs(sy);
      if (sum > 0.0) {
        sx /= sum;
        sy /= sum;
      }
    }
  }
  if (best > 0.0) {
    chosen = nullptr;
    chosen_entry = -1;
    sx = 0.0;
    sy = 0.0;
    best = 0.0;
  }
  // A node of the pool is a drainage node: its entry needs no visit.
  NODE_2D_FD_BASIN* const to =
      chosen_entry >= 0 ? basin->node_of_entry(chosen_entry) : as_node_2d_fd_basin(chosen);
  const std::int32_t at =
      own < 0 || to == nullptr ? -1 : (chosen_entry >= 0 ? chosen_entry : basin->entry_of(to));
  if (own >= 0 && static_cast<std::size_t>(own) < basin->downstream_links_.size() &&
      (to == nullptr || at >= 0)) {
    basin->downstream_links_[static_cast<std::size_t>(own)] = at;
  } else {
    set_downstream(to);
  }
  v[1] = std::fabs(best);
}

// ---- The grid ---------------------------------------------------------------------

void DRAINAGE_BASIN::make_grid_nodes_mesh_2d_fd(std::int32_t n) {
  nodes.clear();
  basin_pool_.release();
  basin_pool_.create(n);
  nodes.resize(static_cast<std::size_t>(std::max(n, 0)));
  for (std::int32_t k = 1; k <= n; ++k) {
    nodes[static_cast<std::size_t>(k - 1)] = &basin_pool_.record(k - 1);
  }
  downstream_links_.assign(static_cast<std::size_t>(std::max(n, 0)), -1);
  diagonal_links_.assign(static_cast<std::size_t>(std::max(n, 0)), {-1, -1, -1, -1});
}

void DRAINAGE_BASIN::for_all_nodes_mesh_2d_fd(std::int32_t n_real, std::int32_t n_int) {
  values_sized_at_.reset();
  node_values.size_all(n_real, n_int);
  // Each record is written here: whether it holds its own row is read on
  // the way.
  bool own_rows = n_real >= 1 && table_is_pool();
  for (std::int32_t k = 1; k <= node_count; ++k) {
    NODE_2D_FD& p = *node(k);
    p.take_grid_sizes(n_real, n_int);
    own_rows = own_rows && p.store() == &node_values && p.store_row() == k - 1 &&
               node_values.holds(k - 1, &p);
  }
  if (own_rows) values_sized_at_ = node_values.real_values.changes();
}

DRAINAGE_BASIN::ValueRows DRAINAGE_BASIN::rows_sized_at_once() const noexcept {
  const ValueArray<double>& reals = node_values.real_values;
  if (!values_sized_at_ || *values_sized_at_ != reals.changes() || !table_is_pool() ||
      reals.width() < 5 || reals.rows() != node_count) {
    return {nullptr, 0, false};
  }
  const std::span<double> dense = reals.dense();
  if (dense.size() !=
      static_cast<std::size_t>(node_count) * static_cast<std::size_t>(reals.width()))
    return {nullptr, 0, false};
  return {dense.data(), reals.width(), true};
}

std::int32_t DRAINAGE_BASIN::entry_of(const NODE_2D_FD* p) const noexcept {
  if (p == nullptr) return -1;
  // The grid's nodes are one block of its pool in table order: the entry
  // of a node is its offset there, with no visit to the node.
  if (table_is_pool()) {
    const auto first = reinterpret_cast<std::uintptr_t>(&basin_pool_.record(0));
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    if (at >= first && (at - first) % sizeof(NODE_2D_FD_BASIN) == 0 &&
        (at - first) / sizeof(NODE_2D_FD_BASIN) < static_cast<std::uintptr_t>(node_count)) {
      return static_cast<std::int32_t>((at - first) / sizeof(NODE_2D_FD_BASIN));
    }
  }
  const std::int32_t k = p->position_number;
  return k >= 1 && k <= node_count && node(k) == p ? k - 1 : -1;
}

NODE_2D_FD_BASIN* DRAINAGE_BASIN::downstream_of(const NODE_2D_FD_BASIN& node) const {
  const std::int32_t r = entry_of(&node);
  if (r < 0 || static_cast<std::size_t>(r) >= downstream_links_.size()) return nullptr;
  const std::int32_t to = downstream_links_[static_cast<std::size_t>(r)];
  return to < 0 ? nullptr : basin_node(to + 1);
}

void DRAINAGE_BASIN::set_downstream(const NODE_2D_FD_BASIN& node, NODE_2D_FD_BASIN* to) {
  const std::int32_t r = entry_of(&node);
  const std::int32_t d = entry_of(to);
  if (r < 0) {
    throw ArgumentError("set_downstream: the " + node_text(node) +
                        " is not one of its grid's nodes");
  }
  if (to != nullptr && d < 0) {
    throw ArgumentError("set_downstream: the downstream " + node_text(*to) + " of the " +
                        node_text(node) + " is not one of the grid's nodes");
  }
  // Nodes the grid made after its mesher have no link yet.
  if (downstream_links_.size() < static_cast<std::size_t>(node_count)) {
    downstream_links_.resize(static_cast<std::size_t>(node_count), -1);
  }
  downstream_links_[static_cast<std::size_t>(r)] = d;
}

void DRAINAGE_BASIN::create_nodes_mesh_2d_fd() {
  console().write_line(ftn::list_record("Mesher"));
  // The old order and side records name the old nodes.
  node_order.clear();
  sub_basin_states_.clear();
  landuse_classes_ = 0;
  landuse_areas_.clear();
  MESH_2D_FD::create_nodes_mesh_2d_fd();
}

NODE_2D_FD* DRAINAGE_BASIN::find_node_drainage_basin(double x, double y) const {
  return node_of_cell(cell_index(x, origin.x, dx), cell_index(y, origin.y, dy));
}

NODE_2D_FD_BASIN* DRAINAGE_BASIN::find_nearest_convergent_node_drainage_basin(
    double x, double y, double threshold, std::int32_t radius) const {
  const std::int32_t i0 = cell_index(x, origin.x - translation.x, dx);
  const std::int32_t j0 = cell_index(y, origin.y - translation.y, dy);
  double best = 1.0e30;
  NODE_2D_FD_BASIN* nearest = nullptr;
  for (std::int32_t di = -radius; di <= radius; ++di) {
    for (std::int32_t dj = -radius; dj <= radius; ++dj) {
      NODE_2D_FD_BASIN* p = static_cast<NODE_2D_FD_BASIN*>(node_of_cell(i0 + di, j0 + dj));
      if (p == nullptr) continue;
      const std::span<const double> v = p->real_values();
      if (v.size() < 5 || !(v[4] >= threshold)) continue;
      const double e = static_cast<double>(di) * di + static_cast<double>(dj) * dj;
      if (e < best) {
        best = e;
        nearest = p;
      }
    }
  }
  return nearest;
}

SUB_BASIN_NODE_STATE& DRAINAGE_BASIN::sub_basin_state(const NODE_2D_FD_BASIN& node) {
  std::unique_ptr<SUB_BASIN_NODE_STATE>& state = sub_basin_states_[&node];
  if (!state) state = std::make_unique<SUB_BASIN_NODE_STATE>();
  return *state;
}

const SUB_BASIN_NODE_STATE* DRAINAGE_BASIN::find_sub_basin_state(
    const NODE_2D_FD_BASIN& node) const {
  const auto found = sub_basin_states_.find(&node);
  return found == sub_basin_states_.end() ? nullptr : found->second.get();
}

void DRAINAGE_BASIN::size_landuse_areas(std::int32_t classes) {
  if (classes < 0) {
    throw ArgumentError("land use: " + std::to_string(classes) + " classes");
  }
  landuse_classes_ = classes;
  landuse_areas_.assign(
      static_cast<std::size_t>(classes) * static_cast<std::size_t>(std::max(node_count, 0)), 0.0);
}

std::span<double> DRAINAGE_BASIN::landuse_areas(const NODE_2D_FD_BASIN& node) {
  const std::span<const double> areas = std::as_const(*this).landuse_areas(node);
  return {const_cast<double*>(areas.data()), areas.size()};
}

std::span<const double> DRAINAGE_BASIN::landuse_areas(const NODE_2D_FD_BASIN& node) const {
  if (landuse_areas_.empty()) return {};
  const auto classes = static_cast<std::size_t>(landuse_classes_);
  return std::span<const double>(landuse_areas_)
      .subspan(static_cast<std::size_t>(table_index(&node)) * classes, classes);
}

std::string DRAINAGE_BASIN::file_name(std::string_view suffix) const {
  return std::string(trim_blanks(simulation_stem)) + std::string(suffix);
}

}  // namespace vorozo
