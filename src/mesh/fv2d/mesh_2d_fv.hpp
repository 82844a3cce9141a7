// The 2-D finite-volume mesh as the mesh area knows it: the record its
// nodes, borders and the cut-cell mesher read, and the operations of the
// 2-D model that they call. The model itself (its life cycle, steps, node
// operations and readers) is the concrete class of the 2-D model area,
// derived from this one; here those operations are pure virtual.
//
// The model sizes (FV_MODEL_SIZES) are fields of the mesh under their own
// names and reach nodes and borders through fv_model_sizes().
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "mesh/border_lists.hpp"
#include "mesh/borders.hpp"
#include "mesh/fv2d/convergence_nodes_2d.hpp"
#include "mesh/fv_model_sizes.hpp"
#include "mesh/model_parameters_fv.hpp"
#include "mesh/nodes.hpp"
#include "mesh/record_pool.hpp"
#include "mesh/regular_grids.hpp"

namespace vorozo {

class BinaryFile;
class QUOR_REAL_2D;
class VECTOR;
class ZONES;
class SEGMENT_PTR;

class MESH_2D_FV : public MESH_2D, public FV_MODEL_SIZES {
 public:
  double maximum_froude = 0.0;       // "Maximum Froude"
  std::int8_t reconstruction = 0;    // "Reconstruction": 1 constant, 2 linear
  std::int8_t limiter = 0;           // "Limiteur"
  std::int8_t turbulence_model = 0;  // "Turbulence model": 0 none, 1 to 4
  std::int32_t border_count = 0;
  // The node table (one node per active cell; node k is all_nodes[k - 1])
  // and the border table. The mesh's pools own the nodes and borders; the
  // tables and the lists below only refer to them.
  std::vector<NODE_2D_FV*> all_nodes;
  std::vector<BORDER_FV_2D*> borders;
  DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT computed_nodes;
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT counted_borders;
  // The values of the nodes and borders, a row each, node-major: the
  // arrays themselves (node_values.unknowns.dense() and the others) are
  // what a model's step loops over, the nodes and borders made by
  // create_nodes_2d_fv and create_border_objects_2d_fv in table order.
  // Sized when those are made, never moved until they are made again or
  // released.
  FV_NODE_STORE node_values;
  FV_BORDER_STORE border_values;

  // ---- Whole-mesh views for the model's step -------------------------------------
  // The arrays over every node of the table, row k - 1 for node k: unknown
  // u of node k is node_unknowns()[(k - 1) * unknown_count + u - 1] (its
  // bed, unknown 1, among them), and likewise the right-hand sides
  // (node_array_size_a per node) and sources (held_source_width). Over
  // every border of the table: the fluxes (border_flux_count per border)
  // and, with border_topography, the beds the borders hold themselves (two
  // per border, left and right). Empty while the nodes or borders are not
  // made; borders made later (multiple borders, copies) are not in them.
  std::span<UNKNOWNS_NODE> node_unknowns() const noexcept { return node_values.unknowns.dense(); }
  std::span<double> node_rhs() const noexcept { return node_values.rhs.dense(); }
  std::span<double> node_sources() const noexcept { return node_values.source.dense(); }
  std::span<double> border_fluxes() const noexcept { return border_values.fluxes.dense(); }
  std::span<double> border_beds() const noexcept { return border_values.bed_levels.dense(); }

  ~MESH_2D_FV() override;

  const FV_MODEL_SIZES& fv_model_sizes() const override { return *this; }
  FV_NODE_STORE* fv_node_store() override { return &node_values; }
  // The widths of the border arrays that the mesh's settings give.
  FV_BORDER_WIDTHS border_widths_2d_fv() const;
  // The derivatives per border that setting up a border's derivatives
  // settles on (setup_derivatives_border_2d_fv).
  std::int8_t settled_border_derivative_count() const;

  // Every setting into the record; of the Runge-Kutta coefficients the
  // first rk_stages (at most three, as far as the mesh holds them), the
  // record's other places unchanged.
  virtual void get_model_parameters_2d_fv(MODEL_PARAMETERS_FV& record) const;
  // Every field of the record into the mesh; the coefficients become the
  // record's first max(rk_model, 0). ArgumentError, before anything
  // changes, for rk_model above 3: the record holds three coefficients.
  virtual void set_model_parameters_2d_fv(const MODEL_PARAMETERS_FV& record);

  // ---- Node operations of the 2-D model --------------------------------------
  // True when the node is dry (selector 1: by its water depth).
  virtual bool is_dry_node_2d_fv(NODE_2D_FV& node, std::int8_t selector) = 0;
  // The neighbour a cut cell at (i, j) is merged with: flags left, right,
  // bottom, top.
  virtual std::array<bool, 4> choose_merge_neighbour_node_2d_fv(NODE_2D_FV& node, std::int32_t i,
                                                                std::int32_t j) = 0;

  // ---- Topography and cut-cell readers ----------------------------------------
  virtual std::unique_ptr<QUOR_REAL_2D> read_topography_2d_fv() = 0;
  virtual std::unique_ptr<QUOR_REAL_2D> read_cutcells_2d_fv() = 0;
  virtual void read_cut_cell_conveyance_2d_fv() = 0;
  virtual void read_cut_cell_polygons_2d_fv() = 0;

  // ---- Borders: objects, count and assembly (border_assembly_2d_fv.cpp) --------
  std::int8_t nb_aux_values_3 = 0;          // third auxiliary array of each border
  bool border_topography = false;           // borders hold their own bed elevation
  std::int8_t turbulence_index = 0;         // "Turbulence index"
  std::int8_t border_derivative_count = 0;  // derivatives per border; 0: none
  std::int8_t relation_count = 0;           // tabulated relations per border
  bool relation_flag = false;               // constant states for the discharges only
  std::int8_t multiple_border_code = 8;     // the kind new multiple borders are made with
  std::int32_t nb_inner_borders = 0;        // between two active cells
  std::int32_t nb_boundary_borders = 0;     // between an active and an inactive cell
  // Borders made after the assembly (multiple borders, copies), in the
  // order made.
  std::vector<BORDER_FV_2D*> created_borders;

  // Node number of each cell, 0 where a cell has no node.
  QUOR_NODES_MB_2D node_numbers;
  // Cut-cell borders found by the counts: one code 4 (n - 1) + s per border
  // (node n, side s: 1 left, 2 right, 3 lower, 4 upper), and their number.
  DYNAMIC_LIST_OF_INTEGER cut_cell_indices;
  std::int32_t nb_cut_borders = 0;

  void node_numbers_from_mask_mesh_2d(const QUOR_ARRAY& mask) override {
    node_numbers.setup_from_array_nodes_mb_2d(mask);
  }
  // The node number of cell (i, j); below 1 when the cell has no node.
  std::int32_t node_at_ij_2d_fv(std::int32_t i, std::int32_t j) const {
    return node_numbers.node_at_ij_nodes_mb_2d(i, j);
  }
  // all_nodes: active_cell_count nodes of this mesh, numbered 1, 2, ...,
  // with their unknowns, in one block of the node pool with a row of the
  // node arrays each, their open area the cell measure. Nodes made before
  // are released first, with what refers to them (release_nodes_2d_fv).
  virtual void create_nodes_2d_fv();
  // borders: border_count borders of kind 1, not yet set up, in one block
  // of the border pool with a row of the border arrays each. Borders made
  // before are released first (release_borders_2d_fv).
  virtual void create_border_objects_2d_fv();
  // The borders between two active cells (inner) and between an active and
  // an inactive one (boundary) over the pairs (i, j)-(i - 1, j) and
  // (i, j)-(i, j - 1) with i, j >= 2; stores the three counts and returns
  // border_count.
  virtual std::int32_t count_borders_2d_fv();
  // Sets up, numbers, links and places one border on each side of each
  // node: first between inner cells, then between edge cells and their
  // active neighbours, then (boundary_mark 99) facing inactive cells.
  // ArgumentError, before any border changes, when an active cell lies on
  // the grid's outer frame (its outward sides were not counted) or the
  // border table is shorter than the assembly needs.
  virtual void create_borders_2d_fv();
  // A new border of the mesh, owned by it: a multiple border for the code
  // multiple_border_code, otherwise a plain one; its kind is the code.
  virtual BORDER_FV_2D& new_border_2d_fv(std::int8_t code);
  // Kind 15 when both nodes of the border are active, otherwise 14.
  virtual void close_border_2d_fv(BORDER_FV_2D& border);

  // ---- Cut-cell borders (cutcell_borders_2d_fv.cpp) -----------------------------
  // Multiple borders in creation order; entry k is numbered k.
  DYNAMIC_LIST_OF_MULTIPLE_BORDER_WITHOUT_COUNT multiple_borders;

  // The border between cell (i, j) and (i - 1, j) (direction 1) or
  // (i, j - 1) (direction 2), from the node of (i, j) or else of the other
  // cell; length := its full length (dy, dx). A plain border is wrapped in
  // a new multiple border first; a multiple border gives its first member.
  // Null without a node on either side; another direction sets nothing.
  virtual BORDER_FV_2D* get_cutcell_border_2d_fv(std::int32_t i, std::int32_t j,
                                                 std::int32_t direction, double& length);
  // Closes that border (no wrapping), unless it is of kind 6.
  virtual void set_kind_cutcell_border_2d_fv(std::int32_t i, std::int32_t j,
                                             std::int32_t direction);
  // Open length P of a border of full length L: closed when L times the
  // minimum conveyance porosity exceeds P; otherwise, unless P is L, the
  // border (wrapped, or the member its side owner names, which replaces it
  // in border) gets a length of its own.
  virtual void set_porosity_border_2d_fv(BORDER_FV_2D*& border, double open, double full);
  // Changes the open length v of border (i, j, orientation) by r: added for
  // a contour of positive signed area s, taken away otherwise (a message
  // first for s = 0). End mode 1: r is where a piece running past the
  // border's upper end starts; 2: where a piece from before its lower end
  // ends. v is wrapped into [0, L], 0 becomes L, and it is rounded to 1e-8;
  // below L times the minimum conveyance porosity the border is closed
  // instead. Nothing for a side without a border.
  virtual void update_length_border_cutcell(std::int32_t i, std::int32_t j,
                                            std::int32_t orientation, double s, double r,
                                            std::optional<std::int32_t> end_mode = std::nullopt);
  // ---- Cut borders along contours (cutcell_contours_2d_fv.cpp) -------------------
  // Each grid line's pieces inside a contour (its crossings two by two)
  // cover the borders on that line whole or in part. The counts record each
  // partly covered border once in cut_cell_indices and add 1 to
  // nb_cut_borders per code recorded; the zone set's count empties the list
  // first, and runs every used polyline of every zone.
  virtual void evaluate_nbr_cutcell_borders_from_zones(const ZONES& zones);
  virtual void evaluate_nbr_cutcell_borders_from_vector(VECTOR& polyline);
  // The open lengths of the partly covered borders changed by their covered
  // pieces (update_length_border_cutcell, the contour's signed area telling
  // whether they are taken away or given back); from_vector also closes the
  // borders a piece covers whole. Nothing for an unused polyline.
  virtual void update_length_borders_cutcell_from_vector(VECTOR& polyline);
  virtual void update_length_borders_cutcell_from_intersections_vector(VECTOR& polyline);
  // Per zone, its first polyline by from_intersections (the outline whose
  // inside stays open), each further one by from_vector (buildings), used
  // ones only; then nb_cut_borders is the number of multiple borders.
  virtual void update_length_borders_cutcell_from_zones(const ZONES& zones);

  // A new multiple border of the mesh in multiple_borders holding border.
  MULTIPLE_BORDER_2D_FV& wrap_border_2d_fv(BORDER_FV_2D& border);
  // The member border a side owner code names: (n - 1) x 100 + p.
  BORDER_FV_2D& border_of_owner_code_2d_fv(std::int32_t code);

  // ---- Exchanges, flow lists and cell conditions (exchange_points_2d_fv.cpp,
  // flow_neighbours_2d_fv.cpp, fv_grid_utilities.cpp) -------------------------------
  std::int8_t model_code = 0;                      // handed to the model's node operation
  double relation_selector = 0.0;                  // third argument of a node's tabulated value
  std::unique_ptr<TABULAR_VALUES> relation_table;  // what exchanged quantity 13 reads
  // Nodes the model works through: those released downstream of a cell,
  // the front, and the nodes with sources.
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT activated_nodes;
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT front_nodes;
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT source_nodes;
  // Nodes taken out of the table; their borders still refer to them, and
  // the pool keeps them.
  std::vector<NODE_2D_FV*> removed_nodes;
  // Conditions given cell by cell: bc_count entries in each array.
  std::int32_t bc_count = 0;
  std::vector<std::int32_t> bc_i;
  std::vector<std::int32_t> bc_j;
  std::vector<std::int8_t> bc_orientation;
  std::vector<std::int8_t> bc_kind;
  std::vector<double> bc_value;

  // The model's operation on a node by its cell kind.
  virtual void dispatch_node_2d_fv(NODE_2D_FV& node, std::int8_t code) = 0;
  // The two operations that call_operation_by_code reaches (codes 1, 2).
  virtual void late_operation_1_2d_fv() = 0;
  virtual void late_operation_2_2d_fv() = 0;

  // ---- Steady-state watch (convergence_nodes_2d.cpp) -------------------------------
  std::unique_ptr<CONVERGENCE_NODES_LOCAL_2D> local_convergence;    // null: none
  std::unique_ptr<CONVERGENCE_NODES_GLOBAL_2D> global_convergence;  // null: none
  // The tests due at current_time, each rewriting its file in the current
  // directory; true when the run may stop (the loop's stop criteria 2, 3).
  virtual bool check_convergence_2d_fv();
  // One test of the set at current_time (the set must exist).
  virtual void update_local_convergence_2d_fv();
  virtual void update_global_convergence_2d_fv();

  // ---- Binary state (binary_state_2d_fv.cpp) ---------------------------------------
  std::int8_t extra_unknown_count = 0;     // further unknowns of boundary and multiple borders
  std::int8_t further_size_setting_1 = 0;  // two model settings, stored as they stand
  std::int8_t further_size_setting_2 = 0;
  // The size settings, the Runge-Kutta coefficients, then the block of each
  // node of computed_nodes and of each border of counted_borders, as
  // sequential records at the file's position. ArgumentError, before any
  // write, for a list entry without its object.
  virtual void write_binary_state_mesh_2d_fv(BinaryFile& file) const;

  // ---- Release (release_2d_fv.cpp) --------------------------------------------------
  // Destroys the borders and the nodes the mesh owns, after emptying every
  // list and convergence set that names them, then deallocate_mesh_2d. The
  // mesh can be set up again; a second call changes nothing.
  void release_mesh_2d_fv();
  // The borders alone: the nodes' border references and the border lists
  // are emptied first, and the exchange lists served by borders let go of
  // their values (they serve the borders made next, by number).
  void release_borders_2d_fv();
  // The nodes, and first the borders and what the mesh holds that refers
  // to the nodes or their values: node lists, convergence sets, the
  // exchange lists' values. What others hold (zones' cells, addresses
  // handed out) is theirs to drop.
  void release_nodes_2d_fv();

  // (state_dumps.cpp) The time state into group "mesh", then the dump of
  // the node of cell (i, j); nothing more when the cell has no node.
  void add_state_to_params_mesh_2d_fv(DYNAMIC_LIST_OF_GROUP& params, std::int32_t i, std::int32_t j,
                                      bool numbered = true) const;

  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(
      std::int32_t selector, const EXCHANGE_ZONE* zone = nullptr) override;
  void add_exchange_list(std::int32_t quantity_code, std::int32_t side_code,
                         const EXCHANGE_LIST_OF_VERTEX& points, ExchangeHandle& handle) override;
  void get_exchange_values(std::span<double> values, std::int32_t n, std::int32_t m,
                           std::int32_t k) override;
  void put_exchange_values(std::span<const double> values, std::int32_t n, std::int32_t m,
                           std::int32_t k) override;
  // Selector -2: the midpoints of the borders carrying a condition (at most
  // boundary_condition_count, in table order), or of the segments of the
  // zone's polyline traced on the cell edges. Otherwise node centres: every
  // node, the cells inside the zone's polygon (within the active mask), or
  // the centres of the positive cells of the zone's mask array that fall on
  // a node. A zone without the member asked for gives an empty list.
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates_2d_fv(
      std::int32_t selector, const EXCHANGE_ZONE* zone);
  // Side -1: each point served by the node of its cell; side -2 with
  // quantity 7: by the border it lies on. Index 0 where no node or border
  // serves the point: it reads zeros and takes no write.
  void add_exchange_list_2d_fv(std::int32_t quantity_code, std::int32_t side_code,
                               const EXCHANGE_LIST_OF_VERTEX& points, ExchangeHandle& handle);
  // values(i, j) at values[(j - 1) n + i - 1]. ArgumentError, before any
  // change, for no list k, n above its points, m above the arrays the
  // quantity exchanges, or values shorter than n m.
  void get_exchange_values_2d_fv(std::span<double> values, std::int32_t n, std::int32_t m,
                                 std::int32_t k);
  void put_exchange_values_2d_fv(std::span<const double> values, std::int32_t n, std::int32_t m,
                                 std::int32_t k);
  // Each list's targets (EXCHANGE_LIST::targets) taken again from its
  // indices: run when the node or border table changes. Values a node or
  // border is given after that are not reached before the next call.
  void take_exchange_targets_2d_fv();
  // The targets of the lists served by borders (by nodes) dropped, their
  // indices kept: run before the borders (nodes) are released.
  void forget_exchange_targets_2d_fv(bool borders);
  // bc_count := n and the five arrays afresh with max(n, 0) zeros.
  void allocate_bc_list_2d_fv(std::int32_t n);
  // The border on a segment of a polyline traced on the cell edges (the
  // counted list's entry when the border is counted); null for a segment
  // neither horizontal nor vertical, without an end, or without a border.
  BORDER_FV_2D* border_on_segment_2d_fv(const SEGMENT_PTR& segment) const;
  // Node k of the table, from 1; null for k < 1. ArgumentError beyond it.
  NODE_2D_FV* node_2d_fv(std::int32_t k, const char* operation) const;
  // (infiltration_mesh_2d_fv.cpp) Selectors 1 and 8: source terms 1 and 4,
  // the node listed in source_nodes once; 3: the cell's open area, not
  // listed; 7 and 6: previous values of unknowns 1 and 2, listed unless
  // found there. Null for other selectors or a cell without node or without
  // the term.
  double* get_pointer_to_unknown(std::int32_t which, const CellAddress& cell) override;

  // ---- Cut-cell mesher (cutcell_mesher_2d_fv.cpp) ---------------------------------
  double impervious_treatment = 1.0;  // "Impervious treatment": boundary borders' length factor
  std::int32_t nb_inner_cut_cells = 0;
  std::int32_t nb_cut_cells = 0;
  // Cut cells open at least the minimum porosity; those below it when
  // merging is asked for.
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT cut_cell_nodes;
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT small_cut_cell_nodes;

  // Run after the cut-cell border lengths for model kinds 6 and 20.
  virtual void complete_cutcell_borders_2d_fv() = 0;

  // Count pass on an obstacle grid (free cells selected): cut_cell_indices
  // afresh with the code of each border whose open length (method
  // cutcell_border_method) differs from its full length, each border
  // measured once; nb_cut_borders grows by their number. ArgumentError,
  // before any change, for a method outside 0 to 3.
  virtual void evaluate_nbr_cutcell_borders_from_matrix(const QUOR_REAL_2D& grid);
  // Length pass on an obstacle grid: each recorded border (kind 6 left
  // alone) gets its measured open length or is closed
  // (set_porosity_border_2d_fv). The list's count then becomes the number
  // of multiple borders, never more than the codes it held.
  virtual void update_length_borders_cutcell_from_matrix(const QUOR_REAL_2D& grid);

  // Numbers every active cell's node: interior plain cells from 1 up,
  // interior cut cells, edge cut cells, edge plain cells down from the
  // active cell count; with cut cells (open areas from read_cutcells_2d_fv)
  // the open areas, activity and the two cut-cell lists; then the border
  // count, cut-border count, assembly, boundary borders' length factor,
  // cut-border lengths, and the mask file stem.mnap. ArgumentError, before
  // any change, when the mask's active cells are not active_cell_count or
  // the open areas are not a value per cell of the grid.
  virtual void mesher_2D_FV();
  // The numbering and classification with open_areas supplied (the cut
  // test in double precision), then the border count only; no file.
  virtual void mesher_2D_FV_nomnap(const QUOR_REAL_2D& open_areas);

  // Roof areas (roof_areas_2d_fv.cpp). Each building (the polylines of a
  // zone of input_directory/cutcell.vec after its first) gives the nodes
  // under its vertices area / length times half the outline on either side
  // of the vertex. A missing file, an open building and a vertex in a cell
  // without node are told on the console, with a pause, and passed over.
  virtual void distribute_gutter_infiltration_2D_FV();
  // The roof area of each small cut cell, in equal shares, added to the
  // neighbours it merges with (choose_merge_neighbour_node_2d_fv); the
  // cell keeps its own.
  virtual void share_roof_area_small_cut_cells_2d_fv();

  // Infiltration cells (infiltration_cells_2d_fv.cpp): stem.infc, a real
  // array of 1 + roof_area / open_area per active node's cell (the whole
  // cell taken as open when open_area is 0), 0 elsewhere.
  virtual void write_infiltration_cells_infc();
  // Reads stem.infc and input_directory/cutcell.vec back (their readers'
  // errors), then tells the console when the nodes' open and roof areas
  // miss the active cells' area by more than 0.1 %.
  virtual void check_infiltration_cells_infc();

  // Node locking (node_locking_2d_fv.cpp): locks the nodes of the cells
  // marked by the first source given (polygons of a vector file, a mask
  // file, the positive cells of an array file, polygons of zones, the
  // positive cells of array), setting wet too for those not dry; then the
  // two count lines on the console. A mask or array of another size than
  // the grid locks nothing, with its console line. No source: nothing.
  virtual void lock_nodes_from_arrays(std::optional<std::string_view> vector_file = std::nullopt,
                                      std::optional<std::string_view> mask_file = std::nullopt,
                                      std::optional<std::string_view> array_file = std::nullopt,
                                      ZONES* zones = nullptr, const QUOR_REAL_2D* array = nullptr);
  virtual void unlock_nodes_2d_fv();

 protected:
  MESH_2D_FV() = default;

 private:
  RecordPool<NODE_2D_FV> node_pool_;
  RecordPool<BORDER_FV_2D> border_pool_;
  RecordPool<MULTIPLE_BORDER_2D_FV> multiple_border_pool_;
};

// The mean over computed_nodes of |next value -
// previous value| of unknown k: NaN without nodes; ArgumentError when a
// node lacks unknown k. (node_walks.cpp)
double mean_unknown_change_mesh_2d_fv(const MESH_2D_FV& mesh, std::int32_t k);
// front_nodes (count set to 0) receives the counted cells reached from the
// seed across borders, breadth first (front_ordering.cpp); each gets order_number counted
// backwards (the seed the number reached), the other computed_nodes 0.
void order_nodes_from_seed_mesh_2d_fv(MESH_2D_FV& mesh, NODE_2D_FV& seed);

}  // namespace vorozo
