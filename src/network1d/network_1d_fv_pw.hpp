// The pure-water river network: the 1-D finite-volume mesh whose cells are
// NODE_1D_PURE_WATER and whose borders are the pure-water kinds. It owns
// its infiltration zones and its monitored borders and cells; the cells,
// borders and lists are its mesh's.
//
// It stays abstract until the network's own creators, readers, computed
// lists and exchange operations join it; tests derive a test-only network.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "mesh/zones/infiltration_zone.hpp"
#include "network1d/convergence_1d.hpp"
#include "network1d/mesh_1d_fv.hpp"

namespace vorozo {

// A matrix of reals, rows x columns, row-major; element (i, j) from 1.
struct HistoryMatrix {
  std::int32_t rows = 0;
  std::int32_t columns = 0;
  std::vector<double> values;
  double& at(std::int32_t i, std::int32_t j) {
    return values[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(columns) +
                  static_cast<std::size_t>(j - 1)];
  }
};

class NETWORK_1D_FV_PW : public MESH_1D_FV {
 public:
  INFILTRATION_ZONES infiltration_zones;
  std::int32_t nb_variable_infiltration_zones = 0;
  CONVERGENCE_BORDERS_1D convergence_borders;
  CONVERGENCE_NODES_1D convergence_nodes;

  NETWORK_1D_FV_PW() = default;
  // The logs closed, then the mesh's arrays and objects released.
  ~NETWORK_1D_FV_PW() override;

  // Every stored (time, value) pair of every monitored border, then cell:
  // monitored item c fills columns 2c - 1 (time) and 2c (value), row j its
  // j-th entry from the oldest; rows the longest history; the rest 0.
  virtual HistoryMatrix get_convergence_histories_1d_fv_pw() const;
  // out[i - 1] := the implicit coefficient of cell i with a and b, for
  // i = 1..number_of_nodes. ArgumentError when out is shorter or a cell is
  // not a pure-water cell.
  virtual void node_implicit_coefficients_1d_fv_pw(std::span<double> out, double a, double b);
};

// The network whose cells wet and dry while it runs: its own step and list
// set-up join it later; it keeps the cells whose update a step redoes.
class NETWORK_1D_FV_PW_WETANDDRY : public NETWORK_1D_FV_PW {
 public:
  DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT recompute_nodes;

  ~NETWORK_1D_FV_PW_WETANDDRY() override { recompute_nodes.release_list_of_nodes_1d_fv(); }
};

}  // namespace vorozo
