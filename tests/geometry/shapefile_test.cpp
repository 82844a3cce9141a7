// Shapefile sets: header, index and record layouts byte by byte, sets written
// and read by pyshp, GDAL and shapelib, and a table of malformed sets.
#include "geometry/shapefile/shapefile.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "core/binary_file.hpp"
#include "core/error.hpp"
#include "core/text.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

// The script has two uses here: write with a folder makes the sets, and dump with a stem prints
// one set as JSON.
const std::string kPyshp = std::string(VOROZO_TEST_DATA) + "/shapefile/pyshp_sets.py";

using test::be32;
using test::le32;
using test::le64;

// A set as a writer completes it: codes, type, index, and a table of one
// cell a record.
void complete_set(SHAPEFILE& set, std::int32_t shape_type) {
  // The add helpers push shapes without setting nb_records, so the row loop at the end depends on
  // the count these calls leave. A shape added after complete_set would have neither an index
  // entry nor a row.
  set.main.init_records_shapefile();
  set.main.header.shape_type = shape_type;
  set.index_records();
  set.dbf.init_character_table(std::vector<std::int32_t>{4});
  // One row a record keeps the table's count equal to that of the main file.
  for (std::int32_t i = 0; i < set.main.nb_records; ++i) set.dbf.add_record_from_line("row");
}

// Appends a default-constructed record of class T and returns it for the caller to fill. The list
// holds pointers, so the reference stays good when later calls make the list grow.
template <class T>
T& add(SHAPEFILE& set) {
  set.main.shapes.push_back(std::make_unique<T>());
  return static_cast<T&>(*set.main.shapes.back());
}

WSPOINT& add_point(SHAPEFILE& set, double x, double y) {
  WSPOINT& p = add<WSPOINT>(set);
  p.x = x;
  p.y = y;
  return p;
}

// Builds a record of a class with parts and points. Point i, counted from 0, is (i, 2i), so a test
// can tell what a byte offset must hold: the fifth point is (4, 8). The box and the z and m lists
// stay as constructed, and a test that needs them fills them.
template <class T>
T& add_lines(SHAPEFILE& set, std::vector<std::int32_t> parts, std::int32_t nb_points) {
  T& s = add<T>(set);
  // Taken before parts is moved from on the next line; read afterwards, the size could be 0.
  s.nb_parts = static_cast<std::int32_t>(parts.size());
  s.parts = std::move(parts);
  s.nb_points = nb_points;
  // The products are doubles, as the braces need: a bare i would be a narrowing conversion.
  for (std::int32_t i = 0; i < nb_points; ++i) s.points.push_back({i * 1.0, i * 2.0});
  return s;
}

// ---- Layouts ----------------------------------------------------------------

TEST(ShapefileLayout, HeaderCodesAndIndexOfThreeRecords) {
  TempDir dir;
  SHAPEINDEX index;
  index.header.file_code = 9994;
  index.header.version = 1000;
  index.header.shape_type = 1;
  // Lengths and offsets count 16-bit words: 50 for the header and 4 for each of the 3 entries make
  // 62, which is the 124 bytes checked below.
  index.header.file_length = 62;
  index.nb_records = 3;
  // Each pair is a record's offset and content length. A record takes 4 words of header besides
  // its contents, so the second offset is 50 + 4 + 10 = 64 and the third 64 + 4 + 14 = 82.
  index.records = {{50, 10}, {64, 14}, {82, 10}};
  index.write_shapeindex(dir / "set");
  const std::string shx = read_file(dir / "set.shx");
  ASSERT_EQ(shx.size(), 124u);
  // 9994 is 0x270A with the high byte first, while the version 1000, 0x03E8, is stored low byte
  // first. The explicit size 4 is needed because the literals hold zero bytes, at which a plain C
  // string would end.
  EXPECT_EQ(shx.substr(0, 4), std::string("\x00\x00\x27\x0A", 4));
  EXPECT_EQ(shx.substr(28, 4), std::string("\xE8\x03\x00\x00", 4));
  EXPECT_EQ(be32(shx, 24), 62);
  // Entries take 8 bytes from byte 100 on, the offset first and the length 4 bytes later, so 108
  // and 116 are the next two offsets and 120 is the last length.
  EXPECT_EQ(be32(shx, 100), 50);
  EXPECT_EQ(be32(shx, 108), 64);
  EXPECT_EQ(be32(shx, 116), 82);
  EXPECT_EQ(be32(shx, 120), 10);

  SHAPEINDEX back;
  back.read_shapeindex(dir / "set");
  EXPECT_EQ(back.nb_records, 3);
  EXPECT_EQ(back.records, index.records);
  EXPECT_EQ(back.header, index.header);
}

TEST(ShapefileLayout, HeaderReadAndWrittenBackIsIdentical) {
  TempDir dir;
  std::string bytes(100, '\0');
  // Multiplying by 7, which shares no factor with 256, gives 100 different bytes. A field lost or
  // moved between reading and writing therefore changes the copy, and so does a header byte that
  // the reader drops.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  write_file(dir / "h.shp", bytes);
  WSMAINFILEHEADER h;
  h.read_main_header_shapefile(dir / "h.shp");
  h.write_main_header_shapefile(dir / "copy.shp");
  EXPECT_EQ(read_file(dir / "copy.shp"), bytes);

  WSMAINFILEHEADER copy;
  // A length other than 0 lets the check below tell a copied length from one left out.
  h.file_length = 1234;
  copy.assign_main_header_shapefile(h);
  EXPECT_EQ(copy.file_length, 0);
  // With the length set by hand the two headers are equal, so it was the one compared field that
  // the assignment left out.
  copy.file_length = 1234;
  EXPECT_EQ(copy, h);
}

TEST(ShapefileLayout, IndexCountFollowsTheHeaderLength) {
  struct Case {
    std::int32_t file_length;
    // -1 marks a length whose read must throw.
    std::int32_t records;
  };
  // A length below the header or beyond the file is refused: it cannot
  // locate the entries.
  for (const Case c : {Case{50, 0}, Case{51, 0}, Case{53, 0}, Case{58, 2}, Case{10, -1},
                       Case{59, -1}, Case{std::numeric_limits<std::int32_t>::min(), -1}}) {
    TempDir dir;
    WSMAINFILEHEADER h;
    h.file_length = c.file_length;
    h.write_main_header_shapefile(dir / "i.shx");
    BinaryFile f(dir / "i.shx", BinaryFile::Mode::update);
    // Two zero entries bring the file to 116 bytes, or 58 words. A length of 58 therefore fits and
    // 59 reaches past the end, while 51 and 53 leave 1 and 3 words after the header, less than the
    // 4 of an entry, and count none. For the lowest int32 a plain 32-bit subtraction of 50 would
    // overflow.
    f.write_at<std::int64_t>(100, 0);
    f.write_at<std::int64_t>(108, 0);
    f.close();
    SHAPEINDEX index;
    if (c.records < 0) {
      EXPECT_THROW(index.read_shapeindex(dir / "i"), FileContentError) << c.file_length;
      continue;
    }
    index.read_shapeindex(dir / "i");
    EXPECT_EQ(index.nb_records, (c.file_length - 50) / 4) << c.file_length;
    EXPECT_EQ(index.records.size(), static_cast<std::size_t>(c.records)) << c.file_length;
  }
}

TEST(ShapefileLayout, TwoPointsMeasuredOrStoredLength) {
  // A file_length of 0 makes the writer measure the file and store the result in the set too. The
  // 99 is written as it stands, though the file has 78 words. The length in the index is measured
  // either way.
  for (const std::int32_t stored : {0, 99}) {
    TempDir dir;
    SHAPEFILE set;
    add_point(set, 1.0, 2.0);
    add_point(set, -3.5, 4.25);
    complete_set(set, 1);
    set.main.header.file_length = stored;
    set.write_shapefile(dir / "two");
    const std::string shp = read_file(dir / "two.shp");
    const std::string shx = read_file(dir / "two.shx");
    // 100 bytes of header and 2 records of 8 + 20 bytes make 156 bytes, which is 78 words or 0x4E.
    // The second record starts at 128, so its contents start at 136 with the type, followed by x
    // at 140 and y at 148.
    ASSERT_EQ(shp.size(), 156u);
    EXPECT_EQ(shx.size(), 116u);
    EXPECT_EQ(be32(shx, 24), 58);
    if (stored == 0) {
      EXPECT_EQ(shp.substr(24, 4), std::string("\x00\x00\x00\x4E", 4));
      EXPECT_EQ(set.main.header.file_length, 78);
    } else {
      EXPECT_EQ(be32(shp, 24), 99);
    }
    EXPECT_EQ(be32(shp, 100), 1);
    EXPECT_EQ(be32(shp, 104), 10);
    EXPECT_EQ(be32(shp, 128), 2);
    EXPECT_EQ(le32(shp, 136), 1);
    EXPECT_EQ(le64(shp, 140), -3.5);
    EXPECT_EQ(le64(shp, 148), 4.25);

    SHAPEFILE back;
    back.read_shapefile(dir / "two");
    ASSERT_EQ(back.main.nb_records, 2);
    // Reading keeps the 99 and still finds both records, so the main header's length is not held
    // against the file size, unlike that of the index.
    EXPECT_EQ(back.main.header.file_length, stored == 0 ? 78 : 99);
    const auto& p = dynamic_cast<const WSPOINT&>(back.main.shape(2));
    EXPECT_EQ(p.x, -3.5);
    EXPECT_EQ(p.y, 4.25);
    EXPECT_EQ(back.dbf.record_count(), 2);
  }
}

TEST(ShapefileLayout, EmptySet) {
  TempDir dir;
  SHAPEFILE set;
  complete_set(set, 3);
  set.write_shapefile(dir / "empty");
  const std::string shp = read_file(dir / "empty.shp");
  // Without records both files are bare headers of 100 bytes, or 50 words.
  ASSERT_EQ(shp.size(), 100u);
  EXPECT_EQ(be32(shp, 24), 50);
  EXPECT_EQ(be32(read_file(dir / "empty.shx"), 24), 50);
  SHAPEFILE back;
  back.read_shapefile(dir / "empty");
  EXPECT_EQ(back.main.nb_records, 0);
  EXPECT_TRUE(back.main.shapes.empty());
}

// Content offsets of the record types, where the first record's contents
// start at byte 108 of the main file.
TEST(ShapefileLayout, RecordContentOffsets) {
  TempDir dir;
  {
    SHAPEFILE set;
    auto& line = add_lines<WSPOLYLINE>(set, {0, 3}, 5);
    // 44 bytes for the type, the box and the two counts, 2 * 4 for the parts and 5 * 16 for the
    // points make 132 bytes, or 66 words. So nb_parts is at 36, nb_points at 40, the second part
    // at 48, and the points start at 52.
    EXPECT_EQ(line.content_length(), 66);
    complete_set(set, 3);
    set.write_shapefile(dir / "line");
    const std::string shp = read_file(dir / "line.shp");
    EXPECT_EQ(le32(shp, 108 + 36), 2);
    EXPECT_EQ(le32(shp, 108 + 40), 5);
    EXPECT_EQ(le32(shp, 108 + 48), 3);
    EXPECT_EQ(le64(shp, 108 + 52 + 16 * 4 + 8), 8.0);  // y of point 5
    EXPECT_EQ(shp.size(), 108u + 2 * 66);
  }
  {
    SHAPEFILE set;
    auto& poly = add_lines<WSPOLYGONZ>(set, {0}, 4);
    poly.z_min = -1.0;
    poly.z_max = 9.0;
    poly.z_values = {1, 2, 3, 4};
    poly.m_min = 5.0;
    poly.m_max = 6.0;
    poly.m_values = {5, 6, 5, 6};
    // One part and 4 points end at 44 + 4 + 64 = 112. The z section has its two bounds there and
    // its 4 values from 128; the m section follows at 160 in the same form and ends at 208 bytes,
    // or 104 words.
    EXPECT_EQ(poly.content_length(), 104);
    complete_set(set, 15);
    set.write_shapefile(dir / "polyz");
    const std::string shp = read_file(dir / "polyz.shp");
    EXPECT_EQ(le32(shp, 108), 15);
    EXPECT_EQ(le64(shp, 108 + 112), -1.0);
    EXPECT_EQ(le64(shp, 108 + 128 + 24), 4.0);
    EXPECT_EQ(le64(shp, 108 + 160 + 8), 6.0);
    EXPECT_EQ(le64(shp, 108 + 176 + 8), 6.0);
    EXPECT_EQ(shp.size(), 108u + 208);
  }
  {
    SHAPEFILE set;
    auto& patch = add_lines<WSMULTIPATCH>(set, {0}, 3);
    // Part types stand between the parts and the points, one for each part, so with a single part
    // its type is at 48 and the points start at 52.
    patch.part_types = {4};
    patch.z_values = {0, 0, 0};
    patch.m_values = {0, 0, 0};
    complete_set(set, 31);
    set.write_shapefile(dir / "patch");
    const std::string shp = read_file(dir / "patch.shp");
    EXPECT_EQ(le32(shp, 108 + 48), 4);
    EXPECT_EQ(le64(shp, 108 + 52 + 16), 1.0);  // x of point 2
  }
  {
    SHAPEFILE set;
    auto& empty = add<WSMULTIPOINT>(set);
    // A multipoint has no parts: 4 bytes of type, 32 of box and 4 of count make 40 bytes, or 20
    // words.
    EXPECT_EQ(empty.content_length(), 20);
  }
}

TEST(ShapefileLayout, NullRecordInAPolylineSetReadsEmptyAndWritesBackNull) {
  TempDir dir;
  SHAPEFILE set;
  add_lines<WSPOLYLINE>(set, {0}, 2);
  // The flag is enough to make the record null: the object keeps its class but is written as type
  // 0, without box or counts.
  add<WSPOLYLINE>(set).is_null = true;
  add_lines<WSPOLYLINE>(set, {0, 1}, 3);
  complete_set(set, 3);
  set.write_shapefile(dir / "nulls");
  const std::string written = read_file(dir / "nulls.shp");
  // Record 1 holds 40 words; the null record follows with 2.
  EXPECT_EQ(be32(written, 100 + 8 + 2 * 40 + 4), 2);
  EXPECT_EQ(le32(written, 100 + 8 + 2 * 40 + 8), 0);

  SHAPEFILE back;
  back.read_shapefile(dir / "nulls");
  // The null record comes back in the class that the header's type calls for, with zero counts and
  // a zero box, so a caller can cast it like its neighbours.
  const auto& null_line = dynamic_cast<const WSPOLYLINE&>(back.main.shape(2));
  EXPECT_TRUE(null_line.is_null);
  EXPECT_EQ(null_line.nb_parts, 0);
  EXPECT_EQ(null_line.nb_points, 0);
  EXPECT_EQ(null_line.box, (std::array<double, 4>{}));
  EXPECT_EQ(dynamic_cast<const WSPOLYLINE&>(back.main.shape(3)).parts,
            (std::vector<std::int32_t>{0, 1}));
  back.write_shapefile(dir / "again");
  // Equal bytes show that the flag survived the reading. Without it the second write would give a
  // polyline with no parts, which takes 22 words and not 2.
  EXPECT_EQ(read_file(dir / "again.shp"), written);
}

TEST(ShapefileLayout, PointZKeepsNoMeasureWhenWritten) {
  TempDir dir;
  SHAPEFILE set;
  auto& p = add<WSPOINTZ>(set);
  p.x = 1.0;
  p.y = 2.0;
  p.z = 3.0;
  // Not 0, so that the 0.0 found in the file below must come from the writer and not from this
  // value.
  p.m = 3.5;
  complete_set(set, 11);
  set.write_shapefile(dir / "pz");
  std::string shp = read_file(dir / "pz.shp");
  EXPECT_EQ(le64(shp, 108 + 20), 3.0);
  EXPECT_EQ(le64(shp, 108 + 28), 0.0);
  // A measure put straight into the bytes is read back, so it is the writing that drops it. The
  // contents hold the type, then x at 4, y at 12, z at 20 and m at 28.
  binary::store(shp.data() + 108 + 28, 7.0);
  write_file(dir / "pz.shp", shp);
  SHAPEFILE back;
  back.read_shapefile(dir / "pz");
  EXPECT_EQ(dynamic_cast<const WSPOINTZ&>(back.main.shape(1)).m, 7.0);
}

// ---- pyshp, GDAL, shapelib ---------------------------------------------------

const std::vector<std::string> kTypes = {
    "point",       "polyline", "polygon",   "multipoint", "pointz",      "polylinez", "polygonz",
    "multipointz", "pointm",   "polylinem", "polygonm",   "multipointm", "multipatch"};

// Makes pyshp a second reader to compare ours with: the script prints the set and the text is
// parsed here. Output that is not JSON throws and so fails the test.
nlohmann::json pyshp_dump(const std::string& stem) {
  const ProgramResult r = test::run_tool({test::python, kPyshp, "dump", stem}, "python3-pyshp");
  return nlohmann::json::parse(r.output);
}

// The measure or elevation section of a record, when its class has one.
const std::vector<double>* values_of(const SHAPES& s, char which) {
  if (which == 'z') {
    if (auto* p = dynamic_cast<const WSPOLYLINEZ*>(&s)) return &p->z_values;
    if (auto* p = dynamic_cast<const WSMULTIPOINTZ*>(&s)) return &p->z_values;
  } else {
    if (auto* p = dynamic_cast<const WSPOLYLINEM*>(&s)) return &p->m_values;
    if (auto* p = dynamic_cast<const WSMULTIPOINTM*>(&s)) return &p->m_values;
  }
  // Other classes give null. The caller then compares an empty list, which fails when pyshp did
  // read values there.
  return nullptr;
}

// Compares one record with what pyshp read of it.
void expect_same_shape(const SHAPES& s, const nlohmann::json& want, const std::string& where) {
  SCOPED_TRACE(where);
  // Type 0 is a null record. The flag is all there is to check, since the comparisons below need
  // points.
  if (want["type"] == 0) {
    EXPECT_TRUE(s.is_null);
    return;
  }
  EXPECT_FALSE(s.is_null);
  EXPECT_EQ(want["type"], s.shape_type());
  std::vector<std::array<double, 2>> points;
  std::vector<double> z, m;
  // The order of the casts matters. WSPOINTM is also a WSPOINT and is looked for inside this
  // branch; a WSPOINTZ must fail this cast, or its z and m would be left out of the comparison.
  if (auto* p = dynamic_cast<const WSPOINT*>(&s)) {
    points.push_back({p->x, p->y});
    if (auto* pm = dynamic_cast<const WSPOINTM*>(&s)) m.push_back(pm->m);
  } else if (auto* p = dynamic_cast<const WSPOINTZ*>(&s)) {
    points.push_back({p->x, p->y});
    z.push_back(p->z);
    m.push_back(p->m);
  } else {
    // What is left must be a set of points; the cast to a reference throws std::bad_cast for
    // another class.
    const auto& set = dynamic_cast<const PointSetShape&>(s);
    for (const ShapePoint& q : set.points) points.push_back({q.x, q.y});
    if (auto* v = values_of(s, 'z')) z = *v;
    if (auto* v = values_of(s, 'm')) m = *v;
    if (auto* line = dynamic_cast<const WSPOLYLINE*>(&s)) {
      EXPECT_EQ(line->parts, want["parts"].get<std::vector<std::int32_t>>());
    }
    if (auto* patch = dynamic_cast<const WSMULTIPATCH*>(&s)) {
      EXPECT_EQ(patch->part_types, want["part_types"].get<std::vector<std::int32_t>>());
    }
  }
  EXPECT_EQ(points, want["points"].get<decltype(points)>());
  // z and m are compared only when pyshp reports them. Our reader fills missing measures with 0,
  // so a list of zeros may stand where pyshp has none.
  if (want.contains("z")) {
    EXPECT_EQ(z, want["z"].get<std::vector<double>>());
  }
  if (want.contains("m")) {
    EXPECT_EQ(m, want["m"].get<std::vector<double>>());
  }
}

void expect_same_set(const SHAPEFILE& set, const nlohmann::json& want) {
  EXPECT_EQ(set.main.header.shape_type, want["shape_type"]);
  // pyshp lists the box as x min, y min, x max, y max, hence the index 3 for y_max.
  const auto& bbox = want["bbox"];
  EXPECT_EQ(set.main.header.x_min, bbox[0]);
  EXPECT_EQ(set.main.header.y_max, bbox[3]);
  // ASSERT leaves this function at once, so a wrong count cannot lead to an index past the end of
  // the JSON list. Records count from 1 here and from 0 in the JSON, hence the i - 1.
  ASSERT_EQ(static_cast<std::size_t>(set.main.nb_records), want["shapes"].size());
  for (std::int32_t i = 1; i <= set.main.nb_records; ++i) {
    expect_same_shape(set.main.shape(i), want["shapes"][static_cast<std::size_t>(i - 1)],
                      "record " + std::to_string(i));
  }
  const auto& fields = want["fields"];
  ASSERT_EQ(static_cast<std::size_t>(set.dbf.field_count()), fields.size());
  for (std::int32_t j = 1; j <= set.dbf.field_count(); ++j) {
    const auto& f = fields[static_cast<std::size_t>(j - 1)];
    // Our field names may carry blanks at their end, which pyshp does not report.
    EXPECT_EQ(std::string(trim_trailing_blanks(set.dbf.description(j).name)), f[0]);
    EXPECT_EQ(std::string(1, set.dbf.description(j).type_letter), f[1]);
    EXPECT_EQ(set.dbf.width(j), f[2]);
    EXPECT_EQ(set.dbf.description(j).decimals, f[3]);
  }
  const auto& records = want["records"];
  ASSERT_EQ(static_cast<std::size_t>(set.dbf.record_count()), records.size());
  for (std::int32_t r = 1; r <= set.dbf.record_count(); ++r) {
    for (std::int32_t j = 1; j <= set.dbf.field_count(); ++j) {
      EXPECT_EQ(set.dbf.cell(r, j).text(),
                records[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(j - 1)])
          << r << "," << j;
    }
  }
}

// The bytes of the M values of a PointZ main file, which pyshp writes and
// the writer sets to 0.0.
std::string without_point_measures(std::string shp) {
  // Goes from record to record: the length at 4 in a record's header counts words, so it is
  // doubled, and 8 more bytes step over the header itself. A PointZ record with 36 bytes of
  // contents leads from 100 to 144.
  for (std::size_t at = 100; at + 8 <= shp.size();) {
    const auto length = static_cast<std::size_t>(be32(shp, at + 4)) * 2;
    // Null records are passed over: their contents are 4 bytes, so clearing 8 bytes at 28 would
    // hit what comes after them.
    if (le32(shp, at + 8) == 11) std::memset(shp.data() + at + 8 + 28, 0, 8);
    at += 8 + length;
  }
  return shp;
}

class PyshpSets : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs before each test, so a test starts from freshly written sets and may overwrite the
    // files in ours.
    test::run_tool({test::python, kPyshp, "write", ours.path()}, "python3-pyshp");
  }
  TempDir ours{"vorozo-pyshp-"};
  TempDir written{"vorozo-written-"};
};

TEST_F(PyshpSets, ReadAsPyshpReadsAndWrittenBackByteForByte) {
  for (const std::string& type : kTypes) {
    SCOPED_TRACE(type);
    SHAPEFILE set;
    set.read_shapefile(ours / type);
    expect_same_set(set, pyshp_dump(ours / type));

    set.write_shapefile(written / type);
    const std::string theirs = read_file(ours / (type + ".shp"));
    const std::string mine = read_file(written / (type + ".shp"));
    if (type == "pointz") {
      EXPECT_EQ(mine, without_point_measures(theirs));
      EXPECT_NE(mine, theirs);  // the fixture has measures that are not 0
    } else {
      EXPECT_EQ(mine, theirs);
    }
    // The index holds places and lengths but no measures, so it must match for PointZ as well.
    EXPECT_EQ(read_file(written / (type + ".shx")), read_file(ours / (type + ".shx")));

    // pyshp reads our set back as it read its own (PointZ without measures).
    nlohmann::json again = pyshp_dump(written / type);
    if (type == "pointz") {
      for (auto& s : again["shapes"])
        if (s.contains("m")) {
          EXPECT_EQ(s["m"], nlohmann::json::array({0.0}));
        }
    } else {
      EXPECT_EQ(again["shapes"], pyshp_dump(ours / type)["shapes"]);
    }
    EXPECT_EQ(again["records"], pyshp_dump(ours / type)["records"]);
  }
}

// The other tools print the same geometry and cells for our set as for
// pyshp's; only the folder names and PointZ's measures differ.
TEST_F(PyshpSets, OtherToolsReadOurSetsAsTheirs) {
  const auto tool_text = [](std::vector<std::string> args, const std::string& package,
                            const std::string& folder) {
    std::string text = test::run_tool(args, package).output;
    // The search starts again from the front after a replacement. It ends because DIR does not
    // contain the longer folder path.
    for (std::size_t at; (at = text.find(folder)) != std::string::npos;)
      text.replace(at, folder.size(), "DIR");
    return text;
  };
  for (const std::string& type : kTypes) {
    if (type == "pointz") continue;  // measures differ by design
    SCOPED_TRACE(type);
    SHAPEFILE set;
    set.read_shapefile(ours / type);
    set.write_shapefile(written / type);
    for (const auto& [tool, package, ext] :
         {std::tuple{"shpdump", "shapelib", ".shp"}, std::tuple{"dbfdump", "shapelib", ".dbf"},
          std::tuple{"ogrinfo", "gdal-bin", ".shp"}}) {
      std::vector<std::string> a = {tool};
      // Without -al ogrinfo would name the layers but not print their features and geometry.
      if (std::string(tool) == "ogrinfo") a.push_back("-al");
      // Copied before a file name is added, so the two runs differ in the file alone.
      std::vector<std::string> b = a;
      a.push_back(ours / (type + ext));
      b.push_back(written / (type + ext));
      EXPECT_EQ(tool_text(b, package, written.path()), tool_text(a, package, ours.path())) << tool;
    }
  }
}

TEST(ShapefileGdal, PolylineZFromGeoJsonReadsItsElevations) {
  TempDir dir;
  // The first feature is a line of 3 points. The second has two lines of 2 points, which become
  // one record with parts starting at points 0 and 2.
  write_file(dir / "lines.geojson", R"({"type": "FeatureCollection", "features": [
    {"type": "Feature", "properties": {"id": 1},
     "geometry": {"type": "LineString", "coordinates": [[0, 0, 10.5], [1, 2, 11.25], [3, 1, 9]]}},
    {"type": "Feature", "properties": {"id": 2},
     "geometry": {"type": "MultiLineString",
                  "coordinates": [[[5, 5, 1], [6, 6, 2]], [[7, 7, 3], [8, 9, 4]]]}}]})");
  test::run_tool({"ogr2ogr", "-f", "ESRI Shapefile", dir / "lines.shp", dir / "lines.geojson"},
                 "gdal-bin");
  SHAPEFILE set;
  set.read_shapefile(dir / "lines");
  ASSERT_EQ(set.main.header.shape_type, 13);
  ASSERT_EQ(set.main.nb_records, 2);
  const auto& first = dynamic_cast<const WSPOLYLINEZ&>(set.main.shape(1));
  EXPECT_EQ(first.z_values, (std::vector<double>{10.5, 11.25, 9}));
  // The source gives no measures, yet the list holds a 0 for each point. has_measures, checked
  // below, keeps the difference; if the writer put these zeros in the file, the byte comparison at
  // the end would fail.
  EXPECT_EQ(first.m_values, (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(first.points[1], (ShapePoint{1, 2}));
  const auto& second = dynamic_cast<const WSPOLYLINEZ&>(set.main.shape(2));
  EXPECT_EQ(second.parts, (std::vector<std::int32_t>{0, 2}));
  EXPECT_EQ(second.z_values, (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(second.z_max, 4.0);
  // Written back without the measures it did not have.
  EXPECT_FALSE(second.has_measures);
  set.write_shapefile(dir / "again");
  EXPECT_EQ(read_file(dir / "again.shp"), read_file(dir / "lines.shp"));
  EXPECT_EQ(read_file(dir / "again.shx"), read_file(dir / "lines.shx"));
}

// ---- Malformed sets -----------------------------------------------------------

enum class Expect { io, content };

// Each row spoils a set that reads well in the tests above and names the file the error must
// carry. Places written as 108 + n are in record 1's contents: in a polyline 36 is nb_parts, 40
// nb_points and 48 the second part, while in a multipoint 36 is nb_points. The count 0x7FFFFFFF
// also tests the arithmetic, since that many points of 16 bytes overflow a 32-bit size.
TEST_F(PyshpSets, MalformedSetsAreRefused) {
  struct Case {
    const char* what;
    const char* type;
    const char* ext;  // the file the error must name
    Expect expect;
    // Changes the bytes in memory before the loop writes them. The rows for a missing file leave
    // them alone, and the loop then does not write that file.
    std::function<void(std::string& shp, std::string& shx, std::string& dbf)> spoil;
  };
  // In the polyline set, record 1 (2 parts, 5 points) starts at byte 100.
  const std::vector<Case> cases = {
      {"truncated .shp", "polyline", ".shp", Expect::content,
       [](auto& shp, auto&, auto&) { shp.resize(shp.size() - 9); }},
      {".shp without a whole header", "polyline", ".shp", Expect::content,
       [](auto& shp, auto&, auto&) { shp.resize(60); }},
      {"truncated .shx", "polyline", ".shx", Expect::content,
       [](auto&, auto& shx, auto&) { shx.resize(shx.size() - 4); }},
      {".shx counting more records than it holds", "point", ".shx", Expect::content,
       [](auto&, auto& shx, auto&) { binary::store(shx.data() + 24, 50 + 4 * 1000, Endian::big); }},
      {".shx length of 2^31 words", "point", ".shx", Expect::content,
       [](auto&, auto& shx, auto&) {
         // The bit pattern of 2^31 is the lowest number when read as a signed 32-bit value.
         binary::store(shx.data() + 24, std::numeric_limits<std::int32_t>::min(), Endian::big);
       }},
      {".shx length below its header", "point", ".shx", Expect::content,
       [](auto&, auto& shx, auto&) { binary::store(shx.data() + 24, 10, Endian::big); }},
      {"truncated .dbf", "polyline", ".dbf", Expect::content,
       [](auto&, auto&, auto& dbf) { dbf.resize(dbf.size() - 10); }},
      {".dbf without a whole header", "polyline", ".dbf", Expect::content,
       [](auto&, auto&, auto& dbf) { dbf.resize(20); }},
      {"offset beyond the file", "polyline", ".shp", Expect::content,
       [](auto&, auto& shx, auto&) { binary::store(shx.data() + 108, 1 << 30, Endian::big); }},
      {"negative offset", "polyline", ".shp", Expect::content,
       [](auto&, auto& shx, auto&) { binary::store(shx.data() + 100, -4, Endian::big); }},
      {"content length beyond the file", "polyline", ".shp", Expect::content,
       [](auto& shp, auto&, auto&) { binary::store(shp.data() + 104, 1 << 29, Endian::big); }},
      {"record number outside the index", "point", ".shp", Expect::content,
       [](auto& shp, auto&, auto&) { binary::store(shp.data() + 100, 7, Endian::big); }},
      {"contents shorter than the box", "polyline", ".shp", Expect::content,
       [](auto& shp, auto&, auto&) { binary::store(shp.data() + 104, 4, Endian::big); }},
      {"huge nb_points", "polyline", ".shp", Expect::content,
       [](auto& shp, auto&, auto&) { binary::store(shp.data() + 108 + 40, 0x7FFFFFFF); }},
      {"negative nb_parts", "polyline", ".shp", Expect::content,
       [](auto& shp, auto&, auto&) { binary::store(shp.data() + 108 + 36, -1); }},
      {"nb_points short of the content", "multipointz", ".shp", Expect::content,
       [](auto& shp, auto&, auto&) { binary::store(shp.data() + 108 + 36, 2); }},
      {"decreasing parts", "polyline", ".shp", Expect::content,
       [](auto& shp, auto&, auto&) { binary::store(shp.data() + 108 + 48, -1); }},
      {"part beyond the points", "polygon", ".shp", Expect::content,
       [](auto& shp, auto&, auto&) { binary::store(shp.data() + 108 + 48, 10); }},
      {"unknown shape type", "polyline", ".shp", Expect::content,
       [](auto& shp, auto&, auto&) { binary::store(shp.data() + 32, 2); }},
      {"null shape type in the header", "polyline", ".shp", Expect::content,
       [](auto& shp, auto&, auto&) { binary::store(shp.data() + 32, 0); }},
      // Places that are not finite numbers: record 1's contents start at 108.
      {"a point's x infinite", "point", ".shp", Expect::content,
       [](auto& shp, auto&, auto&) {
         // Contents start at 108 with a 4-byte type, so x is at 112. In a polyline the same place
         // is the first bound of the box, which the next row spoils.
         binary::store(shp.data() + 112, std::numeric_limits<double>::infinity());
       }},
      {"a NaN bound of a polyline's box", "polyline", ".shp", Expect::content,
       [](auto& shp, auto&, auto&) {
         binary::store(shp.data() + 112, std::numeric_limits<double>::quiet_NaN());
       }},
      {"a polyline vertex's y infinite", "polyline", ".shp", Expect::content,
       [](auto& shp, auto&, auto&) {
         // With 2 parts the points start at 52 in the contents, byte 160 of the file, so the first
         // y is at 168.
         binary::store(shp.data() + 168, -std::numeric_limits<double>::infinity());
       }},
      {"missing .dbf", "polyline", ".dbf", Expect::io, [](auto&, auto&, auto&) {}},
      {"missing .shx", "polyline", ".shx", Expect::io, [](auto&, auto&, auto&) {}},
      {"missing .shp", "polyline", ".shp", Expect::io, [](auto&, auto&, auto&) {}},
      {"header length not 32n + 33", "polyline", ".dbf", Expect::content,
       [](auto&, auto&, auto& dbf) { binary::store(dbf.data() + 8, std::int16_t{97 + 32 + 5}); }},
      {"header length beyond the file", "polyline", ".dbf", Expect::content,
       [](auto&, auto&, auto& dbf) { binary::store(dbf.data() + 8, std::int16_t{32 * 900 + 33}); }},
      {"negative header length", "polyline", ".dbf", Expect::content,
       [](auto&, auto&, auto& dbf) { binary::store(dbf.data() + 8, std::int16_t{-31}); }},
      {"record length short of the fields", "polyline", ".dbf", Expect::content,
       [](auto&, auto&, auto& dbf) { binary::store(dbf.data() + 10, std::int16_t{20}); }},
      {"negative record count", "polyline", ".dbf", Expect::content,
       [](auto&, auto&, auto& dbf) { binary::store(dbf.data() + 4, -3); }},
      {"more records than the file holds", "polyline", ".dbf", Expect::content,
       [](auto&, auto&, auto& dbf) { binary::store(dbf.data() + 4, 0x7FFFFFFF); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string stem = dir / c.type;
    std::string shp = read_file(ours / (std::string(c.type) + ".shp"));
    std::string shx = read_file(ours / (std::string(c.type) + ".shx"));
    std::string dbf = read_file(ours / (std::string(c.type) + ".dbf"));
    c.spoil(shp, shx, dbf);
    // The row's name also steers the loop: it selects the file left out, the seed and the message
    // checks below. A row renamed without its tests here would be checked less or fail.
    const std::string what = c.what;
    // The rows seed the targets: an index and its main file as one input,
    // a table (its date fixed) alone.
    if (std::string_view(c.ext) == ".dbf" && c.expect == Expect::content) {
      std::string dated = dbf;
      // Bytes 1 to 3 of a table hold its date of last update. A fixed date keeps the seed the same
      // on whatever day pyshp wrote the set.
      if (dated.size() >= 4) dated.replace(1, 3, "\x18\x01\x01");
      test::expect_seed("geometry_dbf_fuzz", what, dated);
    } else if (c.expect == Expect::content) {
      test::expect_seed("geometry_shapefile_fuzz", what, shx + shp);
    }
    if (what != "missing .shp") write_file(stem + ".shp", shp);
    if (what != "missing .shx") write_file(stem + ".shx", shx);
    if (what != "missing .dbf") write_file(stem + ".dbf", dbf);
    // The error must carry the path with its extension, not the stem given to read_shapefile.
    const std::string file = stem + c.ext;
    SHAPEFILE set;
    try {
      set.read_shapefile(stem);
      // This failure does not end the test, so the remaining rows still run.
      ADD_FAILURE() << "read without an error";
    } catch (const IoError& e) {
      EXPECT_EQ(c.expect, Expect::io) << e.what();
      EXPECT_EQ(e.file(), file);
    } catch (const FileContentError& e) {
      EXPECT_EQ(c.expect, Expect::content) << e.what();
      EXPECT_EQ(e.file(), file);
      EXPECT_EQ(e.line(), 0);
      // The message is checked too, because another check on the contents could throw the same
      // class for a different reason.
      if (what == "unknown shape type") {
        EXPECT_NE(std::string(e.what()).find("unsupported shape type"), std::string::npos);
      }
      if (what.find("infinite") != std::string::npos || what.find("NaN") != std::string::npos) {
        EXPECT_NE(std::string(e.what()).find("is not a finite number"), std::string::npos);
      }
    }
  }
}

// An index longer than its whole entries (readers take the entries it
// holds) is written with the length of those entries, so that it reads back.
TEST_F(PyshpSets, AnIndexWithAPartEntryIsWrittenWithItsWholeEntries) {
  std::string shp = read_file(ours / "point.shp");
  std::string shx = read_file(ours / "point.shx");
  const std::int32_t words = be32(shx, 24);
  // Two words more are half an entry. With the 4 bytes added below the file is as long as its
  // header says, so the reader accepts it and passes over the half.
  binary::store(shx.data() + 24, words + 2, Endian::big);
  shx += std::string(4, '\0');
  test::expect_seed("geometry_shapefile_fuzz", "an index with a part entry", shx + shp);
  TempDir dir;
  write_file(dir / "p.shp", shp);
  write_file(dir / "p.shx", shx);
  write_file(dir / "p.dbf", read_file(ours / "point.dbf"));
  SHAPEFILE set;
  set.read_shapefile(dir / "p");
  set.write_shapefile(dir / "again");
  // Had the longer length been written with the whole entries alone, it would reach past the end
  // of the file and the next read would refuse it, as the length 59 is refused in
  // IndexCountFollowsTheHeaderLength.
  EXPECT_EQ(be32(read_file(dir / "again.shx"), 24), words);
  SHAPEFILE back;
  back.read_shapefile(dir / "again");
  EXPECT_EQ(back.main.nb_records, set.main.nb_records);
}

TEST_F(PyshpSets, TrailingEndMarkOfTheTableAndMeasuresLeftOutAreAccepted) {
  // Other writers end their tables with 0x1A; a PolylineM record cut where
  // its measures begin reads with measures 0.
  write_file(ours / "polylinem.dbf", read_file(ours / "polylinem.dbf") + '\x1A');
  std::string shp = read_file(ours / "polylinem.shp");
  std::string shx = read_file(ours / "polylinem.shx");
  // The measures of 5 points are two bounds, 8 words, and 5 values of 4 words, 28 words together.
  // The record header and the index both get the shorter length so that they agree. The 56 bytes
  // themselves stay in the file.
  binary::store(shp.data() + 104, be32(shp, 104) - (8 + 4 * 5), Endian::big);
  binary::store(shx.data() + 104, be32(shx, 104) - (8 + 4 * 5), Endian::big);
  write_file(ours / "polylinem.shp", shp);
  write_file(ours / "polylinem.shx", shx);
  SHAPEFILE set;
  set.read_shapefile(ours / "polylinem");
  const auto& first = dynamic_cast<const WSPOLYLINEM&>(set.main.shape(1));
  EXPECT_EQ(first.m_values, std::vector<double>(5, 0.0));
  EXPECT_EQ(first.m_max, 0.0);
  EXPECT_EQ(first.points.size(), 5u);
  // Record 3 still has its own measures: the index gives its place, so the unread bytes behind
  // record 1 do not shift it.
  EXPECT_EQ(dynamic_cast<const WSPOLYLINEM&>(set.main.shape(3)).m_values.size(), 2u);
}

}  // namespace
}  // namespace vorozo
