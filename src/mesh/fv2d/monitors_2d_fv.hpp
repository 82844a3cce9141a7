// Node-value monitors of the 2-D finite-volume mesh: a list of cells whose
// unknown is averaged or summed and kept, keyed by time. (The discharge
// through a section of borders is INTEGRATED_BORDER_NORMAL_DISCHARGE's.)
#pragma once

#include <cstdint>

#include "core/stack.hpp"
#include "mesh/node_lists.hpp"

namespace vorozo {

// selected_unknown's value that monitors the sum of unknowns 1 and 2 (the
// free surface, bed plus depth).
inline constexpr std::int32_t kMonitorFreeSurface = -1;

class MONITORED_NODES_2D_FV final : public DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT {
 public:
  std::int32_t selected_unknown = kMonitorFreeSurface;  // unknown k reads unknowns[k - 1]
  STACK history;                                        // initialised by its user

  // The mean (0 for an empty list) or the sum over the listed nodes of the
  // selected unknown's previous value, pushed onto history with key time.
  // ArgumentError for a null entry or a node without the selected unknown.
  void push_mean_value_monitored_nodes_2d_fv(double time);
  void push_total_value_monitored_nodes_2d_fv(double time);

 private:
  double total_value() const;
};

}  // namespace vorozo
