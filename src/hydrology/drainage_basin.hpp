// The drainage grid: one drainage node on every active cell of a grid laid
// over a terrain, linked to its neighbours and to one downstream node, and
// the water routed over it to give each cell its drained area.
//
// Node values (from 1): real 1 elevation, 2 steepest descending slope, 3 and
// 4 the x and y shares of the node's outflow (positive toward the east and
// north nodes), 5 drained area in km²; integer 1 the catchment code. They
// live in the grid's value store, 10 reals and 4 integers a node.
//
// A set-up runs: the mask read, create_nodes_mesh_2d_fd (the mesher),
// for_all_nodes_mesh_2d_fd(10, 4), the elevations into real value 1, then
// find_neighbours_node_2d_fd_basin on every node, then
// link_downstream_node_2d_fd_basin on every node (all diagonals exist before
// the first downstream link is chosen), then limit_local_exchanges, the node
// order and the flux.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hydrology/basin_node_lists.hpp"
#include "hydrology/drainage_flux.hpp"
#include "hydrology/forced_exchanges.hpp"
#include "hydrology/terrain_correction.hpp"
#include "mesh/grids/mesh_2d_fd.hpp"
#include "mesh/record_pool.hpp"
#include "mesh/value_array.hpp"

namespace vorozo {

class QUOR_INTEGER_2D;
class QUOR_REAL_2D;

// The kind code that marks the upstream node of a forced exchange; its
// downstream node carries the byte of -100.
inline constexpr std::uint8_t forced_upstream_kind = 100;
inline constexpr std::uint8_t forced_downstream_kind = 156;

class NODE_2D_FD_BASIN : public NODE_2D_FD {
 public:
  // Each member to its initial value and nothing more: a grid builds
  // millions at once, which zeroing them first would write twice.
  NODE_2D_FD_BASIN() noexcept {}  // NOLINT(modernize-use-equals-default)
  // The diagonals, in the order of the grid's table of them.
  enum Diagonal : int { kSouthWest, kSouthEast, kNorthWest, kNorthEast };
  // Diagonal neighbours, only ever toward interior nodes; null when absent,
  // and for a node outside a drainage grid's table. Kept in the grid's
  // table of diagonals, as the links are.
  NODE_2D_FD* neighbour_nw() const { return diagonal(kNorthWest); }  // cell (i - 1, j + 1)
  NODE_2D_FD* neighbour_ne() const { return diagonal(kNorthEast); }  // cell (i + 1, j + 1)
  NODE_2D_FD* neighbour_sw() const { return diagonal(kSouthWest); }  // cell (i - 1, j - 1)
  NODE_2D_FD* neighbour_se() const { return diagonal(kSouthEast); }  // cell (i + 1, j - 1)
  NODE_2D_FD* diagonal(Diagonal which) const;
  // The node that receives this node's flow; null for a pit, and for a
  // node outside a drainage grid's table. Kept in the grid's table of
  // links, which the flux reads as one array. Setting it: ArgumentError
  // for a node, or a downstream node, outside the table of the node's grid.
  NODE_2D_FD_BASIN* downstream() const;
  void set_downstream(NODE_2D_FD_BASIN* node);

  // The diagonal neighbours, visited south-west, south-east, north-west,
  // north-east: each set to the node of its cell when that cell is inside
  // the grid, active (mask byte positive) and interior (border code 0);
  // otherwise left as it was. Nothing when the node's grid is not a
  // finite-difference grid. One way: the diagonal node is not changed.
  virtual void find_neighbours_node_2d_fd_basin();
  // The steepest descent (nothing when downstream is already set, as a
  // forced exchange leaves it). From best = 1: with 8 directions the
  // diagonals (SW, SE, NW, NE) at distance sqrt(dx² + dy²), taken on a slope
  // strictly below best, shares ±0.5 toward their two sides where the
  // direct link exists, scaled to a magnitude sum of 1; then the direct
  // links S, N (dy), W, E (dx), taken on a slope at most best, shares (0, -1),
  // (0, 1), (-1, 0), (1, 0). On an edge node (border code not 0, or a cell
  // of the grid's outer frame) a best of 0 counts as above 0: the edge is
  // an outlet. With 8 directions, an
  // interior node that found nothing at or below 0 takes the steepest lower
  // edge node on its diagonal (the first of equals, in the same order), the
  // shares set as for a diagonal. A best above 0 leaves no downstream node,
  // shares (0, 0). Real value 2 becomes |best|. Shares no candidate touched keep
  // their values. Any count but 8 skips the diagonals. ArgumentError for a
  // node without values or without a 2-D grid.
  virtual void link_downstream_node_2d_fd_basin(std::optional<std::int32_t> direction_count = {});

  // The node's sub-basin state, made on first use in a side table of its
  // drainage grid; ArgumentError for a node without one. Null from find
  // while none was made.
  SUB_BASIN_NODE_STATE& sub_basin_state();
  const SUB_BASIN_NODE_STATE* find_sub_basin_state() const;
  // The node's land-use areas (m², one per class) in its drainage grid's
  // table; empty while the grid holds none.
  std::span<double> landuse_areas();
  std::span<const double> landuse_areas() const;

  // ---- The sub-basins' part (basin_node.cpp) ----
  // Position in the ordered hillslope or river list; the reach walk's flag;
  // the number of the sub-basin holding the node.
  std::int32_t list_position = 0;
  bool reach_flag = false;
  std::int8_t subbasin_number = 0;

  // reach_flag true, subbasin_number 0, and in the sub-basin state (when
  // made) the reach and station bookkeeping, upstream_area, the list areas
  // (to 0, sizes kept) and nb_upstream_lists cleared; class codes, links,
  // lists and hydrographs kept.
  virtual void reset_node_2d_fd_basin();
  // list_areas(k) := (count of upstream list k + 1) dx dy / 10^6 km².
  virtual void compute_list_areas_node_2d_fd_basin();
  // The node's list areas plus those of every node of upstream_river_nodes.
  virtual void compute_upstream_area_node_2d_fd_basin();
  // The largest real value entry (from 1) over upstream list `list`, or
  // over all of them; 0 without lists, -1e200 over lists without nodes.
  virtual double max_list_value_node_2d_fd_basin(std::int32_t entry,
                                                 std::optional<std::int32_t> list = {}) const;
  // response_hydrograph for the date: the own sub-basin's hydrograph plus
  // the upstream parts whose station has no value at its lagged date.
  // series holds one series per discharge station (by station index).
  virtual void init_unit_hydrograph_node_2d_fd_basin(const DATE_TIME& date,
                                                     std::span<const DISCRETE_VARIABLE> series);
  // Adds to output, shifted by their lag, the own sub-basins of the
  // upstream stations without a value at their lagged date (and on up from
  // them), their areas to area and the values of the others to
  // base_discharge. What would fall outside output is dropped.
  virtual void accumulate_upstream_node_2d_fd_basin(std::span<double> output, const DATE_TIME& date,
                                                    std::int32_t step,
                                                    std::span<const DISCRETE_VARIABLE> series,
                                                    double& area, double& base_discharge);
};

// The node as a drainage node when it is one (or extends one); null
// otherwise.
NODE_2D_FD_BASIN* as_node_2d_fd_basin(NODE* node) noexcept;
const NODE_2D_FD_BASIN* as_node_2d_fd_basin(const NODE* node) noexcept;

class DRAINAGE_BASIN : public MESH_2D_FD {
 public:
  // Entry k - 1 is the table entry of the k-th node to process, highest
  // elevation first (sort_nodes_drainage_basin).
  std::vector<std::int32_t> node_order;
  // The flux loops end on a tolerance: these bound the sweeps of one pass
  // and the passes of one call, so that a terrain whose totals never settle
  // still returns. Terrains that drain stop well before either.
  std::int32_t flux_sweep_cap = 1000;
  std::int32_t flux_pass_cap = 1000;
  // What the last flux computation did.
  FluxReport last_flux;

  // ---- Parameters (".param"; defaults in ".param.default") -----------------------
  TOPOGRAPHIC_CORRECTION topo_correction;
  bool do_dem_correction = true;         // "Todo DEM correction"
  bool do_compute_flux = true;           // "Todo compute flux"
  bool import_flt = false;               // "Import flt"
  bool use_external_mask = true;         // "use external mask array"
  std::int32_t nb_neighbors = 4;         // "nb Neighbors"
  std::int32_t total_precision = 6;      // "total precision"
  std::int32_t nb_digits = 3;            // "nb digits"
  double indeterminate_value = 0.0;      // "indeterminate value"
  std::int32_t dem_correction_type = 0;  // "type of DEM correction"
  double threshold_convergence = 175.0;  // "threshold convergence"
  LIST_FORCED_EXCHANGE forced_exchanges;

  DRAINAGE_BASIN() = default;
  ~DRAINAGE_BASIN() override;

  // Drainage node of table entry k (1..node_count).
  NODE_2D_FD_BASIN* basin_node(std::int32_t k) const noexcept {
    return static_cast<NODE_2D_FD_BASIN*>(node(k));
  }
  // The downstream link of one of the grid's nodes (see NODE_2D_FD_BASIN).
  NODE_2D_FD_BASIN* downstream_of(const NODE_2D_FD_BASIN& node) const;
  void set_downstream(const NODE_2D_FD_BASIN& node, NODE_2D_FD_BASIN* to);

  // The mesher: writes "Mesher", then the grid's node creation with
  // drainage nodes: interior nodes from the front of the table in cell
  // order (i outer), edge nodes from its back; an active cell of the outer
  // frame is interior, its missing neighbours null.
  void create_nodes_mesh_2d_fd() override;

  // Resets the parameter members (and dt, verbose, the per-node counts 10
  // and 4) to their defaults, fills default_parameters with the catalogue
  // and writes it to ".param.default". Values read earlier are discarded.
  void write_parameters_mesh_2d() override;
  // "Read parameters" to the log, the defaults as above, then the keys the
  // ".param" file holds (when it exists) into parameters and the members;
  // a missing key, or an integer flag other than 0 or 1, changes nothing.
  void read_parameters_mesh_2d() override;
  // The whole set-up: log, parameters, the mask (".nap", made from the
  // ".b" terrain's header when missing), nodes and their values, forced
  // exchanges, the terrain correction when asked ("corr.b", "diff.b"),
  // the corrected elevations, links, node order, then the flux or, with
  // "Todo compute flux" 0, the scratch files of an earlier run.
  void init_simul() override;
  void write_parameters_drainage_basin() { write_parameters_mesh_2d(); }
  void read_parameters_drainage_basin() { read_parameters_mesh_2d(); }
  void init_drainage_basin() { init_simul(); }
  void mesher_drainage_basin() { create_nodes_mesh_2d_fd(); }
  // The grid's sizing of every node's values (see MESH_2D_FD), noting
  // whether each node of the table took its own row of the store.
  void for_all_nodes_mesh_2d_fd(std::int32_t n_real, std::int32_t n_int) override;
  // As MESH_2D_FD's; while the grid's sizing holds, written into the rows
  // in table order without a visit to each node's store.
  void values_from_array_mesh_2d_fd(const QUOR_ARRAY& array, std::int32_t v) override;
  void values_from_double_array_mesh_2d_fd(const QUOR_DOUBLE_2D& array, std::int32_t v) override;
  // The set-up's two passes: find_neighbours_node_2d_fd_basin, and
  // link_downstream_node_2d_fd_basin(direction_count), on every node of the
  // table in its order, with the same results. While the grid's sizing
  // holds they read the rows and the grid's tables once for all nodes.
  void find_neighbours_drainage_basin();
  void link_downstream_drainage_basin(std::optional<std::int32_t> direction_count = {});

  // node_order anew: the table entries by descending elevation (the order
  // of equal elevations is the quicksort's). Writes "Sort nodes" to the log.
  virtual void sort_nodes_drainage_basin();
  // Pairs of neighbours whose shares point at each other along one axis
  // (the node's share negative toward its west or south neighbour, that
  // neighbour's positive): both set to 0 when they cancel, else the one of
  // smaller magnitude (the node's own on a tie), in table order, in place;
  // then every pair of shares scaled to a magnitude sum of 1.
  virtual void limit_local_exchanges_drainage_basin();
  // Drained areas (real value 5) from threshold km² (route_water), then the
  // "cnv" grid with its ".tif" copy, ".tmp_flux" and ".tmp_cnv".
  virtual void compute_flux_drainage_basin(double threshold);
  // The node of the cell holding (x, y), local coordinates without the
  // translation; null where the cell has none or lies outside the grid.
  virtual NODE_2D_FD* find_node_drainage_basin(double x, double y) const;
  // The node nearest to (x, y) among the cells of the square window of
  // radius cells around the point's cell whose drained area (real value 5)
  // reaches threshold; null when none does or radius is negative. The
  // point's cell is taken from the origin minus the translation, distances
  // are in whole cells, and ties go to the first met (i outer, j inner).
  virtual NODE_2D_FD_BASIN* find_nearest_convergent_node_drainage_basin(double x, double y,
                                                                        double threshold,
                                                                        std::int32_t radius) const;

  // One unit of water from every node, routed from the highest to the
  // lowest until the amounts settle: cells below threshold (km²) spread
  // their water over their shares, the others and forced-exchange nodes
  // pass it to their downstream node. Real value 5 of every node becomes
  // its drained area; also in last_flux, the report is returned. Writes
  // "Compute flux" to the log, each pass's change to the console, and one
  // log line when a cap ends the loops. ArgumentError when node_order does
  // not list every node once.
  FluxReport route_water_drainage_basin(double threshold);
  // The sweep order's inputs for route_flux, gathered from the nodes:
  // node_order's nodes with their shares toward their targets, the mark
  // of a forced exchange and the downstream node. ArgumentError as above.
  ValueArray<FluxStep> flux_steps_drainage_basin() const;

  // ---- Outputs --------------------------------------------------------------------
  // The array takes the grid's header, zeros, and at each node's cell its
  // real (integer) value k. ArgumentError when the nodes hold fewer values.
  virtual void node_values_to_real_array_drainage_basin(std::int32_t k, QUOR_REAL_2D& array) const;
  virtual void node_values_to_integer_array_drainage_basin(std::int32_t k,
                                                           QUOR_INTEGER_2D& array) const;
  // Real value k to stem + "." + extension and to that name + ".tif".
  virtual void write_real_grid_tif_drainage_basin(std::string_view extension, std::int32_t k) const;
  // Integer value k to stem + "." + extension only.
  virtual void write_integer_grid_drainage_basin(std::string_view extension, std::int32_t k) const;
  // Scratch files, little-endian, no header, nodes in table order:
  // ".tmp_flux" the n x shares then the n y shares (8-byte reals),
  // ".tmp_cnv" the n drained areas, ".tmp_bvt" the n catchment codes
  // (4-byte integers). A file written is replaced. A reader leaves the
  // nodes alone and throws the library's error naming the file when it is
  // missing or shorter than the nodes need; a longer one is read from its
  // start.
  virtual void write_flux_scratch_drainage_basin() const;
  virtual void write_convergence_scratch_drainage_basin() const;
  virtual void write_basin_scratch_drainage_basin() const;
  virtual void read_flux_scratch_drainage_basin();
  virtual void read_convergence_scratch_drainage_basin();
  virtual void read_basin_scratch_drainage_basin();

  // The trimmed stem followed by suffix, as every file of the grid is named.
  std::string file_name(std::string_view suffix) const;

  // The sub-basin state of one of the grid's nodes, made on first use;
  // null from find while none was made. Meshing again drops them all.
  SUB_BASIN_NODE_STATE& sub_basin_state(const NODE_2D_FD_BASIN& node);
  const SUB_BASIN_NODE_STATE* find_sub_basin_state(const NODE_2D_FD_BASIN& node) const;

  // The land-use areas of every node, `classes` a node, in one table in the
  // nodes' order (zero when sized), rather than in a side record per node:
  // land use covers every node of the grid. Meshing again drops them.
  void size_landuse_areas(std::int32_t classes);
  std::int32_t landuse_class_count() const noexcept { return landuse_classes_; }
  std::span<double> landuse_areas(const NODE_2D_FD_BASIN& node);
  std::span<const double> landuse_areas(const NODE_2D_FD_BASIN& node) const;

 protected:
  void make_grid_nodes_mesh_2d_fd(std::int32_t n) override;

 private:
  // The link search finds its node's slot in the table of links once.
  friend class NODE_2D_FD_BASIN;

  // The table entry (from 0) of a node of the grid, -1 for none;
  // ArgumentError for a node outside the table.
  std::int32_t table_index(const NODE_2D_FD* p) const;
  // The table entry (from 0) of a node of the grid; -1 for none, or for a
  // node outside the table.
  std::int32_t entry_of(const NODE_2D_FD* p) const noexcept;
  // The table entry (from 0) of the downstream node of the node of entry
  // m (from 0), -1 for none.
  std::int32_t link_of(std::int32_t m) const noexcept;
  // The node of table entry k (from 0), found in the pool while the table
  // is the pool's order, without a visit to the table.
  NODE_2D_FD_BASIN* node_of_entry(std::int32_t k) const noexcept {
    return table_is_pool() ? &basin_pool_.record(k) : basin_node(k + 1);
  }
  // Whether the table lists the pool's records in their order.
  bool table_is_pool() const noexcept { return basin_pool_.size() == node_count && node_count > 0; }
  // Where the nodes' real values lie: evenly spaced rows, stride values
  // apart in table order from first, when even.
  struct ValueRows {
    double* first = nullptr;
    std::ptrdiff_t stride = 0;
    bool even = true;
  };
  class LinkIndex;
  // What the set-up's passes read, found once: the rows (see
  // rows_sized_at_once), the grid's own cell-to-node table, the masks
  // when they are of the grid's size; null where not so.
  struct SetUpTables {
    ValueRows rows;
    const std::int32_t* numbers = nullptr;
    const std::int8_t* active = nullptr;
    const std::int8_t* border = nullptr;
    // A diagonal's length, sqrt(dx² + dy²), worked out once for a pass.
    double diagonal = 0.0;
  };
  SetUpTables set_up_tables() const noexcept;
  // downstream_links_ covering every node of the table, -1 where new.
  void make_downstream_links();
  // The link search of the node of table entry own by the rows; false,
  // nothing changed, where a link or a value lies outside them and the
  // node is searched through its records.
  bool link_by_rows(std::int32_t own, const NODE_2D_FD_BASIN& p, const SetUpTables& t,
                    bool eight) noexcept;
  // The corrected elevations into real value 1 of the nodes whose cell
  // the array holds.
  void elevations_from_array(const QUOR_DOUBLE_2D& corrected);
  // Where every node's real values lie, known without a visit to the
  // nodes: since the grid sized them all at once, node k holding row k - 1
  // of its store, no node left its row or was sized apart, and the rows
  // hold the five values of the flux. Null rows.first otherwise.
  ValueRows rows_sized_at_once() const noexcept;
  // node_order checked: each node's place in it (from 1) in places.
  std::span<std::int32_t> order_places(ValueArray<std::int32_t>& places) const;
  // The real values of the node of table entry m + 1, checked to hold the
  // five of the flux, their place noted in rows.
  std::span<const double> flux_values(const NODE_2D_FD_BASIN& p, std::int32_t m,
                                      ValueRows& rows) const;
  // flux_steps_drainage_basin, with each node's place in the steps (from 0)
  // in places, and where their values lie in rows.
  ValueArray<FluxStep> gather_flux_steps(ValueArray<std::int32_t>& places, ValueRows& rows) const;
  // What route_river_flux needs beside node_order and the links: the
  // order and the nodes' values checked, places (from 0) and rows as above.
  void check_river_nodes(ValueArray<std::int32_t>& places, ValueRows& rows) const;

  // The records destroyed where they hold anything, freed.
  void release_basin_records() noexcept;

  RecordPool<NODE_2D_FD_BASIN> basin_pool_;
  // Every record of basin_pool_ sits in a row of node_values: none needs
  // destroying.
  bool records_plain_ = false;
  // The store's count of changes (ValueArray::changes) right after the
  // grid sized its nodes with each in its own row; none while not so.
  std::optional<std::uint64_t> values_sized_at_;
  // The counts of the store's two arrays right after the mesher, whose
  // records all hold both arrays in their rows; none while not so.
  std::optional<std::array<std::uint64_t, 2>> meshed_at_;
  // Entries left as they are on a resize with no value.
  template <class T>
  struct Unset : std::allocator<T> {
    using value_type = T;
    template <class U>
    struct rebind {
      using other = Unset<U>;
    };
    Unset() = default;
    template <class U>
    Unset(const Unset<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
      ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  };
  // The table entry (from 0) of each node's downstream node, by table
  // entry; -1 for none, and for entries beyond the table (none made yet).
  std::vector<std::int32_t, Unset<std::int32_t>> downstream_links_;
  // The table entries of each node's diagonal neighbours, by table entry,
  // in the order of NODE_2D_FD_BASIN::Diagonal; -1 for none, and for
  // entries beyond the table (none found yet). A diagonal lies about a
  // column of cells away in the table: kept as a 16-bit step from the
  // node's own entry, the few that lie farther (an edge node's, from the
  // back of the table) by node apart, and all as entries once those are
  // more than a few.
  class DiagonalTable {
   public:
    std::size_t size() const noexcept { return wide_ ? wide_links_.size() : steps_.size(); }
    // Entries up to n, -1 where new.
    void cover(std::size_t n);
    void release() noexcept;
    std::array<std::int32_t, 4> of(std::size_t own) const noexcept {
      if (wide_) return wide_links_[own];
      const std::array<std::int16_t, 4>& s = steps_[own];
      if (s[0] == kFar || s[1] == kFar || s[2] == kFar || s[3] == kFar) [[unlikely]]
        return far_of(own);
      const auto entry = [own](std::int16_t step) {
        return step == kNone ? -1 : static_cast<std::int32_t>(own) + step;
      };
      return {entry(s[0]), entry(s[1]), entry(s[2]), entry(s[3])};
    }
    void set(std::size_t own, std::size_t d, std::int32_t entry);
    // n entries, every one of which the caller writes (set_row) before it
    // is read: the table is made without writing it twice.
    void make_for_overwrite(std::size_t n);
    // (Inline: a set-up writes a row a node, most of them near.)
    void set_row(std::size_t own, const std::array<std::int32_t, 4>& entries) {
      if (!wide_) {
        std::array<std::int16_t, 4> row{};
        bool near = true;
        for (std::size_t d = 0; d < 4; ++d) {
          const std::int64_t step = std::int64_t{entries[d]} - static_cast<std::int64_t>(own);
          near = near && (entries[d] < 0 || (step > kFar && step <= INT16_MAX));
          row[d] = entries[d] < 0 ? kNone : static_cast<std::int16_t>(step);
        }
        if (near) [[likely]] {
          steps_[own] = row;
          return;
        }
      }
      set_far_row(own, entries);
    }

   private:
    void set_far_row(std::size_t own, const std::array<std::int32_t, 4>& entries);
    static constexpr std::int16_t kNone = INT16_MIN;
    static constexpr std::int16_t kFar = INT16_MIN + 1;
    std::array<std::int32_t, 4> far_of(std::size_t own) const noexcept;
    void widen();
    bool wide_ = false;
    std::vector<std::array<std::int16_t, 4>, Unset<std::array<std::int16_t, 4>>> steps_;
    // The entries of the nodes with a step marked far, by node.
    std::unordered_map<std::size_t, std::array<std::int32_t, 4>> far_;
    std::vector<std::array<std::int32_t, 4>> wide_links_;
  };
  DiagonalTable diagonal_links_;
  std::unordered_map<const NODE_2D_FD_BASIN*, std::unique_ptr<SUB_BASIN_NODE_STATE>>
      sub_basin_states_;
  std::int32_t landuse_classes_ = 0;
  std::vector<double> landuse_areas_;
};

}  // namespace vorozo
