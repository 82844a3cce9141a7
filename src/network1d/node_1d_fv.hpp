// The cell of the 1-D finite-volume mesh: one segment of a reach, between
// an upstream and a downstream border. Its unknowns are 1 bed elevation,
// 2 wetted area, 3 discharge, each at three levels (NODE_FV's records:
// next_value the Runge-Kutta sum, previous_value the start of the step,
// estimation the stage being computed); operations on one level take a
// level selector: 1 start, 2 current, 3 accumulated.
//
// Its cross section turns a wetted area into depth, wetted perimeter and top
// width, or a depth into a wetted area, by section kind:
//   1 rectangular of width B (section value 4);
//   2 tabulated, three columns (depth, area, perimeter), linear lookup;
//   3 tabulated, four columns (the fourth the top width), width-based lookup;
//   4 circular conduit of diameter D (section value 4);
//  -2 as 2, the perimeter scaled by (1 + f h / hmax), f the cell's
//     auxiliary value 2 reached through the table's scale factor.
// section_values are links (1 wetted area, 2 depth, 3 wetted perimeter,
// 4 width or diameter): links 1 to 3 designate the section table's results
// when the cell has one, reals of the cell otherwise; link 4 always a real
// of the cell. The links and the reals live in the mesh's per-cell arrays,
// the section tables in the mesh's store of tables.
//
// The numerical operations of the cell (friction, right-hand sides,
// updates, dry tests) belong to the network's cell class; they are pure
// virtual here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/number_text.hpp"
#include "mesh/nodes.hpp"
#include "mesh/time_levels.hpp"

namespace vorozo {

class BinaryFile;
class BORDER_FV_1D;
class DYNAMIC_LIST_OF_GROUP;
class MESH_1D_FV;
class TABULAR_VALUES;

// Cross-section kinds.
inline constexpr std::int8_t kSectionRectangular = 1;
inline constexpr std::int8_t kSectionTable = 2;
inline constexpr std::int8_t kSectionTableWithWidth = 3;
inline constexpr std::int8_t kSectionCircular = 4;
inline constexpr std::int8_t kSectionTableWithFactor = -2;

// The level selectors the cells' operations take.
inline constexpr std::int8_t kLevelStart = selector_of(TimeLevel::kStart);
inline constexpr std::int8_t kLevelCurrent = selector_of(TimeLevel::kCurrent);
inline constexpr std::int8_t kLevelAccumulated = selector_of(TimeLevel::kAccumulated);

// The value of one level of an unknown; null for another selector.
inline double* level_value(UNKNOWNS_NODE& u, std::int8_t selector) noexcept {
  const std::optional<TimeLevel> level = level_of_selector(selector);
  return level ? &value_at_level(u, *level) : nullptr;
}

class NODE_1D_FV : public NODE_FV {
 public:
  // First, so that they share a cache line with the celerity: the time
  // step's bound reads the length and writes the celerity of every cell.
  double length = 0.0;
  double width = 0.0;  // top (free-surface) width, written by the section geometry
  MeshPoint position;  // the cell's centre
  // The skeleton position of the cell: index_i the zone and index_j the
  // vector (NODE's), index_k the segment along it; position_number is the
  // node number. `active` is NODE's counted flag, set while the cell is in
  // the counted list.
  std::int32_t index_k = 0;
  TABULAR_VALUES* section_table = nullptr;  // held by the mesh; null for analytic kinds
  BORDER_FV_1D* upstream_border = nullptr;
  BORDER_FV_1D* downstream_border = nullptr;
  std::int32_t influence_index = -9999;
  std::int8_t section_type = kSectionRectangular;
  double celerity = 0.0;  // the wave celerity the cell last computed
  double celerity_value() const noexcept override { return celerity; }

  // The links of section_values (empty until attached). Value k is
  // *section_values()[k - 1].
  std::span<double*> section_values() const noexcept {
    return {section_links_, static_cast<std::size_t>(section_count_)};
  }
  // The real the cell owns behind link k (1 to the number of section
  // values), in the mesh's arrays: what a link designates without a table.
  // ArgumentError outside the cell's count or for a cell without a 1-D mesh.
  double* own_section_value(std::int32_t k);

  // The cell's mesh as the 1-D finite-volume mesh; ArgumentError otherwise.
  // Every stage asks it per cell: the mesh that made the cell is kept typed,
  // so only a mesh set some other way pays for the cast.
  MESH_1D_FV& mesh_1d_fv(const char* operation) const {
    if (typed_mesh_ != nullptr && mesh == typed_mesh_base_) return *typed_mesh_;
    return checked_mesh_1d_fv(operation);
  }
  // "cell N (zone z, vector v, segment s)", for messages.
  std::string describe_cell() const;

  // ---- Section storage ------------------------------------------------------------
  // With table_flag > 0 and no table yet: a table of the mesh's store in
  // the default state with column_count columns. Then, when section_values
  // are not allocated and value_count >= 1: value_count links designating
  // nothing. ArgumentError for a cell without a 1-D mesh.
  virtual void attach_section_node_1d_fv(std::int8_t value_count, std::int8_t table_flag,
                                         std::int8_t column_count);

  // ---- Time levels ------------------------------------------------------------------
  // Start of a step: unknown 1's accumulator takes its start value, the
  // others' are 0; then every current value takes the start value.
  void reset_accumulators_node_fv() override;
  // End of a step, unknowns 2 to n: start := accumulated, accumulated := 0,
  // current := start. Unknown 1 is left as it is.
  virtual void shift_time_levels_node_1d_fv();
  virtual void empty_operation_node_1d_fv() {}
  // The strong condition as a depth (kinds 1, 11) or a level (2, 21) of
  // the cell: strong_bc_relation, or else the cell's section table for
  // tabulated kinds, read at that depth; an analytic section gives the
  // area of its own law. Current and accumulated area take it, then the
  // section follows. Other kinds change nothing. (imposed_cells_1d_fv_pw.cpp)
  void impose_strong_bc_node_fv() override;
  // The table the strong condition reads: strong_bc_relation, else the
  // section table of a tabulated cell; null for an analytic section.
  TABULAR_VALUES* strong_bc_table_node_1d_fv() const;

  // ---- Section geometry (section_geometry_1d_fv.cpp) ----------------------------------
  // Not virtual: every stage runs them on every cell, and no cell class
  // changes them.
  //
  // From the wetted area A of unknown 2 at the level: the section values
  // and width, by kind (nothing for another level or kind). Kind 1: depth
  // A / B, perimeter B + 2 A / B; tables: looked up at A (their area
  // column the abscissa); kind 4: the depth from the present one by
  // Newton. A flat interval of a table (a repeated row) takes the width of
  // the nearest interval of non-zero depth extent. ArgumentError naming
  // the cell for a tabulated kind without its table, a width or diameter
  // <= 0, or section values or unknowns missing.
  void compute_section_node_1d_fv(std::int8_t level);
  // With given = 2 the value is a depth h: unknown 2 at the level takes the
  // wetted area for it and width is set (kind 4 also writes the perimeter;
  // a depth outside 0..D is taken at the nearest end). Another code
  // changes nothing. Tables are left with depth as their abscissa. Errors
  // as compute_section_node_1d_fv.
  void compute_section_for_value_node_1d_fv(std::int8_t given, double value, std::int8_t level);

  // ---- State --------------------------------------------------------------------------
  // The cell's binary state records (sequential_records.hpp): zone and
  // vector; number, list index and active flag; celerity and wet flag; the
  // unknowns (current, accumulated, start); the auxiliary values; the number
  // of section values.
  virtual void write_node_1d_fv(BinaryFile& file) const;
  // The cell's references to its mesh, borders, section table and section
  // links emptied, then release_node_fv: what they designate lives on.
  virtual void release_node_1d_fv();
  // The cell's dump (add_state_to_params_node_fv), then its upstream and
  // downstream borders' into "left border" and "right border", numbered
  // with the 1-D node dump count; a missing border writes no group.
  virtual void add_state_to_params_node_1d_fv(DYNAMIC_LIST_OF_GROUP& params,
                                              bool numbered = true) const;

  // ---- The network cell's operations -----------------------------------------------
  virtual std::int32_t reset_node_1d_pw() = 0;
  virtual double celerity_node_1d_pw() = 0;
  virtual void dispatch_friction_node_1d_pw(std::int8_t selector) = 0;
  virtual void dispatch_rhs_node_1d_pw(std::int8_t selector) = 0;
  virtual void dispatch_update_node_1d_pw(std::int8_t selector) = 0;
  virtual void accumulate_rk_stage_node_1d_pw() = 0;
  virtual void check_wet_node_1d_pw() = 0;
  virtual bool check_dry_node_1d_pw() = 0;
  virtual bool test_dry_node_1d_pw() = 0;
  virtual bool is_negative_node_1d_pw(std::int32_t unknown) = 0;
  virtual bool is_dry_node_1d_pw(std::int8_t level) = 0;
  virtual void zero_unknowns_node_1d_pw(std::int8_t level) = 0;
  virtual void zero_new_area_node_1d_pw() = 0;
  // factor := the multiplier of the outflows that empties the cell; true
  // when it is below 1.
  virtual bool check_positivity_node_1d_pw(double& factor, bool losses_flow_out) = 0;
  virtual void limit_froude_node_1d_pw(std::int8_t level) = 0;
  virtual void velocity_node_1d_pw(std::int8_t level, double& velocity, double& depth) = 0;
  virtual void scale_unknown_node_1d_pw(std::int8_t level, double factor) = 0;
  // Points section_values at the table's results or the cell's own reals,
  // link 4 at a real of the cell set to 1.
  virtual void link_section_values_node_1d_pw() = 0;
  virtual double solve_depth_node_1d_pw() = 0;
  virtual double solve_froude_depth_node_1d_pw() = 0;

 private:
  friend class MESH_1D_FV;
  MESH_1D_FV& checked_mesh_1d_fv(const char* operation) const;
  // Set with mesh by the mesh that makes the cell (make_nodes_1d_fv).
  void adopt_mesh_1d_fv(MESH_1D_FV& owner);
  MESH_1D_FV* typed_mesh_ = nullptr;
  const MESH_GEN* typed_mesh_base_ = nullptr;  // the same mesh, as mesh holds it
  double** section_links_ = nullptr;           // the cell's row of the mesh's links
  std::int8_t section_count_ = 0;
};

}  // namespace vorozo
