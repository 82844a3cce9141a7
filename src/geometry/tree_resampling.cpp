// Reaches and lines resampled at a regular step: the reaches of a set's
// tree, one zone each, and the line through given points that becomes a
// set's only zone.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/console.hpp"
#include "core/error.hpp"
#include "geometry/tree_zones.hpp"

namespace vorozo {

namespace {

constexpr std::string_view several_trees_message =
    "ATTENTION: plusieurs arbres sont presents lors du splitting ==> non géré";

// The first output of a resampling, cut loose from the second one (which
// goes) and from its source.
std::shared_ptr<VECTOR> resampled(VECTOR& source, std::unique_ptr<VECTOR>& out1) {
  // Both links are cleared before the caller's second output is destroyed, so neither polyline can
  // keep pointing at it. Ownership of the first output passes to the returned pointer.
  out1->linked_vector = nullptr;
  source.linked_vector = nullptr;
  return std::shared_ptr<VECTOR>(std::move(out1));
}

}  // namespace

std::unique_ptr<TREE_ZONES> TREE_ZONES::split_tree_zones(double step, double tolerance,
                                                         bool equal_parts) const {
  auto result = std::make_unique<TREE_ZONES>();
  result->zones.set_step(1);
  // With several trees the work goes on after the message, but for tree 1 alone; with none the
  // result is a set without zones.
  if (nb_trees() != 1) {
    console().write_line(several_trees_message);
    console().ask("");
    if (nb_trees() == 0) return result;
  }
  for (const std::int32_t key : tree(1).reaches.values()) {
    const VECTOR_END end = decode_key_tree_zones(key);
    VECTOR& reach = vector_of_key_tree_zones(key);
    // The reach belongs to this set and its link is overwritten during the resampling, so the link
    // is kept here and put back afterwards.
    VECTOR* const linked = reach.linked_vector;
    std::unique_ptr<VECTOR> out1, out2;
    if (equal_parts) {
      reach.resample_vector(out1, out2, step, tolerance);
    } else {
      reach.resample_into_vector(out1, out2, step, tolerance);
    }
    std::shared_ptr<VECTOR> polyline = resampled(reach, out1);
    reach.linked_vector = linked;
    auto zone = std::make_shared<ZONE>();
    zone->parent = result.get();
    zone->name = zones(end.zone)->name;
    zone->vectors.reset_list_of_vector();
    // A plain pointer to the zone stays valid when the shared pointer is moved into the list
    // below, since the zone itself does not move.
    polyline->parent_zone = zone.get();
    zone->vectors.add_to_list_of_vector(std::move(polyline));
    result->zones.add_to_list_of_zone(std::move(zone));
  }
  return result;
}

void TREE_ZONES::line_from_vertices_tree_zones(std::span<const std::shared_ptr<VERTEX>> vertices,
                                               std::int32_t nb_parts, bool planar) {
  if (vertices.size() < 2 || nb_parts < 1) {
    throw ArgumentError(
        "line_from_vertices_tree_zones: a line needs two vertices and one part, got " +
        std::to_string(vertices.size()) + " vertices and " + std::to_string(nb_parts) + " parts");
  }
  VECTOR line;
  for (const auto& v : vertices) {
    if (!v) throw ArgumentError("line_from_vertices_tree_zones: an entry holds no vertex");
    line.add_vertex_vector(v);
  }
  // A line of length 12 in 4 parts gives a step of 3. The length is taken with the same planar
  // flag as the resampling below, so that step and line are measured alike.
  const double step = line.length_vector(nullptr, nullptr, planar) / nb_parts;
  // Written as a negation so that a NaN length is refused along with a zero one.
  if (!(step > 0.0)) {
    throw ArgumentError("line_from_vertices_tree_zones: the line through the " +
                        std::to_string(vertices.size()) + " vertices has no length to divide");
  }
  std::unique_ptr<VECTOR> out1, out2;
  line.resample_into_vector(out1, out2, step, 0.0, planar);
  std::shared_ptr<VECTOR> polyline = resampled(line, out1);
  polyline->used = true;

  // Zones are held by shared pointers and may outlive this list, so those that name this set as
  // parent are detached before they are dropped. The argument checks and the resampling come
  // earlier, so that a refused line leaves the old zones in place.
  for (auto& zone : zones) {
    if (zone && zone->parent == this) zone->parent = nullptr;
  }
  zones.reset(1);
  ZONE& zone = add_new_zone_zones();
  zone.vectors.reset(1);
  polyline->parent_zone = &zone;
  polyline->index = 1;
  zone.vectors.add_to_list_of_vector(std::move(polyline));
}

}  // namespace vorozo
