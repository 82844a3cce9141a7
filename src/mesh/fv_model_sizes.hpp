// The sizes a finite-volume model gives its cells and borders, set by the
// mesh's imposition of model parameters. Nodes and borders size their
// arrays from these without knowing the mesh kind (MESH_GEN's
// fv_model_sizes). One-byte counts, as the models set them; a negative
// count sizes an array as 0.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vorozo {

struct FV_MODEL_SIZES {
  std::int8_t unknown_count = 0;           // unknowns per node
  std::int8_t node_value_count = 0;        // auxiliary values per node
  std::int8_t node_array_size_a = 0;       // right-hand-side terms per node
  std::int8_t node_array_size_b = 0;       // source terms per node
  std::int8_t extra_node_value_count = 0;  // risk values per node
  std::int8_t extra_values_flag = 0;       // 1: nodes carry the risk values
  std::int8_t border_unknown_count = 0;    // coefficients per border
  std::int8_t border_flux_count = 0;       // fluxes per border
  std::int8_t border_extra_count = 0;      // boundary-condition values per border
  std::int8_t border_record_count = 0;     // value records per border
  bool compute_shields = false;            // nodes carry the Shields quantities
  // The leading source terms the model's operations write (below 0: all):
  // a node's row holds only those, and the terms past them read as 0 (the
  // state dumps print them so). Not a count of the model's files.
  std::int8_t node_sources_written = -1;
  // A term (from 0) among those that is written but never read by a step:
  // held in a column of its own, out of the row the step streams; below 0:
  // none.
  std::int8_t node_source_apart = -1;
};

// The length of an array sized by a one-byte count.
inline std::size_t array_size(std::int8_t count) noexcept {
  return static_cast<std::size_t>(std::max<std::int8_t>(count, 0));
}

// The same length as a value array's row width.
inline std::int32_t array_width(std::int8_t count) noexcept {
  return static_cast<std::int32_t>(array_size(count));
}

// The source terms a node holds: node_array_size_b, less the trailing
// terms no operation writes.
inline std::int32_t held_source_terms(const FV_MODEL_SIZES& sizes) noexcept {
  const std::int32_t terms = array_width(sizes.node_array_size_b);
  return sizes.node_sources_written < 0 ? terms
                                        : std::min(terms, array_width(sizes.node_sources_written));
}

// Whether a node holds a term in a column of its own (node_source_apart).
inline bool holds_source_apart(const FV_MODEL_SIZES& sizes) noexcept {
  return sizes.node_source_apart >= 0 && sizes.node_source_apart < held_source_terms(sizes);
}

// The terms of a node's source row: those held, less the one apart.
inline std::int32_t held_source_width(const FV_MODEL_SIZES& sizes) noexcept {
  return held_source_terms(sizes) - (holds_source_apart(sizes) ? 1 : 0);
}

// Where term (from 0) lies in a node's source row: the row's index, or -1
// for the term apart and for a term not held.
inline std::int32_t source_row_index(const FV_MODEL_SIZES& sizes, std::int32_t term) noexcept {
  if (term < 0 || term >= held_source_terms(sizes)) return -1;
  if (!holds_source_apart(sizes)) return term;
  if (term == sizes.node_source_apart) return -1;
  return term < sizes.node_source_apart ? term : term - 1;
}

}  // namespace vorozo
