/*
 * Ties a mesh cell to the section storage of its mesh, moves its unknowns between time levels at
 * the start and end of a step, and writes out its state. The cell holds plain pointers to its
 * mesh, borders, section table and links, so release_node_1d_fv clears them without freeing
 * anything they designate. A 1-D mesh has to be set before attach_section_node_1d_fv or
 * own_section_value is called, as both reach the section arrays through it.
 */
#include "network1d/node_1d_fv.hpp"

#include <string>

#include "core/error.hpp"
#include "mesh/sequential_records.hpp"
#include "mesh/state_dumps.hpp"
#include "network1d/border_fv_1d.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "parameters/param_set.hpp"

namespace vorozo {

void NODE_1D_FV::adopt_mesh_1d_fv(MESH_1D_FV& owner) {
  mesh = &owner;
  typed_mesh_ = &owner;
  // Kept as a base pointer because the header only forward-declares MESH_1D_FV and could not
  // convert it for the comparison in mesh_1d_fv.
  typed_mesh_base_ = mesh;
}

MESH_1D_FV& NODE_1D_FV::checked_mesh_1d_fv(const char* operation) const {
  // A null mesh also casts to null, so a missing mesh and one of another kind end in the same
  // error.
  auto* m = dynamic_cast<MESH_1D_FV*>(mesh);
  if (m == nullptr) {
    throw ArgumentError(std::string(operation) + ": " + describe_cell() +
                        " has no 1-D finite-volume mesh");
  }
  return *m;
}

std::string NODE_1D_FV::describe_cell() const {
  return "cell " + std::to_string(position_number) + " (zone " + std::to_string(index_i) +
         ", vector " + std::to_string(index_j) + ", segment " + std::to_string(index_k) + ")";
}

double* NODE_1D_FV::own_section_value(std::int32_t k) {
  MESH_1D_FV& m = mesh_1d_fv("own_section_value");
  m.sync_section_rows();
  const std::int32_t row = store_row();
  // A row outside the array gives an empty span, which the range test below then reports.
  const std::span<double> reals =
      row >= 0 && row < m.section_reals.rows() ? m.section_reals.row(row) : std::span<double>();
  if (k < 1 || static_cast<std::size_t>(k) > reals.size()) {
    throw ArgumentError("own_section_value: " + describe_cell() + " owns no section value " +
                        std::to_string(k));
  }
  return &reals[static_cast<std::size_t>(k - 1)];
}

void NODE_1D_FV::attach_section_node_1d_fv(std::int8_t value_count, std::int8_t table_flag,
                                           std::int8_t column_count) {
  MESH_1D_FV& m = mesh_1d_fv("attach_section_node_1d_fv");
  if (section_table == nullptr && table_flag > 0) {
    section_table = &m.new_section_table_1d_fv();
    section_table->nb_columns = column_count;
  }
  // A cell with links keeps them, but a missing table has already been made above.
  if (section_count_ > 0 || value_count < 1) return;
  // The cell's row of the mesh's arrays; a count other than the mesh's
  // goes to a row apart.
  (void)store();
  m.sync_section_rows();
  const std::int32_t row = store_row();
  const std::span<double*> links = value_count == m.section_links.width()
                                       ? m.section_links.row(row)
                                       : m.section_links.size_apart(row, value_count, false);
  std::fill(links.begin(), links.end(), nullptr);
  section_links_ = links.data();
  section_count_ = value_count;
}

void NODE_1D_FV::reset_accumulators_node_fv() {
  const std::span<UNKNOWNS_NODE> u = unknowns();
  if (u.empty()) return;
  // For start values 10, 2 and 5 the accumulators become 10, 0 and 0, and the current values 10, 2
  // and 5.
  u[0].next_value = u[0].previous_value;
  for (std::size_t k = 1; k < u.size(); ++k) u[k].next_value = 0.0;
  for (UNKNOWNS_NODE& v : u) v.estimation = v.previous_value;
}

void NODE_1D_FV::shift_time_levels_node_1d_fv() {
  const std::span<UNKNOWNS_NODE> u = unknowns();
  for (std::size_t k = 1; k < u.size(); ++k) {
    // The accumulator must be copied before it is cleared. With start 2 and accumulated 2.3, start
    // and current end at 2.3 and the accumulator at 0.
    u[k].previous_value = u[k].next_value;
    u[k].next_value = 0.0;
    u[k].estimation = u[k].previous_value;
  }
}

void NODE_1D_FV::write_node_1d_fv(BinaryFile& file) const {
  using sequential::Record;
  (Record() << index_i << index_j).write(file);
  (Record() << position_number << list_index).flag(counted).write(file);
  (Record() << celerity).flag(wet).write(file);
  sequential::write_count(file, unknowns().size());
  for (const UNKNOWNS_NODE& u : unknowns()) {
    (Record() << u.estimation << u.next_value << u.previous_value).write(file);
  }
  sequential::write_reals(file, auxiliary_values());
  // Only the count is written: the links are memory addresses, which mean nothing in a file.
  sequential::write_count(file, section_values().size());
}

void NODE_1D_FV::release_node_1d_fv() {
  mesh = nullptr;
  typed_mesh_ = nullptr;
  typed_mesh_base_ = nullptr;
  upstream_border = nullptr;
  downstream_border = nullptr;
  section_table = nullptr;
  section_links_ = nullptr;
  // Cleared together with the pointer, since section_values builds its span from both.
  section_count_ = 0;
  release_node_fv();
}

void NODE_1D_FV::add_state_to_params_node_1d_fv(DYNAMIC_LIST_OF_GROUP& params,
                                                bool numbered) const {
  // Taken once, so both borders carry the same number: 7 gives "left border7" and "right border7".
  const std::int32_t number = count_state_dump(StateDumpKind::node_1d);
  add_state_to_params_node_fv(params, numbered);
  const auto group = [&](const char* base) {
    params.add_group(numbered ? base + std::to_string(number) : std::string(base));
  };
  if (upstream_border != nullptr) {
    group("left border");
    upstream_border->add_state_to_params_border_fv(params);
  }
  if (downstream_border != nullptr) {
    group("right border");
    downstream_border->add_state_to_params_border_fv(params);
  }
}

}  // namespace vorozo
