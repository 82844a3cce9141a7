// Zones and points to and from shapefile sets: imports of pyshp's sets,
// export bytes, attribute tables and their messages, round trips through
// pyshp, GDAL and our own import.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <string>
#include <vector>

#include "core/binary_file.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "geometry/geometry_lists.hpp"
#include "geometry/shapefile/shapefile.hpp"
#include "geometry/vector.hpp"
#include "geometry/vector_with_values.hpp"
#include "geometry/zone.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::read_file;
using test::TempDir;

const std::string kPyshpZones = std::string(VOROZO_TEST_DATA) + "/shapefile/pyshp_zones.py";

using Points = std::vector<std::array<double, 3>>;

// The vertices of a polyline in chain order, a ring read once.
Points vertices(const VECTOR& v) {
  Points out;
  // The vertex count ends the walk, not a null next, so a ring is gone round once. An empty
  // polyline takes no step, and its first node is not used.
  const SEGMENT_PTR* node = v.first();
  for (std::int32_t k = 0; k < v.nb_vertices(); ++k, node = node->next)
    out.push_back({node->vertex->x, node->vertex->y, node->vertex->z});
  return out;
}

using test::be32;
using test::le32;
using test::le64;

class PyshpZones : public ::testing::Test {
 protected:
  void SetUp() override {
    test::run_tool({test::python, kPyshpZones, "write", sets.path()}, "python3-pyshp");
  }
  nlohmann::json dump(const std::string& stem) {
    return nlohmann::json::parse(
        test::run_tool({test::python, kPyshpZones, "dump", stem}, "python3-pyshp").output);
  }
  TempDir sets{"vorozo-pyshp-"};
  TempDir out{"vorozo-out-"};
  // The order of these two members matters: use_ is built from console_, so it must come after it,
  // and it is then destroyed before it.
  RecordingConsole console_;
  ScopedConsole use_{console_};
};

// ---- Imports ---------------------------------------------------------------------

TEST_F(PyshpZones, RingsBecomeClosedPolylinesAndTheTranslationStays) {
  ZONES set;
  set.translation_x = 1000.0;
  set.translation_y = 2000.0;
  // The import must replace this zone, so that the two zones counted below are both from the file,
  // and leave the translation as it was.
  set.add_new_zone_zones("old");
  set.import_shapefile_zones(sets / "rings");
  ASSERT_EQ(set.zones.count(), 2);
  EXPECT_EQ(set.translation_x, 1000.0);
  const ZONE& z = *set.zones(1);
  EXPECT_EQ(z.name, "zone_1");
  ASSERT_EQ(z.vectors.count(), 1);
  const VECTOR& ring = *z.vectors(1);
  EXPECT_EQ(ring.name, "part_1");
  EXPECT_TRUE(ring.closed());
  // The record holds 5 points for this ring, as ConvertWritesTheVectorFile shows. The last repeats
  // the first and is dropped when the polyline is closed, which leaves 4 vertices.
  EXPECT_EQ(vertices(ring), (Points{{0, 0, 0}, {0, 4, 0}, {4, 4, 0}, {4, 0, 0}}));
  EXPECT_EQ(ring.first()->vertex->dimension, 2);
  EXPECT_EQ(set.zones(2)->name, "zone_2");

  // Names from a column: leading blanks kept, trailing ones dropped.
  set.import_shapefile_zones(sets / "rings", 3);
  EXPECT_EQ(set.zones(1)->name, "  12");
  EXPECT_EQ(set.zones(2)->name, "x");
  // Columns count from 1 and this table has 3, as ValuesFromTheTable shows, so 4 and 0 lie just
  // outside on either side.
  EXPECT_THROW(set.import_shapefile_zones(sets / "rings", 4), ArgumentError);
  EXPECT_THROW(set.import_shapefile_zones(sets / "rings", 0), ArgumentError);
}

TEST_F(PyshpZones, PartsOfPolylinesElevationsAndPoints) {
  ZONES set;
  set.import_shapefile_zones(sets / "lines");
  ASSERT_EQ(set.zones.count(), 3);
  const ZONE& two = *set.zones(1);
  ASSERT_EQ(two.vectors.count(), 2);
  EXPECT_FALSE(two.vectors(1)->closed());
  EXPECT_EQ(vertices(*two.vectors(2)), (Points{{5, 5, 0}, {6, 6, 0}}));
  EXPECT_EQ(two.vectors(2)->name, "part_2");
  const ZONE& closed = *set.zones(2);
  EXPECT_TRUE(closed.vectors(1)->closed());
  EXPECT_EQ(closed.vectors(1)->nb_vertices(), 3);
  // A part too short for a line still makes a polyline, an empty one, so the polylines keep the
  // numbers of their parts.
  EXPECT_EQ(closed.vectors(2)->nb_vertices(), 0);  // a single point
  EXPECT_FALSE(closed.vectors(2)->closed());
  EXPECT_EQ(set.zones(3)->vectors.count(), 0);  // the null record

  set.import_shapefile_zones(sets / "polyz");
  const VECTOR& z = *set.zones(1)->vectors(1);
  // The z section gives the vertices their elevations and makes them 3-dimensional, where those of
  // the plain rings above have dimension 2.
  EXPECT_EQ(vertices(z), (Points{{0, 0, 10}, {0, 4, 10}, {4, 4, 14}, {4, 0, 14}}));
  EXPECT_EQ(z.first()->vertex->dimension, 3);

  set.import_shapefile_zones(sets / "patch");
  ASSERT_EQ(set.zones(1)->vectors.count(), 2);
  EXPECT_EQ(vertices(*set.zones(1)->vectors(1)).back(), (std::array<double, 3>{1, 1, 4}));
  EXPECT_TRUE(set.zones(1)->vectors(2)->closed());

  set.import_shapefile_zones(sets / "points");
  ASSERT_EQ(set.zones.count(), 3);
  // The 3 records, the null one among them, make 3 zones, but a point gives no polyline.
  for (const auto& zone : set.zones) EXPECT_EQ(zone->vectors.count(), 0);
}

TEST_F(PyshpZones, MergeModeJoinsTheRingsByLinkSegments) {
  ZONES set;
  // The last argument joins the parts of a record into one polyline. One link leads from the first
  // ring to the second and another leads back, so a single closed chain runs through both.
  set.import_shapefile_zones(sets / "merge", std::nullopt, true);
  ASSERT_EQ(set.zones(1)->vectors.count(), 1);
  const VECTOR& v = *set.zones(1)->vectors(1);
  EXPECT_TRUE(v.closed());
  EXPECT_EQ(v.name, "vector");
  // Points 1, 2, 3, 4, 6, 7, 8, 6, 4 of the record.
  EXPECT_EQ(vertices(v), (Points{{0, 0, 0},
                                 {0, 4, 0},
                                 {4, 4, 0},
                                 {4, 0, 0},
                                 {1, 1, 0},
                                 {2, 1, 0},
                                 {2, 2, 0},
                                 {1, 1, 0},
                                 {4, 0, 0}}));
  std::vector<bool> edges;
  std::vector<const VERTEX*> held;
  const SEGMENT_PTR* node = v.first();
  for (int k = 0; k < v.nb_vertices(); ++k, node = node->next) {
    edges.push_back(node->edge);
    held.push_back(node->vertex.get());
  }
  // edge belongs to the segment that starts at the node. It is false at the fourth node, from
  // point 4 to 6, and at the eighth, from 6 back to 4; the last segment, from 4 to 1, is a true
  // side of the first ring again.
  EXPECT_EQ(edges, (std::vector<bool>{true, true, true, false, true, true, true, false, true}));
  // Addresses are compared, not coordinates: the way back holds the same two vertices as the way
  // out, so a change to one shows in both places.
  EXPECT_EQ(held[7], held[4]);  // the second 6 is the first 6
  EXPECT_EQ(held[8], held[3]);
  // Two nodes hold this vertex, and its own count must say so.
  EXPECT_EQ(held[4]->use_count, 2);

  // Open lines stay open, joined by one link.
  set.import_shapefile_zones(sets / "lines", std::nullopt, true);
  const VECTOR& line = *set.zones(1)->vectors(1);
  EXPECT_FALSE(line.closed());
  // The parts have 3 and 2 vertices. The link therefore leaves the third node, which is
  // first()->next->next below.
  EXPECT_EQ(line.nb_vertices(), 5);
  EXPECT_FALSE(line.first()->next->next->edge);
}

TEST_F(PyshpZones, ValuesFromTheTable) {
  ZONES set;
  set.import_shapefile_values_zones(sets / "rings", true);
  ASSERT_EQ(set.zones.count(), 2);
  const ZONE& z = *set.zones(1);
  // This import fills vectors_with_values and leaves vectors empty, the reverse of
  // import_shapefile_zones.
  EXPECT_EQ(z.vectors.count(), 0);
  ASSERT_EQ(z.vectors_with_values.count(), 1);
  const VECTOR_WITH_VALUES& item = *z.vectors_with_values(1);
  EXPECT_EQ(item.vector->name, "part_1");
  EXPECT_TRUE(item.vector->closed());
  ASSERT_EQ(item.nb_groups(), 1);
  const auto& values = item.group(1).params();
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].name, "NAME");
  EXPECT_EQ(values[0].value, "first");  // the value layer keeps no trailing blanks
  EXPECT_EQ(values[0].type_letter, 'C');
  EXPECT_EQ(values[1].name, "AREA");
  // Blanks in front are kept: the 6 characters of 16.000 come with 6 blanks before them.
  EXPECT_EQ(values[1].value, "      16.000");
  EXPECT_EQ(values[1].type_letter, 'N');
  // For a number attribute_length carries the decimals of the field, here the 3 of 16.000. The
  // export uses it the same way, as the decimals in TableOfValues show.
  EXPECT_EQ(values[1].attribute_length, 3);

  set.import_shapefile_values_zones(sets / "rings");
  // Without the flag the polyline still has its group of values, but the group is empty.
  EXPECT_EQ(set.zones(2)->vectors_with_values(1)->group(1).count(), 0);
}

TEST_F(PyshpZones, PointsWithAndWithoutValuesSkipNullRecords) {
  DYNAMIC_LIST_OF_VERTEX cloud;
  // The name comes with a blank in front and in quotes, and the reader must take off both before
  // it can find the files.
  cloud.read_shapefile_list_of_vertex(" \"" + (sets / "points") + "\"");
  // The set has 3 records with a null one in the middle. It leaves no gap in the list, so item 2
  // is record 3.
  ASSERT_EQ(cloud.count(), 2);
  EXPECT_EQ(cloud(2)->x, -4.0);
  EXPECT_EQ(cloud(2)->z, -6.0);
  EXPECT_EQ(cloud(2)->dimension, 3);
  cloud.read_shapefile_list_of_vertex(sets / "multipoints");
  // A multipoint set gives no vertices, and the two read before are gone: a read replaces the list
  // even when it finds nothing to add.
  EXPECT_EQ(cloud.count(), 0);

  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES points;
  points.read_shapefile_points_with_values(sets / "points", true);
  ASSERT_EQ(points.count(), 2);
  const auto& second = points(2)->values.at(0).params();
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].name, "ID");
  EXPECT_EQ(second[0].value, "    3");  // its own record's row, not row 2
  EXPECT_EQ(second[1].value, "three");
  points.read_shapefile_points_with_values(sets / "points");
  // One group is there even when no values were asked for, so values[0] exists in both cases.
  EXPECT_EQ(points(1)->values.size(), 1u);
  EXPECT_EQ(points(1)->values[0].count(), 0);
}

TEST_F(PyshpZones, ConvertWritesTheVectorFile) {
  ZONES set;
  // The conversion differs from the import: zones are named shape_ and a number, and a ring stays
  // open with its 5 points, the last equal to the first.
  set.convert_shapefile_zones(sets / "rings", out / "rings.vec");
  ASSERT_EQ(set.zones.count(), 2);
  EXPECT_EQ(set.zones(2)->name, "shape_2");
  EXPECT_FALSE(set.zones(1)->vectors(1)->closed());
  EXPECT_EQ(set.zones(1)->vectors(1)->nb_vertices(), 5);
  ZONES back;
  back.read_zones(out / "rings.vec");
  ASSERT_EQ(back.zones.count(), 2);
  EXPECT_EQ(back.zones(1)->vectors(1)->nb_vertices(), 5);
  set.convert_shapefile_zones(sets / "polyz", out / "z.vec");
  // A set with elevations converts to no zones, and those left from the rings are dropped.
  EXPECT_EQ(set.zones.count(), 0);
}

TEST_F(PyshpZones, TablesShorterThanTheRecordsAreRefused) {
  std::string dbf = read_file(sets / "points.dbf");
  // Bytes 4 to 7 of a table hold its record count. Lowering it from 3 to 2 leaves the main file's
  // third record without a row.
  binary::store(dbf.data() + 4, 2);
  test::write_file(sets / "points.dbf", dbf);
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES points;
  EXPECT_THROW(points.read_shapefile_points_with_values(sets / "points", true), FileContentError);
  // Without values the row is not needed, so the same short table does no harm. Zone names from a
  // column, below, do need it.
  EXPECT_NO_THROW(points.read_shapefile_points_with_values(sets / "points"));
  ZONES set;
  EXPECT_THROW(set.import_shapefile_zones(sets / "points", 1), FileContentError);
}

// ---- Exports ---------------------------------------------------------------------

VECTOR& polyline(ZONE& zone, const std::vector<std::array<double, 2>>& xy, bool closed) {
  VECTOR& v = zone.add_new_vector_zone();
  for (const auto& p : xy) v.add_vertex_xyz_vector(p[0], p[1]);
  if (closed) v.close_vector();
  return v;
}

TEST_F(PyshpZones, ExportOfTwoRingsAndOfThreeZonesOfLines) {
  ZONES rings;
  ZONE& z = rings.add_new_zone_zones("A");
  polyline(z, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, true);
  polyline(z, {{5, 5}, {6, 5}, {6, 6}}, true);
  rings.export_shapefile_zones(out / "rings");
  const std::string shp = read_file(out / "rings.shp");
  EXPECT_EQ(le32(shp, 32), 5);
  EXPECT_EQ(le32(read_file(out / "rings.shx"), 32), 5);
  // Rings of 4 and 3 vertices are written with their first vertex repeated, as 5 and 4 points. 44
  // bytes, 2 parts of 4 and 9 points of 16 make 196 bytes, or 98 words, and the second part starts
  // at point 5.
  EXPECT_EQ(be32(shp, 104), 98);
  EXPECT_EQ(le32(shp, 108 + 36), 2);
  EXPECT_EQ(le32(shp, 108 + 40), 9);
  EXPECT_EQ(le32(shp, 108 + 48), 5);
  EXPECT_EQ(le64(shp, 108 + 52 + 16 * 4), 0.0);  // ring 1 ends on its first vertex
  EXPECT_EQ(le64(shp, 108 + 52 + 16 * 8), 5.0);  // ring 2 too
  EXPECT_EQ(le64(shp, 108 + 52 + 16 * 8 + 8), 5.0);

  ZONES lines;
  // This first polyline is open, which makes the whole set one of lines, type 3, in spite of the
  // closed polyline in the second zone.
  polyline(lines.add_new_zone_zones("one"), {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}}, false);
  ZONE& second = lines.add_new_zone_zones("two");
  polyline(second, {{0, 0}, {1, 0}, {2, 0}}, false);
  polyline(second, {{0, 0}, {1, 0}, {2, 0}, {3, 3}}, true);
  polyline(lines.add_new_zone_zones("three"), {{7, 7}, {8, 9}}, false);
  lines.translation_x = 1e5;
  lines.export_shapefile_zones(out / "lines");
  const std::string l = read_file(out / "lines.shp");
  const std::string x = read_file(out / "lines.shx");
  EXPECT_EQ(le32(l, 32), 3);
  EXPECT_EQ(be32(l, 24), 248);
  EXPECT_EQ(l.size(), 496u);
  EXPECT_EQ(be32(x, 24), 62);
  // The second record has 2 parts and 7 points, 44 + 8 + 112 = 164 bytes or 82 words: in a set of
  // lines the closed polyline keeps its 4 vertices and the first is not repeated. With 4 words of
  // record header, the offsets are 50, 50 + 4 + 64 = 118 and 118 + 4 + 82 = 204, and the file ends
  // at 204 + 4 + 40 = 248.
  const std::array<int, 3> offsets = {50, 118, 204}, lengths = {64, 82, 40};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(be32(x, 100 + 8 * i), offsets[i]);
    EXPECT_EQ(be32(x, 104 + 8 * i), lengths[i]);
    // The index offset counts words, so twice its value is the byte where the record starts, with
    // its number.
    EXPECT_EQ(be32(l, 2 * static_cast<std::size_t>(offsets[i])), static_cast<int>(i + 1));
  }
  EXPECT_EQ(le64(l, 36), 0.0);  // no translation added
  EXPECT_EQ(le64(l, 60), 9.0);  // y max
}

TEST_F(PyshpZones, EmptyPolylinesAndZonesExportWithoutStrayParts) {
  // An import of empty parts (a single point) and a null record, exported
  // back as polygons: the empty polyline adds no part, the empty zone an
  // empty record; a later open line is closed on its own first vertex.
  ZONES set;
  set.import_shapefile_zones(sets / "lines");
  std::swap(set.zones(1), set.zones(2));  // a closed ring first: polygons
  set.export_shapefile_zones(out / "back");
  SHAPEFILE back;
  back.read_shapefile(out / "back");
  ASSERT_EQ(back.main.header.shape_type, 5);
  const auto& first = dynamic_cast<const WSPOLYGON&>(back.main.shape(1));
  // The ring of 3 vertices gets its first again, which makes 4 points. The empty polyline beside
  // it leaves no trace.
  EXPECT_EQ(first.nb_parts, 1);
  EXPECT_EQ(first.nb_points, 4);
  const auto& open = dynamic_cast<const WSPOLYGON&>(back.main.shape(2));
  // The open lines have 3 and 2 vertices. Closed, they take 4 and 3 points, so the second part
  // starts at 4, and points 3 and 6 repeat points 0 and 4.
  EXPECT_EQ(open.parts, (std::vector<std::int32_t>{0, 4}));
  EXPECT_EQ(open.points[3], open.points[0]);
  EXPECT_EQ(open.points[6], open.points[4]);
  const auto& empty = dynamic_cast<const WSPOLYGON&>(back.main.shape(3));
  // An empty zone is a polygon without parts and not a null record: type, box and two counts are
  // 44 bytes, or 22 words.
  EXPECT_EQ(empty.record_header.content_length, 22);
  EXPECT_EQ(empty.nb_parts, 0);
  EXPECT_EQ(empty.box, (std::array<double, 4>{}));

  ZONES none;
  none.add_new_zone_zones("nothing");
  none.export_shapefile_zones(out / "none");
  SHAPEFILE n;
  n.read_shapefile(out / "none");
  // With no polyline to decide the type the set is one of lines. The zone still has its record,
  // and the header's box is 0 rather than the start values of a search for bounds.
  EXPECT_EQ(n.main.header.shape_type, 3);
  EXPECT_EQ(n.main.nb_records, 1);
  EXPECT_EQ(n.main.header.x_max, 0.0);
}

TEST_F(PyshpZones, ExportsReadBackByOurImportPyshpAndGdal) {
  ZONES set;
  polyline(set.add_new_zone_zones("A"), {{0.5, 0}, {0, 1}, {1, 1.25}, {1, 0}}, true);
  ZONE& b = set.add_new_zone_zones("  B");
  polyline(b, {{10, 10}, {10, 12}, {12, 12}}, true);
  polyline(b, {{20, 20}, {20, 21}, {21, 21}, {21, 20}}, true);  // clockwise: not a hole
  set.export_shapefile_zones(out / "zones");

  ZONES back;
  back.import_shapefile_zones(out / "zones", 1);
  ASSERT_EQ(back.zones.count(), 2);
  for (int i = 1; i <= 2; ++i) {
    // The two blanks before B are lost in the export, not in the import, which keeps leading
    // blanks as the test of the rings shows.
    EXPECT_EQ(back.zones(i)->name, std::string(i == 1 ? "A" : "B"));
    ASSERT_EQ(back.zones(i)->vectors.count(), set.zones(i)->vectors.count());
    for (int j = 1; j <= back.zones(i)->vectors.count(); ++j) {
      EXPECT_TRUE(back.zones(i)->vectors(j)->closed());
      EXPECT_EQ(vertices(*back.zones(i)->vectors(j)), vertices(*set.zones(i)->vectors(j)));
    }
  }

  const nlohmann::json p = dump(out / "zones");
  EXPECT_EQ(p["type"], 5);
  EXPECT_EQ(p["fields"], nlohmann::json::array({"data"}));
  EXPECT_EQ(p["records"], nlohmann::json::parse(R"([["A"], ["B"]])"));
  EXPECT_EQ(p["shapes"][1][1], nlohmann::json::parse("[[20,20],[20,21],[21,21],[21,20],[20,20]]"));

  const std::string info = test::run_tool({"ogrinfo", "-al", out / "zones.shp"}, "gdal-bin").output;
  EXPECT_NE(info.find("data (String) = B"), std::string::npos) << info;
  // The text repeats ogrinfo's own way of printing numbers, 0.0 beside 0, so a change in that
  // tool's output can fail this line while the set is the same.
  EXPECT_NE(info.find("POLYGON ((0.5 0.0,0 1,1.0 1.25,1 0,0.5 0.0))"), std::string::npos) << info;
  test::run_tool({"ogr2ogr", "-f", "GeoJSON", out / "zones.geojson", out / "zones.shp"},
                 "gdal-bin");
  const auto geo = nlohmann::json::parse(read_file(out / "zones.geojson"));
  const auto& second = geo["features"][1]["geometry"];
  // Shapefiles tell an outer ring from a hole by its direction. Both rings of B run clockwise, so
  // GDAL makes two polygons of them and not one with a hole.
  EXPECT_EQ(second["type"], "MultiPolygon");
  EXPECT_EQ(second["coordinates"][1][0],
            nlohmann::json::parse("[[20,20],[20,21],[21,21],[21,20],[20,20]]"));
}

TEST_F(PyshpZones, PointExport) {
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES points;
  for (const auto& [x, y, z] :
       std::vector<std::array<double, 3>>{{0, 0, 1}, {10, 5, -2}, {4, 20, 3}}) {
    auto item = std::make_shared<VERTEX_WITH_VALUES>();
    item->vertex = std::make_shared<VERTEX>(x, y, z);
    item->values.resize(1);
    // Longer than the 50 characters that come back below: the export cuts the text to fit its
    // field.
    item->values[0].add_param(std::string(60, 'v'), "h");
    item->values[0].add_param(std::to_string(x), "q");
    points.add_to_list_of_vertex_with_values(item);
  }
  points.export_shapefile_points(out / "pts");
  const std::string shp = read_file(out / "pts.shp");
  const std::string shx = read_file(out / "pts.shx");
  EXPECT_EQ(le32(shp, 32), 11);
  EXPECT_EQ(be32(shx, 24), 62);
  for (int i = 0; i < 3; ++i) {
    // A PointZ has 36 bytes of contents, a type and four doubles, which is 18 words. With 4 words
    // of header a record takes 22, so the offsets are 50, 72 and 94.
    EXPECT_EQ(be32(shx, 100 + 8 * i), 50 + 22 * i);
    EXPECT_EQ(be32(shx, 104 + 8 * i), 18);
  }
  // The header's box has x min at 36, x max at 52, z min at 68 and z max at 76. The three points
  // span x from 0 to 10 and z from -2 to 3.
  EXPECT_EQ(le64(shp, 36), 0.0);
  EXPECT_EQ(le64(shp, 52), 10.0);
  EXPECT_EQ(le64(shp, 68), -2.0);
  EXPECT_EQ(le64(shp, 76), 3.0);
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES back;
  back.read_shapefile_points_with_values(out / "pts", true);
  ASSERT_EQ(back.count(), 3);
  EXPECT_EQ(back(2)->vertex->z, -2.0);
  EXPECT_EQ(back(1)->values[0].params()[0].value, std::string(50, 'v'));
  const nlohmann::json p = dump(out / "pts");
  EXPECT_EQ(p["fields"], nlohmann::json::array({"h", "q"}));

  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES empty;
  empty.export_shapefile_points(out / "empty");
  // An empty list still writes a main file, the bare header.
  EXPECT_EQ(read_file(out / "empty.shp").size(), 100u);
}

// ---- Attribute tables --------------------------------------------------------------

std::shared_ptr<VECTOR_WITH_VALUES> with_values(
    ZONE& zone, const std::vector<std::array<std::string, 4>>& values, int sets = 1) {
  // Builds a line of two vertices with its values and adds it to the zone. A row of values gives
  // the name, the text, the type letter and the decimals, in that order.
  auto v = std::make_shared<VECTOR>();
  v->add_vertex_xyz_vector(0.0, 0.0);
  v->add_vertex_xyz_vector(1.0, 1.0);
  auto item = std::make_shared<VECTOR_WITH_VALUES>();
  item->init_vector_with_values(v, true);
  // The values below go into group 1; a second group stays empty and serves to bring out the
  // message about several sets.
  item->values.resize(static_cast<std::size_t>(sets));
  for (const auto& [name, text, letter, length] : values) {
    // add_param takes the text before the name, the reverse of the order in the rows.
    item->group(1).add_param(text, name, std::nullopt, true, letter[0],
                             static_cast<std::int16_t>(std::stoi(length)));
  }
  zone.vectors_with_values.add_to_list_of_vector_with_values(item);
  return item;
}

TEST_F(PyshpZones, TableOfZoneNames) {
  ZONES set;
  set.add_new_zone_zones("A");
  set.add_new_zone_zones("  B");
  set.add_new_zone_zones("'long name'");
  SHAPEFILE shp;
  set.create_dbf_for_export_to_shapefile(shp);
  const DBF_FILE& t = shp.dbf;
  ASSERT_EQ(t.field_count(), 1);
  EXPECT_EQ(t.description(1).name, "data");
  // The width is that of the longest name once its quotes are off: 9 for long name. B loses its
  // leading blanks and is filled up to 9 characters.
  EXPECT_EQ(t.width(1), 9);
  EXPECT_EQ(t.description(1).type_letter, 'C');
  EXPECT_EQ(t.cell(2, 1).text(), "B        ");
  EXPECT_EQ(t.cell(3, 1).text(), "long name");
  EXPECT_EQ(t.version, 3);
}

TEST_F(PyshpZones, TableOfValues) {
  ZONES set;
  ZONE& one = set.add_new_zone_zones("one");
  with_values(one, {{"q", "12.5", "N", "2"}, {"id", "7", "C", "0"}});
  with_values(one, {{"q", "3.25", "N", "2"}, {"id", "'quoted'", "C", "0"}});  // wins
  set.add_new_zone_zones("empty");
  ZONE& three = set.add_new_zone_zones("three");
  with_values(three, {{"id", "9", "C", "0"}, {"q", "-1", "N", "2"}});
  SHAPEFILE shp;
  set.create_dbf_for_export_to_shapefile(shp, true);
  const DBF_FILE& t = shp.dbf;
  // The first vector's values give the fields and their order. Later values find their field by
  // name, so the third zone, which lists id before q, still puts -1 in column 1.
  ASSERT_EQ(t.field_count(), 2);
  EXPECT_EQ(t.description(1).name, "q");
  EXPECT_EQ(t.description(1).type_letter, 'N');
  EXPECT_EQ(t.description(1).decimals, 2);
  EXPECT_EQ(t.description(2).name, "id");
  EXPECT_EQ(t.description(2).type_letter, 'C');
  // The longest texts for q, 12.5 and 3.25, have 4 characters.
  EXPECT_EQ(t.width(1), 4);
  EXPECT_EQ(t.width(2), 6);
  ASSERT_EQ(t.record_count(), 3);
  EXPECT_EQ(t.cell(1, 1).text(), "3.25");
  EXPECT_EQ(t.cell(1, 2).text(), "'quoted'");
  EXPECT_EQ(t.cell(2, 2).text(), "'quoted'");  // a zone without values repeats the last
  EXPECT_EQ(t.cell(3, 1).text(), "-1");
  EXPECT_EQ(console_.transcript(), "");

  set.export_shapefile_zones(out / "values", true);
  const nlohmann::json p = dump(out / "values");
  // The type letters reach the file: pyshp reads the N field as the number -1.0 and the C field as
  // the text 9.
  EXPECT_EQ(p["records"][2], nlohmann::json::parse(R"([-1.0, "9"])"));
}

TEST_F(PyshpZones, TableMessages) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::array<std::string, 4>>> vectors;  // of one zone
    // Number of value groups given to the second vector; the others get one.
    int sets_of_second;
    std::string transcript;
    std::int32_t fields;
  };
  const std::string dup =
      "ERROR create_dbf_for_export_to_shapefile: plusieurs fois le meme nom de values\n";
  const std::string sets =
      "ERROR create_dbf_for_export_to_shapefile: plusieurs valeurs pour un meme vecteurs ==> non "
      "traité\n";
  const std::string other =
      "ERROR create_dbf_for_export_to_shapefile: l export en shapefile ne permet pas de traiter "
      "un nombre different d attributs pour les vecteurs\n";
  const std::string loop = "ERROR create_dbf_for_export_to_shapefile: boucle infinie\n";
  // The first vector sets the fields. The second then differs from it in one way a row: two
  // groups, another count of values, or a name that no field has.
  const std::vector<Case> cases = {
      {"duplicate names", {{{"h", "1", "C", "0"}, {"h", "2", "C", "0"}}}, 1, dup, 2},
      {"two value sets", {{{"h", "1", "C", "0"}}, {{"h", "2", "C", "0"}}}, 2, sets, 1},
      {"another count",
       {{{"h", "1", "C", "0"}}, {{"h", "2", "C", "0"}, {"g", "3", "C", "0"}}},
       1,
       other,
       1},
      {"a name without field", {{{"h", "1", "C", "0"}}, {{"g", "2", "C", "0"}}}, 1, loop + loop, 1},
      {"unnamed",
       {{{"h", "1", "C", "0"}, {"", "2", "C", "0"}}, {{"x", "3", "C", "0"}, {"y", "4", "C", "0"}}},
       1,
       "",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one console, so it is emptied before each one; otherwise a transcript would
    // include the messages of the rows before.
    console_.clear();
    ZONES set;
    ZONE& zone = set.add_new_zone_zones("z");
    for (std::size_t i = 0; i < c.vectors.size(); ++i)
      with_values(zone, c.vectors[i], i == 1 ? c.sets_of_second : 1);
    SHAPEFILE shp;
    set.create_dbf_for_export_to_shapefile(shp, true);
    EXPECT_EQ(console_.transcript(), c.transcript);
    EXPECT_EQ(shp.dbf.field_count(), c.fields);
    if (std::string(c.what) == "duplicate names") {
      EXPECT_EQ(shp.dbf.width(2), 1);  // never receives a value
      EXPECT_EQ(shp.dbf.cell(1, 2).text(), "");
    }
    if (std::string(c.what) == "unnamed") {
      // One empty name is enough to go by position: even the field of h is left unnamed, and the
      // second vector's x and y fill columns 1 and 2 without a message.
      EXPECT_EQ(shp.dbf.description(1).name, "");
      EXPECT_EQ(shp.dbf.cell(1, 2).text(), "4");
    }
  }
}

// A record of many parts: each import grows the zone's list once for all
// of them, not once a part (which took minutes for this record).
TEST(ShapefileZones, ARecordOfManyPartsGrowsItsZoneListOnce) {
  TempDir dir;
  // Must stay a constant: in the braces of Points below, an int32 that is not one would be a
  // narrowing conversion to double.
  constexpr std::int32_t parts = 100000;
  ZONES many;
  ZONE& zone = many.add_new_zone_zones("many");
  // Gives the list room for the whole record in one growth, so that building the source does not
  // itself take long.
  zone.vectors.set_step(parts);
  for (std::int32_t k = 1; k <= parts; ++k) {
    VECTOR& v = zone.add_new_vector_zone();
    v.add_vertex_xyz_vector(k, 0.0);
    v.add_vertex_xyz_vector(k, 1.0);
  }
  many.export_shapefile_zones(dir / "many");

  ZONES plain;
  plain.import_shapefile_zones(dir / "many");
  ASSERT_EQ(plain.zones.count(), 1);
  const DYNAMIC_LIST_OF_VECTOR& read = plain.zones(1)->vectors;
  ASSERT_EQ(read.count(), parts);
  // A capacity equal to the step and to the count means one growth of exactly the right size.
  // Growing part by part in smaller steps would leave another step here.
  EXPECT_EQ(read.step(), parts);
  EXPECT_EQ(read.capacity(), parts);
  EXPECT_EQ(read(parts)->name, "part_100000");
  // Part k runs from (k, 0) to (k, 1), so the last one has the right x only if no part before it
  // was lost or shifted.
  EXPECT_EQ(vertices(*read(parts)), (Points{{parts, 0, 0}, {parts, 1, 0}}));

  ZONES with_values;
  with_values.import_shapefile_values_zones(dir / "many", false);
  const DYNAMIC_LIST_OF_VECTOR_WITH_VALUES& items = with_values.zones(1)->vectors_with_values;
  ASSERT_EQ(items.count(), parts);
  // The import with values fills another list, so its growth has to be checked on its own.
  EXPECT_EQ(items.step(), parts);
  EXPECT_EQ(items.capacity(), parts);
  EXPECT_EQ(vertices(*items(parts)->vector), (Points{{parts, 0, 0}, {parts, 1, 0}}));
}

}  // namespace
}  // namespace vorozo
