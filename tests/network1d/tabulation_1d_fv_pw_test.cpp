// Sections and zones of influence from gridded topography: the tables of
// depth, area and width on hand-worked grounds and channels against their
// closed forms, the junction donors, the console pauses at the end of
// input, and the re-division of overlapping zones checked with shapely.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/process.hpp"
#include "geometry/tree_support.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "support/piped_input.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::Xyz;

// A network meshed from reaches held in memory (one zone of polylines).
struct TopoNetwork {
  NETWORK_1D_FV_PW net;
  explicit TopoNetwork(const std::vector<std::vector<Xyz>>& reaches) {
    net.model_kind = 1;
    net.impose_model_parameters();
    net.skeleton.add_new_zone_zones();
    for (const auto& r : reaches) test::add_reach(net.skeleton, 1, r);
    net.init_lists_mesh_1d_fv();
    net.mesher_1d_fv();
  }
  NODE_1D_FV& cell(std::int32_t k) { return *net.nodes.at(static_cast<std::size_t>(k - 1)); }
  // The cell of segment s of polyline v.
  NODE_1D_FV& cell_at(std::int32_t v, std::int32_t s) { return cell(number_at(v, s)); }
  std::int32_t number_at(std::int32_t v, std::int32_t s) {
    const SEGMENT_PTR* p = net.skeleton.zones(1)->vectors(v)->first();
    for (std::int32_t k = 1; k < s; ++k) p = p->next;
    return p->alt_index;
  }
  // The cells' polygons replaced by the given rectangles, one per listed
  // cell, the others without polygon.
  void rectangles(const std::vector<std::pair<std::int32_t, std::array<double, 4>>>& boxes) {
    net.zones_of_influence = std::make_unique<ZONES>();
    ZONE& zone = net.zones_of_influence->add_new_zone_zones("zone");
    for (NODE_1D_FV* c : net.nodes) c->influence_index = -9999;
    for (const auto& [k, b] : boxes) {
      VECTOR& v = zone.add_new_vector_zone();
      v.add_vertex_xyz_vector(b[0], b[1]);
      v.add_vertex_xyz_vector(b[2], b[1]);
      v.add_vertex_xyz_vector(b[2], b[3]);
      v.add_vertex_xyz_vector(b[0], b[3]);
      v.close_vector();
      cell(k).influence_index = zone.vectors.count();
    }
  }
};

// A grid file of nx x ny cells of size d from (x0, y0), value z(i, j).
std::string write_ground(const test::TempDir& dir, const std::string& name, std::int32_t nx,
                         std::int32_t ny, double d, double x0, double y0,
                         const std::function<float(std::int32_t, std::int32_t)>& z) {
  QUOR_REAL_2D a;
  HEADER_QUOR_GENERIC h;
  h.nbx = nx;
  h.nby = ny;
  h.dx = d;
  h.dy = d;
  h.origx = x0;
  h.origy = y0;
  a.init_real_2d(h);
  for (std::int32_t j = 1; j <= ny; ++j) {
    for (std::int32_t i = 1; i <= nx; ++i) a.value(i, j) = z(i, j);
  }
  const std::string path = dir / name;
  a.write_file_array(path);
  return path;
}

std::vector<std::array<double, 3>> rows_of(const TABULAR_VALUES& t) {
  std::vector<std::array<double, 3>> out;
  for (std::int32_t i = 1; i <= t.nb_rows; ++i)
    out.push_back({t.values(i, 1), t.values(i, 2), t.values(i, 3)});
  return out;
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string ring_text(const VECTOR& v) {
  std::vector<std::array<double, 2>> xy;
  v.get_xy_vector(xy);
  std::ostringstream out;
  out.precision(17);
  for (const auto& p : xy) out << p[0] << " " << p[1] << ";";
  return out.str();
}

constexpr const char* kNoRelationLine =
    "CAUTION: A tabrel of a node is not assigned in "
    "initialise_unk_topo_and_tabrel_from_topo_array\n";

// Four grid cells of 1 m2 at 10.0, 10.0625, 10.25 and 11.0 m under cell 1
// of length 1 m. Cell 2 covers a null cell and one at 7 m: one row only.
// Cell 3 has no polygon: it is reported, the pause going on at the end of
// input.
TEST(TopographySections, WorkedExampleAndThePhaseFourPause) {
  test::TempDir dir;
  TopoNetwork m({{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}});
  const std::vector<float> ground{10.0F, 10.0625F, -99999.0F, 10.25F, 11.0F, 7.0F};
  m.net.topography_files = {write_ground(dir, "topo.bin", 3, 2, 1.0, 0.0, 0.0, [&](auto i, auto j) {
    return ground[static_cast<std::size_t>(i - 1 + 3 * (j - 1))];
  })};
  m.net.number_of_topography_files = 1;
  m.rectangles({{1, {0.0, 0.0, 2.0, 2.0}}, {2, {2.0, 0.0, 3.0, 2.0}}});
  m.cell(1).length = 1.0;
  RecordingConsole screen;
  ScopedConsole scoped(screen);
  m.net.interpolate_tabrel_from_topo_array_1D_FV_pw();
  ASSERT_NE(m.cell(1).section_table, nullptr);
  EXPECT_EQ(rows_of(*m.cell(1).section_table),
            (std::vector<std::array<double, 3>>{{0, 0, 0}, {0.25, 0.4375, 2}, {1.0, 2.6875, 3}}));
  EXPECT_EQ(m.cell(1).unknowns()[0].previous_value, 10.0);
  ASSERT_NE(m.cell(2).section_table, nullptr);
  EXPECT_EQ(rows_of(*m.cell(2).section_table), (std::vector<std::array<double, 3>>{{0, 0, 0}}));
  EXPECT_EQ(m.cell(2).unknowns()[0].previous_value, 7.0);
  EXPECT_EQ(m.cell(3).section_table, nullptr);
  // Marked tabulated, it is refused where its section is first used.
  m.cell(3).section_type = kSectionTable;
  EXPECT_THROW(m.cell(3).compute_section_node_1d_fv(kLevelCurrent), ArgumentError);
  EXPECT_EQ(screen.transcript(), kNoRelationLine);
  EXPECT_EQ(screen.answer_requests(), 1u);
}

// Channels cut across x into ground at 10 m, cells of d, under a polygon
// [0, 8] x [-6, 6] of a cell 8 m long: a rectangular one 4 m wide and 2 m
// deep gives width 4 and area 4 h; a trapezoidal one (bottom 2 m, sides
// 1:1, 2 m deep) its closed forms b + 2h and (b + h) h within a cell.
TEST(TopographySections, ChannelsAgainstTheirClosedForms) {
  struct Case {
    const char* what;
    double d;
    std::function<float(double)> ground;  // of |y| at the cell centre
    std::function<double(double)> width;
    std::function<double(double)> area;
    double tolerance;  // in depth
  };
  const std::vector<Case> cases{
      {"rectangular", 0.5, [](double y) { return y < 2.0 ? 8.0F : 10.0F; },
       [](double) { return 4.0; }, [](double h) { return 4.0 * h; }, 0.0},
      {"trapezoidal", 0.125,
       [](double y) {
         const double rise = std::clamp(std::floor((y - 1.0) / 0.125) + 1.0, 0.0, 16.0);
         return static_cast<float>(8.0 + 0.125 * rise);
       },
       [](double h) { return 2.0 + 2.0 * h; }, [](double h) { return (2.0 + h) * h; }, 0.125},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    TopoNetwork m({{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}});
    const auto nx = static_cast<std::int32_t>(std::lround(8.0 / c.d));
    const auto ny = static_cast<std::int32_t>(std::lround(12.0 / c.d));
    m.net.topography_files = {
        write_ground(dir, "topo.bin", nx, ny, c.d, 0.0, -6.0,
                     [&](auto, auto j) { return c.ground(std::abs(-6.0 + (j - 0.5) * c.d)); })};
    m.net.number_of_topography_files = 1;
    m.rectangles({{1, {0.0, -6.0, 8.0, 6.0}}});
    m.cell(1).length = 8.0;
    RecordingConsole screen;
    ScopedConsole scoped(screen);
    m.net.interpolate_tabrel_from_topo_array_1D_FV_pw();
    ASSERT_NE(m.cell(1).section_table, nullptr) << c.what;
    EXPECT_EQ(m.cell(1).unknowns()[0].previous_value, 8.0) << c.what;
    const auto rows = rows_of(*m.cell(1).section_table);
    ASSERT_GE(rows.size(), 2u) << c.what;
    EXPECT_EQ(rows.front(), (std::array<double, 3>{0, 0, 0})) << c.what;
    // The last row, at the bank top again, holds the flat banks.
    ASSERT_EQ(rows[rows.size() - 2][0], rows.back()[0]) << c.what;
    for (std::size_t k = 1; k + 1 < rows.size(); ++k) {
      const auto& r = rows[k];
      const double h = r[0];
      // A grid cell wets at the first level above it: the table lies on
      // the closed forms at a depth at most one cell size below its own.
      EXPECT_GE(r[2], c.width(h - c.tolerance) - 1e-9) << c.what << " at depth " << h;
      EXPECT_LE(r[2], c.width(h) + 1e-9) << c.what << " at depth " << h;
      EXPECT_GE(r[1], c.area(h - c.tolerance) - 1e-9) << c.what << " at depth " << h;
      EXPECT_LE(r[1], c.area(h) + 1e-9) << c.what << " at depth " << h;
    }
    EXPECT_NEAR(rows.back()[0], 2.0, 1e-6) << c.what;  // the bank top
  }
}

// Two reaches meeting at (30, 0): the cells at the junction have no
// polygon (their junction borders carry no cross line) and take a
// neighbour's table and bed: the last cell of the first reach its upstream
// neighbour's, the first cell of the second, whose upstream side is the
// junction, its downstream neighbour's.
TEST(TopographySections, JunctionCellsTakeANeighboursRelation) {
  test::TempDir dir;
  TopoNetwork m({{{0, 0, 3}, {10, 0, 3}, {20, 0, 3}, {30, 0, 3}},
                 {{30, 0, 3}, {40, 0, 3}, {50, 0, 3}, {60, 0, 3}}});
  m.net.cross_line_length = 5.0;
  m.net.check_boundary_conditions_1d_fv();
  m.net.build_zones_of_influence_1d_fv();
  // Ground sloping along x, 1 m cells: each cell its own table and bed.
  m.net.topography_files = {
      write_ground(dir, "topo.bin", 70, 20, 1.0, -5.0, -10.0, [](auto i, auto j) {
        return static_cast<float>(10.0 - 0.1 * i + 0.5 * std::abs(j - 10.5));
      })};
  m.net.number_of_topography_files = 1;
  NODE_1D_FV& last_of_first = m.cell_at(1, 3);
  NODE_1D_FV& first_of_second = m.cell_at(2, 1);
  ASSERT_EQ(last_of_first.influence_index, -9999);
  ASSERT_EQ(first_of_second.influence_index, -9999);
  RecordingConsole screen;
  ScopedConsole scoped(screen);
  m.net.interpolate_tabrel_from_topo_array_1D_FV_pw();
  EXPECT_EQ(screen.transcript(), "");
  for (auto [n, donor] : {std::pair{&last_of_first, &m.cell_at(1, 2)},
                          std::pair{&first_of_second, &m.cell_at(2, 2)}}) {
    ASSERT_NE(n->section_table, nullptr);
    ASSERT_NE(donor->section_table, nullptr);
    EXPECT_NE(n->section_table, donor->section_table);  // a copy
    EXPECT_EQ(rows_of(*n->section_table), rows_of(*donor->section_table));
    EXPECT_EQ(n->unknowns()[0].previous_value, donor->unknowns()[0].previous_value);
  }
  EXPECT_NE(m.cell_at(1, 2).unknowns()[0].previous_value,
            m.cell_at(2, 2).unknowns()[0].previous_value);
}

// A reach of two cells between two junctions: neither of its cells has a
// neighbour with a table (two messages of successive junctions, then the
// two cells without table); a junction cell with a table of its own keeps
// it, with its message, but takes the neighbour's bed.
TEST(TopographySections, SuccessiveJunctionsAndAJunctionCellWithItsOwnTable) {
  test::TempDir dir;
  TopoNetwork m({{{0, 0, 3}, {10, 0, 3}, {20, 0, 3}, {30, 0, 3}},
                 {{30, 0, 3}, {35, 0, 3}, {40, 0, 3}},
                 {{40, 0, 3}, {50, 0, 3}, {60, 0, 3}, {70, 0, 3}}});
  m.net.cross_line_length = 5.0;
  m.net.check_boundary_conditions_1d_fv();
  m.net.build_zones_of_influence_1d_fv();
  m.net.topography_files = {
      write_ground(dir, "topo.bin", 80, 20, 1.0, -5.0, -10.0, [](auto i, auto j) {
        return static_cast<float>(10.0 - 0.1 * i + 0.5 * std::abs(j - 10.5));
      })};
  m.net.number_of_topography_files = 1;
  NODE_1D_FV& own = m.cell_at(1, 3);
  TABULAR_VALUES& table = m.net.new_section_table_1d_fv();
  table.allocate_tabular_values(1, 3);
  own.section_table = &table;
  RecordingConsole screen;
  ScopedConsole scoped(screen);
  m.net.interpolate_tabrel_from_topo_array_1D_FV_pw();
  const std::string& t = screen.transcript();
  EXPECT_EQ(count_of(t,
                     "CAUTION: deux jonctions successives, ce qui ne permet pas de transfert "
                     "de relation tabulée => discretise plus\n"),
            2u);
  EXPECT_EQ(count_of(t,
                     "CAUTION: un noeud jonction a sa relation tabulee deja construite dans "
                     "initialise_unk_topo_and_tabrel_from_topo_array\n"),
            1u);
  EXPECT_EQ(count_of(t, kNoRelationLine), 2u);
  EXPECT_EQ(screen.answer_requests(), 5u);
  EXPECT_EQ(own.section_table, &table);
  EXPECT_EQ(own.unknowns()[0].previous_value, m.cell_at(1, 2).unknowns()[0].previous_value);
  EXPECT_EQ(m.cell_at(2, 1).section_table, nullptr);
  EXPECT_EQ(m.cell_at(2, 2).section_table, nullptr);
}

// Cell 1's polygon [1, 3] x [0, 2] starts in both files (ground 10 in the
// first, 11 in the second): its table mixes the pairs of both. Cells 2 and
// 3 claim polygon 2: the first in cell order gets it, the other none. A
// third polygon no cell claims, two squares joined by a line of no area,
// covers two patches: the message, no pause, and its pairs go nowhere.
TEST(TopographySections, PairsOfTwoFilesSharedAndUnclaimedPolygons) {
  test::TempDir dir;
  TopoNetwork m({{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}});
  m.net.topography_files = {
      write_ground(dir, "a.bin", 3, 2, 1.0, 0.0, 0.0, [](auto, auto) { return 10.0F; }),
      write_ground(dir, "b.bin", 3, 2, 1.0, 1.0, 0.0, [](auto, auto) { return 11.0F; })};
  m.net.number_of_topography_files = 2;
  m.rectangles({{1, {1.0, 0.0, 3.0, 2.0}}, {2, {0.0, 0.0, 1.0, 2.0}}});
  m.cell(3).influence_index = 2;
  VECTOR& spike = m.net.zones_of_influence->zones(1)->add_new_vector_zone();
  for (const auto& [x, y] : std::vector<std::array<double, 2>>{{0, 0},
                                                               {1, 0},
                                                               {1, 0.25},
                                                               {2, 0.25},
                                                               {2, 0},
                                                               {3, 0},
                                                               {3, 1},
                                                               {2, 1},
                                                               {2, 0.25},
                                                               {1, 0.25},
                                                               {1, 1},
                                                               {0, 1}}) {
    spike.add_vertex_xyz_vector(x, y);
  }
  spike.close_vector();
  for (std::int32_t k = 1; k <= 3; ++k) m.cell(k).length = 1.0;
  RecordingConsole screen;
  ScopedConsole scoped(screen);
  m.net.interpolate_tabrel_from_topo_array_1D_FV_pw();
  ASSERT_NE(m.cell(1).section_table, nullptr);
  EXPECT_EQ(rows_of(*m.cell(1).section_table),
            (std::vector<std::array<double, 3>>{{0, 0, 0}, {1, 4, 4}, {1, 4, 7}}));
  ASSERT_NE(m.cell(2).section_table, nullptr);
  EXPECT_EQ(rows_of(*m.cell(2).section_table),
            (std::vector<std::array<double, 3>>{{0, 0, 0}, {0, 0, 1}}));
  EXPECT_EQ(m.cell(3).section_table, nullptr);
  EXPECT_EQ(screen.transcript(), std::string("Attention: plusieurs patch dans "
                                             "interpolate_tabrel_from_topo_array_1D_FV_pw\n") +
                                     kNoRelationLine);
  EXPECT_EQ(screen.answer_requests(), 1u);
}

// The pauses on the standard console: at the end of standard input, or
// with it closed, each message is written and the run goes on.
TEST(TopographySections, PausesGoOnAtTheEndOfStandardInput) {
  for (const bool closed : {false, true}) {
    TopoNetwork m({{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}});
    StdConsole standard;
    ScopedConsole scoped(standard);
    test::NullInput input;
    if (closed) input.close_input();
    testing::internal::CaptureStdout();
    m.net.interpolate_tabrel_from_topo_array_1D_FV_pw();
    standard.flush();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count_of(out, kNoRelationLine), 3u) << (closed ? "closed" : "at its end");
  }
}

// Topography files the readers refuse: the library's error naming the
// file, and no cell or polygon changed.
TEST(TopographyInputs, MalformedFilesAreRefusedNamingThem) {
  const std::string header =
      "NbX : 4\nNbY : 4\nOrigX : 0\nOrigY : 0\ndX : 1\ndY : 1\nTypeEnregistrement : 1\n"
      "TranslX : 0\nTranslY : 0\n";
  const std::string values(4 * 16, '\0');
  struct Case {
    const char* what;
    std::optional<std::string> header;  // none: no header file
    std::optional<std::string> data;    // none: no data file
  };
  const auto with = [&header](const std::string& from, const std::string& to) {
    std::string h = header;
    h.replace(h.find(from), from.size(), to);
    return h;
  };
  const std::vector<Case> cases{
      {"no file at all", std::nullopt, std::nullopt},
      {"a header without its data", header, std::nullopt},
      {"data short of the header's cells", header, values.substr(0, 4 * 15)},
      {"a count that is no number", with("NbX : 4", "NbX : four"), values},
      {"a negative count", with("NbY : 4", "NbY : -4"), values},
      {"a cell size of zero", with("dX : 1", "dX : 0"), values},
      {"a cell size that is no number", with("dY : 1", "dY : nan"), values},
      {"a header cut short", header.substr(0, header.find("dX")), values},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const std::string file = dir / "topo.bin";
    if (c.header) test::write_file(file + ".txt", *c.header);
    if (c.data) test::write_file(file, *c.data);
    TopoNetwork m({{{0, 0, 0}, {2, 0, 0}, {4, 0, 0}}});
    m.rectangles({{1, {0.5, 0.5, 2.5, 2.5}}, {2, {1.5, 1.5, 3.5, 3.5}}});
    m.net.topography_files = {file};
    m.net.number_of_topography_files = 1;
    RecordingConsole screen;
    ScopedConsole scoped(screen);
    const ZONE& polygons = *m.net.zones_of_influence->zones(1);
    const std::string before = ring_text(*polygons.vectors(1)) + ring_text(*polygons.vectors(2));
    const auto refused = [&](const char* operation, const std::function<void()>& run) {
      try {
        run();
        ADD_FAILURE() << c.what << ", " << operation << ": no error";
      } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(file), std::string::npos)
            << c.what << ", " << operation << ": " << e.what();
      }
    };
    refused("tables", [&] { m.net.interpolate_tabrel_from_topo_array_1D_FV_pw(); });
    refused("re-division", [&] { m.net.update_onlytwo_zones_of_influence_1D_FV(1, 2, file); });
    refused("walk", [&] { m.net.update_zones_of_influence_1d_fv(1, m.net.topography_files); });
    for (const NODE_1D_FV* cell : m.net.nodes) EXPECT_EQ(cell->section_table, nullptr) << c.what;
    EXPECT_EQ(ring_text(*polygons.vectors(1)) + ring_text(*polygons.vectors(2)), before) << c.what;
  }
}

// Windows of the re-division, whose first cell starts on a cell edge that
// rounding puts a hair before it: every cell of the window is the whole
// grid's.
TEST(TopographyInputs, WindowsHoldTheCellsOfTheWholeGrid) {
  struct Case {
    double x0, y0, d;
  };
  for (const Case& c :
       std::vector<Case>{{1.0, -88.0, 0.50000006}, {12345.67, 54321.09, 0.1}, {0.0, 0.0, 1.0}}) {
    test::TempDir dir;
    const std::string file = write_ground(dir, "topo.bin", 12, 12, c.d, c.x0, c.y0,
                                          [](auto i, auto j) { return float(100 * i + j); });
    QUOR_REAL_2D whole;
    whole.read_file_array(file);
    for (std::int32_t i1 = 1; i1 <= 8; ++i1) {
      for (std::int32_t j1 = 1; j1 <= 8; ++j1) {
        HEADER_QUOR_ARRAY window = whole.get_header_array();
        window.origx = (i1 - 1) * whole.dx + whole.origx;
        window.origy = (j1 - 1) * whole.dy + whole.origy;
        window.nbx = 3;
        window.nby = 4;
        QUOR_REAL_2D part;
        part.read_file_array(file, &window);
        ASSERT_EQ(part.origx, window.origx);
        ASSERT_EQ(part.origy, window.origy);
        for (std::int32_t j = 1; j <= 4; ++j) {
          for (std::int32_t i = 1; i <= 3; ++i) {
            ASSERT_EQ(part.value(i, j), whole.value(i + i1 - 1, j + j1 - 1))
                << "origin " << c.x0 << ", " << c.y0 << " cells of " << c.d << ", window at " << i1
                << ", " << j1;
          }
        }
      }
    }
  }
}

// ---- Re-division of overlapping zones ---------------------------------------------

// A reach turning right at (20, 0) with long cross lines: the polygons of
// its first and last cells overlap on the inside of the bend. After the re-division
// they do not (shapely), and each grid cell that lay in both, with ground,
// belongs to the cell whose segment is nearer (well apart from a tie),
// equal distances to the second.
TEST(TopographyZones, SharpBendIsRedividedWithoutOverlap) {
  test::TempDir dir;
  TopoNetwork m({{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {20, -10, 0}, {20, -20, 0}}});
  m.net.cross_line_length = 15.0;
  m.net.check_boundary_conditions_1d_fv();
  m.net.build_zones_of_influence_1d_fv();
  const double d = 0.5;
  const std::string topo =
      write_ground(dir, "topo.bin", 100, 100, d, -10.0, -40.0, [](auto, auto) { return 1.0F; });
  NODE_1D_FV& a = m.cell_at(1, 1);
  NODE_1D_FV& b = m.cell_at(1, 4);
  const std::int32_t i = std::min(a.influence_index, b.influence_index);
  const std::int32_t j = std::max(a.influence_index, b.influence_index);
  const NODE_1D_FV& ci = a.influence_index == i ? a : b;
  const NODE_1D_FV& cj = a.influence_index == i ? b : a;
  ZONE& polygons = *m.net.zones_of_influence->zones(1);
  const std::string old_i = ring_text(*polygons.vectors(i));
  const std::string old_j = ring_text(*polygons.vectors(j));
  RecordingConsole screen;
  ScopedConsole scoped(screen);
  m.net.update_onlytwo_zones_of_influence_1D_FV(i, j, topo);
  const std::string new_i = ring_text(*polygons.vectors(i));
  const std::string new_j = ring_text(*polygons.vectors(j));
  ASSERT_NE(new_i, old_i);
  const auto seg = [](const NODE_1D_FV& c) {
    std::ostringstream out;
    out << c.upstream_border->position.x << " " << c.upstream_border->position.y << " "
        << c.downstream_border->position.x << " " << c.downstream_border->position.y;
    return out.str();
  };
  const std::string script = R"(
import sys
from shapely.geometry import Polygon, Point, LineString
def points(t):
    return [tuple(map(float, p.split())) for p in t.split(';') if p.strip()]
class EvenOdd:
    # The old polygons cross themselves at the bend: inside by the even-odd
    # rule, as the cells under them are taken.
    def __init__(self, t):
        self.p = points(t)
    def contains(self, q):
        x, y, inside, n = q.x, q.y, False, len(self.p)
        for k in range(n):
            (x1, y1), (x2, y2) = self.p[k], self.p[(k + 1) % n]
            if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
                inside = not inside
        return inside
oi, oj = EvenOdd(sys.argv[1]), EvenOdd(sys.argv[2])
ni, nj = Polygon(points(sys.argv[3])), Polygon(points(sys.argv[4]))
assert ni.is_valid and nj.is_valid
si = LineString([tuple(map(float, sys.argv[5].split()[0:2])), tuple(map(float, sys.argv[5].split()[2:4]))])
sj = LineString([tuple(map(float, sys.argv[6].split()[0:2])), tuple(map(float, sys.argv[6].split()[2:4]))])
d = float(sys.argv[7])
assert ni.intersection(nj).area < 1e-9, 'overlap left: %g' % ni.intersection(nj).area
checked = ties = 0
for a in range(100):
    for b in range(100):
        p = Point(-10.0 + (a + 0.5) * d, -40.0 + (b + 0.5) * d)
        if not (oi.contains(p) and oj.contains(p)):
            continue
        di, dj = si.distance(p), sj.distance(p)
        if abs(di - dj) < 1e-12:
            assert nj.contains(p), 'tie at %s not in j' % p
            ties += 1
        elif abs(di - dj) > 2 * d:
            want, other = (ni, nj) if di < dj else (nj, ni)
            assert want.contains(p) and not other.contains(p), 'cell at %s' % p
            checked += 1
assert checked > 20 and ties > 0, (checked, ties)
print(checked, ties)
)";
  test::run_tool(
      {test::python, "-c", script, old_i, old_j, new_i, new_j, seg(ci), seg(cj), std::to_string(d)},
      "python3-shapely");
  // Pairs that share no ground change nothing.
  const std::string empty = write_ground(dir, "none.bin", 100, 100, d, -10.0, -40.0,
                                         [](auto, auto) { return -99999.0F; });
  m.net.update_onlytwo_zones_of_influence_1D_FV(i, j, empty);
  EXPECT_EQ(ring_text(*polygons.vectors(i)), new_i);
}

// The walk over the pairs: with no file, each crossing pair writes its
// message and pauses, at the end of input going on; with the file, no
// two polygons overlap afterwards.
TEST(TopographyZones, WalkOverThePairs) {
  test::TempDir dir;
  TopoNetwork m({{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {20, -10, 0}, {20, -20, 0}}});
  m.net.cross_line_length = 15.0;
  m.net.check_boundary_conditions_1d_fv();
  m.net.build_zones_of_influence_1d_fv();
  RecordingConsole screen;
  ScopedConsole scoped(screen);
  m.net.update_zones_of_influence_1d_fv(0, {});
  EXPECT_NE(screen.transcript().find(
                "ATTENTION: no relevant topofile in update_zones_of_influence_nodes_1D_FV_pw\n"),
            std::string::npos);
  EXPECT_EQ(screen.answer_requests(), count_of(screen.transcript(), "ATTENTION"));
  const std::string topo =
      write_ground(dir, "topo.bin", 100, 100, 0.5, -10.0, -40.0, [](auto, auto) { return 1.0F; });
  const std::vector<std::string> files{topo, "  " + topo + "  "};
  screen.clear();
  m.net.update_zones_of_influence_1d_fv(2, files);  // both hold ground: several
  EXPECT_NE(screen.transcript().find("ATTENTION: more than one relevant topofile"),
            std::string::npos);
  m.net.update_zones_of_influence_1d_fv(1, files);
  std::string rings;
  for (std::int32_t k = 1; k <= m.net.zones_of_influence->zones(1)->vectors.count(); ++k) {
    rings += ring_text(*m.net.zones_of_influence->zones(1)->vectors(k)) + "|";
  }
  const std::string script = R"(
import sys, itertools
from shapely.geometry import Polygon
rings = [Polygon([tuple(map(float, p.split())) for p in r.split(';') if p.strip()])
         for r in sys.argv[1].split('|') if r.strip()]
worst = max(a.intersection(b).area for a, b in itertools.combinations(rings, 2))
assert worst < 1e-9, worst
)";
  test::run_tool({test::python, "-c", script, rings}, "python3-shapely");
}

}  // namespace
}  // namespace vorozo

namespace vorozo {
namespace {

struct Box2 {
  double x_min = 1e300, y_min = 1e300, x_max = -1e300, y_max = -1e300;
  bool operator==(const Box2&) const = default;
};

Box2 box_of(const VECTOR& v) {
  std::vector<std::array<double, 2>> xy;
  v.get_xy_vector(xy);
  Box2 b;
  for (const auto& p : xy) {
    b.x_min = std::min(b.x_min, p[0]);
    b.y_min = std::min(b.y_min, p[1]);
    b.x_max = std::max(b.x_max, p[0]);
    b.y_max = std::max(b.y_max, p[1]);
  }
  return b;
}

// Two parallel reaches 3 m apart over flat ground of 0.5 m cells. Polygon
// i belongs to the cell of segment (10, 3)-(20, 3), polygon j to that of
// (10, 0)-(20, 0). What a re-division does when it cannot give each
// polygon one outline: a band through j splits it (the message, a pause,
// its first outline kept); a polygon no cell claims, or one whose front
// reaches none of its cells, keeps its ring with a log line.
TEST(TopographyZones, RedivisionsThatCannotGiveOneOutlineEach) {
  struct Case {
    const char* what;
    std::array<double, 4> i;
    std::array<double, 4> j;
    bool j_unclaimed;
    std::optional<Box2> new_i;  // none: kept
    std::optional<Box2> new_j;
    std::string transcript;
    std::size_t pauses;
  };
  const std::vector<Case> cases{
      {"a band through j",
       {10, 2.5, 20, 3.5},
       {10, -5, 20, 5},
       false,
       Box2{10, 2.5, 20, 3.5},
       Box2{10, -5, 20, 2.5},
       "ATTENTION: plusieurs zones dans update_onlytwo_zones_of_influence_1D_FV\n",
       1},
      {"no cell claims j",
       {10, 2.5, 20, 3.5},
       {10, -5, 20, 5},
       true,
       std::nullopt,
       std::nullopt,
       " update_onlytwo_zones_of_influence_1D_FV: polygon 2 has no cell with its borders; both "
       "polygons are kept\n",
       0},
      {"i away from its segment",
       {12, -2, 18, 2},
       {10, -5, 20, 5},
       false,
       std::nullopt,
       Box2{10, -5, 20, 5},
       " update_onlytwo_zones_of_influence_1D_FV: polygon 1 keeps no grid cell holding "
       "topography; it is kept as it was\n",
       0},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    TopoNetwork m({{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}},
                   {{0, 3, 0}, {10, 3, 0}, {20, 3, 0}, {30, 3, 0}}});
    m.net.verbose = true;
    const std::string topo =
        write_ground(dir, "topo.bin", 60, 40, 0.5, 0.0, -10.0, [](auto, auto) { return 1.0F; });
    const std::int32_t cell_i = m.number_at(2, 2);
    const std::int32_t cell_j = m.number_at(1, 2);
    ASSERT_EQ(m.cell_at(2, 2).upstream_border->position.y, 3.0);
    m.rectangles({{cell_i, c.i}, {cell_j, c.j}});
    if (c.j_unclaimed) m.cell(cell_j).influence_index = -9999;
    const ZONE& polygons = *m.net.zones_of_influence->zones(1);
    const std::string old_i = ring_text(*polygons.vectors(1));
    const std::string old_j = ring_text(*polygons.vectors(2));
    RecordingConsole screen;
    ScopedConsole scoped(screen);
    m.net.update_onlytwo_zones_of_influence_1D_FV(1, 2, topo);
    EXPECT_EQ(screen.transcript(), c.transcript) << c.what;
    EXPECT_EQ(screen.answer_requests(), c.pauses) << c.what;
    for (const auto& [k, old, want] :
         {std::tuple{1, &old_i, &c.new_i}, std::tuple{2, &old_j, &c.new_j}}) {
      const VECTOR& ring = *polygons.vectors(k);
      if (*want) {
        EXPECT_EQ(box_of(ring), **want) << c.what << ", polygon " << k;
        EXPECT_TRUE(ring.closed()) << c.what;
      } else {
        EXPECT_EQ(ring_text(ring), *old) << c.what << ", polygon " << k;
      }
    }
  }
}

// The walk: of two files under polygon i, the one holding ground is taken
// without a message, as if it were the only file; polygons nested without
// crossing are left alone.
TEST(TopographyZones, WalkTakesTheFileWithGroundAndLeavesNestedPolygons) {
  test::TempDir dir;
  const std::string topo =
      write_ground(dir, "topo.bin", 100, 100, 0.5, -10.0, -40.0, [](auto, auto) { return 1.0F; });
  const std::string none = write_ground(dir, "none.bin", 100, 100, 0.5, -10.0, -40.0,
                                        [](auto, auto) { return -99999.0F; });
  const auto rings_after = [](const std::vector<std::string>& files, std::string& transcript) {
    TopoNetwork m({{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {20, -10, 0}, {20, -20, 0}}});
    m.net.cross_line_length = 15.0;
    m.net.check_boundary_conditions_1d_fv();
    m.net.build_zones_of_influence_1d_fv();
    RecordingConsole screen;
    ScopedConsole scoped(screen);
    m.net.update_zones_of_influence_1d_fv(static_cast<std::int32_t>(files.size()), files);
    transcript = screen.transcript();
    std::string rings;
    for (std::int32_t k = 1; k <= m.net.zones_of_influence->zones(1)->vectors.count(); ++k) {
      rings += ring_text(*m.net.zones_of_influence->zones(1)->vectors(k)) + "|";
    }
    return rings;
  };
  std::string alone_transcript;
  std::string both_transcript;
  const std::string alone = rings_after({topo}, alone_transcript);
  EXPECT_EQ(rings_after({none, topo}, both_transcript), alone);
  EXPECT_EQ(both_transcript, alone_transcript);
  EXPECT_EQ(both_transcript.find("topofile"), std::string::npos);

  TopoNetwork nested({{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}});
  nested.rectangles({{1, {0, -5, 30, 5}}, {2, {5, -1, 10, 1}}});
  const std::string before = ring_text(*nested.net.zones_of_influence->zones(1)->vectors(1)) +
                             ring_text(*nested.net.zones_of_influence->zones(1)->vectors(2));
  RecordingConsole screen;
  ScopedConsole scoped(screen);
  nested.net.update_zones_of_influence_1d_fv(1, std::vector<std::string>{topo});
  EXPECT_EQ(ring_text(*nested.net.zones_of_influence->zones(1)->vectors(1)) +
                ring_text(*nested.net.zones_of_influence->zones(1)->vectors(2)),
            before);
  EXPECT_EQ(screen.transcript(), "");
}

}  // namespace
}  // namespace vorozo
