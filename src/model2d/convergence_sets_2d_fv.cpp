/*
 * Chooses the cells a convergence set watches, from the vertices of a polyline or the inside of a
 * zone's polygons, and resets the set for a new run of tests. Both sources yield a list of picks,
 * each a node with the index of the vertex or polygon that found it. A global set applies one code
 * and tolerance to the whole list, while a local set uses that index to give each cell its own.
 * The set-up functions choose the source, fill the set, and last rebuild its histories, since
 * these are sized by the node count the fill leaves.
 */
#include "model2d/convergence_sets_2d_fv.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/grid.hpp"
#include "core/internal_helpers.hpp"
#include "core/number_text.hpp"
#include "core/stack.hpp"
#include "geometry/grid_rows.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "mesh/fv2d/convergence_nodes_2d.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/internal_helpers.hpp"

namespace vorozo {

namespace {

using detail::low_byte;
using detail::node_of_cell;

constexpr std::string_view kMismatch =
    "Non consistence dans l initialisation des noeuds de convergence locale (zone)";
constexpr std::string_view kTwoSourcesGlobal =
    "double source pour l initialisation de noeuds de convergence globale";
constexpr std::string_view kTwoSourcesLocal =
    "double source pour l initialisation de noeuds de convergence locale";

// A cell found for the set, and the vertex or polygon (from 0) that found it.
struct Pick {
  NODE_2D_FV* node;
  // Indexes the caller's codes and tolerances, so it must count skipped vertices and empty polygon
  // slots too.
  std::size_t source;
};

void log_skip(MESH_2D_FV& mesh, const std::string& text) {
  mesh.logs[0].write_to_file("convergence set: " + text + ", skipped", std::nullopt, std::nullopt,
                             0, mesh.verbose);
}

// A span history that keeps every value stored until the end of the run.
STACK span_window(const MESH_2D_FV& mesh) {
  STACK ring;
  ring.init_stack(0.0, 0.0, -1);
  ring.set_span(mesh.end_time);
  ring.set_step(0.0);
  return ring;
}

// Takes one cell per vertex; the stretches between vertices add none. Vertices that share a cell
// pick it once each, as duplicates are not removed.
std::vector<Pick> picks_from_vector(const VECTOR& polyline, MESH_2D_FV& mesh) {
  std::vector<Pick> picks;
  const SEGMENT_PTR* node = polyline.first();
  // Stops at the vertex count or at a null link, whichever comes first, so a count larger than the
  // chain is harmless.
  for (std::int32_t k = 0; k < polyline.nb_vertices() && node != nullptr; ++k, node = node->next) {
    const double x = node->vertex->x;
    const double y = node->vertex->y;
    const std::int32_t i = cell_index(x, mesh.origin.x, mesh.dx);
    const std::int32_t j = cell_index(y, mesh.origin.y, mesh.dy);
    const std::string where =
        "vertex " + std::to_string(k + 1) + " (" + shortest_text(x) + ", " + shortest_text(y) + ")";
    // Tested before the node lookup so that the log tells a vertex off the grid from one on a grid
    // cell that has no node.
    if (i < 1 || i > mesh.nx || j < 1 || j > mesh.ny) {
      log_skip(mesh, where + " lies outside the grid");
      continue;
    }
    NODE_2D_FV* cell = node_of_cell(mesh, i, j);
    if (cell == nullptr) {
      log_skip(mesh, where + " lies on cell (" + std::to_string(i) + ", " + std::to_string(j) +
                         ") without a node");
      continue;
    }
    // k is the vertex's rank in the polyline, not in picks: if the second of three vertices is
    // skipped, the picks carry sources 0 and 2, and still find their own codes.
    picks.push_back({cell, static_cast<std::size_t>(k)});
  }
  return picks;
}

// Scans each polygon row by row: its crossings with a row are taken in pairs, and each pair
// becomes a range of column indices whose cells are picked. A cell covered by two polygons is
// picked once for each, with different sources.
std::vector<Pick> picks_from_zone(ZONE& zone, MESH_2D_FV& mesh) {
  std::vector<Pick> picks;
  const HEADER_QUOR_ARRAY header = mesh.get_header_mesh();
  std::vector<VECTOR> rows;
  std::vector<VECTOR> columns;
  std::size_t v = 0;
  for (const auto& polygon : zone.vectors) {
    // Advanced before the null test, so an empty slot uses up a number. With slot 1 empty, the
    // polygon in slot 2 keeps source 2 and its own code.
    const std::size_t source = v++;
    if (!polygon) continue;
    polygon->cut_by_grid_vector(header, rows, columns);
    for (std::int32_t j = 1; j <= mesh.ny && static_cast<std::size_t>(j) <= rows.size(); ++j) {
      for_each_crossing_pair(rows[static_cast<std::size_t>(j - 1)], [&](double xa, double xb) {
        std::int64_t first = 0;
        std::int64_t last = 0;
        centre_range(xa, xb, mesh.origin.x, mesh.dx, mesh.nx, first, last);
        // The range includes both ends; a pair that yields last below first picks nothing.
        for (std::int64_t i = first; i <= last; ++i) {
          NODE_2D_FV* cell = node_of_cell(mesh, static_cast<std::int32_t>(i), j);
          if (cell == nullptr) {
            log_skip(mesh, "cell (" + std::to_string(i) + ", " + std::to_string(j) +
                               ") inside polygon " + std::to_string(source + 1) + " has no node");
            continue;
          }
          picks.push_back({cell, source});
        }
      });
    }
  }
  return picks;
}

// The console's report of a size mismatch, then the refusal of arrays
// that cannot serve every source.
void check_local_arrays(std::span<const std::int32_t> codes, std::span<const double> tolerances,
                        std::size_t sources, const char* what) {
  // Any difference in the number of codes is reported and waits at the console, but only a
  // shortage is refused. For 3 sources, 4 codes are reported and then accepted, 2 codes are
  // reported and then throw, and 3 codes with 2 tolerances throw without the report.
  if (codes.size() != sources) {
    console().write_line(ftn::list_record(kMismatch));
    console().ask_and_wait("");
  }
  if (codes.size() < sources || tolerances.size() < sources) {
    throw ArgumentError("local convergence set: " + std::to_string(codes.size()) + " codes and " +
                        std::to_string(tolerances.size()) + " tolerances for " +
                        std::to_string(sources) + " " + what);
  }
}

void fill_global(CONVERGENCE_NODES_GLOBAL_2D& set, const std::vector<Pick>& picks,
                 std::int32_t code, double tolerance, const MESH_2D_FV& mesh) {
  set.nodes.clear();
  for (const Pick& p : picks) set.nodes.push_back(p.node);
  set.nb_nodes = static_cast<std::int32_t>(set.nodes.size());
  set.mean_change_history = span_window(mesh);
  // One entry for the whole set, unlike the local set, which holds one per cell.
  set.quantities.assign(1, low_byte(code));
  set.tolerance = tolerance;
}

// Rebuilds five parallel arrays, one entry per pick in the same order. The caller must have run
// check_local_arrays first, because codes and tolerances are indexed here without a bounds test.
void fill_local(CONVERGENCE_NODES_LOCAL_2D& set, const std::vector<Pick>& picks,
                std::span<const std::int32_t> codes, std::span<const double> tolerances,
                std::int32_t samples, const MESH_2D_FV& mesh) {
  set.nodes.clear();
  set.mean_histories.clear();
  set.quantities.clear();
  set.tolerances.clear();
  set.node_converged.clear();
  for (const Pick& p : picks) {
    set.nodes.push_back(p.node);
    set.mean_histories.push_back(span_window(mesh));
    set.quantities.push_back(low_byte(codes[p.source]));
    set.tolerances.push_back(tolerances[p.source]);
    set.node_converged.push_back(false);
  }
  set.nb_nodes = static_cast<std::int32_t>(set.nodes.size());
  set.check_period = samples;
  // Restarted with the new period so that values counted for the previous cells do not bring the
  // first check forward.
  set.stored_since_check = 0;
}

std::size_t zone_polygons(const ZONE& zone) {
  // A negative count becomes 0 first; cast directly to an unsigned size it would turn into a huge
  // number of polygons and make the array check refuse the call.
  return static_cast<std::size_t>(std::max(zone.vectors.count(), 0));
}

// Fresh histories for the cells, and the clock of the tests.
void restart_windows(CONVERGENCE_NODES_2D& set, double interval, MESH_2D_FV& mesh) {
  // Reads nb_nodes, so it has to follow the fill. It rebuilds the per-cell histories and leaves
  // alone the mean histories, which the fill functions make.
  set.delete_convergence_nodes_2d();
  set.histories.clear();
  for (std::int32_t k = 0; k < set.nb_nodes; ++k) set.histories.push_back(span_window(mesh));
  set.check_interval = interval;
  // The first test falls due one interval after time 0: with an interval of 10, at time 10.
  set.next_check_time = interval;
  set.converged = false;
  // This changes the mesh, not the set, so setting up any convergence set affects the state shared
  // by the others on that mesh.
  mesh.stop_tolerance = -1.0;
}

}  // namespace

void nodes_from_vector_convergence_global_2d(CONVERGENCE_NODES_GLOBAL_2D& set, std::int32_t code,
                                             double tolerance, MESH_2D_FV& mesh) {
  // Without a polyline the set keeps its present cells, code and tolerance.
  if (set.source_vector == nullptr) return;
  fill_global(set, picks_from_vector(*set.source_vector, mesh), code, tolerance, mesh);
}

void nodes_from_vector_convergence_local_2d(CONVERGENCE_NODES_LOCAL_2D& set,
                                            std::span<const std::int32_t> codes,
                                            std::span<const double> tolerances,
                                            std::int32_t samples, MESH_2D_FV& mesh) {
  if (set.source_vector == nullptr) return;
  const std::size_t n = static_cast<std::size_t>(std::max(set.source_vector->nb_vertices(), 0));
  // Checked before any cell is looked up or any array cleared, so a refusal leaves the set as it
  // was.
  check_local_arrays(codes, tolerances, n, "vertices");
  fill_local(set, picks_from_vector(*set.source_vector, mesh), codes, tolerances, samples, mesh);
}

void nodes_from_zone_convergence_global_2d(CONVERGENCE_NODES_GLOBAL_2D& set, std::int32_t code,
                                           double tolerance, MESH_2D_FV& mesh) {
  if (set.source_zone == nullptr) return;
  fill_global(set, picks_from_zone(*set.source_zone, mesh), code, tolerance, mesh);
}

void nodes_from_zone_convergence_local_2d(CONVERGENCE_NODES_LOCAL_2D& set,
                                          std::span<const std::int32_t> codes,
                                          std::span<const double> tolerances, std::int32_t samples,
                                          MESH_2D_FV& mesh) {
  if (set.source_zone == nullptr) return;
  // The size asked for is the number of polygon slots, empty ones included, to match how
  // picks_from_zone numbers its sources.
  check_local_arrays(codes, tolerances, zone_polygons(*set.source_zone), "polygons");
  fill_local(set, picks_from_zone(*set.source_zone, mesh), codes, tolerances, samples, mesh);
}

void set_up_convergence_nodes_global_2d(CONVERGENCE_NODES_GLOBAL_2D& set, double interval,
                                        std::int32_t code, double tolerance, MESH_2D_FV& mesh) {
  if (set.source_vector != nullptr && set.source_zone != nullptr) {
    console().write_line(ftn::list_record(kTwoSourcesGlobal));
  } else if (set.source_vector != nullptr) {
    nodes_from_vector_convergence_global_2d(set, code, tolerance, mesh);
  } else if (set.source_zone != nullptr) {
    nodes_from_zone_convergence_global_2d(set, code, tolerance, mesh);
  }
  // Runs whichever branch was taken. With two sources, or none, the cells chosen earlier stay, but
  // their histories and test clock still start again.
  restart_windows(set, interval, mesh);
}

void set_up_convergence_nodes_local_2d(CONVERGENCE_NODES_LOCAL_2D& set, double interval,
                                       std::span<const std::int32_t> codes,
                                       std::span<const double> tolerances, std::int32_t samples,
                                       MESH_2D_FV& mesh) {
  // Two sources are ambiguous, so neither is used: the message is written and the cells, codes and
  // tolerances stay as they were.
  if (set.source_vector != nullptr && set.source_zone != nullptr) {
    console().write_line(ftn::list_record(kTwoSourcesLocal));
  } else if (set.source_vector != nullptr) {
    nodes_from_vector_convergence_local_2d(set, codes, tolerances, samples, mesh);
  } else if (set.source_zone != nullptr) {
    nodes_from_zone_convergence_local_2d(set, codes, tolerances, samples, mesh);
  }
  // Not reached when the array check throws, in which case the old histories, the test clock and
  // the mesh's stop_tolerance are kept too.
  restart_windows(set, interval, mesh);
}

}  // namespace vorozo
