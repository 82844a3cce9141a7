#include "geometry/netcdf/netcdf_file.hpp"

#include <netcdf.h>

#include <algorithm>
#include <cassert>
#include <cstddef>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/number_text.hpp"
#include "core/path.hpp"
#include "core/text.hpp"

namespace vorozo {

namespace {
constexpr std::size_t kInventoryName = 50;
constexpr std::size_t kVariableName = 256;

std::string library_text(int status) {
  return nc_strerror(status);
}

// A file open for reading, closed when it goes.
class OpenFile {
 public:
  explicit OpenFile(const std::string& name) : name_(name) {
    if (const int status = nc_open(name.c_str(), NC_NOWRITE, &id_); status != NC_NOERR) {
      throw IoError(name, "cannot open the netCDF file: " + library_text(status));
    }
  }
  ~OpenFile() { close(); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  int id() const noexcept { return id_; }
  void close() noexcept {
    if (id_ >= 0) nc_close(id_);
    id_ = -1;
  }
  // A failed look-up or inquiry.
  void check(int status, const std::string& what) const {
    if (status != NC_NOERR) throw FileContentError(name_, 0, what + ": " + library_text(status));
  }

 private:
  std::string name_;
  int id_ = -1;
};

using NameBuffer = std::array<char, NC_MAX_NAME + 1>;

std::string cut(const NameBuffer& name, std::size_t length) {
  return std::string(name.data(), std::min(std::char_traits<char>::length(name.data()), length));
}

// The netCDF library opens the file itself: it gets the native name.
std::string opened_name(std::string_view file) {
  return native_path(clean_text(file));
}
}  // namespace

void NETCDF_FILE::inspect_netcdf(std::string_view file) {
  file_name = clean_text(file);
  OpenFile nc(opened_name(file));
  file_handle = nc.id();
  int unlimited = -1;
  nc.check(nc_inq(nc.id(), &nb_dims, &nb_vars, &nb_global_atts, &unlimited), "inquiry");
  unlimited_dim_id = unlimited >= 0 ? unlimited + 1 : -1;

  Console& out = console();
  inventory.init_groups(3);
  inventory.add_group("global attribues", nb_global_atts);
  inventory.add_group("dimensions", nb_dims);
  inventory.add_group("variables", nb_vars);

  NameBuffer buffer{};
  for (int i = 0; i < nb_global_atts; ++i) {
    nc.check(nc_inq_attname(nc.id(), NC_GLOBAL, i, buffer.data()),
             "global attribute " + std::to_string(i + 1));
    const std::string name = cut(buffer, kInventoryName);
    out.write_line("Hello! tmpname = " + name);
    nc_type type = 0;
    std::size_t length = 0;
    nc.check(nc_inq_att(nc.id(), NC_GLOBAL, buffer.data(), &type, &length),
             "global attribute " + name);
    inventory.group(1).add_integer_param(type, name);
    out.write_line("Hello! tmptype = " + std::to_string(type));
  }

  for (int i = 0; i < nb_dims; ++i) {
    std::size_t length = 0;
    nc.check(nc_inq_dim(nc.id(), i, buffer.data(), &length), "dimension " + std::to_string(i + 1));
    const std::string name = cut(buffer, kInventoryName);
    inventory.group(2).add_integer_param(static_cast<std::int32_t>(length), name);
    out.write_line("Hello! tmplength = " + std::to_string(length));
    out.write_line("Hello! tmpname = " + name);
  }

  std::vector<int> dims;
  for (int i = 0; i < nb_vars; ++i) {
    const std::string number = std::to_string(i + 1);
    int ndims = 0;
    nc.check(nc_inq_varndims(nc.id(), i, &ndims), "variable " + number);
    dims.assign(static_cast<std::size_t>(std::max(ndims, 0)), 0);
    nc_type type = 0;
    int natts = 0;
    nc.check(nc_inq_var(nc.id(), i, buffer.data(), &type, &ndims, dims.data(), &natts),
             "variable " + number);
    const std::string name = cut(buffer, kInventoryName);
    std::reverse(dims.begin(), dims.end());
    for (int& d : dims) ++d;

    inventory.group(3).add_param(name, clean_text(integer_to_text(i + 1)));
    std::string line = "Hello! tmpname: " + name + ", tmptype: " + std::to_string(type) +
                       ", ndims: " + std::to_string(ndims) + ", dimsid:";
    for (const int d : dims) line += " " + std::to_string(d);
    line += ", natts " + std::to_string(natts);
    out.write_line(line);

    inventory.add_group(name, 4);
    out.write_line("Hello! i= " + number);
    inventory.add_integer_param_group(type, "type");
    inventory.add_integer_param_group(ndims, "nb dims");
    inventory.add_integer_param_group(natts, "nb atts");
    for (std::size_t j = 0; j < dims.size(); ++j) {
      inventory.add_integer_param_group(
          dims[j], concat_clean_texts("dims", integer_to_text(static_cast<std::int32_t>(j + 1))));
    }
  }
  out.write_line("Hello! Before close");
  nc.close();
  file_handle = 0;
  out.write_line("Hello! After close");
}

float NETCDF_DATA::value(std::int32_t i, std::int32_t j, std::int32_t k, std::int32_t l) const {
  const std::int32_t at[] = {i, j, k, l};
  std::size_t index = 0;
  for (int d = kMaxDims - 1; d >= 0; --d) {
    assert(at[d] >= 1 && at[d] <= extents[static_cast<std::size_t>(d)]);
    index = index * static_cast<std::size_t>(extents[static_cast<std::size_t>(d)]) +
            static_cast<std::size_t>(at[d] - 1);
  }
  return data[index];
}

void NETCDF_DATA::inquire_variable_netcdf(std::string_view variable, std::string_view file) {
  variable_name = clean_text(variable).substr(0, kVariableName);
  const std::string name = opened_name(file);
  OpenFile nc(name);
  int id = 0;
  nc.check(nc_inq_varid(nc.id(), clean_text(variable_name).c_str(), &id),
           "variable \"" + variable_name + "\"");
  int ndims = 0;
  nc.check(nc_inq_varndims(nc.id(), id, &ndims), "variable \"" + variable_name + "\"");
  if (ndims > kMaxDims) {
    throw FileContentError(name, 0,
                           "variable \"" + variable_name + "\" has " + std::to_string(ndims) +
                               " dimensions; at most 4 can be read");
  }
  NameBuffer buffer{};
  nc_type var_type = 0;
  int ids[kMaxDims] = {};
  nc.check(nc_inq_var(nc.id(), id, buffer.data(), &var_type, &ndims, ids, &nb_atts),
           "variable \"" + variable_name + "\"");
  variable_id = id + 1;
  variable_name = cut(buffer, kVariableName);
  type = var_type;
  nb_dims = ndims;
  for (int j = 0; j < ndims; ++j) {
    const auto slot = static_cast<std::size_t>(j);
    dim_ids[slot] = ids[ndims - 1 - j] + 1;
    std::size_t length = 0;
    nc.check(nc_inq_dim(nc.id(), ids[ndims - 1 - j], buffer.data(), &length),
             "dimension " + std::to_string(dim_ids[slot]));
    dim_names[slot] = cut(buffer, kVariableName);
    dim_lengths[slot] = static_cast<std::int32_t>(length);
  }
}

void NETCDF_DATA::set_slab_netcdf(const Slab& new_start, const Slab& new_count,
                                  const Slab& new_stride, const Slab& new_map) {
  start = new_start;
  count = new_count;
  stride = new_stride;
  map = new_map;
}

void NETCDF_DATA::read_variable_netcdf(std::string_view file) {
  const std::string name = opened_name(file);
  const int ndims = std::clamp(nb_dims, 0, kMaxDims);
  std::int64_t size = 1;
  std::int64_t last = 0;
  for (int j = 0; j < ndims; ++j) {
    const auto s = static_cast<std::size_t>(j);
    if (count[s] < 0 || stride[s] < 0 || map[s] < 0) {
      throw ArgumentError(name + ": variable \"" + variable_name +
                          "\": negative count, stride or map along dimension " +
                          std::to_string(j + 1));
    }
    size *= count[s];  // each count below 2^31 after a check of its length below
    if (count[s] > 0) last += std::int64_t{count[s] - 1} * map[s];
  }
  OpenFile nc(name);
  // The library rejects a count beyond its dimension only after the data
  // are made, so the lengths are checked first; the same text is reported.
  int status = NC_NOERR;
  std::vector<int> ids(static_cast<std::size_t>(ndims));
  int file_ndims = 0;
  status = nc_inq_varndims(nc.id(), variable_id - 1, &file_ndims);
  if (status == NC_NOERR && file_ndims != ndims) status = NC_EINVAL;
  if (status == NC_NOERR) status = nc_inq_vardimid(nc.id(), variable_id - 1, ids.data());
  for (int j = 0; j < ndims && status == NC_NOERR; ++j) {
    std::size_t length = 0;
    status = nc_inq_dimlen(nc.id(), ids[static_cast<std::size_t>(ndims - 1 - j)], &length);
    if (status == NC_NOERR && static_cast<std::size_t>(count[static_cast<std::size_t>(j)]) > length)
      status = NC_EEDGE;
  }
  if (status == NC_NOERR && size > 0 && last >= size) {
    throw ArgumentError(name + ": variable \"" + variable_name + "\": the map puts value " +
                        std::to_string(last + 1) + " beyond the " + std::to_string(size) +
                        " values of the slab");
  }

  data.clear();
  extents = {1, 1, 1, 1};
  for (int j = 0; j < ndims; ++j)
    extents[static_cast<std::size_t>(j)] = count[static_cast<std::size_t>(j)];
  if (status == NC_NOERR) {
    data.assign(static_cast<std::size_t>(size), 0.0f);
    std::size_t c_start[kMaxDims] = {}, c_count[kMaxDims] = {};
    std::ptrdiff_t c_stride[kMaxDims] = {}, c_map[kMaxDims] = {};
    for (int j = 0; j < ndims; ++j) {
      const auto from = static_cast<std::size_t>(ndims - 1 - j);
      c_start[j] = static_cast<std::size_t>(static_cast<std::int64_t>(start[from]) - 1);
      c_count[j] = static_cast<std::size_t>(count[from]);
      c_stride[j] = stride[from];
      c_map[j] = map[from];
    }
    status =
        nc_get_varm_float(nc.id(), variable_id - 1, c_start, c_count, c_stride, c_map, data.data());
  }
  console().write_line(library_text(status));
  if (status != NC_NOERR) {
    data.clear();
    throw IoError(name, "cannot read variable \"" + variable_name + "\": " + library_text(status));
  }
}

}  // namespace vorozo
