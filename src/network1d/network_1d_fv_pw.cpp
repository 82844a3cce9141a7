/*
 * Tears the network down, gathers the monitored histories into one matrix and collects a
 * coefficient from each cell. The histories are only read, oldest entry first, while the
 * coefficients come from the cells themselves, which must be of the pure-water class.
 */
#include "network1d/network_1d_fv_pw.hpp"

#include <algorithm>
#include <string>

#include "core/error.hpp"
#include "network1d/node_1d_pure_water.hpp"

namespace vorozo {

NETWORK_1D_FV_PW::~NETWORK_1D_FV_PW() {
  close_log_files_mesh();
  deallocate_mesh_1d_fv();
}

HistoryMatrix NETWORK_1D_FV_PW::get_convergence_histories_1d_fv_pw() const {
  std::vector<const STACK*> rings;
  for (const STACK& ring : convergence_borders.histories) rings.push_back(&ring);
  for (const STACK& ring : convergence_nodes.histories) rings.push_back(&ring);
  const auto border_count =
      static_cast<std::size_t>(std::max(convergence_borders.number_of_points, 0));
  const auto node_count = static_cast<std::size_t>(std::max(convergence_nodes.number_of_points, 0));
  // The cut is made on the joined list, from its end: three histories with counts of 1 and 1 leave
  // two, hence four columns.
  rings.resize(std::min(rings.size(), border_count + node_count));
  HistoryMatrix m;
  for (const STACK* ring : rings) m.rows = std::max(m.rows, ring->count());
  m.columns = static_cast<std::int32_t>(2 * rings.size());
  m.values.assign(static_cast<std::size_t>(m.rows) * static_cast<std::size_t>(m.columns), 0.0);
  if (m.rows == 0) return m;
  for (std::size_t c = 0; c < rings.size(); ++c) {
    // The entry after the newest is the oldest, as the history is a ring. The count ends the walk,
    // since following next would come round again.
    const STACK_VALUE* e = rings[c]->current() != nullptr ? rings[c]->current()->next : nullptr;
    // Columns count from 1: history c = 0 fills 1 and 2, c = 2 fills 5 and 6.
    const auto column = static_cast<std::int32_t>(2 * c + 1);
    for (std::int32_t j = 1; j <= rings[c]->count() && e != nullptr; ++j, e = e->next) {
      m.at(j, column) = e->key;
      m.at(j, column + 1) = e->value;
    }
  }
  return m;
}

void NETWORK_1D_FV_PW::node_implicit_coefficients_1d_fv_pw(std::span<double> out, double a,
                                                           double b) {
  constexpr const char* kOperation = "node_implicit_coefficients_1d_fv_pw";
  const auto n = static_cast<std::size_t>(std::max(number_of_nodes, 0));
  if (out.size() < n || nodes.size() < n) {
    throw ArgumentError(std::string(kOperation) + ": " + std::to_string(n) +
                        " cells, an array of " + std::to_string(out.size()));
  }
  for (std::size_t i = 0; i < n; ++i) {
    // The class is checked cell by cell, so when cell 3 is refused, out already holds the values
    // of cells 1 and 2.
    auto* cell = dynamic_cast<NODE_1D_PURE_WATER*>(nodes[i]);
    if (cell == nullptr) {
      throw ArgumentError(std::string(kOperation) + ": cell " + std::to_string(i + 1) +
                          " is not a pure-water cell");
    }
    out[i] = cell->implicit_coefficient_node_1d_pw(a, b);
  }
}

}  // namespace vorozo
