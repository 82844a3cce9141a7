// The isotropic march on a compact copy of the nodes.
//
// A node is 320 bytes and the march reads four neighbours per update and a
// node per heap comparison, so on large grids nearly every read is a cache
// miss. The copy keeps what the march reads in 40 bytes per node, with
// neighbours as indices, and the band as (key, index) pairs, so a heap
// comparison reads no node. The heap moves and the rules are those of the
// nodes (same order of operations, same tie rules), and everything the march
// changes is stored back: T, the open and band flags, the band positions,
// the band list's entries and its capacity.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <vector>

#include <sys/mman.h>

#include "mesh/fast_marching/fast_marching.hpp"
#include "mesh/fast_marching/fmm_rules.hpp"

namespace vorozo {

namespace {

struct BandEntry {
  double key;  // |T| of the node
  std::int32_t node;
};

// The compact nodes as the update rules see them.
struct CompactView {
  using Ref = std::int32_t;
  const FmmMarchNode* nodes;
  Ref link(Ref n, int l) const noexcept { return nodes[n].links[static_cast<std::size_t>(l)]; }
  bool accepted(Ref n) const noexcept { return n >= 0 && nodes[n].open == 0; }
  double T(Ref n) const noexcept { return nodes[n].t; }
  double F(Ref n) const noexcept { return nodes[n].f; }
  bool positive(Ref n) const noexcept { return nodes[n].positive != 0; }
};

// The band of the compact march: entry k at position k, each node's
// position in its band_position.
class CompactBand {
 public:
  CompactBand(FmmMarchNode* nodes, std::int32_t count)
      : nodes_(nodes),
        entries_(static_cast<std::size_t>(count) + 1024),
        count_(count),
        peak_(count) {}

  BandEntry& operator()(std::int32_t k) noexcept { return entries_[static_cast<std::size_t>(k)]; }
  std::int32_t count() const noexcept { return count_; }
  std::int32_t peak() const noexcept { return peak_; }

  // k: the node's key.
  void push(std::int32_t node, double k) {
    ++count_;
    if (static_cast<std::size_t>(count_) >= entries_.size()) entries_.resize(2 * entries_.size());
    if (count_ > peak_) peak_ = count_;
    place(count_, {k, node});
    sift_up(count_);
  }

  void pop() noexcept {
    const std::int32_t m = count_;
    if (m <= 0) return;
    const BandEntry moved = at(m);
    place(1, moved);
    count_ = m - 1;
    const std::int32_t n = count_;
    if (n >= 3) {
      // On equal keys the right child is taken.
      const double k = moved.key;
      std::int32_t L = 1;
      while (2 * L <= n) {
        std::int32_t c = 2 * L;
        if (c + 1 <= n && at(c).key >= at(c + 1).key) ++c;
        const BandEntry child = at(c);
        if (!(k > child.key)) break;
        place(L, child);
        L = c;
      }
      place(L, moved);
    } else if (n == 2 && at(1).key > at(2).key) {
      const BandEntry first = at(1);
      place(1, at(2));
      place(2, first);
    }
  }

  // Whether the keys are numbers and every parent's key is at most its
  // children's. Heap moves keep that as long as no NaN key enters, and
  // then a node's resift moves nothing when its key is unchanged and only
  // up when it decreased.
  bool ordered() const noexcept {
    for (std::int32_t k = 1; k <= count_; ++k) {
      if (std::isnan(at(k).key) || (k >= 2 && at(k / 2).key > at(k).key)) return false;
    }
    return true;
  }

  // An equal key never moves a parent: the first inserted stays nearer the
  // root.
  void sift_up(std::int32_t k) noexcept {
    const BandEntry t = at(k);
    while (k >= 2) {
      const BandEntry parent = at(k / 2);
      if (!(parent.key > t.key)) break;
      place(k, parent);
      k /= 2;
    }
    place(k, t);
  }

  void resift(std::int32_t k) noexcept {
    const std::int32_t n = count_;
    if (n < 2 || k < 1 || k > n) return;
    // Down (an increased key; on equal keys the left child), then up from
    // the starting position (a decreased key).
    const std::int32_t start = k;
    const BandEntry s = at(k);
    while (2 * k <= n) {
      std::int32_t c = 2 * k;
      if (c + 1 <= n && at(c).key > at(c + 1).key) ++c;
      const BandEntry child = at(c);
      if (!(s.key > child.key)) break;
      place(k, child);
      k = c;
    }
    place(k, s);
    sift_up(start);
  }

 private:
  const BandEntry& at(std::int32_t k) const noexcept {
    return entries_[static_cast<std::size_t>(k)];
  }
  void place(std::int32_t k, const BandEntry& e) noexcept {
    entries_[static_cast<std::size_t>(k)] = e;
    nodes_[e.node].band_position = k;
  }

  FmmMarchNode* nodes_;
  std::vector<BandEntry> entries_;
  std::int32_t count_;
  std::int32_t peak_;
};

// Uninitialised storage of n values for the march. Large grids get huge
// pages where the system gives them on request: the march reads around a
// front that crosses every column, and with small pages nearly each of
// those reads would also miss the address cache.
template <class T>
class MarchArray {
  static_assert(std::is_trivial_v<T>);

 public:
  explicit MarchArray(std::int32_t n) {
    constexpr std::size_t huge = std::size_t{2} << 20;
    std::size_t bytes = std::max<std::size_t>(static_cast<std::size_t>(n), 1) * sizeof(T);
    if (bytes >= huge) {
      bytes = (bytes + huge - 1) / huge * huge;
      data_ = static_cast<T*>(std::aligned_alloc(huge, bytes));
      if (data_ != nullptr) madvise(data_, bytes, MADV_HUGEPAGE);
    } else {
      data_ = static_cast<T*>(std::malloc(bytes));
    }
    if (data_ == nullptr) throw std::bad_alloc();
  }
  MarchArray(const MarchArray&) = delete;
  MarchArray& operator=(const MarchArray&) = delete;
  ~MarchArray() { std::free(data_); }
  T* get() const noexcept { return data_; }
  T& operator[](std::size_t k) const noexcept { return data_[k]; }

 private:
  T* data_ = nullptr;
};

// The nodes are read and written in block order, 320 bytes apart: asking
// ahead for the lines used keeps the loop from waiting on each.
constexpr std::int32_t prefetch_distance = 8;
inline void prefetch_node(const FMM_NODE* block, std::int32_t k, std::int32_t size,
                          int write) noexcept {
  if (k >= size) return;
  const FMM_NODE& a = block[k];
  if (write != 0) {
    __builtin_prefetch(&a.marked, 1);
    __builtin_prefetch(&a.open, 1);
    __builtin_prefetch(&a.values, 1);
  } else {
    __builtin_prefetch(&a.marked, 0);
    __builtin_prefetch(&a.open, 0);
    __builtin_prefetch(&a.neighbours[3], 0);
    __builtin_prefetch(&a.values, 0);
  }
}

}  // namespace

bool FAST_MARCHING::march_compact() {
  if (iso_blocks_.size() != 1 || !aniso_blocks_.empty() || !v2_blocks_.empty() ||
      !added_nodes_.empty()) {
    return false;
  }
  FMM_NODE* const block = iso_blocks_.front().get();
  const std::int32_t size = iso_block_sizes_.front();
  const auto first = reinterpret_cast<std::uintptr_t>(static_cast<NODE_2D_FD*>(block));
  // Index of a linked node in the block, -1 for none, -2 for a node
  // elsewhere.
  auto index_of = [&](const NODE_2D_FD* p) -> std::int32_t {
    if (p == nullptr) return -1;
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    if (a < first) return -2;
    const std::uintptr_t k = (a - first) / sizeof(FMM_NODE);
    if (k >= static_cast<std::uintptr_t>(size)) return -2;
    const auto i = static_cast<std::int32_t>(k);
    return static_cast<const NODE_2D_FD*>(&block[i]) == p ? i : -2;
  };

  // Uninitialised: every element is written below.
  const MarchArray<FmmMarchNode> nodes(size);
  for (std::int32_t k = 0; k < size; ++k) {
    prefetch_node(block, k + prefetch_distance, size, 0);
    const FMM_NODE& a = block[k];
    if (a.solver != this || a.nb_values >= 6) return false;
    FmmMarchNode& m = nodes[static_cast<std::size_t>(k)];
    for (int l = 0; l < 4; ++l) {
      const std::int32_t i = index_of(a.neighbours[static_cast<std::size_t>(l)]);
      if (i == -2) return false;
      m.links[static_cast<std::size_t>(l)] = i;
    }
    m.t = a.values[0];
    m.band_position = a.heap_positions[0];
    m.open = a.open ? 1 : 0;
    m.marked = a.marked ? 1 : 0;
    m.positive = a.positive ? 1 : 0;
    m.f = a.values[1];
  }

  DYNAMIC_LIST_OF_FMM_NODE& list = narrow_band(1);
  if (list.count < 0) return false;
  const std::int32_t start_count = list.count;
  CompactBand band(nodes.get(), start_count);
  for (std::int32_t k = 1; k <= start_count; ++k) {
    const std::int32_t i = index_of(list(k));
    if (i < 0) return false;
    const FmmMarchNode& m = nodes[static_cast<std::size_t>(i)];
    // Each band node once, where it says it is; an open one flagged as in
    // the band, so an update resifts it instead of pushing it again.
    if (m.band_position != k || (m.open != 0 && m.marked == 0)) {
      return false;
    }
    band(k) = {std::abs(m.t), i};
  }
  for (std::int32_t k = 0; k < size; ++k) {
    const FmmMarchNode& m = nodes[static_cast<std::size_t>(k)];
    const std::int32_t p = m.band_position;
    if (m.open != 0 && m.marked != 0 && (p < 1 || p > start_count || band(p).node != k)) {
      return false;
    }
  }

  bool ordered = band.ordered();
  const CompactView view{nodes.get()};
  const bool up = upwind;
  const std::int32_t order = update_order;
  const double wx = fmm_rules::axis_weight(dx);
  const double wy = fmm_rules::axis_weight(dy);
  FmmMarchNode* const all = nodes.get();
  while (band.count() > 0) {
    const std::int32_t n = band(1).node;
    all[n].open = 0;
    all[n].marked = 0;
    band.pop();
    if (band.count() > 0) {
      // The next node to accept is most often the band's first now: ask
      // for its neighbours while this one's are updated.
      const FmmMarchNode& next = all[band(1).node];
      for (const std::int32_t q : next.links) {
        if (q >= 0) {
          __builtin_prefetch(&all[q]);
          __builtin_prefetch(&all[q].band_position);
        }
      }
    }
    for (int l = 0; l < 4; ++l) {
      const std::int32_t q = all[n].links[static_cast<std::size_t>(l)];
      if (q < 0 || all[q].open == 0) continue;
      double t = 0.0;
      if (order == 1) {
        t = fmm_rules::first_order(view, q, up, wx, wy);
      } else if (order == 2) {
        t = fmm_rules::second_order(view, q, wx, wy);
      }
      FmmMarchNode& m = all[q];
      if (m.marked != 0) {
        const std::int32_t k = m.band_position;
        if (std::abs(t) < std::abs(m.t)) {
          m.t = t;
          band(k).key = std::abs(t);
          if (!ordered) {
            band.resift(k);
          } else if (k >= 2 && k <= band.count()) {
            band.sift_up(k);
          }
        } else if (!ordered) {
          band.resift(k);
        }
      } else {
        m.t = t;
        if (std::isnan(t)) ordered = false;
        band.push(q, std::abs(t));
        m.marked = 1;
      }
    }
  }

  for (std::int32_t k = 0; k < size; ++k) {
    prefetch_node(block, k + prefetch_distance, size, 1);
    const FmmMarchNode& m = nodes[static_cast<std::size_t>(k)];
    FMM_NODE& a = block[k];
    a.values[0] = m.t;
    a.heap_positions[0] = m.band_position;
    a.open = m.open != 0;
    a.marked = m.marked != 0;
  }
  // The band list as the node march leaves it: grown one push at a time
  // to its largest count, its entries those last placed.
  while (list.count < band.peak()) list.extend_list_of_fmm_node(1);
  for (std::int32_t k = 1; k <= band.peak(); ++k) list(k) = &block[band(k).node];
  list.count = 0;
  return true;
}

}  // namespace vorozo
