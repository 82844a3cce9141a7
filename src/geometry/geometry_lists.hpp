// Growable lists of references to vertices (point clouds), polylines,
// polylines with values and zones.
//
// A list holds std::shared_ptr references and never makes or copies what
// it lists: a zone and a zone set keep their polylines and zones alive while
// they list them, and an object listed twice (a zone set assigned from
// another, a plain list viewing the polylines of polylines with values) is
// shared, not duplicated. Dropping the last reference releases the object.
//
// Every list keeps a count and a capacity of its own beside its storage:
// growing by n raises the count by n, and only when the count passes the
// capacity does the capacity grow, by the larger of n and the growth step;
// the entries past the count then read as empty. The storage underneath
// grows geometrically (core/list_growth.hpp), so appends one at a time cost
// amortised constant time whatever the step.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/opengl_item.hpp"
#include "geometry/vertex.hpp"
#include "parameters/param.hpp"

namespace vorozo {

class VECTOR;
class VECTOR_WITH_VALUES;
class VERTEX_WITH_VALUES;
class ZONE;
class WSPOLYLINE;
class SHAPEFILE;

namespace detail {

template <class T>
class ReferenceList {
 public:
  using reference = std::shared_ptr<T>;

  std::int32_t count() const noexcept { return count_; }
  std::int32_t capacity() const noexcept { return capacity_; }
  std::int32_t step() const noexcept { return step_; }
  // A negative step counts as 0.
  void set_step(std::int32_t step) noexcept { step_ = step < 0 ? 0 : step; }
  // Whether the list holds storage (it has grown or been reset since it
  // was made or released).
  bool has_storage() const noexcept { return !storage_.empty(); }

  // Entry i, from 1 to count; ArgumentError outside.
  reference& operator()(std::int32_t i);
  const reference& operator()(std::int32_t i) const;

  // Entries 1..count, in order.
  std::span<reference> items() noexcept {
    return {storage_.data(), static_cast<std::size_t>(count_)};
  }
  std::span<const reference> items() const noexcept {
    return {storage_.data(), static_cast<std::size_t>(count_)};
  }
  auto begin() noexcept { return items().begin(); }
  auto end() noexcept { return items().end(); }
  auto begin() const noexcept { return items().begin(); }
  auto end() const noexcept { return items().end(); }

  // count += n (n >= 0; ArgumentError otherwise or past 32-bit counts).
  // The new entries are empty until written.
  void grow(std::int32_t n);
  // Grows by one and stores the reference at entry count.
  void add(reference item);
  // Empty list with the given step: count and capacity 0, the references
  // dropped, storage of one empty entry.
  void reset(std::int32_t step);
  // count and capacity 0 and the given step; the storage (and the
  // references it still holds) stays until the next growth replaces it.
  void reset_counters(std::int32_t step) noexcept;
  // No storage, count and capacity 0, step unchanged.
  void release() noexcept;

 private:
  std::vector<reference> storage_;
  std::int32_t step_ = 0;
  std::int32_t count_ = 0;
  std::int32_t capacity_ = 0;
};

extern template class ReferenceList<VERTEX>;
extern template class ReferenceList<VECTOR>;
extern template class ReferenceList<VECTOR_WITH_VALUES>;
extern template class ReferenceList<ZONE>;
extern template class ReferenceList<VERTEX_WITH_VALUES>;

}  // namespace detail

// Step that the vertex list's reset gives; the other lists take 100.
inline constexpr std::int32_t vertex_list_step = 1024;
inline constexpr std::int32_t reference_list_step = 100;

// A drawable point cloud. The vertices it lists belong to whoever holds
// them; those read here are held by the list alone (use count 0).
class DYNAMIC_LIST_OF_VERTEX : public OPENGL_ITEM, public detail::ReferenceList<VERTEX> {
 public:
  // Points of size 5 at every listed vertex, in 3-D (vector_drawing.cpp);
  // the options are not read.
  void draw_ogl_item(const DrawingOptions& options) override;
  virtual void grow_list_of_vertex(std::int32_t n) { grow(n); }
  virtual void add_to_list_of_vertex(std::shared_ptr<VERTEX> vertex) { add(std::move(vertex)); }
  // Empty, step 1024.
  virtual void reset_list_of_vertex() { reset(vertex_list_step); }
  // Each vertex's id becomes its position.
  virtual void number_list_of_vertex();
  // Replaces the content by the points of a text file: x, y and z in free
  // format, one point a line (a point short of values takes them from the
  // next line; an incomplete point at the end of the file is dropped). Each
  // point is a new 3-D vertex. IoError when the file cannot be read,
  // FileContentError on a value that is not a number; the list is then
  // left as it was.
  virtual void read_file_list_of_vertex(std::string_view file_name);
  // Replaces the content by the points of a point shapefile (shapefile_zones.cpp),
  // z 0 and dimension 2 but for PointZ records; other records give nothing.
  virtual void read_shapefile_list_of_vertex(std::string_view stem);
  // Box of x and y over the list; (1e300, -1e300, 1e300, -1e300) when empty.
  virtual void find_minmax_list_of_vertex(double& x_min, double& x_max, double& y_min,
                                          double& y_max) const;
};

// The plain polylines of a zone, in order.
class DYNAMIC_LIST_OF_VECTOR : public detail::ReferenceList<VECTOR> {
 public:
  virtual ~DYNAMIC_LIST_OF_VECTOR() = default;
  virtual void grow_list_of_vector(std::int32_t n) { grow(n); }
  virtual void add_to_list_of_vector(std::shared_ptr<VECTOR> vector) { add(std::move(vector)); }
  // Empty, step 100.
  virtual void reset_list_of_vector() { reset(reference_list_step); }
  // Each polyline's index becomes its position.
  virtual void number_list_of_vector();
  // Appends the parts of a record as polylines "part_" k, a ring whose
  // last point repeats its first closed without it; with merge (and more
  // than one part) one polyline whose rings hang on the first ring's last
  // vertex by link segments (edge false). Elevations, one a point, make
  // vertices of dimension 3. (shapefile_zones.cpp)
  virtual void add_shape_parts_list_of_vector(const WSPOLYLINE& record,
                                              const std::vector<double>* elevations = nullptr,
                                              bool merge = false);
};

// The polylines with values of a zone, in order.
class DYNAMIC_LIST_OF_VECTOR_WITH_VALUES : public detail::ReferenceList<VECTOR_WITH_VALUES> {
 public:
  virtual ~DYNAMIC_LIST_OF_VECTOR_WITH_VALUES() = default;
  virtual void grow_list_of_vector_with_values(std::int32_t n) { grow(n); }
  virtual void add_to_list_of_vector_with_values(std::shared_ptr<VECTOR_WITH_VALUES> item) {
    add(std::move(item));
  }
  // Count and capacity 0, step 100; the former entries stay in storage,
  // unlisted, until the next growth replaces it.
  virtual void reset_list_of_vector_with_values() { reset_counters(reference_list_step); }
  // The index of each entry's polyline becomes the entry's position.
  virtual void number_list_of_vector_with_values();
  // As add_shape_parts_list_of_vector, each polyline under a new entry of
  // one empty value set.
  virtual void add_shape_parts_list_of_vector_with_values(
      const WSPOLYLINE& record, const std::vector<double>* elevations = nullptr,
      bool merge = false);
};

// The zones of a zone set, in order.
class DYNAMIC_LIST_OF_ZONE : public detail::ReferenceList<ZONE> {
 public:
  virtual ~DYNAMIC_LIST_OF_ZONE() = default;
  virtual void grow_list_of_zone(std::int32_t n) { grow(n); }
  virtual void add_to_list_of_zone(std::shared_ptr<ZONE> zone) { add(std::move(zone)); }
  // Empty, step 100.
  virtual void reset_list_of_zone() { reset(reference_list_step); }
};

// A point carrying value sets, as the point shapefiles hold them.
class VERTEX_WITH_VALUES {
 public:
  std::shared_ptr<VERTEX> vertex;
  // Set i (from 1) is values[i - 1].
  std::vector<DYNAMIC_LIST_OF_PARAM> values;
};

// Points with values (shapefile_export.cpp, read in shapefile_zones.cpp).
class DYNAMIC_LIST_OF_VERTEX_WITH_VALUES : public detail::ReferenceList<VERTEX_WITH_VALUES> {
 public:
  virtual ~DYNAMIC_LIST_OF_VERTEX_WITH_VALUES() = default;
  virtual void add_to_list_of_vertex_with_values(std::shared_ptr<VERTEX_WITH_VALUES> item) {
    add(std::move(item));
  }
  // Empty, step 100.
  virtual void reset_list_of_vertex_with_values() { reset(reference_list_step); }
  // x, y and z ranges of the points; all 0 for an empty list.
  virtual void find_minmax_points(double& x_min, double& x_max, double& y_min, double& y_max,
                                  double& z_min, double& z_max) const;
  // The export's table: one field of width 50 a value of the first point.
  virtual void create_dbf_for_export_points(SHAPEFILE& set) const;
  // A PointZ shapefile set, one record a point.
  virtual void export_shapefile_points(std::string_view stem) const;
  // Replaces the content by the point records of the set, each with one
  // value set; with values, its record's row, value k named after field k.
  // FileContentError for a table shorter than the records.
  virtual void read_shapefile_points_with_values(std::string_view stem, bool values = false);
};

}  // namespace vorozo
