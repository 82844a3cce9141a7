// netCDF files, read only, through the netCDF C library: the inventory of a
// file (global attributes, dimensions, variables) into a parameter set with
// a console trace, and slabs of one variable read as 32-bit reals.
//
// Numbering as the library's users see it: ids count from 1, dimension lists
// run fastest-varying first (the reverse of the file's declaration order);
// the conversion happens at the library boundary. Every library status is
// checked: a failed open or read is an IoError, a failed look-up or inquiry
// a FileContentError, each naming the file with the library's own text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parameters/param_set.hpp"

namespace vorozo {

class NETCDF_FILE {
 public:
  std::string file_name;  // cleaned, as given to the last inspection
  int file_handle = 0;    // meaningful during an inspection only
  std::int32_t nb_dims = 0;
  std::int32_t nb_vars = 0;
  std::int32_t nb_global_atts = 0;
  std::int32_t unlimited_dim_id = -1;  // from 1; -1 when there is none
  // Groups "global attribues" (name -> type code), "dimensions" (name ->
  // length) and "variables" (number -> name), then one group per variable
  // (matched without regard to case) with "type", "nb dims", "nb atts" and
  // dims1 .. dimsN. Names are cut to 50 characters.
  DYNAMIC_LIST_OF_GROUP inventory;
  // The values of the largest variable (the record dimension at its current
  // length), in 64 bits.
  std::int64_t largest_variable_values = 0;

  void inspect_netcdf(std::string_view file);
};

class NETCDF_DATA {
 public:
  static constexpr int kMaxDims = 4;
  using Slab = std::array<std::int32_t, kMaxDims>;

  std::string variable_name;     // up to 256 characters
  std::int32_t variable_id = 0;  // from 1
  std::int32_t type = 0;         // the library's external type code
  std::int32_t nb_dims = 0;
  Slab dim_lengths{};  // fastest-varying first
  Slab dim_ids{};      // from 1, fastest-varying first
  std::int32_t nb_atts = 0;
  std::array<std::string, kMaxDims> dim_names;
  Slab start{};  // from 1
  Slab count{};
  Slab stride{};
  Slab map{};  // distance in the data array, in values, along each dimension
  // The slab read, first index fastest; extents count(1..nb_dims), then 1.
  std::vector<float> data;
  Slab extents{};

  // Value (i, j, k, l), each from 1.
  float value(std::int32_t i, std::int32_t j = 1, std::int32_t k = 1, std::int32_t l = 1) const;

  // Describes the variable; one of more than 4 dimensions is a
  // FileContentError. The data are left alone.
  void inquire_variable_netcdf(std::string_view variable, std::string_view file);
  void set_slab_netcdf(const Slab& new_start, const Slab& new_count, const Slab& new_stride,
                       const Slab& new_map);
  // Replaces the data by the slab read from the file, and prints the
  // library's text for the read's status (also on success). A negative
  // count, stride or map, or a map that would write outside the data, is an
  // ArgumentError.
  void read_variable_netcdf(std::string_view file);
};

}  // namespace vorozo
