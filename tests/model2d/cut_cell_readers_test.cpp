// The cut-cell readers: the storage porosity from "cutcell.vec", the held
// polygons or the cut-cell array; the border passes each source feeds; the
// scaling of the cut nodes' member lengths only with "Limitation
// conveyance porosity"; and the file readers' errors for broken inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"
#include "model2d/support/gridded_support.hpp"

namespace vorozo::test {
namespace {

using Ring = std::vector<std::pair<double, double>>;

std::shared_ptr<VECTOR> ring_of(const Ring& points) {
  auto v = std::make_shared<VECTOR>();
  for (const auto& [x, y] : points) v->add_vertex_xyz_vector(x, y);
  v->close_vector();
  return v;
}

Ring rectangle(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// One zone per entry, its polygons in order (an outline, then holes).
std::unique_ptr<ZONES> polygon_set(const std::vector<std::vector<Ring>>& zones) {
  auto set = std::make_unique<ZONES>();
  for (const auto& rings : zones) {
    auto zone = std::make_shared<ZONE>();
    for (const Ring& r : rings) zone->vectors.add_to_list_of_vector(ring_of(r));
    set->zones.add_to_list_of_zone(zone);
  }
  return set;
}

// The model of the reader tests: 6 x 5 cells of 2 m from the origin, the
// inner 4 x 3 active, its world frame moved by (1000, 2000), its input
// folder the stem's.
struct CutCellModel : GridModel {
  CutCellModel() : GridModel(6, 5, 2.0, 2.0) {
    model.translation.x = 1000.0;
    model.translation.y = 2000.0;
    model.input_directory = dir.path();
  }
  std::string polygons_file() const { return dir / "cutcell.vec"; }
  // Polygons given in the mesh's frame, written in the world's.
  void write_polygons(const std::vector<std::vector<Ring>>& zones) const {
    polygon_set(zones)->write_zones(polygons_file(), 1000.0, 2000.0);
  }
};

// A fine array under stem + extension whose own frame differs from the
// mesh's: origin (10, 5) with translation (990, 1995) is the mesh's origin.
void write_fine(const std::string& name, std::int32_t n, std::int32_t m, double d,
                const std::function<float(int, int)>& f) {
  auto a = real_grid(n, m, d, d, 10.0, 5.0, f);
  a->translx = 990.0;
  a->transly = 1995.0;
  a->write_file_array(name);
}

TEST(CutCellReaders2DFV, StoragePorosityFromItsSource) {
  struct Row {
    const char* what;
    std::function<void(CutCellModel&)> inputs;
    // Each cell's open area, row j = 1 first.
    std::vector<std::vector<float>> areas;
  };
  const std::vector<Row> rows = {
      {"the file's polygons, an outline with a hole, though polygons are held",
       [](CutCellModel& c) {
         c.write_polygons({{rectangle(3, 2, 7, 6), rectangle(4, 4, 6, 6)}});
         c.model.cut_cell_zones = polygon_set({{rectangle(0, 0, 12, 10)}});
       },
       {{0, 0, 0, 0, 0, 0},
        {0, 2, 4, 2, 0, 0},
        {0, 2, 0, 2, 0, 0},
        {0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0}}},
      {"the held polygons without a file",
       [](CutCellModel& c) { c.model.cut_cell_zones = polygon_set({{rectangle(1, 8, 4, 10)}}); },
       {{0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0},
        {2, 4, 0, 0, 0, 0}}},
      {"the cut-cell array (beds above the threshold blocked)",
       [](CutCellModel& c) {
         c.model.cutcell_node_method = 2;
         c.model.aggregation_threshold_1 = 1.0;
         // 1 m cells: blocked left of x = 3 and above y = 8.
         write_fine(c.model.simulation_stem + ".top", 12, 10, 1.0,
                    [](int i, int j) { return i <= 3 || j >= 9 ? 5.0F : 0.0F; });
       },
       {{0, 2, 4, 4, 4, 4},
        {0, 2, 4, 4, 4, 4},
        {0, 2, 4, 4, 4, 4},
        {0, 2, 4, 4, 4, 4},
        {0, 0, 0, 0, 0, 0}}},
      {"the cut-cell array (beds at 0 blocked), finer and narrower than the grid",
       [](CutCellModel& c) {
         c.model.cutcell_node_method = 3;
         // 0.5 m cells up to x = 10: blocked left of x = 2.5.
         write_fine(c.model.simulation_stem + ".top", 20, 20, 0.5,
                    [](int i, int) { return i <= 5 ? 0.0F : 3.0F; });
       },
       {{0, 3, 4, 4, 4, 0},
        {0, 3, 4, 4, 4, 0},
        {0, 3, 4, 4, 4, 0},
        {0, 3, 4, 4, 4, 0},
        {0, 3, 4, 4, 4, 0}}},
      {"the cut-cell array (dry depths blocked)",
       [](CutCellModel& c) {
         c.model.cutcell_node_method = 1;
         write_fine(c.model.simulation_stem + ".hbin", 12, 10, 1.0,
                    [](int, int j) { return j == 1 ? 0.0F : 0.5F; });
       },
       {{2, 2, 2, 2, 2, 2},
        {4, 4, 4, 4, 4, 4},
        {4, 4, 4, 4, 4, 4},
        {4, 4, 4, 4, 4, 4},
        {4, 4, 4, 4, 4, 4}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CutCellModel c;
    row.inputs(c);
    std::unique_ptr<QUOR_REAL_2D> kept;
    if (c.model.cutcell_node_method != 0) {
      kept = c.model.read_topography_2d_fv();
      ASSERT_NE(c.model.cut_cell_array, nullptr);
    }

    const std::unique_ptr<QUOR_REAL_2D> areas = c.model.read_cutcells_2d_fv();

    ASSERT_NE(areas, nullptr);
    ASSERT_EQ(areas->nbx, 6);
    ASSERT_EQ(areas->nby, 5);
    EXPECT_EQ(areas->origx, 0.0);
    EXPECT_EQ(areas->translx, 1000.0);
    for (std::int32_t j = 1; j <= 5; ++j) {
      for (std::int32_t i = 1; i <= 6; ++i) {
        EXPECT_NEAR(areas->value(i, j), row.areas[static_cast<std::size_t>(j - 1)][i - 1], 1e-5)
            << "cell " << i << " " << j;
      }
    }
    // The same values in the file, which replaces any earlier one.
    QUOR_REAL_2D written;
    written.read_file_array(c.model.simulation_stem + "_storageporosity.nap");
    ASSERT_EQ(written.values.size(), areas->values.size());
    EXPECT_TRUE(std::equal(written.values.begin(), written.values.end(), areas->values.begin()));
    // The fill left the cut-cell array as the topography read it.
    if (kept != nullptr) {
      EXPECT_EQ(c.model.cut_cell_array->nbx, kept->nbx);
      EXPECT_EQ(c.model.cut_cell_array->origx, kept->origx);
    }
  }
}

TEST(CutCellReaders2DFV, TheArrayIsReadWhenNoneIsHeldAndOnlyForMethodsOneToThree) {
  CutCellModel c;
  c.model.cutcell_node_method = 2;
  c.model.aggregation_threshold_1 = 1.0;
  write_fine(c.model.simulation_stem + ".top", 12, 10, 1.0, [](int, int) { return 0.0F; });
  // Nothing read before: the reader reads the topography itself.
  const auto areas = c.model.read_cutcells_2d_fv();
  EXPECT_EQ(areas->value(3, 3), 4.0F);
  ASSERT_NE(c.model.cut_cell_array, nullptr);
  // Read again with a method that names none: the kept array goes.
  c.model.cutcell_node_method = 0;
  (void)c.model.read_topography_2d_fv();
  EXPECT_EQ(c.model.cut_cell_array, nullptr);
  try {
    (void)c.model.read_cutcells_2d_fv();
    ADD_FAILURE() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.file(), c.polygons_file());
    EXPECT_NE(std::string(e.what()).find("\"Cutcell node\" 0"), std::string::npos) << e.what();
  }
}

// Every node's four sides: a plain side's open length, or the sum of a
// multiple side's members' with their count; then the cut-border count and
// codes.
std::vector<double> border_state(MODEL_2D_FV& m) {
  std::vector<double> s;
  for (NODE_2D_FV* node : m.all_nodes) {
    for (BORDER_FV_2D* b :
         {node->left_border(), node->right_border(), node->down_border(), node->up_border()}) {
      if (MULTIPLE_BORDER_2D_FV* multiple = as_multiple_border(b)) {
        double sum = 0.0;
        for (const BORDER_FV_2D* member : multiple->member_borders.in_use()) {
          sum += *member->open_length();
          s.push_back(member->kind);
        }
        s.push_back(sum);
        s.push_back(-multiple->member_borders.count);
      } else {
        s.push_back(b != nullptr && b->open_length() != nullptr ? *b->open_length() : -1.0);
        s.push_back(b != nullptr ? b->kind : -1);
      }
    }
  }
  s.push_back(m.nb_cut_borders);
  for (std::int32_t k = 1; k <= m.cut_cell_indices.count(); ++k) s.push_back(m.cut_cell_indices(k));
  return s;
}

TEST(CutCellReaders2DFV, BorderPassesTakeTheSourceInTurn) {
  // The readers in the mesher's order, against a twin model given the
  // landed passes directly with the source that should be taken.
  const auto file_polygons = [] {
    return std::vector<std::vector<Ring>>{{rectangle(3.3, 2.5, 9.1, 7.4)}};
  };
  const auto held_polygons = [] {
    return std::vector<std::vector<Ring>>{{rectangle(2.6, 3.2, 8.2, 8.5)}};
  };
  const auto fine = [](const std::string& stem) {
    write_fine(stem + ".top", 24, 20, 0.5, [](int i, int j) {
      return (i - 12) * (i - 12) + (j - 10) * (j - 10) < 30 ? 0.0F : 4.0F;
    });
  };
  struct Row {
    const char* what;
    bool file, held;
    const char* source;
  };
  const std::vector<Row> rows = {
      {"the file, though polygons are held", true, true, "file"},
      {"the file alone", true, false, "file"},
      {"the held polygons", false, true, "held"},
      {"the cut-cell array", false, false, "array"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The passes tell the console of windows beyond the array's edge.
    RecordingConsole quiet;
    const ScopedConsole scope(quiet);
    CutCellModel c;
    CutCellModel twin;
    for (CutCellModel* m : {&c, &twin}) {
      m->model.cutcell_node_method = 2;
      m->model.aggregation_threshold_1 = 1.0;
      fine(m->model.simulation_stem);
    }
    if (row.file) c.write_polygons(file_polygons());
    if (row.held) c.model.cut_cell_zones = polygon_set(held_polygons());
    const std::vector<double> untouched = border_state(c.model);

    c.model.read_cut_cell_polygons_2d_fv();
    c.model.read_cut_cell_conveyance_2d_fv();

    const std::string source = row.source;
    if (source == "array") {
      const std::unique_ptr<QUOR_REAL_2D> grid = twin.model.read_topography_2d_fv();
      twin.model.evaluate_nbr_cutcell_borders_from_matrix(*grid);
      twin.model.update_length_borders_cutcell_from_matrix(*grid);
    } else if (source == "file") {
      twin.write_polygons(file_polygons());
      ZONES zones;
      zones.read_zones(twin.polygons_file(), 1000.0, 2000.0);
      twin.model.update_length_borders_cutcell_from_zones(zones);
    } else {
      twin.model.update_length_borders_cutcell_from_zones(*polygon_set(held_polygons()));
    }
    const std::vector<double> got = border_state(c.model);
    EXPECT_NE(got, untouched) << "the source cuts no border";
    EXPECT_EQ(got, border_state(twin.model));
  }
}

TEST(CutCellReaders2DFV, MemberLengthsScaledOnlyWithTheLimitation) {
  // No polygons anywhere (an empty set held): the length pass cuts
  // nothing, so what changes is the cut nodes' own work. Cell (2, 2) is
  // open 0.5 of 4 m2 with a side of members 0.8 + 0.6 of its 2 m, cell
  // (3, 3) 0.9 open with members 0.5 + 0.3; cell (4, 4), not listed, keeps
  // its members whatever the flag.
  struct Row {
    bool limit;
    std::vector<double> first, second;  // members after the pass
    double first_largest, second_largest;
  };
  const std::vector<Row> rows = {
      {false, {0.8, 0.6}, {0.5, 0.3}, 1.4, 0.8},
      // p = 0.125 against L = 1.4 / 2 = 0.7: times 0.125 / 0.7; p = 0.225
      // against L = 0.8 / 2 = 0.4: times 0.5625. Each side then opens p.
      {true, {0.8 * 0.125 / 0.7, 0.6 * 0.125 / 0.7}, {0.5 * 0.5625, 0.3 * 0.5625}, 0.25, 0.45},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.limit);
    CutCellModel c;
    c.model.cut_cell_zones = std::make_unique<ZONES>();
    c.model.limit_conveyance_porosity = row.limit;
    std::deque<BORDER_FV_2D> members;
    std::deque<MULTIPLE_BORDER_2D_FV> sides;
    const auto side_of = [&](const std::vector<double>& lengths) -> MULTIPLE_BORDER_2D_FV& {
      MULTIPLE_BORDER_2D_FV& m = sides.emplace_back();
      m.has_sub_borders = true;
      for (double l : lengths) {
        BORDER_FV_2D& b = members.emplace_back();
        b.set_own_open_length(l);
        m.member_borders.add_border_to_list_2d_fv(&b);
      }
      return m;
    };
    const auto lengths_of = [](const MULTIPLE_BORDER_2D_FV& m) {
      std::vector<double> out;
      for (const BORDER_FV_2D* b : m.member_borders.in_use()) out.push_back(*b->open_length());
      return out;
    };
    NODE_2D_FV& first = c.node(2, 2);
    NODE_2D_FV& second = c.node(3, 3);
    NODE_2D_FV& other = c.node(4, 4);
    first.open_area = 0.5;
    first.set_side_border(kSideLeft, &side_of({0.8, 0.6}));
    second.open_area = 0.9;
    second.set_side_border(kSideUpper, &side_of({0.5, 0.3}));
    other.open_area = 0.1;
    other.set_side_border(kSideRight, &side_of({1.0, 0.5}));
    c.model.cut_cell_nodes.add_node_to_list_2d_fv(&first);
    c.model.cut_cell_nodes.add_node_to_list_2d_fv(&second);

    c.model.read_cut_cell_conveyance_2d_fv();

    const auto near = [](const std::vector<double>& a, const std::vector<double>& b) {
      if (a.size() != b.size()) return false;
      for (std::size_t k = 0; k < a.size(); ++k)
        if (std::abs(a[k] - b[k]) > 1e-14) return false;
      return true;
    };
    EXPECT_TRUE(near(lengths_of(*as_multiple_border(first.left_border())), row.first));
    EXPECT_TRUE(near(lengths_of(*as_multiple_border(second.up_border())), row.second));
    EXPECT_EQ(lengths_of(*as_multiple_border(other.right_border())),
              (std::vector<double>{1.0, 0.5}));
    EXPECT_NEAR(first.largest_multiple_length(), row.first_largest, 1e-14);
    EXPECT_NEAR(second.largest_multiple_length(), row.second_largest, 1e-14);
    EXPECT_EQ(other.largest_multiple_length(), 0.0);
  }
}

// ---- Broken inputs -------------------------------------------------------------------

void replace_text(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
}

// The polygon file of one square, then one of its lines replaced.
std::string polygons_with_line(std::size_t line, const std::string& text) {
  TempDir scratch;
  polygon_set({{rectangle(3, 2, 7, 6)}})->write_zones(scratch / "p.vec", 1000.0, 2000.0);
  std::string all = read_file(scratch / "p.vec");
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < all.size()) {
    const std::size_t end = all.find('\n', start);
    lines.push_back(all.substr(start, end - start));
    start = end == std::string::npos ? all.size() : end + 1;
  }
  if (line <= lines.size()) lines[line - 1] = text;
  lines.resize(std::min(lines.size(), text == "<end>" ? line - 1 : lines.size()));
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(CutCellReaders2DFV, BrokenInputsAreErrorsNamingTheFileAndLine) {
  // reads: which readers meet the broken input (cut cells, conveyance,
  // polygons); the others must go through. names: the error's start.
  struct Row {
    const char* what;
    std::function<void(CutCellModel&)> spoil;
    std::array<bool, 3> reads;
    const char* names;
  };
  const auto vec = [](CutCellModel& c, const std::string& text) {
    replace_text(c.polygons_file(), text);
  };
  const std::vector<Row> rows = {
      {"empty polygon file",
       [&](CutCellModel& c) { vec(c, ""); },
       {true, true, false},
       "cutcell.vec:1:"},
      {"a word for the zone count",
       [&](CutCellModel& c) { vec(c, polygons_with_line(2, "one")); },
       {true, true, false},
       "cutcell.vec:2:"},
      {"a word for a vertex",
       [&](CutCellModel& c) { vec(c, polygons_with_line(8, "  x  y")); },
       {true, true, false},
       "cutcell.vec:8:"},
      {"the file ends in the vertices",
       [&](CutCellModel& c) { vec(c, polygons_with_line(9, "<end>")); },
       {true, true, false},
       "cutcell.vec:9:"},
      {"no polygons, the array's bed file missing",
       [](CutCellModel& c) { c.model.cutcell_node_method = 2; },
       {true, true, true},
       "sim.top:"},
      {"no polygons, the array's depth file short",
       [](CutCellModel& c) {
         c.model.cutcell_node_method = 1;
         write_fine(c.model.simulation_stem + ".hbin", 12, 10, 1.0, [](int, int) { return 1.0F; });
         std::filesystem::resize_file(c.model.simulation_stem + ".hbin", 100);
       },
       {true, true, true},
       "sim.hbin:"},
      {"no polygons, the array's header of words",
       [](CutCellModel& c) {
         c.model.cutcell_node_method = 3;
         write_fine(c.model.simulation_stem + ".top", 12, 10, 1.0, [](int, int) { return 1.0F; });
         replace_text(c.model.simulation_stem + ".top.txt", "NbX : many\n");
       },
       {true, true, true},
       "sim.top.txt:1:"},
      {"no polygons and no array", [](CutCellModel&) {}, {true, true, true}, "cutcell.vec:"},
      {"the porosity file cannot be written",
       [](CutCellModel& c) {
         c.model.cut_cell_zones = std::make_unique<ZONES>();
         c.model.simulation_stem = c.dir / "missing/sim";
       },
       {true, false, false},
       "missing/sim_storageporosity.nap"},
  };
  const std::array<std::pair<const char*, std::function<void(MODEL_2D_FV&)>>, 3> readers = {{
      {"read_cutcells_2d_fv", [](MODEL_2D_FV& m) { (void)m.read_cutcells_2d_fv(); }},
      {"read_cut_cell_conveyance_2d_fv",
       [](MODEL_2D_FV& m) { m.read_cut_cell_conveyance_2d_fv(); }},
      {"read_cut_cell_polygons_2d_fv", [](MODEL_2D_FV& m) { m.read_cut_cell_polygons_2d_fv(); }},
  }};
  for (const Row& row : rows) {
    for (std::size_t r = 0; r < readers.size(); ++r) {
      SCOPED_TRACE(std::string(row.what) + ", " + readers[r].first);
      RecordingConsole screen;
      const ScopedConsole scope(screen);
      CutCellModel c;
      row.spoil(c);
      try {
        readers[r].second(c.model);
        EXPECT_FALSE(row.reads[r]) << "no error";
      } catch (const Error& e) {
        EXPECT_EQ(screen.answer_requests(), 0U);
        EXPECT_TRUE(row.reads[r]) << e.what();
        const std::string text = e.what();
        EXPECT_NE(text.find(row.names), std::string::npos) << text;
        // Only the library's own file-naming errors.
        EXPECT_TRUE(dynamic_cast<const IoError*>(&e) != nullptr ||
                    dynamic_cast<const FileContentError*>(&e) != nullptr)
            << text;
      }
    }
  }
}

}  // namespace
}  // namespace vorozo::test
