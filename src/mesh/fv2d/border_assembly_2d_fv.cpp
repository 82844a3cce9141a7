// Nodes and border objects of the 2-D finite-volume mesh, the border count
// from the mask and the assembly that sets every border up on its side.
#include <algorithm>
#include <span>
#include <string>

#include "core/error.hpp"
#include "mesh/borders.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/nodes.hpp"

namespace vorozo {

namespace {

// The border-code bit of each side, kSideLeft to kSideUpper (the neighbour
// inactive); the assembly visits the sides in that order.
constexpr int kSideBits[4] = {1, 2, 4, 8};

// Tally of neighbouring cell pairs: inner when both cells are active, boundary when exactly one
// is. A pair with no active cell is left out, since it needs no border.
struct BorderCounts {
  std::int32_t inner = 0;
  std::int32_t boundary = 0;
};

// Each cell from (2, 2) on is compared with its neighbour at i - 1 and its neighbour at j - 1, so
// no pair is counted twice. A single active cell (2, 2) in a 3 x 3 grid gives two boundary pairs
// from itself, one from (3, 2) and one from (2, 3): 4 boundary, 0 inner. Pairs lying wholly in row
// 1 or column 1 are not visited, which is why create_borders_2d_fv refuses active frame cells.
BorderCounts count_pairs(MESH_2D_FV& mesh) {
  BorderCounts counts;
  // A grid with fewer than two cells in a direction yields zero counts, even without a mask.
  if (mesh.nx < 2 || mesh.ny < 2) return counts;
  if (!mesh.active_view_2d.associated()) {
    throw ArgumentError("count_borders_2d_fv: the mesh has no mask of active cells");
  }
  for (std::int32_t i = 2; i <= mesh.nx; ++i) {
    for (std::int32_t j = 2; j <= mesh.ny; ++j) {
      const bool here = mesh.active_view_2d(i, j) != 0;
      for (const bool there :
           {mesh.active_view_2d(i - 1, j) != 0, mesh.active_view_2d(i, j - 1) != 0}) {
        if (here && there) {
          ++counts.inner;
        } else if (here != there) {
          ++counts.boundary;
        }
      }
    }
  }
  return counts;
}

}  // namespace

// Rebuilds the nodes from scratch: the old ones are released first, then the value store is sized,
// and only then are the pool's nodes tied to their rows. Pool index k is 0-based while
// position_number is k + 1, the numbering that all_nodes is read with elsewhere.
void MESH_2D_FV::create_nodes_2d_fv() {
  release_nodes_2d_fv();
  node_values.create(std::max(active_cell_count, 0), *this);
  // Border k of the table is numbered k: the cells refer to it by number.
  node_values.border_table = &borders;
  // The rows are zero: every node of the mesh holds its unknowns and the
  // arrays allocate_unknowns_node_2d_fv would size, without a call per node.
  std::uint16_t held =
      RowHandle::bit(FV_NODE_STORE::kUnknowns) | RowHandle::bit(FV_NODE_STORE::kAuxiliary);
  // The optional blocks are marked as held only when their option is on, and the same mask goes to
  // every node.
  if (extra_values_flag == 1) held |= RowHandle::bit(FV_NODE_STORE::kRisk);
  if (compute_shields) held |= RowHandle::bit(FV_NODE_STORE::kAdditional);
  node_pool_.remake(active_cell_count, all_nodes, [this, held](NODE_2D_FV& node, std::int32_t k) {
    node.mesh = this;
    node.position_number = k + 1;
    // A whole cell until the cut-cell mesher says otherwise.
    node.open_area = cell_measure;
    node.place_in_store(node_values, k, held);
  });
  const std::span<double> shields = node_values.additional_values.dense();
  // Shields quantities start at 2.65, 0, 0, 0.
  for (std::size_t at = 0; at < shields.size(); at += 4) shields[at] = 2.65;
  take_exchange_targets_2d_fv();
}

// Row widths of the border value store, each derived from a mesh setting. States take two sets of
// unknowns, but only for reconstruction 2: with 4 unknowns that makes 8, otherwise 0. Two bed
// levels are kept when border topography is on and there is at least one unknown.
FV_BORDER_WIDTHS MESH_2D_FV::border_widths_2d_fv() const {
  FV_BORDER_WIDTHS w;
  const auto width = [](std::int8_t count) { return static_cast<std::int32_t>(array_size(count)); };
  w.unknowns = width(unknown_count);
  w.extra_unknowns = width(border_record_count);
  w.fluxes = width(border_flux_count);
  w.coefficients = width(border_unknown_count);
  w.bc_values = width(border_extra_count);
  w.aux_values_3 = width(nb_aux_values_3);
  w.derivatives = width(settled_border_derivative_count());
  w.states = reconstruction == 2 ? 2 * w.unknowns : 0;
  w.bed_levels = border_topography && w.unknowns > 0 ? 2 : 0;
  return w;
}

// Needs border_count, so count_borders_2d_fv has to run first. It only makes the objects and gives
// them their rows; create_borders_2d_fv links them to nodes afterwards.
void MESH_2D_FV::create_border_objects_2d_fv() {
  release_borders_2d_fv();
  border_values.create(std::max(border_count, 0), border_widths_2d_fv());
  // The node of row k is record k of the pool: the borders refer to it by row.
  border_values.node_pool = &node_pool_;
  border_pool_.remake(border_count, borders, [this](BORDER_FV_2D& border, std::int32_t k) {
    border.place_in_store(border_values, k);
  });
  take_exchange_targets_2d_fv();
}

std::int32_t MESH_2D_FV::count_borders_2d_fv() {
  const BorderCounts counts = count_pairs(*this);
  nb_inner_borders = counts.inner;
  nb_boundary_borders = counts.boundary;
  border_count = counts.inner + counts.boundary;
  return border_count;
}

// Takes the prepared borders in table order and sets each up on one side of a cell. Three passes
// fix the numbering: all sides of interior cells, then the sides of the other active cells that
// face an active neighbour, then their boundary sides. Boundary borders therefore come after the
// inner ones. Nodes, masks and border objects must already exist; the checks at the top throw
// before any border is touched.
void MESH_2D_FV::create_borders_2d_fv() {
  constexpr const char* kOperation = "create_borders_2d_fv";
  const auto nodes = static_cast<std::int32_t>(all_nodes.size());
  if (active_cell_count > nodes || interior_cell_count > active_cell_count) {
    throw ArgumentError(std::string(kOperation) + ": the mesh holds " + std::to_string(nodes) +
                        " nodes for " + std::to_string(active_cell_count) + " active cells");
  }
  // The count only visits pairs inside the grid: an active frame cell would
  // need borders on its outward sides that were never counted.
  if (nx >= 1 && ny >= 1) {
    if (!active_view_2d.associated() || !border_view_2d.associated()) {
      throw ArgumentError(std::string(kOperation) + ": the mesh has no cell masks");
    }
    for (std::int32_t j = 1; j <= ny; ++j) {
      for (std::int32_t i = 1; i <= nx; ++i) {
        const bool frame = i == 1 || i == nx || j == 1 || j == ny;
        if (frame && active_view_2d(i, j) != 0) {
          throw ArgumentError(std::string(kOperation) + ": the active cell (" + std::to_string(i) +
                              ", " + std::to_string(j) +
                              ") lies on the grid's outer frame; its outer sides have no border");
        }
      }
    }
  }
  // Counted again from the current mask rather than taken from border_count, so a mask changed
  // after the table was sized is caught here. A table larger than needed is accepted and its
  // surplus borders stay unlinked.
  const BorderCounts needed = count_pairs(*this);
  const std::int64_t table = static_cast<std::int64_t>(borders.size());
  if (static_cast<std::int64_t>(needed.inner) + needed.boundary > table) {
    throw ArgumentError(std::string(kOperation) + ": the border table holds " +
                        std::to_string(table) + " borders, the mask needs " +
                        std::to_string(needed.inner + needed.boundary));
  }

  std::int32_t created = 0;
  // Uses up the next border of the table; its number is the 1-based position there. Orientation is
  // 1 for left and right sides, 2 for lower and upper ones.
  const auto create = [&](NODE_2D_FV& node, int side, bool with_neighbour) {
    // The passes follow the border codes while the earlier check follows the active mask, so the
    // two can disagree; this stops the index from running past the table.
    if (created >= table) {
      throw Error(std::string(kOperation) + ": more borders than the table holds");
    }
    ++created;
    BORDER_FV_2D& border = *borders[static_cast<std::size_t>(created - 1)];
    const bool along_x = side == kSideLeft || side == kSideRight;
    border.prepare_border_fv_2d(along_x ? 1 : 2, *this, created);
    NODE_2D_FV* neighbour = nullptr;
    if (with_neighbour) {
      // One step in i for left or right, one step in j for lower or upper: the left neighbour of
      // (5, 3) is (4, 3).
      const std::int32_t ni = node.index_i + (side == kSideLeft ? -1 : side == kSideRight ? 1 : 0);
      const std::int32_t nj = node.index_j + (side == kSideLower ? -1 : side == kSideUpper ? 1 : 0);
      const std::int32_t m = node_at_ij_2d_fv(ni, nj);
      if (m > nodes) {
        throw ArgumentError(std::string(kOperation) + ": cell (" + std::to_string(ni) + ", " +
                            std::to_string(nj) + ") names node " + std::to_string(m) + " of " +
                            std::to_string(nodes));
      }
      // A node number below 1 leaves the neighbour null, and the border is then linked to this
      // node alone.
      if (m >= 1) neighbour = all_nodes[static_cast<std::size_t>(m - 1)];
    }
    // The neighbour sits on the left (below) for the left (lower) side.
    const bool node_first = side == kSideRight || side == kSideUpper;
    border.link_nodes_border_fv_2d(node_first ? &node : neighbour, node_first ? neighbour : &node);
    border.set_position_on_side(node, side);
    return &border;
  };
  const auto node_at = [&](std::int32_t k) -> NODE_2D_FV& {
    return *all_nodes[static_cast<std::size_t>(k - 1)];
  };
  // A code below 1 means no flagged side. Code 9 = 1 + 8 marks the left and upper sides as facing
  // inactive cells.
  const auto flags_of = [&](NODE_2D_FV& node) {
    const std::int8_t code = border_view_2d(node.index_i, node.index_j);
    return code < 1 ? 0 : static_cast<int>(code);
  };

  for (std::int32_t k = 1; k <= interior_cell_count; ++k) {
    NODE_2D_FV& node = node_at(k);
    for (int side = kSideLeft; side <= kSideUpper; ++side) {
      // Interior cells are taken to have a neighbour on all four sides, so their border codes are
      // not read. A side that already has a border is skipped, or the pair would use up two.
      if (node.side_border(side) == nullptr) create(node, side, true);
    }
  }
  for (std::int32_t k = interior_cell_count + 1; k <= active_cell_count; ++k) {
    NODE_2D_FV& node = node_at(k);
    const int flags = flags_of(node);
    for (int side = kSideLeft; side <= kSideUpper; ++side) {
      if ((flags & kSideBits[side - 1]) == 0 && node.side_border(side) == nullptr) {
        create(node, side, true);
      }
    }
  }
  // Kept apart from the previous loop so that no boundary border gets a number before the last
  // inner one.
  for (std::int32_t k = interior_cell_count + 1; k <= active_cell_count; ++k) {
    NODE_2D_FV& node = node_at(k);
    const int flags = flags_of(node);
    for (int side = kSideLeft; side <= kSideUpper; ++side) {
      if ((flags & kSideBits[side - 1]) != 0 && node.side_border(side) == nullptr) {
        create(node, side, false)->boundary_mark = 99;
      }
    }
  }
}

// Adds a single border outside the counted table and records its address in created_borders.
// Borders with the multiple code come from their own pool and are flagged as having sub-borders.
BORDER_FV_2D& MESH_2D_FV::new_border_2d_fv(std::int8_t code) {
  BORDER_FV_2D* border = nullptr;
  if (code == multiple_border_code) {
    border = &multiple_border_pool_.add();
    border->has_sub_borders = true;
  } else {
    border = &border_pool_.add();
  }
  border->kind = code;
  border->mesh = this;
  created_borders.push_back(border);
  return *border;
}

// Replaces the kind given at creation, so it belongs after both nodes are linked: 15 when both
// exist and are active, 14 when either is absent or inactive.
void MESH_2D_FV::close_border_2d_fv(BORDER_FV_2D& border) {
  const bool both_active = border.left_node() != nullptr && border.right_node() != nullptr &&
                           border.left_node()->active && border.right_node()->active;
  border.kind = both_active ? 15 : 14;
}

}  // namespace vorozo
