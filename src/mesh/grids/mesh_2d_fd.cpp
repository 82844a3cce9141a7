#include "mesh/grids/mesh_2d_fd.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <typeinfo>
#include <unordered_set>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "core/grid.hpp"
#include "mesh/grids/iso_cell.hpp"

namespace vorozo {

void MESH_2D_FD::create_node_numbers_mesh_2d_fd() {
  init_node_numbers_mesh_2d(node_numbers);
}

void MESH_2D_FD::number_nodes_mesh_2d_fd() {
  for (std::int32_t k = 1; k <= node_count; ++k) node(k)->position_number = k;
}

namespace {

// The cells' node counts by column: inner cells (no border code) and edge
// cells, active meaning a mask byte other than 0.
struct ColumnCounts {
  std::vector<std::int32_t> inner;
  std::vector<std::int32_t> edge;
  std::int64_t inner_total = 0;
  std::int64_t edge_total = 0;
};

ColumnCounts count_by_column(const std::int8_t* active, const std::int8_t* border, std::int32_t nx,
                             std::int32_t ny) {
  ColumnCounts counts;
  const auto cols = static_cast<std::size_t>(std::max(nx, 0));
  counts.inner.assign(cols, 0);
  counts.edge.assign(cols, 0);
  std::int32_t* const inner = counts.inner.data();
  std::int32_t* const edge = counts.edge.data();
  // Row by row, in the masks' order: a column's counts gather in place.
  for (std::int32_t j = 0; j < ny; ++j) {
    const std::int8_t* a = active + static_cast<std::size_t>(j) * cols;
    const std::int8_t* b = border + static_cast<std::size_t>(j) * cols;
#pragma omp simd
    for (std::size_t i = 0; i < cols; ++i) {
      const int on = a[i] != 0 ? 1 : 0;
      const int coded = b[i] != 0 ? 1 : 0;
      inner[i] += on & (coded ^ 1);
      edge[i] += on & coded;
    }
  }
  for (std::size_t i = 0; i < cols; ++i) {
    counts.inner_total += inner[i];
    counts.edge_total += edge[i];
  }
  return counts;
}

// The high bit of each byte of w that is not 0, the other bits clear.
constexpr std::uint64_t nonzero_bytes(std::uint64_t w) noexcept {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  return (((w & kLow7) + kLow7) | w) & ~kLow7;
}

// NODE_2D_FD::reset_node_2d_fd's fields for node k, written where its cell
// takes the record, so that a record is visited once.
inline void reset_for_cell(NODE_2D_FD& p, std::int32_t k, std::uint8_t kind) noexcept {
  p.position_number = k;
  p.order_number = 0;
  p.counted = false;
  p.marked = false;
  p.status = 0;
  p.barrier_tag = 0;
  p.open = false;
  p.second_heap = false;
  p.negative_mask = false;
  p.kind = kind;
}

// What the pass over the records reads, held by value: the stores into
// the records cannot be taken to change it.
struct RecordPass {
  const std::int32_t* numbers;     // the grid's own table, cell (i, j) at (j - 1) nx + i - 1
  const std::uint8_t* edge_links;  // an edge node's links, by n - its number
  std::int32_t nx, ny, n, inner_total;
  double x0, y0, dx, dy;
};

// The records of the grid's cells, column by column as they lie in the
// pool: record(k) is node k's record, fresh; links are the numbers of the
// nodes they name, read from the table, never from the other record. An
// inner node links its four neighbours, an edge node those its byte names.
template <class Record>
void fill_cell_records(const RecordPass pass, FD_NODE_STORE& store, std::uint16_t held,
                       Record record) {
  const std::int32_t* const numbers = pass.numbers;
  const auto step = static_cast<std::size_t>(pass.nx);
  // The walk steps a row of the table at a time, which no hardware
  // prefetch follows.
  constexpr std::int32_t kAhead = 16;
  for (std::int32_t i = 1; i <= pass.nx; ++i) {
    const double x = pass.x0 + (i - 0.5) * pass.dx;
    std::size_t c = static_cast<std::size_t>(i - 1);
    for (std::int32_t j = 1; j <= pass.ny; ++j, c += step) {
      if (j + kAhead <= pass.ny) __builtin_prefetch(numbers + c + kAhead * step);
      const std::int32_t k = numbers[c];
      if (k == 0) continue;
      std::array<std::int32_t, 4> links{};
      links[NODE_2D_FD::kWest] = i > 1 ? numbers[c - 1] : 0;
      links[NODE_2D_FD::kEast] = i < pass.nx ? numbers[c + 1] : 0;
      links[NODE_2D_FD::kNorth] = j < pass.ny ? numbers[c + step] : 0;
      links[NODE_2D_FD::kSouth] = j > 1 ? numbers[c - step] : 0;
      const bool inner = k <= pass.inner_total;
      if (!inner) {
        const unsigned bits = pass.edge_links[static_cast<std::size_t>(pass.n - k)];
        for (int d = 0; d < 4; ++d) {
          if ((bits & (1U << d)) == 0) links[static_cast<std::size_t>(d)] = 0;
        }
      }
      NODE_2D_FD& p = record(k);
      reset_for_cell(p, k, inner ? NODE_2D_FD::kInner : NODE_2D_FD::kEdge);
      p.position = {x, pass.y0 + (j - 0.5) * pass.dy};
      p.index_i = i;
      p.index_j = j;
      for (int d = 0; d < 4; ++d) p.set_neighbour_row(d, links[static_cast<std::size_t>(d)] - 1);
      p.place_in_store(store, k - 1, held);
    }
  }
}

}  // namespace

void MESH_2D_FD::create_nodes_mesh_2d_fd() {
  static constexpr const char* op = "create_nodes_mesh_2d_fd";
  if (!active_mask.allocated() || !border_mask.allocated() || active_mask.nx() != nx ||
      active_mask.ny() != ny || border_mask.nx() != nx || border_mask.ny() != ny) {
    throw ArgumentError(std::string(op) + ": the grid has no active and border masks of its size");
  }
  // The two cursors fill the table from both ends; any other node count
  // would leave the table or meet empty entries.
  if (node_count != active_cell_count) {
    throw ArgumentError(std::string(op) + ": " + std::to_string(node_count) + " nodes asked for " +
                        std::to_string(active_cell_count) + " active cells");
  }
  const std::int32_t n = std::max(active_cell_count, 0);
  const std::int8_t* active = active_mask.data();
  const std::int8_t* border = border_mask.data();
  // Inner cells take the entries from 1, edge cells from n down, each in
  // cell order: a column's entries follow from the counts of the columns
  // before it. More active cells than entries would write past the table.
  ColumnCounts counts = count_by_column(active, border, nx, ny);
  if (counts.inner_total + counts.edge_total > n) {
    throw ArgumentError(std::string(op) + ": the mask holds " +
                        std::to_string(counts.inner_total + counts.edge_total) +
                        " active cells for " + std::to_string(n) + " nodes");
  }
  const auto inner_total = static_cast<std::int32_t>(counts.inner_total);
  const auto edge_total = static_cast<std::int32_t>(counts.edge_total);
  // Which links each edge node makes, by its place from the table's end
  // (see below); made here, as nothing may fail once the records' block
  // is reserved.
  std::vector<std::uint8_t> edge_links(static_cast<std::size_t>(edge_total));
  interior_cell_count = 0;
  // The lists referred to the nodes released here: the grid nodes are
  // listed again by list_grid_nodes_mesh_2d_fd, the boundary nodes, which
  // linked the old ones, are made again by the next cut.
  all_nodes.count = 0;
  ordering_queue.count = 0;
  boundary_nodes.count = 0;
  spare_nodes.count = 0;
  nb_grid_nodes = 0;
  nb_all_nodes = 0;
  boundary_node_store.clear();
  boundary_pool_.release();
  boundary_values.release();
  // Numbers of an earlier build must not name entries of the new table; a
  // table of the grid's own is written whole below.
  if (node_numbers.nb_blocks < 1 || node_numbers.nbx != nx || node_numbers.nby != ny) {
    create_node_numbers_mesh_2d_fd();
  } else if (numbers_in_place(node_numbers) == nullptr) {
    node_numbers.reset_data_array();
  }
  std::int32_t* const in_place = numbers_in_place(node_numbers);

  // The rows first: nothing may fail once the records' room is reserved
  // until every record is built.
  node_values.create(n);
  records_to_build_ = false;
  kind_records_ = {};
  make_grid_nodes_mesh_2d_fd(n);
  const bool build = records_to_build_;
  const RecordsToBuild kind = kind_records_;
  records_to_build_ = false;
  kind_records_ = {};
  // The pool makes the records in one block, in table order, and node k
  // takes row k - 1 below: links among them resolve by address (a record
  // elsewhere puts the rows back in the store's table).
  if (n >= 1) {
    const auto address = [this](std::size_t k) {
      return reinterpret_cast<const std::byte*>(static_cast<NODE_FD*>(nodes[k]));
    };
    const std::ptrdiff_t stride = n >= 2 ? address(1) - address(0) : 0;
    if (stride >= 0) node_values.rows_in_block(nodes[0], static_cast<std::size_t>(stride), n);
  }
  // Record k - 1 as its cell takes it: built there when a pool left it to
  // build, the fresh record of the kind otherwise.
  const auto record = [this, build, kind](std::int32_t k) -> NODE_2D_FD& {
    if (kind.build != nullptr) return kind.build(kind.pool, k - 1);
    return build ? node_pool_.build(k - 1) : *nodes[static_cast<std::size_t>(k - 1)];
  };
  // A node made ready when its cell takes it (NODE_2D_FD::reset_node_2d_fd,
  // written here so that a record is visited once).
  const auto take = [this, &record, held = kind.held](std::int32_t k,
                                                      std::uint8_t node_kind) -> NODE_2D_FD& {
    NODE_2D_FD& p = record(k);
    p.index_i = p.index_j = 0;
    reset_for_cell(p, k, node_kind);
    p.place_in_store(node_values, k - 1, held);
    return p;
  };
  if (in_place == nullptr) {
    if (build || kind.build != nullptr) {
      for (std::int32_t k = 1; k <= n; ++k) record(k);
    }
    create_nodes_through_table_mesh_2d_fd(kind.held);
    records_plain_ = build;
    return;
  }

  // The entries, cell for cell, row by row: each column counts on from
  // where the columns before it end. On the way, which links each edge
  // node makes, from the masks around it while they are at hand: an edge
  // node links a neighbour both ways when the neighbour's mask byte is
  // positive and its code does not forbid it (west 2, east 1, north 4,
  // south 8), so that two edge nodes are linked when either allows: bit d
  // of the node's byte in edge_links.
  {
    const auto cols = static_cast<std::size_t>(nx);
    std::vector<std::int32_t>& next_inner = counts.inner;
    std::vector<std::int32_t>& next_edge = counts.edge;
    std::int32_t inner_before = 1;
    std::int32_t edge_before = n;
    for (std::size_t i = 0; i < cols; ++i) {
      const std::int32_t ci = next_inner[i];
      const std::int32_t ce = next_edge[i];
      next_inner[i] = inner_before;
      next_edge[i] = edge_before;
      inner_before += ci;
      edge_before -= ce;
    }
    std::int32_t* const front = next_inner.data();
    std::int32_t* const back = next_edge.data();
    // Whether the edge cell at c links its neighbour at q: q's byte and
    // code allow it (forbid_there), or q is an edge cell that links c
    // (forbid_here on c's code).
    const auto links_to = [&](std::size_t c, std::size_t q, int forbid_there,
                              int forbid_here) -> unsigned {
      // Without branches: an edge cell's neighbours follow no pattern.
      const int aq = active[q];
      const int bq = border[q];
      const int here = static_cast<int>(aq > 0) & static_cast<int>((bq & forbid_there) == 0);
      const int there = static_cast<int>(aq != 0) & static_cast<int>(bq != 0) &
                        static_cast<int>(active[c] > 0) &
                        static_cast<int>((border[c] & forbid_here) == 0);
      return static_cast<unsigned>(here | there);
    };
    for (std::int32_t j = 0; j < ny; ++j) {
      const std::size_t row = static_cast<std::size_t>(j) * cols;
      const std::int8_t* a = active + row;
      const std::int8_t* b = border + row;
      std::int32_t* out = in_place + row;
#pragma omp simd
      for (std::size_t i = 0; i < cols; ++i) {
        const std::int32_t on = a[i] != 0 ? 1 : 0;
        const std::int32_t coded = b[i] != 0 ? 1 : 0;
        const std::int32_t inner = on & (coded ^ 1);
        const std::int32_t edge = on & coded;
        out[i] = inner != 0 ? front[i] : (edge != 0 ? back[i] : 0);
        front[i] += inner;
        back[i] -= edge;
      }
      const auto edge_cell = [&](std::size_t i) {
        const std::size_t c = row + i;
        unsigned bits = 0;
        if (i > 0) bits |= links_to(c, c - 1, 2, 1) << NODE_2D_FD::kWest;
        if (i + 1 < cols) bits |= links_to(c, c + 1, 1, 2) << NODE_2D_FD::kEast;
        if (j + 1 < ny) bits |= links_to(c, c + cols, 4, 8) << NODE_2D_FD::kNorth;
        if (j > 0) bits |= links_to(c, c - cols, 8, 4) << NODE_2D_FD::kSouth;
        edge_links[static_cast<std::size_t>(n - out[i])] = static_cast<std::uint8_t>(bits);
      };
      // Eight cells at a time: the edge cells among them are the bytes
      // that are not 0 in both masks.
      std::size_t i = 0;
      for (; i + 8 <= cols; i += 8) {
        std::uint64_t wa = 0;
        std::uint64_t wb = 0;
        std::memcpy(&wa, a + i, sizeof wa);
        std::memcpy(&wb, b + i, sizeof wb);
        std::uint64_t edges = nonzero_bytes(wa) & nonzero_bytes(wb);
        while (edges != 0) {
          edge_cell(i + static_cast<std::size_t>(std::countr_zero(edges) / 8));
          edges &= edges - 1;
        }
      }
      for (; i < cols; ++i) {
        if (a[i] != 0 && b[i] != 0) edge_cell(i);
      }
    }
    const auto& values = node_numbers.block(1)->values;
    const std::size_t cells = cols * static_cast<std::size_t>(std::max(ny, 0));
    if (values.size() > cells) {
      std::fill(in_place + cells, in_place + values.size(), 0);
    }
  }

  const RecordPass pass{in_place,    edge_links.data(), nx,       ny, n,
                        inner_total, origin.x,          origin.y, dx, dy};
  if (kind.build != nullptr) {
    fill_cell_records(pass, node_values, kind.held, [kind](std::int32_t k) -> NODE_2D_FD& {
      return kind.build(kind.pool, k - 1);
    });
  } else if (build) {
    RecordPool<NODE_2D_FD>& pool = node_pool_;
    fill_cell_records(pass, node_values, 0,
                      [&pool](std::int32_t k) -> NODE_2D_FD& { return pool.build(k - 1); });
  } else {
    NODE_2D_FD* const* const table = nodes.data();
    fill_cell_records(pass, node_values, 0, [table](std::int32_t k) -> NODE_2D_FD& {
      return *table[static_cast<std::size_t>(k - 1)];
    });
  }
  interior_cell_count = inner_total;
  // Entries no cell took (a count above the active cells) as every node
  // starts.
  for (std::int32_t k = inner_total + 1; k <= n - edge_total; ++k) take(k, NODE_2D_FD::kImposed);
  records_plain_ = build;
}

void MESH_2D_FD::create_nodes_through_table_mesh_2d_fd(std::uint16_t held) {
  static constexpr const char* op = "create_nodes_mesh_2d_fd";
  // A table of blocks (not the grid's own): numbers written and read
  // through its look-ups, links found node by node.
  const auto take = [this, held](std::int32_t k, std::uint8_t kind) {
    NODE_2D_FD& p = *nodes[static_cast<std::size_t>(k - 1)];
    p.NODE_2D_FD::reset_node_2d_fd();
    p.position_number = k;
    p.place_in_store(node_values, k - 1, held);
    p.kind = kind;
    return &p;
  };
  std::int32_t front = 1;
  std::int32_t back = active_cell_count;
  const std::int8_t* active = active_mask.data();
  const std::int8_t* border = border_mask.data();
  const auto at = [this](std::int32_t i, std::int32_t j) {
    return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx) +
           static_cast<std::size_t>(i - 1);
  };
  for (const std::int32_t i : cell_indices(nx)) {
    const double x = origin.x + (i - 0.5) * dx;
    for (const std::int32_t j : cell_indices(ny)) {
      const std::size_t c = at(i, j);
      if (active[c] == 0) continue;
      NODE_2D_FD* p =
          border[c] == 0 ? take(front++, NODE_2D_FD::kInner) : take(back--, NODE_2D_FD::kEdge);
      set_node_at_cell(node_numbers, i, j, p->position_number);
      p->position = {x, origin.y + (j - 0.5) * dy};
      p->index_i = i;
      p->index_j = j;
    }
  }
  interior_cell_count = front - 1;
  for (std::int32_t k = front; k <= back; ++k) take(k, NODE_2D_FD::kImposed);

  for (const std::int32_t i : cell_indices(nx)) {
    for (const std::int32_t j : cell_indices(ny)) {
      const std::size_t c = at(i, j);
      if (active[c] == 0) continue;
      NODE_2D_FD* p = node_of_cell(i, j);
      // Blocks of the table that miss a cell or cover two give no node or
      // another cell's.
      if (p == nullptr || p->index_i != i || p->index_j != j) {
        throw ArgumentError(std::string(op) + ": the cell-to-node table's blocks do not hold " +
                            "active cell (" + std::to_string(i) + ", " + std::to_string(j) +
                            ") apart");
      }
      if (border[c] == 0) {
        p->set_neighbour(NODE_2D_FD::kWest, node_of_cell(i - 1, j));
        p->set_neighbour(NODE_2D_FD::kEast, node_of_cell(i + 1, j));
        p->set_neighbour(NODE_2D_FD::kNorth, node_of_cell(i, j + 1));
        p->set_neighbour(NODE_2D_FD::kSouth, node_of_cell(i, j - 1));
      } else {
        link_node_mesh_2d_fd(i, j);
      }
    }
  }
}

void MESH_2D_FD::make_grid_nodes_mesh_2d_fd(std::int32_t n) {
  // The grid's own records are built by create_nodes_mesh_2d_fd as their
  // cells take them: fresh memory is written once.
  release_grid_records();
  node_pool_.reserve_to_build(n, nodes);
  records_to_build_ = true;
}

void MESH_2D_FD::release_grid_records() noexcept {
  // A record placed in the grid's store holds nothing of its own to
  // release (no store of its own): its destructor would only read it.
  if (records_plain_) node_pool_.release_without_destroying();
  records_plain_ = false;
  node_pool_.release();
}

MESH_2D_FD::~MESH_2D_FD() {
  release_grid_records();
}

NODE_2D_FD& MESH_2D_FD::new_boundary_node_2d_fd() {
  NODE_2D_FD& p = boundary_pool_.add();
  p.init_node_2d_fd();
  p.place_in_store(boundary_values, boundary_values.add_row());
  boundary_node_store.push_back(&p);
  return p;
}

void MESH_2D_FD::link_node_mesh_2d_fd(std::int32_t i, std::int32_t j, bool skip_west,
                                      bool skip_east, bool skip_north, bool skip_south) {
  // The grid's own table is read in place, found once for the five cells.
  const std::int32_t* const in_place = numbers_in_place(node_numbers);
  const auto cell_number = [&](std::int32_t ci, std::int32_t cj) -> std::int32_t {
    if (in_place == nullptr) return node_at_ij(ci, cj);
    if (ci < 1 || cj < 1 || ci > node_numbers.nbx || cj > node_numbers.nby) return 0;
    return in_place[static_cast<std::size_t>(cj - 1) * static_cast<std::size_t>(node_numbers.nbx) +
                    static_cast<std::size_t>(ci - 1)];
  };
  const auto table_node = [&](std::int32_t k) {
    return k >= 1 && k <= static_cast<std::int32_t>(nodes.size()) ? node(k) : nullptr;
  };
  const std::int32_t p_number = cell_number(i, j);
  NODE_2D_FD* p = table_node(p_number);
  if (p == nullptr) return;
  // Node k made by create_nodes_mesh_2d_fd is row k - 1 of node_values: two
  // such nodes are linked by their rows, without reading the other record.
  const bool p_by_row = p->store() == &node_values && node_values.holds(p_number - 1, p);
  struct Direction {
    bool skip;
    std::int32_t di, dj;
    int forbidding_bit;
    int own, opposite;
  };
  const Direction directions[] = {
      {skip_west, -1, 0, 2, NODE_2D_FD::kWest, NODE_2D_FD::kEast},
      {skip_east, 1, 0, 1, NODE_2D_FD::kEast, NODE_2D_FD::kWest},
      {skip_north, 0, 1, 4, NODE_2D_FD::kNorth, NODE_2D_FD::kSouth},
      {skip_south, 0, -1, 8, NODE_2D_FD::kSouth, NODE_2D_FD::kNorth},
  };
  for (const Direction& d : directions) {
    if (d.skip) continue;
    const std::int32_t ni = i + d.di;
    const std::int32_t nj = j + d.dj;
    if (ni < 1 || nj < 1 || ni > nx || nj > ny || active_mask(ni, nj) <= 0) continue;
    const std::int32_t q_number = cell_number(ni, nj);
    NODE_2D_FD* q = table_node(q_number);
    if (q == nullptr || (border_mask(ni, nj) & d.forbidding_bit) != 0) continue;
    if (p_by_row && node_values.holds(q_number - 1, q)) {
      p->set_neighbour_row(d.own, q_number - 1);
      q->set_neighbour_row(d.opposite, p_number - 1);
    } else {
      p->set_neighbour(d.own, q);
      q->set_neighbour(d.opposite, p);
    }
  }
}

void MESH_2D_FD::list_grid_nodes_mesh_2d_fd() {
  init_dynamic_list_of_nodes_2d_fd(all_nodes);
  init_dynamic_list_of_nodes_2d_fd(boundary_nodes);
  init_dynamic_list_of_nodes_2d_fd(spare_nodes);
  all_nodes.growth_step = 50000;
  boundary_nodes.growth_step = 2000;
  for (const std::int32_t i : cell_indices(nx)) {
    for (const std::int32_t j : cell_indices(ny)) {
      if (active_mask(i, j) == 0) continue;
      NODE_2D_FD* p = node_of_cell(i, j);
      if (p == nullptr) {
        throw ArgumentError("list_grid_nodes_mesh_2d_fd: the active cell (" + std::to_string(i) +
                            ", " + std::to_string(j) + ") has no node");
      }
      all_nodes.add_node_to_list_2d_fd(p);
      p->position_number = all_nodes.count;
    }
  }
  nb_grid_nodes = active_cell_count;
  create_boundary_nodes_mesh_2d_fd();
}

double MESH_2D_FD::nearest_value_mesh_2d_fd(NODE_2D_FD& from, std::int32_t v) {
  std::vector<NODE_2D_FD*> work{&from};
  std::unordered_set<const NODE_2D_FD*> visited{&from};
  for (std::size_t taken = 0; taken < work.size(); ++taken) {
    for (NODE_2D_FD* other : work[taken]->neighbours()) {
      if (other == nullptr || other->real_values().empty() || visited.count(other) != 0) continue;
      const double value = other->checked_value(v, "nearest_value_mesh_2d_fd");
      if (value != 99999.0) return value;
      visited.insert(other);
      work.push_back(other);
    }
  }
  return 0.0;
}

void MESH_2D_FD::check_array_covers_grid(const QUOR_ARRAY& array, std::int32_t v,
                                         const char* op) const {
  if (array.nbx < nx || array.nby < ny) {
    throw ArgumentError(std::string(op) + ": an array of " + std::to_string(array.nbx) + " x " +
                        std::to_string(array.nby) + " cells for a grid of " + std::to_string(nx) +
                        " x " + std::to_string(ny));
  }
  for (std::int32_t k = 1; k <= node_count; ++k) node(k)->checked_value(v, op);
}

namespace {

template <class Array>
void copy_cell_values(const Array& array, std::span<NODE_2D_FD* const> nodes, std::int32_t v) {
  if (array.values.size() <
      static_cast<std::size_t>(array.nbx) * static_cast<std::size_t>(array.nby)) {
    throw ArgumentError("values_from_array_mesh_2d_fd: the array holds no values");
  }
  for (NODE_2D_FD* p : nodes) {
    p->real_values()[static_cast<std::size_t>(v - 1)] =
        static_cast<double>(array.value(p->index_i, p->index_j));
  }
}

}  // namespace

void MESH_2D_FD::values_from_array_mesh_2d_fd(const QUOR_ARRAY& array, std::int32_t v) {
  const std::span<NODE_2D_FD* const> listed(nodes.data(),
                                            static_cast<std::size_t>(std::max(node_count, 0)));
  if (typeid(array) == typeid(QUOR_DOUBLE_2D)) {
    values_from_double_array_mesh_2d_fd(static_cast<const QUOR_DOUBLE_2D&>(array), v);
  } else if (typeid(array) == typeid(QUOR_REAL_2D)) {
    check_array_covers_grid(array, v, "values_from_array_mesh_2d_fd");
    copy_cell_values(static_cast<const QUOR_REAL_2D&>(array), listed, v);
  }
}

void MESH_2D_FD::values_from_double_array_mesh_2d_fd(const QUOR_DOUBLE_2D& array, std::int32_t v) {
  check_array_covers_grid(array, v, "values_from_double_array_mesh_2d_fd");
  copy_cell_values(
      array,
      std::span<NODE_2D_FD* const>(nodes.data(), static_cast<std::size_t>(std::max(node_count, 0))),
      v);
}

void MESH_2D_FD::for_all_nodes_mesh_2d_fd(std::int32_t n_real, std::int32_t n_int) {
  // Every node of the table is a grid node: the store is sized once and
  // each node takes its rows, with no call through the node.
  node_values.size_all(n_real, n_int);
  for (std::int32_t k = 1; k <= node_count; ++k) node(k)->take_grid_sizes(n_real, n_int);
}

void MESH_2D_FD::impose_model_parameters() {
  PassiveGrid::impose_model_parameters();
  nb_node_values = 0;
  nb_node_ints = 0;
}

IsoSegments MESH_2D_FD::iso_segments_2d_fd(double level, std::int32_t v, std::int32_t selector) {
  static constexpr const char* op = "iso_segments_2d_fd";
  IsoSegments out;
  std::span<NODE_2D_FD* const> listed;
  std::vector<NODE_2D_FD*> table;
  if (selector == 0) {
    const std::int32_t n = std::min(node_count, static_cast<std::int32_t>(nodes.size()));
    table.reserve(static_cast<std::size_t>(std::max(n, 0)));
    for (std::int32_t k = 1; k <= n; ++k) table.push_back(node(k));
    listed = table;
  } else if (selector == 1) {
    listed = all_nodes.in_use();
  }
  const auto distance = [](const NODE_2D_FD& a, const NODE_2D_FD& b) {
    return std::hypot(a.position.x - b.position.x, a.position.y - b.position.y);
  };
  std::int32_t segment = 0;
  for (NODE_2D_FD* a : listed) {
    if (a == nullptr) continue;
    NODE_2D_FD* b = a->neighbour(NODE_2D_FD::kEast);
    NODE_2D_FD* d = a->neighbour(NODE_2D_FD::kNorth);
    NODE_2D_FD* c = d != nullptr ? d->neighbour(NODE_2D_FD::kEast) : nullptr;
    if (b == nullptr || d == nullptr || c == nullptr) continue;
    if (!(std::abs(distance(*a, *b) - dx) < 1e-8) || !(std::abs(distance(*a, *d) - dy) < 1e-8) ||
        !(std::abs(distance(*d, *c) - dx) < 1e-8)) {
      continue;
    }
    const double da = a->checked_value(v, op) - level;
    const double db = b->checked_value(v, op) - level;
    const double dc = c->checked_value(v, op) - level;
    const double dd = d->checked_value(v, op) - level;
    iso_cell_segments(da, db, dc, dd, a->position.x, a->position.y, dx, dy,
                      [&](const std::array<double, 2>& first, const std::array<double, 2>& second) {
                        ++segment;
                        out.points.push_back(first);
                        out.segments.push_back({segment, 1});
                        out.points.push_back(second);
                        out.segments.push_back({segment, 2});
                      });
  }
  return out;
}

double MESH_2D_FD::line_integral_2d_fd(NODE_2D_FD& start, std::int8_t v, std::int8_t direction,
                                       double offset, const NODE_2D_FD* end) {
  static constexpr const char* op = "line_integral_2d_fd";
  int link = 0;
  double h = 0.0;
  bool along_x = true;
  switch (direction) {
    case 1:
      link = NODE_2D_FD::kWest, h = dx;
      break;
    case 2:
      link = NODE_2D_FD::kEast, h = dx;
      break;
    case 3:
      link = NODE_2D_FD::kSouth, h = dy, along_x = false;
      break;
    case 4:
      link = NODE_2D_FD::kNorth, h = dy, along_x = false;
      break;
    default:
      return -offset;
  }
  const NODE_2D_FD* stop = end != nullptr ? end->neighbour(link) : nullptr;
  double sum = 0.0;
  NODE_2D_FD* t = &start;
  NODE_2D_FD* l = start.neighbour(link);
  while (l != nullptr && (end == nullptr || l != stop)) {
    const double step =
        t->is_grid_node() && l->is_grid_node()
            ? h
            : std::abs(along_x ? l->position.x - t->position.x : l->position.y - t->position.y);
    sum += step * (t->checked_value(v, op) + l->checked_value(v, op)) * 0.5;
    t = l;
    l = l->neighbour(link);
  }
  return sum - offset;
}

}  // namespace vorozo
