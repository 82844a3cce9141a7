/*
 * Lists the contents of a netCDF file in an inventory, and reads a slab of one variable as floats.
 * Both go through OpenFile, which walks a classic header before the library opens the file and
 * closes the handle when it leaves scope, also after an exception. To read a variable,
 * inquire_variable_netcdf comes first, as it sets the id and number of dimensions that
 * read_variable_netcdf relies on, and set_slab_netcdf supplies the slab. Stored ids count from 1
 * and dimensions run in the reverse of the library's order, so calls to the library convert both.
 */
#include "geometry/netcdf/netcdf_file.hpp"

#include <netcdf.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "core/binary_file.hpp"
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

[[noreturn]] void refuse_open(const std::string& name, int status, const std::string& what) {
  throw IoError(name, "cannot open the netCDF file: " + library_text(status) + " (" + what + ")");
}

// The library believes what a classic header says: a name longer than the
// buffers its callers give it is copied into them whole, and a count is
// taken as memory to ask for. So a classic header (magic "CDF") is walked
// here first: its version, every count against the bytes left in the file,
// every name against NC_MAX_NAME, every type and dimension id against what
// exists. Other files (netCDF-4 on HDF5) go to the library as they are.
class ClassicHeader {
 public:
  explicit ClassicHeader(const std::string& name)
      : name_(name), file_(name, BinaryFile::Mode::read) {
    size_ = file_.size();
  }

  // Follows the header in file order, since the place of an item is known only once those before
  // it are passed. A file shorter than 4 bytes or without the magic returns without a verdict,
  // which leaves the decision to nc_open.
  void vet() {
    if (size_ < 4) return;
    char magic[4];
    file_.read_bytes_at(0, magic, 4);
    if (magic[0] != 'C' || magic[1] != 'D' || magic[2] != 'F') return;
    at_ = 4;
    const int version = magic[3];
    if (version != 1 && version != 2 && version != 5) {
      fail(NC_ENOTNC, "classic version " + std::to_string(version) + ", not 1, 2 or 5");
    }
    wide_ = version == 5;
    // Only counts widen in version 5; list tags and type codes remain 4 bytes.
    const std::uint64_t count_bytes = wide_ ? 8 : 4;
    const std::uint64_t records = count();
    (void)records;  // any number, or "streaming"
    // The smallest dimension, attribute and variable a header can hold.
    const std::uint64_t dimension_bytes = 2 * count_bytes;
    // In version 1 this is 12 bytes: 4 for the name's length, 4 for the type and 4 for the number
    // of values.
    const std::uint64_t attribute_bytes = 2 * count_bytes + 4;
    const std::uint64_t variable_bytes = 5 * count_bytes + 8 + (version == 1 ? 4 : 8);

    // The number is kept because the variables' dimension ids are checked against it further down.
    const std::uint64_t dimensions = list(kDimension, dimension_bytes, "dimensions");
    for (std::uint64_t d = 0; d < dimensions; ++d) {
      name("dimension " + std::to_string(d + 1));
      count();
    }
    attributes("global attribute", attribute_bytes);
    const std::uint64_t variables = list(kVariable, variable_bytes, "variables");
    for (std::uint64_t v = 0; v < variables; ++v) {
      const std::string what = "variable " + std::to_string(v + 1);
      name(what);
      const std::uint64_t ids = count();
      // Checked before the loop, so that an absurd number of ids is refused at once and not after
      // reading to the end of the file.
      room(ids, count_bytes, what + "'s dimensions");
      for (std::uint64_t k = 0; k < ids; ++k) {
        // Ids in the file count from 0: with 3 dimensions, 0 to 2 pass and 3 is refused.
        if (const std::uint64_t id = count(); id >= dimensions) {
          fail(NC_EBADDIM, what + " has dimension id " + std::to_string(id) + " of " +
                               std::to_string(dimensions));
        }
      }
      attributes(what + "'s attribute", attribute_bytes);
      type(what);
      count();                           // vsize
      // The offset of the data is 4 bytes wide in version 1 and 8 in the others. It is stepped
      // over, not checked.
      skip(version == 1 ? 4 : 8, what);  // begin
    }
  }

 private:
  static constexpr std::uint32_t kDimension = 10;
  static constexpr std::uint32_t kVariable = 11;
  static constexpr std::uint32_t kAttribute = 12;

  // at_ moves only after a successful read or skip, so the byte reported is where the refused read
  // or skip would have begun, or the place just after the value that was refused.
  [[noreturn]] void fail(int status, const std::string& what) const {
    refuse_open(name_, status, what + " at byte " + std::to_string(at_));
  }
  std::uint64_t left() const { return size_ > at_ ? size_ - at_ : 0; }
  void skip(std::uint64_t bytes, const std::string& what) {
    if (bytes > left()) fail(NC_ENOTNC, "the header ends inside " + what);
    at_ += bytes;
  }
  // Reads a big-endian number and moves past it: the bytes 00 00 01 02 give 258. The buffer limits
  // bytes to 8.
  std::uint64_t word(std::size_t bytes) {
    if (bytes > left()) fail(NC_ENOTNC, "the header ends early");
    unsigned char b[8];
    file_.read_bytes_at(at_, b, bytes);
    at_ += bytes;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i) v = (v << 8) | b[i];
    return v;
  }
  // A count: 4 bytes, 8 in the 64-bit data form.
  std::uint64_t count() { return word(wide_ ? 8 : 4); }
  // `n` items of at least `each` bytes must fit in what is left.
  void room(std::uint64_t n, std::uint64_t each, const std::string& what) {
    // Dividing avoids the overflow that n * each could run into. With 100 bytes left and items of
    // 12, up to 8 items pass. The size of an item must not be 0.
    if (n > left() / each) {
      fail(NC_ENOTNC, std::to_string(n) + " " + what + " announced, more than the " +
                          std::to_string(left()) + " bytes left hold");
    }
  }
  // A list's tag and count; 0 for an absent list.
  std::uint64_t list(std::uint32_t tag, std::uint64_t each, const std::string& what) {
    const std::uint64_t found = word(4);
    const std::uint64_t n = count();
    // An absent list is a zero tag with a zero count. A zero tag with any other count fails the
    // tag check below, while the right tag with a count of 0 is accepted as an empty list.
    if (found == 0 && n == 0) return 0;
    if (found != tag) fail(NC_ENOTNC, "no list of " + what + " where one belongs");
    room(n, each, what);
    return n;
  }
  void name(const std::string& what) {
    const std::uint64_t length = count();
    if (length > NC_MAX_NAME) {
      fail(NC_EMAXNAME, "the name of " + what + " is " + std::to_string(length) +
                            " bytes long, more than " + std::to_string(NC_MAX_NAME));
    }
    // Names are padded to a multiple of 4, so 5 bytes take up 8. The limit tested above also keeps
    // length + 3 from wrapping round.
    skip((length + 3) / 4 * 4, "the name of " + what);
  }
  // The bytes of one value of an external type.
  std::uint64_t type(const std::string& what) {
    const std::uint64_t t = word(4);
    // The unsigned types other than NC_CHAR and the 64-bit integers are accepted only in version
    // 5; elsewhere they leave the switch and are refused like an unknown code.
    switch (t) {
      case NC_BYTE:
      case NC_CHAR:
        return 1;
      case NC_SHORT:
        return 2;
      case NC_INT:
      case NC_FLOAT:
        return 4;
      case NC_DOUBLE:
        return 8;
      case NC_UBYTE:
        if (wide_) return 1;
        break;
      case NC_USHORT:
        if (wide_) return 2;
        break;
      case NC_UINT:
        if (wide_) return 4;
        break;
      case NC_INT64:
      case NC_UINT64:
        if (wide_) return 8;
        break;
      default:
        break;
    }
    fail(NC_EBADTYPE, what + " has type " + std::to_string(t));
  }
  void attributes(const std::string& what, std::uint64_t each) {
    const std::uint64_t n = list(kAttribute, each, what + "s");
    for (std::uint64_t a = 0; a < n; ++a) {
      const std::string one = what + " " + std::to_string(a + 1);
      name(one);
      const std::uint64_t bytes = type(one);
      const std::uint64_t values = count();
      // Must come before the product below: once the values are known to fit in the bytes left,
      // values * bytes cannot overflow. Three NC_SHORT values make 6 bytes, padded to 8.
      room(values, bytes, "values of " + one);
      skip((values * bytes + 3) / 4 * 4, "the values of " + one);
    }
  }

  std::string name_;
  BinaryFile file_;
  std::uint64_t size_ = 0;
  std::uint64_t at_ = 0;
  bool wide_ = false;
};

// A file open for reading, closed when it goes.
class OpenFile {
 public:
  explicit OpenFile(const std::string& name) : name_(name) {
    // The temporary closes its own handle before nc_open runs. A name that does not exist skips
    // the walk, so that the library reports the error.
    if (file_exists(name)) ClassicHeader(name).vet();
    if (const int status = nc_open(name.c_str(), NC_NOWRITE, &id_); status != NC_NOERR) {
      throw IoError(name, "cannot open the netCDF file: " + library_text(status));
    }
  }
  ~OpenFile() { close(); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  int id() const noexcept { return id_; }
  // May be called twice: the id becomes -1, so the destructor does nothing after an explicit
  // close.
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
  // Moves to ids counted from 1, with -1 kept for a file without an unlimited dimension.
  unlimited_dim_id = unlimited >= 0 ? unlimited + 1 : -1;

  largest_variable_values = 0;
  Console& out = console();
  // Three groups, then one a variable: the list grows once for all.
  inventory.init_groups(3 + std::max(nb_vars, 0));
  // The calls to group(1), group(2) and group(3) below depend on these three being added in this
  // order.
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
    // The lookup takes the whole name from buffer; the one cut to 50 bytes might not be found.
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
    // Sized from the first inquiry, because nc_inq_var writes one id per dimension into it without
    // knowing its length.
    dims.assign(static_cast<std::size_t>(std::max(ndims, 0)), 0);
    nc_type type = 0;
    int natts = 0;
    nc.check(nc_inq_var(nc.id(), i, buffer.data(), &type, &ndims, dims.data(), &natts),
             "variable " + number);
    const std::string name = cut(buffer, kInventoryName);
    std::int64_t values = 1;
    for (const int d : dims) {
      std::size_t length = 0;
      nc.check(nc_inq_dimlen(nc.id(), d, &length), "dimension " + std::to_string(d + 1));
      const auto l = static_cast<std::int64_t>(std::min<std::size_t>(length, INT64_MAX));
      // The product stops at INT64_MAX instead of overflowing, and the test for 0 also prevents a
      // division by zero. Lengths 3 and 4 give 12; a variable without dimensions counts as 1
      // value.
      values = l == 0 || values <= INT64_MAX / l ? values * l : INT64_MAX;
    }
    largest_variable_values = std::max(largest_variable_values, values);
    // From here dims is for display: the library's {0, 2, 1} becomes {2, 3, 1}. The lengths had to
    // be asked for before this, with the original ids.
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
  // Indices count from 1 and the first varies fastest: with extents {4, 3, 1, 1}, value(2, 3, 1,
  // 1) reads data[2 * 4 + 1] = data[9]. This matches a slab read with the map {1, 4}; another map
  // places values differently. The assert vanishes under NDEBUG, so callers must keep the indices
  // in range.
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
  // Has to precede nc_inq_var, which fills ids, an array of kMaxDims entries.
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
    // Slot 0 takes the library's last dimension, the one that varies fastest: ids {0, 1, 2} are
    // stored as 3, 2, 1. Slots from ndims on keep what an earlier inquiry left there.
    dim_ids[slot] = ids[ndims - 1 - j] + 1;
    std::size_t length = 0;
    nc.check(nc_inq_dim(nc.id(), ids[ndims - 1 - j], buffer.data(), &length),
             "dimension " + std::to_string(dim_ids[slot]));
    dim_names[slot] = cut(buffer, kVariableName);
    if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      throw FileContentError(name, 0,
                             "dimension \"" + dim_names[slot] + "\" of " + std::to_string(length) +
                                 " values; at most 2147483647 can be read");
    }
    dim_lengths[slot] = static_cast<std::int32_t>(length);
  }
}

// Takes the four as they are; read_variable_netcdf tests them when it reads. Entries follow the
// order of dim_ids, and start counts from 1.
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
    // Offset from 0 of the farthest value the map reaches. Counts {4, 3} with map {1, 4} give 3 +
    // 8 = 11, within the 12 values; map {1, 5} gives 13 and is refused below.
    if (count[s] > 0) last += std::int64_t{count[s] - 1} * map[s];
  }
  OpenFile nc(name);
  // The library rejects a count beyond its dimension only after the data
  // are made, so the lengths are checked first; the same text is reported.
  int status = NC_NOERR;
  std::vector<int> ids(static_cast<std::size_t>(ndims));
  int file_ndims = 0;
  status = nc_inq_varndims(nc.id(), variable_id - 1, &file_ndims);
  // The file may differ from the one inquired about. ids has room for ndims entries, so another
  // number of dimensions must stop the call that fills it.
  if (status == NC_NOERR && file_ndims != ndims) status = NC_EINVAL;
  if (status == NC_NOERR) status = nc_inq_vardimid(nc.id(), variable_id - 1, ids.data());
  for (int j = 0; j < ndims && status == NC_NOERR; ++j) {
    std::size_t length = 0;
    status = nc_inq_dimlen(nc.id(), ids[static_cast<std::size_t>(ndims - 1 - j)], &length);
    if (status == NC_NOERR && static_cast<std::size_t>(count[static_cast<std::size_t>(j)]) > length)
      status = NC_EEDGE;
  }
  // The library writes through the map without knowing the size of data, so this test is what
  // keeps it inside the buffer. It throws before data is cleared, and the previous slab survives.
  if (status == NC_NOERR && size > 0 && last >= size) {
    throw ArgumentError(name + ": variable \"" + variable_name + "\": the map puts value " +
                        std::to_string(last + 1) + " beyond the " + std::to_string(size) +
                        " values of the slab");
  }

  data.clear();
  // Dimensions the variable lacks get extent 1, so value() takes index 1 for them.
  extents = {1, 1, 1, 1};
  for (int j = 0; j < ndims; ++j)
    extents[static_cast<std::size_t>(j)] = count[static_cast<std::size_t>(j)];
  if (status == NC_NOERR) {
    data.assign(static_cast<std::size_t>(size), 0.0f);
    std::size_t c_start[kMaxDims] = {}, c_count[kMaxDims] = {};
    std::ptrdiff_t c_stride[kMaxDims] = {}, c_map[kMaxDims] = {};
    for (int j = 0; j < ndims; ++j) {
      const auto from = static_cast<std::size_t>(ndims - 1 - j);
      // The library counts from 0, so a start of 1 becomes 0. A start of 0 wraps to the largest
      // size_t, which lies beyond any dimension.
      c_start[j] = static_cast<std::size_t>(static_cast<std::int64_t>(start[from]) - 1);
      c_count[j] = static_cast<std::size_t>(count[from]);
      c_stride[j] = stride[from];
      c_map[j] = map[from];
    }
    status =
        nc_get_varm_float(nc.id(), variable_id - 1, c_start, c_count, c_stride, c_map, data.data());
  }
  // Written after a successful read too, with the library's text for no error.
  console().write_line(library_text(status));
  if (status != NC_NOERR) {
    // Any status but NC_NOERR discards the whole slab, including NC_ERANGE, which the library
    // returns when a value does not fit in a float.
    data.clear();
    throw IoError(name, "cannot read variable \"" + variable_name + "\": " + library_text(status));
  }
}

}  // namespace vorozo
