// Where a simulation lives: the location file's cases, its errors, the four
// names a mesh derives, and the run log it opens on the output stem.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/clock.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "mesh/support/mesh_support.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;
using ::testing::HasSubstr;

// Gathers the four names so that a test can check them in one comparison. The field order matters,
// because names_of and the expected values fill it by position.
struct Names {
  std::string input_directory;
  std::string simulation_stem;
  std::string output_directory;
  std::string output_stem;
  friend bool operator==(const Names&, const Names&) = default;
};

Names names_of(const MESH_GEN& mesh) {
  return {mesh.input_directory, mesh.simulation_stem, mesh.output_directory, mesh.output_stem};
}

// The test framework finds this operator through the type's namespace and prints the names with it
// when a comparison fails. The bars make an empty name visible, as in "[|flood||flood]".
std::ostream& operator<<(std::ostream& out, const Names& n) {
  return out << "[" << n.input_directory << "|" << n.simulation_stem << "|" << n.output_directory
             << "|" << n.output_stem << "]";
}

TEST(SimulationLocation, LocationFileCases) {
  // 300 characters go past the limit twice. The value is first cut to 255, then "in/" in front
  // makes 258, and the stem is cut again to 255, which leaves 252 of the n.
  const std::string long_name(300, 'n');
  struct Case {
    const char* name;
    std::string content;
    Names names;
  };
  // A location file gives an input directory, a name, an output directory and an output name.
  // Without the last two the outputs repeat the inputs. An output directory that is present but
  // blank means no prefix rather than the input directory, while a missing or blank output name
  // takes the simulation name, so "in, flood, ' ', ''" gives the output stem "flood".
  const Case cases[] = {
      {"directory and name",
       "'/runs/case1'\nflood\n",
       {"/runs/case1/", "/runs/case1/flood", "/runs/case1/", "/runs/case1/flood"}},
      {"four values", "in\nflood\nout\nres\n", {"in/", "in/flood", "out/", "out/res"}},
      {"no fourth value", "in\nflood\nout\n", {"in/", "in/flood", "out/", "out/flood"}},
      {"quotes removed", "'in'\n\"flood\"\n", {"in/", "in/flood", "in/", "in/flood"}},
      {"empty name", "in\n''\n", {"in/", "in/simul_tmp", "in/", "in/simul_tmp"}},
      {"empty directory", "''\nflood\n", {"", "flood", "", "flood"}},
      {"blank output directory", "in\nflood\n''\nres\n", {"in/", "in/flood", "", "res"}},
      {"blank outputs", "in\nflood\n' '\n''\n", {"in/", "in/flood", "", "flood"}},
      {"directory ending in a separator",
       "'runs/'\nflood\n",
       {"runs/", "runs/flood", "runs/", "runs/flood"}},
      {"directory ending in a backslash",
       "'D:\\runs\\'\nflood\n",
       {"D:\\runs\\", "D:\\runs\\flood", "D:\\runs\\", "D:\\runs\\flood"}},
      // Unquoted values end at a blank, a comma or a "/".
      {"unquoted blank", "my dir\nflood\n", {"my/", "my/flood", "my/", "my/flood"}},
      {"unquoted comma", "in,rest\nflood x\n", {"in/", "in/flood", "in/", "in/flood"}},
      {"unquoted slash", "runs/case1\nflood\n", {"runs/", "runs/flood", "runs/", "runs/flood"}},
      {"quoted blank", "'my dir'\nflood\n", {"my dir/", "my dir/flood", "my dir/", "my dir/flood"}},
      {"blank lines skipped", "\n   \nin\n\n  \nflood\r\n", {"in/", "in/flood", "in/", "in/flood"}},
      {"values cut to 255 characters",
       "in\n" + long_name + "\n",
       {"in/", "in/" + long_name.substr(0, 255), "in/", "in/" + long_name.substr(0, 252)}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir / "location.ini", c.content);
    // A new mesh for each row keeps names from the previous row from hiding a failure.
    test::TestMesh1D mesh;
    mesh.find_simul(dir / "location.ini");
    Names expected = c.names;
    // The stems are 255-character fields too.
    if (expected.simulation_stem.size() > 255) expected.simulation_stem.resize(255);
    if (expected.output_stem.size() > 255) expected.output_stem.resize(255);
    EXPECT_EQ(names_of(mesh), expected);
  }
}

TEST(SimulationLocation, NoLocationFileMeansTheWorkingDirectory) {
  TempDir dir;
  // Called without a path, find_simul() looks for emplacement.ini in the working directory, so the
  // test has to run inside its own directory to control whether that file is there.
  test::WorkingDirectory here(dir.path());
  test::TestMesh1D mesh;
  mesh.find_simul();
  EXPECT_EQ(names_of(mesh), (Names{"./", "./simul", "./", "./simul"}));
  write_file(dir / "emplacement.ini", "'data'\nrun\n");
  // The second call on the same mesh must replace the default names set by the first.
  mesh.find_simul();
  EXPECT_EQ(names_of(mesh), (Names{"data/", "data/run", "data/", "data/run"}));
}

TEST(SimulationLocation, UnreadableOutputValuesKeepTheNames) {
  TempDir dir;
  // Text stuck to a closing quote makes a value unreadable. The first content fails on the third
  // value, the second on the fourth.
  for (const char* content : {"in\nflood\n'out'x\n", "in\nflood\nout\n'res'x\n"}) {
    SCOPED_TRACE(content);
    RecordingConsole recorder;
    ScopedConsole scoped(recorder);
    write_file(dir / "location.ini", content);
    test::TestMesh1D mesh;
    // These names differ from those in the files, so even a partial update would show in the
    // comparison below.
    mesh.set_simul_names("before", "kept", "out", "res");
    const Names before = names_of(mesh);
    mesh.find_simul(dir / "location.ini");
    // Bad output values are reported on the console and do not throw, unlike bad input values.
    EXPECT_EQ(recorder.transcript(), "Erreur dans find_simul()\n");
    EXPECT_EQ(names_of(mesh), before);
  }
}

// A location file without its two first values is refused, naming the file,
// and the names stay as they were.
TEST(SimulationLocation, MalformedLocationFilesAreRefused) {
  const char* files[] = {
      "",                  // empty
      "only_directory\n",  // one value
      "in\n   \n\n",       // one value and blank lines
      "'in'x\nflood\n",    // a first value that does not read
      "in\n'flood'x\n",    // a second one
      "\"in\nflood",       // a quote left open takes the rest of the file
  };
  TempDir dir;
  int row = 0;
  for (const char* content : files) {
    SCOPED_TRACE(content);
    // The row number is part of the seed name, so inserting or reordering contents above changes
    // which seed each one is compared with.
    test::expect_seed("mesh_location_fuzz", "refused " + std::to_string(row++), content);
    write_file(dir / "location.ini", content);
    test::TestMesh1D mesh;
    mesh.set_simul_names("before", "kept");
    try {
      mesh.find_simul(dir / "location.ini");
      // This failure does not stop the test, so the stem is still checked afterwards.
      ADD_FAILURE() << "accepted";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), dir / "location.ini");
      EXPECT_THAT(e.what(), HasSubstr("location.ini"));
    }
    EXPECT_EQ(mesh.simulation_stem, "before/kept");
  }
}

TEST(SimulationLocation, NamesSetDirectly) {
  test::TestMesh1D mesh;
  // Only one of the two output values: as with none.
  mesh.set_simul_names("in", "flood", "out", std::nullopt);
  // This differs from a location file with three values, where the output directory is used and
  // the stem becomes "out/flood".
  EXPECT_EQ(names_of(mesh), (Names{"in/", "in/flood", "in/", "in/flood"}));
  // Surrounding blanks and quotes are removed, a name left blank becomes "simul_tmp", and a
  // directory already ending in a separator gets no second one.
  mesh.set_simul_names(" 'in' ", "  ", "out/", " res ");
  EXPECT_EQ(names_of(mesh), (Names{"in/", "in/simul_tmp", "out/", "out/res"}));
  mesh.set_simul_names("", "flood", "", "");
  EXPECT_EQ(names_of(mesh), (Names{"", "flood", "", "flood"}));
}

TEST(SimulationLocation, RunLogOnTheOutputStem) {
  ManualClock clock(LocalDateTime{2024, 7, 1, 8, 30, 0, 0});
  ScopedClock scoped_clock(clock);
  RecordingConsole recorder;
  ScopedConsole scoped(recorder);
  TempDir dir;
  test::TestMesh1D mesh;
  mesh.set_simul_names(dir / "in", "case", dir.path(), "out");
  mesh.open_log_file_mesh();
  // The rest of the test needs an open log, so it stops here if opening failed.
  ASSERT_TRUE(mesh.logs[0].is_open());
  EXPECT_EQ(mesh.logs[0].file_name(), dir / "out.log");
  mesh.logs[0].write_to_file("Start", 3, 0.5);
  // 8:30:00 plus 61 seconds gives the "8:31: 1" and the elapsed 61 in the dated line.
  clock.advance(61.0);
  // The last argument selects the dated, comma-separated layout, and the absent value leaves its
  // final field empty.
  mesh.logs[0].write_to_file("Dated", 4, std::nullopt, 1);
  mesh.close_log_files_mesh();
  mesh.close_log_files_mesh();  // closed logs are left alone
  EXPECT_FALSE(mesh.logs[0].is_open());
  EXPECT_EQ(read_file(dir / "out.log"),
            " fichier_log\n"
            "Start\t           3\t        0.5000\n"
            "01/07/2024  at  8:31: 1,      61,Dated,           4,\n");

  // Opening again replaces the file.
  mesh.open_log_file_mesh();
  mesh.close_log_files_mesh();
  EXPECT_EQ(read_file(dir / "out.log"), " fichier_log\n");
}

TEST(SimulationLocation, NoLogWithoutAStem) {
  TempDir dir;
  test::WorkingDirectory here(dir.path());
  test::TestMesh1D mesh;
  // The stems are set directly to pair a usable output stem with a blank simulation stem. The
  // blank one alone must prevent the log from opening, even though the output stem names the file.
  mesh.output_stem = "orphan";
  mesh.simulation_stem = "   ";
  mesh.open_log_file_mesh();
  EXPECT_FALSE(mesh.logs[0].is_open());
  EXPECT_FALSE(std::filesystem::exists(dir / "orphan.log"));
  // Writing to a log that was never opened must be harmless, as must closing it.
  mesh.logs[0].write_to_file("ignored");
  mesh.close_log_files_mesh();
}

}  // namespace
}  // namespace vorozo
