/*
 * Ties a polyline to groups of parameters and integrates one parameter along the line's length.
 * The init methods store the polyline and lay out fresh groups; a copy takes the groups of another
 * object but leaves this object's polyline in place. The number of groups is fixed at those
 * moments, so the integral compares it with the polyline as it stands before reading. Access to a
 * single group goes through group(), which counts from 1 and checks its range.
 */
#include "geometry/vector_with_values.hpp"

#include <string>

#include "core/error.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone_queries.hpp"

namespace vorozo {

namespace {

constexpr int value_group_step = 10;

// A negative count is taken as 0, because casting it to std::size_t would ask for a huge vector.
std::vector<DYNAMIC_LIST_OF_PARAM> empty_groups(std::int32_t n) {
  std::vector<DYNAMIC_LIST_OF_PARAM> groups(static_cast<std::size_t>(n < 0 ? 0 : n));
  for (auto& group : groups) group.init_params(value_group_step);
  return groups;
}

}  // namespace

// The vertex count is read before std::move empties the polyline pointer. The groups are built
// before the other members change, so an exception while building them leaves the object as it
// was.
void VECTOR_WITH_VALUES::init_vector_with_values(std::shared_ptr<VECTOR> polyline, bool one_set_,
                                                 bool owns_vector_) {
  if (!polyline) throw ArgumentError("init_vector_with_values: no polyline");
  const std::int32_t n = one_set_ ? 1 : polyline->nb_vertices();
  values = empty_groups(n);
  vector = std::move(polyline);
  one_set = one_set_;
  owns_vector = owns_vector_;
}

// The flag is stored as given and may be false beside a single group. The integral therefore tests
// the number of groups as well as the flag.
void VECTOR_WITH_VALUES::init_vector_with_values_single(std::shared_ptr<VECTOR> polyline,
                                                        bool one_set_, bool owns_vector_) {
  if (!polyline) throw ArgumentError("init_vector_with_values_single: no polyline");
  values = empty_groups(1);
  vector = std::move(polyline);
  one_set = one_set_;
  owns_vector = owns_vector_;
}

void VECTOR_WITH_VALUES::copy_vector_with_values(const VECTOR_WITH_VALUES& other) {
  if (!vector) throw ArgumentError("copy_vector_with_values: this object has no polyline");
  // Comes after the polyline check, so copying an object without a polyline onto itself still
  // throws.
  if (&other == this) return;
  if (other.vector) vector->copy_properties_vector(*other.vector);
  one_set = other.one_set;
  owns_vector = other.owns_vector;
  // The count follows the other's polyline, not this one's. With 5 vertices and 3 groups there,
  // groups 1 to 3 are copied and 4 and 5 start empty; groups beyond the vertex count are left out.
  const std::int32_t n = one_set ? 1 : (other.vector ? other.vector->nb_vertices() : 0);
  std::vector<DYNAMIC_LIST_OF_PARAM> groups(static_cast<std::size_t>(n));
  // Groups the other lacks (its polyline grew after its groups were made)
  // start empty.
  for (std::int32_t i = 0; i < n; ++i) {
    if (i < other.nb_groups()) {
      groups[static_cast<std::size_t>(i)] = other.values[static_cast<std::size_t>(i)];
    } else {
      groups[static_cast<std::size_t>(i)].init_params(value_group_step);
    }
  }
  values = std::move(groups);
}

double VECTOR_WITH_VALUES::integrate_value_vector_with_values(std::int32_t k) {
  if (!vector) throw ArgumentError("integrate_value_vector_with_values: no polyline");
  if (one_set) {
    throw ArgumentError(
        "integrate_value_vector_with_values: one group for the whole polyline, no values along "
        "it");
  }
  VECTOR& line = *vector;
  const std::int32_t segments = line.nb_segments();
  if (segments <= 0) return 0.0;
  // Every group the walk reads, checked before anything is marked read.
  const std::int32_t needed = line.closed() ? segments : segments + 1;
  // A ring of 4 vertices has 4 segments and needs 4 groups; an open line of 4 vertices has 3
  // segments and also needs 4.
  if (nb_groups() < needed) {
    throw ArgumentError("integrate_value_vector_with_values: " + std::to_string(nb_groups()) +
                        " value groups for " + std::to_string(needed) + " vertices");
  }
  for (std::int32_t g = 1; g <= needed; ++g) {
    const std::int32_t count = group(g).count();
    if (k < 1 || k > count) {
      throw ArgumentError("integrate_value_vector_with_values: group " + std::to_string(g) +
                          " has no parameter " + std::to_string(k) + " (it holds " +
                          std::to_string(count) + ")");
    }
  }
  line.update_positions_vector();
  SEGMENT_PTR* node = line.first();
  // The closing segment's length is not refreshed by the positions.
  if (line.closed()) node->previous->compute_length_segment();
  double sum = 0.0;
  double a = group(1).get_double_param_index(k);
  for (std::int32_t i = 1; i <= segments; ++i) {
    // Only the last segment of a ring reaches i == needed, and it wraps back to group 1.
    const std::int32_t next_group = i < needed ? i + 1 : 1;
    const double b = group(next_group).get_double_param_index(k);
    // Lengths 2 and 4 with values 1, 3, 5 give 2 * 0.5 * 4 + 4 * 0.5 * 8 = 20.
    sum += node->length * 0.5 * (a + b);
    a = b;
    node = node->next;
  }
  return sum;
}

void VECTOR_WITH_VALUES::find_minmax_vector_with_values(double& x_min, double& x_max, double& y_min,
                                                        double& y_max) const {
  if (!vector) {
    // Reversed bounds let a caller merge this box into another by min and max without changing the
    // other.
    x_min = y_min = 1e300;
    x_max = y_max = -1e300;
    return;
  }
  find_minmax_vector(*vector, x_min, x_max, y_min, y_max);
}

DYNAMIC_LIST_OF_PARAM& VECTOR_WITH_VALUES::group(std::int32_t i) {
  if (i < 1 || i > nb_groups()) {
    throw ArgumentError("value group " + std::to_string(i) + " outside 1.." +
                        std::to_string(nb_groups()));
  }
  return values[static_cast<std::size_t>(i - 1)];
}

const DYNAMIC_LIST_OF_PARAM& VECTOR_WITH_VALUES::group(std::int32_t i) const {
  // The cast is sound because the other overload only checks the index and returns a reference,
  // without altering the object.
  return const_cast<VECTOR_WITH_VALUES*>(this)->group(i);
}

}  // namespace vorozo
