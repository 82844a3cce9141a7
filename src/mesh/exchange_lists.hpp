// Exchange lists: the points at which a mesh trades values with a party
// outside it, the lists that party registers, and the mesh's container of
// them. A list's number is its position in the container, from 1; lists are
// never removed one by one or reordered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "geometry/vertex.hpp"

namespace vorozo {

class VECTOR;
class QUOR_INTEGER_2D;

// A counted list of exchange points. The storage may be absent, or longer
// than count: its length is the capacity.
class EXCHANGE_LIST_OF_VERTEX {
 public:
  std::int32_t count = 0;
  std::optional<std::vector<VERTEX>> points;

  EXCHANGE_LIST_OF_VERTEX() = default;
  EXCHANGE_LIST_OF_VERTEX(const EXCHANGE_LIST_OF_VERTEX&) = default;
  EXCHANGE_LIST_OF_VERTEX& operator=(const EXCHANGE_LIST_OF_VERTEX&) = default;
  virtual ~EXCHANGE_LIST_OF_VERTEX() = default;

  // Storage of at least n points: only count changes (to n) and the points
  // stay; otherwise new storage of max(n, 0) all-zero points and count n.
  virtual void allocate_exchange_list_of_vertex(std::int32_t n);

  // Length of the storage (0 when absent).
  std::int32_t capacity() const noexcept {
    return points ? static_cast<std::int32_t>(points->size()) : 0;
  }
  // Point k, from 1, within the storage.
  VERTEX& point(std::int32_t k);
  const VERTEX& point(std::int32_t k) const;
};

// A registered exchange: the points with what is traded there.
class EXCHANGE_LIST : public EXCHANGE_LIST_OF_VERTEX {
 public:
  static constexpr std::int32_t kServedByNodes = -1;
  static constexpr std::int32_t kServedByBorders = -2;

  // Which values of the serving node or border; the mesh kind gives it its
  // meaning.
  std::int32_t quantity_code = 0;
  // kServedByNodes, kServedByBorders, or no serving element worked out.
  std::int32_t side_code = 0;
  std::int32_t values_per_point = 0;
  // Per point, from 1: the number of the node or border that serves it.
  std::vector<std::int32_t> indices;
  // Per point, from 0: where the values exchanged there start in the
  // mesh's arrays (null where nothing serves the point) and how many there
  // are, one every target_stride doubles. The mesh takes them when it
  // registers the list (and again when its table changes), so that an
  // exchange moves values without looking an element up.
  std::vector<double*> targets;
  std::vector<std::int32_t> target_lengths;
  std::int32_t target_stride = 1;
  // The fewest values of a point with a target (0 without any): an
  // exchange of at most that many per point checks no length.
  std::int32_t target_min_length = 0;
  // When every point has a target, each target_step doubles after the one
  // before (points served by nodes in the order of the store's rows), that
  // step; 0 otherwise. An exchange then walks the mesh's array as a stream.
  std::ptrdiff_t target_step = 0;
};

// The answer of a mesh's add_exchange_list: the first value is the
// caller's, the mesh writes the list number and the values per point.
struct ExchangeHandle {
  std::int32_t caller_value = 0;
  std::int32_t list_number = 0;
  std::int32_t values_per_point = 0;
};

// What restricts the candidate points of get_exchange_coordinates.
struct EXCHANGE_ZONE {
  std::unique_ptr<VECTOR> polyline;       // may be absent
  const QUOR_INTEGER_2D* mask = nullptr;  // not owned; may be null

  EXCHANGE_ZONE();
  ~EXCHANGE_ZONE();
  EXCHANGE_ZONE(EXCHANGE_ZONE&&) noexcept;
  EXCHANGE_ZONE& operator=(EXCHANGE_ZONE&&) noexcept;
};

// A mesh's growable container of exchange lists; it owns them.
class DYNAMIC_LIST_OF_EXCHANGE_LISTS {
 public:
  // Element k at lists[k - 1]; count of them are in use. The storage is at
  // least one element long once initialised.
  std::vector<std::unique_ptr<EXCHANGE_LIST>> lists;
  std::int32_t growth_step = 1;
  std::int32_t count = 0;
  // Usable elements as the growth rule counts them: it starts at 0 although
  // one element is stored, so the first addition replaces the storage.
  std::int32_t capacity = 0;

  DYNAMIC_LIST_OF_EXCHANGE_LISTS() { init_dynamic_list_of_exchange_lists(); }
  virtual ~DYNAMIC_LIST_OF_EXCHANGE_LISTS() = default;
  DYNAMIC_LIST_OF_EXCHANGE_LISTS(const DYNAMIC_LIST_OF_EXCHANGE_LISTS&) = delete;
  DYNAMIC_LIST_OF_EXCHANGE_LISTS& operator=(const DYNAMIC_LIST_OF_EXCHANGE_LISTS&) = delete;

  // count += n; when the capacity falls short it grows by max(n, growth
  // step) into new storage that keeps elements 1 to count - n. The new
  // elements are the caller's to set. ArgumentError for n < 0.
  virtual void grow_list_of_exchange_lists(std::int32_t n);
  // Grows by one and makes element count a new list: a copy of the points
  // (count and storage, the storage's whole length) when given, and the
  // quantity code when given. Returns the new list.
  virtual EXCHANGE_LIST& add_exchange_list_to_list(
      const EXCHANGE_LIST_OF_VERTEX* points = nullptr,
      std::optional<std::int32_t> quantity_code = std::nullopt);
  // Growth step 1, count 0, capacity 0, storage of one empty element; the
  // lists held before are released.
  virtual void init_dynamic_list_of_exchange_lists();

  // List k (1 to count); ArgumentError outside, or for an empty element.
  EXCHANGE_LIST& list(std::int32_t k);
  const EXCHANGE_LIST& list(std::int32_t k) const;
};

}  // namespace vorozo
