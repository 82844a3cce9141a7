// netCDF files made by ncgen from CDL text: the inventory against ncdump -h,
// slab reads against ncdump -v, the console trace, and the errors.
#include "geometry/netcdf/netcdf_file.hpp"

#include <gtest/gtest.h>

#include <netcdf.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "support/bounded_memory.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::TempDir;

// The expected counts, ids and names in the tests below are those of this CDL text, so a change to
// it means changing them as well. VOROZO_TEST_DATA is a macro that the build must define as a
// string.
const std::string kCdl = std::string(VOROZO_TEST_DATA) + "/netcdf/inventory.cdl";

// The inner cast matters because std::tolower is undefined for negative values, which a plain char
// above 127 can have.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Each test gets its own fixture, hence a newly generated file and a console transcript that
// starts empty, which the line count in SlabReadsAgreeWithNcdump relies on. Member order matters:
// nc is built from dir, and use_ from console_, so each must follow the one it uses.
class NetcdfFile : public ::testing::Test {
 protected:
  void SetUp() override {
    test::run_tool({"ncgen", "-o", nc, kCdl}, "netcdf-bin");
    ASSERT_TRUE(file_exists(nc));
  }
  std::string ncdump(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"ncdump"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(nc);
    return test::run_tool(args, "netcdf-bin").output;
  }
  // The values ncdump prints for a variable, in file order.
  std::vector<float> dumped_values(const std::string& variable) {
    // Data lines begin with one space while declarations begin with a tab, so the search for
    // newline, space and name passes over a dimension of the same name in the header and lands on
    // the values.
    const std::string text = ncdump({"-v", variable});
    const std::size_t at = text.find("\n " + variable + " =");
    EXPECT_NE(at, std::string::npos);
    std::istringstream in(text.substr(text.find('=', at) + 1));
    std::vector<float> values;
    std::string item;
    // Items are split at white space, so the closing semicolon may stand alone or be attached to
    // the last value; both end the loop.
    while (in >> item && item != ";" && item != "}") {
      // Taken before the punctuation is stripped, since stripping removes the very semicolon that
      // marks the last value.
      const bool last = item.back() == ';';
      while (!item.empty() && (item.back() == ',' || item.back() == ';')) item.pop_back();
      if (!item.empty()) values.push_back(std::stof(item));
      if (last) break;
    }
    return values;
  }
  // Reads a slab of the variable.
  NETCDF_DATA read(const std::string& variable, NETCDF_DATA::Slab start, NETCDF_DATA::Slab count,
                   NETCDF_DATA::Slab stride, NETCDF_DATA::Slab map) {
    NETCDF_DATA d;
    // The inquiry comes first because the slab and the read work on the variable it describes.
    d.inquire_variable_netcdf(variable, nc);
    d.set_slab_netcdf(start, count, stride, map);
    d.read_variable_netcdf(nc);
    return d;
  }

  TempDir dir;
  std::string nc = dir / "inventory.nc";
  RecordingConsole console_;
  ScopedConsole use_{console_};
};

// The header printed by ncdump is parsed into dims, vars and globals, which then serve as the
// expected values for the groups of the inventory.
TEST_F(NetcdfFile, InventoryAgreesWithNcdump) {
  NETCDF_FILE f;
  f.inspect_netcdf(nc);
  const std::string header = ncdump({"-h"});

  // ncdump -h, line by line: dimensions, variables with their dimensions and
  // attribute counts, global attributes with the type their text shows.
  std::vector<std::pair<std::string, int>> dims;
  struct Var {
    std::string name, type;
    std::vector<std::string> dims;
    int atts = 0;
  };
  std::vector<Var> vars;
  std::vector<std::pair<std::string, int>> globals;
  std::string section;
  // Group 3 is the length in both forms: for "time = UNLIMITED ; // (2 currently)" the optional
  // group 2 takes the text up to the parenthesis and leaves the 2.
  const std::regex dim_line(R"(^\t(\w+) = (UNLIMITED ; // \()?(\d+).*)");
  // Groups 1, 2 and 4 are type, name and dimension list. A scalar has no parentheses, so group 4
  // is then empty.
  const std::regex var_line(R"(^\t(\w+) (\w+)(\((.*)\))? ;)");
  // Group 1 is the variable's name, and is empty for a global attribute, whose line starts with a
  // colon.
  const std::regex att_line(R"(^\t\t(\w*):(\w+) = (.*) ;)");
  std::istringstream lines(header);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (line == "dimensions:" || line == "variables:") {
      section = line;
    } else if (section == "dimensions:" && std::regex_match(line, m, dim_line)) {
      dims.emplace_back(m[1], std::stoi(m[3]));
    } else if (std::regex_match(line, m, att_line)) {
      if (m[1].length() > 0) {
        // Attribute lines follow the declaration of their variable, so the last variable read is
        // the owner.
        ++vars.back().atts;
      } else {
        const std::string v = m[3];
        // The type is inferred from the notation, and the order of tests counts: 2.5f has both a
        // suffix and a point and must come out as float. Other suffixes, such as the s of a short,
        // would fall through to NC_INT, so the global attributes in the CDL must keep to these
        // four types.
        globals.emplace_back(m[2], v.front() == '"'                   ? NC_CHAR
                                   : v.back() == 'f'                  ? NC_FLOAT
                                   : v.find('.') != std::string::npos ? NC_DOUBLE
                                                                      : NC_INT);
      }
    } else if (section == "variables:" && std::regex_match(line, m, var_line)) {
      Var v{m[2], m[1], {}, 0};
      std::istringstream d(m[4].str());
      // std::ws drops the space after each comma. For a scalar the stream is empty, the first
      // getline fails and the list of dimensions stays empty.
      for (std::string name; std::getline(d >> std::ws, name, ',');) v.dims.push_back(name);
      vars.push_back(v);
    }
  }
  // These stop the test on a parsing failure, because the loops below index the three vectors by
  // fixed counts.
  ASSERT_EQ(dims.size(), 5u);
  ASSERT_EQ(vars.size(), 10u);
  ASSERT_EQ(globals.size(), 3u);

  EXPECT_EQ(f.nb_dims, 5);
  EXPECT_EQ(f.nb_vars, 10);
  EXPECT_EQ(f.nb_global_atts, 3);
  // Ids in the inventory count from 1, whereas the C library counts from 0; the unlimited
  // dimension is the first one.
  EXPECT_EQ(f.unlimited_dim_id, 1);
  const DYNAMIC_LIST_OF_GROUP& inv = f.inventory;
  EXPECT_EQ(inv.group(1).name(), "global attribues");
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(inv.group(1).param(i).name, globals[i - 1].first);
    // The parameter holds the type code of the attribute, not its contents: a text attribute gives
    // 2, the value of NC_CHAR.
    EXPECT_EQ(inv.group(1).param(i).value, std::to_string(globals[i - 1].second));
  }
  // A variable named "dimensions" adds its own parameters to that group.
  ASSERT_EQ(inv.group(2).count(), 5 + 4);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(inv.group(2).param(i).name, dims[i - 1].first);
    EXPECT_EQ(inv.group(2).param(i).value, std::to_string(dims[i - 1].second));
  }
  // A variable of one dimension has four parameters: type, nb dims, nb atts and dims1. After the
  // five dimensions the last of them is number 5 + 4 = 9.
  EXPECT_EQ(inv.group(2).param(9).name, "dims1");
  const std::map<std::string, int> codes = {
      {"int", NC_INT}, {"float", NC_FLOAT}, {"double", NC_DOUBLE}};
  std::map<std::string, int> dim_id;
  for (std::size_t i = 0; i < dims.size(); ++i) dim_id[dims[i].first] = static_cast<int>(i + 1);
  std::map<std::string, const Var*> last_of;  // names that differ in case share a group
  // Group 3 lists every variable by number, with its name cut to 50 characters. In last_of a later
  // variable replaces an earlier one whose name differs only in case, so the shared group is
  // expected to describe the later one.
  for (std::size_t i = 0; i < vars.size(); ++i) {
    const std::string name = vars[i].name.substr(0, 50);
    EXPECT_EQ(inv.group(3).param(static_cast<int>(i + 1)).name, std::to_string(i + 1));
    EXPECT_EQ(inv.group(3).param(static_cast<int>(i + 1)).value, name);
    last_of[lower(name)] = &vars[i];
  }
  // Ten variables give eight groups of their own: field and Field share one, and "dimensions" goes
  // into group 2. With the three fixed groups that makes 11.
  EXPECT_EQ(inv.count(), 3 + 8);  // field/Field and "dimensions" share groups
  for (const auto& [key, v] : last_of) {
    SCOPED_TRACE(v->name);
    const int g = inv.find_group(v->name.substr(0, 50));
    ASSERT_GT(g, 0);
    // An absent parameter yields the text "missing", so a comparison fails with a readable message
    // instead of indexing the group with an invalid position.
    const auto param = [&](const std::string& p) {
      const int at = inv.find_param_in_group_index(p, g);
      return at > 0 ? inv.group(g).param(at).value : std::string("missing");
    };
    EXPECT_EQ(param("type"), std::to_string(codes.at(v->type)));
    EXPECT_EQ(param("nb dims"), std::to_string(v->dims.size()));
    EXPECT_EQ(param("nb atts"), std::to_string(v->atts));
    // ncdump lists the slowest dimension first, so the list is read backwards: of three
    // dimensions, dims1 is compared with dims[2] and dims3 with dims[0].
    for (std::size_t j = 0; j < v->dims.size(); ++j) {  // fastest-varying first
      EXPECT_EQ(param("dims" + std::to_string(j + 1)),
                std::to_string(dim_id.at(v->dims[v->dims.size() - 1 - j])));
    }
    if (v->dims.empty()) {
      EXPECT_EQ(param("dims1"), "missing");
    }
  }
  EXPECT_EQ(inv.find_group("a_variable_name_that_is_much_longer_than_fifty_cha"), 10);

  const std::string& trace = console_.transcript();
  // Each fragment is searched for separately, so their relative order is not checked; only
  // fragments spanning several lines require those lines to be adjacent.
  for (const char* line : {"Hello! tmpname = title\n", "Hello! tmptype = 2\n",
                           "Hello! tmplength = 2\nHello! tmpname = time\n",
                           "Hello! tmpname: scalar, tmptype: 4, ndims: 0, dimsid:, natts 1\n",
                           "Hello! tmpname: field, tmptype: 5, ndims: 3, dimsid: 3 2 1, natts 0\n",
                           "Hello! tmpname: a_variable_name_that_is_much_longer_than_fifty_cha,",
                           "Hello! i= 10\nHello! Before close\nHello! After close\n"}) {
    EXPECT_NE(trace.find(line), std::string::npos) << line << "\nin\n" << trace;
  }
}

TEST_F(NetcdfFile, VariableDescription) {
  NETCDF_DATA d;
  // The blanks around the name must be trimmed before the lookup.
  d.inquire_variable_netcdf("  cube ", nc);
  EXPECT_EQ(d.variable_name, "cube");
  EXPECT_EQ(d.variable_id, 6);
  EXPECT_EQ(d.type, NC_DOUBLE);
  EXPECT_EQ(d.nb_dims, 4);
  // Lengths and ids run from the fastest dimension to the slowest, so index 3 is the unlimited
  // one, time, with id 1.
  EXPECT_EQ(d.dim_lengths, (NETCDF_DATA::Slab{4, 3, 2, 2}));
  EXPECT_EQ(d.dim_ids, (NETCDF_DATA::Slab{3, 2, 4, 1}));
  EXPECT_EQ(d.dim_names[3], "time");
  // Here the name is kept whole, unlike in the inventory, which cuts it at 50 characters. The same
  // object is used again, so a new inquiry must replace the earlier description.
  const std::string long_name = "a_variable_name_that_is_much_longer_than_fifty_characters_in_all";
  d.inquire_variable_netcdf(long_name, nc);
  EXPECT_EQ(d.variable_name, long_name);
}

TEST_F(NetcdfFile, SlabReadsAgreeWithNcdump) {
  // Whole variables in the natural map, converted to 32-bit reals.
  for (const auto& [name, dims] :
       std::vector<std::pair<std::string, NETCDF_DATA::Slab>>{{"field", {4, 3, 2, 1}},
                                                              {"cube", {4, 3, 2, 2}},
                                                              {"grid", {4, 3, 1, 1}},
                                                              {"lat", {3, 1, 1, 1}},
                                                              {"scalar", {1, 1, 1, 1}}}) {
    SCOPED_TRACE(name);
    // An entry of the map is the distance in the array between neighbours along that dimension.
    // For cube, of 4 x 3 x 2 x 2, the map is 1, 4, 12, 24, which leaves no gaps and keeps the
    // file's order.
    const NETCDF_DATA::Slab map = {1, dims[0], dims[0] * dims[1], dims[0] * dims[1] * dims[2]};
    const NETCDF_DATA d = read(name, {1, 1, 1, 1}, dims, {1, 1, 1, 1}, map);
    EXPECT_EQ(d.data, dumped_values(name));
  }
  const std::vector<float> cube = dumped_values("cube");  // (lon 4, lat 3, level 2, time 2)
  // Turns indices from 1 into a position from 0, lon fastest: (2, 1, 2, 2) gives 1 + 4 * (0 + 3 *
  // (1 + 2 * 1)) = 37.
  const auto at = [&](int lon, int lat, int level, int time) {
    return cube[static_cast<std::size_t>((lon - 1) +
                                         4 * ((lat - 1) + 3 * ((level - 1) + 2 * (time - 1))))];
  };
  // Start, stride and count: lon 2 and 4, lat 1 to 3, level 2, time 2.
  NETCDF_DATA d = read("cube", {2, 1, 2, 2}, {2, 3, 1, 1}, {2, 1, 1, 1}, {1, 2, 6, 6});
  ASSERT_EQ(d.data.size(), 6u);
  EXPECT_EQ(d.extents, (NETCDF_DATA::Slab{2, 3, 1, 1}));
  // Start 2 with stride 2 selects lon 2 and 4, hence 2 + 2 * (i - 1); level and time stay fixed at
  // 2.
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(d.value(i, j), at(2 + 2 * (i - 1), j, 2, 2));
  // A transposing map: lon runs slowest in the array.
  d = read("grid", {1, 1, 1, 1}, {4, 3, 1, 1}, {1, 1, 1, 1}, {3, 1, 1, 1});
  // With map 3, 1 the value at lon 1, lat 2 (from 0) is at 2 + 3 * 1 = 5 in the array, and at 1 +
  // 4 * 2 = 9 in ncdump's order.
  const std::vector<float> grid = dumped_values("grid");
  for (int lon = 0; lon < 4; ++lon)
    for (int lat = 0; lat < 3; ++lat)
      EXPECT_EQ(d.data[static_cast<std::size_t>(lat + 3 * lon)],
                grid[static_cast<std::size_t>(lon + 4 * lat)]);
  // A count of 0 gives no data; the status line is printed for every read.
  d = read("field", {1, 1, 1, 1}, {0, 3, 2, 1}, {1, 1, 1, 1}, {1, 1, 1, 1});
  EXPECT_TRUE(d.data.empty());
  const std::string& trace = console_.transcript();
  // One line for each of the five reads in the loop and the three after it; inquiries must
  // therefore print nothing.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 5 + 3);
  EXPECT_NE(trace.find(std::string(nc_strerror(NC_NOERR)) + "\n"), std::string::npos);
}

TEST_F(NetcdfFile, ErrorsCarryTheLibraryText) {
  NETCDF_DATA d;
  // An unknown variable in a readable file is a FileContentError, while a file that cannot be
  // opened is an IoError. Both must name the file.
  try {
    d.inquire_variable_netcdf("nothing", nc);
    ADD_FAILURE();
  } catch (const FileContentError& e) {
    EXPECT_EQ(e.file(), nc);
    EXPECT_NE(std::string(e.what()).find(nc_strerror(NC_ENOTVAR)), std::string::npos);
  }
  try {
    d.inquire_variable_netcdf("field", dir / "absent.nc");
    ADD_FAILURE();
  } catch (const IoError& e) {
    EXPECT_EQ(e.file(), dir / "absent.nc");
    EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
  }
  NETCDF_FILE f;
  EXPECT_THROW(f.inspect_netcdf(dir / "absent.nc"), IoError);
  // The magic is right but the rest is no header, so recognising the first four bytes is not
  // enough to accept a file.
  test::write_file(dir / "junk.nc", "CDF\x01 not really");
  EXPECT_THROW(f.inspect_netcdf(dir / "junk.nc"), IoError);

  EXPECT_THROW(d.inquire_variable_netcdf("five", nc), FileContentError);  // 5 dimensions

  // A read before any inquiry fails in the library, after its status line.
  NETCDF_DATA fresh;
  fresh.nb_dims = 1;
  fresh.count = {1, 0, 0, 0};
  EXPECT_THROW(fresh.read_variable_netcdf(nc), IoError);
  EXPECT_NE(console_.transcript().find(nc_strerror(NC_ENOTVAR)), std::string::npos);
}

TEST_F(NetcdfFile, SlabsOutsideTheDataOrTheVariableAreRefused) {
  // The flag separates slabs refused as bad arguments from those that pass that check and are left
  // to the library.
  struct Case {
    const char* what;
    NETCDF_DATA::Slab start, count, stride, map;
    bool argument;  // ArgumentError, else the library's IoError
  };
  // The farthest position a slab reaches is the sum of (count - 1) * map. Map 1, 4, 13 reaches 3 +
  // 8 + 13 = 24, one past the 24 values numbered from 0, where 12 would reach 23. The
  // transposition with map 4, 1 reaches 14 among 12 values. The count of 5 has a map that fits, 4
  // + 10 + 15 = 29 of 30, so that the library's own error is the one seen.
  const std::vector<Case> cases = {
      {"map beyond the data", {1, 1, 1, 1}, {4, 3, 2, 1}, {1, 1, 1, 1}, {1, 4, 13, 0}, true},
      {"map of a transposition too wide",
       {1, 1, 1, 1},
       {4, 3, 1, 1},
       {1, 1, 1, 1},
       {4, 1, 1, 1},
       true},
      {"negative count", {1, 1, 1, 1}, {4, -3, 2, 1}, {1, 1, 1, 1}, {1, 4, 12, 0}, true},
      {"negative stride", {1, 1, 1, 1}, {4, 3, 2, 1}, {1, -1, 1, 1}, {1, 4, 12, 0}, true},
      {"negative map", {1, 1, 1, 1}, {4, 3, 2, 1}, {1, 1, 1, 1}, {1, -4, 12, 0}, true},
      {"count beyond the dimension",
       {1, 1, 1, 1},
       {5, 3, 2, 1},
       {1, 1, 1, 1},
       {1, 5, 15, 0},
       false},
      {"huge count",
       {1, 1, 1, 1},
       {0x7FFFFFFF, 0x7FFFFFFF, 2, 1},
       {1, 1, 1, 1},
       {0, 0, 0, 0},
       false},
      {"start beyond the dimension", {5, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, false},
      {"start 0", {0, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, false},
      {"stride 0", {1, 1, 1, 1}, {2, 1, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.argument) {
      // The helper inquires, sets the slab and reads, so the test accepts the refusal from
      // whichever of these steps raises it.
      EXPECT_THROW(read("field", c.start, c.count, c.stride, c.map), ArgumentError);
    } else {
      EXPECT_THROW(read("field", c.start, c.count, c.stride, c.map), IoError);
    }
  }
}

}  // namespace
}  // namespace vorozo

namespace vorozo {
namespace {

// Classic headers built byte by byte: big-endian counts, names padded to
// four bytes.
std::string be32(std::uint32_t v) {
  // The high byte comes first: 10 becomes 00 00 00 0A. The braces build the string from four
  // characters, so zero bytes are kept.
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
std::string be64(std::uint64_t v) {
  return be32(static_cast<std::uint32_t>(v >> 32)) + be32(static_cast<std::uint32_t>(v));
}
std::string padded(const std::string& text) {
  // The outer remainder keeps a length that is already a multiple of four from gaining four more
  // bytes: length 1 gets 3 zeros, length 4 none.
  return text + std::string((4 - text.size() % 4) % 4, '\0');
}
// The count written is the length without padding, so "x" takes eight bytes: a 1, the letter and
// three zeros.
std::string name(const std::string& text) {
  return be32(static_cast<std::uint32_t>(text.size())) + padded(text);
}
// An empty list is written as a zero tag and a zero count; the three constants after it are the
// tags that open a list with entries.
const std::string kAbsent = be32(0) + be32(0);
const std::string kDimension = be32(10);
const std::string kVariable = be32(11);
const std::string kAttribute = be32(12);

// A CDF-1 file of one dimension x of 2 and one float variable v(x).
std::string one_variable(const std::string& dim_name = "x") {
  // After the magic come the record count, the dimension list, no global attributes and the
  // variable list. The variable has one dimension, id 0, no attributes, type 5 (float) and a size
  // of 8 bytes.
  std::string h = "CDF\x01" + be32(0) + kDimension + be32(1) + name(dim_name) + be32(2) + kAbsent +
                  kVariable + be32(1) + name("v") + be32(1) + be32(0) + kAbsent + be32(5) + be32(8);
  // The last header field is the offset of the data, and it takes four bytes itself, hence the +
  // 4. For the name "x" the header is 76 bytes so far, so the data starts at 80.
  h += be32(static_cast<std::uint32_t>(h.size() + 4));
  return h + std::string(8, '\0');
}

// The library trusts what a classic header says: names longer than its own
// name buffers, counts that ask for gigabytes. Such headers are refused
// before it sees them, naming the file, and within 64 MB.
TEST(NetcdfHeaders, MalformedClassicHeadersAreRefusedBeforeTheLibrary) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Well above the library's limit of 256 characters for a name (NC_MAX_NAME).
  const std::string long_name(1133, 'n');
  // The cut at 46 bytes leaves 20 bytes of fields and 26 of the 1133 letters announced, whereas
  // the second case holds the whole name and can only be refused for its length. In "thirteen
  // bytes" the dimension count ends after its first byte.
  const std::vector<Case> cases = {
      {"a dimension name longer than the library's names",
       ("CDF\x01" + be32(0) + kDimension + be32(1) + be32(1133) + long_name).substr(0, 46)},
      {"a dimension name within the file but too long", one_variable(long_name)},
      {"a dimension count beyond the file", "CDF\x01" + be32(0) + kDimension + be32(0x7FFFFFFF)},
      {"thirteen bytes", "CDF\x01" + be32(0) + kDimension.substr(0, 4) + "\x7F"},
      {"an attribute longer than the file", "CDF\x01" + be32(0) + kAbsent + kAttribute + be32(1) +
                                                name("t") + be32(2) + be32(0x7FFFFFF0) + "abcd" +
                                                kAbsent},
      {"an attribute of an unknown type", "CDF\x01" + be32(0) + kAbsent + kAttribute + be32(1) +
                                              name("t") + be32(77) + be32(1) + "abcd" + kAbsent},
      {"a variable count beyond the file",
       "CDF\x01" + be32(0) + kAbsent + kAbsent + kVariable + be32(0x10000000)},
      {"a variable of a dimension that does not exist",
       "CDF\x01" + be32(0) + kDimension + be32(1) + name("x") + be32(2) + kAbsent + kVariable +
           be32(1) + name("v") + be32(1) + be32(7) + kAbsent + be32(5) + be32(8) + be32(80)},
      {"a variable with more dimensions than the file", "CDF\x01" + be32(0) + kAbsent + kAbsent +
                                                            kVariable + be32(1) + name("v") +
                                                            be32(0x40000000)},
      {"a CDF-5 count of 2^40 dimensions",
       "CDF\x05" + be64(0) + kDimension + be64(std::uint64_t{1} << 40) + be64(1)},
      {"a version the format does not have", "CDF\x03" + be32(0) + kAbsent + kAbsent + kAbsent},
      {"a header cut after its magic", "CDF\x01"},
  };
  TempDir dir;
  RecordingConsole console;
  ScopedConsole use(console);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::expect_seed("geometry_netcdf_fuzz", c.what, c.bytes);
    const std::string path = dir / "bad.nc";
    test::write_file(path, c.bytes);
    // The first run checks the refusal and its memory bound; the second, below, checks the type of
    // the error and the file it names.
    EXPECT_REFUSED_WITHIN(test::kMalformedReadBytes, {
      NETCDF_FILE f;
      f.inspect_netcdf(path);
    });
    // HasFailure covers the whole test, so after one failed case the later cases get only the
    // bounded run.
    if (::testing::Test::HasFailure()) continue;  // not unbounded
    NETCDF_FILE f;
    try {
      f.inspect_netcdf(path);
      ADD_FAILURE() << "inspected without an error";
    } catch (const IoError& e) {
      EXPECT_EQ(e.file(), path);
    }
    // Inquiring about a variable opens the file by itself, so it must refuse the same headers
    // without a prior inspection.
    NETCDF_DATA d;
    EXPECT_THROW(d.inquire_variable_netcdf("v", path), IoError);
  }
}

// Well-formed headers of every classic form, and netCDF-4, read as before.
TEST(NetcdfHeaders, EveryFormOfTheFileIsInspected) {
  TempDir dir;
  RecordingConsole console;
  ScopedConsole use(console);
  // Reading the unaltered result of one_variable shows that the hand-built layout is valid, so the
  // long-name case above is refused for its name and not for a mistake in the builder.
  test::write_file(dir / "handmade.nc", one_variable());
  NETCDF_FILE handmade;
  handmade.inspect_netcdf(dir / "handmade.nc");
  EXPECT_EQ(handmade.nb_dims, 1);
  EXPECT_EQ(handmade.nb_vars, 1);
  // The same CDL text goes through each format, so the counts expected do not depend on the form
  // of the file; every pass overwrites the previous one.
  for (const char* kind : {"classic", "64-bit offset", "cdf5", "netCDF-4"}) {
    SCOPED_TRACE(kind);
    const std::string nc = dir / "inventory.nc";
    test::run_tool({"ncgen", "-k", kind, "-o", nc, kCdl}, "netcdf-bin");
    NETCDF_FILE f;
    f.inspect_netcdf(nc);
    EXPECT_EQ(f.nb_dims, 5);
    EXPECT_EQ(f.nb_vars, 10);
    EXPECT_EQ(f.nb_global_atts, 3);
    NETCDF_DATA d;
    d.inquire_variable_netcdf("cube", nc);
    EXPECT_EQ(d.nb_dims, 4);
  }
}

}  // namespace
}  // namespace vorozo
