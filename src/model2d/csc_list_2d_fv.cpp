/*
 * Sorts the wet, non-excluded cells of a list into one column per grid row j, then fills one value
 * per stored cell for a chosen field code. A build makes two passes: the first appends cells to
 * the column lists and counts them, the second walks the columns to write the row indices, the
 * column starts and a pointer to each cell's unknowns. Fills then run over those pointers in the
 * same order, so entry k of every array refers to the same cell. A build must come before the
 * fills that use it, and the columns must stay unchanged where a fill needs the cells themselves.
 */
#include "model2d/csc_list_2d_fv.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <span>
#include <string>

#include "core/error.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/internal_helpers.hpp"
#include "mesh/nodes.hpp"

namespace vorozo {

namespace {

using detail::cell_text;

using NodeList2DFV = DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT;

constexpr std::int32_t kColumnStep = 100;

// The unknowns a field code reads: it needs this many.
std::size_t unknowns_read(std::int32_t code) {
  // Unknowns count from 1 here and from 0 in the fill, so the bed at index 0 needs one and the
  // dissipation at index 5 needs six.
  switch (code) {
    case CSC_LIST_2D_FV::kDepth:
      return 2;
    case CSC_LIST_2D_FV::kDischargeX:
      return 3;
    case CSC_LIST_2D_FV::kDischargeY:
      return 4;
    case CSC_LIST_2D_FV::kBed:
      return 1;
    case CSC_LIST_2D_FV::kDissipation:
      return 6;
    default:
      // The two quotients also read unknown 2, which a count of five already covers.
      return 5;
  }
}

}  // namespace

void CSC_LIST_2D_FV::init_csc_list_2d_fv(std::int32_t n) {
  // The test is on the columns held, not on an earlier call: after a call with n of 0 or less the
  // layout is still empty and can be initialised again.
  if (!columns.empty()) {
    throw ArgumentError("init_csc_list_2d_fv: the layout holds its columns already");
  }
  columns.resize(static_cast<std::size_t>(std::max(n, 0)));
  for (NodeList2DFV& column : columns) {
    column.NodeList2DFV::init_list_of_nodes_2d_fv();
    column.growth_step = kColumnStep;
  }
}

std::int32_t CSC_LIST_2D_FV::build_csc_structure_2d_fv(const NodeList2DFV& list, std::int32_t n) {
  static constexpr const char* op = "build_csc_structure_2d_fv";
  n = std::max(n, 0);
  if (columns.empty()) {
    init_csc_list_2d_fv(n);
  } else if (static_cast<std::size_t>(n) > columns.size()) {
    // A smaller n is accepted: the surplus columns stay empty and column_starts covers only the
    // first n.
    throw ArgumentError(std::string(op) + ": " + std::to_string(n) +
                        " columns asked of a layout of " + std::to_string(columns.size()));
  }
  for (NodeList2DFV& column : columns) column.count = 0;
  std::int32_t stored = 0;
  for (NODE_2D_FV* node : list.in_use()) {
    if (!node->wet || node->excluded == 1) continue;
    const std::int32_t j = node->index_j;
    if (j < 1 || j > n) {
      // The arrays are resized only after this loop, so they still describe the previous build;
      // emptying the columns lets stored_nodes notice the mismatch.
      for (NodeList2DFV& column : columns) column.count = 0;
      throw ArgumentError(std::string(op) + ": " + cell_text(*node) +
                          " lies outside columns 1 to " + std::to_string(n));
    }
    // Qualified: the plain append, no virtual call per cell.
    columns[static_cast<std::size_t>(j - 1)].NodeList2DFV::add_node_to_list_2d_fv(node);
    ++stored;
  }
  row_indices.resize(static_cast<std::size_t>(stored));
  values.resize(static_cast<std::size_t>(stored));
  // Stays 0 until the structure is complete, so after an exception part way stored_nodes gathers
  // no cells and refuses if any pointers are held.
  built_columns_ = 0;
  stored_unknowns_.resize(static_cast<std::size_t>(stored));
  column_starts.resize(static_cast<std::size_t>(n) + 1);
  // Starts count from 1: columns of 2, 0 and 3 cells give 1, 3, 3, 6, so an empty column repeats
  // its start and the last entry is the stored count plus 1.
  column_starts[0] = 1;
  std::size_t fewest = std::numeric_limits<std::size_t>::max();
  const MESH_GEN* last_mesh = nullptr;
  bool relation = false;
  related_depths_ = false;
  std::size_t k = 0;
  for (std::size_t j = 0; j < static_cast<std::size_t>(n); ++j) {
    for (const NODE_2D_FV* node : columns[j].in_use()) {
      const std::span<const UNKNOWNS_NODE> u = node->unknowns();
      fewest = std::min(fewest, u.size());
      // The cast runs only when the mesh differs from the previous cell's; otherwise relation
      // carries over.
      if (node->mesh != last_mesh) {
        last_mesh = node->mesh;
        const auto* mesh = dynamic_cast<const MESH_2D_FV*>(node->mesh);
        relation = mesh != nullptr && mesh->relation_flag;
      }
      related_depths_ = related_depths_ || relation;
      row_indices[k] = node->index_i;
      stored_unknowns_[k] = u.data();
      ++k;
    }
    column_starts[j + 1] = column_starts[j] + columns[j].count;
  }
  // With no cells the minimum would still be its huge starting value.
  fewest_unknowns_ = stored == 0 ? 0 : fewest;
  built_columns_ = static_cast<std::size_t>(n);
  return stored;
}

std::vector<const NODE_2D_FV*> CSC_LIST_2D_FV::stored_nodes() const {
  std::vector<const NODE_2D_FV*> nodes;
  nodes.reserve(stored_unknowns_.size());
  for (std::size_t j = 0; j < built_columns_ && j < columns.size(); ++j) {
    for (const NODE_2D_FV* node : columns[j].in_use()) nodes.push_back(node);
  }
  // Columns emptied by a refused build, or changed since, no longer say
  // which cells the values are of.
  if (nodes.size() != stored_unknowns_.size()) {
    throw ArgumentError(
        "fill_csc_list_2d_fv: the columns no longer hold the cells of the last build; build the "
        "layout again");
  }
  return nodes;
}

void CSC_LIST_2D_FV::fill_csc_list_2d_fv(std::int32_t code) {
  static constexpr const char* op = "fill_csc_list_2d_fv";
  if (code < kDepth || code > kTurbulentEnergy || code == 6) return;
  const std::size_t n = stored_unknowns_.size();
  const std::size_t needed = unknowns_read(code);
  // The smallest count decides for all cells at once; the columns are walked only to name the
  // offending cell.
  if (n > 0 && fewest_unknowns_ < needed) {
    for (const NODE_2D_FV* node : stored_nodes()) {
      if (node->unknowns().size() >= needed) continue;
      throw ArgumentError(std::string(op) + ": " + cell_text(*node) + " holds " +
                          std::to_string(node->unknowns().size()) + " unknowns, field code " +
                          std::to_string(code) + " reads unknown " + std::to_string(needed));
    }
  }
  const UNKNOWNS_NODE* const* u = stored_unknowns_.data();
  double* v = values.data();
  // The level every field reads: the start of the step.
  const auto at = [u](std::size_t k, std::size_t unknown) { return u[k][unknown].previous_value; };
  switch (code) {
    case kDepth: {
      if (!related_depths_) {
        for (std::size_t k = 0; k < n; ++k) v[k] = at(k, 1);
        break;
      }
      // Cells of a mesh with relation_flag read the value they refer to.
      const auto referred = [](const NODE_2D_FV& node) -> const double* {
        const auto* mesh = dynamic_cast<const MESH_2D_FV*>(node.mesh);
        if (mesh == nullptr || !mesh->relation_flag) return nullptr;
        const FV_NODE_EXTRAS* extras = node.find_extras();
        if (extras == nullptr || extras->value_references.empty() ||
            extras->value_references[0] == nullptr) {
          throw ArgumentError(std::string(op) + ": " + cell_text(node) +
                              " has no value reference for its depth (relation_flag is set)");
        }
        return extras->value_references[0];
      };
      const std::vector<const NODE_2D_FV*> nodes = stored_nodes();
      // A first pass only to raise any missing reference, so that values are still untouched if
      // one throws.
      for (const NODE_2D_FV* node : nodes) referred(*node);
      for (std::size_t k = 0; k < n; ++k) {
        const double* value = referred(*nodes[k]);
        v[k] = value != nullptr ? *value : at(k, 1);
      }
      break;
    }
    case kDischargeX:
      for (std::size_t k = 0; k < n; ++k) v[k] = at(k, 2);
      break;
    case kDischargeY:
      for (std::size_t k = 0; k < n; ++k) v[k] = at(k, 3);
      break;
    case kBed:
      for (std::size_t k = 0; k < n; ++k) v[k] = at(k, 0);
      break;
    case kRatio:
      // Unguarded as the code asks: a depth of 0 gives an infinity or NaN.
      // No step writes this code.
      for (std::size_t k = 0; k < n; ++k) v[k] = at(k, 4) / at(k, 1);
      break;
    case kConcentration:
      // With unknown 5 at 3 and a depth of 2 this gives 1.5; a NaN depth fails the comparison and
      // gives 0, as a dry cell does.
      for (std::size_t k = 0; k < n; ++k) v[k] = at(k, 1) > 0.0 ? at(k, 4) / at(k, 1) : 0.0;
      break;
    case kDissipation:
      for (std::size_t k = 0; k < n; ++k) v[k] = at(k, 5);
      break;
    default:  // kFifth, kTurbulentEnergy
      for (std::size_t k = 0; k < n; ++k) v[k] = at(k, 4);
      break;
  }
}

}  // namespace vorozo
