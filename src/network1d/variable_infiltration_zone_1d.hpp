// A variable infiltration zone of the river network: an exchange law
// between the network and its surroundings that depends on each cell's
// state (level, depth, discharge), not on a time series. It writes the
// infiltration term (source 3, m2/s, positive into the network) of its
// cells, and keeps the volume it exchanged per step, keyed by the time at
// the step's end, which it writes as a history file at the end of a run.
//
// Laws, with z_b, h and Q the cell's current bed, depth and discharge:
//   1 q = p1 + p2 (z_b + h - p0)^2 (parameters p0, p1, p2), every cell;
//   2 a spill over a crest p0 with coefficient p1, computed cells only:
//     f = -p1 sqrt(2 g (z_b + h - p0)^3) above the crest, capped at 99 % of
//     |Q| / length;
//   3 a proportional drain q = -p0 h B / dt (B the surface width), every
//     cell; 0 before the first time step is known (dt <= 0);
//   4 the curve-number loss of the depth over one day, curve number p0 in
//     (0, 100]: S = (1 / p0 - 0.01) 25.4 m, F = h - (h - 0.2 S)^2 /
//     (h + 0.8 S) when h > 0.2 S, else h; q = -(F / 86400) B.
// Any other law code leaves the cells' terms alone.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/stack.hpp"

namespace vorozo {

class MESH_1D_FV;
class NODE_1D_FV;

class VARIABLE_INFILTRATION_ZONE_1D {
 public:
  MESH_1D_FV* zone_mesh = nullptr;  // not owned
  std::int32_t zone_id = 0;
  std::vector<NODE_1D_FV*> zone_nodes;  // not owned
  STACK exchange_series;
  std::int8_t infiltration_law = 0;
  std::vector<double> law_parameters;

  // The zone on those cells of the mesh, its history one entry (time 0,
  // volume 0) growing until its keys cover window seconds. ArgumentError
  // for a null cell, fewer parameters than the law reads (3, 2, 1, 1), or
  // a law-4 curve number outside (0, 100].
  VARIABLE_INFILTRATION_ZONE_1D(MESH_1D_FV& mesh, std::int32_t id, std::vector<NODE_1D_FV*> cells,
                                std::int8_t law, std::vector<double> parameters, double window);
  virtual ~VARIABLE_INFILTRATION_ZONE_1D() = default;

  // Source 3 of every cell of the zone from its law.
  virtual void apply_variable_infiltration_zone_1d();
  // The volume the cells exchanged in the mesh's current stage, q dt w_s
  // length summed, added to the history's entry keyed current time + dt
  // (a later key starts a new entry).
  virtual void push_value_variable_infiltration_zone_1d();
  // The history as text: the number of entries n, then per entry oldest
  // first its key, a TAB and, for the first entry the integer 0, for the
  // others the mean rate leaving the network over the step, -v_k / (key_k
  // - key_k-1). IoError when the file cannot be written.
  virtual void write_variable_infiltration_zone_1d(std::string_view file_name) const;
};

}  // namespace vorozo
