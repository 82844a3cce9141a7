// Branches of the trees of reaches: chains of reaches between junctions
// and free ends, each turned into a zone of its own, and pieces of a tree
// walked from a downstream end between cut vertices.
//
// Both walks go depth first through the junctions on an explicit stack, so
// that a large network cannot exhaust the call stack; an entry is taken or
// passed over when its turn comes, since an earlier sub-tree may have taken
// its reach through a loop.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/console.hpp"
#include "geometry/tree_zones.hpp"

namespace vorozo {

namespace {

constexpr std::int32_t taken = -9999;

// Vertices closer than this in each coordinate coincide.
constexpr double same_point = 1e-8;

constexpr std::string_view illogical_key_message =
    "ATTENTION: la clef d un vertex de tree_node n est pas logique...";
constexpr std::string_view not_an_end_message =
    "Le noeud downstream n est pas une extremite de la branche";

// A branch or piece under construction: a zone like the source zone of its
// first reach and one polyline, plain when that zone holds plain polylines,
// else carried by a polyline with values taking the reach's values.
class Piece {
 public:
  Piece(const TREE_ZONES& source, std::int32_t key, TREE_ZONES& receiver) {
    const VECTOR_END end = source.decode_key_tree_zones(key);
    const VECTOR& reach = source.vector_of_key_tree_zones(key);
    const ZONE& from = *source.zones(end.zone);
    zone_ = std::make_shared<ZONE>();
    zone_->allocate_like_zone(from);
    zone_->parent = &receiver;
    if (from.vectors.count() > 0) {
      polyline_ = std::make_shared<VECTOR>();
      polyline_->copy_properties_vector(reach);
    } else {
      carrier_ = std::make_shared<VECTOR_WITH_VALUES>();
      carrier_->vector = std::make_shared<VECTOR>();
      carrier_->copy_vector_with_values(*from.vectors_with_values(end.vector));
      polyline_ = carrier_->vector;
    }
    polyline_->parent_zone = zone_.get();
  }

  void add(const VERTEX& v) { polyline_->add_vertex_xyz_vector(v.x, v.y); }

  // The polyline goes into the zone and the zone into the receiver.
  void close(TREE_ZONES& receiver) {
    if (carrier_) {
      zone_->vectors_with_values.add_to_list_of_vector_with_values(carrier_);
    } else {
      zone_->vectors.add_to_list_of_vector(polyline_);
    }
    receiver.zones.add_to_list_of_zone(zone_);
  }

 private:
  std::shared_ptr<ZONE> zone_;
  std::shared_ptr<VECTOR> polyline_;
  std::shared_ptr<VECTOR_WITH_VALUES> carrier_;
};

// Pushes the node's keys so that they come off the stack in the node's order.
void push_keys(const TREE_NODE& node, std::vector<std::int32_t>& stack) {
  stack.insert(stack.end(), node.keys.rbegin(), node.keys.rend());
}

}  // namespace

std::unique_ptr<TREE_ZONES> TREE_ZONES::process_trees_tree_zones(double tolerance) const {
  const std::unique_ptr<TREE_ZONES> work = copy_to_tree_zones();
  const bool with_values = has_values_zones();
  work->unselect_duplicates_zones(with_values);
  work->cut_reaches_at_tree_ends_tree_zones(with_values);
  work->connect_trees_tree_zones(tolerance, with_values);
  std::unique_ptr<TREE_ZONES> result = work->trees_to_tree_zones();
  work->reset_trees_tree_zones();
  return result;
}

std::unique_ptr<TREE_ZONES> TREE_ZONES::trees_to_tree_zones() {
  auto result = std::make_unique<TREE_ZONES>();
  // A branch holds one reach at least.
  std::int32_t reaches = 0;
  for (std::int32_t t = 1; t <= nb_trees(); ++t) reaches += tree(t).reaches.count();
  result->zones.set_step(reaches);
  for (std::int32_t t = 1; t <= nb_trees(); ++t)
    tree_from_node_tree_zones(*result, tree(t).root_key);
  return result;
}

void TREE_ZONES::tree_from_node_tree_zones(TREE_ZONES& result, std::int32_t key) {
  std::vector<std::int32_t> stack{key};
  bool first = true;
  while (!stack.empty()) {
    std::int32_t k = stack.back();
    stack.pop_back();
    // The starting key is walked whatever its level, as a call with it.
    if (!first && vector_of_key_tree_zones(k).tree_mark == taken) continue;
    first = false;
    Piece branch(*this, k, result);
    vector_of_key_tree_zones(k).tree_mark = taken;
    branch.add(*end_vertex_of_key_tree_zones(k));
    const TREE_NODE* node = end_tree_node_of_key_tree_zones(k, true);
    while (node != nullptr && node->nb_keys() == 2) {
      const std::int32_t next = node->keys[0] == -k   ? node->keys[1]
                                : node->keys[1] == -k ? node->keys[0]
                                                      : 0;
      if (next == 0) {
        // The node does not hold the end just walked: the branch ends here.
        console().write_line(illogical_key_message);
        console().ask("");
        break;
      }
      // Only a reach already taken closes a chain of two-end nodes.
      if (vector_of_key_tree_zones(next).tree_mark == taken) break;
      k = next;
      vector_of_key_tree_zones(k).tree_mark = taken;
      branch.add(*end_vertex_of_key_tree_zones(k));
      node = end_tree_node_of_key_tree_zones(k, true);
    }
    branch.add(*end_vertex_of_key_tree_zones(-k));
    branch.close(result);
    if (node != nullptr && node->nb_keys() > 2) push_keys(*node, stack);
  }
}

void TREE_ZONES::branch_from_downstream_tree_zones(std::int32_t key,
                                                   std::span<const VERTEX* const> cut_vertices,
                                                   TREE_ZONES& source, bool& recording) {
  const auto is_cut = [&](const VERTEX& v) {
    return std::any_of(cut_vertices.begin(), cut_vertices.end(), [&](const VERTEX* c) {
      return c != nullptr && v.same_position_vertex(*c, same_point);
    });
  };
  std::vector<std::int32_t> stack{key};
  bool first = true;
  while (!stack.empty()) {
    std::int32_t k = stack.back();
    stack.pop_back();
    if (!first && source.vector_of_key_tree_zones(k).tree_mark == taken) continue;
    first = false;
    // The piece of this call; made from the reach being walked when
    // recording starts, so that a piece begun past a node of two ends takes
    // that reach's zone.
    std::optional<Piece> piece;
    const auto record = [&](const VERTEX& v) {
      if (!piece) piece.emplace(source, k, *this);
      piece->add(v);
    };
    const auto close = [&] {
      if (piece) piece->close(*this);
      piece.reset();
    };
    for (;;) {  // one reach, then the next one through a node of two ends
      VECTOR& reach = source.vector_of_key_tree_zones(k);
      const std::shared_ptr<VERTEX> v0 = source.end_vertex_of_key_tree_zones(k);
      reach.tree_mark = taken;
      const TREE_NODE* node = source.end_tree_node_of_key_tree_zones(k, true);
      const std::shared_ptr<VERTEX> far = source.end_vertex_of_key_tree_zones(k, true);
      if (is_cut(*v0)) recording = true;
      if (recording) record(*v0);

      const bool forward = v0->same_position_vertex(*reach.first()->vertex, same_point);
      if (!forward && !v0->same_position_vertex(*reach.last()->vertex, same_point)) {
        console().write_line(not_an_end_message);
        console().ask("");
        piece.reset();
        break;
      }
      const SEGMENT_PTR* const far_node = forward ? reach.last() : reach.first();
      const SEGMENT_PTR* current = forward ? reach.first()->next : reach.last()->previous;
      while (current != nullptr && current != far_node &&
             !current->vertex->same_position_vertex(*far, same_point)) {
        const VERTEX& v = *current->vertex;
        if (recording) record(v);
        bool closed = false;
        for (const VERTEX* c : cut_vertices) {
          if (c == nullptr || !v.same_position_vertex(*c, same_point)) continue;
          if (!recording) {
            record(v);
            recording = true;
            continue;
          }
          // The rest of the reach is skipped.
          close();
          recording = false;
          closed = true;
          break;
        }
        if (closed) break;
        current = forward ? current->next : current->previous;
      }

      if (node != nullptr && node->nb_keys() == 2) {
        const std::int32_t next = node->keys[0] == -k   ? node->keys[1]
                                  : node->keys[1] == -k ? node->keys[0]
                                                        : 0;
        if (next != 0 && source.vector_of_key_tree_zones(next).tree_mark != taken) {
          k = next;
          continue;
        }
      }
      // A free end, a junction, or a node of two ends that leads nowhere
      // new: the piece being recorded ends here.
      if (recording) {
        record(*far);
        close();
      }
      if (node != nullptr && node->nb_keys() > 2) push_keys(*node, stack);
      break;
    }
  }
}

}  // namespace vorozo
