// Values extracted from simulations: the output lines for lists of
// simulations and polygons, means over covered cells, the quantities, and
// the refusals of malformed control files and mismatched simulations.
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays/extracted_values.hpp"
#include "arrays_support.hpp"
#include "core/error.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "support/bounded_memory.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::TempDir;

using Points = std::vector<std::array<double, 2>>;

Points square(double x0, double y0, double side) {
  return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
}

struct Polygon {
  Points points;
  bool closed = true;
  bool used = true;
};

// The polygons in world coordinates, zone by zone, written with translation
// (tx, ty) on the first line.
void write_polygons(const std::string& path, const std::vector<std::vector<Polygon>>& zones,
                    double tx = 0.0, double ty = 0.0) {
  ZONES set;
  for (const auto& polygons : zones) {
    ZONE& zone = set.add_new_zone_zones();
    for (const Polygon& p : polygons) {
      VECTOR& v = zone.add_new_vector_zone();
      for (const auto& xy : p.points) v.add_vertex_xyz_vector(xy[0] - tx, xy[1] - ty);
      if (p.closed) v.close_vector();
      v.used = p.used;
    }
  }
  set.write_zones(path, tx, ty);
}

// An array file of 6 x 6 unit cells at the origin, translated by (tx, ty).
template <class F>
void write_array(const std::string& path, F z, double tx = 0.0, double ty = 0.0,
                 std::int32_t n = 6) {
  QUOR_REAL_2D a;
  a.init_real_2d(
      test::grid_header({.nbx = n, .nby = n, .dx = 1.0, .dy = 1.0, .translx = tx, .transly = ty}));
  for (std::int32_t j = 1; j <= n; ++j) {
    for (std::int32_t i = 1; i <= n; ++i) a.value(i, j) = z(i, j);
  }
  a.write_file_array(path);
}

// Depths 1, 2, 3, 4 in cells (2, 2), (3, 2), (2, 3), (3, 3); 0 elsewhere.
float four_cells(std::int32_t i, std::int32_t j) {
  if (i < 2 || i > 3 || j < 2 || j > 3) return 0.0F;
  return static_cast<float>((i - 1) + 2 * (j - 2));
}

std::vector<std::string> output_lines(const TempDir& dir) {
  std::istringstream in(test::read_file(dir / "ExtractedValues.txt"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ExtractedValues, NoSimulationWritesAnEmptyFile) {
  TempDir dir;
  test::write_file(dir / "ListOfSim.txt", "0 simulations\n");
  extract_values_from_simulations(dir.path(), 1);
  EXPECT_EQ(test::read_file(dir / "ExtractedValues.txt"), "");
}

TEST(ExtractedValues, LinesBySimulationZoneAndPolygon) {
  TempDir dir;
  write_array(dir / "a.hbin", four_cells);
  write_array(dir / "b b.hbin", [](std::int32_t, std::int32_t) { return 1000.0F; });
  // A name relative to the working folder, and a quoted one.
  test::write_file(dir / "ListOfSim.txt", "2\na\n'" + dir / "b b" + "'\n");
  test::WorkingDirectory here(dir.path());
  write_polygons(dir / "ExtractZones.vec",
                 {{{square(1, 1, 2)}, {square(1.25, 1.25, 2)}, {square(0, 0, 3), false}},
                  {{square(0, 0, 1), true, false},
                   {square(10, 10, 2)},
                   {{{-2, 0}, {2, 0}, {2, 2}, {-2, 2}}}}});
  extract_values_from_simulations(dir.path(), 1);
  // Exactly the 2 x 2 cells; the 3 x 3 cells the shifted square touches,
  // each once; outside; half outside (cells (1..2, 1..2)).
  EXPECT_EQ(output_lines(dir),
            (std::vector<std::string>{"  2.500", "  1.111", "    NaN", "  0.250", "*******",
                                      "*******", "    NaN", "*******"}));
}

TEST(ExtractedValues, QuantitiesAndTranslation) {
  TempDir dir;
  const double tx = 150000.0;
  const double ty = 170000.0;
  write_array(
      dir / "s.hbin", [](std::int32_t, std::int32_t) { return 0.5F; }, tx, ty);
  write_array(
      dir / "s.top", [](std::int32_t, std::int32_t) { return 10.0F; }, tx, ty);
  write_array(
      dir / "s.qxbin", [](std::int32_t i, std::int32_t) { return static_cast<float>(i); }, tx, ty);
  write_array(
      dir / "s.qybin", [](std::int32_t, std::int32_t j) { return static_cast<float>(-j); }, tx, ty);
  test::write_file(dir / "ListOfSim.txt", "1\n'" + dir / "s" + "'\n");
  write_polygons(dir / "ExtractZones.vec", {{{square(tx + 1, ty + 3, 2)}}}, 1000.0, 2000.0);
  struct Case {
    std::int8_t code;
    const char* line;
  };
  for (const Case& c : {Case{0, "  0.500"}, Case{1, "  0.500"}, Case{2, "  2.500"},
                        Case{3, " -4.500"}, Case{4, " 10.500"}}) {
    extract_values_from_simulations(dir.path() + "/  ", c.code);
    EXPECT_EQ(output_lines(dir), std::vector<std::string>{c.line}) << int{c.code};
  }
}

TEST(ExtractedValues, MalformedInputsAndMismatchedSimulations) {
  TempDir dir;
  write_array(dir / "a.hbin", four_cells);
  write_array(dir / "moved.hbin", four_cells, 5.0, 0.0);
  write_array(dir / "small.hbin", four_cells);
  write_array(dir / "small.top", four_cells, 0.0, 0.0, 5);
  write_polygons(dir / "ExtractZones.vec", {{{square(1, 1, 2)}}});
  const std::string a = "'" + dir / "a" + "'";
  const auto quoted = [&](const char* name) { return "'" + dir / name + "'"; };
  struct Case {
    const char* what;
    std::string list;  // empty: no list file
    std::int8_t code;
    bool vec = true;
  };
  const std::vector<Case> cases = {
      {"missing list", "", 1},
      {"no count", "\n\n", 1},
      {"text count", "two\n" + a + "\n", 1},
      {"negative count", "-1\n", 1},
      {"short list", "3\n" + a + "\n" + a + "\n", 1},
      {"null name", "1\n,\n", 1},
      {"missing simulation", "1\n" + quoted("none") + "\n", 1},
      {"missing polygons", "1\n" + a + "\n", 1, false},
      {"other translation", "2\n" + a + "\n" + quoted("moved") + "\n", 1},
      {"other grid", "1\n" + quoted("small") + "\n", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (&c - cases.data() < 6) {
      // The rows of the list itself seed its target, names without a folder.
      std::string list = c.list;
      const std::string folder = dir.path() + "/";
      for (std::size_t at; (at = list.find(folder)) != std::string::npos;)
        list.erase(at, folder.size());
      test::expect_seed("arrays_simulation_list_fuzz", c.what, list);
    }
    std::filesystem::remove(dir / "ListOfSim.txt");
    if (!c.list.empty()) test::write_file(dir / "ListOfSim.txt", c.list);
    if (!c.vec) std::filesystem::rename(dir / "ExtractZones.vec", dir / "hidden.vec");
    EXPECT_THROW(extract_values_from_simulations(dir.path(), c.code), Error);
    if (!c.vec) std::filesystem::rename(dir / "hidden.vec", dir / "ExtractZones.vec");
  }
  // Which errors: a file error names the file.
  test::write_file(dir / "ListOfSim.txt", "3\n" + a + "\n");
  try {
    extract_values_from_simulations(dir.path(), 1);
    ADD_FAILURE() << "a short list was accepted";
  } catch (const FileContentError& e) {
    EXPECT_EQ(e.file(), dir / "ListOfSim.txt");
  }
  test::write_file(dir / "ListOfSim.txt", "2\n" + a + "\n" + quoted("moved") + "\n");
  try {
    extract_values_from_simulations(dir.path(), 1);
    ADD_FAILURE() << "another translation was accepted";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(dir / "moved"), std::string::npos) << e.what();
  }
  // A code above 4 is refused before the output is made.
  std::filesystem::remove(dir / "ExtractedValues.txt");
  test::write_file(dir / "ListOfSim.txt", "1\n" + a + "\n");
  EXPECT_THROW(extract_values_from_simulations(dir.path(), 5), ArgumentError);
  EXPECT_FALSE(test::exists(dir / "ExtractedValues.txt"));
}

// The files of tests/data/arrays/extraction, each in turn replaced by a
// malformed one: the extraction is refused with an error that names it,
// within bounded memory. Every row, and each valid file, is a seed of
// arrays_extracted_values_fuzz (the file's position first).
TEST(ExtractedValues, MalformedInputFilesAreRefusedNamingThem) {
  const char* const names[] = {"ExtractZones.vec", "sim.hbin.txt", "sim.hbin", "sim.qxbin.txt",
                               "sim.qxbin",        "sim.top.txt",  "sim.top"};
  const std::string data = std::string(VOROZO_TEST_DATA) + "/extraction/";
  std::vector<std::string> valid;
  for (const char* name : names) valid.push_back(test::read_file(data + name));
  const auto replaced = [&](std::size_t file, const std::string& from, const std::string& to) {
    std::string text = valid[file];
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  struct Case {
    std::string name;
    std::size_t file;
    std::string bytes;
    std::int8_t code;  // the quantity that reads the file
  };
  const std::vector<Case> cases{
      {"polygons cut inside a vertex", 0, valid[0].substr(0, 120), extract_depth},
      {"polygon vertex count not a number", 0, replaced(0, "       4\n", "       x\n"),
       extract_depth},
      {"polygon file of no zone line", 0, "     100.000000     200.000000\n", extract_depth},
      {"depth header with NbY not a number", 1, replaced(1, "NbY :     3", "NbY :     x"),
       extract_depth},
      {"depth values cut short", 2, valid[2].substr(0, 44), extract_depth},
      {"qx on a grid of other columns", 3, replaced(3, "NbX :     4", "NbX :     3"), extract_qx},
      {"bed elevation values missing", 6, "", extract_level},
  };
  TempDir dir;
  test::write_file(dir / "ListOfSim.txt", "1\n'" + dir / "sim" + "'\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t f = 0; f < valid.size(); ++f)
      test::write_file(dir / names[f], f == c.file ? c.bytes : valid[f]);
    test::expect_seed("arrays_extracted_values_fuzz", c.name, static_cast<char>(c.file) + c.bytes);
    try {
      extract_values_from_simulations(dir.path(), c.code);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      // A header's error may name its array ("sim.qxbin" for "sim.qxbin.txt").
      std::string named = dir / names[c.file];
      if (named.ends_with(".txt")) named.resize(named.size() - 4);
      EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
    }
    EXPECT_REFUSED_WITHIN(test::kMalformedReadBytes,
                          extract_values_from_simulations(dir.path(), c.code));
  }
  for (std::size_t f = 0; f < valid.size(); ++f) {
    test::write_file(dir / names[f], valid[f]);
    test::expect_seed("arrays_extracted_values_fuzz", std::string("valid ") + names[f],
                      static_cast<char>(f) + valid[f]);
  }
  // The valid files: the square covers cells (1..2, 1..2) in part, the
  // triangle the cells of its half of the grid; the far polygon none.
  extract_values_from_simulations(dir.path(), extract_depth);
  EXPECT_EQ(test::read_file(dir / "ExtractedValues.txt"), "  3.000\n  3.000\n    NaN\n");
}

}  // namespace
}  // namespace vorozo
