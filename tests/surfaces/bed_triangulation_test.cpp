// Sections made from 3-D traces, and the bed lofted between them into a
// gridded array: a plane comes back exactly, the ".tri" files are read with
// numpy, and sections that miss a bank stop the run with their lines.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "surfaces/cross_sections.hpp"
#include "surfaces/triangulated_surface.hpp"

#include "geometry/chain_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// The bed of the planar case.
double plane(double x, double y) {
  // Linear interpolation inside a triangle reproduces a plane whichever way the triangles are cut,
  // so results can be compared with this formula directly. For example, plane(10, -12) = 0.5 - 1.2
  // + 3.0 = 2.3. The Python script in PlanarSectionsGiveThePlane repeats the three coefficients,
  // so change both together.
  return 0.05 * x + 0.1 * y + 3.0;
}

// Each point is x, y, z. Pass used = false for a trace that is expected to be skipped.
void add_polyline(ZONE& zone, const std::vector<std::array<double, 3>>& points, bool used = true) {
  VECTOR& v = zone.add_new_vector_zone();
  for (const auto& [x, y, z] : points) v.add_vertex_xyz_vector(x, y, z);
  v.used = used;
}

// A river along x between banks at y = 10 (left) and y = -10 (right), both
// drawn in the direction of the axis; traces across it from y = top to
// y = bottom, their vertices on the plane.
struct River {
  ZONES traces_set;
  // A reference into traces_set, which therefore has to be declared first: members are initialised
  // in the order of their declaration.
  ZONE& traces = traces_set.add_new_zone_zones("traces");
  VECTOR left;
  VECTOR right;
  // Shared because the cross sections keep this very vector as their support; the planar test
  // compares the pointers.
  std::shared_ptr<VECTOR> axis = std::make_shared<VECTOR>();
  QUOR_REAL_2D array;

  // The cell sizes have to divide 100 and 24 exactly, since the cell counts below are truncated to
  // integers. With dx = dy = 0.5 the array has 200 x 48 cells.
  explicit River(double dx = 1.0, double dy = 1.0) {
    left.add_vertex_xyz_vector(0, 10);
    left.add_vertex_xyz_vector(100, 10);
    left.name = "left";
    right.add_vertex_xyz_vector(0, -10);
    right.add_vertex_xyz_vector(100, -10);
    axis->add_vertex_xyz_vector(0, 0);
    axis->add_vertex_xyz_vector(100, 0);
    HEADER_QUOR_GENERIC header;
    header.nbx = static_cast<std::int32_t>(100.0 / dx);
    header.nby = static_cast<std::int32_t>(24.0 / dy);
    header.dx = dx;
    header.dy = dy;
    // The rows run from y = -12 to 12, two metres past each bank, so that there are cells outside
    // the river to find unchanged.
    header.origy = -12.0;
    array.init_real_2d(header);
    // The mark of a cell that nothing has written. Over this grid the plane is at its lowest 1.8,
    // at x = 0 and y = -12, so no gridded bed value can be mistaken for it.
    for (std::size_t k = 0; k < array.cell_count(); ++k) array.values[k] = -99.0f;
  }

  // The defaults run past both banks at y = 10 and -10. A top below 10 misses the left bank, and a
  // bottom above -10 misses the right one.
  void add_trace(double x, double top = 12.0, double bottom = -12.0) {
    std::vector<std::array<double, 3>> points;
    for (double y : {top, 5.0, 0.0, -5.0, bottom}) {
      // Drops the inner vertices that lie beyond a shortened end, so y keeps falling from the left
      // side to the right: top = 8 and bottom = -8 give 8, 5, 0, -5, -8.
      if (y <= top && y >= bottom) points.push_back({x, y, plane(x, y)});
    }
    add_polyline(traces, points);
  }

  // The exact comparison is sound because -99 has an exact float value.
  bool array_untouched() const {
    for (std::size_t k = 0; k < array.cell_count(); ++k) {
      if (array.values[k] != -99.0f) return false;
    }
    return true;
  }
};

TEST(SectionsFromTraces, ProfilesTracesAndNumbers) {
  CROSS_SECTIONS set;
  ZONES traces_set;
  ZONE& traces = traces_set.add_new_zone_zones();
  // Each leg is a 3-4-5 triangle, so the distances along the trace are 0, 5 and 10, and the lowest
  // point, z = 2, is the middle vertex.
  add_polyline(traces, {{0, 0, 5}, {3, 4, 2}, {6, 8, 5}});
  // Unused, so it gives no section and takes no number: the third trace becomes section 2.
  add_polyline(traces, {{1, 1, 1}, {2, 2, 2}}, false);
  add_polyline(traces, {{10, 0, 1}, {10, 6, 3}});
  set.create_from_traces_cross_sections(&traces);

  ASSERT_EQ(set.zones.count(), 1);
  ASSERT_EQ(set.zones(1)->vectors.count(), 2);
  EXPECT_EQ(set.nb_sections_kept, 2);
  const CROSS_SECTION& first = *set.get_cross_section(1);
  EXPECT_EQ(test::xs(first), (std::vector<double>{0, 5, 10}));
  EXPECT_EQ(test::ys(first), (std::vector<double>{5, 2, 5}));
  const PROPERTIES_CROSS_SECTION& p = first.properties;
  EXPECT_EQ(p.trace_start->x, 0.0);
  EXPECT_EQ(p.trace_end->x, 6.0);
  EXPECT_EQ(p.trace_end->y, 8.0);
  EXPECT_EQ(p.trace_end->dimension, 2);
  EXPECT_EQ(p.bed_point->x, 3.0);
  EXPECT_EQ(p.bed_point->y, 4.0);
  // Pointers are compared here: the ends of the section's trace line are the same vertex objects
  // as trace_start and trace_end, not equal copies.
  EXPECT_EQ(p.trace.first()->vertex, p.trace_start);
  EXPECT_EQ(p.trace.last()->vertex, p.trace_end);
  for (int i = 1; i <= 2; ++i) {
    const CROSS_SECTION& s = *set.get_cross_section(i);
    EXPECT_EQ(s.name, "vector");
    EXPECT_FALSE(s.used);
    EXPECT_EQ(s.properties.section_number, i);
    EXPECT_EQ(s.properties.support_vector, nullptr);
  }
  // The sections share no vertex with the traces.
  EXPECT_NE(p.trace_start.get(), traces.vectors(1)->first()->vertex.get());
}

TEST(SectionsFromTraces, FileNameAndNothingToDo) {
  test::TempDir dir;
  ZONES file_set;
  file_set.is_3d = true;
  ZONE& from_file = file_set.add_new_zone_zones();
  add_polyline(from_file, {{0, 0, 1}, {0, 4, 2}});
  file_set.write_zones(dir / "traces.vecz");
  ZONES given_set;
  // Two traces against the file's one, so that the number of sections tells which source was read.
  ZONE& given = given_set.add_new_zone_zones();
  add_polyline(given, {{0, 0, 1}, {0, 4, 2}});
  add_polyline(given, {{5, 0, 1}, {5, 4, 2}});

  RecordingConsole recorder;
  const ScopedConsole installed(recorder);
  CROSS_SECTIONS set;
  // The blanks and quotes around the name have to be stripped before the file can be found.
  set.create_from_traces_cross_sections(&given, "  \"" + (dir / "traces.vecz") + "\"");
  EXPECT_EQ(set.nb_sections_kept, 1);  // the file's traces, not the zone's
  EXPECT_EQ(recorder.transcript(), "");

  // Neither case has anything to read: no zone and no name, then a name whose file is missing. The
  // second also passes a usable zone, which must not be taken in place of the file. Both leave the
  // one section made above.
  for (const auto& [traces, name] : std::vector<std::pair<const ZONE*, std::string>>{
           {nullptr, ""}, {&given, dir / "missing.vecz"}}) {
    recorder.clear();
    if (name.empty()) {
      set.create_from_traces_cross_sections();
    } else {
      set.create_from_traces_cross_sections(traces, name);
    }
    EXPECT_EQ(recorder.transcript(), "Nothing to do ! - Retry !\n");
    EXPECT_EQ(set.nb_sections_kept, 1);
    EXPECT_EQ(set.zones(1)->vectors.count(), 1);
  }

  // A used trace without a vertex is refused, the set unchanged.
  ZONES bad_set;
  ZONE& bad = bad_set.add_new_zone_zones();
  add_polyline(bad, {{0, 0, 1}, {0, 4, 2}});
  bad.add_new_vector_zone("empty trace");
  try {
    set.create_from_traces_cross_sections(&bad);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("empty trace"), std::string::npos);
  }
  EXPECT_EQ(set.zones(1)->vectors.count(), 1);
}

TEST(BedTriangulation, PlanarSectionsGiveThePlane) {
  test::TempDir dir;
  River river;
  for (double x : {10.0, 40.0, 70.0, 90.0}) river.add_trace(x);
  CROSS_SECTIONS set;
  const std::string base = dir / "B";
  // The blanks around the base name must not end up in the names of the files written.
  set.triangulate_bed_cross_sections(river.traces, river.left, river.axis, river.right, river.array,
                                     "  " + base + " ");

  EXPECT_EQ(set.nb_sections_kept, 4);
  EXPECT_EQ(set.support_zones.zones.count(), 1);
  EXPECT_EQ(set.support_zones.zones(1)->vectors(1), river.axis);
  // The crossings went into the banks.
  EXPECT_EQ(river.left.nb_vertices(), 6);
  // Two drawn ends plus one crossing for each of the four traces.
  EXPECT_EQ(river.right.nb_vertices(), 6);
  for (std::int32_t j = 1; j <= 24; ++j) {
    for (std::int32_t i = 1; i <= 100; ++i) {
      const double x = i - 0.5;
      const double y = -12.0 + j - 0.5;
      SCOPED_TRACE(testing::Message() << i << ", " << j);
      // Cell centres fall on halves, so none lies on a limit: row 2 has y = -10.5 and stays
      // unchanged, row 3 has y = -9.5 and is filled. Likewise column 10 is outside and column 11
      // inside.
      if (x >= 10.0 && x <= 90.0 && std::fabs(y) <= 10.0) {
        EXPECT_NEAR(river.array.value(i, j), plane(x, y), 2e-5);
      } else {
        EXPECT_EQ(river.array.value(i, j), -99.0f);
      }
    }
  }

  for (const char* name : {"B.sxy", "B.json", "B1.tri", "B2.tri", "B3.tri"}) {
    EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  }
  // Four sections make three neighbouring pairs, with one surface each.
  EXPECT_FALSE(std::filesystem::exists(dir / "B4.tri"));
  // Each surface, read with numpy: its size adds up, it spans its pair of
  // sections between the banks, and its vertices lie on the plane.
  const std::string script =
      "import sys, numpy as np\n"
      "vertex = np.dtype('<f4,<f4,<f4,<f4,<i2,<i2,<i4,<i2')\n"
      "for name in sys.argv[1:]:\n"
      "    data = open(name, 'rb').read()\n"
      "    n = int(np.frombuffer(data, '<i4', 1, 0)[0])\n"
      "    v = np.frombuffer(data, vertex, n, 4)\n"
      "    m = int(np.frombuffer(data, '<i4', 1, 4 + 26 * n)[0])\n"
      "    t = np.frombuffer(data, '<i4', 3 * m, 8 + 26 * n)\n"
      "    x, y, z = (v[f].astype(float) for f in ('f0', 'f1', 'f2'))\n"
      "    err = np.max(np.abs(z - (0.05 * x + 0.1 * y + 3.0)))\n"
      "    ok = len(data) == 8 + 26 * n + 12 * m and t.min() >= 1 and t.max() <= n\n"
      "    print(int(ok), x.min(), x.max(), y.min(), y.max(), err)\n";
  // The script prints one line of six numbers per file. A vertex record is unpadded: four floats,
  // two 16-bit integers, one of 32 bits and one of 16 make 26 bytes. With the two 4-byte counts
  // and 12 bytes per triangle of indices from 1, the file has 8 + 26 n + 12 m bytes.
  const std::string out =
      test::run_tool({test::python, "-c", script, dir / "B1.tri", dir / "B2.tri", dir / "B3.tri"},
                     "python3-numpy")
          .output;
  std::istringstream lines(out);
  const double ends[] = {10, 40, 70, 90};
  for (int pair = 0; pair < 3; ++pair) {
    SCOPED_TRACE(pair + 1);
    int ok = 0;
    double x_min = 0, x_max = 0, y_min = 0, y_max = 0, error = 1;
    // Stops the test when a line is missing, as when Python could not be started and the output is
    // empty.
    ASSERT_TRUE(lines >> ok >> x_min >> x_max >> y_min >> y_max >> error);
    EXPECT_EQ(ok, 1);
    EXPECT_NEAR(x_min, ends[pair], 1e-4);
    EXPECT_NEAR(x_max, ends[pair + 1], 1e-4);
    EXPECT_NEAR(y_min, -10.0, 1e-4);
    EXPECT_NEAR(y_max, 10.0, 1e-4);
    EXPECT_LT(error, 2e-5);
  }
}

// Profiles and guides are densified at the smaller cell size: between
// traces 20 m across (vertices every 5 m) and banks 30 m apart, a step of
// h gives (20 / h + 1) (30 / h + 1) loft vertices.
TEST(BedTriangulation, DensifiedAtTheSmallerCellSize) {
  struct Case {
    double dx, dy;
    std::int32_t vertices;
  };
  // The last two cases swap dx and dy and expect the same count, 41 * 61 = 2501, which shows that
  // the smaller size counts whichever axis it belongs to. At 1 m the count is 21 * 31 = 651.
  for (const Case& k :
       std::vector<Case>{{1.0, 1.0, 21 * 31}, {1.0, 0.5, 41 * 61}, {0.5, 1.0, 41 * 61}}) {
    SCOPED_TRACE(testing::Message() << k.dx << " x " << k.dy);
    test::TempDir dir;
    River river(k.dx, k.dy);
    for (double x : {10.0, 40.0}) river.add_trace(x);
    CROSS_SECTIONS set;
    set.triangulate_bed_cross_sections(river.traces, river.left, river.axis, river.right,
                                       river.array, dir / "B");
    SURFACE surface;
    surface.read_tri_surface(dir / "B1.tri");
    EXPECT_EQ(surface.vertices.count(), k.vertices);
    // Takes the cell containing x = 20.25, y = 2.25 (14.25 above the grid's lower edge) and
    // compares it at its own centre. With dy = 1 that is row 15, centre y = 2.5; with dy = 0.5 it
    // is row 29, centre y = 2.25. In x, 20 is a multiple of both cell sizes, so the centre is 20 +
    // dx / 2.
    EXPECT_NEAR(river.array.value(static_cast<std::int32_t>(20.25 / k.dx) + 1,
                                  static_cast<std::int32_t>(14.25 / k.dy) + 1),
                plane(20.0 + k.dx / 2, -12.0 + (std::floor(14.25 / k.dy) + 0.5) * k.dy), 2e-5);
  }
}

TEST(BedTriangulation, MissingBanksStopTheRun) {
  test::TempDir dir;
  River river;
  river.add_trace(10.0);
  river.add_trace(40.0, 8.0);        // short of the left bank
  river.add_trace(70.0, 8.0, -8.0);  // short of both
  CROSS_SECTIONS set;
  RecordingConsole recorder;
  const ScopedConsole installed(recorder);
  try {
    set.triangulate_bed_cross_sections(river.traces, river.left, river.axis, river.right,
                                       river.array, dir / "B");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("2 (left)"), std::string::npos) << e.what();
  }
  // Every miss is reported before the run stops, section by section and left before right, so that
  // one run shows all there is to correct.
  EXPECT_EQ(recorder.transcript(),
            "Section 2 does not intersect left bank\n"
            "Section 3 does not intersect left bank\n"
            "Section 3 does not intersect right bank\n"
            "Problems encountered, please fix and retry !\n");
  EXPECT_TRUE(river.array_untouched());
  // The sections are already on disk when the banks are found missing; only the surfaces and the
  // gridding are held back.
  EXPECT_TRUE(std::filesystem::exists(dir / "B.sxy"));
  EXPECT_TRUE(std::filesystem::exists(dir / "B.json"));
  EXPECT_FALSE(std::filesystem::exists(dir / "B1.tri"));
}

// A surface needs two neighbouring sections. One alone is no error: the section is made and saved,
// and the array keeps its values.
TEST(BedTriangulation, OneSectionBuildsNoSurface) {
  test::TempDir dir;
  River river;
  river.add_trace(50.0);
  CROSS_SECTIONS set;
  set.triangulate_bed_cross_sections(river.traces, river.left, river.axis, river.right, river.array,
                                     dir / "B");
  EXPECT_EQ(set.nb_sections_kept, 1);
  EXPECT_TRUE(river.array_untouched());
  EXPECT_TRUE(std::filesystem::exists(dir / "B.sxy"));
  EXPECT_FALSE(std::filesystem::exists(dir / "B1.tri"));
}

TEST(BedTriangulation, ABankDrawnBackwardsIsRefused) {
  River river;
  // Clears the vertices so that the bank can be drawn again from x = 100 to 0. The error below
  // still quotes the name given in River's constructor, so the reset has to keep it.
  river.left.reset_vector();
  river.left.add_vertex_xyz_vector(100, 10);
  river.left.add_vertex_xyz_vector(0, 10);
  // Along the reversed bank these traces cross at 90 and then 60 from its start, so going from
  // section 1 to section 2 runs against its direction.
  for (double x : {10.0, 40.0}) river.add_trace(x);
  CROSS_SECTIONS set;
  RecordingConsole recorder;
  const ScopedConsole installed(recorder);
  try {
    set.triangulate_bed_cross_sections(river.traces, river.left, river.axis, river.right,
                                       river.array);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("left bank \"left\""), std::string::npos) << what;
    EXPECT_NE(what.find("section 1 to section 2"), std::string::npos) << what;
  }
  EXPECT_TRUE(river.array_untouched());
}

}  // namespace
}  // namespace vorozo
