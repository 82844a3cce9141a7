// The numerical state of the 2-D finite-volume mesh as sequential binary
// records (sequential_records.hpp).

#include <array>
#include <vector>

#include "core/binary_file.hpp"
#include "core/error.hpp"
#include "mesh/borders.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/nodes.hpp"
#include "mesh/sequential_records.hpp"

namespace vorozo {

using sequential::Record;
using sequential::write_border_unknowns;
using sequential::write_count;
using sequential::write_reals;

// Writes a mesh state as a fixed sequence of records, in which every variable-length part is
// preceded by its count. The mesh method checks its two lists, writes the sizes and
// rk_coefficients, then hands the file to each computed node and each counted border in list
// order. The order of the calls is the layout itself, so a record moved or added here changes what
// any reader has to expect.
void NODE_2D_FV::write_binary_state_node_2d_fv(BinaryFile& file) const {
  (Record() << index_i << index_j).write(file);
  (Record() << position_number << list_index).flag(counted).write(file);
  (Record() << celerity()).flag(wet).write(file);
  write_count(file, unknowns().size());
  for (const UNKNOWNS_NODE& u : unknowns()) {
    (Record() << u.estimation << u.next_value << u.previous_value).write(file);
  }
  write_reals(file, auxiliary_values());
  const FV_NODE_EXTRAS* extra = find_extras();
  write_count(file, extra != nullptr ? extra->value_references.size() : 0);
}

void BORDER_FV_2D::write_binary_state_border_2d_fv(BinaryFile& file) const {
  (Record() << computed_position).write(file);
  // A side without a node is written as 0, 0, so the neighbour record holds four integers for
  // every border.
  const auto cell = [](const NODE_2D_FV* node) {
    return node != nullptr ? std::array{node->index_i, node->index_j} : std::array{0, 0};
  };
  const auto left = cell(left_node());
  const auto right = cell(right_node());
  (Record() << left[0] << left[1] << right[0] << right[1]).write(file);
  // The sides as the border works them out.
  std::vector<UNKNOWNS_BORDER> sides(unknowns().begin(), unknowns().end());
  // Only the copy receives the pointers from side_value, so writing leaves the border's own
  // unknowns as they are.
  for (std::size_t k = 0; k < sides.size(); ++k) {
    sides[k].left_value = side_value(k, true);
    sides[k].right_value = side_value(k, false);
  }
  write_border_unknowns(file, sides);
  write_reals(file, coefficients());
  write_reals(file, fluxes());
  write_border_unknowns(file, extra_unknowns());
}

void MESH_2D_FV::write_binary_state_mesh_2d_fv(BinaryFile& file) const {
  // Both lists are checked before the first record, so an empty entry raises the error with
  // nothing of this state written.
  for (const NODE_2D_FV* node : computed_nodes.in_use()) {
    if (node == nullptr) throw ArgumentError("binary state: a computed node entry is empty");
  }
  for (const BORDER_FV_2D* border : counted_borders.in_use()) {
    if (border == nullptr) throw ArgumentError("binary state: a counted border entry is empty");
  }
  (Record() << border_unknown_count << node_value_count << node_array_size_a).write(file);
  (Record() << border_flux_count << border_extra_count << extra_unknown_count
            << further_size_setting_1)
      .write(file);
  (Record() << node_array_size_b << further_size_setting_2 << unknown_count).write(file);
  write_reals(file, rk_coefficients);
  write_count(file, computed_nodes.in_use().size());
  for (const NODE_2D_FV* node : computed_nodes.in_use()) node->write_binary_state_node_2d_fv(file);
  write_count(file, counted_borders.in_use().size());
  for (const BORDER_FV_2D* border : counted_borders.in_use()) {
    border->write_binary_state_border_2d_fv(file);
  }
}

}  // namespace vorozo
