// Triangulated surfaces: the text and ".tri" files (the latter parsed by
// numpy), malformed files, vertex records, drawing through the recorded
// facade and interpolation onto grids against the analytic plane.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/binary_file.hpp"
#include "core/drawing.hpp"
#include "core/error.hpp"
#include "geometry/vector.hpp"
#include "surfaces/triangulated_surface.hpp"

#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"
#include "surfaces_support.hpp"

namespace vorozo {
namespace {

using test::add_vertices;
using test::TempDir;

// Two triangles over the unit square, and a third one sharing vertex 2.
void fill_small(SURFACE& s) {
  // The fifth vertex is picked for its digits: neither 162040.123 nor 1e-3 is exactly a 32-bit
  // float, so a format that stores floats rounds them, while text with enough digits keeps them.
  add_vertices(s, {{0, 0, 1}, {2, 0, 2}, {2, 2, 3}, {0, 2, 4}, {162040.123, -3.5, 1e-3}});
  s.triangles.add_triangle_dynamic_list_of_triangles(s.vertices(1), s.vertices(2), s.vertices(3));
  s.triangles.add_triangle_dynamic_list_of_triangles(s.vertices(1), s.vertices(3), s.vertices(4));
  // Vertex 3 is a corner of all three triangles. Adding a triangle raises the use count of its
  // corners, so the counts of vertices 1 to 5 end as 2, 2, 3, 1, 1; several tests below rely on
  // these numbers.
  s.triangles.add_triangle_dynamic_list_of_triangles(s.vertices(2), s.vertices(5), s.vertices(3));
}

// Flattens the list to three ids per triangle, in list and corner order. The ids are read as they
// stand, so a vertex that was never numbered shows up as 0.
std::vector<std::int32_t> corner_ids(const SURFACE& s) {
  std::vector<std::int32_t> ids;
  for (const LIST_OF_TRIANGLES& p : s.triangles) {
    for (const auto* v :
         {p.triangle->vertex1.get(), p.triangle->vertex2.get(), p.triangle->vertex3.get()}) {
      ids.push_back(v->id);
    }
  }
  return ids;
}

TEST(SurfaceFiles, TextRoundTripKeepsEveryDigitAndCountsUses) {
  TempDir dir;
  SURFACE s;
  fill_small(s);
  s.file_name = dir / "s.txt";
  s.write_surface();
  // fill_small leaves every id at 0, so these numbers show that write_surface itself numbered the
  // vertices from 1 in list order.
  EXPECT_EQ(corner_ids(s), (std::vector<std::int32_t>{1, 2, 3, 1, 3, 4, 2, 5, 3}));

  SURFACE back;
  back.file_name = s.file_name;
  back.read_surface();
  ASSERT_EQ(back.vertices.count(), 5);
  for (std::int32_t k = 1; k <= 5; ++k) {
    // Compared without tolerance: the text must carry enough digits to give back the identical
    // double, 162040.123 included.
    EXPECT_EQ(back.vertices(k)->x, s.vertices(k)->x);
    EXPECT_EQ(back.vertices(k)->y, s.vertices(k)->y);
    EXPECT_EQ(back.vertices(k)->z, s.vertices(k)->z);
    // Reading text builds the triangles but leaves the vertices unnumbered. Code that needs ids
    // must call number_list_of_vertex first.
    EXPECT_EQ(back.vertices(k)->id, 0);
    EXPECT_EQ(back.vertices(k)->dimension, 3);
  }
  // The use counts are not taken from the source surface: they follow from the triangles being
  // added again during the read.
  EXPECT_EQ(back.vertices(1)->use_count, 2);
  EXPECT_EQ(back.vertices(3)->use_count, 3);
  EXPECT_EQ(back.vertices(5)->use_count, 1);
  // Writing again gives the same bytes: the vertex numbers are reproduced.
  back.file_name = dir / "back.txt";
  back.write_surface();
  EXPECT_EQ(test::read_file(dir / "back.txt"), test::read_file(dir / "s.txt"));
}

TEST(SurfaceFiles, EmptySurfaceWritesTwoZeroCountsAndEightBytes) {
  TempDir dir;
  SURFACE s;
  s.file_name = dir / "e.txt";
  s.write_surface();
  EXPECT_EQ(test::read_file(dir / "e.txt"), "           0\n           0\n");
  s.write_tri_surface(dir / "e.tri");
  // Writing a ".tri" file also makes its path the surface's file_name, replacing the text path set
  // above.
  EXPECT_EQ(s.file_name, dir / "e.tri");
  // With no vertices and no triangles only the two 4-byte counts remain, both zero.
  EXPECT_EQ(test::read_file(dir / "e.tri"), std::string(8, '\0'));
  SURFACE back;
  back.read_tri_surface(dir / "e.tri");
  EXPECT_EQ(back.vertices.count(), 0);
  EXPECT_EQ(back.triangles.count(), 0);
}

TEST(SurfaceFiles, TriLayoutParsesWithNumpy) {
  TempDir dir;
  SURFACE s;
  fill_small(s);
  s.write_tri_surface(dir / "s.tri");
  const std::string bytes = test::read_file(dir / "s.tri");
  // A 4-byte vertex count, 26 bytes per vertex, a 4-byte triangle count and three 4-byte numbers
  // per triangle: 8 + 130 + 36 = 174 bytes, with no padding between records.
  EXPECT_EQ(bytes.size(), 8u + 26u * 5u + 12u * 3u);
  // A separate parser checks the layout, since a mistake shared by the writer and the reader would
  // pass a plain round trip.
  const ProgramResult r =
      test::run_tool({test::python, std::string(VOROZO_TEST_DATA) + "/check_tri.py", dir / "s.tri"},
                     "python3-numpy");
  std::ostringstream expected;
  expected << "5\n"
           << "0.0 0.0 1.0 0.0 0 0 1 -1\n"
           << "2.0 0.0 2.0 0.0 0 0 2 -1\n"
           << "2.0 2.0 3.0 0.0 0 0 3 -1\n"
           << "0.0 2.0 4.0 0.0 0 0 4 -1\n"
           // 162040.123 lies between floats 0.015625 apart.
           << "162040.125 -3.5 0.0010000000474974513 0.0 0 0 5 -1\n"
           << "3\n1 2 3\n1 3 4\n2 5 3\n";
  EXPECT_EQ(r.output, expected.str());

  SURFACE back;
  back.read_tri_surface(dir / "s.tri");
  ASSERT_EQ(back.vertices.count(), 5);
  // The coordinate comes back as the stored float widened to double, not as the 162040.123 that
  // was written.
  EXPECT_EQ(back.vertices(5)->x, 162040.125);
  // Unlike the text reader, the ".tri" reader leaves the vertices numbered.
  EXPECT_EQ(back.vertices(4)->id, 4);
  EXPECT_EQ(back.vertices(3)->use_count, 3);
  EXPECT_EQ(corner_ids(back), corner_ids(s));
  back.write_tri_surface(dir / "back.tri");
  // The values read back are already exact floats, so a second write rounds nothing and the bytes
  // must match.
  EXPECT_EQ(test::read_file(dir / "back.tri"), bytes);
}

// Builds the bytes of a ".tri" file. The counts n and m are stored as given and are not checked
// against the lengths of numbers and ids, which is how the malformed cases get counts that
// disagree with the data. Coordinates stay zero, and extra appends zero bytes.
std::string tri_bytes(std::int32_t n, std::int32_t m, std::vector<std::int32_t> numbers,
                      std::vector<std::int32_t> ids, std::size_t extra = 0) {
  std::string out(8 + 26 * numbers.size() + 4 * ids.size() + extra, '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  binary::store<std::int32_t>(p, n);
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    // The vertex number sits 20 bytes into its 26-byte record, after the leading count: for k = 1
    // that is 4 + 26 + 20 = byte 50.
    binary::store<std::int32_t>(p + 4 + 26 * k + 20, numbers[k]);
  }
  // The triangle count follows the last record actually present, whatever n claims; without
  // records it lies at byte 4.
  binary::store<std::int32_t>(p + 4 + 26 * numbers.size(), m);
  for (std::size_t k = 0; k < ids.size(); ++k) {
    binary::store<std::int32_t>(p + 8 + 26 * numbers.size() + 4 * k, ids[k]);
  }
  return out;
}

// The bytes with a float stored at `at`.
std::string with_float(std::string bytes, std::size_t at, float value) {
  // The offset counts from the start of the file. In the first record x is at byte 4, right after
  // the count, and z at byte 12.
  binary::store<float>(reinterpret_cast<unsigned char*>(bytes.data()) + at, value);
  return bytes;
}

TEST(SurfaceFiles, IdsAreRenumberedOnlyWhenVertexOneHasNone) {
  TempDir dir;
  SURFACE s;
  fill_small(s);
  // A nonzero id on the first vertex is enough to make the writer take the list as numbered, so
  // the gaps and zeros after it stay.
  s.vertices(1)->id = 7;  // the others keep id 0
  s.vertices(2)->id = 2;
  s.write_tri_surface(dir / "s.tri");
  EXPECT_EQ(corner_ids(s), (std::vector<std::int32_t>{7, 2, 0, 7, 0, 0, 2, 0, 0}));
  // The corners are written by position whatever the ids: the files read
  // back as the same triangles.
  SURFACE back;
  back.read_tri_surface(dir / "s.tri");
  // Had the ids been written as corners, the file would hold 7 and 0. It holds list positions, so
  // the reader finds 1 to 5.
  EXPECT_EQ(corner_ids(back), (std::vector<std::int32_t>{1, 2, 3, 1, 3, 4, 2, 5, 3}));
  s.file_name = dir / "s.txt";
  s.write_surface();
  back.file_name = s.file_name;
  // The same surface is read into again. The nine ids expected below show that the read replaces
  // the earlier triangles instead of adding to them.
  back.read_surface();
  // Needed because the text reader leaves the ids at 0; without it corner_ids would give only
  // zeros.
  back.vertices.number_list_of_vertex();
  EXPECT_EQ(corner_ids(back), (std::vector<std::int32_t>{1, 2, 3, 1, 3, 4, 2, 5, 3}));
}

// The corners of every triangle, as coordinates.
std::vector<std::array<float, 9>> triangle_corners(const SURFACE& s) {
  // Comparing coordinates instead of ids makes the result independent of how the vertices are
  // numbered or ordered.
  std::vector<std::array<float, 9>> out;
  for (const LIST_OF_TRIANGLES& p : s.triangles) {
    std::array<float, 9>& c = out.emplace_back();
    std::size_t k = 0;
    for (const auto* v :
         {p.triangle->vertex1.get(), p.triangle->vertex2.get(), p.triangle->vertex3.get()}) {
      // Narrowed to float so that surfaces read from text and from ".tri" files can be compared
      // exactly.
      c[k++] = static_cast<float>(v->x);
      c[k++] = static_cast<float>(v->y);
      c[k++] = static_cast<float>(v->z);
    }
  }
  return out;
}

// A ".tri" file whose vertex records are numbered in another order than
// they stand: read, written (".tri" and text) and read again, it joins the
// same vertices.
TEST(SurfaceFiles, FilesNumberedInAnotherOrderKeepTheirTriangles) {
  TempDir dir;
  // Records numbered 3, 1, 2: triangle (1, 2, 3) by number is records 2, 3, 1.
  std::string bytes = tri_bytes(3, 2, {3, 1, 2}, {1, 2, 3, 3, 1, 2});
  for (int k = 0; k < 3; ++k) {
    // Gives the records x = 10, 20 and 30 so that each corner can be told apart. By number, the
    // first triangle then has x = 20, 30, 10 and the second 10, 20, 30.
    binary::store<float>(reinterpret_cast<unsigned char*>(bytes.data()) + 4 + 26 * k,
                         static_cast<float>(10 * (k + 1)));
  }
  test::expect_seed("surfaces_tri_fuzz", "records numbered in another order", bytes);
  test::write_file(dir / "in.tri", bytes);
  SURFACE first;
  first.read_tri_surface(dir / "in.tri");
  const std::vector<std::array<float, 9>> expected = triangle_corners(first);
  // Ties the expected corners to a known value. Without it, a reader that took the numbers as
  // record positions could be wrong in the same way each time and still agree with itself.
  EXPECT_EQ(expected[0][0], 20.0F);  // number 1 is the second record
  first.write_tri_surface(dir / "out.tri");
  SURFACE second;
  second.read_tri_surface(dir / "out.tri");
  EXPECT_EQ(triangle_corners(second), expected);
  first.file_name = dir / "out.txt";
  first.write_surface();
  SURFACE third;
  third.file_name = first.file_name;
  third.read_surface();
  EXPECT_EQ(triangle_corners(third), expected);
}

TEST(SurfaceFiles, MalformedFilesAreRefusedAndLeaveTheSurface) {
  struct Case {
    const char* name;
    // An empty tri field selects the text reader, so the first case, with both strings empty, is
    // an empty text file.
    std::string text;  // a text file, or empty for a ".tri" case
    std::string tri;
    long line;  // of the text file's error
  };
  const std::vector<Case> cases = {
      {"empty", "", {}, 1},
      {"short vertex list", "3\n0 0 0\n1 1 1\n", {}, 4},
      {"letters for a coordinate", "1\n0 x 0\n0\n", {}, 2},
      {"no triangle count", "1\n0 0 0\n", {}, 3},
      {"real vertex number", "3\n0 0 0\n1 0 0\n0 1 0\n1\n1 2.5 3\n", {}, 6},
      {"vertex number 0", "3\n0 0 0\n1 0 0\n0 1 0\n1\n1 0 3\n", {}, 6},
      {"vertex number past N", "3\n0 0 0\n1 0 0\n0 1 0\n1\n1 2 4\n", {}, 6},
      {"negative count", "-1\n", {}, 1},
      {"count beyond the file", "2000000000\n0 0 0\n", {}, 1},
      {"tri shorter than 8 bytes", {}, std::string(7, '\0'), 0},
      {"tri one byte too many", {}, tri_bytes(1, 0, {1}, {}, 1), 0},
      {"tri one byte short", {}, tri_bytes(1, 1, {1}, {1, 1}), 0},
      {"tri negative N", {}, tri_bytes(-1, 0, {}, {}), 0},
      {"tri negative M", {}, tri_bytes(0, -1, {}, {}), 0},
      {"tri huge N", {}, tri_bytes(2000000000, 0, {}, {}), 0},
      {"tri vertex number 0", {}, tri_bytes(1, 0, {0}, {}), 0},
      {"tri vertex number twice", {}, tri_bytes(2, 0, {1, 1}, {}), 0},
      {"tri triangle id past N", {}, tri_bytes(1, 1, {1}, {1, 1, 2}), 0},
      // Places past the largest real (read as infinities), "inf" and "nan".
      {"a coordinate past the largest real", "1\n0 1e999 0\n0\n", {}, 2},
      {"a NaN elevation", "1\n0 0 nan\n0\n", {}, 2},
      {"tri infinite x", {}, with_float(tri_bytes(1, 0, {1}, {}), 4, INFINITY), 0},
      {"tri NaN z", {}, with_float(tri_bytes(1, 0, {1}, {}), 12, NAN), 0},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SURFACE s;
    // Starts from a filled surface, so that a read that fails halfway and has already cleared or
    // changed the lists is noticed below.
    fill_small(s);
    const bool text = c.tri.empty();
    const std::string path = dir / (text ? "bad.txt" : "bad.tri");
    test::write_file(path, text ? c.text : c.tri);
    test::expect_seed(text ? "surfaces_surface_text_fuzz" : "surfaces_tri_fuzz", c.name,
                      text ? c.text : c.tri);
    try {
      if (text) {
        s.file_name = path;
        s.read_surface();
      } else {
        s.read_tri_surface(path);
      }
      ADD_FAILURE() << "accepted";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), path);
      if (text) {
        EXPECT_EQ(e.line(), c.line) << e.what();
      }
    }
    // A reader has to check the whole file before it replaces anything: after a refusal the old
    // five vertices and three triangles are still there.
    EXPECT_EQ(s.vertices.count(), 5);
    EXPECT_EQ(s.triangles.count(), 3);
  }
  SURFACE s;
  // A file that cannot be opened is a different error from one with bad contents.
  EXPECT_THROW(s.read_tri_surface(dir / "missing.tri"), IoError);
}

TEST(SurfaceRecords, RecordsListTheTrianglesAroundEachVertex) {
  SURFACE s;
  fill_small(s);
  // The records are found by vertex id, so the vertices must be numbered first. The refused call
  // must not leave a half-built set of records behind.
  EXPECT_THROW(s.allocate_vertex_records_surface(), Error);  // ids still 0
  EXPECT_FALSE(s.vertex_records.has_value());
  s.vertices.number_list_of_vertex();
  s.allocate_vertex_records_surface();
  ASSERT_TRUE(s.vertex_records.has_value());
  const auto& records = *s.vertex_records;
  ASSERT_EQ(records.size(), 5u);
  // The outer vector counts from 0 and the record's call operator from 1: records[2] belongs to
  // vertex 3, which all three triangles share.
  EXPECT_EQ(records[2].count(), 3);
  EXPECT_EQ(records[2].capacity(), 3);  // sized once by the use count
  // Equal addresses show that a record refers to the surface's own triangles and holds no copies.
  EXPECT_EQ(&records[2](1), &s.triangles(1));
  EXPECT_EQ(&records[2](3), &s.triangles(3));
  EXPECT_EQ(s.triangles(3).index, 3);
  // Built again on demand, not appended to.
  s.allocate_vertex_records_surface();
  // Appending to the old records would give 6 here.
  EXPECT_EQ((*s.vertex_records)[2].count(), 3);
}

TEST(SurfaceRecords, AVertexOfManyTrianglesGetsThemAllInOneGrowth) {
  SURFACE s;
  add_vertices(s, {{0, 0, 0}});
  for (int k = 0; k < 300; ++k) {
    // The 300 points run from angle 0 to 5.98, just short of a full turn, so the fan stays open
    // and has 299 triangles, one per pair of neighbours.
    add_vertices(s, {{std::cos(k * 0.02), std::sin(k * 0.02), 0}});
  }
  for (std::int32_t k = 2; k < 301; ++k) {
    s.triangles.add_triangle_dynamic_list_of_triangles(s.vertices(1), s.vertices(k),
                                                       s.vertices(k + 1));
  }
  EXPECT_EQ(s.vertices(1)->use_count, 299);
  s.vertices.number_list_of_vertex();
  s.allocate_vertex_records_surface();
  EXPECT_EQ((*s.vertex_records)[0].count(), 299);
  EXPECT_EQ((*s.vertex_records)[0].capacity(), 299);
  // Triangles that go lower the counts they raised.
  s.triangles.init_dynamic_list_of_triangles();
  // The records refer to the same triangles as the list, so both are emptied before the count is
  // read.
  s.vertex_records.reset();
  EXPECT_EQ(s.vertices(1)->use_count, 0);
}

TEST(SurfaceTriangleList, GrowsByTheLargerOfRequestAndStep) {
  DYNAMIC_LIST_OF_TRIANGLES list;
  list.append_dynamic_list_of_triangles(nullptr);
  // Growth is the larger of the request and the step: one entry against a step of 0 gives 1. A
  // null triangle is accepted as an entry.
  EXPECT_EQ(list.capacity(), 1);  // step 0 before initialisation
  list.init_dynamic_list_of_triangles();
  list.reserve_dynamic_list_of_triangles(3);
  // Initialising empties the list and sets the step to 1024, so a request for 3 grows the capacity
  // by 1024.
  EXPECT_EQ(list.capacity(), 1024);
  list.reserve_dynamic_list_of_triangles(2000);
  // Reserving raises the count too, 3 + 2000 = 2003. As that exceeds 1024, the capacity grows by
  // the larger of 2000 and 1024, to 3024.
  EXPECT_EQ(list.count(), 2003);
  EXPECT_EQ(list.capacity(), 3024);
  EXPECT_THROW(list.reserve_dynamic_list_of_triangles(-1), ArgumentError);

  // A copied triangle holds fresh vertices of its own.
  const auto a = std::make_shared<VERTEX>(1.0, 2.0, 3.0);
  a->id = 9;
  a->use_count = 4;
  TRIANGLE& t = list.add_triangle_copy_dynamic_list_of_triangles(*a, *a, *a);
  EXPECT_NE(t.vertex1.get(), a.get());
  EXPECT_NE(t.vertex1.get(), t.vertex2.get());
  // This is the number of owners kept by shared_ptr, not the vertex's own use_count field checked
  // below. That field stays 0, so adding a copy does not count as a use, unlike adding shared
  // vertices.
  EXPECT_EQ(t.vertex1.use_count(), 1);
  EXPECT_EQ(t.vertex1->id, 0);
  EXPECT_EQ(t.vertex1->use_count, 0);
  EXPECT_EQ(t.vertex3->z, 3.0);
  EXPECT_EQ(a->use_count, 4);
}

TEST(SurfaceDrawing, GreyOnceThenEachActiveTriangle) {
  SURFACE s;
  fill_small(s);
  s.triangles(2).active = false;
  gl::RecordingPainter painter;
  gl::ScopedPainter scope(painter);
  s.draw_ogl_item({});
  using namespace gl;
  // The normal of (2, 0, 1) x (0, 2, 1), scaled to unit length.
  const double r = std::sqrt(24.0);
  const std::vector<DrawCall> first = {
      begin_call(Primitive::triangles), normal3d_call(-2 / r, -2 / r, 4 / r),
      vertex3d_call(0, 0, 1),           vertex3d_call(2, 0, 2),
      vertex3d_call(2, 2, 3),           end_call()};
  // One colour call, then six calls (begin, normal, three vertices, end) for each of the two
  // active triangles.
  ASSERT_EQ(painter.calls().size(), 1u + 6u + 6u);
  EXPECT_EQ(painter.calls()[0], colour3f_call(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(painter.calls()[1], first[0]);
  const DrawCall& normal = painter.calls()[2];
  EXPECT_EQ(normal.kind, DrawCall::Kind::normal3d);
  // The normal goes through a square root and a division, so it is compared with a tolerance; the
  // vertices must match exactly.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(normal.arguments[c], first[1].arguments[c], 1e-15);
  for (int k = 2; k <= 5; ++k) EXPECT_EQ(painter.calls()[k + 1], first[k]);
  EXPECT_EQ(painter.calls()[7], begin_call(Primitive::triangles));
  // Calls 7 and 8 are begin and normal, so call 9 is the first corner. It is vertex 2, where
  // triangle 3 starts, which shows that the inactive triangle 2 was skipped.
  EXPECT_EQ(painter.calls()[9], vertex3d_call(2, 0, 2));

  // One triangle draws without colour; an inactive one draws nothing.
  painter.clear();
  s.triangles(1).draw_triangle();
  s.triangles(2).draw_triangle();
  EXPECT_EQ(painter.calls().size(), 6u);
  EXPECT_EQ(painter.calls().front(), begin_call(Primitive::triangles));

  // No context, no call.
  painter.clear();
  painter.current = false;
  s.draw_surface();
  EXPECT_TRUE(painter.calls().empty());
}

TEST(SurfaceInterpolation, EdgesAndCornersAreInsideCollinearChangesNothing) {
  SURFACE s;
  // The first three vertices span the plane z = 1 + x + 2y. Vertices 1, 4 and 5 lie on the line y
  // = x, so the triangle flat has no area and defines no plane.
  add_vertices(s, {{0, 0, 1}, {3, 0, 4}, {0, 3, 7}, {1, 1, 0}, {2, 2, 0}});
  TRIANGLE& t = s.triangles.add_triangle_dynamic_list_of_triangles(s.vertices(1), s.vertices(2),
                                                                   s.vertices(3));
  TRIANGLE& flat = s.triangles.add_triangle_dynamic_list_of_triangles(s.vertices(1), s.vertices(4),
                                                                      s.vertices(5));
  struct Case {
    double x, y, inside_z;  // NaN: unchanged
  };
  const double unchanged = std::nan("");
  // Three corners, three points on edges, one inside and three outside. The inside test has no
  // margin: x = -1e-12 already counts as outside.
  for (const Case& c : std::vector<Case>{{0, 0, 1},
                                         {3, 0, 4},
                                         {0, 3, 7},
                                         {1.5, 1.5, 1 + 1.5 + 3},
                                         {1.5, 0, 2.5},
                                         {0, 1, 3},
                                         {1, 1, 1 + 1 + 2},
                                         {3.0000001, 0, unchanged},
                                         {-1e-12, 1, unchanged},
                                         {2, 2, unchanged}}) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    VERTEX p(c.x, c.y, -99.0);
    t.interpolate_inside_triangle(p);
    EXPECT_DOUBLE_EQ(p.z, std::isnan(c.inside_z) ? -99.0 : c.inside_z);
    VERTEX q(c.x, c.y, -99.0);
    t.interpolate_triangle(q);
    // interpolate_triangle does no inside test and extends the plane: at (2, 2), outside the
    // triangle, it gives 1 + 2 + 4 = 7.
    EXPECT_NEAR(q.z, 1 + c.x + 2 * c.y, 1e-9);  // the plane everywhere
    VERTEX r(c.x, c.y, -99.0);
    // Some of these points, such as (1, 1), lie on the collinear triangle itself, and z must still
    // stay as it was.
    flat.interpolate_inside_triangle(r);
    flat.interpolate_triangle(r);
    EXPECT_EQ(r.z, -99.0);
  }
  EXPECT_EQ(t.get_centroid_triangle().z, 4.0);
  EXPECT_EQ(t.get_centroid_triangle().dimension, 3);
}

TEST(SurfaceInterpolation, ArrayGetsThePlaneUnderTheTrianglesOnly) {
  // The plane z = 2 + 0.5 x - 0.25 y over a fan of triangles that covers
  // x in [-3, 7], y in [1, 9]; the grid spans x in [0, 10], y in [0, 8],
  // so triangles straddle its left and top borders.
  const auto plane = [](double x, double y) { return 2.0 + 0.5 * x - 0.25 * y; };
  SURFACE s;
  const std::vector<std::array<double, 2>> ring = {{-3, 1}, {7, 1}, {7, 9}, {-3, 9}};
  add_vertices(s, {{2, 5, plane(2, 5)}});
  for (const auto& [x, y] : ring) add_vertices(s, {{x, y, plane(x, y)}});
  for (std::int32_t k = 0; k < 4; ++k) {
    s.triangles.add_triangle_dynamic_list_of_triangles(s.vertices(1), s.vertices(2 + k),
                                                       s.vertices(2 + (k + 1) % 4));
  }
  // A triangle wholly outside the grid touches nothing.
  add_vertices(s, {{20, 20, 0}, {30, 20, 0}, {20, 30, 0}});
  s.triangles.add_triangle_dynamic_list_of_triangles(s.vertices(6), s.vertices(7), s.vertices(8));

  QUOR_REAL_2D array;
  HEADER_QUOR_GENERIC header;
  header.nbx = 20;
  header.nby = 16;
  header.dx = header.dy = 0.5;
  // If the offset were used, the grid would start at x = 1000, no triangle would reach it and
  // every cell would keep its old value.
  header.translx = 1000.0;  // not applied
  array.init_real_2d(header);
  // A value the plane does not take on this grid, so untouched cells can be told from written
  // ones.
  for (std::size_t k = 0; k < array.cell_count(); ++k) array.values[k] = -7.0f;
  s.interpolate_on_array_surface(array);
  for (std::int32_t j = 1; j <= 16; ++j) {
    for (std::int32_t i = 1; i <= 20; ++i) {
      // Values belong to cell centres: column 1 is at x = 0.25 and column 20 at 9.75.
      const double x = (i - 0.5) * 0.5;
      const double y = (j - 0.5) * 0.5;
      // Only the right and lower edges of the covered area cross the grid. Centres fall at 6.75
      // and 7.25, and at 0.75 and 1.25, never on an edge, so 14 by 14 cells are covered without
      // doubtful ones.
      const bool covered = x <= 7.0 && y >= 1.0;
      SCOPED_TRACE(testing::Message() << i << ", " << j);
      if (covered) {
        EXPECT_NEAR(array.value(i, j), plane(x, y), 1e-5);
      } else {
        EXPECT_EQ(array.value(i, j), -7.0f);
      }
    }
  }
}

TEST(SurfaceSelection, CentroidsInsideThePolygonStayActive) {
  SURFACE s;
  fill_small(s);
  VECTOR polygon;
  // The polygon is the lower right half of the square, below the line y = x.
  for (const auto& [x, y] : std::vector<std::array<double, 2>>{{0, 0}, {2, 0}, {2, 2}}) {
    polygon.add_vertex_xyz_vector(x, y);
  }
  polygon.close_vector();
  s.select_inside_surface(polygon);
  EXPECT_TRUE(s.triangles(1).active);  // centroid (4/3, 2/3)
  // Its centroid (2/3, 4/3) lies above the line y = x, though two of its corners are polygon
  // corners: the centroid decides, not the vertices.
  EXPECT_FALSE(s.triangles(2).active);
  // The far fifth vertex pulls this centroid to x of about 54015, well outside the polygon.
  EXPECT_FALSE(s.triangles(3).active);
}

}  // namespace
}  // namespace vorozo
