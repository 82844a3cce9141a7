// The files of an infiltration geometry (cell list, zone-number array,
// polygons, factor and divisor arrays), each valid and malformed, on the
// mesh of mesh_infiltration_geometry_fuzz: a malformed file is refused
// naming it, within bounded memory. Every row is a seed of that target:
// its form (0 cell list, 1 zone array, 2 polygons, 3 factor, 4 divisor),
// then the file, an array as its header text's length in two bytes, the
// header text and the values.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "mesh/support/infiltration_support.hpp"
#include "mesh/support/mesh_support.hpp"
#include "mesh/zones/infiltration_zone.hpp"
#include "support/bounded_memory.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::TempDir;

// Three zones on 4 x 3 cells of 2 m at (100, 50), the lower-left one
// without node; the geometry of the given kind and files built on it.
void build_geometry(const TempDir& dir, std::int32_t kind, const std::string& file,
                    const std::string& factor, const std::string& divisor) {
  // A new mesh and set on each call leave no links behind, which matters because a refused case
  // builds its geometry twice.
  test::TestMesh2DFV mesh;
  mesh.origin.init_vertex(100.0, 50.0);
  mesh.dx = mesh.dy = 2.0;
  mesh.cell_measure = 4.0;
  mesh.unknown_count = 2;
  mesh.node_array_size_b = 4;
  mesh.node_array_size_a = 2;
  // The last string is the bottom row: its dot is the missing node at the lower left, while the
  // arrays still cover all 4 x 3 cells.
  test::fill_masked_mesh_2d_fv(mesh, {"####", "####", ".###"});
  mesh.logs[0].open_log_file(dir.file("run"), LOG_FILE::kText);
  INFILTRATION_ZONES set;
  set.mesh = &mesh;
  set.allocate_infiltration_zones(3);
  GEOMETRY_INFILTRATION_ZONE g;
  g.file = file;
  g.kind = kind;
  g.which = 1;
  // The same as the number of zones allocated above; the valid files number their zones up to 3,
  // so they stay within it.
  g.nb_max = 3;
  g.factor_file = factor;
  g.divisor_file = divisor;
  g.build_geometry_infiltration_zones(set);
}

TEST(InfiltrationGeometryFiles, MalformedFilesAreRefusedNamingThem) {
  TempDir dir;
  const std::string zones = test::write_array<QUOR_INTEGER_2D>(
      dir, "zones.dat", 4, 3, 2.0, 100.0, 50.0, {1, 1, 2, 2, 1, 3, 3, 2, 0, 3, 3, 2});
  const std::string factor = test::write_array<QUOR_REAL_2D>(
      dir, "factor.dat", 4, 3, 2.0, 100.0, 50.0, {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2});
  const std::string divisor = test::write_array<QUOR_DOUBLE_2D>(
      dir, "divisor.dat", 4, 3, 2.0, 100.0, 50.0, {1, 1, 4, 4, 1, 1, 4, 4, 1, 1, 4, 4});
  const std::string polygons =
      test::write_polygons(dir.file("zones.vec"), {{{{101, 51}, {105, 51}, {105, 55}}},
                                                   {{{103, 53}, {108, 53}, {108, 56}, {103, 56}}},
                                                   {{{100, 50}, {102, 50}, {102, 52}}}});
  // After the count, each row gives i, j, a third value and the zone, parted by commas or blanks.
  // Cell (1, 1) has no node on this mesh, and the list must be accepted all the same.
  const std::string cells = "3\n1,1,0,1\n2 1 0 2\n4 3 0 3\n";
  const auto header_of = [&](const std::string& array) { return test::read_file(array + ".txt"); };
  const auto values_of = [&](const std::string& array) { return test::read_file(array); };
  // The header's length goes in low byte first: 300 gives the bytes 44 and 1. The braces build the
  // string from a list of characters, so zero bytes are kept and an empty header still gives its
  // two length bytes.
  const auto array_input = [](const std::string& header, const std::string& values) {
    return std::string{static_cast<char>(header.size() & 0xFF),
                       static_cast<char>(header.size() >> 8)} +
           header + values;
  };
  // Works on a copy of the text. When the part to replace is absent, the expectation fails and
  // replace then throws std::out_of_range, so a case cannot run with an unchanged header by
  // mistake.
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  struct Case {
    std::string name;
    // The number itself, not its digit: it is put in front of the input as one raw byte when the
    // seed is formed.
    char form;
    std::string header;  // arrays: the header text; other forms: the file
    std::string values;
    bool refused;
  };
  const std::vector<Case> cases{
      {"valid cell list", 0, cells, "", false},
      {"valid zone array", 1, header_of(zones), values_of(zones), false},
      {"valid polygons", 2, test::read_file(polygons), "", false},
      {"valid factor", 3, header_of(factor), values_of(factor), false},
      {"valid divisor", 4, header_of(divisor), values_of(divisor), false},
      {"cell list cut inside a row", 0, "2\n1 1 0 1\n2", "", true},
      {"cell list of more rows than its file holds", 0, "99999\n1 1 0 1\n", "", true},
      {"zone array values cut short", 1, header_of(zones), values_of(zones).substr(0, 20), true},
      {"zone array NbX not a number", 1, replaced(header_of(zones), "NbX :     4", "NbX :     x"),
       values_of(zones), true},
      {"polygons cut inside a vertex", 2, test::read_file(polygons).substr(0, 90), "", true},
      {"factor values cut short", 3, header_of(factor), values_of(factor).substr(0, 8), true},
      {"divisor without header", 4, "", values_of(divisor), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool array = c.form == 1 || c.form == 3 || c.form == 4;
    test::expect_seed("mesh_infiltration_geometry_fuzz", c.name,
                      c.form + (array ? array_input(c.header, c.values) : c.header));
    // Start from the valid zone, factor and divisor arrays and swap in one input file per case, so
    // that a refusal can be put down to that file.
    std::string file = zones;
    std::string f = factor;
    std::string d = divisor;
    std::int32_t kind = GEOMETRY_INFILTRATION_ZONE::kZoneArray;
    std::string named = dir.file("input.dat");
    if (array) {
      test::write_file(named + ".txt", c.header);
      test::write_file(named, c.values);
      (c.form == 1 ? file : c.form == 3 ? f : d) = named;
    } else {
      // These forms have no header file beside them; the file takes the place of the zone array,
      // so the kind must change with it.
      named = dir.file(c.form == 0 ? "input.txt" : "input.vec");
      test::write_file(named, c.header);
      file = named;
      kind = c.form == 0 ? GEOMETRY_INFILTRATION_ZONE::kCellList
                         : GEOMETRY_INFILTRATION_ZONE::kPolygons;
    }
    // Either error type will do for a refusal, but its text must hold the path of the swapped
    // file. Another exception type would leave the test and fail it.
    try {
      build_geometry(dir, kind, file, f, d);
      EXPECT_FALSE(c.refused) << "no error";
    } catch (const FileContentError& e) {
      EXPECT_TRUE(c.refused) << e.what();
      EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
    } catch (const IoError& e) {
      EXPECT_TRUE(c.refused) << e.what();
      EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
    }
    // The first call checked the message; this second one, on a fresh mesh, checks that the same
    // files are refused within the memory bound.
    if (c.refused) {
      EXPECT_REFUSED_WITHIN(test::kMalformedReadBytes, build_geometry(dir, kind, file, f, d));
    }
  }
}

}  // namespace
}  // namespace vorozo
