// The wet-dry front rules of the pure-water borders and the mobile dams: a
// dry cell joins the computed cells once its wet neighbour's water stands
// above its bed; a border whose cells dry turns into a boundary of the
// wet side (complex, impervious or free), and gives its place back to the
// border it replaced when the water returns.
#include <string>

#include "core/error.hpp"
#include "network1d/border_1d_pure_water.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/node_1d_fv.hpp"
#include "network1d/node_1d_pure_water.hpp"

namespace vorozo {

namespace {

// A dry cell can still be counted among the computed cells, so wet and counted are asked
// separately. Neither pointer is null in a pair that cells_of returns.
struct FrontCells {
  NODE_1D_FV* up;
  NODE_1D_FV* down;
  bool any_wet() const { return up->wet || down->wet; }
  bool any_computed() const { return up->counted || down->counted; }
  bool both_computed() const { return up->counted && down->counted; }
};

// The two cells a border stands between. An impervious border is linked to
// its wet cell alone (both links name it): its twin still knows both.
FrontCells cells_of(const BORDER_FV_1D& border, const char* operation) {
  const BORDER_FV_1D* twin = border.linked_border_3;
  // The test also holds when both links are null, so a border linked to no cell takes its twin's
  // pair too. The twin's cells differ, so the recursion goes one step at most. A border with one
  // cell and no twin gets that cell on both sides.
  if (border.upstream_node == border.downstream_node && twin != nullptr &&
      twin->upstream_node != nullptr && twin->upstream_node != twin->downstream_node) {
    return cells_of(*twin, operation);
  }
  if (border.upstream_node == nullptr || border.downstream_node == nullptr) {
    throw ArgumentError(std::string(operation) + ": " + border.describe_border() + " lacks a cell");
  }
  return {border.upstream_node, border.downstream_node};
}

BORDER_1D_PURE_WATER& twin_of(const BORDER_FV_1D& border, const char* operation) {
  auto* twin = dynamic_cast<BORDER_1D_PURE_WATER*>(border.linked_border_3);
  if (twin == nullptr) {
    throw ArgumentError(std::string(operation) + ": " + border.describe_border() +
                        " has no pure-water twin");
  }
  return *twin;
}

// Out of service until the network releases it: listed without being
// numbered there, so that its place in the computed list (which its twin
// shares) is not overwritten.
void retire(MESH_1D_FV& m, BORDER_FV_1D& border) {
  m.replaced_borders.DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT::add_border_to_list_1d_fv(&border);
}

// The border joins the computed list: one already
// listed keeps its place, and a twin coming back takes the place of the
// border converted from it; a swap with position count + 1 would leave
// whatever lies past the end, or a border out of service, in the list.
void enter_computed_list(MESH_1D_FV& m, BORDER_FV_1D& border) {
  // Positions count from 1, with 0 for unlisted: position 5 is elements[4].
  const std::int32_t p = border.computed_position;
  if (p > 0 && p <= m.computed_borders.count) {
    BORDER_FV_1D* held = m.computed_borders.elements[static_cast<std::size_t>(p - 1)];
    if (held == &border) return;
    if (held != nullptr && held->linked_border_3 == &border) {
      m.computed_borders.put_border_at_position_1d_fv(&border, p);
      return;
    }
  }
  m.computed_borders.add_border_to_counted_list_1d_fv(&border);
}

}  // namespace

// Finds the border that stands in the computed list for the one a cell names. It climbs at most
// four parent links, then checks the place of the border reached: the holder is returned only if
// its linked_border_3 points back and it is still in service. Otherwise the border reached is
// returned, listed or not.
BORDER_FV_1D* listed_border_1d_pw(const MESH_1D_FV& mesh, BORDER_FV_1D* border) noexcept {
  for (int depth = 0; depth < 4; ++depth) {
    auto* pure = dynamic_cast<BORDER_1D_PURE_WATER*>(border);
    if (pure == nullptr || pure->parent_border == nullptr) break;
    border = pure->parent_border;
  }
  if (border == nullptr) return nullptr;
  const std::int32_t p = border->computed_position;
  const auto& held = mesh.computed_borders.elements;
  if (p < 1 || static_cast<std::size_t>(p) > held.size()) return border;
  BORDER_FV_1D* there = held[static_cast<std::size_t>(p - 1)];
  if (there == nullptr || there == border || there->linked_border_3 != border) return border;
  // A replacement already out of service does not stand for it.
  for (const BORDER_FV_1D* r : mesh.replaced_borders.in_use()) {
    if (r == there) return border;
  }
  if (mesh.border_given_back_1d_fv(there)) return border;
  return there;
}

void BORDER_1D_PURE_WATER::wetting_rule_1d_pw() {
  switch (kind) {
    case kBorderPointedTo:
    case kBorderComposite:
      wet_front_linked_border_1d_pw();
      return;
    case kBorderWetSide:
      wet_front_closed_border_1d_pw();
      return;
    default:
      wet_front_inner_border_1d_pw();
      return;
  }
}

// The result means the same in each branch: true while a cell beside the border is wet or counted,
// false once neither is.
bool BORDER_1D_PURE_WATER::drying_rule_1d_pw() {
  switch (kind) {
    case kBorderPointedTo:
    case kBorderComposite:
      return dry_front_linked_border_1d_pw();
    case kBorderWetSide:
      return dry_front_closed_border_1d_pw();
    default:
      return dry_front_inner_border_1d_pw();
  }
}

void BORDER_1D_PURE_WATER::wet_front_inner_border_1d_pw() {
  wet_front(false);
}
void BORDER_1D_PURE_WATER::wet_front_linked_border_1d_pw() {
  wet_front(true);
}

// With linked false this border itself enters the computed list; with linked true its twin enters
// and this border is retired. While no cell is wet, or the water stands too low, the border just
// goes back on front_borders.
void BORDER_1D_PURE_WATER::wet_front(bool linked) {
  constexpr const char* kOperation = "wetting rule";
  MESH_1D_FV& m = network(kOperation);
  const FrontCells c = cells_of(*this, kOperation);
  test_mark = 0;
  if (!c.any_wet()) {
    m.front_borders.add_border_to_test_list_1d_fv(this);
    return;
  }
  // If both cells are wet, the upstream one counts as the wet cell and the downstream one goes
  // through the same level test.
  NODE_1D_FV* wet_cell = c.up->wet ? c.up : c.down;
  NODE_1D_FV* dry_cell = wet_cell == c.up ? c.down : c.up;
  if (!compare_levels_border_1d_pw(*wet_cell, *dry_cell)) {
    m.front_borders.add_border_to_test_list_1d_fv(this);
    return;
  }
  // A list_index of 0 means the cell is not in the list yet; without this test a cell reached from
  // both its borders would be added twice.
  if (dry_cell->list_index == 0) {
    m.computed_nodes.add_node_to_counted_list_1d_fv(dry_cell);
    if (auto* cell = dynamic_cast<NODE_1D_PURE_WATER*>(dry_cell)) cell->wetted_by_front = true;
  }
  BORDER_FV_1D* entering = linked ? &twin_of(*this, kOperation) : this;
  // An unlinked border of the network's end kind keeps its kind and place; the front only brings
  // in its cell.
  if (linked || kind != m.end_border_kind) {
    enter_computed_list(m, *entering);
    entering->kind = kBorderWetted;
  }
  if (linked) {
    copy_state_to_linked_border_fv();
    retire(m, *this);
  }
  const std::int32_t own_position = entering->computed_position;
  for (BORDER_FV_1D* next : {listed_border_1d_pw(m, dry_cell->upstream_border),
                             listed_border_1d_pw(m, dry_cell->downstream_border)}) {
    if (next == nullptr || next == this || next->kind == m.end_border_kind) continue;
    // With own_position 5, a neighbour at 0 becomes a candidate, one at 9 goes under test and one
    // at 3 is left alone. The strict comparison also skips the twin that has just entered, which
    // the test against this does not catch.
    if (next->computed_position == 0) {
      m.candidate_borders.add_border_to_test_list_1d_fv(next);
    } else if (next->computed_position > own_position &&
               (!linked || next->kind != kBorderOrdinary)) {
      m.front_borders.add_border_to_test_list_1d_fv(next);
    }
  }
}

// The border converts itself. One wet cell with both cells counted gives the complex kind, a wet
// cell without that the impervious kind, and two dry cells with one still counted the free kind.
// With neither counted nothing is converted.
bool BORDER_1D_PURE_WATER::dry_front_inner_border_1d_pw() {
  constexpr const char* kOperation = "dry_front_inner_border_1d_pw";
  const MESH_1D_FV& m = network(kOperation);
  const FrontCells c = cells_of(*this, kOperation);
  test_mark = 0;
  if (c.any_wet()) {
    convert_mobile_structure_border_fv(c.both_computed() ? m.complex_border_kind
                                                         : m.impervious_border_kind);
    return true;
  }
  if (c.any_computed()) {
    convert_mobile_structure_border_fv(m.free_border_kind);
    return true;
  }
  return false;
}

bool BORDER_1D_PURE_WATER::dry_front_linked_border_1d_pw() {
  constexpr const char* kOperation = "dry_front_linked_border_1d_pw";
  MESH_1D_FV& m = network(kOperation);
  const FrontCells c = cells_of(*this, kOperation);
  test_mark = 0;
  if (c.any_wet()) {
    BORDER_1D_PURE_WATER& twin = twin_of(*this, kOperation);
    // The state is copied before the conversion because the new border is made as a copy of the
    // twin, not of this border.
    copy_state_to_linked_border_fv();
    twin.convert_mobile_structure_border_fv(c.both_computed() ? m.complex_border_kind
                                                              : m.impervious_border_kind);
    retire(m, *this);
    return true;
  }
  if (!c.any_computed()) {
    copy_state_to_linked_border_fv();
    retire(m, *this);
    return false;
  }
  // Both cells are dry but one is still counted: the border stays in service unchanged.
  return true;
}

// A closed border already suits one wet cell beside an uncounted one, so it stays in that case.
// Otherwise it hands over to its twin, which turns complex beside a wet cell or free beside dry
// ones.
bool BORDER_1D_PURE_WATER::dry_front_closed_border_1d_pw() {
  constexpr const char* kOperation = "dry_front_closed_border_1d_pw";
  MESH_1D_FV& m = network(kOperation);
  const FrontCells c = cells_of(*this, kOperation);
  test_mark = 0;
  if (c.any_wet()) {
    if (c.both_computed()) {
      BORDER_1D_PURE_WATER& twin = twin_of(*this, kOperation);
      copy_state_to_linked_border_fv();
      twin.convert_mobile_structure_border_fv(m.complex_border_kind);
      retire(m, *this);
    }
    return true;
  }
  BORDER_1D_PURE_WATER& twin = twin_of(*this, kOperation);
  copy_state_to_linked_border_fv();
  retire(m, *this);
  if (!c.any_computed()) return false;
  twin.convert_mobile_structure_border_fv(m.free_border_kind);
  return true;
}

// The mirror of the closed rule: this border stays while one cell is wet and both are counted, and
// its twin turns impervious when the dry cell drops out of the count.
bool BORDER_1D_PURE_WATER::dry_front_alternate_border_1d_pw() {
  constexpr const char* kOperation = "dry_front_alternate_border_1d_pw";
  MESH_1D_FV& m = network(kOperation);
  const FrontCells c = cells_of(*this, kOperation);
  test_mark = 0;
  if (c.any_wet() && c.both_computed()) return true;
  BORDER_1D_PURE_WATER& twin = twin_of(*this, kOperation);
  copy_state_to_linked_border_fv();
  retire(m, *this);
  if (c.any_wet()) {
    twin.convert_mobile_structure_border_fv(m.impervious_border_kind);
    return true;
  }
  if (!c.any_computed()) return false;
  twin.convert_mobile_structure_border_fv(m.free_border_kind);
  return true;
}

void BORDER_1D_PURE_WATER::convert_mobile_structure_border_fv(std::int8_t new_kind) {
  constexpr const char* kOperation = "convert_mobile_structure_border_fv";
  MESH_1D_FV& m = network(kOperation);
  if (kind == m.mobile_dam_border_kind) {
    m.logs[0].write_stop_log_file(
        "Try to convert mobile dam border into internal BC - Impossible !!");
  }
  BORDER_1D_PURE_WATER* made = create_border_1d_for_bc_kind(m, new_kind);
  if (made == nullptr) {
    throw ArgumentError(std::string(kOperation) + ": " + describe_border() +
                        " cannot become a border of kind " + std::to_string(new_kind));
  }
  // Copy first, link second: linking must have the last word on the new border's cells and side
  // values.
  made->copy_border_1d_pw(*this);
  // An end border's one cell is handed on the side it held.
  NODE_1D_FV* up = upstream_node;
  NODE_1D_FV* down = downstream_node;
  if (up != nullptr && up == down) {
    // If the cell names this border as its upstream border, the cell lies downstream, so the new
    // border is linked with (null, cell); otherwise with (cell, null).
    if (up->upstream_border == this) {
      up = nullptr;
    } else {
      down = nullptr;
    }
  }
  made->link_nodes_border_fv_1d(up, down);
  if (made->upstream_node == nullptr && made->downstream_node == nullptr) {
    // Kinds that link only through their components keep the cells too.
    made->upstream_node = upstream_node;
    // Without the cells, a later front rule on the new border could end in the error of cells_of.
    made->downstream_node = downstream_node;
  }
  if (computed_position > 0) {
    m.computed_borders.put_border_at_position_1d_fv(made, computed_position);
  }
  if (average_index > 0) m.averaged_borders.replace_border_in_average_list_1d_fv(this, made);
}

// The question passes along linked_border_3 until a border without that link tests its own cells.
// On success that border is back in the computed list, and a converted border that asked is
// retired; a mobile dam stays in service either way.
bool BORDER_1D_PURE_WATER::update_mobile_structure_border_fv() {
  constexpr const char* kOperation = "update_mobile_structure_border_fv";
  MESH_1D_FV& m = network(kOperation);
  if (linked_border_3 != nullptr) {
    const bool result = linked_border_3->update_mobile_structure_border_fv();
    if (kind == m.mobile_dam_border_kind) {
      if (!result) m.logs[0].write_to_file("Bord de barrage mobile qui est voisin de maille seche");
      test_mark = 0;
    } else if (result) {
      copy_state_to_linked_border_fv();
      retire(m, *this);
      test_mark = 0;
    }
    return result;
  }
  const FrontCells c = cells_of(*this, kOperation);
  // Both cells must be wet here, while the wetting rule is content with one wet cell and a high
  // enough level.
  if (!c.up->wet || !c.down->wet) return false;
  enter_computed_list(m, *this);
  kind = kBorderOrdinary;
  test_mark = 0;
  return true;
}

}  // namespace vorozo
