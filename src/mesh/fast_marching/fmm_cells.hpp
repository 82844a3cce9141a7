// The march's band on arrays, and the solver's state on cells while no
// node record has been asked for (private to the solver's sources).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <sys/mman.h>

namespace vorozo::fmm_cells {

struct BandEntry {
  double key;  // |T| of the node
  std::int32_t node;
  std::int32_t cell;
};

// A node's flags in the march; kNode marks a cell that has a node.
constexpr std::uint8_t kOpen = 1;
constexpr std::uint8_t kInBand = 2;
constexpr std::uint8_t kPositive = 4;
constexpr std::uint8_t kNode = 8;
// The cell's heap position is that of its slot (Cells).
constexpr std::uint8_t kSlot = 16;

// n zeroed values of T in pages of their own, each page made when first
// written. From the size of a huge page on, the pages are huge ones where the system
// allows: the front of a march reaches cells all over the arrays, and
// with small pages most of its reads would first miss the address
// translation.
template <class T>
class Pages {
 public:
  Pages() = default;
  explicit Pages(std::size_t n) : bytes_(std::max<std::size_t>(n, 1) * sizeof(T)) {
    void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    if (bytes_ >= (std::size_t{2} << 20)) madvise(p, bytes_, MADV_HUGEPAGE);
    data_ = static_cast<T*>(p);
  }
  Pages(Pages&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}
  Pages& operator=(Pages&& other) noexcept {
    if (this != &other) {
      release();
      data_ = std::exchange(other.data_, nullptr);
      bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
  }
  Pages(const Pages&) = delete;
  Pages& operator=(const Pages&) = delete;
  ~Pages() { release(); }

  T* get() const noexcept { return data_; }
  T& operator[](std::size_t k) const noexcept { return data_[k]; }

 private:
  void release() noexcept {
    if (data_ != nullptr) munmap(data_, bytes_);
    data_ = nullptr;
  }
  T* data_ = nullptr;
  std::size_t bytes_ = 0;
};

// Where a band writes its nodes' positions: node n's at at[n * stride].
struct StridedPositions {
  std::int32_t* at;
  std::size_t stride;
  void set(std::int32_t node, std::int32_t k) const noexcept {
    at[static_cast<std::size_t>(node) * stride] = k;
  }
};

// The band of the march on arrays: entry k at position k, each node's
// position given to Positions (its first heap position). Moves and tie
// rules are those of the node heap, entry for entry, stale entries past
// the count included.
template <class Positions>
class Band {
 public:
  Band(Positions positions, std::int32_t count)
      : positions_(positions),
        entries_(static_cast<std::size_t>(count) + 1024),
        count_(count),
        peak_(count) {}

  BandEntry& operator()(std::int32_t k) noexcept { return entries_[static_cast<std::size_t>(k)]; }
  const BandEntry& operator()(std::int32_t k) const noexcept { return at(k); }
  std::int32_t count() const noexcept { return count_; }
  // The largest count the band has had: entries 1 to peak are those last
  // placed there.
  std::int32_t peak() const noexcept { return peak_; }
  // Empty; the entries stay as they were placed.
  void clear() noexcept { count_ = 0; }

  // k: the node's key.
  void push(std::int32_t node, std::int32_t cell, double k) {
    ++count_;
    if (static_cast<std::size_t>(count_) >= entries_.size()) entries_.resize(2 * entries_.size());
    if (count_ > peak_) peak_ = count_;
    place(count_, {k, node, cell});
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
      // The child is chosen by a comparison's value rather than a branch:
      // which child wins is as random as the front, and a mispredicted
      // branch a level costs more than the comparison.
      std::int32_t L = 1;
      for (;;) {
        std::int32_t c = 2 * L;
        if (c + 1 <= n) {
          c += at(c).key >= at(c + 1).key ? 1 : 0;
        } else if (c > n) {
          break;
        }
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
    positions_.set(e.node, k);
  }

 public:
  Positions positions_;

 private:
  std::vector<BandEntry> entries_;
  std::int32_t count_;
  std::int32_t peak_;
};

using ArrayBand = Band<StridedPositions>;

// Positions by slot.
struct SlotPositions {
  std::int32_t* at;
  void set(std::int32_t slot, std::int32_t k) const noexcept { at[slot] = k; }
};

// What the march reads and writes of a node, together: the neighbours'
// fields come in one line each.
struct CellNode {
  double T;
  // The first heap position, 0 until the node enters the band; while it
  // has entries in the band (kSlot), its slot instead.
  std::int32_t heap;
  std::uint8_t flags;
};

// One field of every cell, by cell.
template <class V, V CellNode::*field>
struct CellField {
  CellNode* at;
  V& operator[](std::size_t c) const noexcept { return at[c].*field; }
};

// What the solver's nodes are while none has a record: arrays by cell
// (from 0, row-major as the grid's cells), each cell's node found by its
// cell. What is not here is what every node holds after
// create_fmm_nodes (F 1, level 0, no crossings) or follows from its cell.
struct Cells {
  Cells(std::int32_t nx_, std::int32_t ny_, std::int32_t active_);

  std::int32_t nx;
  std::int32_t ny;
  std::int32_t active;
  // create_links has run: the nodes have their cells.
  bool linked = false;
  // Every T is -99999 (as a reset leaves it).
  bool t_clear = false;
  Pages<CellNode> nodes;
  CellField<double, &CellNode::T> T{nullptr};
  CellField<std::uint8_t, &CellNode::flags> flags{nullptr};
  CellField<std::int32_t, &CellNode::heap> heap{nullptr};
  // The band's entries name slots, whose positions stay in the cache
  // where those of the cells along a wide front would not: a node takes a
  // slot when it enters the band and leaves it with its last position when
  // its last entry goes.
  Band<SlotPositions> band;
  std::vector<std::int32_t> slot_position;
  std::vector<std::int32_t> slot_entries;
  std::vector<std::int32_t> free_slots;

  std::size_t size() const noexcept {
    return static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  }
  // T -99999, open, out of the band; the band emptied.
  void reset() noexcept;

  // An entry for the node of cell c, of key k.
  void push(std::int32_t c, double k) {
    std::int32_t slot = 0;
    if ((flags[c] & kSlot) != 0) {
      slot = heap[c];
    } else {
      if (free_slots.empty()) {
        slot = static_cast<std::int32_t>(slot_position.size());
        slot_position.push_back(0);
        slot_entries.push_back(0);
        band.positions_.at = slot_position.data();
      } else {
        slot = free_slots.back();
        free_slots.pop_back();
      }
      heap[c] = slot;
      flags[c] = static_cast<std::uint8_t>(flags[c] | kSlot);
    }
    ++slot_entries[static_cast<std::size_t>(slot)];
    band.push(slot, c, k);
  }
  // The root out.
  void pop() {
    const BandEntry e = band(1);
    band.pop();
    if (--slot_entries[static_cast<std::size_t>(e.node)] == 0) release(e);
  }
  // The band position of the node of cell c, which has entries in it.
  std::int32_t position(std::int32_t c) const noexcept {
    return slot_position[static_cast<std::size_t>(heap[c])];
  }
  // The node's first heap position as the records keep it.
  std::int32_t last_position(std::size_t c) const noexcept {
    return (flags[c] & kSlot) != 0 ? position(static_cast<std::int32_t>(c)) : heap[c];
  }

 private:
  void release(const BandEntry& e) {
    heap[e.cell] = slot_position[static_cast<std::size_t>(e.node)];
    flags[e.cell] = static_cast<std::uint8_t>(flags[e.cell] & ~kSlot);
    free_slots.push_back(e.node);
  }
};

}  // namespace vorozo::fmm_cells
