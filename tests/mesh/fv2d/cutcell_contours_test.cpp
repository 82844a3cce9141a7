// Cut-cell borders counted and shortened along contours: the walk's edge
// cases on hand-made contours, the zone-set passes, and random clockwise
// and counter-clockwise polygons against shapely's lengths of the cell
// sides inside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/console.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "mesh/borders.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/nodes.hpp"
#include "mesh/support/masked_mesh.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using Points = std::vector<std::pair<double, double>>;

std::shared_ptr<VECTOR> polyline(const Points& points, bool closed = true, bool used = true) {
  auto v = std::make_shared<VECTOR>();
  for (const auto& [x, y] : points) v->add_vertex_vector(std::make_shared<VERTEX>(x, y));
  if (closed) v->close_vector();
  v->used = used;
  return v;
}

Points reversed(Points p) {
  std::reverse(p.begin(), p.end());
  return p;
}

// Clockwise rectangle.
Points rectangle(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

// Frame inactive, every other cell active.
std::vector<std::string> framed(int nx, int ny) {
  std::vector<std::string> rows(static_cast<std::size_t>(ny), "." + std::string(nx - 2, '#') + ".");
  rows.front() = rows.back() = std::string(nx, '.');
  return rows;
}

struct Grid : test::MaskedMesh {
  explicit Grid(int nx = 10, int ny = 8, double dx = 1.0, double dy = 1.0, double ox = 0.0,
                double oy = 0.0)
      : MaskedMesh(framed(nx, ny), dx, dy, ox, oy) {
    mesh.count_borders_2d_fv();
    mesh.create_border_objects_2d_fv();
    mesh.create_borders_2d_fv();
  }
  // The border code of cell side (i, j, side) of its node.
  std::int32_t code(std::int32_t i, std::int32_t j, std::int32_t side) {
    return 4 * (mesh.node_at_ij_2d_fv(i, j) - 1) + side;
  }
  // The border (i, j, orientation) as the cut-cell passes see it: the first
  // member of a wrapped side; null without a node on either side.
  const BORDER_FV_2D* border(std::int32_t i, std::int32_t j, std::int32_t orientation) {
    const BORDER_FV_2D* b = nullptr;
    if (const std::int32_t k = mesh.node_at_ij_2d_fv(i, j); k >= 1) {
      b = orientation == 1 ? node(k).left_border() : node(k).down_border();
    } else if (const std::int32_t m = orientation == 1 ? mesh.node_at_ij_2d_fv(i - 1, j)
                                                       : mesh.node_at_ij_2d_fv(i, j - 1);
               m >= 1) {
      b = orientation == 1 ? node(m).right_border() : node(m).up_border();
    }
    if (const MULTIPLE_BORDER_2D_FV* multiple = as_multiple_border(const_cast<BORDER_FV_2D*>(b))) {
      b = multiple->member_borders(1);
    }
    return b;
  }
  bool shared_length(const BORDER_FV_2D& b) const {
    return b.open_length() == (b.orientation == 1 ? &mesh.dy : &mesh.dx);
  }
  std::vector<std::int32_t> codes() const {
    const auto v = mesh.cut_cell_indices.values();
    return {v.begin(), v.end()};
  }
};

std::unique_ptr<ZONES> zone_set(const std::vector<std::vector<std::shared_ptr<VECTOR>>>& zones) {
  auto set = std::make_unique<ZONES>();
  for (const auto& polylines : zones) {
    auto zone = std::make_shared<ZONE>();
    for (const auto& p : polylines) zone->vectors.add(p);
    set->zones.add(zone);
  }
  return set;
}

TEST(CutCellCount2DFV, PiecesOfGridLinesInsideContours) {
  struct Side {
    std::int32_t i, j, side;
  };
  struct Case {
    const char* name;
    std::vector<std::shared_ptr<VECTOR>> polylines;
    std::vector<Side> codes;  // in the order found
    int messages;
  };
  const auto inside_one_border = [] { return polyline(rectangle(4.2, 3.6, 4.7, 4.4)); };
  const Case cases[] = {
      {"unused", {polyline(rectangle(4.2, 3.6, 4.7, 4.4), true, false)}, {}, 0},
      // Both sides of the border hold a node: the upper node's lower side.
      {"strictly inside one border", {inside_one_border()}, {{5, 5, 3}}, 0},
      {"a second contour over the same border",
       {inside_one_border(), inside_one_border()},
       {{5, 5, 3}},
       0},
      // y = 4 is crossed at x = 4 and x = 5: its border is covered whole;
      // the vertical lines' pieces end on y = 4 and cover their borders of
      // row 4 in part.
      {"a border covered whole",
       {polyline({{3.75, 3.5}, {4.45, 4.9}, {4.55, 4.9}, {5.25, 3.5}})},
       {{5, 4, 1}, {6, 4, 1}},
       0},
      // y = 4 from the middle of column 3 to the line x = 3.
      {"far end on a vertical grid line",
       {polyline({{2.5, 3.6}, {2.5, 4.4}, {2.6, 4.4}, {3.4, 3.6}})},
       {{3, 5, 3}, {4, 4, 1}},
       0},
      // 5e-7 left of x = 3 counts right of it: column 4 only on y = 4.
      {"within 1e-6 left of a grid line",
       {polyline(rectangle(3.0 - 5e-7, 3.6, 3.5, 4.4))},
       {{4, 5, 3}, {4, 4, 1}, {4, 5, 1}},
       0},
      // An open zigzag crosses y = 4 three times: (2.8, 3.8) and (4.8)
      // alone; each vertical line once.
      {"odd crossings",
       {polyline({{2.3, 3.5}, {3.3, 4.5}, {4.3, 3.5}, {5.3, 4.5}}, false)},
       {{3, 5, 3}, {4, 5, 3}, {5, 5, 3}, {4, 5, 1}, {5, 4, 1}, {6, 5, 1}},
       1},
      // Outside the active cells: no node on either side.
      {"outside the nodes", {polyline(rectangle(0.2, 0.2, 0.7, 1.5))}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Grid g;
    g.mesh.nb_cut_borders = 7;  // the count adds to it
    g.mesh.cut_cell_indices.append_list_integer(-5);
    RecordingConsole recording;
    {
      ScopedConsole use(recording);
      std::vector<std::vector<std::shared_ptr<VECTOR>>> zones{{c.polylines.front()}};
      if (c.polylines.size() > 1) {
        zones.push_back({c.polylines.begin() + 1, c.polylines.end()});
      }
      g.mesh.evaluate_nbr_cutcell_borders_from_zones(*zone_set(zones));
    }
    std::vector<std::int32_t> expected;
    for (const Side& s : c.codes) expected.push_back(g.code(s.i, s.j, s.side));
    EXPECT_EQ(g.codes(), expected);
    EXPECT_EQ(g.mesh.nb_cut_borders, 7 + static_cast<int>(expected.size()));
    const std::string odd =
        "Nombre de segments d intersection horizontal impair sur un contour ferme\n";
    EXPECT_EQ(recording.transcript(), c.messages == 1 ? odd : "");
  }
}

TEST(CutCellCount2DFV, SharedBordersAreRecordedOnceFromEitherSide) {
  Grid g;
  // The border between nodes of (5, 4) and (5, 5), known by its upper
  // side: its lower one is not recorded again.
  g.mesh.cut_cell_indices.append_list_integer(g.code(5, 4, 4));
  auto contour = polyline(rectangle(4.2, 3.6, 4.7, 4.4));
  g.mesh.evaluate_nbr_cutcell_borders_from_vector(*contour);
  EXPECT_EQ(g.codes(), std::vector<std::int32_t>{g.code(5, 4, 4)});
  EXPECT_EQ(g.mesh.nb_cut_borders, 0);
  // Next to cells without nodes the side of the node holding it is
  // recorded: the frame below row 2, right of column 9.
  auto low = polyline(rectangle(4.2, 0.6, 4.7, 1.4));
  auto right = polyline(rectangle(8.6, 4.2, 9.4, 4.7));
  g.mesh.evaluate_nbr_cutcell_borders_from_vector(*low);
  g.mesh.evaluate_nbr_cutcell_borders_from_vector(*right);
  EXPECT_EQ(g.codes(),
            (std::vector<std::int32_t>{g.code(5, 4, 4), g.code(5, 2, 3), g.code(9, 5, 2)}));
  EXPECT_EQ(g.mesh.nb_cut_borders, 2);
  // An unused polyline adds nothing.
  auto other = polyline(rectangle(6.2, 3.6, 6.7, 4.4), true, false);
  g.mesh.evaluate_nbr_cutcell_borders_from_vector(*other);
  EXPECT_EQ(g.mesh.nb_cut_borders, 2);
}

TEST(CutCellLengths2DFV, ContoursShortenAndCloseBorders) {
  // Expected state of one border: its own open length, closed (length
  // unchanged), or untouched.
  enum class State { Length, Closed, Untouched };
  struct Expect {
    std::int32_t i, j, orientation;
    State state;
    double length;
  };
  struct Case {
    const char* name;
    Points contour;
    bool close_covered;  // from_vector; else from_intersections
    std::vector<Expect> borders;
  };
  const Points quarter = rectangle(4.25, 3.6, 4.5, 4.4);
  // On y = 4 from the middle of column 3 to the middle of column 6.
  const Points columns_3_to_6 = rectangle(2.5, 3.5, 5.5, 4.5);
  // On y = 4 from the line x = 3 to the middle of column 6.
  const Points from_a_line = {{2.6, 4.4}, {5.5, 4.4}, {5.5, 3.6}, {3.4, 3.6}};
  // y = 4 crossed at x = 4 and x = 5 exactly.
  const Points one_whole = {{3.75, 3.5}, {4.45, 4.9}, {4.55, 4.9}, {5.25, 3.5}};
  const Case cases[] = {
      {"clockwise quarter",
       quarter,
       true,
       {{5, 5, 2, State::Length, 0.75}, {4, 5, 2, State::Untouched, 0}}},
      {"counter-clockwise quarter", reversed(quarter), true, {{5, 5, 2, State::Length, 0.25}}},
      {"columns 3 to 6",
       columns_3_to_6,
       true,
       {{3, 5, 2, State::Length, 0.5},
        {4, 5, 2, State::Closed, 0},
        {5, 5, 2, State::Closed, 0},
        {6, 5, 2, State::Length, 0.5},
        {4, 4, 1, State::Length, 0.5},
        {4, 5, 1, State::Length, 0.5},
        {6, 5, 1, State::Length, 0.5},
        {7, 5, 1, State::Untouched, 0}}},
      {"columns 3 to 6 keeping covered borders open",
       columns_3_to_6,
       false,
       {{3, 5, 2, State::Length, 0.5},
        {4, 5, 2, State::Untouched, 0},
        {5, 5, 2, State::Untouched, 0},
        {6, 5, 2, State::Length, 0.5}}},
      {"a piece starting on a grid line",
       from_a_line,
       true,
       {{4, 5, 2, State::Closed, 0},
        {5, 5, 2, State::Closed, 0},
        {6, 5, 2, State::Length, 0.5},
        {4, 5, 1, State::Length, 0.6},
        {5, 4, 1, State::Length, 0.6},
        {5, 5, 1, State::Length, 0.6}}},
      {"one border covered whole", one_whole, true, {{5, 5, 2, State::Closed, 0}}},
      {"one border covered whole, kept open", one_whole, false, {{5, 5, 2, State::Untouched, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Grid g;
    auto contour = polyline(c.contour);
    if (c.close_covered) {
      g.mesh.update_length_borders_cutcell_from_vector(*contour);
    } else {
      g.mesh.update_length_borders_cutcell_from_intersections_vector(*contour);
    }
    for (const Expect& e : c.borders) {
      SCOPED_TRACE(testing::Message() << "border " << e.i << " " << e.j << " " << e.orientation);
      const BORDER_FV_2D* b = g.border(e.i, e.j, e.orientation);
      ASSERT_NE(b, nullptr);
      switch (e.state) {
        case State::Length:
          EXPECT_EQ(b->kind, 1);
          EXPECT_FALSE(g.shared_length(*b));
          EXPECT_NEAR(*b->open_length(), e.length, 1e-12);
          break;
        case State::Closed:
          EXPECT_EQ(b->kind, 15);
          EXPECT_TRUE(g.shared_length(*b));
          break;
        case State::Untouched:
          EXPECT_EQ(b->kind, 1);
          EXPECT_TRUE(g.shared_length(*b));
          break;
      }
    }
  }
}

TEST(CutCellLengths2DFV, UnusedAndDegenerateContours) {
  Grid g;
  auto unused = polyline(rectangle(4.25, 3.6, 4.5, 4.4), true, false);
  g.mesh.update_length_borders_cutcell_from_vector(*unused);
  g.mesh.update_length_borders_cutcell_from_intersections_vector(*unused);
  EXPECT_TRUE(g.shared_length(*g.border(5, 5, 2)));
  EXPECT_EQ(g.mesh.multiple_borders.count, 0);
  // A contour of no area is an obstacle, with a message.
  RecordingConsole recording;
  {
    ScopedConsole use(recording);
    // On a ray through the grid's origin: every link adds 0.
    auto line = polyline({{5.0, 3.75}, {6.0, 4.5}}, false);
    g.mesh.update_length_borders_cutcell_from_vector(*line);
  }
  EXPECT_NE(recording.transcript().find("Un contour dégénere en une ligne."), std::string::npos);
}

TEST(CutCellLengths2DFV, ZoneSetPassRunsOutlinesThenBuildings) {
  Grid g(10, 10);
  g.mesh.nb_cut_borders = 99;
  // Zone 1: an outline over y = 2 (its covered borders stay open), a
  // building over y = 3 (closed), an unused one over y = 4. Zone 2: an
  // unused first polyline over y = 6, then a building over y = 7.
  const auto row = [](double dy) { return polyline(rectangle(2.5, 1.5 + dy, 5.5, 2.5 + dy)); };
  auto unused_first = row(4.0);
  unused_first->used = false;
  auto unused_building = row(2.0);
  unused_building->used = false;
  auto zones = zone_set({{row(0.0), row(1.0), unused_building}, {unused_first, row(5.0)}});
  g.mesh.update_length_borders_cutcell_from_zones(*zones);
  EXPECT_EQ(g.border(4, 3, 2)->kind, 1);   // the outline's covered borders
  EXPECT_EQ(g.border(4, 4, 2)->kind, 15);  // the building's
  EXPECT_EQ(g.border(5, 4, 2)->kind, 15);
  EXPECT_TRUE(g.shared_length(*g.border(4, 5, 2)));  // unused
  EXPECT_EQ(g.border(4, 8, 2)->kind, 15);            // after an unused first
  EXPECT_NEAR(*g.border(3, 3, 2)->open_length(), 0.5, 1e-12);
  EXPECT_EQ(g.mesh.nb_cut_borders, g.mesh.multiple_borders.count);
  EXPECT_GT(g.mesh.multiple_borders.count, 0);
  // A zone without polylines is passed over.
  auto empty = zone_set({{}});
  g.mesh.update_length_borders_cutcell_from_zones(*empty);
}

// ---- Random polygons against shapely ---------------------------------------------

struct SideInside {
  double length = 0.0;
  int pieces = 0;
};
using SideKey = std::tuple<std::int32_t, std::int32_t, std::int32_t>;  // orientation, i, j

// A star-shaped polygon of 5 to 12 vertices around a random centre,
// counter-clockwise, inside cells 2 to n - 1.
Points random_polygon(std::mt19937& random, int nx, int ny, double dx, double dy, double ox,
                      double oy) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double rx = (1.0 + 4.0 * u(random)) * dx;
  const double ry = (1.0 + 4.0 * u(random)) * dy;
  const double cx = ox + 1.2 * dx + rx + u(random) * ((nx - 2.4) * dx - 2 * rx);
  const double cy = oy + 1.2 * dy + ry + u(random) * ((ny - 2.4) * dy - 2 * ry);
  const int n = 5 + static_cast<int>(u(random) * 8);
  // Gaps between angles below a half turn keep the polygon simple.
  Points p;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * std::numbers::pi * (k + 0.8 * u(random)) / n;
    const double r = 0.3 + 0.7 * u(random);
    p.emplace_back(cx + r * rx * std::cos(a), cy + r * ry * std::sin(a));
  }
  return p;
}

TEST(CutCellContours2DFV, RandomPolygonsAgainstShapely) {
  constexpr int nx = 24, ny = 20;
  constexpr double dx = 1.5, dy = 0.8, ox = 100.0, oy = -50.0;
  std::mt19937 random(2718);
  std::vector<Points> polygons;
  for (int k = 0; k < 60; ++k) polygons.push_back(random_polygon(random, nx, ny, dx, dy, ox, oy));

  test::TempDir dir;
  const std::string file = dir.path() + "/polygons.txt";
  {
    std::ostringstream out;
    out.precision(17);
    for (const Points& p : polygons) {
      for (const auto& [x, y] : p) out << x << " " << y << " ";
      out << "\n";
    }
    test::write_file(file, out.str());
  }
  const ProgramResult r =
      test::run_tool({test::python, std::string(VOROZO_TEST_DATA) + "/cutcell_borders_shapely.py",
                      file, std::to_string(nx), std::to_string(ny), std::to_string(dx),
                      std::to_string(dy), std::to_string(ox), std::to_string(oy)},
                     "python3-shapely");
  std::vector<std::map<SideKey, SideInside>> inside;
  {
    std::istringstream in(r.output);
    std::string word;
    while (in >> word) {
      if (word == "polygon") {
        inside.emplace_back();
        continue;
      }
      const std::int32_t o = std::stoi(word);
      std::int32_t i = 0, j = 0;
      SideInside s;
      in >> i >> j >> s.length >> s.pieces;
      inside.back()[{o, i, j}] = s;
    }
  }
  ASSERT_EQ(inside.size(), polygons.size()) << r.output;

  int partly = 0;
  for (std::size_t k = 0; k < polygons.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "polygon " << k);
    Grid count(nx, ny, dx, dy, ox, oy);
    Grid closing(nx, ny, dx, dy, ox, oy);
    Grid opening(nx, ny, dx, dy, ox, oy);
    auto cw = polyline(reversed(polygons[k]));
    auto ccw = polyline(polygons[k]);
    count.mesh.evaluate_nbr_cutcell_borders_from_zones(*zone_set({{cw}}));
    closing.mesh.update_length_borders_cutcell_from_vector(*cw);
    opening.mesh.update_length_borders_cutcell_from_intersections_vector(*cw);

    std::set<std::int32_t> expected_codes;
    for (const auto& [key, s] : inside[k]) {
      const auto [o, i, j] = key;
      const double full = o == 1 ? dy : dx;
      const bool whole = s.length > full - 1e-6;
      if (whole && s.pieces == 1) {
        // Covered whole: closed by the building pass, kept by the other.
        EXPECT_EQ(closing.border(i, j, o)->kind, 15) << o << " " << i << " " << j;
        EXPECT_TRUE(opening.shared_length(*opening.border(i, j, o)));
        continue;
      }
      // Partly covered, or whole by several pieces: the count records it.
      const std::int32_t k_up = count.mesh.node_at_ij_2d_fv(i, j);
      expected_codes.insert(
          k_up >= 1 ? count.code(i, j, o == 1 ? 1 : 3)
                    : count.code(o == 1 ? i - 1 : i, o == 1 ? j : j - 1, o == 1 ? 2 : 4));
      if (whole) continue;
      ++partly;
      for (Grid* g : {&closing, &opening}) {
        const BORDER_FV_2D* b = g->border(i, j, o);
        EXPECT_EQ(b->kind, 1);
        EXPECT_NEAR(*b->open_length(), full - s.length, 1e-8) << o << " " << i << " " << j;
      }
    }
    const std::vector<std::int32_t> found = count.codes();
    EXPECT_EQ(std::set<std::int32_t>(found.begin(), found.end()), expected_codes);
    EXPECT_EQ(found.size(), expected_codes.size());
    EXPECT_EQ(count.mesh.nb_cut_borders, static_cast<std::int32_t>(expected_codes.size()));
    // Borders the polygon does not reach keep the shared length.
    for (const auto& b : closing.mesh.borders) {
      const bool along_y = b->orientation == 1;
      const auto i =
          static_cast<std::int32_t>(along_y ? std::lround((b->position().x - ox) / dx) + 1
                                            : std::ceil((b->position().x - ox) / dx));
      const auto j =
          static_cast<std::int32_t>(along_y ? std::ceil((b->position().y - oy) / dy)
                                            : std::lround((b->position().y - oy) / dy) + 1);
      if (inside[k].contains({b->orientation, i, j})) continue;
      EXPECT_EQ(b->kind, 1);
      EXPECT_TRUE(closing.shared_length(*b)) << b->orientation << " " << i << " " << j;
    }

    // The same polygon counter-clockwise gives the covered lengths back.
    closing.mesh.update_length_borders_cutcell_from_vector(*ccw);
    for (const auto& [key, s] : inside[k]) {
      const auto [o, i, j] = key;
      const double full = o == 1 ? dy : dx;
      if (s.length > full - 1e-6) continue;
      EXPECT_NEAR(*closing.border(i, j, o)->open_length(), full, 1e-8) << o << " " << i << " " << j;
    }
  }
  EXPECT_GT(partly, 500);  // the polygons reach many borders
}

}  // namespace
}  // namespace vorozo
