// The one-dimensional finite-volume mesh: a river network given as a
// skeleton of polylines (reaches) cut into cells (one per segment) and
// borders (one per vertex), with junctions where reaches meet. It holds the
// model's settings, the scheme codes and counts that cells and borders read
// when they are made or updated, the tables of every cell, border, reach and
// junction, and the lists of those that take part in the computation.
//
// It is abstract: the river network derives from it and supplies the cells
// and borders (of its own classes), the data readers and the choice of the
// computed cells and borders. The counts of 1-D models are the
// FV_MODEL_SIZES fields (number of unknowns: unknown_count; of node values:
// node_value_count; of right-hand-side terms: node_array_size_a and _b; of
// border values: border_unknown_count; of fluxes: border_flux_count; of
// extra values: border_extra_count); those without a slot there are fields
// of this class.
//
// Storage. Cells and borders are made by the mesh, in blocks of its
// storage (make_nodes_1d_fv, make_borders_1d_fv, add_border_1d_fv), never
// one allocation each; their values are rows of the mesh's arrays: the
// finite-volume values (node_values, border_values), and the 1-D cells'
// section links and reals and the borders' law coefficients. Addresses stay
// valid until the cells or borders are made again or released; what refers
// to them (the tables, lists, links between cells and borders, reaches and
// junctions) is emptied first.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/tree_zones.hpp"
#include "geometry/zone.hpp"
#include "mesh/borders.hpp"
#include "mesh/fv_model_sizes.hpp"
#include "mesh/nodes.hpp"
#include "mesh/record_pool.hpp"
#include "mesh/regular_grids.hpp"
#include "mesh/value_array.hpp"
#include "network1d/border_fv_1d.hpp"
#include "network1d/lists_1d_fv.hpp"
#include "network1d/node_1d_fv.hpp"
#include "network1d/record_pools.hpp"
#include "parameters/tabular_values.hpp"
#include "results/results_1d.hpp"

namespace vorozo {

class MESH_1D_FV;

// Positions of scheme_codes (from 1) that the one step reads.
inline constexpr std::int32_t kNodeUpdateSelector = 8;
inline constexpr std::int32_t kRecomputeSelector = 9;
inline constexpr std::int32_t kContinuitySelector = 10;
inline constexpr std::int32_t kMomentumSelector = 11;
inline constexpr std::int32_t kSourceSelector = 12;
inline constexpr std::int32_t kBorderUpdateSelector = 13;
inline constexpr std::int32_t kLimiterSelector = 14;
inline constexpr std::int32_t kContinuityFluxSelector = 15;
inline constexpr std::int32_t kMomentumFluxSelector = 16;
inline constexpr std::int32_t kFrictionSelector = 18;

// A junction of reaches: the reach-end borders that meet there, each with
// its sign (-1 a reach starts there, +1 it ends there).
struct JUNCTION_1D_FV {
  std::vector<BORDER_FV_1D*> connections;  // not owned
  std::vector<double> coefficients;
  std::int32_t number_of_connections = 0;
  std::int32_t identity = 0;
  MESH_1D_FV* mesh = nullptr;
};

// One reach: its end and second cells, the junctions and skeleton tree
// nodes at its two ends, and the key of its polyline in the skeleton.
struct REACH_1D_FV {
  MESH_1D_FV* mesh = nullptr;
  std::int32_t unused = -1;
  NODE_1D_FV* first_node = nullptr;
  JUNCTION_1D_FV* upstream_junction = nullptr;
  TREE_NODE* upstream_tree_node = nullptr;
  NODE_1D_FV* last_node = nullptr;
  JUNCTION_1D_FV* downstream_junction = nullptr;
  TREE_NODE* downstream_tree_node = nullptr;
  NODE_1D_FV* first_inner_node = nullptr;
  std::int32_t first_inner_number = 0;
  std::int32_t inner_count = 0;
  std::int32_t key = 0;
};

// The rows of a per-segment model file: the skeleton position of each
// segment (zone, vector, segment) and its value.
struct SegmentValues {
  std::vector<std::array<std::int32_t, 3>> positions;
  std::vector<double> values;
};

class MESH_1D_FV : public MESH_1D, public FV_MODEL_SIZES {
 public:
  // ---- Settings ---------------------------------------------------------------------
  std::int8_t inner_border_kind = kBorderOrdinary;
  std::int8_t end_border_kind = kBorderWithCondition;
  // Codes the cells and borders read, positions 1 to 18 (scheme_code(p)).
  std::array<std::int8_t, 18> scheme_codes{0, 3, 4, 5, 7, 0, 0, 1, 2, 2, 3, 5, 4, 5, 5, 6, 0, 1};
  std::int8_t border_update_flag = 1;  // handed unchanged to every border update
  std::int32_t number_of_borders = 0;
  std::int32_t number_of_inner_borders = 0;
  std::int32_t number_of_end_borders = 0;  // two per reach
  std::int32_t number_of_cfl_nodes = 0;    // leading computed cells that bound the time step
  std::int32_t number_of_rhs_nodes = 0;    // leading computed cells the base step updates
  double max_celerity = 0.0;
  double max_froude = 20.0;
  std::int8_t reconstruction = 1;  // 1 constant, 2 linear
  std::int8_t limiter = 7;
  double limiter_tolerance = 0.0;
  std::int8_t friction_law = 3;  // 1 Bazin, 2 Colebrook, 3 Manning, 4 Barr-Bathurst
  std::int8_t model_count_a = 2;
  std::int8_t tabular_relation_option = 0;
  std::int8_t section_table_option = -1;  // > 0: cells make a section table
  std::int8_t section_table_columns = 3;
  std::vector<std::int8_t> tabular_relation_kinds{0};
  std::int8_t number_of_tabular_relations = 4;
  std::int8_t number_of_section_values = 4;
  std::int8_t number_of_bc_coefficients = 3;
  std::int32_t celerity_mode = -1;  // -1: u + sqrt(g h); otherwise |g h - u^2|
  std::int32_t steady_state = 0;    // 1: the set-up ends with the steady state
  std::int32_t steady_state_unknown = 0;
  std::int32_t run_status = 0;

  // ---- Skeleton, reaches, junctions -------------------------------------------------
  TREE_ZONES skeleton;
  std::vector<REACH_1D_FV> reaches;
  std::vector<JUNCTION_1D_FV> junctions;
  std::vector<TABULAR_VALUES> generic_tables;
  std::int32_t number_of_reaches = 0;
  std::int32_t number_of_junctions = 0;
  std::vector<std::string> topography_files;
  std::int32_t number_of_topography_files = 0;
  std::unique_ptr<ZONES> zones_of_influence;
  std::unique_ptr<ZONES> right_cross_lines;
  std::unique_ptr<ZONES> left_cross_lines;
  double cross_line_length = 0.0;
  BORDER_FV_1D* downstream_bc_border = nullptr;

  // ---- Tables and lists ----------------------------------------------------------
  // Cell k is nodes[k - 1], border k borders[k - 1]; entries not made yet
  // are null.
  std::vector<NODE_1D_FV*> nodes;
  std::vector<BORDER_FV_1D*> borders;
  DYNAMIC_LIST_OF_NODES_1D_FV_WITH_COUNT computed_nodes;
  DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT computed_borders;
  DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT imposed_nodes;
  DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT infiltration_nodes;
  DYNAMIC_LIST_OF_BORDERS_1D_FV_TEST front_borders;
  DYNAMIC_LIST_OF_BORDERS_1D_FV_TEST candidate_borders;
  DYNAMIC_LIST_OF_BORDERS_1D_FV_TEST wetted_neighbour_borders;
  DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT replaced_borders;
  DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT upstream_bc_borders;
  DYNAMIC_LIST_OF_AVERAGE_BORDERS_1D_FV averaged_borders;
  QUOR_RESULTS_1D results_1d;

  std::int32_t number_of_computed_nodes() const noexcept { return computed_nodes.count; }
  std::int32_t number_of_computed_borders() const noexcept { return computed_borders.count; }

  // ---- The values, a row per cell or border ----------------------------------------
  // The finite-volume values of the cells and borders: the arrays
  // themselves are what a step loops over.
  FV_NODE_STORE node_values;
  FV_BORDER_STORE border_values;
  // Per cell: the links of section_values (number_of_section_values) and
  // the reals the cell owns behind them.
  ValueArray<double*> section_links;
  ValueArray<double> section_reals;
  // Per border: the coefficients of its boundary-condition law.
  ValueArray<double> bc_coefficient_values;

  MESH_1D_FV();
  ~MESH_1D_FV() override;

  const FV_MODEL_SIZES& fv_model_sizes() const override { return *this; }
  FV_NODE_STORE* fv_node_store() override { return &node_values; }
  // The widths of the border arrays: unknowns, coefficients (border values),
  // fluxes and their sums, bc values (extra values), value records (the
  // section values), and two side values per unknown with a linear
  // reconstruction.
  FV_BORDER_WIDTHS border_widths_1d_fv() const;
  // Position p (1 to 18) of scheme_codes.
  std::int8_t& scheme_code(std::int32_t p) {
    return scheme_codes.at(static_cast<std::size_t>(p - 1));
  }

  // ---- Making cells and borders ------------------------------------------------------
  // The cell table of n empty entries and the cell arrays for n rows, zero;
  // the cells made before are released first (release_nodes_1d_fv).
  void start_nodes_1d_fv(std::int32_t n);
  // count cells of class Node, in one block, numbered first to first +
  // count - 1: each takes the table entry and the row of its number, with
  // this mesh as its mesh. Their values are not allocated: the maker
  // attaches the sections and allocates the unknowns. The first returned.
  // ArgumentError for a number outside the table or already made.
  template <class Node>
  Node* make_nodes_1d_fv(std::int32_t first, std::int32_t count);
  // The border table of n empty entries and the border arrays for n rows;
  // the borders made before are released first (release_borders_1d_fv).
  void start_borders_1d_fv(std::int32_t n);
  // As make_nodes_1d_fv, for borders of class Border (not prepared).
  template <class Border>
  Border* make_borders_1d_fv(std::int32_t first, std::int32_t count);
  // A border of class Border outside the table (a conversion's, a complex
  // border's component), in a new row of the border arrays.
  template <class Border>
  Border& add_border_1d_fv();
  // A section table in the default state, held by the mesh until the cells
  // are released.
  TABULAR_VALUES& new_section_table_1d_fv();

  // ---- Release -------------------------------------------------------------------
  // The borders: what refers to them is emptied first (cells' border links,
  // border lists, junctions, the downstream border), then they are
  // destroyed with their values.
  void release_borders_1d_fv();
  // The cells, the borders first, then what refers to the cells (cell
  // lists, reaches), with their values and section tables.
  void release_nodes_1d_fv();
  // Reaches, junctions, generic tables, cells, borders, lists, zone sets,
  // then the 1-D grid (deallocate_mesh_1d). Idempotent.
  virtual void deallocate_mesh_1d_fv();

  // ---- Life cycle ------------------------------------------------------------------
  // Does nothing: the set is not read and result, when given, is left as it
  // is. The network runs its steady state here.
  void update_from_parameters(DYNAMIC_LIST_OF_GROUP* parameter_set = nullptr,
                              std::int32_t* result = nullptr) override;

  // ---- The network's operations ------------------------------------------------------
  // Called once by the set-up, after the border update and after the
  // computed lists are found.
  virtual void after_boundary_conditions_hook_1d_fv() = 0;
  virtual void after_computed_lists_hook_1d_fv() = 0;
  // Fill nodes (entries 1..number_of_nodes_allocated) and borders (1..
  // number_of_borders, the first number_of_inner_borders of kind
  // inner_border_kind, the rest of end_border_kind) with prepared objects.
  virtual void create_nodes_1d_fv() = 0;
  virtual void create_borders_1d_fv() = 0;
  // Reads every per-cell and per-border input file of the model.
  virtual void read_data_1d_fv() = 0;
  // Fill computed_nodes and computed_borders, number_of_cfl_nodes and
  // number_of_rhs_nodes.
  virtual void find_computed_nodes_and_borders_1d_fv() = 0;
  // May re-sort or rebuild both computed lists after a step.
  virtual void update_computed_lists_1d_fv() = 0;

  // ---- Small operations ------------------------------------------------------------
  // Reads the per-segment model file simulation_stem + extension (both
  // trimmed of trailing blanks; the extension at most 10 characters): a
  // count n, then n records of three integers (zone, vector, segment) and a
  // real. A count of 0 or less gives empty rows. FileContentError naming
  // the file and record for a short or malformed file, IoError when it
  // cannot be read, ArgumentError for a longer extension.
  virtual SegmentValues open_model_file_1d_fv(std::string_view extension) const;
  // An absent border, whatever the points: it builds nothing.
  virtual std::unique_ptr<BORDER_FV_1D> border_between_points_1d_fv(const VERTEX& a,
                                                                    const VERTEX& b) const;

 private:
  // The section rows follow the cell arrays' rows.
  void sync_section_rows();
  void empty_border_references();
  void empty_node_references();
  template <class Record>
  void claim_numbers(std::vector<Record*>& table, std::int32_t first, std::int32_t count,
                     const char* what) const;

  RecordPools<NODE_1D_FV> node_records_;
  RecordPools<BORDER_FV_1D> border_records_;
  RecordPool<TABULAR_VALUES> section_tables_;
  friend class NODE_1D_FV;
};

// Reads a per-segment model file (see MESH_1D_FV::open_model_file_1d_fv).
SegmentValues read_segment_values_file(const std::string& path);
// Writes one: the count, then a record per row, list-directed, so that it
// reads back as it was.
void write_segment_values_file(const std::string& path, const SegmentValues& rows);

// ---- Templates ----------------------------------------------------------------------

template <class Record>
void MESH_1D_FV::claim_numbers(std::vector<Record*>& table, std::int32_t first, std::int32_t count,
                               const char* what) const {
  const auto n = static_cast<std::int64_t>(table.size());
  if (count < 1) return;
  if (first < 1 || std::int64_t{first} + count - 1 > n) {
    throw ArgumentError(std::string(what) + ": numbers " + std::to_string(first) + " to " +
                        std::to_string(std::int64_t{first} + count - 1) + " outside the table of " +
                        std::to_string(n));
  }
  for (std::int32_t k = first; k < first + count; ++k) {
    if (table[static_cast<std::size_t>(k - 1)] != nullptr)
      throw ArgumentError(std::string(what) + ": number " + std::to_string(k) + " is made already");
  }
}

template <class Node>
Node* MESH_1D_FV::make_nodes_1d_fv(std::int32_t first, std::int32_t count) {
  claim_numbers(nodes, first, count, "make_nodes_1d_fv");
  RecordPool<Node>& pool = node_records_.template pool<Node>();
  const std::int32_t before = pool.size();
  Node* made = pool.create(count);
  for (std::int32_t k = 0; k < count; ++k) {
    Node& node = pool.record(before + k);
    const std::int32_t number = first + k;
    node.mesh = this;
    node.position_number = number;
    node.place_in_store(node_values, number - 1);
    nodes[static_cast<std::size_t>(number - 1)] = &node;
  }
  return made;
}

template <class Border>
Border* MESH_1D_FV::make_borders_1d_fv(std::int32_t first, std::int32_t count) {
  claim_numbers(borders, first, count, "make_borders_1d_fv");
  RecordPool<Border>& pool = border_records_.template pool<Border>();
  const std::int32_t before = pool.size();
  Border* made = pool.create(count);
  for (std::int32_t k = 0; k < count; ++k) {
    Border& border = pool.record(before + k);
    const std::int32_t number = first + k;
    border.mesh = this;
    border.position_number = number;
    border.place_in_store(border_values, number - 1);
    borders[static_cast<std::size_t>(number - 1)] = &border;
  }
  return made;
}

template <class Border>
Border& MESH_1D_FV::add_border_1d_fv() {
  Border& border = border_records_.template pool<Border>().add();
  border.mesh = this;
  const std::int32_t row = border_values.add_row();
  while (bc_coefficient_values.rows() <= row) bc_coefficient_values.add_row();
  border.place_in_store(border_values, row);
  return border;
}

}  // namespace vorozo
