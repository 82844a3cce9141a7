// The builder of a 1-D model from 2-D results on a synthetic straight
// channel: the test writes the topography, the start line and the raw 2-D
// depth grids, and checks the distances against x, the bands and sections,
// the skeleton, the tables against A = b h and B = b, the convexity
// repairs, the refusals, the reuse of the distance file, and that the
// network runs the model made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/text_file.hpp"
#include "network1d/model_from_2d_1d.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "support/network_run_support.hpp"
#include "support/test_support.hpp"

namespace vorozo::model_from_2d_test {
namespace {

namespace fs = std::filesystem;
using run_support::real_text;

// The search resumes one character after the start of each match, not after its end, so
// overlapping matches would each be counted.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A straight channel along x: nx columns of dx, rows 1 and ny outside the
// river (elevation 0), rows 2 to ny - 1 the river, with elevation z(i) in
// column i. Simulation k is wet to depth(k, i) on the river rows.
struct Channel {
  test::TempDir dir;
  std::int32_t nx = 10;
  std::int32_t ny = 5;
  double dx = 25.0;
  double dy = 5.0;
  // Together with bands this sets the band width, section_length / bands: 100 / 4 = 25 = dx. Tests
  // that change one of the three keep that equality, because the checks by column rest on one band
  // being one column.
  double section_length = 100.0;
  std::int32_t bands = 4;
  // The bed must be above 0 for a column to belong to the river: 0 cuts a column off, and a
  // negative bed everywhere leaves no domain at all.
  std::function<double(std::int32_t)> z = [](std::int32_t) { return 10.0; };
  // One function of the column for each simulation; the size of the vector is the count written to
  // list_simul2D.txt. It starts empty, and the builder refuses fewer than two simulations, so each
  // test fills it before generating.
  std::vector<std::function<double(std::int32_t)>> depths;
  // Where the grid lies: cell (1, 1)'s corner at origin + translation.
  std::array<double, 2> origin{0.0, 0.0};
  std::array<double, 2> translation{0.0, 0.0};

  std::string model() const { return dir / "model"; }
  std::string file(const std::string& name) const { return model() + "/" + name; }
  // Only the river rows count: with the defaults (5 - 2) * 5 = 15, the b of the A = b h checks.
  double width() const { return (ny - 2) * dy; }
  bool river(std::int32_t j) const { return j > 1 && j < ny; }

  // Writes the builder's input files from the current field values, so a field changed afterwards
  // has no effect until this is called again. A repeated call overwrites the inputs but leaves the
  // builder's own outputs, distances.bin among them, in place.
  void write_inputs() const {
    fs::create_directories(model());
    write_text_file(dir / "emplacement.ini", "'" + model() + "'\n");
    QUOR_REAL_2D topo;
    topo.set_header_values_array(type_code_real_2d, nx, ny, dx, dy, origin[0], origin[1],
                                 translation[0], translation[1]);
    topo.allocate_data_array();
    for (std::int32_t j = 1; j <= ny; ++j) {
      for (std::int32_t i = 1; i <= nx; ++i) {
        topo.value(i, j) = river(j) ? static_cast<float>(z(i)) : 0.0F;
      }
    }
    topo.write_file_array(file("topo.bin"));
    // One value a line: the section length, the bands per section, then two more. The builder
    // refuses a file that stops before the fourth.
    write_text_file(file("infos.txt"),
                    real_text(section_length) + "\n" + std::to_string(bands) + "\n0.5\n7\n");
    std::string list = std::to_string(depths.size()) + "\n";
    for (std::size_t k = 0; k < depths.size(); ++k) {
      const std::string sim = dir / ("sim " + std::to_string(k + 1));
      fs::create_directories(sim);
      list += "'" + sim + "'\n";
      // Cells of rows 1 and ny keep depth 0; the loops below fill only the river rows. The column
      // runs fastest, so with nx = 10 cell (1, 2) is at index (2 - 1) * 10 + 1 - 1 = 10.
      std::vector<float> h(static_cast<std::size_t>(nx * ny), 0.0F);
      for (std::int32_t j = 2; j < ny; ++j) {
        for (std::int32_t i = 1; i <= nx; ++i) {
          h[static_cast<std::size_t>((j - 1) * nx + i - 1)] = static_cast<float>(depths[k](i));
        }
      }
      // The depth grid has no header: the file is the bytes of nx * ny floats in memory order, 10
      // * 5 * 4 = 200 bytes by default, so its shape can come only from the topography.
      std::string raw(h.size() * sizeof(float), '\0');
      std::memcpy(raw.data(), h.data(), raw.size());
      test::write_file(sim + "/simul.hbinb", raw);
    }
    write_text_file(file("list_simul2D.txt"), list);
    // The start line crosses column 1 through the centre of each river
    // cell, on the ground (a vector file holds the coordinates it shows).
    const double x0 = origin[0] + translation[0];
    const double y0 = origin[1] + translation[1];
    // The header gives the translation, then one zone "start" with one vector "line" of ny - 2
    // points. The points themselves already include the translation.
    std::string start = real_text(translation[0]) + " " + real_text(translation[1]) +
                        "\n1\nstart\n1\nline\n" + std::to_string(ny - 2) + "\n";
    for (std::int32_t j = 2; j < ny; ++j) {
      // Row j spans (j - 1) dy to j dy, so its centre is at (j - 0.5) dy: 7.5, 12.5 and 17.5 for
      // rows 2 to 4 of 5.
      start += real_text(x0 + dx / 2) + " " + real_text(y0 + (j - 0.5) * dy) + "\n";
    }
    start +=
        "0, 1, 0,#FALSE#,#FALSE#,#FALSE#,#FALSE#, 0,#FALSE#\n"
        "\"...\", 5, 0.0, 0.0,#FALSE#,#FALSE#,\"arial\", 10, 0,#FALSE#\n#TRUE#\n";
    write_text_file(file("fmm_start.vec"), start);
  }
};

// A builder that counts the fast marching and looks at the band set right
// after the skeleton.
class CountingBuilder : public PREPRO_1D_FV {
 public:
  int marches = 0;
  // The starting values of this field and the next are the ones a test must not find: -1 and true
  // remain if the skeleton step is never reached, so the checks cannot pass by accident.
  std::int32_t bands_after_skeleton = -1;
  bool topography_holds_bands_after_skeleton = true;
  // Counts the call, then runs the real marching, so the results are those of the plain builder.
  // The count stays 0 when the distances come from the file.
  void distance_map_for_1d_model() override {
    ++marches;
    PREPRO_1D_FV::distance_map_for_1d_model();
  }
  // The members are read after the base method returns, when the bands it lends to the topography
  // must be back with the distance map.
  void build_skeleton_from_distance_bands() override {
    PREPRO_1D_FV::build_skeleton_from_distance_bands();
    bands_after_skeleton = distance_map.patch_count();
    topography_holds_bands_after_skeleton = topography.patches != nullptr;
  }
};

// Runs the whole chain in the order the builder needs: find the model directory, read its inputs,
// then build. The working directory must stay set throughout, since emplacement.ini is looked up
// without a path. The inputs are rewritten first, so a file altered by hand beforehand would be
// replaced.
void generate(const Channel& c, PREPRO_1D_FV& b, double top_width_factor = 1.0) {
  c.write_inputs();
  test::WorkingDirectory here(c.dir.path());
  b.read_emplacement_ini();
  b.initialise_1d_model_from_2d();
  b.generate_1d_model_from_2d(top_width_factor);
}

// Each function captures its depth by value, because the loop variable is gone by the time the
// function is called.
std::vector<std::function<double(std::int32_t)>> uniform_depths(std::vector<double> h) {
  std::vector<std::function<double(std::int32_t)>> d;
  for (double v : h) d.push_back([v](std::int32_t) { return v; });
  return d;
}

TEST(ModelFrom2D, DistancesFollowTheAxisAndBandsMakeSections) {
  struct Case {
    std::int32_t nx;
    std::int32_t bands_per_section;
    std::int32_t bands;
    std::int32_t sections;
  };
  // nint(10 / 4) = 3: bands 1-4, 5-8, 9-10; nint(9 / 4) = 2, band 9 in none.
  for (const Case& k : std::vector<Case>{{10, 4, 10, 3}, {9, 4, 9, 2}, {6, 1, 6, 6}}) {
    SCOPED_TRACE("nx " + std::to_string(k.nx) + ", " + std::to_string(k.bands_per_section));
    Channel c;
    c.nx = k.nx;
    c.bands = k.bands_per_section;
    // Keeps the band width at 25 whatever the number of bands per section, so the number of bands
    // equals the number of columns.
    c.section_length = c.dx * k.bands_per_section;
    c.depths = uniform_depths({0.5, 1.0});
    PREPRO_1D_FV b;
    generate(c, b);
    double error = 0.0;
    for (std::int32_t j = 1; j <= c.ny; ++j) {
      for (std::int32_t i = 1; i <= c.nx; ++i) {
        // The start line runs through the centres of column 1, so that column is at distance 0 and
        // column i at (i - 1) * 25, up to 225 for column 10. Cells outside the river must hold
        // exactly 0, not a large marker value.
        const float d = b.distance_map.value(i, j);
        if (!c.river(j)) {
          EXPECT_EQ(d, 0.0F) << i << " " << j;
          continue;
        }
        error = std::max(error, std::abs(d - (i - 1) * c.dx));
      }
    }
    std::cout << "fast-marching error along the axis: " << error << " (dx " << c.dx << ")\n";
    // The bound is absolute: 0.01 against a cell of 25. A front that drifted by even a small part
    // of a cell could move columns into the neighbouring band.
    EXPECT_LT(error, 1e-2);
    ASSERT_EQ(b.distance_map.patch_count(), k.bands);
    EXPECT_EQ(b.nb_sections, k.sections);
    // Band b is column b: its cells are the river cells of that column.
    for (std::int32_t band = 1; band <= k.bands; ++band) {
      const DYNAMIC_LIST_OF_INTEGER& p = b.distance_map.patch(band);
      ASSERT_EQ(p.count(), c.ny - 2) << band;
      // Patches hold 1-based cell numbers counted along the rows. With nx = 10, cell 23 gives 22 %
      // 10 + 1 = 3, which is column 3 of row 3.
      for (const std::int32_t cell : p.values()) EXPECT_EQ((cell - 1) % c.nx + 1, band);
    }
    EXPECT_EQ(b.skeleton_nodes->nb_vertices(), k.sections);
    // Each section lies between two borders and neighbours share one, hence one border more than
    // sections.
    EXPECT_EQ(b.skeleton_borders->nb_vertices(), k.sections + 1);
    EXPECT_EQ(b.unreached_cells(), 0);
    EXPECT_TRUE(fs::exists(c.file("distances.bin")));
  }
}

TEST(ModelFrom2D, SkeletonPlacesNodesAndExtrapolatesBorderBeds) {
  // Section beds 10, 9 and 8.5 (the last section has two bands).
  Channel c;
  // Columns 1 to 4, 5 to 8 and 9 to 10 are the three sections, each with a flat bed, so the mean
  // bed of a section is exact and the border values can be worked out by hand.
  c.z = [](std::int32_t i) { return i <= 4 ? 10.0 : i <= 8 ? 9.0 : 8.5; };
  c.depths = uniform_depths({0.5, 1.0});
  PREPRO_1D_FV b;
  generate(c, b);
  ASSERT_EQ(b.nb_sections, 3);
  // Inner border beds are the mean of the two sections: (10 + 9) / 2 = 9.5. The end ones continue
  // half the step to the neighbour: 10 + (10 - 9) / 2 = 10.5 and 8.5 + (8.5 - 9) / 2 = 8.25.
  // Borders stand one section length apart, so the last is at 300 although the grid ends at 250.
  const std::vector<std::array<double, 3>> borders{
      {0.0, 0.0, 10.5}, {100.0, 0.0, 9.5}, {200.0, 0.0, 8.75}, {300.0, 0.0, 8.25}};
  // Node i at the mean of its band centres: columns 1-4, 5-8, 9-10.
  const std::vector<std::array<double, 3>> nodes{
      {2.0 * 25.0, 12.5, 10.0}, {6.0 * 25.0, 12.5, 9.0}, {9.0 * 25.0, 12.5, 8.5}};
  // The count is asserted before the list is walked; with fewer vertices than expected, s would
  // run off the end. A failed ASSERT leaves only this lambda, and the test goes on to its next
  // check.
  const auto expect_vertices = [](const VECTOR& v, const std::vector<std::array<double, 3>>& at) {
    ASSERT_EQ(v.nb_vertices(), std::ssize(at));
    const SEGMENT_PTR* s = v.first();
    for (const auto& p : at) {
      EXPECT_DOUBLE_EQ(s->vertex->x, p[0]);
      EXPECT_DOUBLE_EQ(s->vertex->y, p[1]);
      EXPECT_DOUBLE_EQ(s->vertex->z, p[2]);
      s = s->next;
    }
  };
  expect_vertices(*b.skeleton_borders, borders);
  expect_vertices(*b.skeleton_nodes, nodes);
  // The band set is the distance map's again; the topography holds none.
  ASSERT_NE(b.distance_map.patches, nullptr);
  EXPECT_EQ(b.distance_map.patch_count(), 10);
  EXPECT_EQ(b.topography.patches, nullptr);

  // The file reads back as one zone "Geometry" with an unused "nodes".
  ZONES back;
  // Reading the file with the library's own reader checks the names, the used flags and the
  // coordinates as another run would receive them.
  back.read_zones(c.file("simul.vecz"));
  ASSERT_EQ(back.zones.count(), 1);
  const ZONE& zone = *back.zones(1);
  EXPECT_EQ(zone.name, "Geometry");
  ASSERT_EQ(zone.vectors.count(), 2);
  EXPECT_EQ(zone.vectors(1)->name, "nodes");
  EXPECT_FALSE(zone.vectors(1)->used);
  EXPECT_EQ(zone.vectors(2)->name, "borders");
  EXPECT_TRUE(zone.vectors(2)->used);
  expect_vertices(*zone.vectors(2), borders);
}

// The same ground on a grid placed by its origin, by its translation or by
// both: the same distances and tables, and a skeleton whose nodes stand on
// the ground the grid covers.
TEST(ModelFrom2D, ATranslatedGridGivesTheModelOfTheSameGround) {
  struct Case {
    const char* name;
    std::array<double, 2> origin;
    std::array<double, 2> translation;
  };
  const std::vector<Case> cases{{"in place", {0.0, 0.0}, {0.0, 0.0}},
                                {"by its origin", {250000.0, 110000.0}, {0.0, 0.0}},
                                {"by its translation", {0.0, 0.0}, {250000.0, 110000.0}},
                                {"by both", {50000.0, 10000.0}, {200000.0, 100000.0}}};
  // The first case, the grid in place, fills these three lists; the later cases are compared with
  // them, so the order of the cases matters.
  std::vector<float> distances;
  std::vector<std::vector<double>> tables;
  std::vector<std::array<double, 3>> ground;  // the nodes of the first case
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Channel c;
    c.origin = k.origin;
    c.translation = k.translation;
    c.z = [](std::int32_t i) { return 20.0 - 0.1 * i; };
    c.depths = uniform_depths({0.4, 1.2});
    PREPRO_1D_FV b;
    generate(c, b);
    ASSERT_EQ(b.nb_sections, 3);
    EXPECT_EQ(b.unreached_cells(), 0);
    if (distances.empty()) {
      distances.assign(b.distance_map.values.begin(), b.distance_map.values.end());
      for (const TABULAR_VALUES& t : b.section_tables) {
        // Flattened row by row; the comparison below moves its index e in the same order.
        std::vector<double> v;
        for (std::int32_t r = 1; r <= t.nb_rows; ++r) {
          for (std::int32_t q = 1; q <= t.nb_columns; ++q) v.push_back(t.values(r, q));
        }
        tables.push_back(v);
      }
    } else {
      // Exact equality of floats is wanted: distances depend on the position relative to the start
      // line, and coordinates of 250000 must not leak rounding into them.
      EXPECT_EQ(std::vector<float>(b.distance_map.values.begin(), b.distance_map.values.end()),
                distances);
      ASSERT_EQ(b.section_tables.size(), tables.size());
      for (std::size_t i = 0; i < tables.size(); ++i) {
        const TABULAR_VALUES& t = b.section_tables[i];
        std::size_t e = 0;
        for (std::int32_t r = 1; r <= t.nb_rows; ++r) {
          for (std::int32_t q = 1; q <= t.nb_columns; ++q) {
            EXPECT_EQ(t.values(r, q), tables[i][e++]) << "section " << i + 1;
          }
        }
      }
    }
    // The file's nodes, as written, lie where the first case's lie, moved
    // by where this grid lies.
    ZONES back;
    back.read_zones(c.file("simul.vecz"));
    EXPECT_EQ(back.translation_x, k.translation[0]);
    EXPECT_EQ(back.translation_y, k.translation[1]);
    const VECTOR& nodes = *back.zones(1)->vectors(1);
    ASSERT_EQ(nodes.nb_vertices(), 3);
    std::size_t i = 0;
    for (const SEGMENT_PTR* s = nodes.first(); s != nullptr; s = s->next, ++i) {
      // Takes off both shifts to return to the coordinates of the first case, for which both are
      // 0. The comparison allows 1e-9 because adding and removing offsets of this size rounds the
      // last digits of a double.
      const std::array<double, 3> at{s->vertex->x - k.origin[0] - k.translation[0],
                                     s->vertex->y - k.origin[1] - k.translation[1], s->vertex->z};
      if (ground.size() < 3) {
        ground.push_back(at);
        continue;
      }
      for (std::size_t d = 0; d < 3; ++d) EXPECT_NEAR(at[d], ground[i][d], 1e-9) << i << " " << d;
    }
  }
}

TEST(ModelFrom2D, TablesHoldDepthAreaAndWidthOfEachSimulation) {
  struct Case {
    const char* name;
    std::vector<double> h;
    std::int32_t bands;
    std::function<double(std::int32_t)> z;
  };
  const std::vector<Case> cases{
      {"two simulations, 4 bands", {0.4, 1.2}, 4, [](std::int32_t i) { return 20.0 - 0.1 * i; }},
      {"three simulations, 4 bands", {0.3, 0.8, 1.5}, 4, [](std::int32_t) { return 5.0; }},
      // One band a section: the depth is measured from the mean of the two
      // borders' beds, equal to the section's on a constant slope, not on a
      // curved bed.
      {"three simulations, 1 band",
       {0.3, 0.8, 1.5},
       1,
       [](std::int32_t i) { return 20.0 - 0.1 * i; }},
      {"two simulations, 1 band, curved bed", {0.3, 0.8}, 1, [](std::int32_t i) {
         return 20.0 - 0.05 * i * i;
       }}};
  // Differs from 1 so that the test can tell the rows whose width is scaled from those left alone.
  constexpr double kFactor = 1.5;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Channel c;
    c.bands = k.bands;
    c.section_length = c.dx * k.bands;
    c.z = k.z;
    c.depths = uniform_depths(k.h);
    PREPRO_1D_FV b;
    generate(c, b, kFactor);
    const auto K = static_cast<std::int32_t>(k.h.size());
    const double w = c.width();
    ASSERT_EQ(std::ssize(b.section_tables), b.nb_sections);
    for (std::int32_t i = 1; i <= b.nb_sections; ++i) {
      SCOPED_TRACE("section " + std::to_string(i));
      const TABULAR_VALUES& t = b.section_tables[static_cast<std::size_t>(i - 1)];
      // Row 1 is an added row of nearly zero depth; row r from 2 on belongs to simulation r - 1.
      // The columns are depth, area and width.
      ASSERT_EQ(t.nb_rows, K + 1);
      ASSERT_EQ(t.nb_columns, 3);
      // With one band a section, section i is column i, and its reference
      // bed the mean of the two border beds the sections extrapolate.
      double above_reference = 0.0;
      if (k.bands == 1) {
        const std::int32_t n = b.nb_sections;
        // Border j lies between sections j and j + 1, so 0 and n are the two ends and take half
        // the step to their only neighbour. This needs at least two sections.
        const auto border = [&](std::int32_t j) {
          if (j == 0) return k.z(1) + (k.z(1) - k.z(2)) / 2;
          if (j == n) return k.z(n) + (k.z(n) - k.z(n - 1)) / 2;
          return (k.z(j) + k.z(j + 1)) / 2;
        };
        // On the curved bed, section 2 has bed 19.8 and borders 19.875 and 19.675, whose mean is
        // 19.775, so its depths read 0.025 more than the water depth. In the end sections the
        // extrapolation makes the two borders average to the section's own bed, and the shift is
        // 0.
        above_reference = k.z(i) - (border(i - 1) + border(i)) / 2;
      }
      for (std::int32_t r = 2; r <= K + 1; ++r) {
        // The grids store floats, so the expected depth goes through float too; otherwise 0.4 as a
        // double would miss the 1e-9 tolerance on the area.
        const double h = static_cast<float>(k.h[static_cast<std::size_t>(r - 2)]);
        EXPECT_NEAR(t.values(r, 1), h + above_reference, 1e-5) << r;
        EXPECT_NEAR(t.values(r, 2), w * h, 1e-9) << r;  // A = b h
        // The factor applies to the last three of the K + 1 rows, from K - 1 on. With K = 3 these
        // are rows 2 to 4 and row 1 is spared; with K = 2 they are all three rows, row 1 included.
        const double scale = r >= K - 1 ? kFactor : 1.0;
        EXPECT_DOUBLE_EQ(t.values(r, 3), w * scale) << r;  // B = b
      }
      EXPECT_EQ(t.values(1, 1), 0.0001);
      // The area of row 1 is that of row 2 reduced in the ratio of the depths. With depth equal to
      // the water depth this gives 15 * 0.0001 = 0.0015; the shifted depths of a one-band section
      // break that equality, so the next check leaves them out.
      EXPECT_DOUBLE_EQ(t.values(1, 2), t.values(2, 2) * 0.0001 / t.values(2, 1));
      if (k.bands > 1) EXPECT_NEAR(t.values(1, 2), w * 0.0001, 1e-6 * w * 0.0001);  // b h
      // Half of row 2's width, before the top rows are scaled.
      EXPECT_DOUBLE_EQ(t.values(1, 3), 0.5 * w * (K == 2 ? kFactor : 1.0));

      // The table file reads back as the table, to its 9 digits.
      TABULAR_VALUES back;
      back.load_tabular_values(c.file("tabval_sec_" + std::to_string(i) + ".tv"));
      ASSERT_EQ(back.nb_rows, K + 1);
      for (std::int32_t r = 1; r <= K + 1; ++r) {
        for (std::int32_t col = 1; col <= 3; ++col) {
          EXPECT_NEAR(back.values(r, col), t.values(r, col), 1e-8 * std::abs(t.values(r, col)))
              << r << " " << col;
        }
      }
    }
    const std::string log = test::read_file(c.file("mylog_prepro1DFV.log"));
    // Depths grow from one simulation to the next in all these cases, so no table needs a repair
    // and the log must not mention one.
    EXPECT_EQ(log.find("convexit"), std::string::npos) << log;
    EXPECT_NE(log.find("Generation des valeurs tabulées"), std::string::npos) << log;
  }
}

TEST(ModelFrom2D, ListAndPositionFilesNameEveryTable) {
  Channel c;
  c.depths = uniform_depths({0.5, 1.0});
  PREPRO_1D_FV b;
  generate(c, b);
  std::string gtv = "           3\n";
  std::string ptv = "           3\n";
  for (int i = 1; i <= 3; ++i) {
    const std::string n = std::to_string(i);
    // Integers are right-justified in 12 characters, and the comparison is of the whole file, so
    // the padding, the tab and the quotes are all part of the expected format.
    gtv += std::string(12 - n.size(), ' ') + n + "\t'" + c.model() + "/tabval_sec_" + n + ".tv'\n";
    ptv += "           1           2" + std::string(12 - n.size(), ' ') + n +
           std::string(12 - n.size(), ' ') + n + "\n";
  }
  EXPECT_EQ(test::read_file(c.file("simul.gtv")), gtv);
  EXPECT_EQ(test::read_file(c.file("simul.ptv")), ptv);
}

TEST(ModelFrom2D, ConvexityRepairsAreLoggedPerSection) {
  Channel c;
  c.z = [](std::int32_t) { return 5.0; };
  // Sections 1 and 2 deepen; section 3 (columns 9, 10) is wet, then dry.
  c.depths = {[](std::int32_t) { return 0.5; }, [](std::int32_t i) { return i >= 9 ? 0.0 : 1.0; }};
  PREPRO_1D_FV b;
  generate(c, b);
  const std::string log = test::read_file(c.file("mylog_prepro1DFV.log"));
  EXPECT_EQ(occurrences(log, "Problème de convexité section n° 3"), 3u) << log;
  // The search without a section number also finds 3 lines, the same 3 as for section 3, so
  // sections 1 and 2 logged none.
  EXPECT_EQ(occurrences(log, "Problème de convexité section n° "), 3u) << log;
  const TABULAR_VALUES& t = b.section_tables[2];
  const double a1 = t.values(2, 2);
  // The second simulation is dry here, so its area would fall from a1 = 15 * 0.5 = 7.5 to 0. The
  // repair puts row 3 just above row 2 in each column: area 7.51, width 15.01 and depth 0.5 + 0.01
  // / 40 = 0.50025.
  EXPECT_DOUBLE_EQ(t.values(3, 2), a1 + 0.01);
  EXPECT_DOUBLE_EQ(t.values(3, 3), c.width() + 0.01);
  EXPECT_DOUBLE_EQ(t.values(3, 1), t.values(2, 1) + 0.01 / 40.0);

  // A first simulation dry everywhere: row 1 gets area 0, logged, not 0/0.
  Channel dry;
  dry.depths = uniform_depths({0.0, 1.0});
  PREPRO_1D_FV d;
  generate(dry, d);
  for (const TABULAR_VALUES& s : d.section_tables) {
    EXPECT_EQ(s.values(2, 1), 0.0);
    EXPECT_EQ(s.values(1, 2), 0.0);
    EXPECT_EQ(s.values(1, 3), 0.0);
  }
  const std::string dry_log = test::read_file(dry.file("mylog_prepro1DFV.log"));
  EXPECT_EQ(occurrences(dry_log, "the depth of row 2 is 0"), 3u) << dry_log;
}

TEST(ModelFrom2D, ASecondGenerationReadsTheDistanceFile) {
  Channel c;
  c.depths = uniform_depths({0.5, 1.0});
  CountingBuilder first;
  generate(c, first);
  EXPECT_EQ(first.marches, 1);
  // The skeleton's borrow of the bands is undone.
  EXPECT_EQ(first.bands_after_skeleton, 10);
  EXPECT_FALSE(first.topography_holds_bands_after_skeleton);
  // A builder serves for one generation; a second call on the same object is refused, which is why
  // the rerun below uses a new one.
  EXPECT_THROW(first.generate_1d_model_from_2d(1.0), ArgumentError);
  const std::string vecz = test::read_file(c.file("simul.vecz"));
  const std::string gtv = test::read_file(c.file("simul.gtv"));
  // With the old file gone, the comparison below can only succeed if the second run writes it
  // again.
  fs::remove(c.file("simul.vecz"));
  // The topography changes; the distances read stay those of the file.
  c.z = [](std::int32_t) { return 10.0; };
  CountingBuilder second;
  // The inputs are rewritten but distances.bin from the first run is still in the model directory,
  // and finding it is what makes the builder skip the marching.
  generate(c, second);
  EXPECT_EQ(second.marches, 0);
  // The speed grid is needed only for the marching, so it must not even be allocated when the
  // distances are read.
  EXPECT_EQ(second.fmm_speed.values.size(), 0u);
  EXPECT_EQ(test::read_file(c.file("simul.vecz")), vecz);
  EXPECT_EQ(test::read_file(c.file("simul.gtv")), gtv);
  for (std::size_t k = 0; k < first.distance_map.values.size(); ++k) {
    ASSERT_EQ(second.distance_map.values[k], first.distance_map.values[k]) << k;
  }
}

TEST(ModelFrom2D, CellsTheFrontNeverReachesBelongToNoBand) {
  // Column 7 is outside the river: columns 8 to 10 are cut off.
  Channel c;
  c.z = [](std::int32_t i) { return i == 7 ? 0.0 : 10.0; };
  c.depths = uniform_depths({0.5, 1.0});
  PREPRO_1D_FV b;
  generate(c, b);
  // Three columns of three river rows are cut off, 9 cells, the number the log must give. The six
  // columns reached make six bands, and nint(6 / 4) = 2 sections.
  EXPECT_EQ(b.unreached_cells(), 3 * (c.ny - 2));
  EXPECT_EQ(b.distance_map.patch_count(), 6);
  EXPECT_EQ(b.nb_sections, 2);
  for (std::int32_t j = 2; j < c.ny; ++j) {
    // Distance 0 would otherwise put these cells next to the start line; leaving the mask
    // unselected is what keeps them out of the bands.
    for (std::int32_t i = 8; i <= c.nx; ++i) EXPECT_FALSE(b.distance_map.mask->selected(i, j));
  }
  const std::string log = test::read_file(c.file("mylog_prepro1DFV.log"));
  EXPECT_NE(log.find("9 cells of the domain are not reached"), std::string::npos) << log;
}

TEST(ModelFrom2D, BadInputsAreRefusedNamingTheFile) {
  struct Case {
    const char* name;
    std::function<void(Channel&)> spoil;
    const char* file;     // named in the error
    const char* message;  // part of the error
    // True when the input must be refused while the files are read, before any distance is
    // computed; such a run must leave no distances.bin behind.
    bool before_generation;
  };
  const auto replace = [](const char* name, const char* text) {
    return [=](Channel& c) { write_text_file(c.file(name), text); };
  };
  const auto remove = [](const char* name) {
    return [=](Channel& c) { fs::remove(c.file(name)); };
  };
  // Each spoil function acts on a complete, valid set of inputs, so a case has one fault only. Too
  // narrow bands are 1e-6 wide: the last column, at 225, would need some 225 million of them.
  const std::vector<Case> cases{
      {"no location file", [](Channel& c) { fs::remove(c.dir / "emplacement.ini"); },
       "emplacement.ini", "", true},
      {"empty location file", [](Channel& c) { write_text_file(c.dir / "emplacement.ini", ""); },
       "emplacement.ini", "the model directory", true},
      {"no topography", remove("topo.bin.txt"), "topo.bin", "", true},
      {"no information file", remove("infos.txt"), "infos.txt", "", true},
      {"information file short", replace("infos.txt", "100\n4\n1\n"), "infos.txt",
       "the fourth value", true},
      {"section length text", replace("infos.txt", "long\n4\n1\n1\n"), "infos.txt", ":1", true},
      {"section length 0", replace("infos.txt", "0\n4\n1\n1\n"), "infos.txt",
       "is not a positive length", true},
      {"section length negative", replace("infos.txt", "-5\n4\n1\n1\n"), "infos.txt",
       "is not a positive length", true},
      {"no band per section", replace("infos.txt", "100\n0\n1\n1\n"), "infos.txt",
       "0 bands per section", true},
      {"bands per section real", replace("infos.txt", "100\n2.5\n1\n1\n"), "infos.txt", ":2", true},
      {"no list", remove("list_simul2D.txt"), "list_simul2D.txt", "", true},
      {"one simulation", replace("list_simul2D.txt", "1\n'sim'\n"), "list_simul2D.txt",
       "1 simulation(s) listed", true},
      {"count below 1", replace("list_simul2D.txt", "-3\n"), "list_simul2D.txt",
       "0 simulation(s) listed", true},
      {"list short", replace("list_simul2D.txt", "3\n'a'\n'b'\n"), "list_simul2D.txt",
       "simulation 3 of 3", true},
      {"count text", replace("list_simul2D.txt", "two\n'a'\n'b'\n"), "list_simul2D.txt", ":1",
       true},
      {"no start line file", remove("fmm_start.vec"), "fmm_start.vec", "", false},
      {"start file without polyline", replace("fmm_start.vec", "0 0\n1\nstart\n0\n"),
       "fmm_start.vec", "no start line", false},
      {"a depth grid missing", [](Channel& c) { fs::remove(c.dir / "sim 2/simul.hbinb"); },
       "sim 2/simul.hbinb", "", false},
      {"a depth grid short",
       [](Channel& c) { test::write_file(c.dir / "sim 1/simul.hbinb", std::string(12, '\0')); },
       "sim 1/simul.hbinb", "", false},
      {"bands too narrow for the grid", replace("infos.txt", "1e-6\n1\n1\n1\n"), "infos.txt",
       "classes", false},
      {"no cell above 0",
       [](Channel& c) {
         // Changing the field is not enough, since the valid files are already on disk; they must
         // be written again.
         c.z = [](std::int32_t) { return -1.0; };
         c.write_inputs();
       },
       "distances.bin", "at least two", false},
      {"one section",
       [](Channel& c) {
         // Five columns give five bands and nint(5 / 4) = 1 section, one too few for a model.
         c.nx = 5;
         c.write_inputs();
       },
       "distances.bin", "at least two", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Channel c;
    c.depths = uniform_depths({0.5, 1.0});
    // The steps of generate are spelled out here because generate writes the inputs itself and
    // would undo the spoiling.
    c.write_inputs();
    k.spoil(c);
    test::WorkingDirectory here(c.dir.path());
    PREPRO_1D_FV b;
    try {
      b.read_emplacement_ini();
      b.initialise_1d_model_from_2d();
      b.generate_1d_model_from_2d(1.0);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(k.file), std::string::npos) << what;
      EXPECT_NE(what.find(k.message), std::string::npos) << what;
    }
    // The list of tables must not exist after a refusal, so a half-made model cannot be taken for
    // a finished one.
    EXPECT_FALSE(fs::exists(c.file("simul.gtv")));
    if (k.before_generation) EXPECT_FALSE(fs::exists(c.file("distances.bin")));
    if (b.log.is_open() || fs::exists(c.file("mylog_prepro1DFV.log"))) {
      // Closing the log first makes sure its last lines are in the file before it is read. The two
      // location cases are exempt from the stop message, as they fail before the model directory
      // is known.
      b.log.close_log_file();
      if (std::string(k.name).find("location") == std::string::npos) {
        EXPECT_NE(test::read_file(c.file("mylog_prepro1DFV.log")).find(">>>> stop"),
                  std::string::npos);
      }
    }
    // Whatever stopped the run, the bands stay with the distance map.
    EXPECT_EQ(b.topography.patches, nullptr);
    if (std::string(k.file).find("hbinb") != std::string::npos) {
      // The depth grids are read after the bands are built, so a failure there must find all 10
      // still in the distance map.
      EXPECT_EQ(b.distance_map.patch_count(), 10);
    }
  }
}

TEST(ModelFrom2D, TheGeneratedModelRunsAsOneReach) {
  Channel c;
  // The bed falls 0.004 * 25 = 0.1 per column, giving the reach a slope of 0.004.
  c.z = [](std::int32_t i) { return 10.0 - 0.004 * 25.0 * i; };
  c.depths = uniform_depths({0.5, 1.0, 2.0});
  PREPRO_1D_FV b;
  generate(c, b);
  const std::int32_t n = b.nb_sections;
  ASSERT_EQ(n, 3);
  // Writes a file with the count n, then one line per section with its number and the same value v
  // everywhere.
  const auto per_segment = [&](const std::string& ext, double v) {
    std::string t = std::to_string(n) + "\n";
    for (std::int32_t k = 1; k <= n; ++k)
      t += "1 2 " + std::to_string(k) + " " + real_text(v) + "\n";
    write_text_file(c.file("simul" + ext), t);
  };
  per_segment(".hini", 1.0);
  per_segment(".qini", 2.0);
  per_segment(".rough", 0.03);
  write_text_file(c.file("simul.cl"), "2\n1 2 1 3 2.0\n1 2 -1 1 1.0\n");
  write_text_file(c.file("simul.param"),
                  " Time :\nMaximum iteration\t50\tx\nMaximum time\t1000\tx\nRound Time\t0\tx\n"
                  " Temporal scheme :\nRK model\t2\tx\nRK Coeff (2)\t0.5\tx\n"
                  "Courant Number\t0.25\tx\n");
  NETWORK_1D_FV_PW net;
  net.set_simul_names(c.model(), "simul");
  net.model_kind = 1;
  net.init_simul();
  EXPECT_EQ(net.number_of_reaches, 1);
  ASSERT_EQ(net.number_of_nodes, n);
  net.loop_flags.extra_work = false;
  net.loop_flags.time_counter = false;
  // Set after init_simul and put far away, so that the end time plays no part in the 50 steps made
  // by hand below.
  net.end_time = 1e12;
  net.prepare_time_loop();
  EXPECT_EQ(net.number_of_computed_nodes(), n);
  for (int step = 0; step < 50; ++step) {
    // The time step is recomputed before each advance, since it depends on the state the previous
    // step left.
    net.compute_dt();
    net.advance_one_time_step();
  }
  for (const NODE_1D_FV* cell : net.nodes) {
    // Tested for being finite as well as positive, because an infinite area would pass the second
    // check alone.
    EXPECT_TRUE(std::isfinite(run_support::area(*cell)));
    EXPECT_GT(run_support::area(*cell), 0.0);
    EXPECT_TRUE(std::isfinite(run_support::discharge(*cell)));
  }
}

}  // namespace
}  // namespace vorozo::model_from_2d_test
