#include "geometry/vector.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include <sys/single_threaded.h>

#include "core/error.hpp"
#include "geometry/vertex_operations.hpp"

namespace vorozo {

namespace {

void release_hold(VERTEX& v) {
  if (v.use_count > 0) --v.use_count;
}

// Chains are made from points rarely, once a vector: one lock for all.
std::mutex& chain_making_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

namespace detail {

// Room for the vertices one vector makes, each with its shared owner's
// counts beside it (std::allocate_shared): a walk along a long polyline
// reads neighbouring memory, and making a vertex costs no call to the heap.
// The block goes when the vector has let it go and the last vertex carved
// from it has been released, from whichever thread.
//
// While the vector holds the block, its hold counts as more vertices than
// the block can ever have, and the vertices carved are counted apart, by
// the vector alone: making a vertex then takes no atomic operation. When
// the vector lets go, the hold becomes the number of vertices carved.
class alignas(std::max_align_t) VertexBlock {
 public:
  static VertexBlock* make(std::size_t bytes) {
    void* memory = ::operator new(sizeof(VertexBlock) + bytes);
    return new (memory) VertexBlock(bytes);
  }
  // Room for an object of size and alignment, or nullptr when the block is
  // full. Only the vector holding the block carves from it.
  void* carve(std::size_t size, std::size_t alignment) noexcept {
    std::size_t at = (used_ + alignment - 1) / alignment * alignment;
    if (at + size > bytes_) return nullptr;
    used_ = at + size;
    ++carved_;
    return storage() + at;
  }
  bool holds(const void* p) const noexcept {
    const auto* byte = static_cast<const unsigned char*>(p);
    return byte >= storage() && byte < storage() + bytes_;
  }
  std::size_t room() const noexcept { return bytes_ - used_; }
  // A vertex carved here released.
  void release() noexcept { drop(1); }
  // The vector's hold let go: what is left is one hold a vertex still alive.
  void release_vector_hold() noexcept { drop(vector_hold - carved_); }

 private:
  // More than any block holds vertices.
  static constexpr std::size_t vector_hold = std::numeric_limits<std::size_t>::max() / 2;

  explicit VertexBlock(std::size_t bytes) : bytes_(bytes) {}
  void drop(std::size_t holds) noexcept {
    // Without a second thread nothing can count at the same time: the
    // shared pointers' own counts go the same way.
    std::size_t before = 0;
    if (__libc_single_threaded) {
      before = holders_.load(std::memory_order_relaxed);
      holders_.store(before - holds, std::memory_order_relaxed);
    } else {
      before = holders_.fetch_sub(holds, std::memory_order_acq_rel);
    }
    if (before == holds) {
      this->~VertexBlock();
      ::operator delete(static_cast<void*>(this));
    }
  }
  unsigned char* storage() noexcept { return reinterpret_cast<unsigned char*>(this + 1); }
  const unsigned char* storage() const noexcept {
    return reinterpret_cast<const unsigned char*>(this + 1);
  }

  std::atomic<std::size_t> holders_{vector_hold};
  std::size_t bytes_;
  std::size_t used_ = 0;
  std::size_t carved_ = 0;  // by the vector, while it holds the block
};
static_assert(sizeof(VertexBlock) % alignof(std::max_align_t) == 0);

// The allocator std::allocate_shared makes a vertex with: its one
// allocation (counts and vertex together) comes from the block, or from the
// heap when the block is full.
template <class T>
class VertexBlockAllocator {
 public:
  using value_type = T;
  explicit VertexBlockAllocator(VertexBlock* block) noexcept : block_(block) {}
  template <class U>
  VertexBlockAllocator(const VertexBlockAllocator<U>& other) noexcept : block_(other.block()) {}

  T* allocate(std::size_t n) {
    if (n == 1)
      if (void* p = block_->carve(sizeof(T), alignof(T))) return static_cast<T*>(p);
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n == 1 && block_->holds(p)) {
      block_->release();
    } else {
      std::allocator<T>().deallocate(p, n);
    }
  }
  VertexBlock* block() const noexcept { return block_; }
  template <class U>
  bool operator==(const VertexBlockAllocator<U>& other) const noexcept {
    return block_ == other.block();
  }

 private:
  VertexBlock* block_;
};

}  // namespace detail

// --- SEGMENT_PTR ---

SEGMENT_PTR::~SEGMENT_PTR() {
  if (twin_ != nullptr) set_twin(nullptr);
  while (twinned_by_ != nullptr) twinned_by_->set_twin(nullptr);
}

void SEGMENT_PTR::set_twin(SEGMENT_PTR* node) {
  if (node == twin_) return;
  if (twin_ != nullptr) {
    if (twin_sibling_previous_ != nullptr) {
      twin_sibling_previous_->twin_sibling_next_ = twin_sibling_next_;
    } else {
      twin_->twinned_by_ = twin_sibling_next_;
    }
    if (twin_sibling_next_ != nullptr) {
      twin_sibling_next_->twin_sibling_previous_ = twin_sibling_previous_;
    }
    twin_sibling_next_ = twin_sibling_previous_ = nullptr;
  }
  twin_ = node;
  if (node != nullptr) {
    twin_sibling_next_ = node->twinned_by_;
    if (twin_sibling_next_ != nullptr) twin_sibling_next_->twin_sibling_previous_ = this;
    node->twinned_by_ = this;
  }
}

std::array<double, 2> SEGMENT_PTR::normal_segment() {
  compute_length_segment();
  if (length > 0.0 && vertex->dimension == 2) {
    const VERTEX& w = *next->vertex;
    return {(w.y - vertex->y) / length, -(w.x - vertex->x) / length};
  }
  return {0.0, 0.0};
}

VERTEX SEGMENT_PTR::middle_segment() const {
  const XYZ a = vertex->get_xyz_vertex();
  const XYZ b = next != nullptr ? next->vertex->get_xyz_vertex() : a;
  return VERTEX((a[0] + b[0]) / 2.0, (a[1] + b[1]) / 2.0, (a[2] + b[2]) / 2.0);
}

// --- properties ---

void init_line_properties(LINE_PROPERTIES& line) {
  line = LINE_PROPERTIES{};
}

void init_legend_properties(LEGEND_PROPERTIES& legend) {
  legend = LEGEND_PROPERTIES{};
}

// --- VECTOR: life cycle ---

VECTOR::VECTOR(DeclaredValues) : used(false), area(0.0) {
  line.width = 0;
  legend.legend_int = 0;
  legend.font_size = 0;
}

VECTOR::~VECTOR() {
  // The chain gives back its holds and the nodes that came from outside;
  // the pool's nodes go with their chunks, in memory order, none reset
  // for reuse first.
  SEGMENT_PTR* node = first_;
  for (std::int32_t i = 0; i < nb_vertices_ && node != nullptr; ++i) {
    SEGMENT_PTR* following = node->next;
    if (node->vertex) release_hold(*node->vertex);
    if (!node->pooled_) delete node;
    node = following;
  }
  for (SEGMENT_PTR* kept : unlinked_) {
    if (!kept->pooled_) delete kept;
  }
  if (vertex_block_ != nullptr) vertex_block_->release_vector_hold();
}

void VECTOR::reserve_own_vertices_(std::size_t count, bool three) {
  if (count == 0) return;
  // A short polyline is made a chain as it is read.
  if (first_ == nullptr && !points_pending_.load(std::memory_order_relaxed)) {
    if (count <= static_cast<std::size_t>(points_from_)) {
      reserve_nodes_(count);
      return;
    }
    start_points_();
  }
  if (points_pending_.load(std::memory_order_relaxed)) {
    // Room for a large polyline's first part; the arrays grow past it.
    const std::size_t room = std::min<std::size_t>(count, std::size_t{1} << 16);
    points_->x.reserve(room);
    points_->y.reserve(room);
    if (three) points_->z.reserve(room);
    return;
  }
  reserve_nodes_(count);
}

void VECTOR::reserve_nodes_(std::size_t count) {
  if (count == 0 || !pool_chunks_.empty() || vertex_block_ != nullptr) return;
  const std::size_t size = std::clamp(count, pool_chunk_min, pool_chunk_max);
  pool_chunks_.emplace_back(size);
  vertex_block_vertices_ = size;
  vertex_block_ = detail::VertexBlock::make(vertex_block_vertices_ * 64 + vertex_slot_);
}

void VECTOR::new_vertex_block_() {
  // The block held is let go only once its successor exists: out of
  // memory, the vector keeps it.
  const std::size_t vertices = vertex_block_vertices_ == 0
                                   ? pool_chunk_min
                                   : std::min(2 * vertex_block_vertices_, pool_chunk_max);
  detail::VertexBlock* block = detail::VertexBlock::make(vertices * 64 + vertex_slot_);
  if (vertex_block_ != nullptr) vertex_block_->release_vector_hold();
  vertex_block_ = block;
  vertex_block_vertices_ = vertices;
}

void VECTOR::release_chain_() {
  SEGMENT_PTR* node = first_;
  for (std::int32_t i = 0; i < nb_vertices_ && node != nullptr; ++i) {
    SEGMENT_PTR* following = node->next;
    if (node->vertex) release_hold(*node->vertex);
    free_node_(node);
    node = following;
  }
  first_ = last_ = cursor_ = nullptr;
  nb_vertices_ = nb_segments_ = 0;
  closed_ = false;
}

void VECTOR::retain_(SEGMENT_PTR* node) {
  unlinked_.push_back(node);
  node->kept_unlinked_ = true;
}

SEGMENT_PTR* VECTOR::take_pool_node_() {
  SEGMENT_PTR* node = pool_free_;
  if (node != nullptr) {
    pool_free_ = node->next;
    node->next = nullptr;
    return node;
  }
  if (pool_chunks_.empty() || pool_chunks_.back().full()) {
    const std::size_t size = pool_chunks_.empty()
                                 ? pool_chunk_min
                                 : std::min(2 * pool_chunks_.back().capacity(), pool_chunk_max);
    pool_chunks_.emplace_back(size);
  }
  node = pool_chunks_.back().make();
  node->pooled_ = true;
  return node;
}

SEGMENT_PTR* VECTOR::new_node_(std::shared_ptr<VERTEX> vertex) {
  SEGMENT_PTR* node = take_pool_node_();
  node->vertex = std::move(vertex);
  return node;
}

void VECTOR::free_node_(SEGMENT_PTR* node) noexcept {
  if (!node->pooled_) {
    delete node;
    return;
  }
  node->set_twin(nullptr);
  while (node->twinned_by_ != nullptr) node->twinned_by_->set_twin(nullptr);
  node->vertex.reset();
  node->previous = nullptr;
  node->removed = false;
  node->edge = true;
  node->length = node->position = 0.0;
  node->index = node->vector_id = node->alt_index = 0;
  node->kept_unlinked_ = false;
  node->next = pool_free_;
  pool_free_ = node;
}

// --- VECTOR: points before nodes ---

void VECTOR::PointArrays::clear() noexcept {
  x.clear();
  y.clear();
  z.clear();
  dimension.clear();
  first_dimension = 0;
  length.clear();
  first_id = 0;
  later_ids.clear();
}

void VECTOR::PointArrays::push(double px, double py, double pz, std::int8_t d,
                               std::int32_t vector_id) {
  const std::size_t i = x.size();
  if (i == 0) first_dimension = d;
  const std::size_t runs = later_ids.size();
  try {
    push_arrays_(i, px, py, pz, d, vector_id);
  } catch (...) {
    // Every array back to the points before.
    x.resize(std::min(x.size(), i));
    y.resize(std::min(y.size(), i));
    if (z.size() > i) z.resize(i);
    if (dimension.size() > i) dimension.resize(i);
    if (length.size() > i) length.resize(i);
    later_ids.resize(runs);
    throw;
  }
}

void VECTOR::PointArrays::push_arrays_(std::size_t i, double px, double py, double pz,
                                       std::int8_t d, std::int32_t vector_id) {
  // The optional arrays start when a point first needs them.
  if (!z.empty()) {
    z.push_back(pz);
  } else if (std::bit_cast<std::uint64_t>(pz) != 0) {
    z.assign(i, 0.0);
    z.push_back(pz);
  }
  if (!dimension.empty()) {
    dimension.push_back(d);
  } else if (d != first_dimension) {
    dimension.assign(i, first_dimension);
    dimension.push_back(d);
  }
  if (i == 0) {
    first_id = vector_id;
    // A short polyline's arrays in one go.
    if (x.capacity() == 0) {
      x.reserve(4);
      y.reserve(4);
    }
  } else if ((later_ids.empty() ? first_id : later_ids.back().id) != vector_id) {
    later_ids.push_back({i, vector_id});
  }
  x.push_back(px);
  y.push_back(py);
  if (!length.empty()) length.push_back(0.0);
}

void VECTOR::start_points_() {
  if (points_ == nullptr) {
    points_ = std::make_unique<PointArrays>();
  } else {
    points_->clear();
  }
  points_pending_.store(true, std::memory_order_relaxed);
}

void VECTOR::drop_points_() noexcept {
  if (points_pending_.load(std::memory_order_relaxed)) {
    points_pending_.store(false, std::memory_order_relaxed);
    if (nb_vertices_ > 0) closed_ = false;
    nb_vertices_ = nb_segments_ = 0;
  }
  points_.reset();
}

void VECTOR::make_chain_() const {
  // Without a second thread there is no one to wait for.
  std::unique_lock<std::mutex> lock(chain_making_mutex(), std::defer_lock);
  if (!__libc_single_threaded) lock.lock();
  if (!points_pending_.load(std::memory_order_relaxed)) return;
  // Only the links change, which no reader sees before the flag drops: the
  // counts and closed_ already are the chain's.
  auto& self = const_cast<VECTOR&>(*this);
  const PointArrays& p = *points_;
  const std::size_t n = p.size();
  SEGMENT_PTR* head = nullptr;
  SEGMENT_PTR* tail = nullptr;
  try {
    self.reserve_nodes_(n);
    std::size_t run = 0;
    std::int32_t vector_id = p.first_id;
    for (std::size_t i = 0; i < n; ++i) {
      if (run < p.later_ids.size() && p.later_ids[run].first == i) {
        vector_id = p.later_ids[run++].id;
      }
      SEGMENT_PTR* node = self.make_own_node_(
          p.x[i], p.y[i], p.z_at(i), static_cast<std::int8_t>(p.dimension_at(i)), vector_id);
      if (!p.length.empty()) node->length = p.length[i];
      node->previous = tail;
      if (tail != nullptr) {
        tail->next = node;
      } else {
        head = node;
      }
      tail = node;
    }
  } catch (...) {
    // Out of memory: the points stay pending for a later ask to make the
    // chain from; only the nodes made so far go.
    for (SEGMENT_PTR* node = head; node != nullptr;) {
      SEGMENT_PTR* following = node->next;
      self.free_node_(node);
      node = following;
    }
    throw;
  }
  self.first_ = head;
  self.last_ = tail;
  self.cursor_ = tail;
  if (closed_ && head != nullptr) {
    tail->next = head;
    head->previous = tail;
    self.last_ = head;
  }
  points_pending_.store(false, std::memory_order_release);
  // Without a second thread no reader can still be on the arrays.
  if (__libc_single_threaded) self.points_.reset();
}

void VECTOR::chain_to_points_() {
  if (points_ == nullptr) {
    points_ = std::make_unique<PointArrays>();
  } else {
    points_->clear();
  }
  try {
    const SEGMENT_PTR* node = first_;
    for (std::int32_t i = 0; i < nb_vertices_; ++i, node = node->next) {
      const VERTEX& v = *node->vertex;
      points_->push(v.x, v.y, v.z, v.dimension, node->vector_id);
    }
  } catch (...) {
    points_->clear();
    throw;
  }
  const std::int32_t vertices = nb_vertices_;
  const std::int32_t segments = nb_segments_;
  release_chain_();
  nb_vertices_ = vertices;
  nb_segments_ = segments;
  points_pending_.store(true, std::memory_order_relaxed);
}

void VECTOR::settle_points_() {
  if (points_pending_.load(std::memory_order_relaxed)) make_chain_();
  points_.reset();
}

double VECTOR::points_length_(bool planar) {
  PointArrays& p = *points_;
  const std::size_t n = p.size();
  if (n == 0) return 0.0;
  if (p.length.size() != n) p.length.assign(n, 0.0);
  const std::size_t segments = closed_ ? n : n - 1;
  const double* x = p.x.data();
  const double* y = p.y.data();
  double* length = p.length.data();
  double total = 0.0;
  // compute_length_segment's arithmetic, point by point.
  if (planar || (p.dimension.empty() && p.first_dimension == 2)) {
    for (std::size_t i = 0; i < segments; ++i) {
      const std::size_t j = i + 1 == n ? 0 : i + 1;
      const double dx = x[j] - x[i];
      const double dy = y[j] - y[i];
      const double dz = 0.0;
      length[i] = std::sqrt(dx * dx + dy * dy + dz * dz);
      total += length[i];
    }
    return total;
  }
  for (std::size_t i = 0; i < segments; ++i) {
    const std::size_t j = i + 1 == n ? 0 : i + 1;
    const int d = p.dimension_at(i);
    const double dx = x[j] - x[i];
    if (d == 1) {
      length[i] = dx < 0.0 ? -dx : dx;
    } else {
      const double dy = y[j] - y[i];
      const double dz = d == 2 ? 0.0 : p.z_at(j) - p.z_at(i);
      length[i] = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    total += length[i];
  }
  return total;
}

void VECTOR::init_vector() {
  drop_points_();
  if (first_ != nullptr) release_chain_();
  nb_segments_ = nb_vertices_ = 0;
  closed_ = false;
  id = 0;
  used = true;
  area = -9999.0;
  orientation = 0;
  value = 0.0;
  init_line_properties(line);
  init_legend_properties(legend);
}

void VECTOR::copy_properties_vector(const VECTOR& other) {
  line = other.line;
  legend = other.legend;
  used = other.used;
  orientation = other.orientation;
  id = other.id;
}

VECTOR& VECTOR::close_vector() {
  if (points_pending_.load(std::memory_order_relaxed)) {
    if (!closed_ && nb_vertices_ > 0) ++nb_segments_;
    closed_ = true;
    return *this;
  }
  need_chain_();
  // An open chain's first node has no previous one; a ring's has.
  if (first_ != nullptr && first_->previous == nullptr) {
    last_->next = first_;
    first_->previous = last_;
    last_ = first_;
    ++nb_segments_;
  }
  closed_ = true;
  return *this;
}

// --- VECTOR: building ---

void VECTOR::add_vertex_xyz_vector(double x, std::optional<double> y, std::optional<double> z) {
  append_own_vertex_(x, y.value_or(0.0), z.value_or(0.0), z ? 3 : (y ? 2 : 1));
}

void VECTOR::append_own_vertex_(double x, double y, double z, std::int8_t dimension) {
  if (!points_pending_.load(std::memory_order_relaxed)) {
    if (first_ == nullptr) {
      append_chain_vertex_(x, y, z, dimension, id);
      chain_seen_.store(false, std::memory_order_relaxed);
      return;
    }
    if (nb_vertices_ != points_from_ || chain_seen_.load(std::memory_order_relaxed)) {
      append_chain_vertex_(x, y, z, dimension, id);
      return;
    }
    chain_to_points_();
  }
  points_->push(x, y, z, dimension, id);
  // As the chain would count (an empty vector marked closed opens).
  if (nb_vertices_ == 0) {
    closed_ = false;
    nb_vertices_ = 1;
    nb_segments_ = 0;
  } else {
    ++nb_vertices_;
    ++nb_segments_;
  }
}

void VECTOR::append_chain_vertex_(double x, double y, double z, std::int8_t dimension,
                                  std::int32_t vector_id) {
  append_node_(make_own_node_(x, y, z, dimension, vector_id));
}

SEGMENT_PTR* VECTOR::make_own_node_(double x, double y, double z, std::int8_t dimension,
                                    std::int32_t vector_id) {
  // Made straight into its node: a shared pointer handed over through
  // memory costs more than the rest of the vertex.
  if (vertex_block_ == nullptr || vertex_block_->room() < vertex_slot_) new_vertex_block_();
  SEGMENT_PTR* node = take_pool_node_();
  try {
    node->vertex =
        std::allocate_shared<VERTEX>(detail::VertexBlockAllocator<VERTEX>(vertex_block_), x, y, z);
  } catch (...) {
    node->next = pool_free_;
    pool_free_ = node;
    throw;
  }
  VERTEX& w = *node->vertex;
  w.dimension = dimension;
  w.use_count = 1;
  node->vector_id = vector_id;
  return node;
}

void VECTOR::add_vertex_vector(std::shared_ptr<VERTEX> vertex) {
  need_chain_();
  SEGMENT_PTR* node = new_node_(std::move(vertex));
  ++node->vertex->use_count;
  node->vector_id = id;
  append_node_(node);
}

void VECTOR::start_chain_(SEGMENT_PTR* node) {
  node->next = node->previous = nullptr;
  first_ = last_ = node;
  nb_vertices_ = 1;
  nb_segments_ = 0;
  node->position = 0.0;
  closed_ = false;
}

void VECTOR::link_into_ring_(SEGMENT_PTR* node) {
  SEGMENT_PTR* tail = first_->previous;
  tail->next = node;
  node->previous = tail;
  node->next = first_;
  first_->previous = node;
  ++nb_vertices_;
  ++nb_segments_;
}

void VECTOR::append_segment_vector(std::unique_ptr<SEGMENT_PTR> owned) {
  need_chain_();
  append_node_(owned.release());
}

void VECTOR::append_node_(SEGMENT_PTR* node) {
  if (first_ == nullptr) {
    start_chain_(node);
  } else if (closed_) {
    link_into_ring_(node);
  } else {
    node->next = nullptr;
    last_->next = node;
    node->previous = last_;
    last_ = node;
    ++nb_vertices_;
    ++nb_segments_;
  }
  cursor_ = closed_ ? node : last_;
}

void VECTOR::prepend_segment_vector(std::unique_ptr<SEGMENT_PTR> owned) {
  need_chain_();
  SEGMENT_PTR* node = owned.release();
  if (last_ == nullptr) {
    start_chain_(node);
  } else if (closed_) {
    // The ring's new last node becomes its first.
    link_into_ring_(node);
    first_ = last_ = node;
  } else {
    node->previous = nullptr;
    first_->previous = node;
    node->next = first_;
    first_ = node;
    ++nb_vertices_;
    ++nb_segments_;
  }
  cursor_ = first_;
}

SEGMENT_PTR* VECTOR::insert_vertex_after_vector(std::shared_ptr<VERTEX> vertex, SEGMENT_PTR* node) {
  need_chain_();
  if (node == nullptr) throw ArgumentError("insert_vertex_after_vector: no node to insert after");
  SEGMENT_PTR* m = new_node_(std::move(vertex));
  ++m->vertex->use_count;
  if (SEGMENT_PTR* k = node->next; k != nullptr) {
    m->next = k;
    k->previous = m;
  }
  m->previous = node;
  node->next = m;
  if (node == last_ && !closed_) last_ = m;
  ++nb_segments_;
  ++nb_vertices_;
  return m;
}

SEGMENT_PTR* VECTOR::insert_vertex_before_vector(std::shared_ptr<VERTEX> vertex,
                                                 SEGMENT_PTR* node) {
  need_chain_();
  if (node == nullptr) throw ArgumentError("insert_vertex_before_vector: no node to insert before");
  SEGMENT_PTR* m = new_node_(std::move(vertex));
  ++m->vertex->use_count;
  if (SEGMENT_PTR* p = node->previous; p != nullptr) {
    m->previous = p;
    p->next = m;
  }
  m->next = node;
  node->previous = m;
  if (node == first_) {
    first_ = m;
    if (closed_) last_ = m;
  }
  ++nb_segments_;
  ++nb_vertices_;
  return m;
}

// --- VECTOR: reading out and numbering ---

void VECTOR::get_xy_vector(std::vector<std::array<double, 2>>& xy) const {
  if (const PointArrays* p = pending_points_()) {
    xy.resize(p->size());
    for (std::size_t i = 0; i < xy.size(); ++i) xy[i] = {p->x[i], p->y[i]};
    return;
  }
  xy.assign(static_cast<std::size_t>(nb_vertices_), {0.0, 0.0});
  const SEGMENT_PTR* node = first_;
  for (auto& row : xy) {
    row = {node->vertex->x, node->vertex->y};
    node = node->next;
  }
}

void VECTOR::get_xy_part_vector(std::vector<double>& positions, std::vector<double>& coordinates,
                                SEGMENT_PTR* start, SEGMENT_PTR* end) {
  need_chain_();
  SEGMENT_PTR* s = start != nullptr ? start : first_;
  SEGMENT_PTR* e = end != nullptr ? end : last_;
  positions.clear();
  coordinates.clear();
  if (s == nullptr) return;
  std::size_t n = 1;
  SEGMENT_PTR* node = s;
  while (node != e && node->next != nullptr && n < static_cast<std::size_t>(nb_vertices_)) {
    node = node->next;
    ++n;
  }
  e = node;  // a part that never met its end stops where the walk did
  update_positions_vector(s, e);
  positions.resize(n);
  coordinates.resize(2 * n);
  const double scale = e->position;
  node = s;
  for (std::size_t i = 0; i < n; ++i) {
    node->position = scale != 0.0 ? node->position / scale : 0.0;
    positions[i] = node->position;
    coordinates[i] = node->vertex->x;
    coordinates[n + i] = node->vertex->y;
    node = node->next;
  }
}

std::int32_t VECTOR::number_segments_vector(std::int32_t start, bool leave_out) {
  need_chain_();
  std::int32_t k = nb_segments_;
  if (leave_out && last_ != nullptr && last_->next == nullptr) --k;
  k = std::max(k, 0);
  // A chain shorter than its count (a cut that went wrong upstream) is
  // numbered as far as its links go.
  SEGMENT_PTR* node = first_;
  std::int32_t i = 0;
  for (; i < k && node != nullptr; ++i) {
    node->index = start + i;
    node = node->next;
  }
  return start + i;
}

void VECTOR::number_ends_apart_vector(std::int32_t& inner_counter, std::int32_t& end_counter) {
  need_chain_();
  if (first_ == nullptr) return;
  first_->index = first_->alt_index = end_counter--;
  SEGMENT_PTR* node = first_->next;
  for (std::int32_t i = 0; i < nb_segments_ - 2 && node != nullptr; ++i) {
    node->index = node->alt_index = inner_counter++;
    node = node->next;
  }
  if (node != nullptr && node != first_) node->index = node->alt_index = end_counter--;
}

// --- VECTOR: removing ---

void VECTOR::unlink_(SEGMENT_PTR* node) {
  // The last node, also of a chain only marked closed.
  const bool empties = nb_vertices_ <= 1;
  if (node == first_) first_ = node->next;
  if (node == last_) last_ = node->previous;
  if (node->previous != nullptr) node->previous->next = node->next;
  if (node->next != nullptr) node->next->previous = node->previous;
  if (cursor_ == node) cursor_ = nullptr;
  if (empties) {
    first_ = last_ = nullptr;
    closed_ = false;
    nb_segments_ = nb_vertices_ = 0;
  } else {
    --nb_segments_;
    --nb_vertices_;
    if (closed_) last_ = first_;  // a ring's last designates its first
  }
}

void VECTOR::remove_segment_vector(SEGMENT_PTR*& node, bool free) {
  need_chain_();
  if (node == nullptr) return;
  if (node->kept_unlinked_) {
    // Already out of the chain: only the release is left to do.
    if (free) {
      std::erase(unlinked_, node);
      free_node_(node);
      node = nullptr;
    }
    return;
  }
  unlink_(node);
  if (node->vertex) release_hold(*node->vertex);
  if (free) {
    free_node_(node);
    node = nullptr;
  } else {
    node->removed = true;
    retain_(node);
  }
}

void VECTOR::remove_part_vector(SEGMENT_PTR*& a, SEGMENT_PTR* b, bool free) {
  need_chain_();
  if (a == b || a == nullptr || b == nullptr || a->kept_unlinked_) return;
  const std::shared_ptr<VERTEX> v = a->vertex;
  if (a == first_) first_ = b;
  if (a == last_) last_ = b;
  if (v != b->vertex) {
    if (!free) {
      a->vertex = b->vertex;
      ++b->vertex->use_count;
    }
    if (v) release_hold(*v);
  }
  if (SEGMENT_PTR* t = a->twin(); t != nullptr) {
    if (t->vertex != b->vertex) {
      const std::shared_ptr<VERTEX> old = std::exchange(t->vertex, b->vertex);
      ++b->vertex->use_count;
      if (old) release_hold(*old);
    }
    t->set_twin(b);
  }
  a->set_twin(b->twin());
  if (a->previous != nullptr) a->previous->next = a->next;
  if (a->next != nullptr) a->next->previous = a->previous;
  a->next = b->next;
  a->previous = b->previous;
  --nb_segments_;
  --nb_vertices_;
  if (cursor_ == a) cursor_ = nullptr;
  if (free) {
    SEGMENT_PTR* gone = a;
    a = a->next;
    free_node_(gone);
  } else {
    retain_(a);
  }
}

std::unique_ptr<SEGMENT_PTR> VECTOR::take_segment_vector(SEGMENT_PTR* node) {
  need_chain_();
  if (node == nullptr) return nullptr;
  const auto kept = std::find(unlinked_.begin(), unlinked_.end(), node);
  if (node->kept_unlinked_ && kept == unlinked_.end()) return nullptr;
  // A node of the pool leaves as a heap node of its own with the same
  // content and twins; made first, so that a failed allocation changes
  // nothing.
  std::unique_ptr<SEGMENT_PTR> owned =
      node->pooled_ ? std::make_unique<SEGMENT_PTR>() : std::unique_ptr<SEGMENT_PTR>(node);
  if (node->kept_unlinked_) {
    unlinked_.erase(kept);
    node->kept_unlinked_ = false;
  } else {
    unlink_(node);
  }
  node->next = node->previous = nullptr;
  if (owned.get() != node) {
    SEGMENT_PTR& to = *owned;
    to.vertex = std::move(node->vertex);
    to.removed = node->removed;
    to.edge = node->edge;
    to.length = node->length;
    to.position = node->position;
    to.index = node->index;
    to.vector_id = node->vector_id;
    to.alt_index = node->alt_index;
    to.set_twin(node->twin_);
    while (node->twinned_by_ != nullptr) node->twinned_by_->set_twin(&to);
    free_node_(node);
  }
  return owned;
}

// --- VECTOR: copy and reset ---

void VECTOR::copy_vector(const VECTOR& other) {
  need_chain_();
  if (&other == this) return;
  reset_vector();
  other.need_chain_();
  const SEGMENT_PTR* source = other.first_;
  while (nb_vertices_ != other.nb_vertices_ && source != nullptr) {
    add_vertex_vector(source->vertex);
    last_->vector_id = source->vector_id;
    source = source->next;
  }
  closed_ = other.closed_;
  id = other.id;
  index = other.index;
  name = other.name;
  used = other.used;
  area = other.area;
  orientation = other.orientation;
  value = other.value;
  if (closed_) close_vector();
  line = other.line;
  legend = other.legend;
}

void VECTOR::reset_vector() {
  drop_points_();
  while (first_ != nullptr) {
    SEGMENT_PTR* node = first_;
    remove_segment_vector(node, true);
  }
}

// --- VECTOR: direction and cursor ---

XYZ VECTOR::direction_between_vertices() const {
  need_chain_();
  XYZ u{0.0, 0.0, 0.0};
  if (first_ == nullptr) return u;
  const VERTEX& a = *first_->vertex;
  const VERTEX& b = *last_->vertex;
  const double d = distance_between_vertices(a, b);
  if (d > 0.0) {
    if (a.dimension == 2) {
      u = {(b.x - a.x) / d, (b.y - a.y) / d, 0.0};
    } else if (a.dimension == 3) {
      u = {(b.x - a.x) / d, (b.y - a.y) / d, (b.z - a.z) / d};
    }
  }
  return u;
}

SEGMENT_PTR* VECTOR::goto_index_vector(std::int32_t k) {
  need_chain_();
  if (first_ == nullptr) return nullptr;
  const auto gap = [](std::int64_t p, std::int64_t q) { return std::llabs(p - q); };
  const std::int64_t a = gap(k, first_->index);
  const std::int64_t b = gap(last_->index, k);
  const std::int64_t c =
      cursor_ != nullptr ? gap(k, cursor_->index) : std::numeric_limits<std::int32_t>::max();
  SEGMENT_PTR* node = nullptr;
  bool forward = true;
  if (a <= b && a <= c) {
    node = first_;
  } else if (c <= b) {
    node = cursor_;
    forward = k > cursor_->index;
  } else {
    node = last_;
    forward = false;
  }
  for (std::int32_t step = 0; node != nullptr && step < nb_vertices_; ++step) {
    if (node->index == k) {
      cursor_ = node;
      return node;
    }
    node = forward ? node->next : node->previous;
  }
  return nullptr;
}

}  // namespace vorozo
