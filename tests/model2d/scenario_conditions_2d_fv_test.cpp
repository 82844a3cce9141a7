// Boundary conditions of a scenario given by polylines: the marker of the
// ".cl" file, the records read against the vectors of the named file, and
// the count of a zone set's vectors.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/text_file.hpp"
#include "geometry/vector.hpp"
#include "geometry/vector_with_values.hpp"
#include "geometry/zone.hpp"
#include "model2d/scenario_conditions_2d_fv.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// Loads small ".cl" texts through read_cl_scenario_2d_fv and checks what they leave in the
// scenario, on the console or as an exception. The helpers write vector files holding a chosen
// number of two-point lines per zone, and ScenarioFolder puts two of them in a temporary folder,
// enters it and records the console. Each load writes "scen.cl" there and reads it back into the
// fixture's scenario, so a test presets fields before calling load and looks at them afterwards.
// The count of vectors that the reader compares with is also tested directly, on zones built in
// memory.
std::shared_ptr<VECTOR> line_of(double x0, double y0, double x1, double y1) {
  auto v = std::make_shared<VECTOR>();
  v->add_vertex_xyz_vector(x0, y0);
  v->add_vertex_xyz_vector(x1, y1);
  return v;
}

// zones[i] vectors in zone i.
void write_vector_file(const std::string& path, const std::vector<int>& zones) {
  // y runs on from one zone to the next, so no two lines coincide: {2, 2} gives y = 0 and 1 in the
  // first zone, 2 and 3 in the second. An empty list writes a set with no zone.
  ZONES set;
  double y = 0.0;
  for (const int count : zones) {
    auto zone = std::make_shared<ZONE>();
    for (int k = 0; k < count; ++k, y += 1.0) {
      zone->vectors.add_to_list_of_vector(line_of(0.0, y, 5.0, y));
    }
    set.zones.add_to_list_of_zone(zone);
  }
  set.write_zones(path);
}

// A scenario folder with "lines.vec" (two zones of two vectors) and
// "empty.vec" (no zone); the test runs inside it so names are relative.
struct ScenarioFolder {
  // The order of the members matters: here is built from dir.path(), and scoped from console, so
  // each must follow what it uses. Destruction runs in reverse, so scoped ends before the console
  // it was given.
  test::TempDir dir;
  test::WorkingDirectory here{dir.path()};
  RecordingConsole console;
  ScopedConsole scoped{console};
  SCENARIO_CONDITIONS_2D_FV scenario;

  ScenarioFolder() {
    write_vector_file(dir / "lines.vec", {2, 2});
    write_vector_file(dir / "empty.vec", {});
  }
  // Replaces any earlier "scen.cl", and lets the reader's exceptions through to the test. The name
  // is passed without its extension.
  void load(const std::string& cl_text) {
    write_text_file(dir / "scen.cl", cl_text);
    read_cl_scenario_2d_fv(scenario, dir.path(), "scen");
  }
};

// Compared with the whole transcript, so the leading space and the line end count too.
const std::string warning_line =
    " CAUTION: number of vectors for CL are different than the number of CL\n";

TEST(ScenarioPolylineConditions, OnlyAFirstItemHoldingTheMarkerReadsPolylines) {
  struct Case {
    const char* first_line;
    bool recognised;
  } cases[] = {
      {"$vec$", true},     {"$vec$ word", true},     {"word $vec$", false}, {"12 3", false},
      {"ab$vec$cd", true}, {"'quoted $vec$'", true}, {"$VEC$", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_line);
    ScenarioFolder f;
    // Four records for the four vectors of "lines.vec", so a recognised marker gives no warning
    // and the transcript is empty in every case.
    f.load(std::string(c.first_line) + "\nlines.vec\n4\n1 2 0 1 0.5\n3 4 0 2 1.5\n5 6 0 3 2.5\n" +
           "7 8 0 8 3.5\n");
    EXPECT_EQ(f.scenario.condition_vectors != nullptr, c.recognised);
    EXPECT_EQ(f.scenario.condition_count, c.recognised ? 4 : 0);
    EXPECT_EQ(f.console.transcript(), "");
  }
  // A missing ".cl" file is no error: the call returns and leaves the vectors null, as an empty
  // file does.
  ScenarioFolder none;
  read_cl_scenario_2d_fv(none.scenario, none.dir.path(), "missing");
  EXPECT_EQ(none.scenario.condition_vectors, nullptr);
  ScenarioFolder empty;
  empty.load("");
  EXPECT_EQ(empty.scenario.condition_vectors, nullptr);
}

TEST(ScenarioPolylineConditions, RecordsMatchingTheVectorsSetTheCount) {
  ScenarioFolder f;
  // The records also cover the number formats: commas may separate items, and 1d3 is a real with a
  // d exponent, 1000.
  f.load("$vec$\nlines.vec\n4\n1 2 99 300 0.25\n3, 4, -7, -1, -1.5\n5 6 0 3 2\n7 8 0 256 1d3\n");
  const SCENARIO_CONDITIONS_2D_FV& s = f.scenario;
  EXPECT_EQ(f.console.transcript(), "");
  EXPECT_EQ(f.console.answer_requests(), 0u);
  ASSERT_NE(s.condition_vectors, nullptr);
  EXPECT_EQ(s.condition_vectors->zones.count(), 2);
  EXPECT_EQ(s.condition_count, 4);
  // The third integer is dropped: only a and b reach the pairs.
  EXPECT_EQ(s.condition_pairs, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  // Both indices start at 1 and the two entries of a record lie side by side: (1, 2) is entry (2 -
  // 1) * 2 + 0 = 2 of the array, which holds 3.
  EXPECT_EQ(s.condition_pair(1, 2), 3);
  EXPECT_EQ(s.condition_pair(2, 4), 8);
  // Kinds keep their low byte, signed.
  EXPECT_EQ(s.condition_kind, (std::vector<std::int8_t>{44, -1, 3, 0}));
  EXPECT_EQ(s.condition_value, (std::vector<double>{0.25, -1.5, 2.0, 1000.0}));
}

// The count in the file decides how many records are stored, even when it differs from the number
// of vectors; only condition_count is then left as it was. A negative count stores nothing and
// still warns, since -2 is not the 0 vectors of "empty.vec".
TEST(ScenarioPolylineConditions, ACountOtherThanTheVectorsWarnsAndKeepsTheCount) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t records;
    bool warns;
    std::int32_t count;  // starting from 7
  } cases[] = {
      {"three of four", "$vec$\nlines.vec\n3\n1 2 0 1 1\n3 4 0 2 2\n5 6 0 3 3\n", 3, true, 7},
      {"none of four", "$vec$\nlines.vec\n0\n", 0, true, 7},
      {"none of none", "$vec$\nempty.vec\n0\n", 0, false, 0},
      {"negative", "$vec$\nempty.vec\n-2\n1 2 0 1 1\n", 0, true, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScenarioFolder f;
    // A preset that no case would set, so a count left alone can be told from one set to 0.
    f.scenario.condition_count = 7;
    f.load(c.text);
    EXPECT_EQ(f.console.transcript(), c.warns ? warning_line : "");
    // The warning also asks the console for one answer, so a mismatch is not just a printed line.
    EXPECT_EQ(f.console.answer_requests(), c.warns ? 1u : 0u);
    EXPECT_EQ(f.scenario.condition_count, c.count);
    EXPECT_EQ(f.scenario.condition_pairs.size(), 2 * c.records);
    EXPECT_EQ(f.scenario.condition_kind.size(), c.records);
    EXPECT_EQ(f.scenario.condition_value.size(), c.records);
  }
  // The values read before the warning are kept, not only the array sizes.
  ScenarioFolder f;
  f.load("$vec$\nlines.vec\n3\n1 2 0 1 1\n3 4 0 2 2\n5 6 0 3 3\n");
  EXPECT_EQ(f.scenario.condition_value, (std::vector<double>{1, 2, 3}));
}

TEST(ScenarioPolylineConditions, AQuotedVectorFileNameMayHoldAFolder) {
  ScenarioFolder f;
  // The folder must exist before the vector file is written into it. The quotes keep the "/"
  // inside the name, which is relative to the working directory.
  std::filesystem::create_directory(f.dir / "sub");
  write_vector_file(f.dir / "sub/two.vec", {1, 1});
  f.load("$vec$\n'sub/two.vec'\n2\n1 1 0 1 1\n2 2 0 2 2\n");
  ASSERT_NE(f.scenario.condition_vectors, nullptr);
  EXPECT_EQ(f.scenario.condition_count, 2);
  EXPECT_EQ(f.console.transcript(), "");
  // Unquoted, the name ends at the "/".
  ScenarioFolder g;
  std::filesystem::create_directory(g.dir / "sub");
  EXPECT_THROW(g.load("$vec$\nsub/two.vec\n2\n"), IoError);
}

TEST(ScenarioPolylineConditions, CountZoneVectorsCountsBothKinds) {
  ZONES set;
  ZONE_VECTOR_COUNT record;
  count_zone_vectors(record, set);
  EXPECT_EQ(record.count, 0);
  // The record holds the address of the set, not a copy, so the set must outlive any use of it.
  EXPECT_EQ(record.zones, &set);
  auto zone = std::make_shared<ZONE>();
  zone->vectors.add_to_list_of_vector(line_of(0, 0, 1, 0));
  zone->vectors.add_to_list_of_vector(line_of(0, 1, 1, 1));
  auto carried = std::make_shared<VECTOR_WITH_VALUES>();
  carried->init_vector_with_values(line_of(0, 2, 1, 2), true);
  zone->vectors_with_values.add_to_list_of_vector_with_values(carried);
  set.zones.add_to_list_of_zone(zone);
  // Two plain vectors and one with values make 3.
  count_zone_vectors(record, set);
  EXPECT_EQ(record.count, 3);
}

// A kind of 4294967296 is refused although its low byte would be 0: the cut to a byte applies only
// to values that fit 32 bits. The huge count must end as a content error too, since an allocation
// failure would match neither handler.
TEST(ScenarioPolylineConditions, MalformedFilesAreRefusedNamingTheFile) {
  struct Case {
    const char* what;
    std::string text;
    // Tells which exception is due: IoError naming the absent vector file, or FileContentError
    // naming the ".cl" file.
    bool io_error;
  } cases[] = {
      {"No name", "$vec$\n", false},
      {"Missing vector file", "$vec$\nabsent.vec\n0\n", true},
      {"No count", "$vec$\nlines.vec\n", false},
      {"Count not an integer", "$vec$\nlines.vec\nfour\n", false},
      {"Count a real", "$vec$\nlines.vec\n4.0\n", false},
      {"Fewer records", "$vec$\nlines.vec\n4\n1 2 0 1 1\n3 4 0 2 2\n", false},
      {"Short record", "$vec$\nlines.vec\n1\n1 2 0 1\n", false},
      {"Text for kind", "$vec$\nlines.vec\n1\n1 2 0 x 1\n", false},
      {"Kind past 32 bits", "$vec$\nlines.vec\n1\n1 2 0 4294967296 1\n", false},
      {"Huge count", "$vec$\nlines.vec\n2000000000\n1 2 0 1 1\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::expect_seed("model2d_scenario_conditions_fuzz", c.what, c.text);
    ScenarioFolder f;
    try {
      f.load(c.text);
      // Reached only if load returns. This records a failure without throwing, so the remaining
      // cases still run.
      ADD_FAILURE() << "no error";
    } catch (const FileContentError& e) {
      EXPECT_FALSE(c.io_error) << e.what();
      EXPECT_NE(std::string(e.what()).find("scen.cl"), std::string::npos) << e.what();
    } catch (const IoError& e) {
      EXPECT_TRUE(c.io_error) << e.what();
      EXPECT_NE(std::string(e.what()).find("absent.vec"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace vorozo
