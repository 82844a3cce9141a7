// A polyline carrying values: one parameter group for the whole polyline
// (the attributes of a shape) or one group per vertex (values along the
// line). Values are parameters of the parameter groups, so they keep their
// text, name and type and are read back through the typed getters.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "parameters/param.hpp"

namespace vorozo {

class VECTOR;

class VECTOR_WITH_VALUES {
 public:
  // The polyline. It goes with its last holder: owns_vector only records
  // whether this object was handed the polyline to keep (true) or shares a
  // polyline its caller keeps (false); both are copied with the object.
  std::shared_ptr<VECTOR> vector;
  // Group i (from 1) is values[i - 1]: one group, or one per vertex.
  std::vector<DYNAMIC_LIST_OF_PARAM> values;
  bool one_set = false;
  bool owns_vector = false;

  VECTOR_WITH_VALUES() = default;
  virtual ~VECTOR_WITH_VALUES() = default;
  VECTOR_WITH_VALUES(const VECTOR_WITH_VALUES&) = delete;
  VECTOR_WITH_VALUES& operator=(const VECTOR_WITH_VALUES&) = delete;

  // Refers to the polyline (not a copy) and makes one empty group (growth
  // step 10) when one_set, else one per vertex the polyline has now (later
  // edits of the polyline do not resize the groups). Former groups are
  // dropped. ArgumentError without a polyline.
  virtual void init_vector_with_values(std::shared_ptr<VECTOR> polyline, bool one_set,
                                       bool owns_vector = false);
  // This object's polyline (set up by the caller, ArgumentError without
  // one) takes the other's line and legend properties and used flag; then
  // one_set, owns_vector and deep copies of the other's groups (one, or one
  // per vertex of the other's polyline).
  virtual void copy_vector_with_values(const VECTOR_WITH_VALUES& other);
  // Trapezoidal integral of parameter k along the polyline, segment i
  // taking groups i and i + 1 (the closing segment of a ring groups n and
  // 1, its length computed). Positions and lengths are refreshed first and
  // every parameter k read is marked read. 0 for a polyline without
  // segments. ArgumentError, nothing marked, for a one-group object, fewer
  // groups than the walk needs, or a group without parameter k.
  virtual double integrate_value_vector_with_values(std::int32_t k);
  // Box of the polyline's vertices; (1e300, -1e300, 1e300, -1e300) for no
  // vertex or no polyline.
  virtual void find_minmax_vector_with_values(double& x_min, double& x_max, double& y_min,
                                              double& y_max) const;

  // As init_vector_with_values, but always exactly one group.
  void init_vector_with_values_single(std::shared_ptr<VECTOR> polyline, bool one_set,
                                      bool owns_vector = false);

  std::int32_t nb_groups() const noexcept { return static_cast<std::int32_t>(values.size()); }
  // Group i, from 1; ArgumentError outside.
  DYNAMIC_LIST_OF_PARAM& group(std::int32_t i);
  const DYNAMIC_LIST_OF_PARAM& group(std::int32_t i) const;
};

}  // namespace vorozo
