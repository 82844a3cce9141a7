// The drainage grid's nodes: the mesher, the diagonal neighbours, the
// downstream link and the node of a point.
#include "hydrology/drainage_basin.hpp"

#include <algorithm>
#include <bit>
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
#include "mesh/storage_blocks.hpp"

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

// a when take, else b, without a branch.
inline double pick(bool take, double a, double b) noexcept {
  const std::uint64_t mask = 0 - static_cast<std::uint64_t>(take);
  return std::bit_cast<double>((std::bit_cast<std::uint64_t>(a) & mask) |
                               (std::bit_cast<std::uint64_t>(b) & ~mask));
}

// Room for n entries in an empty v, on huge pages: a table of millions is
// then faulted in a few hundred steps, not tens of thousands. (A table that
// grows keeps its own growth.)
template <class Vector>
void reserve_on_huge_pages(Vector& v, std::size_t n) {
  if (!v.empty() || v.capacity() >= n) return;
  v.reserve(n);
  advise_huge_pages(v.data(), v.capacity() * sizeof(typename Vector::value_type));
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
      grid->diagonal_links_.of(static_cast<std::size_t>(own))[static_cast<std::size_t>(which)];
  return k < 0 ? nullptr : grid->node_of_entry(k);
}

void NODE_2D_FD_BASIN::find_neighbours_node_2d_fd_basin() {
  DRAINAGE_BASIN* const grid = drainage_grid_of(*this);
  if (grid == nullptr) return;
  const std::int32_t own = grid->entry_of(this);
  if (own < 0) return;
  grid->diagonal_links_.cover(static_cast<std::size_t>(grid->node_count));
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
    grid->diagonal_links_.set(static_cast<std::size_t>(own), static_cast<std::size_t>(d.link),
                              node_of(ci, cj));
  }
}

void NODE_2D_FD_BASIN::link_downstream_node_2d_fd_basin(
    std::optional<std::int32_t> direction_count) {
  static constexpr const char* op = "link_downstream_node_2d_fd_basin";
  // The link's slot in the drainage grid's table, found once.
  DRAINAGE_BASIN* const basin = drainage_grid_of(*this);
  const std::int32_t own = basin == nullptr ? -1 : basin->entry_of(this);
  if (own >= 0 ? basin->link_of(own) >= 0 : downstream() != nullptr) return;
  const bool eight = direction_count.value_or(8) == 8;
  if (own >= 0) {
    basin->make_downstream_links();
    if (basin->link_by_rows(own, *this, basin->set_up_tables(), eight)) return;
  }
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
      at = basin->diagonal_links_.of(static_cast<std::size_t>(own));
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
  release_basin_records();
  // The tables of links are made when first written, after the values:
  // the set-up's peak is not the terrain's array beside them.
  decltype(downstream_links_)().swap(downstream_links_);
  diagonal_links_.release();
  // The records' room reserved and tabled (the table on huge pages), each
  // record built once by the mesher's pass as its cell takes it: fresh
  // memory is written once.
  basin_pool_.reserve_to_build(n, nodes);
  // Each holds both arrays from the start (empty until sized): the sizing
  // of every node at once then finds nothing to write in the records.
  leave_records_to_build({&basin_pool_,
                          [](void* pool, std::int32_t k) noexcept -> NODE_2D_FD& {
                            return static_cast<RecordPool<NODE_2D_FD_BASIN>*>(pool)->build(k);
                          },
                          static_cast<std::uint16_t>(RowHandle::bit(FD_NODE_STORE::kReals) |
                                                     RowHandle::bit(FD_NODE_STORE::kIntegers))});
}

void DRAINAGE_BASIN::release_basin_records() noexcept {
  // A record placed in the grid's store holds nothing of its own (no store
  // of its own): its destructor would only read it.
  if (records_plain_) basin_pool_.release_without_destroying();
  records_plain_ = false;
  basin_pool_.release();
}

DRAINAGE_BASIN::~DRAINAGE_BASIN() {
  release_basin_records();
}

void DRAINAGE_BASIN::for_all_nodes_mesh_2d_fd(std::int32_t n_real, std::int32_t n_int) {
  values_sized_at_.reset();
  // No record took, left or sized apart a row since the mesher placed node
  // k in row k - 1 holding both arrays: each holds what the sizing gives it.
  const bool as_meshed = meshed_at_ && table_is_pool() &&
                         (*meshed_at_)[0] == node_values.real_values.changes() &&
                         (*meshed_at_)[1] == node_values.integer_values.changes();
  node_values.size_all(n_real, n_int);
  if (as_meshed) {
    if (n_real >= 1) values_sized_at_ = node_values.real_values.changes();
    return;
  }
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

void DRAINAGE_BASIN::DiagonalTable::cover(std::size_t n) {
  if (wide_) {
    if (wide_links_.size() >= n) return;
    reserve_on_huge_pages(wide_links_, n);
    wide_links_.resize(n, {-1, -1, -1, -1});
  } else if (steps_.size() < n) {
    reserve_on_huge_pages(steps_, n);
    steps_.resize(n, {kNone, kNone, kNone, kNone});
  }
}

void DRAINAGE_BASIN::DiagonalTable::release() noexcept {
  wide_ = false;
  decltype(steps_)().swap(steps_);
  far_.clear();
  std::vector<std::array<std::int32_t, 4>>().swap(wide_links_);
}

std::array<std::int32_t, 4> DRAINAGE_BASIN::DiagonalTable::far_of(std::size_t own) const noexcept {
  const std::array<std::int16_t, 4>& s = steps_[own];
  const auto found = far_.find(own);
  std::array<std::int32_t, 4> out{};
  for (std::size_t d = 0; d < 4; ++d) {
    if (s[d] == kFar) {
      // (A row not written yet, while a table made for overwriting widens,
      // has none.)
      out[d] = found == far_.end() ? -1 : found->second[d];
    } else {
      out[d] = s[d] == kNone ? -1 : static_cast<std::int32_t>(own) + s[d];
    }
  }
  return out;
}

void DRAINAGE_BASIN::DiagonalTable::set(std::size_t own, std::size_t d, std::int32_t entry) {
  if (!wide_) {
    const std::int64_t step = std::int64_t{entry} - static_cast<std::int64_t>(own);
    if (entry < 0) {
      steps_[own][d] = kNone;
      return;
    }
    if (step > kFar && step <= INT16_MAX) {
      steps_[own][d] = static_cast<std::int16_t>(step);
      return;
    }
    // Far steps by node cost a node of the map each: past one node in 64,
    // the table of entries is the smaller.
    if (far_.size() < steps_.size() / 64 + 16) {
      auto [at, made] = far_.try_emplace(own, std::array<std::int32_t, 4>{-1, -1, -1, -1});
      if (made) at->second = of(own);
      at->second[d] = entry;
      steps_[own][d] = kFar;
      return;
    }
    widen();
  }
  wide_links_[own][d] = entry;
}

void DRAINAGE_BASIN::DiagonalTable::make_for_overwrite(std::size_t n) {
  release();
  reserve_on_huge_pages(steps_, n);
  steps_.resize(n);
}

void DRAINAGE_BASIN::DiagonalTable::set_far_row(std::size_t own,
                                                const std::array<std::int32_t, 4>& entries) {
  if (!wide_) steps_[own] = {kNone, kNone, kNone, kNone};
  for (std::size_t d = 0; d < 4; ++d) set(own, d, entries[d]);
}

void DRAINAGE_BASIN::DiagonalTable::widen() {
  std::vector<std::array<std::int32_t, 4>> wide(steps_.size());
  for (std::size_t k = 0; k < steps_.size(); ++k) wide[k] = of(k);
  decltype(steps_)().swap(steps_);
  far_.clear();
  wide_links_ = std::move(wide);
  wide_ = true;
}

void DRAINAGE_BASIN::make_downstream_links() {
  // Made on first use, and for nodes the grid made after its mesher.
  if (downstream_links_.size() < static_cast<std::size_t>(std::max(node_count, 0))) {
    reserve_on_huge_pages(downstream_links_, static_cast<std::size_t>(node_count));
    downstream_links_.resize(static_cast<std::size_t>(node_count), -1);
  }
}

DRAINAGE_BASIN::SetUpTables DRAINAGE_BASIN::set_up_tables() const noexcept {
  SetUpTables t;
  t.diagonal = std::sqrt(dx * dx + dy * dy);
  t.rows = rows_sized_at_once();
  if (t.rows.first == nullptr) return t;
  if (active_mask.nx() == nx && active_mask.ny() == ny && border_mask.nx() == nx &&
      border_mask.ny() == ny && nx >= 1 && ny >= 1) {
    t.active = active_mask.data();
    t.border = border_mask.data();
  }
  // A number of the table names a node of the rows, or none.
  if (node_numbers.nbx == nx && node_numbers.nby == ny &&
      nodes.size() == static_cast<std::size_t>(node_count)) {
    t.numbers = numbers_in_place(node_numbers);
  }
  return t;
}

bool DRAINAGE_BASIN::link_by_rows(std::int32_t own, const NODE_2D_FD_BASIN& p, const SetUpTables& t,
                                  bool eight) noexcept {
  // The rule of link_downstream_node_2d_fd_basin, read from the rows: the
  // same candidates in the same order, the same arithmetic.
  if (t.rows.first == nullptr || t.active == nullptr || t.numbers == nullptr) return false;
  const std::int32_t i = p.index_i;
  const std::int32_t j = p.index_j;
  if (i < 1 || j < 1 || i > nx || j > ny) return false;
  if (static_cast<std::size_t>(own) >= downstream_links_.size()) return false;
  const std::int32_t n = node_count;
  std::array<std::int32_t, 4> refs{};
  for (int k = 0; k < 4; ++k) {
    refs[static_cast<std::size_t>(k)] = p.neighbour_reference(k);
    if (refs[static_cast<std::size_t>(k)] < 0 || refs[static_cast<std::size_t>(k)] > n)
      return false;
  }
  std::array<std::int32_t, 4> at{-1, -1, -1, -1};
  if (eight && static_cast<std::size_t>(own) < diagonal_links_.size()) {
    at = diagonal_links_.of(static_cast<std::size_t>(own));
    for (const std::int32_t d : at) {
      if (d >= n) return false;
    }
  }
  const std::size_t row_nx = static_cast<std::size_t>(nx);
  const std::size_t c = static_cast<std::size_t>(j - 1) * row_nx + static_cast<std::size_t>(i - 1);
  const bool on_edge = t.border[c] != 0 || i == 1 || j == 1 || i == nx || j == ny;
  const double* const first = t.rows.first;
  const std::ptrdiff_t stride = t.rows.stride;
  double* const v = const_cast<double*>(first) + stride * own;
  const auto elevation = [ first, stride ](std::int32_t k) __attribute__((always_inline)) {
    return first[stride * k];
  };
  const double z = v[0];
  double sx = v[2];
  double sy = v[3];
  const double h = t.diagonal;
  double best = 1.0;
  std::int32_t chosen = -1;
  using N = NODE_2D_FD;
  if (refs[0] != 0 && refs[1] != 0 && refs[2] != 0 && refs[3] != 0) {
    // With all four direct links a diagonal sets both shares to a half,
    // whose sum is 1: the same steps with no branch on the terrain, which
    // a processor cannot guess, and the slopes divided side by side.
    const auto diagonal_slope = [&](std::int32_t k) __attribute__((always_inline)) {
      return (elevation(k < 0 ? own : k) - z) / h;
    };
    const double s_sw = diagonal_slope(at[0]);
    const double s_se = diagonal_slope(at[1]);
    const double s_nw = diagonal_slope(at[2]);
    const double s_ne = diagonal_slope(at[3]);
    const double s_s = (elevation(refs[N::kSouth] - 1) - z) / dy;
    const double s_n = (elevation(refs[N::kNorth] - 1) - z) / dy;
    const double s_w = (elevation(refs[N::kWest] - 1) - z) / dx;
    const double s_e = (elevation(refs[N::kEast] - 1) - z) / dx;
    const auto diagonal = [&](std::int32_t k, double s, double x_half, double y_half)
        __attribute__((always_inline)) {
      const bool take = k >= 0 && s < best;
      best = pick(take, s, best);
      chosen = take ? k : chosen;
      sx = pick(take, x_half, sx);
      sy = pick(take, y_half, sy);
    };
    if (eight) {
      diagonal(at[0], s_sw, -0.5, -0.5);
      diagonal(at[1], s_se, 0.5, -0.5);
      diagonal(at[2], s_nw, -0.5, 0.5);
      diagonal(at[3], s_ne, 0.5, 0.5);
    }
    const auto direct = [&](std::int32_t ref, double s, double x_share, double y_share)
        __attribute__((always_inline)) {
      const bool take = s <= best;
      best = pick(take, s, best);
      chosen = take ? ref - 1 : chosen;
      sx = pick(take, x_share, sx);
      sy = pick(take, y_share, sy);
    };
    direct(refs[N::kSouth], s_s, 0.0, -1.0);
    direct(refs[N::kNorth], s_n, 0.0, 1.0);
    direct(refs[N::kWest], s_w, -1.0, 0.0);
    direct(refs[N::kEast], s_e, 1.0, 0.0);
  } else {
    if (eight) {
      struct DiagonalSide {
        int x_side;
        int y_side;
      };
      static constexpr DiagonalSide sides[] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
      for (std::size_t d = 0; d < 4; ++d) {
        if (at[d] < 0) continue;
        const double s = (elevation(at[d]) - z) / h;
        if (!(s < best)) continue;
        best = s;
        chosen = at[d];
        if (refs[sides[d].x_side < 0 ? N::kWest : N::kEast] != 0) sx = 0.5 * sides[d].x_side;
        if (refs[sides[d].y_side < 0 ? N::kSouth : N::kNorth] != 0) sy = 0.5 * sides[d].y_side;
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
    static constexpr Direct directs[] = {{N::kSouth, true, 0.0, -1.0},
                                         {N::kNorth, true, 0.0, 1.0},
                                         {N::kWest, false, -1.0, 0.0},
                                         {N::kEast, false, 1.0, 0.0}};
    for (const Direct& d : directs) {
      const std::int32_t ref = refs[static_cast<std::size_t>(d.link)];
      if (ref == 0) continue;
      const double s = (elevation(ref - 1) - z) / (d.along_y ? dy : dx);
      if (!(s <= best)) continue;
      best = s;
      chosen = ref - 1;
      sx = d.x_share;
      sy = d.y_share;
    }
  }
  if (on_edge && best == 0.0) best = 1.0;
  if (best > 0.0 && eight && !on_edge) {
    // A lower edge cell on the node's diagonals; every number of the table
    // names a node of the rows (see set_up_tables).
    static constexpr std::array<std::array<std::int32_t, 2>, 4> corners{
        {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};
    double steepest = 0.0;
    for (std::size_t d = 0; d < 4; ++d) {
      const std::int32_t ci = i + corners[d][0];
      const std::int32_t cj = j + corners[d][1];
      if (ci < 1 || cj < 1 || ci > nx || cj > ny) continue;
      const std::size_t e =
          static_cast<std::size_t>(cj - 1) * row_nx + static_cast<std::size_t>(ci - 1);
      if (t.active[e] <= 0 || t.border[e] == 0) continue;
      const std::int32_t k = t.numbers[e];
      if (k < 1 || k > n) continue;
      const double s = (elevation(k - 1) - z) / h;
      if (!(s < steepest)) continue;
      steepest = s;
      best = s;
      chosen = k - 1;
      const int di = corners[d][0];
      const int dj = corners[d][1];
      sx = refs[di < 0 ? N::kWest : N::kEast] != 0 ? 0.5 * di : 0.0;
      sy = refs[dj < 0 ? N::kSouth : N::kNorth] != 0 ? 0.5 * dj : 0.0;
      const double sum = std::fabs(sx) + std::fabs(sy);
      if (sum > 0.0) {
        sx /= sum;
        sy /= sum;
      }
    }
  }
  if (best > 0.0) {
    chosen = -1;
    sx = 0.0;
    sy = 0.0;
    best = 0.0;
  }
  downstream_links_[static_cast<std::size_t>(own)] = chosen;
  v[1] = std::fabs(best);
  v[2] = sx;
  v[3] = sy;
  return true;
}

void DRAINAGE_BASIN::find_neighbours_drainage_basin() {
  const SetUpTables t = set_up_tables();
  if (t.active == nullptr || t.numbers == nullptr || !table_is_pool()) {
    for (std::int32_t k = 1; k <= node_count; ++k)
      basin_node(k)->find_neighbours_node_2d_fd_basin();
    return;
  }
  const auto n = static_cast<std::size_t>(node_count);
  // A table made here is written once, each node's row whole.
  const bool fresh = diagonal_links_.size() == 0;
  if (fresh) {
    diagonal_links_.make_for_overwrite(n);
  } else {
    diagonal_links_.cover(n);
  }
  constexpr std::size_t kAhead = 12;
  const auto table = static_cast<std::int32_t>(nodes.size());
  const std::size_t row_nx = static_cast<std::size_t>(nx);
  // A cell's node when it may be a diagonal: active and interior.
  const auto diagonal_at = [&t, table](std::size_t e) -> std::int32_t {
    if (t.active[e] <= 0 || t.border[e] != 0) return -2;  // left as it was
    const std::int32_t k = t.numbers[e];
    return k >= 1 && k <= table ? k - 1 : -1;
  };
  for (std::size_t m = 0; m < n; ++m) {
    NODE_2D_FD_BASIN& p = basin_pool_.record(static_cast<std::int32_t>(m));
    const std::int32_t i = p.index_i;
    const std::int32_t j = p.index_j;
    if (m + kAhead < n) {
      // Nodes follow each other along a column of cells: the row the node
      // some nodes on reads lies a row of cells away in the masks and the
      // table, too far for the hardware to guess.
      const NODE_2D_FD_BASIN& q = basin_pool_.record(static_cast<std::int32_t>(m + kAhead));
      if (q.index_i >= 1 && q.index_i <= nx && q.index_j >= 1 && q.index_j < ny) {
        const std::size_t e =
            static_cast<std::size_t>(q.index_j) * row_nx + static_cast<std::size_t>(q.index_i - 1);
        __builtin_prefetch(t.active + e);
        __builtin_prefetch(t.border + e);
        __builtin_prefetch(t.numbers + e);
      }
    }
    if (i < 1 || j < 1 || i > nx || j > ny) {
      if (fresh) diagonal_links_.set_row(m, {-1, -1, -1, -1});
      p.find_neighbours_node_2d_fd_basin();  // a node off the grid's cells
      continue;
    }
    // South-west, south-east, north-west, north-east, each inside the grid.
    const bool west = i > 1;
    const bool east = i < nx;
    const bool south = j > 1;
    const bool north = j < ny;
    const auto cell = [row_nx](std::int32_t ci, std::int32_t cj) {
      return static_cast<std::size_t>(cj - 1) * row_nx + static_cast<std::size_t>(ci - 1);
    };
    std::array<std::int32_t, 4> row{-1, -1, -1, -1};
    if (!fresh) row = diagonal_links_.of(m);
    const auto take = [&](bool inside, std::int32_t ci, std::int32_t cj,
                          NODE_2D_FD_BASIN::Diagonal d) {
      if (!inside) return;
      const std::int32_t k = diagonal_at(cell(ci, cj));
      if (k != -2) row[static_cast<std::size_t>(d)] = k;
    };
    take(west && south, i - 1, j - 1, NODE_2D_FD_BASIN::kSouthWest);
    take(east && south, i + 1, j - 1, NODE_2D_FD_BASIN::kSouthEast);
    take(west && north, i - 1, j + 1, NODE_2D_FD_BASIN::kNorthWest);
    take(east && north, i + 1, j + 1, NODE_2D_FD_BASIN::kNorthEast);
    diagonal_links_.set_row(m, row);
  }
}

void DRAINAGE_BASIN::link_downstream_drainage_basin(std::optional<std::int32_t> direction_count) {
  const SetUpTables t = set_up_tables();
  const bool eight = direction_count.value_or(8) == 8;
  const bool by_rows = t.rows.first != nullptr && t.active != nullptr && table_is_pool();
  // A table made here holds no link yet (no forced exchange's to keep):
  // each entry is written once, by its node's search.
  const bool fresh = by_rows && downstream_links_.empty();
  if (fresh) {
    reserve_on_huge_pages(downstream_links_, static_cast<std::size_t>(node_count));
    downstream_links_.resize(static_cast<std::size_t>(node_count));
  } else {
    make_downstream_links();
  }
  constexpr std::int32_t kAhead = 12;
  for (std::int32_t m = 0; m < node_count; ++m) {
    if (by_rows) {
      // The border code of the node's cell, a row of cells from the last
      // node's (see find_neighbours_drainage_basin).
      if (m + kAhead < node_count) {
        const NODE_2D_FD_BASIN& q = basin_pool_.record(m + kAhead);
        if (q.index_i >= 1 && q.index_i <= nx && q.index_j >= 1 && q.index_j <= ny) {
          __builtin_prefetch(
              t.border + static_cast<std::size_t>(q.index_j - 1) * static_cast<std::size_t>(nx) +
              static_cast<std::size_t>(q.index_i - 1));
        }
        // And its east neighbour's row, a column of cells ahead, read here
        // first.
        const std::int32_t east = q.neighbour_reference(NODE_2D_FD::kEast);
        if (east > 0 && east <= node_count) {
          __builtin_prefetch(t.rows.first + t.rows.stride * (east - 1));
        }
      }
      // A link already set (a forced exchange's) is kept.
      if (!fresh && link_of(m) >= 0) continue;
      if (link_by_rows(m, basin_pool_.record(m), t, eight)) continue;
      if (fresh) downstream_links_[static_cast<std::size_t>(m)] = -1;
    }
    basin_node(m + 1)->link_downstream_node_2d_fd_basin(direction_count);
  }
}

namespace {

// value v of each node from its cell of the array, into the rows.
template <class Array>
void cell_values_into_rows(const Array& array, const RecordPool<NODE_2D_FD_BASIN>& records,
                           std::int32_t n, double* first, std::ptrdiff_t stride, std::int32_t v) {
  double* at = first + (v - 1);
  for (std::int32_t k = 0; k < n; ++k) {
    const NODE_2D_FD_BASIN& p = records.record(k);
    *at = static_cast<double>(array.value(p.index_i, p.index_j));
    at += stride;
  }
}

}  // namespace

void DRAINAGE_BASIN::values_from_array_mesh_2d_fd(const QUOR_ARRAY& array, std::int32_t v) {
  if (typeid(array) == typeid(QUOR_REAL_2D)) {
    const auto& reals = static_cast<const QUOR_REAL_2D&>(array);
    const ValueRows rows = rows_sized_at_once();
    if (rows.first != nullptr && v >= 1 && v <= rows.stride && reals.nbx >= nx && reals.nby >= ny &&
        reals.values.size() >=
            static_cast<std::size_t>(reals.nbx) * static_cast<std::size_t>(reals.nby)) {
      cell_values_into_rows(reals, basin_pool_, node_count, rows.first, rows.stride, v);
      return;
    }
  }
  MESH_2D_FD::values_from_array_mesh_2d_fd(array, v);
}

void DRAINAGE_BASIN::values_from_double_array_mesh_2d_fd(const QUOR_DOUBLE_2D& array,
                                                         std::int32_t v) {
  const ValueRows rows = rows_sized_at_once();
  // Every node holds the rows' width of values: the check of each finds
  // nothing to refuse.
  if (rows.first != nullptr && v >= 1 && v <= rows.stride && array.nbx >= nx && array.nby >= ny &&
      array.values.size() >=
          static_cast<std::size_t>(array.nbx) * static_cast<std::size_t>(array.nby)) {
    cell_values_into_rows(array, basin_pool_, node_count, rows.first, rows.stride, v);
    return;
  }
  MESH_2D_FD::values_from_double_array_mesh_2d_fd(array, v);
}

void DRAINAGE_BASIN::elevations_from_array(const QUOR_DOUBLE_2D& corrected) {
  const ValueRows rows = rows_sized_at_once();
  const bool by_rows = rows.first != nullptr;
  for (std::int32_t k = 1; k <= node_count; ++k) {
    const NODE_2D_FD& p = by_rows ? basin_pool_.record(k - 1) : *node(k);
    if (p.index_i >= 1 && p.index_i <= corrected.nbx && p.index_j >= 1 &&
        p.index_j <= corrected.nby) {
      (by_rows ? rows.first[rows.stride * (k - 1)] : p.real_values()[0]) =
          corrected.value(p.index_i, p.index_j);
    }
  }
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
  make_downstream_links();
  downstream_links_[static_cast<std::size_t>(r)] = d;
}

void DRAINAGE_BASIN::create_nodes_mesh_2d_fd() {
  console().write_line(ftn::list_record("Mesher"));
  // The old order and side records name the old nodes.
  node_order.clear();
  sub_basin_states_.clear();
  landuse_classes_ = 0;
  landuse_areas_.clear();
  meshed_at_.reset();
  MESH_2D_FD::create_nodes_mesh_2d_fd();
  // The mesher placed every record in a row of the grid's store, node k
  // in row k - 1 of the rows in its block, holding both arrays.
  records_plain_ = true;
  if (table_is_pool() && node_values.holds(0, &basin_pool_.record(0)) &&
      node_values.holds(node_count - 1, &basin_pool_.record(node_count - 1))) {
    meshed_at_ = {node_values.real_values.changes(), node_values.integer_values.changes()};
  }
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
