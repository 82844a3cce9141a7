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
#include <vector>

#include "mesh/border_lists.hpp"
#include "mesh/borders.hpp"
#include "mesh/fv_model_sizes.hpp"
#include "mesh/model_parameters_fv.hpp"
#include "mesh/nodes.hpp"
#include "mesh/regular_grids.hpp"

namespace vorozo {

class QUOR_REAL_2D;

class MESH_2D_FV : public MESH_2D, public FV_MODEL_SIZES {
 public:
  double maximum_froude = 0.0;       // "Maximum Froude"
  std::int8_t reconstruction = 0;    // "Reconstruction": 1 constant, 2 linear
  std::int8_t limiter = 0;           // "Limiteur"
  std::int8_t turbulence_model = 0;  // "Turbulence model": 0 none, 1 to 4
  std::int32_t border_count = 0;
  // The node table (one node per active cell) and every border; the mesh
  // owns them, the lists below only refer to them.
  std::vector<std::unique_ptr<NODE_2D_FV>> all_nodes;
  std::vector<std::unique_ptr<BORDER_FV_2D>> borders;
  DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT computed_nodes;
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT counted_borders;

  ~MESH_2D_FV() override;

  const FV_MODEL_SIZES& fv_model_sizes() const override { return *this; }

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

 protected:
  MESH_2D_FV() = default;
};

}  // namespace vorozo
