// The settings of the 1-D mesh carried in one record, both ways.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "core/binary_file.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/text_file.hpp"
#include "mesh/model_parameters_fv.hpp"
#include "support/network_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// One mesh serves all three parts in turn, so their order matters: the three-stage settings go in
// first, the one-stage set then changes the coefficients, and the refused four-stage set is
// checked against what those two left behind.
TEST(Parameters1DFV, ModelParametersRecordBothWays) {
  test::TestMesh1DFV mesh;
  MODEL_PARAMETERS_FV r;
  r.max_iterations = 7;
  r.write_type = 2;
  r.rk_model = 3;
  r.reconstruction = 2;
  r.limiter = 4;
  r.max_time = 360.0;
  r.write_frequency = 30.0;
  // With three stages every place of the record's fixed array is in use; the weights sum to 1.
  r.rk_coefficients = {0.5, 0.4, 0.1};
  r.courant_number = 0.8;
  r.max_froude = 3.0;
  r.local_time_stepping = true;
  mesh.set_model_parameters_1d_fv(r);
  // Comparing whole vectors checks the length too: the mesh keeps as many coefficients as there
  // are stages, while the record always has three places.
  EXPECT_EQ(mesh.rk_coefficients, (std::vector<double>{0.5, 0.4, 0.1}));
  EXPECT_EQ(mesh.end_time, 360.0);
  EXPECT_EQ(mesh.max_froude, 3.0);
  MODEL_PARAMETERS_FV back;
  mesh.get_model_parameters_1d_fv(back);
  EXPECT_EQ(back.max_iterations, 7);
  EXPECT_EQ(back.write_type, 2);
  EXPECT_EQ(back.rk_model, 3);
  EXPECT_EQ(back.reconstruction, 2);
  EXPECT_EQ(back.limiter, 4);
  EXPECT_EQ(back.max_time, 360.0);
  EXPECT_EQ(back.write_frequency, 30.0);
  EXPECT_EQ(back.rk_coefficients, r.rk_coefficients);
  EXPECT_EQ(back.courant_number, 0.8);
  EXPECT_EQ(back.max_froude, 3.0);
  EXPECT_TRUE(back.local_time_stepping);

  // One stage: one coefficient each way, the record's other places kept.
  r.rk_model = 1;
  // The two 9.0 are markers. A set that copied the whole array would leave {1.0, 9.0, 9.0} in the
  // mesh instead of {1.0}.
  r.rk_coefficients = {1.0, 9.0, 9.0};
  mesh.set_model_parameters_1d_fv(r);
  EXPECT_EQ(mesh.rk_coefficients, (std::vector<double>{1.0}));
  // Negative markers show which places the get writes: with one stage it replaces -1.0 by 1.0 and
  // leaves -2.0 and -3.0 alone.
  back.rk_coefficients = {-1.0, -2.0, -3.0};
  mesh.get_model_parameters_1d_fv(back);
  EXPECT_EQ(back.rk_coefficients, (std::array<double, 3>{1.0, -2.0, -3.0}));

  // Four stages are refused with nothing changed.
  r.rk_model = 4;
  // Changed along with the stage count so that a partial update shows: if the record were copied
  // before the stage count is checked, the mesh would hold 99 instead of the 7 set at the start.
  r.max_iterations = 99;
  EXPECT_THROW(mesh.set_model_parameters_1d_fv(r), ArgumentError);
  EXPECT_EQ(mesh.rk_stages, 1);
  EXPECT_EQ(mesh.max_iterations, 7);
  EXPECT_EQ(mesh.rk_coefficients, (std::vector<double>{1.0}));
}

// The template with the defaults; the adders' type tags follow comments
// that already end with one.
constexpr const char* kDefaultTemplate =
    " Time :\n"
    "Maximum iteration\t10\tNumber of iterations (integer) (integer)\n"
    "Maximum time\t1.0000000000000000E+01\tTime of simulation (double, seconds) (double)\n"
    "Round Time\t0.0000000000000000E+00\tForced time interval (double) (double)\n"
    "Local time_stepping\t0\tLocal time stepping - 0 = .false., 1 = .true. (integer) (integer)\n"
    "Start Time\t0.0000000000000000E+00\tStarting time (double) (double)\n"
    " Results :\n"
    "Write frequency\t1.0000000000000000E+00\tWriting interval (integer or double) (double)\n"
    "Write type\t1\tTesting type - iterations = 1, time = 2 (integer) (integer)\n"
    " Spatial scheme :\n"
    "Reconstruction\t1\tReconstruction method - constant = 1, linear = 2 (integer) (integer1)\n"
    "Limiteur\t7\tType de limitation des reconstruction en lineaire (integer1)\n"
    "Reconstruction limiter tolerence\t0.0000000000000000E+00\tTolerence de limiteur en "
    "reconstruction lineaire (double)\n"
    " Temporal scheme :\n"
    "RK model\t2\tRunge-Kutta scheme - 1, 2 or 3 (integer) - (n-1) coefficients to provide "
    "(integer)\n"
    "RK Coeff (2)\t5.0000000000000000E-01\tSecond coefficient (double) (double)\n"
    "Courant Number\t2.5000000000000000E-01\tLimitation of the time step through the Courant "
    "number (double) (double)\n"
    " Limitations :\n"
    "Maximum Froude\t2.0000000000000000E+01\tLimitation of the results through the Froude "
    "number (double) (double)\n"
    " Source Terms :\n"
    "Friction Law\t3\tFriction law - Bazin = 1, Colebrook = 2, Manning = 3, Barr-Bathurst = 4 "
    "(integer1)\n"
    " Verbosity :\n"
    "Code Verbosity\t0\tVerbosity of the computation - 1 = .true. , 0 = .false. (integer) "
    "(integer)\n"
    " Initialisation :\n"
    "Steady_state\t0\tInit from a steady state - 1 = .true. , 0 = .false. (integer) (integer)\n";

// The mesh first gets values that differ from the defaults, so the checks after the call can pass
// only if the call overwrites them: verbose goes from false to true, the Froude limit from 5 to 20
// and the border flag from 0 to 1.
TEST(Parameters1DFV, DefaultsAndTheirTemplate) {
  test::TempDir dir;
  test::TestMesh1DFV mesh;
  mesh.simulation_stem = dir / "river";
  mesh.verbose = false;
  mesh.max_froude = 5.0;
  mesh.border_update_flag = 0;
  // Set to 1 although the expected template has "Steady_state" 0, which shows that the written
  // value does not follow the mesh.
  mesh.steady_state = 1;
  mesh.default_parameters_1d_fv();
  // The comparison is byte for byte, tabs, number format and comments included. A change to a
  // default or to a comment in the catalogue needs the same change in kDefaultTemplate, from which
  // the reader cases are also built.
  EXPECT_EQ(test::read_file(dir / "river.param.default"), kDefaultTemplate);
  EXPECT_TRUE(mesh.verbose);
  EXPECT_EQ(mesh.max_froude, 20.0);
  EXPECT_EQ(mesh.border_update_flag, 1);
  // The template gives only the second weight, 0.5; the first is what remains of 1, and the unused
  // third place is 0. Here the vector has three places for two stages, unlike after
  // set_model_parameters_1d_fv.
  EXPECT_EQ(mesh.rk_coefficients, (std::vector<double>{0.5, 0.5, 0.0}));
  EXPECT_EQ(mesh.end_time, 10.0);
  // One group for each heading of the template, from Time to Initialisation.
  EXPECT_EQ(mesh.default_parameters.count(), 8);

  // Again: the catalogue is made anew, not appended to; the three constants
  // stay 0 whatever the mesh holds.
  mesh.local_time_stepping = true;
  mesh.default_parameters_1d_fv();
  EXPECT_EQ(test::read_file(dir / "river.param.default"), kDefaultTemplate);
  EXPECT_EQ(mesh.default_parameters.count(), 8);
  DYNAMIC_LIST_OF_GROUP set;
  // Both flags are set again just before the catalogue is built, so the zeros read below cannot
  // come from flags that the defaults call had cleared.
  mesh.local_time_stepping = true;
  mesh.verbose = true;
  mesh.parameters_catalogue_1d_fv(set);
  // Groups are looked up by bare name, without the leading blank and the colon that the template
  // puts around it.
  EXPECT_EQ(set.get_integer_param_group("Local time_stepping", "Time"), 0);
  EXPECT_EQ(set.get_integer_param_group("Code Verbosity", "Verbosity"), 0);
  EXPECT_EQ(set.get_integer_param_group("Steady_state", "Initialisation"), 0);
}

}  // namespace
}  // namespace vorozo

namespace vorozo {
namespace {

// The template with each text "from" replaced by "to".
std::string edited_template(const std::vector<std::pair<std::string, std::string>>& edits = {}) {
  std::string text = kDefaultTemplate;
  // Edits apply in order, each to the first match in the text as already edited. A "from" that is
  // not there makes find return npos and replace throw std::out_of_range, so an edit that no
  // longer fits the template stops the test instead of passing unnoticed.
  for (const auto& [from, to] : edits) text.replace(text.find(from), from.size(), to);
  return text;
}

// Each row gives the text of river.param and either part of the expected error or the settings
// expected after reading. Rows with an error carry 0 stages and no weights as fillers, which are
// never compared. A file is either keyed like the template or positional, one bare value per line;
// there the weights stand between the Runge-Kutta code and the Courant number, so 312 is followed
// by 0.4 and 0.1.
TEST(Parameters1DFV, ReaderCases) {
  struct Row {
    const char* what;
    std::string file;  // "" for none
    std::int32_t stages;
    std::vector<double> weights;
    // Searched for as a substring of the error. The texts "Runge-Kutta" and "no setting reads"
    // also select further checks on the console output, so rewording them in a row drops those
    // checks.
    const char* error;  // part of the error, "" for none
    bool local_time_stepping = false;
    double start = 0.0;
  };
  // These texts stop right after the value, so an edit keeps the rest of the line. Code 21 gives
  // two stages and 313 three, while 0, 20 and 300 are refused.
  const std::string rk2 = "RK model\t2";
  // With 0.3 here the first weight becomes 1 - 0.3 = 0.7. Replacing this text by two lines adds a
  // third coefficient, and the old comment then ends up behind the new line.
  const std::string coeff2 = "RK Coeff (2)\t5.0000000000000000E-01";
  // Only 1 turns local time stepping on: the row with 2 expects false.
  const std::string local0 = "Local time_stepping\t0";
  const std::string verbosity0 = "Code Verbosity\t0";
  // Accepted values lie in (0, 1]. "0,25" is read as 0 up to the comma and so is refused, with
  // that 0 quoted in the message.
  const std::string courant = "Courant Number\t2.5000000000000000E-01";
  const std::string froude = "Maximum Froude\t2.0000000000000000E+01";
  const std::string end = "Maximum time\t1.0000000000000000E+01";
  const std::string start = "Start Time\t0.0000000000000000E+00";
  // The lower limit depends on "Write type": 0 is refused as an interval in seconds with type 2,
  // and 0.5 as a count of iterations with type 1.
  const std::string frequency = "Write frequency\t1.0000000000000000E+00";
  const std::vector<Row> rows = {
      {"no file", "", 2, {0.5, 0.5, 0.0}, ""},
      {"the template", edited_template(), 2, {0.5, 0.5, 0.0}, ""},
      {"RK 21, 0.3",
       edited_template({{rk2, "RK model\t21"}, {coeff2, "RK Coeff (2)\t0.3"}}),
       2,
       {0.7, 0.3, 0.0},
       ""},
      {"RK 313",
       edited_template({{rk2, "RK model\t313"}, {coeff2, "RK Coeff (2)\t0.4\nRK Coeff (3)\t0.1"}}),
       3,
       {0.5, 0.4, 0.1},
       ""},
      {"RK 300", edited_template({{rk2, "RK model\t300"}}), 0, {}, "Runge-Kutta"},
      {"RK 20", edited_template({{rk2, "RK model\t20"}}), 0, {}, "Runge-Kutta"},
      {"RK 0", edited_template({{rk2, "RK model\t0"}}), 0, {}, "Runge-Kutta"},
      {"RK 1 with its coefficient",
       edited_template({{rk2, "RK model\t1"}}),
       0,
       {},
       "no setting reads"},
      {"RK 2 with a third coefficient",
       edited_template({{coeff2, coeff2 + "\nRK Coeff (3)\t0.1"}}),
       0,
       {},
       "no setting reads"},
      {"misspelt", edited_template({{"Limiteur", "Limiter"}}), 0, {}, "no setting reads"},
      {"local 2, verbosity 5",
       edited_template({{local0, "Local time_stepping\t2"}, {verbosity0, "Code Verbosity\t5"}}),
       2,
       {0.5, 0.5, 0.0},
       ""},
      {"local 1, verbosity 0, start 100",
       edited_template({{local0, "Local time_stepping\t1"},
                        {verbosity0, "Code Verbosity\t0"},
                        {"Start Time\t0.0000000000000000E+00", "Start Time\t100"}}),
       2,
       {0.5, 0.5, 0.0},
       "",
       true,
       100.0},
      {"positional, one stage", "7\n50.0\n5\n2\n0.0\n1\n1\n0.9\n3.0\n", 1, {1.0}, ""},
      {"positional, three stages",
       "7\n50.0\n5\n2\n0.0\n2\n312\n0.4\n0.1\n0.9\n3.0\n",
       3,
       {0.5, 0.4, 0.1},
       ""},
      // Settings the run cannot use, refused naming the key and the file.
      {"Courant NaN",
       edited_template({{courant, "Courant Number\tnan"}}),
       0,
       {},
       "\"Courant Number\""},
      {"Courant 0", edited_template({{courant, "Courant Number\t0"}}), 0, {}, "\"Courant Number\""},
      {"Courant negative",
       edited_template({{courant, "Courant Number\t-0.25"}}),
       0,
       {},
       "\"Courant Number\""},
      {"Courant with a decimal comma",
       edited_template({{courant, "Courant Number\t0,25"}}),
       0,
       {},
       "\"Courant Number\" 0 "},
      {"Courant above 1", edited_template({{courant, "Courant Number\t1.5"}}), 0, {}, "(0, 1]"},
      {"end time NaN", edited_template({{end, "Maximum time\tnan"}}), 0, {}, "\"Maximum time\""},
      {"end time infinite",
       edited_template({{end, "Maximum time\tinf"}}),
       0,
       {},
       "\"Maximum time\""},
      {"start time NaN", edited_template({{start, "Start Time\tnan"}}), 0, {}, "\"Start Time\""},
      {"write interval 0 s",
       edited_template({{frequency, "Write frequency\t0"}, {"Write type\t1", "Write type\t2"}}),
       0,
       {},
       "\"Write frequency\""},
      {"write every 0.5 iterations",
       edited_template({{frequency, "Write frequency\t0.5"}}),
       0,
       {},
       "\"Write frequency\""},
      {"Froude limit NaN",
       edited_template({{froude, "Maximum Froude\tnan"}}),
       0,
       {},
       "\"Maximum Froude\""},
      {"second weight NaN",
       edited_template({{coeff2, "RK Coeff (2)\tnan"}}),
       0,
       {},
       "\"RK Coeff (2)\""},
      {"round time negative",
       edited_template({{"Round Time\t0.0000000000000000E+00", "Round Time\t-1"}}),
       0,
       {},
       "\"Round Time\""},
      // A blank value is no setting: it is refused, not read as -99999 or 0.
      {"blank Froude limit",
       edited_template({{froude, "Maximum Froude\t"}}),
       0,
       {},
       "\"Maximum Froude\" of group \"Limitations\" has no value"},
      {"blank iteration count",
       edited_template({{"Maximum iteration\t10", "Maximum iteration\t"}}),
       0,
       {},
       "\"Maximum iteration\" of group \"Time\" has no value"},
      {"positional, Courant NaN",
       "7\n50.0\n5\n2\n0.0\n1\n1\nnan\n3.0\n",
       0,
       {},
       "\"Courant Number\""},
      {"positional, end time NaN",
       "7\nnan\n5\n2\n0.0\n1\n1\n0.9\n3.0\n",
       0,
       {},
       "\"Maximum time\""},
      {"positional, short", "7\n50.0\n5\n2\n0.0\n1\n1\n0.9\n", 0, {}, "river.param:9"},
      {"positional, bad code", "7\n50.0\n5\n2\n0.0\n1\n4\n0.9\n3.0\n", 0, {}, "Runge-Kutta"},
  };
  for (const Row& row : rows) {
    // A new directory for each row: a template left by an earlier row would satisfy the check that
    // the reader wrote one, and an old river.param would be read by the row that has none.
    test::TempDir dir;
    test::TestMesh1DFV mesh;
    mesh.simulation_stem = dir / "river";
    // Nonzero beforehand, so that the 0 expected after reading is the reader's doing.
    mesh.dt = 3.0;
    mesh.steady_state = 0;
    // Without a file the reader falls back on the defaults, two stages weighted 0.5 and 0.5, and
    // reports no error.
    if (!row.file.empty()) test::write_file(dir / "river.param", row.file);
    // Declared outside the block so that its transcript can still be searched once the scoped
    // console has ended.
    RecordingConsole screen;
    std::string message;
    {
      ScopedConsole scoped(screen);
      message = test::error_text([&] { mesh.read_parameters_1d_fv(); });
    }
    // Each stop writes its message first and waits for nothing.
    EXPECT_EQ(screen.answer_requests(), 0U) << row.what;
    // Held as a std::string so that the comparisons below compare text, not the addresses of two
    // literals.
    const std::string error = row.error;
    if (error == "Runge-Kutta") {
      EXPECT_NE(screen.transcript().find("Error on Runge-Kutta scheme --> stop"), std::string::npos)
          << row.what;
    }
    // Both causes end here: a misspelt key, and a coefficient that the chosen number of stages
    // does not use, such as "RK Coeff (2)" with one stage.
    if (error == "no setting reads") {
      EXPECT_NE(screen.transcript().find("Error in the file .param"), std::string::npos)
          << row.what;
      EXPECT_NE(screen.transcript().find("Unused parameters"), std::string::npos) << row.what;
    }
    // Checked before the error rows leave the loop, since the template is expected even when
    // reading fails.
    EXPECT_TRUE(std::filesystem::exists(dir / "river.param.default")) << row.what;
    if (*row.error != '\0') {
      EXPECT_NE(message.find(row.error), std::string::npos) << row.what << ": " << message;
      continue;
    }
    // An unexpected error ends the whole test here, later rows included, because the settings
    // below would mean nothing.
    ASSERT_EQ(message, "") << row.what;
    EXPECT_EQ(mesh.rk_stages, row.stages) << row.what;
    // Compares the places that both vectors have; a one-stage row lists 1.0 alone. The tolerance
    // allows for rounding in the first weight, which is not in the file: 0.4 and 0.1 leave 0.5.
    for (std::size_t k = 0; k < row.weights.size() && k < mesh.rk_coefficients.size(); ++k) {
      EXPECT_NEAR(mesh.rk_coefficients[k], row.weights[k], 1e-15) << row.what << " " << k;
    }
    EXPECT_EQ(mesh.dt, 0.0) << row.what;
    EXPECT_EQ(mesh.local_time_stepping, row.local_time_stepping) << row.what;
    EXPECT_EQ(mesh.current_time, row.start) << row.what;
    // "Code Verbosity" 0 turns the defaults' echo off; other values keep it.
    EXPECT_EQ(mesh.verbose, row.file.find("Code Verbosity\t0") == std::string::npos) << row.what;
    // The row's name selects these checks, so a new positional row must begin with that word. In
    // the three-stage file 0.9 and 3.0 come two lines later, which shows that the weights were
    // consumed in between.
    if (std::string(row.what).starts_with("positional")) {
      EXPECT_EQ(mesh.max_iterations, 7) << row.what;
      EXPECT_EQ(mesh.end_time, 50.0) << row.what;
      EXPECT_EQ(mesh.courant_number, 0.9) << row.what;
      EXPECT_EQ(mesh.max_froude, 3.0) << row.what;
      // Positional values go into the mesh without filling the keyed catalogue.
      EXPECT_EQ(mesh.parameters.count(), 0) << row.what;
    }
  }
}

}  // namespace
}  // namespace vorozo

namespace vorozo {
namespace {

// Little-endian bytes of a value.
template <class T>
std::string le_bytes(T value) {
  std::string out(sizeof(T), '\0');
  // Copies the value as it lies in memory, so the result is little-endian on a little-endian
  // machine; T must be trivially copyable.
  std::memcpy(out.data(), &value, sizeof(T));
  return out;
}
// Puts the payload's length, as four bytes, before and after it, the way Fortran unformatted
// sequential records are laid out. A payload of 3 bytes thus takes 11.
std::string framed(const std::string& payload) {
  const auto n = static_cast<std::uint32_t>(payload.size());
  return le_bytes(n) + payload + le_bytes(n);
}

TEST(Parameters1DFV, ModelStateRecords) {
  test::TestMesh1DFV mesh;
  mesh.border_unknown_count = 5;
  mesh.node_value_count = 6;
  mesh.model_count_a = 2;
  mesh.border_flux_count = 7;
  mesh.border_extra_count = 3;
  mesh.number_of_tabular_relations = 4;
  mesh.number_of_section_values = 4;
  mesh.node_array_size_a = 9;
  mesh.tabular_relation_option = 1;
  mesh.unknown_count = 3;
  // Two coefficients make three records: the count as a 4-byte integer, then each value in a
  // record of its own.
  mesh.rk_coefficients = {0.7, 0.3};
  test::TempDir dir;
  {
    BinaryFile file(dir / "state", BinaryFile::Mode::create);
    mesh.write_model_parameters_1d_fv(file);
    file.close();
  }
  // The first three records hold one byte per value, in the order of the assignments above. Their
  // payloads are literals turned into std::string, which would end at a zero byte, so the values
  // set above must not be 0; the zero records at the end go through le_bytes for that reason. The
  // whole file is 102 bytes.
  const std::string want = framed("\x05\x06\x02") + framed("\x07\x03\x04\x04") +
                           framed("\x09\x01\x03") + framed(le_bytes<std::int32_t>(2)) +
                           framed(le_bytes(0.7)) + framed(le_bytes(0.3)) +
                           framed(le_bytes<std::int32_t>(0)) + framed(le_bytes<std::int32_t>(0));
  EXPECT_EQ(test::read_file(dir / "state"), want);
}

}  // namespace
}  // namespace vorozo
