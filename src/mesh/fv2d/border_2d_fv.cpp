// Set-up, linking, flow direction and closing of the 2-D finite-volume
// border, and the members of a multiple border.
#include <cmath>
#include <span>
#include <string>

#include "core/console.hpp"
#include "core/error.hpp"
#include "mesh/borders.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/nodes.hpp"

namespace vorozo {

namespace {

// Turns a missing mesh into an error that names the calling operation, before the mesh is
// dereferenced.
MESH_2D_FV& mesh_of(MESH_2D_FV* mesh, const char* operation) {
  if (mesh == nullptr) {
    throw ArgumentError(std::string(operation) + ": the border has no mesh");
  }
  return *mesh;
}

// The current level of unknown k of a node; none for an absent node (a
// border that linked nothing keeps empty states).
double* node_state(NODE_2D_FV* node, std::size_t k, const char* operation) {
  if (node == nullptr) return nullptr;
  const std::span<UNKNOWNS_NODE> u = node->unknowns();
  // k counts from 0 while the message numbers the unknowns from 1.
  if (k >= u.size()) {
    throw ArgumentError(std::string(operation) + ": a node of the border lacks unknown " +
                        std::to_string(k + 1));
  }
  return &u[k].estimation;
}

// The derivative kind a border takes (own_kind where the settings leave
// it) and the count it settles the mesh's derivatives per border on.
struct DerivativeSetting {
  std::int32_t kind;
  std::int8_t count;
};

// The first test that holds decides, so turbulence goes before model_kind and model_kind before
// reconstruction. For example turbulence_model 1 with index 10 gives kind 1 and count 4 whatever
// the reconstruction, while another index than 1 or 10 falls through to the later tests.
DerivativeSetting derivative_setting(const MESH_2D_FV& owner, std::int32_t own_kind) {
  const auto turbulence = owner.turbulence_model;
  const std::int8_t count = owner.border_derivative_count;
  if (turbulence == 4) return {4, count};
  if (turbulence == 1 && owner.turbulence_index == 1) return {3, count};
  if (turbulence == 1 && owner.turbulence_index == 10) return {1, 4};
  if (turbulence == 2 || turbulence == 3) return {3, count};
  if (owner.model_kind == 4) return {5, count};
  if (owner.model_kind == 5) return {6, count};
  if (owner.reconstruction == 2) return {1, count};
  // Reconstruction 1 leaves the border its own kind but settles the count on 0.
  if (owner.reconstruction == 1) return {own_kind, 0};
  return {own_kind, count};
}

bool active_and_wet(const NODE_2D_FV* node) {
  return node != nullptr && node->active && node->wet;
}

}  // namespace

// Sets splitting_index from the normal discharge on the two sides. Both the orientation and the
// side states must be in place, so this comes after the set-up and the linking of the nodes.
void BORDER_FV_2D::flow_direction_border_fv_2d() {
  // Index 0 means that no discharge is set. Without this test side_value would answer for unknown
  // 0 instead.
  const double* left = normal_index_ != 0 ? side_value(normal_index_, true) : nullptr;
  const double* right = normal_index_ != 0 ? side_value(normal_index_, false) : nullptr;
  if (normal_unknown() == nullptr || left == nullptr || right == nullptr) {
    throw ArgumentError("flow_direction_border_fv_2d: the border's normal discharge is not linked");
  }
  splitting_index = flow_direction_code(*left, *right);
}

// Worked out from the index at each call, so no pointer into the unknowns is stored that resizing
// them could leave behind.
UNKNOWNS_BORDER* BORDER_FV_2D::normal_unknown() const {
  if (normal_index_ == 0) return nullptr;
  const std::span<UNKNOWNS_BORDER> u = unknowns();
  return u.size() >= 4 ? &u[normal_index_] : nullptr;
}

UNKNOWNS_BORDER* BORDER_FV_2D::tangent_unknown() const {
  if (normal_index_ == 0) return nullptr;
  const std::span<UNKNOWNS_BORDER> u = unknowns();
  // The discharges sit at indices 2 and 3, so 5 minus the one gives the other: 2 gives 3 and 3
  // gives 2.
  return u.size() >= 4 ? &u[5U - normal_index_] : nullptr;
}

namespace {

// Hands out the address of the mesh's spacing rather than a copy, so a later change of dx or dy
// shows through it.
const double* length_of(const MESH_2D_FV* mesh, bool along_y) {
  if (mesh == nullptr) return nullptr;
  return along_y ? &mesh->dy : &mesh->dx;
}

}  // namespace

// Points at the border's own length or at the mesh's dx or dy, as length_from_ says, and gives
// null where neither has been chosen.
const double* BORDER_FV_2D::open_length() const {
  switch (length_from_) {
    case Length::kOwn: {
      const std::span<double> own =
          view(&FV_BORDER_STORE::open_length, FV_BORDER_STORE::kOpenLength);
      return own.empty() ? nullptr : own.data();
    }
    case Length::kMeshDx:
    case Length::kMeshDy:
      return length_of(mesh, length_from_ == Length::kMeshDy);
    default:
      return nullptr;
  }
}

// Follows spacing_from_ alone, so an own open length leaves the normal spacing on the mesh.
const double* BORDER_FV_2D::normal_spacing() const {
  if (spacing_from_ == Length::kNone) return nullptr;
  return length_of(mesh, spacing_from_ == Length::kMeshDy);
}

BORDER_FV_2D* BORDER_FV_2D::linked_border() const {
  const FV_BORDER_EXTRAS* e = find_extras();
  return e == nullptr ? nullptr : e->linked_border;
}

void BORDER_FV_2D::set_linked_border(BORDER_FV_2D* border) {
  // No extras made to hold nothing.
  if (border == nullptr && find_extras() == nullptr) return;
  extras().linked_border = border;
}

// Makes room for the value the first time and reuses it afterwards.
// set_orientation_pointers_border_fv_2d puts length_from_ back on the mesh, so it has to run
// before this call for the own length to count.
void BORDER_FV_2D::set_own_open_length(double value) {
  std::span<double> own = view(&FV_BORDER_STORE::open_length, FV_BORDER_STORE::kOpenLength);
  if (own.empty()) own = size_values(FV_BORDER_STORE::kOpenLength, 1);
  own[0] = value;
  length_from_ = Length::kOwn;
}

// Sets the border's identity and clears its owners and marks; nothing is allocated. Without a
// number the border keeps the position_number it has.
void BORDER_FV_2D::init_border_2d_fv(std::uint8_t border_orientation, MESH_2D_FV& owner,
                                     std::optional<std::int32_t> number) {
  mesh = &owner;
  orientation = border_orientation;
  if (number) position_number = *number;
  which_average = 0;
  set_first_side_owner(0);
  set_second_side_owner(0);
  boundary_mark = 0;
}

// The three steps depend on their order: the allocation needs the mesh set by the first, and the
// orientation step needs the unknowns sized by the second, or normal_index_ would stay 0.
void BORDER_FV_2D::prepare_border_fv_2d(std::uint8_t border_orientation, MESH_2D_FV& owner,
                                        std::optional<std::int32_t> number) {
  init_border_2d_fv(border_orientation, owner, number);
  allocate_values_border_fv_2d();
  set_orientation_pointers_border_fv_2d();
}

void BORDER_FV_2D::set_orientation_pointers_border_fv_2d() {
  // Refused without a mesh, whose spacing the lengths follow.
  static_cast<void>(mesh_of(mesh, "set_orientation_pointers_border_fv_2d"));
  // Orientation 1 takes discharge 2 as normal, dy as open length and dx as spacing; another
  // orientation takes discharge 3, dx and dy.
  const bool along_x = orientation == 1;
  // A model with fewer than four unknowns has no discharges to point at.
  const std::span<UNKNOWNS_BORDER> u = unknowns();
  if (u.size() >= 4) normal_index_ = along_x ? 2 : 3;
  length_from_ = along_x ? Length::kMeshDy : Length::kMeshDx;
  spacing_from_ = along_x ? Length::kMeshDx : Length::kMeshDy;
}

// Sizes the border's arrays from the counts held by the mesh, so those counts must be final
// beforehand. It runs once per border.
void BORDER_FV_2D::allocate_values_border_fv_2d() {
  MESH_2D_FV& owner = mesh_of(mesh, "allocate_values_border_fv_2d");
  // Nodes and the border's neighbours hold pointers into these arrays.
  if (values_allocated_) {
    throw ArgumentError("allocate_values_border_fv_2d: the border's values are already allocated");
  }
  // Set before the arrays are sized, so a call that fails further down also counts as made and a
  // second one is refused.
  values_allocated_ = true;
  const std::span<UNKNOWNS_BORDER> u = size_unknowns(
      FV_BORDER_STORE::kUnknowns, static_cast<std::int32_t>(array_size(owner.unknown_count)));
  size_values(FV_BORDER_STORE::kCoefficients,
              static_cast<std::int32_t>(array_size(owner.border_unknown_count)));
  // Two bed levels, left then right. side_value falls back on them for unknown 0 when own_bed_ is
  // set.
  if (owner.border_topography && !u.empty()) {
    size_values(FV_BORDER_STORE::kBedLevels, 2);
    own_bed_ = true;
  }
  allocate_tabular_relations_border_fv(owner.relation_count, owner.border_record_count);
  setup_derivatives_border_2d_fv();
  allocate_fluxes_border_fv_2d();
}

void BORDER_FV_2D::allocate_aux_values_2_border_fv_2d() {
  const MESH_2D_FV& owner = mesh_of(mesh, "allocate_aux_values_2_border_fv_2d");
  // Sized just when empty, so a repeated call keeps the values already there.
  if (bc_values().empty())
    size_values(FV_BORDER_STORE::kBcValues,
                static_cast<std::int32_t>(array_size(owner.border_extra_count)));
}

void BORDER_FV_2D::allocate_aux_values_3_border_fv_2d() {
  const MESH_2D_FV& owner = mesh_of(mesh, "allocate_aux_values_3_border_fv_2d");
  // As for the boundary values above, a second call leaves the array alone.
  if (aux_values_3().empty())
    size_values(FV_BORDER_STORE::kAuxValues3,
                static_cast<std::int32_t>(array_size(owner.nb_aux_values_3)));
}

// Settles the derivative kind of this border and writes the count back to the mesh. With unchanged
// settings the next border takes the same branch and gets the same count, so the borders of a mesh
// agree.
void BORDER_FV_2D::setup_derivatives_border_2d_fv() {
  MESH_2D_FV& owner = mesh_of(mesh, "setup_derivatives_border_2d_fv");
  const DerivativeSetting setting = derivative_setting(owner, derivatives.kind);
  owner.border_derivative_count = setting.count;
  attach_derivatives();
  derivatives.init_derivatives_border(setting.count, setting.kind);
}

// Gives the count a border's set-up would settle on, without changing the mesh. The kind passed in
// has no influence on the count, so 1 serves as well as another.
std::int8_t MESH_2D_FV::settled_border_derivative_count() const {
  return derivative_setting(*this, 1).count;
}

// Returns the stored point if the border has its own, and otherwise works it out from a cell and
// one of its sides. With a cell centred at (10, 20) and dx = 4, its right side gives (12, 20).
// With no source, cell or mesh the result is a default point.
MeshPoint BORDER_FV_2D::position() const {
  if (position_from_ == kPositionOwn) {
    const FV_BORDER_EXTRAS* e = find_extras();
    return e == nullptr ? MeshPoint{} : e->position;
  }
  const NODE_2D_FV* cell = position_cell();
  if (position_from_ == kPositionNone || cell == nullptr || mesh == nullptr) return {};
  // As the border's making computed it, to the bit.
  const std::int32_t side = position_from_;
  const double dx = mesh->dx;
  const double dy = mesh->dy;
  const MeshPoint centre = cell->position();
  const double x = centre.x + (side == kSideLeft ? -dx / 2 : side == kSideRight ? dx / 2 : 0.0);
  const double y = centre.y + (side == kSideLower ? -dy / 2 : side == kSideUpper ? dy / 2 : 0.0);
  return {x, y};
}

// An absent node is written as 0, without asking the store.
std::int32_t BORDER_FV_2D::reference_to(NODE_2D_FV* node) {
  return node == nullptr ? 0 : store().reference_to_node(node);
}

const NODE_2D_FV* BORDER_FV_2D::position_cell() const noexcept {
  if (position_from_ == kPositionNone || position_from_ == kPositionOwn) return nullptr;
  // The cell a side belongs to lies before the border across a right or
  // upper side, after it across a left or lower one.
  return position_from_ == kSideRight || position_from_ == kSideUpper ? left_node() : right_node();
}

// Has to run before the left and right nodes are changed, because a position held as a side is
// derived from one of them. If the new link puts another node in that place, the present point is
// stored first and the border stays where it was; if the same cell returns, nothing is stored.
void BORDER_FV_2D::keep_position_for_link(const NODE_2D_FV* first, const NODE_2D_FV* second) {
  const NODE_2D_FV* cell = position_cell();
  if (cell == nullptr) return;
  const NODE_2D_FV* next =
      position_from_ == kSideRight || position_from_ == kSideUpper ? first : second;
  if (next != cell) set_position(position());
}

// Stores the point itself, which makes extras for the border. From then on the position no longer
// follows a cell or the mesh spacing.
void BORDER_FV_2D::set_position(const MeshPoint& point) {
  extras().position = point;
  position_from_ = kPositionOwn;
}

// Keeps just the side's code when position_cell will find this same cell again, which saves
// storing a point.
void BORDER_FV_2D::set_position_on_side(const NODE_2D_FV& cell, std::int32_t side) {
  if (mesh == nullptr || side < kSideLeft || side > kSideUpper ||
      (side == kSideRight || side == kSideUpper ? left_node() : right_node()) != &cell) {
    // Nothing to work it out from later: held as it is now.
    const double dx = mesh != nullptr ? mesh->dx : 0.0;
    // Without a mesh the spacings count as 0, so the cell's centre is what gets held.
    const double dy = mesh != nullptr ? mesh->dy : 0.0;
    const MeshPoint centre = cell.position();
    set_position({centre.x + (side == kSideLeft    ? -dx / 2
                              : side == kSideRight ? dx / 2
                                                   : 0.0),
                  centre.y + (side == kSideLower   ? -dy / 2
                              : side == kSideUpper ? dy / 2
                                                   : 0.0)});
    return;
  }
  position_from_ = static_cast<std::uint8_t>(side);
}

// Shares the side code when both borders have the same mesh and this border has the same cell at
// the matching end. In other cases the coordinates are copied, as the code would point at a
// different cell here.
void BORDER_FV_2D::copy_position(const BORDER_FV_2D& other) {
  if (&other == this) return;
  const NODE_2D_FV* cell = other.position_cell();
  if (cell != nullptr && other.mesh == mesh) {
    const bool before = other.position_from_ == kSideRight || other.position_from_ == kSideUpper;
    if ((before ? left_node() : right_node()) == cell) {
      position_from_ = other.position_from_;
      return;
    }
  }
  // Neither border has a position, so no extras are made to record that.
  if (other.position_from_ == kPositionNone && position_from_ == kPositionNone) return;
  set_position(other.position());
}

// which is 0 or 1, an index into side_owners that is not checked here. A border without extras
// reads as 0, meaning no owner.
std::int32_t BORDER_FV_2D::side_owner(std::size_t which) const noexcept {
  const FV_BORDER_EXTRAS* e = find_extras();
  return e == nullptr ? 0 : e->side_owners[which];
}

void BORDER_FV_2D::set_side_owner(std::size_t which, std::int32_t code) {
  // A 0 where no extras were made reads back alike.
  if (code == 0 && find_extras() == nullptr) return;
  extras().side_owners[which] = code;
}

// Makes this border the right or upper side of the node before it. A non-zero owner code means
// that a multiple border holds that side, and it is left alone unless force is given.
void BORDER_FV_2D::claim_first_side(NODE_2D_FV& node, bool force) {
  if (first_side_owner() != 0 && !force) return;
  node.set_side_border(orientation == 1 ? kSideRight : kSideUpper, this);
}

// The mirror of claim_first_side: for the node after the border, this is its left or lower side.
void BORDER_FV_2D::claim_second_side(NODE_2D_FV& node, bool force) {
  if (second_side_owner() != 0 && !force) return;
  node.set_side_border(orientation == 1 ? kSideLeft : kSideLower, this);
}

// Puts one node at both ends, so left and right reads reach the same cell, and records in
// inner_node which side it came from: 1 for the first, 2 for the second.
void BORDER_FV_2D::take_single_node(NODE_2D_FV* node, std::uint8_t side) {
  // Before the two setters, while position_cell can still find the old cell.
  keep_position_for_link(node, node);
  set_left_node(node);
  set_right_node(node);
  inner_node = side;
}

// A null relation is refused here, and link_nodes_border_fv_2d relies on that before it
// dereferences the extras.
void BORDER_FV_2D::attach_relation(BORDER_NODE_RELATION* relation, const char* which,
                                   NODE_2D_FV* first, NODE_2D_FV* second) {
  if (relation == nullptr) {
    throw ArgumentError(std::string("link_nodes_border_fv_2d: a border of kind ") +
                        std::to_string(kind) + " has no " + which);
  }
  relation->attach_nodes(first, second);
}

// Connects the border to the nodes before and after it, by kind, and then lets
// allocate_states_border_2d_fv choose where the side values come from. Kinds 5, 7, 51 and 71 pass
// their nodes to relations and return without states, and a kind not listed does nothing.
void BORDER_FV_2D::link_nodes_border_fv_2d(NODE_2D_FV* first, NODE_2D_FV* second) {
  const auto refuse_without = [&](const char* what) {
    throw ArgumentError(std::string("link_nodes_border_fv_2d: a border of kind ") +
                        std::to_string(kind) + " given " + what);
  };
  bool first_side = false;
  bool second_side = false;
  switch (kind) {
    case 1:
    case 6:
      // With both nodes the border lies between them; with one, that node stands at both ends and
      // inner_node tells its side.
      if (first != nullptr && second != nullptr) {
        keep_position_for_link(first, second);
        set_left_node(first);
        set_right_node(second);
        first_side = second_side = true;
        claim_second_side(*second);
        claim_first_side(*first);
      } else if (first != nullptr) {
        take_single_node(first, 1);
        first_side = true;
        claim_first_side(*first);
      } else if (second != nullptr) {
        take_single_node(second, 2);
        second_side = true;
        claim_second_side(*second);
      } else {
        refuse_without("no node");
      }
      break;
    case 3:
      // Kind 3 needs both nodes but does not store them as left and right: those links stay as
      // they are, and just the nodes' sides are claimed.
      if (first == nullptr || second == nullptr) refuse_without("only one node");
      claim_first_side(*first);
      claim_second_side(*second);
      first_side = first->counted;
      second_side = second->counted;
      // inner_node becomes 0 with both nodes counted, 1 with the first alone and 2 with the second
      // alone. With neither it keeps its earlier value.
      if (first_side) {
        inner_node = second_side ? 0 : 1;
      } else if (second_side) {
        inner_node = 2;
      }
      break;
    case 4:
    case 43:
      // When both nodes are active and wet the first one wins. When neither is, the links stay
      // unchanged.
      if (active_and_wet(first)) {
        take_single_node(first, 1);
        first_side = true;
        claim_first_side(*first);
      } else if (active_and_wet(second)) {
        take_single_node(second, 2);
        second_side = true;
        claim_second_side(*second);
      }
      break;
    case 42: {
      if (first == nullptr && second == nullptr) refuse_without("no node");
      // With two nodes the active one is taken, the first if both are. A node given alone is taken
      // without looking at its active flag.
      if (first != nullptr && second != nullptr) {
        first_side = first->active;
        second_side = second->active;
      } else {
        first_side = first != nullptr;
        second_side = first == nullptr;
      }
      // A linked border of kind 51 takes the side back from a multiple border.
      const bool force = linked_border() != nullptr && linked_border()->kind == 51;
      if (first_side) {
        take_single_node(first, 1);
        claim_first_side(*first, force);
      } else if (second_side) {
        take_single_node(second, 2);
        claim_second_side(*second, force);
      }
      break;
    }
    case 5: {
      const FV_BORDER_EXTRAS* relations = find_extras();
      // If there are no extras, attach_relation gets null and throws, so the plain uses of
      // relations below are reached with extras in place.
      attach_relation(relations ? relations->second_relation.get() : nullptr, "second relation",
                      first, second);
      // With reconstruction 2 each relation also takes the border's relation_value, after its
      // nodes are attached.
      if (mesh_of(mesh, "link_nodes_border_fv_2d").reconstruction == 2) {
        relations->second_relation->take_relation_value(relations->relation_value);
      }
      attach_relation(relations->first_relation.get(), "first relation", first, second);
      if (mesh->reconstruction == 2) {
        relations->first_relation->take_relation_value(relations->relation_value);
      }
      return;
    }
    case 7:
    case 51:
    case 71: {
      const FV_BORDER_EXTRAS* relations = find_extras();
      // The nodes are split: the first relation gets just the node before the border and the
      // second just the node after it. As for kind 5, missing extras are refused by this first
      // call.
      attach_relation(relations ? relations->first_relation.get() : nullptr, "first relation",
                      first, nullptr);
      attach_relation(relations->second_relation.get(), "second relation", nullptr, second);
      return;
    }
    default:
      return;
  }
  allocate_states_border_2d_fv(first_side, second_side);
}

// Records for each side whether side_value reads the cell's unknowns or the border's own states.
// It depends on the nodes linked so far, so it runs at the end of the linking. With a
// reconstruction other than 1 or 2 nothing changes.
void BORDER_FV_2D::allocate_states_border_2d_fv(bool first_side, bool second_side) {
  constexpr const char* kOperation = "allocate_states_border_2d_fv";
  const MESH_2D_FV& owner = mesh_of(mesh, kOperation);
  const std::size_t n = unknowns().size();
  // A side read from its cell: refused here, as the link is made, when the
  // cell lacks an unknown the side reads.
  const auto check_cell = [&](NODE_2D_FV* node, bool discharges_only) {
    for (std::size_t k = 0; k < n; ++k) {
      if (discharges_only && k != 2 && k != 3) continue;
      // Called for its refusal alone; the pointer is dropped. An absent node passes.
      node_state(node, k, kOperation);
    }
  };
  const auto at_cells = [&](bool discharges_only) {
    check_cell(left_node(), discharges_only);
    check_cell(right_node(), discharges_only);
    left_from_ = Sides::kCell;
    right_from_ = Sides::kCell;
    cells_discharges_only_ = discharges_only;
  };
  if (owner.reconstruction == 1) {
    // With relation_flag set, just the two discharges, unknowns 2 and 3, are read from the cells.
    at_cells(owner.relation_flag);
    return;
  }
  if (owner.reconstruction != 2) return;
  const auto own_states = [&] {
    // Two values per unknown, left then right: unknown k sits at 2k and 2k + 1. States already
    // held are kept when the border is linked again.
    if (!holds(FV_BORDER_STORE::kStates)) {
      size_values(FV_BORDER_STORE::kStates, static_cast<std::int32_t>(2 * n));
    }
  };
  switch (kind) {
    case 1:
      own_states();
      left_from_ = Sides::kOwn;
      right_from_ = Sides::kOwn;
      break;
    case 3:
      // A counted side gets states of its own and the other reads its cell. With neither side
      // counted the earlier choice stands.
      if (!first_side && !second_side) break;
      if (!first_side) check_cell(left_node(), false);
      if (!second_side) check_cell(right_node(), false);
      own_states();
      left_from_ = first_side ? Sides::kOwn : Sides::kCell;
      right_from_ = second_side ? Sides::kOwn : Sides::kCell;
      cells_discharges_only_ = false;
      break;
    case 4:
    // These kinds read their sides straight from the cells, so no states are sized for them.
    case 6:
    case 42:
    case 43:
      at_cells(false);
      break;
    default:
      break;
  }
}

// Finds the value of unknown k on one side, in this order: a reference set on the unknown, the
// linked cell, the border's own states, the border's bed levels. Null means that the side has no
// value, and callers have to test for it.
double* BORDER_FV_2D::side_value(std::size_t k, bool left) const {
  const std::span<UNKNOWNS_BORDER> u = unknowns();
  if (k >= u.size()) return nullptr;
  // A reference set on the unknown itself stands.
  if (double* held = left ? u[k].left_value : u[k].right_value) return held;
  const Sides from = left ? left_from_ : right_from_;
  // With cells_discharges_only_ the other unknowns fall through, which is how unknown 0 can reach
  // the bed levels below.
  if (from == Sides::kCell && (!cells_discharges_only_ || k == 2 || k == 3)) {
    // The node is looked up at each call, so a border linked to another cell reads the new one.
    NODE_2D_FV* node = left ? left_node() : right_node();
    if (node == nullptr) return nullptr;
    const std::span<UNKNOWNS_NODE> u = node->unknowns();
    return k < u.size() ? &u[k].estimation : nullptr;
  }
  if (from == Sides::kOwn) {
    const std::span<double> states = view(&FV_BORDER_STORE::states, FV_BORDER_STORE::kStates);
    // For unknown 3 the left value is at 6 and the right one at 7.
    const std::size_t at = 2 * k + (left ? 0 : 1);
    return at < states.size() ? &states[at] : nullptr;
  }
  if (own_bed_ && k == 0) {
    const std::span<double> bed = view(&FV_BORDER_STORE::bed_levels, FV_BORDER_STORE::kBedLevels);
    return bed.size() >= 2 ? &bed[left ? 0 : 1] : nullptr;
  }
  return nullptr;
}

// The bed elevation is unknown 0, so a border without unknowns has none and is refused.
UNKNOWNS_BORDER& BORDER_FV_2D::bed_unknown(const char* operation) {
  const std::span<UNKNOWNS_BORDER> u = unknowns();
  if (u.empty()) {
    throw ArgumentError(std::string(operation) + ": the border has no bed elevation");
  }
  return u[0];
}

// Copies the bed elevation, side by side, from the other border. Both borders must be linked far
// enough for side_value to find unknown 0 on the sides concerned.
void BORDER_FV_2D::transfer_topo_from_FV_2D(const BORDER_FV_2D& other) {
  constexpr const char* kOperation = "transfer_topo_from_FV_2D";
  bool left = false;
  bool right = false;
  // Kind 1 copies both sides. Kind 3 follows inner_node: 0 copies both, 1 the left alone and 2 the
  // right alone. Other kinds are left unchanged.
  if (kind == 1) {
    left = right = true;
  } else if (kind == 3) {
    if (inner_node > 2) {
      console().write_line("inner_both non attendu dans transfer_topo_from_FV_2D");
      return;
    }
    left = inner_node != 2;
    right = inner_node != 1;
  } else {
    return;
  }
  // Called for its check on this border; the reference it returns is not needed.
  bed_unknown(kOperation);
  if (other.unknowns().empty()) {
    throw ArgumentError(std::string(kOperation) + ": the other border has no bed elevation");
  }
  const auto copy = [&](double* to, const double* from) {
    if (to == nullptr || from == nullptr) {
      throw ArgumentError(std::string(kOperation) + ": a side's bed elevation is not linked");
    }
    *to = *from;
  };
  if (left) copy(side_value(0, true), other.side_value(0, true));
  if (right) copy(side_value(0, false), other.side_value(0, false));
}

// Lists a member border and makes this multiple border the side of the member's nodes. The owner
// code left on the member keeps a later claim_first_side or claim_second_side from taking that
// side back without force.
void MULTIPLE_BORDER_2D_FV::add_border_multiple_border_2d_fv(BORDER_FV_2D& border, bool /*flag*/) {
  NODE_2D_FV* first = border.left_node();
  NODE_2D_FV* second = border.right_node();
  // Refused before the list changes: an unlinked member must not stay listed.
  if (first == nullptr || second == nullptr) {
    throw ArgumentError("add_border_multiple_border_2d_fv: the member border is not linked");
  }
  member_borders.add_border_to_list_2d_fv(&border);
  // The count is read after the member is added, so members number from 1: the fourth member of
  // border 3 gets 204. The first member of border 1 gets 1, which still differs from the 0 of an
  // unowned side.
  const std::int32_t code = (position_number - 1) * 100 + member_borders.count;
  const bool along_x = orientation == 1;
  // Two different nodes: the member lies between them, so both of its sides are owned and both
  // nodes see the multiple border instead.
  if (first->position_number != second->position_number) {
    border.set_first_side_owner(code);
    border.set_second_side_owner(code);
    first->set_side_border(along_x ? kSideRight : kSideUpper, this);
    second->set_side_border(along_x ? kSideLeft : kSideLower, this);
    return;
  }
  // One node: the side of it the member lies on.
  const bool above = along_x ? border.position().x > first->position().x
                             : border.position().y > first->position().y;
  // For orientation 1, a member at x = 12 and a node centred at x = 10 give the node's right side,
  // and just the first owner is set. A member level with the centre goes to the left or lower
  // side.
  if (above) {
    first->set_side_border(along_x ? kSideRight : kSideUpper, this);
    border.set_first_side_owner(code);
  } else {
    first->set_side_border(along_x ? kSideLeft : kSideLower, this);
    border.set_second_side_owner(code);
  }
}

}  // namespace vorozo
