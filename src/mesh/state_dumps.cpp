/*
 * Writes the state of a mesh, its nodes and their borders as groups of named parameters. A mesh
 * dump goes down to one node, and a 2D node dump to as many as four borders, all filling the same
 * params. The calls that add a parameter name no group, so a group is added just before the values
 * meant for it. Node dumps also draw numbers from counters shared by the whole process, which end
 * up in the group names when numbering is asked for.
 */
#include "mesh/state_dumps.hpp"

#include <array>
#include <atomic>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "mesh/borders.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/mesh_gen.hpp"
#include "mesh/nodes.hpp"
#include "parameters/param_set.hpp"

namespace vorozo {

namespace {

// One slot per StateDumpKind, in the order of its enumerators; a fourth kind would need a fourth
// slot. Static storage starts them at zero.
std::array<std::atomic<std::int32_t>, 3> dump_counts{};

std::atomic<std::int32_t>& counter(StateDumpKind kind) {
  return dump_counts[static_cast<std::size_t>(kind)];
}

// Base "node" with number 3 gives "node3" when numbered, else plain "node", so unnumbered dumps
// share one group name.
std::string group_name(const char* base, bool numbered, std::int32_t number) {
  return numbered ? base + std::to_string(number) : std::string(base);
}

// A set flag as all bits set, widened with its sign.
std::int32_t flag(bool value) {
  return value ? -1 : 0;
}

// One parameter per element, the key being the text then the 1-based index.
void add_array(DYNAMIC_LIST_OF_GROUP& params, const char* key, std::span<const double> values) {
  // No separator is put before the index, so a key that wants a space brings it: "rhs" gives
  // "rhs1", "flux " gives "flux 1". An empty span writes nothing.
  for (std::size_t i = 0; i < values.size(); ++i) {
    params.add_double_param_group(values[i], key + std::to_string(i + 1));
  }
}

}  // namespace

std::int32_t count_state_dump(StateDumpKind kind) {
  // Incrementing and reading the new value are one atomic step, so two threads dumping at once get
  // different numbers; a separate load could give both the same.
  return ++counter(kind);
}

std::int32_t state_dumps_made(StateDumpKind kind) {
  return counter(kind).load();
}

// The dump is counted even when numbered is false, so numbers can have gaps: an unnumbered first
// dump followed by a numbered one gives "node2".
void NODE_FV::add_state_to_params_node_fv(DYNAMIC_LIST_OF_GROUP& params, bool numbered) const {
  const std::int32_t number = count_state_dump(StateDumpKind::node);
  params.add_group(group_name("node", numbered, number));
  params.add_integer_param_group(list_index, "computed position");
  params.add_double_param_group(celerity_value(), "celerity");
  params.add_integer_param_group(position_number, "position number");
  params.add_integer_param_group(order_number, "rcm position");
  // No scheme computes a concentration's celerity: the dump keeps its key
  // at 0 rather than a field in every node.
  params.add_double_param_group(0.0, "celerity conc");
  params.add_integer1_param_group(static_cast<std::int8_t>(status), "status");
  params.add_integer1_param_group(static_cast<std::int8_t>(type_of_strong_bc), "type of strong bc");
  params.add_integer_param_group(flag(cut_cell), "cut cell");
  params.add_integer_param_group(flag(has_source), "has source");
  params.add_integer_param_group(flag(in_strip), "in strip");
  // A mark holds a cell as firmly as a lock does, so both are dumped as one.
  params.add_integer_param_group(flag(marked || locked), "locked");
  params.add_integer_param_group(flag(merged), "merged");
  params.add_integer1_param_group(static_cast<std::int8_t>(nb_borders), "nb borders");
  params.add_integer_param_group(flag(counted), "to compute");
  params.add_integer_param_group(flag(used), "used");
  params.add_integer_param_group(flag(wet), "wet");
  params.add_integer1_param_group(static_cast<std::int8_t>(which_update_prop), "which_update_prop");
  const std::span<const UNKNOWNS_NODE> u = unknowns();
  for (std::size_t i = 0; i < u.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    params.add_double_param_group(u[i].estimation, "estimation unk " + n);
    params.add_double_param_group(u[i].next_value, "next value unk " + n);
    params.add_double_param_group(u[i].previous_value, "previous value unk " + n);
  }
  // The model's terms in their order, wherever held; a term no node holds
  // was never written: 0.
  const FV_MODEL_SIZES* model = mesh != nullptr ? &mesh->fv_model_sizes() : nullptr;
  // Terms are looked up by their place in the model only when the held values have exactly the
  // width the model calls for. With three model terms of which only the second is held, this
  // writes source1 = 0, source2 = its value and source3 = 0. Otherwise the held values are
  // numbered by their place in storage.
  if (model != nullptr && sources_allocated() &&
      source().size() == static_cast<std::size_t>(held_source_width(*model))) {
    for (std::int32_t t = 0; t < array_width(model->node_array_size_b); ++t) {
      const double* term = source_term(t);
      params.add_double_param_group(term != nullptr ? *term : 0.0,
                                    "source" + std::to_string(t + 1));
    }
  } else {
    add_array(params, "source", source());
  }
  add_array(params, "rhs", rhs());
  add_array(params, "risk values ", risk_values());
  add_array(params, "derivative value x ", derivative_values_x());
  add_array(params, "derivative value y ", derivative_values_y());
}

// Borders take their number from the node_2d counter, while the node group takes its own from the
// node counter. The two can differ: if one node was dumped before through the base method alone,
// the first 2D dump gives "node2" with "left border1".
void NODE_2D_FV::add_state_to_params_node_2d_fv(DYNAMIC_LIST_OF_GROUP& params,
                                                bool numbered) const {
  const std::int32_t number = count_state_dump(StateDumpKind::node_2d);
  add_state_to_params_node_fv(params, numbered);
  const std::array<std::pair<const char*, const BORDER_FV_2D*>, 4> sides = {{
      {"left border", left_border()},
      {"right border", right_border()},
      {"up border", up_border()},
      {"down border", down_border()},
  }};
  for (const auto& [name, border] : sides) {
    // A missing border leaves no group at all, not an empty one.
    if (border == nullptr) continue;
    params.add_group(group_name(name, numbered, number));
    border->add_state_to_params_border_fv(params);
  }
}

// Adds no group itself: the caller has to add one first, as the 2D node dump does with the name of
// the side.
void BORDER_FV::add_state_to_params_border_fv(DYNAMIC_LIST_OF_GROUP& params) const {
  params.add_integer_param_group(computed_position, "computed position");
  params.add_integer1_param_group(static_cast<std::int8_t>(inner_node), "inner node");
  params.add_integer_param_group(position_number, "position number");
  params.add_integer_param_group(rcm_position, "rcm position");
  params.add_integer1_param_group(static_cast<std::int8_t>(splitting_index), "splitting index");
  params.add_integer1_param_group(static_cast<std::int8_t>(status), "status");
  params.add_integer1_param_group(static_cast<std::int8_t>(bc_type), "type of bc");
  params.add_integer1_param_group(static_cast<std::int8_t>(which_average), "which average");
  const std::span<const UNKNOWNS_BORDER> all = unknowns();
  for (std::size_t i = 0; i < all.size(); ++i) {
    // An empty reference writes no key (it names no value).
    const std::string n = std::to_string(i + 1);
    const UNKNOWNS_BORDER& u = all[i];
    // side_value takes the index from 0 while keys count from 1: i = 0 is written as "left value
    // unk 1".
    if (const double* left = side_value(i, true))
      params.add_double_param_group(*left, "left value unk " + n);
    params.add_double_param_group(u.center_value, "center value unk " + n);
    if (const double* right = side_value(i, false)) {
      params.add_double_param_group(*right, "right value unk " + n);
    }
  }
  add_array(params, "flux ", fluxes());
  add_array(params, "BC value ", bc_values());
  add_array(params, "coefficient ", coefficients());
  add_array(params, "derivative value ", derivatives.values());
}

void add_state_to_params_mesh(const MESH_GEN& mesh, DYNAMIC_LIST_OF_GROUP& params) {
  params.add_group("mesh");
  params.add_double_param_group(mesh.dt, "timestep");
  params.add_integer_param_group(mesh.iteration, "iterate");
  params.add_double_param_group(mesh.current_time, "current time");
}

void MESH_2D_FV::add_state_to_params_mesh_2d_fv(DYNAMIC_LIST_OF_GROUP& params, std::int32_t i,
                                                std::int32_t j, bool numbered) const {
  add_state_to_params_mesh(*this, params);
  const std::int32_t k = node_at_ij_2d_fv(i, j);
  // Node numbers count from 1, so k = 1 is all_nodes[0], and the k < 1 test keeps 0 from becoming
  // index -1. A number out of range or a null entry ends the dump with just the mesh group
  // written.
  if (k < 1 || static_cast<std::size_t>(k) > all_nodes.size()) return;
  if (const NODE_2D_FV* node = all_nodes[static_cast<std::size_t>(k - 1)]) {
    node->add_state_to_params_node_2d_fv(params, numbered);
  }
}

}  // namespace vorozo
