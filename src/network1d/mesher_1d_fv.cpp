// The mesher of the 1-D mesh: skeleton to cells, borders, reaches and
// junctions with their geometry; and the initial discharges of a network,
// which walk the reaches the mesher made.
#include <cmath>
#include <string>
#include <vector>

#include "core/codes.hpp"
#include "core/error.hpp"
#include "geometry/internal_helpers.hpp"
#include "network1d/mesh_1d_fv.hpp"

namespace vorozo {

namespace {

using detail::planar_distance;

std::string polyline_name(const VECTOR_END& end) {
  return "zone " + std::to_string(end.zone) + ", polyline " + std::to_string(end.vector);
}

// A reach's polylines must give every cell a length: two segments at
// least (each end takes its own cell number), none of zero horizontal
// length (fluxes and the time step divide by it).
void check_reach(const TREE_ZONES& skeleton, std::int32_t key) {
  const VECTOR& polyline = skeleton.vector_of_key_tree_zones(key);
  const VECTOR_END end = skeleton.decode_key_tree_zones(key);
  // Later code takes nb_segments() - 2 as the count of inner cells and reads the second segment
  // without testing for null, so a polyline of one segment would give a count of -1 and no second
  // cell.
  if (polyline.closed() || polyline.nb_segments() < 2) {
    throw Error("mesher_1d_fv: " + polyline_name(end) + " has " +
                std::to_string(polyline.nb_segments()) +
                (polyline.closed() ? " segments and is closed" : " segment(s)") +
                "; a reach needs at least two segments, open");
  }
  const SEGMENT_PTR* s = polyline.first();
  for (std::int32_t k = 1; k <= polyline.nb_segments(); ++k, s = s->next) {
    // The comparison is negated so that a NaN coordinate is refused together with a zero length; a
    // plain test for <= 0.0 would let NaN through.
    if (!(planar_distance(*s->vertex, *s->next->vertex) > 0.0)) {
      throw Error("mesher_1d_fv: " + polyline_name(end) + ", segment " + std::to_string(k) +
                  " has zero horizontal length");
    }
  }
}

}  // namespace

// Vertex ids serve as one-based border numbers, so every reach vertex must map to its own entry of
// borders. The check marks each id as it is met, and must run after the skeleton is numbered and
// before borders are looked up by id.
void MESH_1D_FV::check_border_numbers(std::int32_t count) const {
  // A vertex shared by two reaches (one object in two polylines) takes the
  // second reach's number: the first would lose its border silently.
  std::vector<bool> used(static_cast<std::size_t>(count), false);
  for (std::int32_t t = 1; t <= skeleton.nb_trees(); ++t) {
    for (const std::int32_t key : skeleton.tree(t).reaches.values()) {
      const VECTOR& polyline = skeleton.vector_of_key_tree_zones(key);
      const SEGMENT_PTR* s = polyline.first();
      for (std::int32_t k = 0; k < polyline.nb_vertices(); ++k, s = s->next) {
        const std::int32_t id = s->vertex->id;
        // The range is tested before the lookup because the id indexes the vector: an id of 0
        // would turn into a huge unsigned position.
        if (id < 1 || id > count || used[static_cast<std::size_t>(id - 1)]) {
          throw Error("mesher_1d_fv: " + polyline_name(skeleton.decode_key_tree_zones(key)) +
                      " shares a vertex object with another reach; each reach needs its own");
        }
        used[static_cast<std::size_t>(id - 1)] = true;
      }
    }
  }
}

// Each reach owns two end borders, even where reaches meet at a junction. Two reaches of 5 cells
// have 12 borders in all: 4 ends and 8 inner ones. Both reaches and number_of_borders must be set
// before the call.
void MESH_1D_FV::count_inner_borders_1d_fv() {
  const auto ends = 2 * static_cast<std::int32_t>(reaches.size());
  number_of_inner_borders = number_of_borders - ends;
  number_of_end_borders = ends;
}

// The skeleton is checked and numbered first, then the arrays are sized, then cells and borders
// are made, and last come the links and the geometry. Each stage reads numbers or pointers left by
// the one before, so the order is fixed.
void MESH_1D_FV::mesher_1d_fv() {
  if (meshed_) throw ArgumentError("mesher_1d_fv: the mesh is made already; it is made once");
  logs[0].write_to_file("Mesher", std::nullopt, std::nullopt, 1, verbose);

  skeleton.reset_trees_tree_zones();
  skeleton.create_trees_tree_zones();
  const std::int32_t tree_count = skeleton.nb_trees();
  for (std::int32_t t = 1; t <= tree_count; ++t) {
    for (const std::int32_t key : skeleton.tree(t).reaches.values()) check_reach(skeleton, key);
  }
  // Each row belongs to one tree and holds its reaches, cells and borders, in that order. A reach
  // of 4 segments adds 1, 4 and 5.
  const std::vector<std::array<std::int32_t, 3>> counts = skeleton.tree_counts_tree_zones();

  std::int32_t junction_count = 0;
  std::int32_t reach_count = 0;
  std::int32_t cell_count = 0;
  std::int32_t border_count = 0;
  for (std::int32_t t = 1; t <= tree_count; ++t) {
    junction_count += skeleton.tree(t).nodes.count();
    const std::array<std::int32_t, 3>& row = counts[static_cast<std::size_t>(t - 1)];
    reach_count += row[0];
    cell_count += row[1];
    border_count += row[2];
  }
  // From here on a vertex id is read as a border number and a segment's alt_index as a cell
  // number, so both numbering calls must precede every lookup below.
  skeleton.number_nodes_tree_zones(cell_count, border_count);
  skeleton.number_segments_zones();
  check_border_numbers(border_count);

  // The flag is set only once the skeleton has passed its checks. An error thrown before this line
  // leaves the mesh unmade and the call can be repeated; an error thrown after it cannot be
  // followed by a second call.
  meshed_ = true;
  number_of_junctions = junction_count;
  // Both arrays take their full size here because the linking loops store the addresses of
  // junctions in the reaches. Growing junctions later could move its elements and leave those
  // pointers dangling.
  junctions.assign(static_cast<std::size_t>(junction_count), JUNCTION_1D_FV{});
  number_of_reaches = reach_count;
  reaches.assign(static_cast<std::size_t>(reach_count), REACH_1D_FV{});
  number_of_nodes = number_of_nodes_allocated = cell_count;
  number_of_inner_nodes = cell_count - 2 * reach_count;
  number_of_borders = border_count;
  count_inner_borders_1d_fv();

  create_nodes_1d_fv();
  create_borders_1d_fv();
  for (std::int32_t k = 1; k <= number_of_nodes; ++k) {
    // The size is tested first, so the index is valid when the pointer is read. After these loops
    // the lambdas and the geometry can dereference cells 1 to number_of_nodes without a test.
    if (std::ssize(nodes) < k || nodes[static_cast<std::size_t>(k - 1)] == nullptr) {
      throw ArgumentError("mesher_1d_fv: create_nodes_1d_fv left cell " + std::to_string(k) +
                          " unmade");
    }
    // compute_geometry_1d_fv writes the first unknown of each cell, which an empty span does not
    // have.
    if (nodes[static_cast<std::size_t>(k - 1)]->unknowns().empty()) {
      throw ArgumentError("mesher_1d_fv: cell " + std::to_string(k) + " has no unknowns");
    }
  }
  for (std::int32_t k = 1; k <= number_of_borders; ++k) {
    if (std::ssize(borders) < k || borders[static_cast<std::size_t>(k - 1)] == nullptr) {
      throw ArgumentError("mesher_1d_fv: create_borders_1d_fv left border " + std::to_string(k) +
                          " unmade");
    }
  }
  const auto cell = [this](std::int32_t number) {
    return nodes[static_cast<std::size_t>(number - 1)];
  };
  const auto border = [this](std::int32_t number) {
    return borders[static_cast<std::size_t>(number - 1)];
  };

  std::int32_t p = 0;
  for (std::int32_t t = 1; t <= tree_count; ++t) {
    for (const std::int32_t key : skeleton.tree(t).reaches.values()) {
      REACH_1D_FV& reach = reaches[static_cast<std::size_t>(p)];
      VECTOR& polyline = skeleton.vector_of_key_tree_zones(key);
      reach.mesh = this;
      reach.key = key;
      reach.inner_count = polyline.nb_segments() - 2;
      // The counter p is zero-based where it picks the reach above and one-based once incremented
      // here. The stored index is the way back from a polyline to its reach, used by the junction
      // loop below and by initialise_discharges_1d_fv.
      polyline.index = ++p;
      const SEGMENT_PTR* second = polyline.first()->next;
      reach.first_node = cell(polyline.first()->alt_index);
      // The list's last element carries only the closing vertex, so the last cell belongs to the
      // element before it. With 4 segments these are elements 5 and 4.
      reach.last_node = cell(polyline.last()->previous->alt_index);
      reach.first_inner_number = second->alt_index;
      // In a reach of two segments this is also the last cell, and inner_count is 0; loops over
      // inner cells must go by the count, not by this pointer.
      reach.first_inner_node = cell(second->alt_index);
    }
  }

  std::int32_t j = 0;
  for (std::int32_t t = 1; t <= tree_count; ++t) {
    const TREE_VECTORS& tree = skeleton.tree(t);
    for (std::int32_t q = 1; q <= tree.nodes.count(); ++q) {
      TREE_NODE& tree_node = tree.nodes(q);
      JUNCTION_1D_FV& junction = junctions[static_cast<std::size_t>(j++)];
      const std::int32_t n = tree_node.nb_keys();
      junction.set_junction_1d_fv(n, ij_to_index(t, q, tree_count), this);
      for (std::int32_t k = 0; k < n; ++k) {
        const std::int32_t key = tree_node.keys[static_cast<std::size_t>(k)];
        const VECTOR& polyline = skeleton.vector_of_key_tree_zones(key);
        REACH_1D_FV& reach = reaches.at(static_cast<std::size_t>(polyline.index - 1));
        const auto at = static_cast<std::size_t>(k);
        // The sign of a key tells which end of the reach touches this node: positive for the first
        // vertex, negative for the last. With discharge counted positive from first to last
        // vertex, the coefficients -1 and +1 make the sum over a junction its net inflow. A reach
        // bringing 30 and another taking 20 away give 30 - 20 = 10.
        if (key > 0) {
          reach.upstream_junction = &junction;
          reach.upstream_tree_node = &tree_node;
          junction.connections[at] = border(polyline.first()->vertex->id);
          junction.coefficients[at] = -1.0;
        } else {
          reach.downstream_junction = &junction;
          reach.downstream_tree_node = &tree_node;
          junction.connections[at] = border(polyline.last()->vertex->id);
          junction.coefficients[at] = 1.0;
        }
      }
    }
  }
  compute_geometry_1d_fv();
}

// Each reach is walked once from its first vertex to its last, and every border is linked when the
// cell after it is known. The cells and borders must exist already; the at() calls throw on a
// number outside them.
void MESH_1D_FV::compute_geometry_1d_fv() {
  for (const REACH_1D_FV& reach : reaches) {
    const VECTOR& polyline = skeleton.vector_of_key_tree_zones(reach.key);
    const VECTOR_END end = skeleton.decode_key_tree_zones(reach.key);
    NODE_1D_FV* previous = nullptr;
    const SEGMENT_PTR* s = polyline.first();
    for (std::int32_t k = 1; k <= polyline.nb_segments(); ++k, s = s->next) {
      const VERTEX& a = *s->vertex;
      const VERTEX& b = *s->next->vertex;
      NODE_1D_FV& node = *nodes.at(static_cast<std::size_t>(s->alt_index - 1));
      node.index_i = end.zone;
      node.index_j = end.vector;
      node.index_k = k;
      node.position_number = s->alt_index;
      node.length = planar_distance(a, b);
      node.position = {0.5 * (a.x + b.x), 0.5 * (a.y + b.y), 0.5 * (a.z + b.z)};
      // The first unknown starts at the bed elevation of the cell centre, the mean of its two
      // vertices: 10.0 and 9.0 give 9.5.
      node.unknowns()[0].previous_value = node.position.z;
      BORDER_FV_1D& face = *borders.at(static_cast<std::size_t>(a.id - 1));
      // This is the distance between the centres on both sides of the border, or half a cell where
      // the reach ends. Cells of length 10 and 20 give 5, 15 and, at the closing border below, 10.
      face.node_distance =
          previous != nullptr ? 0.5 * (previous->length + node.length) : 0.5 * node.length;
      face.link_nodes_border_fv_1d(previous, &node);
      face.position = {a.x, a.y, a.z};
      previous = &node;
    }
    const VERTEX& last = *polyline.last()->vertex;
    BORDER_FV_1D& face = *borders.at(static_cast<std::size_t>(last.id - 1));
    // The closing border has no cell after it, so it is finished outside the loop. previous is set
    // here because check_reach refuses a polyline without segments.
    face.node_distance = 0.5 * previous->length;
    face.link_nodes_border_fv_1d(previous, nullptr);
    face.position = {last.x, last.y, last.z};
  }
}

// Discharges are carried reach by reach: each starts from the net inflow at its entry node and
// gathers lateral sources on the way. A mode other than 1 leaves the unknowns as they are.
void MESH_1D_FV::initialise_discharges_1d_fv(bool reverse, std::int32_t mode) {
  constexpr const char* kOperation = "initialise_discharges_1d_fv";
  if (mode != 1) return;
  const auto reach_of = [&](std::int32_t key) -> REACH_1D_FV& {
    const VECTOR& polyline = skeleton.vector_of_key_tree_zones(key);
    if (polyline.index < 1 || polyline.index > std::ssize(reaches)) {
      throw ArgumentError(std::string(kOperation) + ": the polyline of key " + std::to_string(key) +
                          " is no reach of the mesh");
    }
    return reaches[static_cast<std::size_t>(polyline.index - 1)];
  };
  const auto cell_at_end = [&](std::int32_t key) -> NODE_1D_FV& {
    const SEGMENT_PTR* s = skeleton.end_segment_of_key_tree_zones(key);
    if (s == nullptr || s->alt_index < 1 || s->alt_index > std::ssize(nodes) ||
        nodes[static_cast<std::size_t>(s->alt_index - 1)] == nullptr) {
      throw ArgumentError(std::string(kOperation) + ": the end of key " + std::to_string(key) +
                          " has no cell");
    }
    return *nodes[static_cast<std::size_t>(s->alt_index - 1)];
  };
  const auto discharge = [&](NODE_1D_FV& node) -> UNKNOWNS_NODE& {
    const std::span<UNKNOWNS_NODE> u = node.unknowns();
    if (u.size() < 3) {
      throw ArgumentError(std::string(kOperation) + ": " + node.describe_cell() +
                          " has no discharge");
    }
    return u[2];
  };

  for (std::int32_t t = 1; t <= skeleton.nb_trees(); ++t) {
    const TREE_VECTORS& tree = skeleton.tree(t);
    for (std::int32_t step = 0; step < tree.nb_levels; ++step) {
      // Reaches read the discharges of those met at their entry node, so the levels must run in
      // the direction in which these are filled. With 3 levels the order is 1, 2, 3, or 3, 2, 1
      // when reversed.
      const std::int32_t f = reverse ? tree.nb_levels - step : step + 1;
      const std::int32_t first = tree.level_starts[static_cast<std::size_t>(f - 1)];
      // level_starts holds one-based positions and needs one entry more than there are levels.
      // Starts of 1, 3 and 4 put positions 1 and 2 in the first level and position 3 in the
      // second.
      const std::int32_t after = tree.level_starts[static_cast<std::size_t>(f)];
      for (std::int32_t at = first; at < after; ++at) {
        const std::int32_t k = tree.level_keys[static_cast<std::size_t>(at - 1)];
        REACH_1D_FV& reach = reach_of(k);
        // A level key names the end the walk arrives at. A negative key stands for the last
        // vertex, so the walk begins at the first cell and takes its inflow from the upstream
        // node.
        const bool rightwards = k < 0;
        NODE_1D_FV* c = rightwards ? reach.first_node : reach.last_node;
        const NODE_1D_FV* stop = rightwards ? reach.last_node : reach.first_node;
        const TREE_NODE* entry = rightwards ? reach.upstream_tree_node : reach.downstream_tree_node;
        const double s = rightwards ? 1.0 : -1.0;
        if (c == nullptr || stop == nullptr) {
          throw ArgumentError(std::string(kOperation) + ": reach of key " + std::to_string(k) +
                              " has no end cells");
        }
        double inflow = 0.0;
        if (entry != nullptr) {
          for (const std::int32_t j : entry->keys) {
            // The reach itself also meets its entry node and must not feed its own start. The keys
            // are widened to 64 bits because the absolute value of the smallest 32-bit integer
            // would overflow.
            if (std::abs(std::int64_t{j}) == std::abs(std::int64_t{k})) continue;
            const double q = discharge(cell_at_end(j)).previous_value;
            // A reach ending at the node brings its discharge in, and one starting there takes it
            // away. Keys -4 with 30 and 5 with 10 leave an inflow of 20.
            inflow += j < 0 ? q : -q;
          }
        }
        // Stored discharges are positive from first to last vertex, so a walk the other way turns
        // an inflow of 20 into -20. The lateral term takes the same sign: a source of 0.5 over a
        // length of 10 adds 5, or -5.
        double q = s * inflow;
        const std::int32_t cells = reach.inner_count + 2;
        for (std::int32_t visited = 1;; ++visited) {
          const std::span<double> source = c->source();
          const double lateral =
              (source.size() > 0 ? source[0] : 0.0) + (source.size() > 2 ? source[2] : 0.0);
          q += s * lateral * c->length;
          UNKNOWNS_NODE& u = discharge(*c);
          u.next_value = u.previous_value = u.estimation = q;
          if (c == stop) break;
          const BORDER_FV_1D* face = rightwards ? c->downstream_border : c->upstream_border;
          NODE_1D_FV* next = nullptr;
          if (face != nullptr) next = rightwards ? face->downstream_node : face->upstream_node;
          // The count bounds the walk if the border links form a loop. With an inner_count of 2
          // the fourth cell must be the stop cell, or the reach is refused.
          if (visited >= cells || next == nullptr || next == c) {
            throw ArgumentError(std::string(kOperation) + ": the cells of the reach of key " +
                                std::to_string(k) + " do not lead from one end to the other");
          }
          c = next;
        }
      }
    }
  }
}

}  // namespace vorozo
