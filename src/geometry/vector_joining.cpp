// Operations of VECTOR that combine polylines or clean them as a whole,
// and the ones that tie a reach's ends to tree nodes.

#include <algorithm>
#include <memory>

#include "core/console.hpp"
#include "core/error.hpp"
#include "geometry/tree_zones.hpp"
#include "geometry/vector.hpp"

namespace vorozo {

// Moves the nodes of other into this vector at a shared end, so other is left with its shared node
// alone. The pairs of ends are tried in a fixed order, starts first, and the first match decides
// when several ends coincide. When no ends meet, or either vector is empty, both stay as they
// were.
void VECTOR::join_vector(VECTOR& other) {
  need_chain_();
  if (&other == this) throw ArgumentError("join_vector: a vector cannot be joined to itself");
  other.need_chain_();
  if (closed_ || other.closed_) throw ArgumentError("join_vector: a ring has no end to join at");
  if (first_ == nullptr || other.first_ == nullptr) return;
  const auto same = [](const SEGMENT_PTR* a, const SEGMENT_PTR* b) {
    return a->vertex->same_position_vertex(*b->vertex);
  };
  // Which end of each is shared; the other's nodes are taken from the
  // far side of its shared node inward, so they land in chain order.
  bool at_our_start = true;
  bool at_their_start = true;
  if (same(first_, other.first_)) {
  } else if (same(first_, other.last_)) {
    at_their_start = false;
  } else if (same(last_, other.first_)) {
    at_our_start = false;
  } else if (same(last_, other.last_)) {
    at_our_start = false;
    at_their_start = false;
  } else {
    return;
  }
  // The shared vertex is already in this chain, so the last node of other is not taken. With A B C
  // here and C D E there, D is appended, then E, giving A B C D E while other keeps C.
  while (other.nb_vertices_ > 1) {
    SEGMENT_PTR* next = at_their_start ? other.first_->next : other.last_->previous;
    std::unique_ptr<SEGMENT_PTR> moved = other.take_segment_vector(next);
    if (at_our_start) {
      prepend_segment_vector(std::move(moved));
    } else {
      append_segment_vector(std::move(moved));
    }
  }
  other.start_tree_node = nullptr;
  other.end_tree_node = nullptr;
}

// Follows the parts from the first one listed, each time going on to a part that starts where the
// last one ended, and closes the result. The entries are checked before anything is added, so a
// null entry or this vector itself is refused with the chain unchanged.
void VECTOR::concatenate_vectors_vector(std::span<VECTOR* const> vectors) {
  need_chain_();
  for (const VECTOR* v : vectors) {
    if (v == nullptr) throw ArgumentError("concatenate_vectors_vector: an empty entry");
    if (v == this) {
      throw ArgumentError("concatenate_vectors_vector: the vector is among its own parts");
    }
  }
  const VECTOR* current = vectors.empty() ? nullptr : vectors.front();
  // The number of parts bounds the walk. For A B, B C, C A the search after the third part finds
  // the first again; only the used-up count ends the loop there.
  for (std::size_t links = vectors.size(); current != nullptr && links > 0; --links) {
    current->need_chain_();
    const SEGMENT_PTR* node = current->first_;
    if (node == nullptr) break;
    // The count of segments leaves out an open part's last vertex, which the next part supplies as
    // its first. The node reached afterwards is that end, and is used for the search.
    for (std::int32_t i = 0; i < current->nb_segments_; ++i) {
      add_vertex_vector(node->vertex);
      cursor_->vector_id = node->vector_id;  // the node just linked
      node = node->next;
    }
    const VERTEX& end = *node->vertex;
    const auto starts_there = [&](const VECTOR* v) {
      v->need_chain_();
      return v->first_ != nullptr && v->first_->vertex->same_position_vertex(end);
    };
    // When several parts start at this point, the first in list order is taken.
    const auto found = std::find_if(vectors.begin(), vectors.end(), starts_there);
    current = found != vectors.end() ? *found : nullptr;
  }
  close_vector();
}

void VECTOR::remove_duplicates_vector(double tolerance) {
  need_chain_();
  if (closed_ || first_ == nullptr) return;
  remove_duplicates_part_vector(first_, last_, tolerance);
}

void VECTOR::remove_duplicates_vectors_vector(std::span<VECTOR* const> a,
                                              std::span<VECTOR* const> b) {
  for (const auto list : {b, a}) {
    for (VECTOR* v : list) {
      if (v != nullptr && v->nb_segments_ >= 1) v->remove_duplicates_part_vector();
    }
  }
}

// which is 1 for the start and anything else for the end. A different node linked before receives
// the new keys and index before the link moves on, so other vectors still pointing to it compare
// equal in same_ends_vector, which reads the index.
void VECTOR::copy_end_node_data_vector(std::int32_t which, TREE_NODE& node) {
  TREE_NODE*& link = which == 1 ? start_tree_node : end_tree_node;
  if (link != nullptr && link != &node) {
    link->keys = node.keys;
    link->index = node.index;
  }
  link = &node;
}

// Compares node indexes, not addresses, and accepts both directions: ends 3, 7 match 7, 3. A
// vector missing either link matches nothing.
bool VECTOR::same_ends_vector(const VECTOR& other) const {
  const TREE_NODE* a = start_tree_node;
  const TREE_NODE* b = end_tree_node;
  const TREE_NODE* c = other.start_tree_node;
  const TREE_NODE* d = other.end_tree_node;
  if (a == nullptr || b == nullptr || c == nullptr || d == nullptr) return false;
  return (a->index == c->index && b->index == d->index) ||
         (a->index == d->index && b->index == c->index);
}

void VECTOR::copy_part_to_vector(const VERTEX* p, const VERTEX* q, VECTOR& other, bool share) {
  need_chain_();
  if (&other == this) {
    throw ArgumentError("copy_part_to_vector: a vector cannot receive a part of itself");
  }
  // The node that last() designates is never matched: an open chain's last
  // vertex, a ring's first.
  const auto holds = [this](const SEGMENT_PTR* node, const VERTEX* v) {
    return node->vertex.get() == v && node != last_;
  };
  SEGMENT_PTR* from = nullptr;
  SEGMENT_PTR* node = first_;
  for (std::int32_t i = 0; i < nb_vertices_ && node != nullptr; ++i, node = node->next) {
    if (holds(node, p)) {
      from = node;
      break;
    }
  }
  SEGMENT_PTR* to = nullptr;
  if (from != nullptr) {
    node = from->next;
    for (std::int32_t i = 0; i < nb_vertices_ && node != nullptr; ++i, node = node->next) {
      // Coming back to the starting node means that a ring was walked round without meeting q.
      // That node is recorded as the end, which the test below treats as nothing to copy.
      if (node == from || holds(node, q)) {
        to = node;
        break;
      }
    }
  }
  if (to == nullptr || to == from) {
    console().write_line("Nothing to copy!");
    return;
  }
  for (node = from;; node = node->next) {
    if (share) {
      other.add_vertex_vector(node->vertex);
    } else {
      other.add_vertex_xyz_vector(node->vertex->x, node->vertex->y, node->vertex->z);
    }
    if (node == to) break;
  }
}

}  // namespace vorozo
