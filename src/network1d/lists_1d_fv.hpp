// Growable lists of the cells, borders and meshes of the 1-D finite-volume
// model, on the mesh framework's one list storage (PointerList: its growth
// and reset rules, positions from 1). The lists hold links only: they never
// own or release their members.
//
// The variants differ in what an addition does to the member: a counted
// list numbers its members (their list_index, or a border's
// computed_position) and gets them ready to compute; a test list marks its
// borders; the average list numbers them apart (average_index) and starts
// the time integrals of their averaging kind.
#pragma once

#include <cstdint>
#include <optional>

#include "mesh/mesh_gen.hpp"
#include "mesh/node_lists.hpp"
#include "mesh/pointer_list.hpp"

namespace vorozo {

class NODE_1D_FV;
class BORDER_FV_1D;
class MESH_1D_FV;

// One element of each list: a member it does not own (the lists keep the
// links themselves).
struct LIST_OF_NODES_1D_FV {
  NODE_1D_FV* node = nullptr;
};
struct LIST_OF_BORDERS_1D {
  BORDER_FV_1D* border = nullptr;
};
struct LIST_OF_MESHES_1D_FV {
  MESH_1D_FV* mesh = nullptr;
};

// ---- Cells ---------------------------------------------------------------------------

class DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT : public PointerList<NODE_1D_FV> {
 public:
  // Makes room for n more entries and counts them as in use; they are null
  // until the caller fills them.
  void reserve_list_of_nodes_1d_fv(std::int32_t n) { grow(n); }
  virtual void add_node_to_list_1d_fv(NODE_1D_FV* node) { append(node); }
  virtual void init_list_of_nodes_1d_fv(std::optional<std::int32_t> step = std::nullopt) {
    reset(step.value_or(kNodeListStep2dFv));
  }
  // Frees the storage (the members are not touched); the list is as new.
  void release_list_of_nodes_1d_fv() noexcept;
};

// The cell at position i has i as its list_index.
class DYNAMIC_LIST_OF_NODES_1D_FV_WITH_COUNT final
    : public DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT {
 public:
  void add_node_to_list_1d_fv(NODE_1D_FV* node) override { add_node_to_counted_list_1d_fv(node); }
  // Appends the cell, gives it its position as list_index, sets its active
  // flag (counted), then makes its right-hand sides and source terms when
  // it has none (allocate_sources_node_fv).
  void add_node_to_counted_list_1d_fv(NODE_1D_FV* node);
  // Exchanges the places of two listed cells, read from their own list
  // indices; the same cell twice does nothing.
  void swap_nodes_in_counted_list_1d_fv(NODE_1D_FV* a, NODE_1D_FV* b);
  // Exchanges positions i and j and renumbers both cells; i = j does
  // nothing (the cells are not called).
  void swap_positions_in_list_of_nodes_1d_fv(std::int32_t i, std::int32_t j);
};

// ---- Borders -------------------------------------------------------------------------

class DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT : public PointerList<BORDER_FV_1D> {
 public:
  void reserve_list_of_borders_1d_fv(std::int32_t n) { grow(n); }
  // Appends the border; the border itself is not changed.
  virtual void add_border_to_list_1d_fv(BORDER_FV_1D* border) { append(border); }
  virtual void init_list_of_borders_1d_fv(std::optional<std::int32_t> step = std::nullopt) {
    reset(step.value_or(kBorderListStep));
  }
};

// The border at position i has i as its computed_position.
class DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT final
    : public DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT {
 public:
  void add_border_to_list_1d_fv(BORDER_FV_1D* border) override {
    add_border_to_counted_list_1d_fv(border);
  }
  // Appends the border, numbers it through its own list-index operation
  // (set_index_border_fv), then makes its fluxes when it has none.
  void add_border_to_counted_list_1d_fv(BORDER_FV_1D* border);
  // Stores the border at position count (the last entry replaced, count
  // unchanged) and numbers it count.
  void set_last_border_in_counted_list_1d_fv(BORDER_FV_1D* border);
  // For 1 <= k <= count + 1: stores the border at k, numbers it k and
  // returns k; at count + 1 room is made first and count stays. Any other
  // k changes nothing and returns 0.
  std::int32_t put_border_at_position_1d_fv(BORDER_FV_1D* border, std::int32_t k);
  // Exchanges the places of two listed borders, read from their own
  // computed positions; the same border twice does nothing.
  void swap_borders_in_counted_list_1d_fv(BORDER_FV_1D* a, BORDER_FV_1D* b);
  // Exchanges positions i and j and renumbers both; i = j does nothing.
  void swap_positions_in_list_of_borders_1d_fv(std::int32_t i, std::int32_t j);
};

// Its addition marks the border (test_mark 255).
class DYNAMIC_LIST_OF_BORDERS_1D_FV_TEST final
    : public DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT {
 public:
  void add_border_to_list_1d_fv(BORDER_FV_1D* border) override {
    add_border_to_test_list_1d_fv(border);
  }
  void add_border_to_test_list_1d_fv(BORDER_FV_1D* border);
};

// Borders whose values are integrated in time for the results. The border
// at position i has i as its average_index; a border is listed once. The
// integrals act on the listed borders that are also computed
// (computed_position > 0), by their averaging kind (which_average):
//   1 the own values of the unknowns (value_sums), 2 the fluxes (flux_sums),
//   3 both, 4 the volume through the border (scalar_sum_1), 5 the same into
//   scalar_sum_1 and scalar_sum_2.
// scalar_sum_1 counts from the last init_border_averages_1d_fv,
// scalar_sum_2 from the moment the border joined the list.
class DYNAMIC_LIST_OF_AVERAGE_BORDERS_1D_FV final
    : public DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT {
 public:
  // A border not listed yet (average_index 0) is appended, numbered and
  // starts averaging of the given kind with its mesh's flux and unknown
  // counts; a listed one is left alone. ArgumentError for a border without
  // a mesh.
  void add_border_to_average_list_1d_fv(BORDER_FV_1D* border, std::uint8_t kind);
  // The stores of each computed border's kind to 0: kind 1 value_sums, 2
  // flux_sums, 3 both, 4 and 5 scalar_sum_1 (made when absent);
  // scalar_sum_2 is not touched.
  void init_border_averages_1d_fv();
  // The same for kinds 1, 2 and 3 only.
  void reset_border_averages_1d_fv();
  // One integration of weight w of each computed border, by its kind (3:
  // the fluxes first, then the values).
  void accumulate_border_averages_1d_fv(double w);
  // The replacement takes the listed border's place and average_index and
  // starts averaging of the listed border's kind; the listed border keeps
  // its average_index. ArgumentError for a replacement without a mesh.
  void replace_border_in_average_list_1d_fv(BORDER_FV_1D* listed, BORDER_FV_1D* replacement);
};

// The set-up's initialisers of the 1-D lists: the same rule, with the
// steps 100000 (cells) and 300000 (borders).
inline void init_dynamic_list_of_nodes_1d_fv(DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT& list) {
  list.DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT::init_list_of_nodes_1d_fv(kNodeListStep2dFv);
}
inline void init_dynamic_list_of_borders_1d_fv(DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT& list) {
  list.DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT::init_list_of_borders_1d_fv(kBorderListStep);
}

// ---- Meshes --------------------------------------------------------------------------

// Meshes of any kind (elements as LIST_OF_MESH_GEN: one mesh not owned).
class DYNAMIC_LIST_OF_MESHES_GEN : public PointerList<MESH_GEN> {
 public:
  static constexpr std::int32_t kStep = 1000;
  void reserve_list_of_meshes_gen(std::int32_t n) { grow(n); }
  virtual void add_mesh_to_list_gen(MESH_GEN* mesh) { append(mesh); }
  virtual void init_list_of_meshes_gen(std::optional<std::int32_t> step = std::nullopt) {
    reset(step.value_or(kStep));
  }
  void release_list_of_meshes_gen() noexcept;
};

// 1-D meshes; it has no initialisation, so its growth step stays 0 and
// every addition grows the storage by one.
class DYNAMIC_LIST_OF_MESHES_1D_FV : public PointerList<MESH_1D_FV> {
 public:
  void reserve_list_of_meshes_1d_fv(std::int32_t n) { grow(n); }
  virtual void add_mesh_to_list_1d_fv(MESH_1D_FV* mesh) { append(mesh); }
  void release_list_of_meshes_1d_fv() noexcept;
};

}  // namespace vorozo
