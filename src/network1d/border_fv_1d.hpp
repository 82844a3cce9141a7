// The border of the 1-D finite-volume mesh: the section between two
// consecutive cells of a reach, or the end section of a reach. For each
// unknown it links the values on its two sides (left_value upstream,
// right_value downstream) and keeps its own (center_value); it carries its
// fluxes and their time integrals, its position on the skeleton, its two
// cells and, for composite kinds, links to other borders.
//
// Kinds (fixed when the border is made):
//   1, 6  ordinary (6 carries a boundary condition: its bc_values are made
//         when it is prepared, and its bc_type becomes 100);
//   3     its cells point to it, it does not point to its cells;
//   4     attaches to the wet one of its cells only;
//   5     composite: hands both cells to its first two linked borders;
//   7, 71 split: the first linked border takes the upstream side, the
//         second the downstream side;
//   20    attaches to one cell, chosen by the upstream cell's active flag,
//         while both cells point to it.
// Other kinds link nothing.
//
// The flux procedures and boundary kinds are the network's border classes;
// what this class leaves to them is pure virtual.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "mesh/borders.hpp"
#include "network1d/pid_controller.hpp"

namespace vorozo {

class BinaryFile;
class MESH_1D_FV;
class NODE_1D_FV;

// Border kinds the border operations tell apart.
inline constexpr std::int8_t kBorderOrdinary = 1;
inline constexpr std::int8_t kBorderPointedTo = 3;
inline constexpr std::int8_t kBorderWetSide = 4;
inline constexpr std::int8_t kBorderComposite = 5;
inline constexpr std::int8_t kBorderWithCondition = 6;
inline constexpr std::int8_t kBorderSplit = 7;
inline constexpr std::int8_t kBorderSplitOther = 71;
inline constexpr std::int8_t kBorderActiveSide = 20;
// bc_type of a prepared border of kind 6.
inline constexpr std::uint8_t kConditionJunction = 100;

// The sections of a border: the value records 1 to 4 (extra_unknowns) hold
// the wetted area, depth, wetted perimeter and width.
inline constexpr std::size_t kBorderSectionRecords = 4;

class BORDER_FV_1D : public BORDER_FV {
 public:
  // Mapped fields of BORDER_FV: computed_position is the list index,
  // position_number the border's number, bc_type its boundary-condition
  // kind, inner_node the free side of a kind-3 border (1 only the upstream
  // cell active, 2 only the downstream one, 0 both), splitting_index the
  // flow direction, which_average the averaging kind, test_mark its mark
  // in a test list, extra_unknowns its value records.
  MeshPoint position;          // the middle of the cell face
  MESH_1D_FV* mesh = nullptr;  // not owned
  NODE_1D_FV* upstream_node = nullptr;
  NODE_1D_FV* downstream_node = nullptr;  // for a reach end, the same cell
  BORDER_FV_1D* linked_border_1 = nullptr;
  BORDER_FV_1D* linked_border_2 = nullptr;
  BORDER_FV_1D* linked_border_3 = nullptr;
  double width = 0.0;          // top width of the section
  double node_distance = 0.0;  // between the centres of the two cells
  std::int32_t cross_line_index = -9999;
  // Its controller state (boundary kind 8): a slot of the mesh's
  // border_pid_controllers, -1 without one.
  std::int32_t pid_index = -1;
  std::int8_t kind = kBorderOrdinary;

  BORDER_FV_1D() = default;
  std::string_view border_kind_name() const override { return "1-D finite-volume border"; }

  // The coefficients of its boundary-condition law, in the mesh's arrays
  // (number_of_bc_coefficients zeros until set); empty without a mesh.
  std::span<double> bc_coefficients() const;
  // Its controller state in the mesh; null without one (or without a mesh).
  PID_CONTROLLER* pid_controller() const noexcept;

  // ---- Operations by kind: the network's border classes -------------------------
  void dispatch_border_fv(std::int32_t selector, std::int8_t flag) override = 0;
  void dispatch_fluxes_border_fv(std::int32_t selector) override = 0;
  void forward_selector_border_fv(std::int32_t selector, double first, double second) override = 0;
  void register_border_in_lists_border_fv() override = 0;
  bool update_mobile_structure_border_fv() override = 0;
  void convert_mobile_structure_border_fv(std::int8_t kind) override = 0;
  void copy_state_to_linked_border_fv() override = 0;
  void allocate_tabular_relation_border_fv() override = 0;
  // Makes this border a copy of other.
  virtual void copy_border_1d_pw(BORDER_FV_1D& other) = 0;
  // Whether the water of cell a stands above the bed of cell b.
  virtual bool compare_levels_border_1d_pw(const NODE_1D_FV& a, const NODE_1D_FV& b) = 0;
  virtual void set_states_border_1d_pw() = 0;
  virtual void mass_flux_border_1d_pw() = 0;
  virtual void momentum_flux_border_1d_pw() = 0;
  // The area at which the border's Froude number is target.
  virtual void solve_border_state_1d_pw(double target) = 0;
  // Scales the discharge by factor when it flows the way of reference.
  virtual bool limit_flux_border_1d_pw(double factor, double reference) = 0;

  // ---- Flow direction and time integrals -----------------------------------------
  // splitting_index from the discharges on the two sides (unknown 3), b
  // upstream and c downstream (BORDER_FV::flow_direction_code): 1
  // downstream, 2 upstream, 3 meeting and cancelling, 4 leaving on both
  // sides, 5 none. ArgumentError when the discharge is not linked.
  void flow_direction_border_fv() override;
  // scalar_sum_1 += w x own discharge x the mesh's dt (made at 0 first
  // when absent); the second adds the same to scalar_sum_2 too.
  // ArgumentError without a mesh or a third unknown.
  void integrate_scalar_border_fv(double weight) override;
  void integrate_scalars_border_fv(double weight) override;

  // ---- Set-up --------------------------------------------------------------------
  // mesh and number; the test mark, boundary kind, average index and kind,
  // width and spacing cleared.
  virtual void set_link_border_fv_1d(MESH_1D_FV& owner, std::int32_t number);
  // set_link_border_fv_1d, allocate_unknowns_border_fv_1d, and for kind 6
  // allocate_extra_values_border_fv_1d with bc_type 100; then the empty
  // hook. A border is prepared once: ArgumentError for a second time.
  virtual void prepare_border_fv_1d(MESH_1D_FV& owner, std::int32_t number);
  virtual void empty_hook_border_fv_1d() {}
  virtual void empty_operation_border_fv_1d() {}
  // The side links of every unknown by the mesh's reconstruction: 1 the
  // current values of the upstream and downstream cells themselves; 2 a
  // value of the border's own for each side link still empty (the linear
  // reconstruction stores its side values there); other options nothing.
  // ArgumentError when a cell needed is missing or holds fewer unknowns.
  virtual void reconstruct_border_fv_1d();
  // The border's row in its mesh's arrays (-1 before it has one).
  std::int32_t value_row_1d_fv() const noexcept { return store_row(); }
  // Both sides of the value records at the sections of upstream_node (a
  // closed border's one wet cell).
  void link_records_to_wet_cell();
  // The border and its cells linked by kind (see above); a or b may be
  // null (a reach end).
  virtual void link_nodes_border_fv_1d(NODE_1D_FV* a, NODE_1D_FV* b);
  // unknowns (number_of_unknowns, unlinked, 0) and coefficients
  // (number_of_border_values zeros), then the tabulated-relation holders
  // (number_of_tabular_relations, tabular_relation_option).
  // ArgumentError without a mesh, or when already made.
  virtual void allocate_unknowns_border_fv_1d();
  // fluxes (number_of_fluxes zeros) when absent; otherwise nothing.
  virtual void allocate_flux_values_border_fv_1d();
  // bc_values (number_of_extra_values zeros).
  virtual void allocate_extra_values_border_fv_1d();

  // ---- Section geometry (section_geometry_1d_fv.cpp) ----------------------------------
  // The value records and width from a given area, or else a given depth,
  // by the section kind of the upstream cell (its table for kinds 2, 3,
  // -2 is the first relation of the border's first holder; B the value the
  // first link of record 4 designates, D the upstream cell's section value
  // 4); then, in every case, unknown 2's own value := record 1.
  // ArgumentError naming the border for what the kind needs and misses.
  virtual void put_geometry_border_fv_1d(std::optional<double> area,
                                         std::optional<double> depth = std::nullopt);
  // The width alone (tables looked up); kind 4 and others nothing.
  virtual void update_geometry_border_fv_1d(std::optional<double> area,
                                            std::optional<double> depth = std::nullopt);

  // ---- State ---------------------------------------------------------------------
  // The border's binary state records (sequential_records.hpp): list
  // index; zone and vector of its upstream then downstream cell (0 when
  // absent); its unknowns (own, upstream, downstream); its coefficients;
  // its fluxes; its value records.
  virtual void write_border_fv_1d(BinaryFile& file) const;

  // ---- Controller (pid_controller.cpp) ----------------------------------------------
  // Its copy (in its slot of the mesh) of the mesh controller numbered number (the last of several
  // wins), sharing its set point and time, window as the mesh's, growth
  // step 1000. For a water-level controller, the upstream cell's section is
  // computed at the start level and bc value 1 set to its water level.
  // ArgumentError without a mesh, when no controller carries the number
  // (the border then unchanged), or for a water-level controller without an
  // upstream cell or bc values.
  virtual void init_pid_border_fv_1d(std::int32_t number);

  // "border N", for messages.
  std::string describe_border() const;

 protected:
  FV_BORDER_STORE* mesh_border_store() const override;

 private:
  // The border's mesh; ArgumentError naming the operation without one.
  MESH_1D_FV& owner(const char* operation) const;
};

}  // namespace vorozo
