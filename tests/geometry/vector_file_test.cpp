// The vector file: bytes as written, zones and polylines as read back,
// translations, the ".vecz" rule, flags, names, single-vector files and a
// table of malformed files.
#include "geometry/vector_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "geometry/vector_with_values.hpp"
#include "geometry/zone.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"
#include "zone_support.hpp"

namespace vorozo {
namespace {

using namespace test;
using test::read_file;
using test::TempDir;
using test::write_file;

std::shared_ptr<VECTOR_WITH_VALUES> with_values(const std::string& name,
                                                std::shared_ptr<VECTOR> v) {
  v->name = name;
  auto item = std::make_shared<VECTOR_WITH_VALUES>();
  item->init_vector_with_values(v, false);
  for (int g = 1; g <= item->nb_groups(); ++g) item->group(g).add_double_param(g * 1.5, "h");
  return item;
}

// The set of the 2-D fixtures: open and closed plain polylines, polylines
// with values (one of them closed), properties set through every field,
// and a zone without polylines.
void fill_2d(ZONES& set) {
  ZONE& first = set.add_new_zone_zones("first");
  VECTOR& open = first.add_new_vector_zone("open");
  open.add_vertex_xyz_vector(0.0, 0.0);
  open.add_vertex_xyz_vector(1.5, 2.25);
  open.add_vertex_xyz_vector(-3.125, 4.0);
  VECTOR& ring = first.add_new_vector_zone("ring");
  for (auto [x, y] : {std::pair{10.0, 10.0}, {20.0, 10.0}, {20.0, 20.0}, {10.0, 20.0}}) {
    ring.add_vertex_xyz_vector(x, y);
  }
  ring.close_vector();
  ring.line.colour.packed = 16711680;
  ring.line.width = 3;
  ring.line.line_int_1 = 7;
  ring.line.line_flag_1 = true;
  ring.line.line_flag_3 = true;
  ring.line.line_int_2 = -2;
  ring.line.line_flag_4 = true;
  ring.legend.text = "Ring \"A\"";
  ring.legend.legend_int = 4;
  ring.legend.x = 15.5;
  ring.legend.y = -1.25;
  ring.legend.legend_flag_1 = true;
  ring.legend.font = "courier";
  ring.legend.font_size = 12;
  ring.legend.colour.packed = 255;
  ring.legend.legend_flag_3 = true;
  ring.used = false;
  first.vectors_with_values.add_to_list_of_vector_with_values(
      with_values("valued", polyline({{5, 5}, {6, 7}})));
  ZONE& second = set.add_new_zone_zones("second");
  second.vectors_with_values.add_to_list_of_vector_with_values(
      with_values("tri", polyline({{0, 0}, {1, 0}, {0, 1}}, true)));
  set.add_new_zone_zones("empty");
}

void fill_3d(ZONES& set) {
  ZONE& zone = set.add_new_zone_zones("elevations");
  VECTOR& v3 = zone.add_new_vector_zone("v3");
  v3.add_vertex_xyz_vector(1, 2, 3);
  v3.add_vertex_xyz_vector(4, 5, 6.5);
  VECTOR& mixed = zone.add_new_vector_zone("mixed");
  mixed.add_vertex_xyz_vector(0, 0, -1);
  mixed.add_vertex_xyz_vector(7, 8);  // a later 2-D vertex keeps the 3-D layout
  mixed.close_vector();
}

TEST(VectorFile, WritesTheLayoutByteForByte) {
  TempDir dir;
  ZONES set;
  fill_2d(set);
  set.write_zones(dir / "plain.vec");
  EXPECT_EQ(read_file(dir / "plain.vec"), read_file(fixture("zones_2d.vec")));

  set.write_zones(dir / "shifted.vec", 100.0, -50.0);
  EXPECT_EQ(read_file(dir / "shifted.vec"), read_file(fixture("zones_2d_shifted.vec")));

  // The stored translation wins over the arguments when asked for.
  set.translation_x = 100.0;
  set.translation_y = -50.0;
  set.write_zones(dir / "stored.vec", 1.0, 2.0, true);
  EXPECT_EQ(read_file(dir / "stored.vec"), read_file(fixture("zones_2d_shifted.vec")));

  ZONES elevations;
  fill_3d(elevations);
  elevations.write_zones(dir / "set.vecz");
  EXPECT_EQ(read_file(dir / "set.vecz"), read_file(fixture("zones_3d.vecz")));
}

TEST(VectorFile, ReadsBackZonesPolylinesAndProperties) {
  ZONES set;
  set.read_zones(fixture("zones_2d.vec"));
  EXPECT_FALSE(set.is_3d);
  EXPECT_EQ(set.translation_x, 0.0);
  ASSERT_EQ(set.zones.count(), 3);
  const std::vector<std::string> zone_names{"first", "second", "empty"};
  const std::vector<int> counts{3, 1, 0};
  for (int i = 1; i <= 3; ++i) {
    const ZONE& zone = *set.zones(i);
    EXPECT_EQ(zone.name, zone_names[i - 1]);
    EXPECT_EQ(zone.index, i);
    EXPECT_EQ(zone.parent, &set);
    EXPECT_TRUE(zone.used);
    EXPECT_EQ(zone.vectors.count(), counts[i - 1]);
    EXPECT_EQ(zone.vectors_with_values.count(), 0);  // they come back plain
    for (int e = 1; e <= zone.vectors.count(); ++e) {
      EXPECT_EQ(zone.vectors(e)->index, e);
      EXPECT_EQ(zone.vectors(e)->parent_zone, set.zones(i).get());
      expect_ring_shape(*zone.vectors(e));
    }
  }
  const ZONE& first = *set.zones(1);
  EXPECT_EQ(first.vectors(1)->name, "open");
  EXPECT_EQ(vertices(*first.vectors(1)),
            (std::vector<ReadVertex>{v2(0, 0), v2(1.5, 2.25), v2(-3.125, 4)}));
  EXPECT_FALSE(first.vectors(1)->closed());
  EXPECT_TRUE(first.vectors(1)->used);
  EXPECT_EQ(first.vectors(1)->legend.text, "...");
  EXPECT_EQ(first.vectors(1)->legend.font, "arial");

  const VECTOR& ring = *first.vectors(2);
  EXPECT_EQ(ring.name, "ring");
  EXPECT_TRUE(ring.closed());
  EXPECT_EQ(ring.nb_vertices(), 4);
  EXPECT_EQ(ring.nb_segments(), 4);
  EXPECT_EQ(vertices(ring),
            (std::vector<ReadVertex>{v2(10, 10), v2(20, 10), v2(20, 20), v2(10, 20)}));
  EXPECT_EQ(ring.line.colour.packed, 16711680);
  EXPECT_EQ(ring.line.colour.red, 0);  // components are not recomputed
  EXPECT_EQ(ring.line.width, 3);
  EXPECT_EQ(ring.line.line_int_1, 7);
  EXPECT_TRUE(ring.line.line_flag_1);
  EXPECT_FALSE(ring.line.line_flag_2);
  EXPECT_TRUE(ring.line.line_flag_3);
  EXPECT_EQ(ring.line.line_int_2, -2);
  EXPECT_TRUE(ring.line.line_flag_4);
  EXPECT_EQ(ring.legend.text, "Ring \"A\"");
  EXPECT_EQ(ring.legend.legend_int, 4);
  EXPECT_EQ(ring.legend.x, 15.5);
  EXPECT_EQ(ring.legend.y, -1.25);
  EXPECT_TRUE(ring.legend.legend_flag_1);
  EXPECT_FALSE(ring.legend.legend_flag_2);
  EXPECT_EQ(ring.legend.font, "courier");
  EXPECT_EQ(ring.legend.font_size, 12);
  EXPECT_EQ(ring.legend.colour.packed, 255);
  EXPECT_TRUE(ring.legend.legend_flag_3);
  EXPECT_FALSE(ring.used);  // read and stored all the same

  EXPECT_EQ(first.vectors(3)->name, "valued");
  EXPECT_EQ(vertices(*first.vectors(3)), (std::vector<ReadVertex>{v2(5, 5), v2(6, 7)}));
  const VECTOR& tri = *set.zones(2)->vectors(1);
  EXPECT_EQ(tri.name, "tri");
  EXPECT_TRUE(tri.closed());
  EXPECT_EQ(tri.nb_segments(), 3);

  // Written again, the set read gives the same bytes.
  TempDir dir;
  set.write_zones(dir / "again.vec");
  EXPECT_EQ(read_file(dir / "again.vec"), read_file(fixture("zones_2d.vec")));
}

TEST(VectorFile, ReadsElevationsFromVeczFiles) {
  ZONES set;
  set.read_zones(fixture("zones_3d.vecz"));
  EXPECT_TRUE(set.is_3d);
  ASSERT_EQ(set.zones.count(), 1);
  const ZONE& zone = *set.zones(1);
  ASSERT_EQ(zone.vectors.count(), 2);
  EXPECT_EQ(vertices(*zone.vectors(1)), (std::vector<ReadVertex>{v3(1, 2, 3), v3(4, 5, 6.5)}));
  EXPECT_EQ(vertices(*zone.vectors(2)), (std::vector<ReadVertex>{v3(0, 0, -1), v3(7, 8, 0)}));
  EXPECT_TRUE(zone.vectors(2)->closed());
}

TEST(VectorFile, LayoutFollowsTheFirstVertexNotTheFileName) {
  TempDir dir;
  // 2-D polylines under a ".vecz" name: two values a line, as under ".vec".
  ZONES planar;
  fill_2d(planar);
  planar.write_zones(dir / "planar.vecz");
  EXPECT_EQ(read_file(dir / "planar.vecz"), read_file(fixture("zones_2d.vec")));
  // A ".vecz" reader wants three values a vertex: the records run into the
  // properties lines and the file reads as malformed.
  ZONES back;
  EXPECT_THROW(back.read_zones(dir / "planar.vecz"), FileContentError);
  EXPECT_EQ(back.zones.count(), 0);

  // 3-D polylines under a ".vec" name keep three values; a ".vec" reader
  // skips the third.
  ZONES spatial;
  fill_3d(spatial);
  spatial.write_zones(dir / "spatial.vec");
  EXPECT_EQ(read_file(dir / "spatial.vec"), read_file(fixture("zones_3d.vecz")));
  back.read_zones(dir / "spatial.vec");
  EXPECT_FALSE(back.is_3d);
  EXPECT_EQ(vertices(*back.zones(1)->vectors(1)), (std::vector<ReadVertex>{v2(1, 2), v2(4, 5)}));
}

TEST(VectorFile, OnlyTheExactVeczExtensionReadsElevations) {
  TempDir dir;
  const std::string body =
      "0 0\n1\nz\n1\nv\n1\n1.0 2.0 3.0\n0,1,0,#FALSE#,#FALSE#,#FALSE#,"
      "#FALSE#,0,#FALSE#\n\"t\",0,0,0,#FALSE#,#FALSE#,\"f\",0,0,#FALSE#\n"
      "#TRUE#\n";
  struct Case {
    std::string name;
    bool three;
  };
  for (const Case& c :
       {Case{"river.vecz", true}, Case{"river.VECZ", false}, Case{"river.vec", false},
        Case{"river.vecz.txt", false}, Case{"river", false}, Case{"river.Vecz", false}}) {
    SCOPED_TRACE(c.name);
    write_file(dir / c.name, body);
    EXPECT_EQ(is_vecz_file_name(dir / c.name), c.three);
    ZONES set;
    set.read_zones(dir / c.name);
    EXPECT_EQ(set.is_3d, c.three);
    EXPECT_EQ(vertices(*set.zones(1)->vectors(1)),
              std::vector<ReadVertex>{c.three ? v3(1, 2, 3) : v2(1, 2)});
  }
  // Blanks around the name do not count.
  EXPECT_TRUE(is_vecz_file_name("  a.vecz  "));
}

TEST(VectorFile, TranslationModes) {
  // The file holds world coordinates under translation (1000, 2000).
  TempDir dir;
  ZONES world;
  ZONE& zone = world.add_new_zone_zones();
  VECTOR& v = zone.add_new_vector_zone();
  v.add_vertex_xyz_vector(1500.0, 2500.0);
  v.add_vertex_xyz_vector(1000.25, 2000.5);
  world.write_zones(dir / "t.vec", 1000.0, 2000.0);  // adds the translation
  // Written: line 1 (1000, 2000), vertices (2500, 4500) and (2000.25, 4000.5).
  EXPECT_EQ(read_file(dir / "t.vec").substr(0, 31), "    1000.000000    2000.000000\n");

  struct Case {
    const char* what;
    double tx, ty;
    bool file_translation;
    std::vector<ReadVertex> expected;
  };
  for (const Case& c : {
           Case{"no arguments", 0, 0, false, {v2(2500, 4500), v2(2000.25, 4000.5)}},
           Case{"file translation", 0, 0, true, {v2(1500, 2500), v2(1000.25, 2000.5)}},
           Case{"given translation", 10, 20, false, {v2(2490, 4480), v2(1990.25, 3980.5)}},
           Case{"file translation wins", 10, 20, true, {v2(1500, 2500), v2(1000.25, 2000.5)}},
       }) {
    SCOPED_TRACE(c.what);
    ZONES set;
    set.translation_z = 7.0;
    set.read_zones(dir / "t.vec", c.tx, c.ty, c.file_translation);
    EXPECT_EQ(set.translation_x, 1000.0);
    EXPECT_EQ(set.translation_y, 2000.0);
    EXPECT_EQ(set.translation_z, 0.0);
    EXPECT_EQ(vertices(*set.zones(1)->vectors(1)), c.expected);
  }

  // Written with the stored translation and read with the file's, the
  // coordinates come back as they were.
  ZONES local;
  local.translation_x = 100.0;
  local.translation_y = 50.0;
  ZONE& z = local.add_new_zone_zones();
  VECTOR& w = z.add_new_vector_zone();
  w.add_vertex_xyz_vector(-1.5, 3.0);
  local.write_zones(dir / "local.vec", 0.0, 0.0, true);
  ZONES back;
  back.read_zones(dir / "local.vec", 0.0, 0.0, true);
  EXPECT_EQ(vertices(*back.zones(1)->vectors(1)), std::vector<ReadVertex>{v2(-1.5, 3.0)});
  back.read_zones(dir / "local.vec");
  EXPECT_EQ(vertices(*back.zones(1)->vectors(1)), std::vector<ReadVertex>{v2(98.5, 53.0)});

  // A translation finer than the six decimals the file keeps: the vertices
  // are written over the translation as written, and come back within half
  // a unit of the last decimal.
  test::expect_seed("geometry_vector_file_fuzz", "a translation finer than six decimals",
                    std::string(1, '\0') +
                        "0.0000003441 0.0000003441\n1\nz\n1\nv\n2\n5.0000007 1\n2 3\n"
                        "0,0,0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n"
                        "\"\",0,0,0,#FALSE#,#FALSE#,\"arial\",10,0,#FALSE#\n#TRUE#\n");
  ZONES fine;
  fine.translation_x = 3.441e-7;
  fine.translation_y = -2.0000004;
  VECTOR& f = fine.add_new_zone_zones().add_new_vector_zone();
  f.add_vertex_xyz_vector(5.0000007, -1.0000003);
  f.add_vertex_xyz_vector(-4.9999996, 1234.5678907);
  fine.write_zones(dir / "fine.vec", 0.0, 0.0, true);
  EXPECT_EQ(read_file(dir / "fine.vec").substr(0, 31), "       0.000000      -2.000000\n");
  ZONES fine_back;
  fine_back.read_zones(dir / "fine.vec", 0.0, 0.0, true);
  const SEGMENT_PTR* a = fine.zones(1)->vectors(1)->first();
  const SEGMENT_PTR* b = fine_back.zones(1)->vectors(1)->first();
  for (int k = 0; k < 2; ++k, a = a->next, b = b->next) {
    EXPECT_NEAR(b->vertex->x, a->vertex->x, 0.5e-6 * 1.000001) << "vertex " << k + 1;
    EXPECT_NEAR(b->vertex->y, a->vertex->y, 0.5e-6 * 1.000001 + 1e-12) << "vertex " << k + 1;
  }
}

// A one-polyline file whose properties lines 1 and 3 carry the given texts
// in the closed, first line flag and used places.
std::string flag_file(const std::string& closed, const std::string& flag, const std::string& used) {
  return "0 0\n1\nz\n1\nv\n3\n0 0\n1 0\n1 1\n0,1,0," + closed + "," + flag +
         ",#FALSE#,#FALSE#,0,#FALSE#\n\"...\",5,0,0,#FALSE#,#FALSE#,\"arial\",10,0,#FALSE#\n" +
         used + "\n";
}

TEST(VectorFile, OnlyHashTrueIsTrue) {
  TempDir dir;
  struct Case {
    std::string text;
    bool value;
  };
  for (const Case& c :
       {Case{"#TRUE#", true}, Case{"\"#TRUE#\"", true}, Case{"\"#TRUE#   \"", true},
        Case{"#FALSE#", false}, Case{"TRUE", false}, Case{"#true#", false}, Case{".TRUE.", false},
        Case{"T", false}, Case{"#TRUE", false}, Case{"#TRUE#X", false}, Case{"1", false}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(
        read_vector_file_flag(c.text.front() == '"' ? c.text.substr(1, c.text.size() - 2) : c.text),
        c.value);
    write_file(dir / "f.vec", flag_file(c.text, c.text, c.text));
    ZONES set;
    set.read_zones(dir / "f.vec");
    const VECTOR& v = *set.zones(1)->vectors(1);
    EXPECT_EQ(v.closed(), c.value);
    EXPECT_EQ(v.nb_segments(), c.value ? 3 : 2);  // closed once: one closing segment
    EXPECT_EQ(v.line.line_flag_1, c.value);
    EXPECT_EQ(v.used, c.value);
  }
}

TEST(VectorFile, NamesReadBackAsTheyWereWritten) {
  // A name the list reader would not give back bare (blanks, separators, a
  // repeat count or null, quotes) is written quoted; others keep their bytes.
  // What is read back is the clean name written.
  struct Case {
    const char* given;
    const char* line;  // the name line written
    const char* read;  // the name read back
  };
  const Case cases[] = {
      {"plain", "plain", "plain"},
      {"x\"y", "x\"y", "x\"y"},
      {"my zone", "\"my zone\"", "my zone"},
      {"  'river bank'  ", "\"river bank\"", "river bank"},
      {"a,b", "\"a,b\"", "a,b"},
      {"0*", "\"0*\"", "0*"},
      {"3*x", "\"3*x\"", "3*x"},
      {"2*", "\"2*\"", "2*"},
      {"/abc", "\"/abc\"", "/abc"},
      {"a\"b c", "\"a\"\"b c\"", "a\"b c"},
      {"tab\there", "\"tab\there\"", "tab\there"},
      // Cleaned, a name may start with an apostrophe: it goes too.
      {"\"'bank", "bank", "bank"},
      {"\" 'two banks", "\"two banks\"", "two banks"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    ZONES set;
    ZONE& zone = set.add_new_zone_zones(c.given);
    zone.add_new_vector_zone(c.given).add_vertex_xyz_vector(1, 2);
    set.write_zones(dir / "n.vec");
    const std::string line = std::string("\n") + c.line + "\n";
    const std::string bytes = read_file(dir / "n.vec");
    EXPECT_NE(bytes.find(line + "       1\n"), std::string::npos) << bytes;
    ZONES back;
    back.read_zones(dir / "n.vec");
    EXPECT_EQ(back.zones(1)->name, c.read);
    EXPECT_EQ(back.zones(1)->vectors(1)->name, c.read);
    EXPECT_EQ(vertices(*back.zones(1)->vectors(1)), std::vector<ReadVertex>{v2(1, 2)});
  }

  // Read, a bare name is one token: the rest of its line is skipped.
  write_file(dir / "bare.vec",
             "0 0\n1\nmy zone\n1\nriver bank\n1\n3 4\n"
             "0,0,0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n"
             "\"\",0,0,0,#FALSE#,#FALSE#,\"arial\",10,0,#FALSE#\n#TRUE#\n");
  ZONES back;
  back.read_zones(dir / "bare.vec");
  EXPECT_EQ(back.zones(1)->name, "my");
  EXPECT_EQ(back.zones(1)->vectors(1)->name, "river");
  EXPECT_EQ(vertices(*back.zones(1)->vectors(1)), std::vector<ReadVertex>{v2(3, 4)});

  // Read, a name takes the clean form it is written in: a quote or a blank
  // around it would not read back.
  const std::string odd =
      "0 0\n1\nelevati\"\n1\n\"  'bank'\"\n1\n3 4\n"
      "0,0,0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n"
      "\"\",0,0,0,#FALSE#,#FALSE#,\"arial\",10,0,#FALSE#\n#TRUE#\n";
  // The target's first byte chooses ".vec" (even) or ".vecz".
  test::expect_seed("geometry_vector_file_fuzz", "names around quotes and blanks",
                    std::string(1, '\0') + odd);
  write_file(dir / "odd.vec", odd);
  back.read_zones(dir / "odd.vec");
  EXPECT_EQ(back.zones(1)->name, "elevati");
  EXPECT_EQ(back.zones(1)->vectors(1)->name, "bank");
  back.write_zones(dir / "odd_again.vec");
  ZONES again;
  again.read_zones(dir / "odd_again.vec");
  EXPECT_EQ(again.zones(1)->name, "elevati");
  EXPECT_EQ(again.zones(1)->vectors(1)->name, "bank");

  // Read too, a name cleaned to a leading apostrophe loses it, as the
  // writer would take it off: what is read is written and read back as it is.
  const std::string apostrophe = "0 0\n2\n'\"''\xff\xffI'/1$\n0\n\"\"\"'bank\"\n0\n";
  test::expect_seed("geometry_vector_file_fuzz", "a name behind a double quote and an apostrophe",
                    std::string(1, '\0') + apostrophe);
  write_file(dir / "apostrophe.vec", apostrophe);
  ZONES quoted;
  quoted.read_zones(dir / "apostrophe.vec");
  ASSERT_EQ(quoted.zones.count(), 2);
  EXPECT_EQ(quoted.zones(1)->name, "\xff\xffI");
  EXPECT_EQ(quoted.zones(2)->name, "bank");
  quoted.write_zones(dir / "apostrophe_again.vec");
  ZONES quoted_again;
  quoted_again.read_zones(dir / "apostrophe_again.vec");
  EXPECT_EQ(quoted_again.zones(1)->name, "\xff\xffI");
  EXPECT_EQ(quoted_again.zones(2)->name, "bank");

  // A name that cleans to nothing is written as "" and reads back empty.
  ZONES blank;
  blank.add_new_zone_zones("   ").add_new_vector_zone("''").add_vertex_xyz_vector(5, 6);
  blank.write_zones(dir / "blank.vec");
  EXPECT_NE(read_file(dir / "blank.vec").find("\n\"\"\n       1\n\"\"\n"), std::string::npos);
  back.read_zones(dir / "blank.vec");
  EXPECT_EQ(back.zones(1)->name, "");
  EXPECT_EQ(back.zones(1)->vectors(1)->name, "");
  EXPECT_EQ(vertices(*back.zones(1)->vectors(1)), std::vector<ReadVertex>{v2(5, 6)});

  // Names are 255-character fields.
  ZONES wide;
  wide.add_new_zone_zones(std::string(300, 'n'));
  wide.write_zones(dir / "wide.vec");
  back.read_zones(dir / "wide.vec");
  EXPECT_EQ(back.zones(1)->name, std::string(255, 'n'));
}

TEST(VectorFile, FreeFormatRecords) {
  TempDir dir;
  // Commas, a record over two lines, a third value skipped, CRLF ends, a
  // slash ending a record early, TABs.
  const std::string text =
      "  5.0,\t6.0\r\n 1 \r\nzone\r\n1\r\nv\r\n3\r\n1.0\r\n2.0\r\n3.0, 4.0, 99.0\r\n"
      "5 6 / 77\r\n0,1,0,#TRUE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\r\n"
      "\"a, b / c\",5,0,0,#FALSE#,#FALSE#,'ar''ial',10,0,#FALSE#\r\n#TRUE#\r\n";
  write_file(dir / "free.vec", text);
  ZONES set;
  set.read_zones(dir / "free.vec");
  EXPECT_EQ(set.translation_x, 5.0);
  EXPECT_EQ(set.translation_y, 6.0);
  const VECTOR& v = *set.zones(1)->vectors(1);
  EXPECT_EQ(vertices(v), (std::vector<ReadVertex>{v2(1, 2), v2(3, 4), v2(5, 6)}));
  EXPECT_TRUE(v.closed());
  EXPECT_EQ(v.legend.text, "a, b / c");
  EXPECT_EQ(v.legend.font, "ar'ial");
}

// A null coordinate keeps the value the vertex before it read, and a line
// of plain numbers after a line that was not reads as such.
TEST(VectorFile, NullCoordinatesKeepTheValueBefore) {
  TempDir dir;
  const std::string text =
      "0 0\n1\nzone\n1\nv\n5\n1 2\n3,,\n,5\n2*7\n8 9\n"
      "0,1,0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n"
      "\"\",5,0,0,#FALSE#,#FALSE#,\"\",10,0,#FALSE#\n#TRUE#\n";
  write_file(dir / "null.vec", text);
  ZONES set;
  set.read_zones(dir / "null.vec");
  EXPECT_EQ(vertices(*set.zones(1)->vectors(1)),
            (std::vector<ReadVertex>{v2(1, 2), v2(3, 2), v2(3, 5), v2(7, 7), v2(8, 9)}));
}

TEST(VectorFile, QuotesInLegendTextsReadBack) {
  TempDir dir;
  ZONES set;
  VECTOR& v = set.add_new_zone_zones().add_new_vector_zone();
  v.legend.text = "say \"hi\", 'you'";
  v.legend.font = "\"";
  set.write_zones(dir / "q.vec");
  EXPECT_NE(read_file(dir / "q.vec").find("\"say \"\"hi\"\", 'you'\","), std::string::npos);
  ZONES back;
  back.read_zones(dir / "q.vec");
  EXPECT_EQ(back.zones(1)->vectors(1)->legend.text, "say \"hi\", 'you'");
  EXPECT_EQ(back.zones(1)->vectors(1)->legend.font, "\"");
}

TEST(VectorFile, ZeroAndNegativeCountsReadNothing) {
  TempDir dir;
  const std::string props =
      "0,1,0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n\"\",5,0,0,#FALSE#,#FALSE#,\"\",10,0,"
      "#FALSE#\n#TRUE#\n";
  struct Case {
    const char* what;
    std::string text;
    int zones, polylines, vertices;
  };
  for (const Case& c : {
           Case{"no zone", "1 2\n0\n", 0, -1, -1},
           Case{"negative zone count", "1 2\n-3\n", 0, -1, -1},
           Case{"no polyline", "1 2\n1\nz\n0\n", 1, 0, -1},
           Case{"negative polyline count", "1 2\n1\nz\n-1\n", 1, 0, -1},
           Case{"no vertex", "1 2\n1\nz\n1\nv\n0\n" + props, 1, 1, 0},
           Case{"negative vertex count", "1 2\n1\nz\n1\nv\n-2\n" + props, 1, 1, 0},
       }) {
    SCOPED_TRACE(c.what);
    write_file(dir / "c.vec", c.text);
    ZONES set;
    set.read_zones(dir / "c.vec");
    EXPECT_EQ(set.translation_x, 1.0);
    EXPECT_EQ(set.translation_y, 2.0);
    ASSERT_EQ(set.zones.count(), c.zones);
    if (c.polylines < 0) continue;
    ASSERT_EQ(set.zones(1)->vectors.count(), c.polylines);
    if (c.vertices < 0) continue;
    EXPECT_EQ(set.zones(1)->vectors(1)->nb_vertices(), c.vertices);
  }
}

TEST(VectorFile, MalformedFilesGiveTheLibraryError) {
  TempDir dir;
  std::vector<MalformedVectorFile> cases = malformed_vector_files();
  for (MalformedVectorFile& c : non_finite_vector_files()) cases.push_back(std::move(c));
  for (const MalformedVectorFile& c : cases) {
    SCOPED_TRACE(c.what);
    // The target's first byte chooses ".vec" (even) or ".vecz".
    test::expect_seed("geometry_vector_file_fuzz", c.what, std::string(1, '\0') + c.text);
    write_file(dir / "bad.vec", c.text);
    ZONES set;
    set.add_new_zone_zones("kept");
    set.translation_x = 9.0;
    try {
      set.read_zones(dir / "bad.vec");
      ADD_FAILURE() << "read without error";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), dir / "bad.vec");
      EXPECT_EQ(e.line(), c.line) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // The set is left as it was.
    ASSERT_EQ(set.zones.count(), 1);
    EXPECT_EQ(set.zones(1)->name, "kept");
    EXPECT_EQ(set.translation_x, 9.0);
  }

  ZONES set;
  EXPECT_THROW(set.read_zones(dir / "missing.vec"), IoError);
  EXPECT_THROW(set.read_zones(dir / ""), IoError);  // a folder
}

TEST(VectorFile, WriteFailures) {
  TempDir dir;
  ZONES set;
  fill_2d(set);
  EXPECT_THROW(set.write_zones(dir / "no/such/folder/x.vec"), IoError);
  EXPECT_THROW(set.write_zones(dir / ""), IoError);
  // An empty entry stops the writer before the file is made.
  set.zones(2)->vectors_with_values(1)->vector.reset();
  EXPECT_THROW(set.write_zones(dir / "x.vec"), ArgumentError);
  EXPECT_FALSE(std::filesystem::exists(dir / "x.vec"));
}

TEST(VectorFile, CoordinatesFillingOrBeyondTheFieldReadBack) {
  // F15.6 holds up to 99999999.999999; a value that fills the field would
  // touch the one before it, a larger one would be asterisks: both are
  // written in full after one blank. Values that fit keep their bytes.
  struct Case {
    double x, y;
    const char* line;
  };
  const Case cases[] = {
      {12.5, -3.25, "      12.500000      -3.250000"},
      {12345678.5, -1234567.25, " 12345678.500000 -1234567.250000"},
      {1.0e9, 0.0, " 1000000000.000000       0.000000"},
      {-1.0e12, 99999999.999999, " -1000000000000.000000 99999999.999999"},
      {1234567.5, -123456.5, " 1234567.500000 -123456.500000"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ZONES set;
    set.add_new_zone_zones().add_new_vector_zone().add_vertex_xyz_vector(c.x, c.y);
    set.write_zones(dir / "big.vec");
    EXPECT_NE(read_file(dir / "big.vec").find(std::string("\n") + c.line + "\n"), std::string::npos)
        << read_file(dir / "big.vec");
    ZONES back;
    back.read_zones(dir / "big.vec");
    EXPECT_EQ(vertices(*back.zones(1)->vectors(1)), std::vector<ReadVertex>{v2(c.x, c.y)});

    // The translation line too: written, then taken off again on reading.
    set.write_zones(dir / "moved.vec", c.x, c.y);
    ZONES moved;
    moved.read_zones(dir / "moved.vec", 0.0, 0.0, true);
    EXPECT_EQ(moved.translation_x, c.x);
    EXPECT_EQ(moved.translation_y, c.y);
    const std::vector<ReadVertex> got = vertices(*moved.zones(1)->vectors(1));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].x, c.x, 1e-5);  // x + x written with six decimals
    EXPECT_NEAR(got[0].y, c.y, 1e-5);

    // And single-polyline files.
    VECTOR single;
    single.add_vertex_xyz_vector(c.x, c.y);
    write_file_vector(single, dir / "single.vec");
    VECTOR read;
    read_file_vector(read, dir / "single.vec");
    EXPECT_EQ(vertices(read), std::vector<ReadVertex>{v2(c.x, c.y)});
  }
}

TEST(VectorFile, ReadingReplacesTheZones) {
  ZONES set;
  set.read_zones(fixture("zones_2d.vec"));
  const std::shared_ptr<ZONE> old = set.zones(1);
  set.read_zones(fixture("zones_3d.vecz"));
  EXPECT_EQ(set.zones.count(), 1);
  EXPECT_EQ(old->parent, nullptr);  // forgotten by the set
  EXPECT_EQ(old->vectors.count(), 3);
  // A zone that already holds polylines does not read another body.
  std::string text =
      "1\nv\n0\n0,1,0,#F#,#F#,#F#,#F#,0,#F#\n\"\",5,0,0,#F#,#F#,\"\",10,0,#F#\n#F#\n";
  ftn::ListReader reader(text, "zone.txt");
  EXPECT_THROW(old->read_zone(reader), Error);
  ZONE fresh;
  fresh.read_zone(reader);
  EXPECT_EQ(fresh.vectors.count(), 1);
  EXPECT_EQ(fresh.vectors(1)->parent_zone, &fresh);
}

TEST(VectorFile, WriteZoneCountsBothKinds) {
  ZONE zone;
  zone.add_new_vector_zone("a").add_vertex_xyz_vector(0, 0);
  zone.add_new_vector_zone("b");
  zone.vectors_with_values.add_to_list_of_vector_with_values(with_values("c", polyline({{1, 1}})));
  std::string out;
  zone.write_zone(out, 10.0, 20.0);
  EXPECT_EQ(out.substr(0, 9), "       3\n");
  EXPECT_NE(out.find("\nc\n       1\n      11.000000      21.000000\n"), std::string::npos);
  EXPECT_NE(out.find("\nb\n       0\n           0,"), std::string::npos);
}

TEST(VectorFile, WriteZoneAppendsNothingForAnEmptyEntry) {
  ZONE zone;
  zone.add_new_vector_zone("a").add_vertex_xyz_vector(0, 0);
  zone.vectors_with_values.add_to_list_of_vector_with_values(nullptr);
  std::string out = "kept\n";
  EXPECT_THROW(zone.write_zone(out), ArgumentError);
  EXPECT_EQ(out, "kept\n");
}

TEST(VectorFile, PerVectorReadersAndWriters) {
  VECTOR v;
  v.add_vertex_xyz_vector(1.0, 2.0, 3.0);
  v.add_vertex_xyz_vector(4.0, 5.0);
  std::string out;
  write_vertices_vector(v, out, 1.0, -1.0);
  EXPECT_EQ(out,
            "       2\n       2.000000       1.000000       3.000000\n"
            "       5.000000       4.000000       0.000000\n");

  // read_from_unit_vector takes the 3-D flag of the set holding the zone.
  ZONES set;
  set.is_3d = true;
  ZONE& zone = set.add_new_zone_zones();
  VECTOR& w = zone.add_new_vector_zone();
  ftn::ListReader reader("2\n1 2 3\n4 5 6\n", "unit");
  read_from_unit_vector(w, reader, 1.0, 2.0);
  EXPECT_EQ(vertices(w), (std::vector<ReadVertex>{v3(0, 0, 3), v3(3, 3, 6)}));
  set.is_3d = false;
  ftn::ListReader planar("1\n1 2 3\n", "unit");
  read_from_unit_vector(w, planar);
  EXPECT_EQ(vertices(w).back(), v2(1, 2));
  VECTOR loose;
  ftn::ListReader again("1\n1 2\n", "unit");
  EXPECT_THROW(read_from_unit_vector(loose, again), ArgumentError);
  ftn::ListReader cut("3\n1 2\n", "unit");
  EXPECT_THROW(read_from_unit_vector(w, cut), FileContentError);

  // The properties alone.
  VECTOR p;
  ftn::ListReader props(
      "5,2,1,#TRUE#,#FALSE#,#TRUE#,#FALSE#,9,#TRUE#\n\"L\",3,1.5,2.5,#TRUE#,#TRUE#,\"F\",8,7,"
      "#FALSE#\n#FALSE#\n",
      "props");
  p.read_properties_vector(props);
  EXPECT_TRUE(p.closed());
  EXPECT_EQ(p.line.colour.packed, 5);
  EXPECT_EQ(p.line.line_int_2, 9);
  EXPECT_TRUE(p.line.line_flag_2);
  EXPECT_TRUE(p.line.line_flag_4);
  EXPECT_EQ(p.legend.text, "L");
  EXPECT_EQ(p.legend.font, "F");
  EXPECT_EQ(p.legend.font_size, 8);
  EXPECT_EQ(p.legend.colour.packed, 7);
  EXPECT_FALSE(p.used);
}

TEST(VectorFile, SingleVectorFiles) {
  TempDir dir;
  auto ring = polyline({{0, 0}, {4, 0}, {4, 3}}, true);
  ring->id = 7;
  write_file_vector(*ring, dir / "ring.vec");
  EXPECT_EQ(read_file(dir / "ring.vec"),
            "       4       7\n       0.000000       0.000000\n       4.000000       0.000000\n"
            "       4.000000       3.000000\n       0.000000       0.000000\n");
  VECTOR back;
  read_file_vector(back, dir / "ring.vec");
  EXPECT_EQ(back.id, 7);
  EXPECT_TRUE(back.closed());  // the first vertex repeated at the end closes it
  EXPECT_EQ(vertices(back), (std::vector<ReadVertex>{v2(0, 0), v2(4, 0), v2(4, 3)}));

  // Whatever was read, written and read again is the same polyline, also
  // when its vertices coincide (each writing once lost one of them), and
  // with an id that fills its field (it ran into the count) or overflows it.
  for (const std::string text :
       {"3 1\n5 6\n5 6\n5 6\n", "2 1\n5 6\n5 6\n", "1 1\n5 6\n", "4 1\n0 0\n1 0\n1 1\n0 0\n",
        "3 1\n0 0\n1 0\n1 1\n", "0 22000001\n", "1 -1234567\n5 6\n", "1 2147483647\n5 6\n"}) {
    SCOPED_TRACE(text);
    // The target's first byte chooses ".vec" (even) or ".vecz".
    test::expect_seed("geometry_polyline_file_fuzz", "read back " + text,
                      std::string(1, '\0') + text);
    write_file(dir / "in.vec", text);
    VECTOR first;
    read_file_vector(first, dir / "in.vec");
    std::string from = dir / "in.vec";
    for (const char* to : {"a.vec", "b.vec", "c.vec"}) {
      VECTOR read;
      read_file_vector(read, from);
      write_file_vector(read, dir / to);
      VECTOR next;
      read_file_vector(next, dir / to);
      EXPECT_EQ(vertices(next), vertices(first));
      EXPECT_EQ(next.closed(), first.closed());
      EXPECT_EQ(next.id, first.id);
      from = dir / to;
    }
  }

  struct Case {
    const char* what;
    std::string name, text;
    bool closed;
    std::vector<ReadVertex> expected;
  };
  for (const Case& c : {
           Case{"last repeats the first",
                "a.vec",
                "4 2\n0 0\n1 0\n1 1\n0.0 0.000000\n",
                true,
                {v2(0, 0), v2(1, 0), v2(1, 1)}},
           Case{"differs in the sixth decimal",
                "a.vec",
                "4 2\n0 0\n1 0\n1 1\n0.000001 0\n",
                false,
                {v2(0, 0), v2(1, 0), v2(1, 1), v2(1e-6, 0)}},
           Case{"one vertex", "a.vec", "1 2\n5 6\n7 8\n", false, {v2(5, 6)}},
           Case{"two equal vertices", "a.vec", "2 2\n5 6\n5 6\n", true, {v2(5, 6)}},
           Case{"no vertex", "a.vec", "0 2\n5 6\n", false, {}},
           Case{"negative count", "a.vec", "-4 2\n", false, {}},
           Case{"elevations",
                "a.vecz",
                "3 1\n0 0 1\n1 0 2\n0 0 1\n",
                true,
                {v3(0, 0, 1), v3(1, 0, 2)}},
           Case{"z differs", "a.vecz", "2 1\n0 0 1\n0 0 2\n", false, {v3(0, 0, 1), v3(0, 0, 2)}},
       }) {
    SCOPED_TRACE(c.what);
    write_file(dir / c.name, c.text);
    VECTOR v;
    read_file_vector(v, dir / c.name);
    EXPECT_EQ(v.id, 2 - (c.name == "a.vecz"));
    EXPECT_EQ(v.closed(), c.closed);
    EXPECT_EQ(vertices(v), c.expected);
    expect_ring_shape(v);
  }

  int row = 0;
  for (const std::string text : {"", "3\n", "3 1\n0 0\n1 1\n", "3 1\n0 0\n1 x\n2 2\n", "x 1\n",
                                 "3 1\n0 0\n1e999 1\n2 2\n", "2 1\n0 nan\n1 1\n"}) {
    SCOPED_TRACE(text);
    test::expect_seed("geometry_polyline_file_fuzz", "bad " + std::to_string(row++),
                      std::string(1, '\0') + text);
    write_file(dir / "bad.vec", text);
    VECTOR v;
    v.id = 9;
    v.add_vertex_xyz_vector(9.0, 9.0);
    EXPECT_THROW(read_file_vector(v, dir / "bad.vec"), FileContentError);
    // A file that fails leaves the vector as it was.
    EXPECT_EQ(v.id, 9);
    EXPECT_EQ(vertices(v), (std::vector<ReadVertex>{v2(9, 9)}));
  }
  VECTOR v;
  EXPECT_THROW(read_file_vector(v, dir / "missing.vec"), IoError);
  EXPECT_THROW(write_file_vector(v, dir / "no/folder.vec"), IoError);
}

TEST(VectorFile, SaveAsZones) {
  TempDir dir;
  auto v = polyline({{1, 2}, {3, 4}});
  v->name = "kept";
  save_as_zones_vector(*v, dir / "one.vec");
  EXPECT_EQ(v->name, "vector1");
  EXPECT_EQ(v->nb_vertices(), 2);  // still the caller's, untouched
  const std::string bytes = read_file(dir / "one.vec");
  EXPECT_EQ(bytes.substr(0, 63),
            "       0.000000       0.000000\n       1\nzone1\n       1\nvector1\n");
  ZONES back;
  back.read_zones(dir / "one.vec");
  EXPECT_EQ(back.zones(1)->name, "zone1");
  EXPECT_EQ(vertices(*back.zones(1)->vectors(1)), (std::vector<ReadVertex>{v2(1, 2), v2(3, 4)}));
}

// The road of the Python module: the first polyline of the first zone made
// on demand, vertices appended, written with translation 0, 0, read back.
TEST(VectorFile, PythonModuleRoad) {
  TempDir dir;
  ZONES module_set;
  module_set.write_zones(dir / "empty.vec");
  EXPECT_EQ(read_file(dir / "empty.vec"), "       0.000000       0.000000\n       0\n");

  for (int i = 0; i < 3; ++i) module_set.first_vector_zones().add_vertex_xyz_vector(i, 2.0 * i);
  EXPECT_EQ(module_set.zones.count(), 1);
  EXPECT_EQ(module_set.zones(1)->name, "zone");
  EXPECT_EQ(module_set.zones(1)->vectors.count(), 1);
  const VECTOR& line = module_set.first_vector_zones();
  EXPECT_EQ(line.name, "vector");
  EXPECT_EQ(line.nb_vertices(), 3);
  module_set.write_zones(dir / "py.vec");
  EXPECT_EQ(read_file(dir / "py.vec"),
            "       0.000000       0.000000\n       1\nzone\n       1\nvector\n       3\n"
            "       0.000000       0.000000\n       1.000000       2.000000\n"
            "       2.000000       4.000000\n"
            "           0,           1,           0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,"
            "           0,#FALSE#\n"
            "\"...\",           5,       0.000000,       0.000000,#FALSE#,#FALSE#,\"arial\","
            "          10,           0,#FALSE#\n#TRUE#\n");
  ZONES back;
  back.read_zones(dir / "py.vec");
  EXPECT_EQ(vertices(back.first_vector_zones()),
            (std::vector<ReadVertex>{v2(0, 0), v2(1, 2), v2(2, 4)}));
}

}  // namespace
}  // namespace vorozo
