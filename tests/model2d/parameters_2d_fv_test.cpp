// The options of the 2-D model: their defaults, the template file written
// from them, and the reader of a simulation's option file in its grouped
// and its older one-value-per-line layouts.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "model2d/support/model_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// Runs the call and returns the text of the Error it throws, or an empty string when it returns
// normally. An exception of another type passes through and fails the test. ReaderCases relies on
// the empty string to mean that the reader accepted the file.
std::string error_text_2d(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

// The template as the option tables give it: group lines, key, value and
// comment by tabs, the kind's tag after each comment (twice where the
// comment already ends with one), a choice list after its key, accented
// letters in UTF-8, and " = " in the comment of "Choice
// Method".
const std::string kTemplate2D =
    " Time :\n"
    "Maximum iteration\t10\tNumber of iterations (integer)\n"
    "Maximum time\t1.0000000000000000E+01\tTime of simulation in seconds (double)\n"
    "Round Time\t0.0000000000000000E+00\tForced time interval (double)\n"
    "Local time_stepping\t0\tLocal time stepping - 0 = .false., 1 = .true. (integer)\n"
    "%json{\"Values\":{\"False\":0, \"True\": 1}}\n"
    "Start Time\t0.0000000000000000E+00\tStarting time (double)\n"
    "Variable time step\t1\t1 - Pas de temps variable ; 0 - Pas de temps fixe (integer) "
    "(integer)\n"
    "%json{\"Values\":{\"Variable\":1, \"Fixed\": 0}}\n"
    " Results :\n"
    "Write frequency\t1.0000000000000000E+00\tWriting interval (double)\n"
    "Write type\t1\tTesting type - iterations = 1, time = 2 (integer)\n"
    "%json{\"Values\":{\"Iterations\":1, \"Time\": 2}}\n"
    "Precision\t4\tNumerical precision in files results - single = 4, double = 8 (integer)\n"
    "%json{\"Values\":{\"Single\":4, \"Double\":8}}\n"
    " Spatial scheme :\n"
    "Reconstruction\t1\tReconstruction method - constant = 1, linear = 2 (integer1)\n"
    "%json{\"Values\":{\"Constant\":1, \"Linear\": 2}}\n"
    "Limiteur\t7\tType de limiteur en reconstruction lineaire (integer1)\n"
    "%json{\"Values\":{\"not limited\":0, \"barth_and_jespersen\": 1, "
    "\"barth_and_jespersen_modified\": 6, \"venkatakrishnan\": 7, \"superbee\": 2, "
    "\"vanleer\": 3, \"vanalbada\": 5, \"monotorized_centered\": 4}}\n"
    "Reconstruction limiter tolerence\t0.0000000000000000E+00\tTolerence de limiteur en "
    "reconstruction lineaire (double)\n"
    " Temporal scheme :\n"
    "RK model\t2\tRunge-Kutta scheme - 1, 2 or 3 - (n-1) coefficients to provide (integer)\n"
    "%json{\"Values\":{\"Euler\":1, \"RK2x\": 2, \"RK3x\": 3}}\n"
    "RK Coeff (2)\t5.0000000000000000E-01\tSecond coefficient (double)\n"
    "RK Coeff (3)\t0.0000000000000000E+00\tThird coefficient (double)\n"
    "Courant Number\t2.5000000000000000E-01\tLimitation of the time step through the Courant "
    "number (double)\n"
    " Limitations :\n"
    "Maximum Froude\t2.0000000000000000E+01\tLimitation of the results through the Froude "
    "number (double)\n"
    " Source Terms :\n"
    "Friction Law\t3\tFriction law - Bazin = 1, Colebrook = 2, Manning = 3, Barr-Bathurst = 4, "
    "Colebrook_White_explicit = 6 (integer1)\n"
    "%json{\"Values\":{\"Bazin\":1, \"Colebrook\": 2, \"Manning\": 3, \"Barr-Bathurst\": 4, "
    "\"Haaland\": 5, \"Colebrook_White_explicit\": 6}}\n"
    "Drag Law\t0\tAucune = 0, Schubert = 1, Ozgen = 2, Guinot = 3, Velickovic = 4 (integer1)\n"
    "%json{\"Values\":{\"None\":0, \"Schubert\": 1, \"Ozgen\": 2, \"Guinot\": 3, "
    "\"Velickovic\": 4}}\n"
    " Mesh :\n"
    "Update_mesh\t0\tMise à jour du maillage - ON = 1, OFF = 0 (integer1)\n"
    "%json{\"Values\":{\"True\":1, \"False\": 0}}\n"
    "Update every\t0\tFrequence de mise a jour du maillage sur base du module de l iteration "
    "courante (integer)\n"
    " Verbosity :\n"
    "Code Verbosity\t0\tVerbosity of the computation - 1 = .true. , 0 = .false. (integer)\n"
    "%json{\"Values\":{\"True\":1, \"False\": 0}}\n"
    " Topographic Treatment :\n"
    "Method of Aggregation\t3\tAggregation des donnees topographiques si differente de la "
    "maille de calcul (integer)\n"
    "%json{\"Values\":{\"Orlenz Dumbrey\":1, \"Aggregation uniquement du lit mineur\": 2, "
    "\"Aggregation par moyennage partout\": 3, \"Aggregation sous un seuil\": 4, "
    "\"Aggregation au-dessus d'un seuil\": 5}}\n"
    "Aggregation 2 Threshold 1\t5.0000000000000000E-01\tBuilding level - Used if above/under "
    "threshold (double)\n"
    "Aggregation 2 Threshold 2\t5.0000000000000000E-01\tRiverbed - Used if on riverbed "
    "(double)\n"
    "Aggregation Filter\t0\t\n"
    "%json{\"Values\":{\"Maximum\":4, \"Minimum\": 3, \"Average\": 1, \"Average on X lowest\": "
    "6, \"Tabulate volume and height (node)\": 7, \"Tabulate section and Hmean (border)\": 8, "
    "\"Tabulate section and Pressure (border)\": 9}}\n"
    " Cutcell Method :\n"
    "Cutcell node\t0\tModel with Cutcell - 0 = false or  from cutcell.vec file = -1 from h "
    "init = 1 from zmax = 2 from z0 = 3 (integer)\n"
    "%json{\"Values\":{\"No Cutcell\":0, \"From cutcell.vec file\": -1, \"from h init\": 1, "
    "\"from zmax\": 2, \"from z0\": 3}}\n"
    "Cutcell border\t0\tModel with Cutcell - 0 = false or  from cutcell.vec file = -1 from "
    "mean local rows = 0 from min cells = 3 from min local rows = 1 from min semicells = 2 "
    "(integer)\n"
    "%json{\"Values\":{\"No Cutcell\":0, \"From cutcell.vec file\": -1, \"from mean local "
    "rows\": 0, \"from min cells\": 3, \"from min local rows\": 1, \"from min semicells\": 2}}\n"
    "Minimum porosity\t1.0000000000000001E-01\tMinimum porosity for cutcell computation "
    "(double)\n"
    "Merging cutcell\t0\t- 1 = true or 0 = false (integer)\n"
    "%json{\"Values\":{\"True\":1, \"False\": 0}}\n"
    "Minimum conveyance porosity\t0.0000000000000000E+00\tMinimum conveyance porosity for "
    "cutcell computation (double)\n"
    "Angle street flow\t0.0000000000000000E+00\tAngle between the streets and flow for drag "
    "based on Velickovic (double)\n"
    "Limitation conveyance porosity\t.false.\tRestriction de la porosite de bord selon Guinot "
    "(logical)\n"
    "Gestion de la pluie sur les toits\t.false.\ttrue or false - use cutcell.vec file to define "
    "roofs footprint (logical)\n"
    "%json{\"Values\":{\"True\":1, \"False\": 0}}\n"
    " Numerical Sheme :\n"
    "Choice Method\t1\tChoix de la methode de decentrement - conflit en centré = 1 ou "
    "Kurganov-Petrova = 4 (integer1)\n"
    "%json{\"Values\":{\"Centered\":1, \"Kurganov-Petrova\": 4}}\n"
    "Impervious treatment\t1.0000000000000000E+00\t0.d0 bords impermeables conformes à "
    "Valiani et 1.d0 bords impermeables conformes à Quor (double)\n"
    "%json{\"Values\":{\"QUOR\":1, \"Valiani\": 0}}\n"
    " Turbulence Model :\n"
    "Turbulence model\t0\tModèle de turbulence 0 - pas de modèle, 4 - ke (integer1)\n"
    "%json{\"Values\":{\"No turbulence\":0, \"Turbulence ke QUOR\": 4, \"Turbulence deriv_q\": "
    "1, \"Turbulence deriv_u\": 2, \"Turbulence deriv_u2\": 3}}\n"
    "Turbulence index\t0\tIndex du modele de turbulence 0D employe (integer1)\n"
    "%json{\"Values\":{\"Smagorinski centered\":1, \"Smagorinski splitted\": 10}}\n"
    "Turbulence param\t0.0000000000000000E+00\tParametre du modele de turbulence 0D employe "
    "(double)\n"
    "Turbulence viscosity 2D max\t1.0000000000000000E+00\tValeur max de la viscosite 2D "
    "(double)\n"
    "Turbulence init ke\t.false.\tInitialisation des valeurs nodales k et e sur base de calculs "
    "et non des fihciers (logical)\n"
    " Water age distribution :\n"
    "Age computation during temporal loop\t.false.\tCalcul de l age moyen en cours de calcul "
    "(logical)\n"
    " Friction wall :\n"
    "To be computed\t.false.\tFaut-il tenir compte des surfaces verticales additionnelles ? "
    "(logical) (logical)\n"
    "External\t.false.\tBords externes (y compris CL interne de limite émergé-immergé) "
    "(logical) (logical)\n"
    "Internal\t.false.\tBords internes (tout différentiel topo entre mailles humides) ? "
    "(logical) (logical)\n"
    " Shields :\n"
    "compute shields\t.false.\tCalcul du Shields ? (logical)\n";

// Follows the defaults through three steps: the reset that writes the template, a second
// declaration into the same set, and a read of the written file. The comparison is byte for byte,
// so a changed comment, tab or number format in the option tables must be matched in kTemplate2D.
TEST(Parameters2DFV, DefaultsWriteTheTemplateByteForByte) {
  test::TempDir dir;
  MODEL_2D_FV model;
  model.simulation_stem = dir / "lake";
  model.verbose = false;
  // This and the next three settings, like verbose above, differ from the defaults checked below.
  // Without them, a reset that left these fields alone could pass: 5.0 must come back as 20.0 and
  // 7.0 as 1.0.
  model.maximum_froude = 5.0;
  model.cutcell_in_use = true;
  model.turbulence_viscosity_max = 7.0;
  model.wall_friction = true;
  model.default_parameters_2d_fv();
  EXPECT_EQ(test::read_file(dir / "lake.param.default"), kTemplate2D);
  // The reset turns the echo on, although the template it writes carries "Code Verbosity" 0. A run
  // without an option file is therefore verbose, while one reading an unchanged copy of the
  // template is not.
  EXPECT_TRUE(model.verbose);
  EXPECT_FALSE(model.cutcell_in_use);
  EXPECT_FALSE(model.wall_friction);
  EXPECT_EQ(model.maximum_froude, 20.0);
  EXPECT_EQ(model.turbulence_viscosity_max, 1.0);
  EXPECT_EQ(model.precision, 4);
  // Three weights are held even for the two-stage default, and that count is what puts "RK Coeff
  // (3)" in the template. The first weight has no line of its own in the file; it is what the
  // others leave of 1, here 1 - 0.5 - 0.0 = 0.5.
  EXPECT_EQ(model.rk_coefficients, (std::vector<double>{0.5, 0.5, 0.0}));
  EXPECT_TRUE(model.loop_flags.write_last_result);
  EXPECT_TRUE(model.loop_flags.use_time_counter);
  EXPECT_TRUE(model.variable_time_step);
  EXPECT_EQ(model.default_parameters.count(), 15);

  // Declared twice into one set: the same groups and keys, no more. The
  // three constants stay whatever the mesh holds.
  model.local_time_stepping = true;
  // Both time-step switches now contradict the template, yet the file written again must still
  // show "Local time_stepping" 0 and "Variable time step" 1. Those two lines do not follow the
  // model's current fields.
  model.variable_time_step = false;
  // Declaring writes the template file as well as filling the set, so the comparison two lines
  // down covers a fresh write.
  model.parameters_catalogue_2d_fv(model.default_parameters);
  EXPECT_EQ(model.default_parameters.count(), 15);
  EXPECT_EQ(test::read_file(dir / "lake.param.default"), kTemplate2D);

  // Read back, the file gives the catalogue's groups, keys and values.
  DYNAMIC_LIST_OF_GROUP back;
  back.read_param_file(dir / "lake.param.default");
  // Fatal on a mismatch, because the loop below asks for groups 1 to 15 by number, counting from
  // 1.
  ASSERT_EQ(back.count(), 15);
  for (int g = 1; g <= 15; ++g) {
    const DYNAMIC_LIST_OF_PARAM& mine = model.default_parameters.group(g);
    const DYNAMIC_LIST_OF_PARAM& read = back.group(g);
    EXPECT_EQ(read.name(), mine.name());
    // Fatal too: the inner loop uses the size of one list to index both, and a shorter list read
    // back would be indexed past its end.
    ASSERT_EQ(read.params().size(), mine.params().size()) << mine.name();
    for (std::size_t p = 0; p < mine.params().size(); ++p) {
      EXPECT_EQ(read.params()[p].name, mine.params()[p].name);
      EXPECT_EQ(read.params()[p].value, mine.params()[p].value) << mine.params()[p].name;
    }
  }
}

// The number of weights held by the model, not the scheme chosen, decides whether the third
// coefficient gets a line in the template.
TEST(Parameters2DFV, TemplateHoldsTheThirdWeightOnlyWithThreeWeights) {
  for (const std::size_t weights : {1U, 2U, 3U}) {
    test::TempDir dir;
    MODEL_2D_FV model;
    model.simulation_stem = dir / "lake";
    // Sets only the length that matters here; the value 0.25 plays no part in the checks.
    model.rk_coefficients.assign(weights, 0.25);
    DYNAMIC_LIST_OF_GROUP set;
    model.parameters_catalogue_2d_fv(set);
    const std::string text = test::read_file(dir / "lake.param.default");
    // Compares two truth values, so it fails both when the line is missing with three weights and
    // when it appears with one or two.
    EXPECT_EQ(text.find("RK Coeff (3)") != std::string::npos, weights == 3) << weights;
    // The second coefficient keeps its line even when the model holds a single weight.
    EXPECT_NE(text.find("RK Coeff (2)"), std::string::npos) << weights;
  }
}

// The file name is the stem followed by ".param.default". With an empty stem only that suffix is
// left, a relative path that resolves against the working folder.
TEST(Parameters2DFV, EmptyStemWritesInTheWorkingFolder) {
  test::TempDir dir;
  // Declared after the temporary folder, so it is destroyed before it.
  test::WorkingDirectory here(dir.path());
  MODEL_2D_FV model;
  model.default_parameters_2d_fv();
  EXPECT_EQ(test::read_file(dir / ".param.default"), kTemplate2D);
}

// The template with some of its lines replaced.
std::string edited_template_2d(const std::vector<std::pair<std::string, std::string>>& edits) {
  // Works on a copy, and the edits apply in turn, each to the result of the one before. Only the
  // first occurrence of a text is replaced, so an edit should quote the key, the tab and the old
  // value to hit a single line.
  std::string text = kTemplate2D;
  for (const auto& [from, to] : edits) {
    const std::size_t at = text.find(from);
    // A text that is not found is reported without stopping and leaves the template as it was.
    // Otherwise a row whose edit no longer matches would quietly test the unedited template.
    if (at == std::string::npos) ADD_FAILURE() << "no line " << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

// Takes a table of option files through read_parameters_mesh_2d, one fresh model and folder per
// row. A row either names a part of the error it expects, or leaves that empty and has the
// resulting fields checked.
TEST(Parameters2DFV, ReaderCases) {
  // The rows are filled by position, so the order of these members matters. The last two have
  // defaults and may be left out.
  struct Row {
    const char* what;
    std::string file;   // "" for none
    const char* error;  // part of the error, "" for none
    // Runs only for a row that expects no error; left null, it is skipped.
    std::function<void(const MODEL_2D_FV&)> check = nullptr;
    const char* log_line = "";  // a line the console must show
  };
  // These three search texts stop at the value, so the comment that follows on the same line of
  // the template survives the edit.
  const std::string rk2 = "RK model\t2";
  const std::string coeff2 = "RK Coeff (2)\t5.0000000000000000E-01";
  const std::string coeff3 = "RK Coeff (3)\t0.0000000000000000E+00";
  // Builds a check that keeps its own copy of the three expected weights. The first is 1 minus
  // those in use: 0.3 gives 0.7, and 0.25 with 0.25 gives 0.5, hence the small tolerance for
  // rounding. With two stages the third weight ends at 0 even if the file says 0.2; with one stage
  // the first is 1.0 and the second keeps its default 0.5.
  const auto weights = [](std::vector<double> w) {
    return [w](const MODEL_2D_FV& m) {
      ASSERT_EQ(m.rk_coefficients.size(), 3U);
      for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(m.rk_coefficients[k], w[k], 1e-15) << k;
    };
  };
  const std::vector<Row> rows = {
      {"no file", "", "",
       [](const MODEL_2D_FV& m) {
         // With no file the model runs on its defaults, and the set of parameters read stays
         // without groups. The template is still written, as the loop checks for this row too.
         EXPECT_TRUE(m.verbose);
         EXPECT_EQ(m.rk_stages, 2);
         EXPECT_EQ(m.aggregation_method, 3);
         EXPECT_EQ(m.parameters.count(), 0);
       }},
      {"an unchanged copy of the template", kTemplate2D, "",
       [](const MODEL_2D_FV& m) {
         // Every key read, every field at its default but the echo.
         EXPECT_FALSE(m.verbose);
         // Holds only if the reader asked for each key the template offers, so a key added to the
         // option tables but not to the reader shows up here.
         EXPECT_TRUE(m.parameters.all_params_read());
         EXPECT_EQ(m.max_iterations, 10);
         EXPECT_EQ(m.end_time, 10.0);
         EXPECT_TRUE(m.variable_time_step);
         EXPECT_FALSE(m.local_time_stepping);
         EXPECT_EQ(m.precision, 4);
         EXPECT_EQ(m.limiter, 7);
         EXPECT_EQ(m.rk_stages, 2);
         EXPECT_EQ(m.rk_coefficients, (std::vector<double>{0.5, 0.5, 0.0}));
         EXPECT_EQ(m.minimum_porosity, 0.1);
         EXPECT_EQ(m.cutcell_merge, 0);
         EXPECT_FALSE(m.cutcell_in_use);
         EXPECT_EQ(m.choice_method, 1);
         EXPECT_EQ(m.turbulence_viscosity_max, 1.0);
         EXPECT_FALSE(m.wall_friction);
         EXPECT_FALSE(m.compute_shields);
         EXPECT_TRUE(m.loop_flags.use_time_counter);
       }},
      {"only Time with Maximum time 100", " Time :\nMaximum time\t100.0\tx\n", "",
       [](const MODEL_2D_FV& m) {
         // A file may give a single group and key; what it leaves out keeps its default, such as
         // the 10 iterations.
         EXPECT_EQ(m.end_time, 100.0);
         EXPECT_EQ(m.max_iterations, 10);
         EXPECT_TRUE(m.verbose);
         EXPECT_TRUE(m.loop_flags.use_time_counter);
       }},
      {"the catalogue's spellings and the wall friction",
       edited_template_2d({{"Merging cutcell\t0", "Merging cutcell\t1"},
                           {"compute shields\t.false.", "compute shields\t.true."},
                           {"To be computed\t.false.", "To be computed\t.true."},
                           {"Internal\t.false.", "Internal\t.true."}}),
       "",
       [](const MODEL_2D_FV& m) {
         // The edits use the keys as the template writes them. "External" is left at .false. to
         // show that the two wall switches are read apart from each other.
         EXPECT_EQ(m.cutcell_merge, 1);
         EXPECT_TRUE(m.compute_shields);
         EXPECT_TRUE(m.wall_friction);
         EXPECT_FALSE(m.wall_friction_external);
         EXPECT_TRUE(m.wall_friction_internal);
       }},
      {"the older spellings",
       " Cutcell Method :\nFusion des mailles en cutcell\t1\tx\n"
       " Shields :\ncompute_shields\t.true.\tx\n",
       "",
       [](const MODEL_2D_FV& m) {
         // The older keys set the same fields as the template's "Merging cutcell" and "compute
         // shields", so existing option files keep working.
         EXPECT_EQ(m.cutcell_merge, 1);
         EXPECT_TRUE(m.compute_shields);
       }},
      {"local 2, no time counter, verbosity 0",
       " Time :\nLocal time_stepping\t2\tx\n Verbosity :\nCode Verbosity\t0\tx\n", "",
       [](const MODEL_2D_FV& m) {
         // The value 2 does not switch local time stepping on, whereas 1 does in the next row.
         // Silencing the echo leaves the time counter on, since that has a key of its own.
         EXPECT_FALSE(m.local_time_stepping);
         EXPECT_FALSE(m.verbose);
         EXPECT_TRUE(m.loop_flags.use_time_counter);
       }},
      {"switches 1 and 0",
       " Time :\nLocal time_stepping\t1\tx\nVariable time step\t0\tx\n Results :\nWrite last "
       "result\t0\tx\n Verbosity :\nUse time counter\t0\tx\n",
       "",
       [](const MODEL_2D_FV& m) {
         // "Write last result" and "Use time counter" are not in the template, but the reader
         // accepts them when a file gives them.
         EXPECT_TRUE(m.local_time_stepping);
         EXPECT_FALSE(m.variable_time_step);
         EXPECT_FALSE(m.loop_flags.write_last_result);
         EXPECT_FALSE(m.loop_flags.use_time_counter);
       }},
      // A blank value is no setting: refused naming its key, its group and
      // its line, rather than read as -99999 (or 0 for an integer).
      {"a blank Froude limit",
       edited_template_2d({{"Maximum Froude\t2.0000000000000000E+01", "Maximum Froude\t"}}),
       "lake.param:29: \"Maximum Froude\" of group \"Limitations\" has no value"},
      {"a blank iteration count", " Time :\nMaximum iteration\t \tx\n",
       "lake.param:2: \"Maximum iteration\" of group \"Time\" has no value"},
      {"RK 22", edited_template_2d({{rk2, "RK model\t22"}}), "", weights({0.5, 0.5, 0.0}),
       "RK Scheme 22"},
      {"RK 2 with 0.3 and a third weight",
       edited_template_2d({{coeff2, "RK Coeff (2)\t0.3"}, {coeff3, "RK Coeff (3)\t0.2"}}), "",
       weights({0.7, 0.3, 0.0})},
      {"RK 2 with 0.3 alone", " Temporal scheme :\nRK model\t2\tx\nRK Coeff (2)\t0.3\tx\n", "",
       weights({0.7, 0.3, 0.0}), "RK Scheme 2x"},
      {"RK 3 with 0.25 and 0.25",
       edited_template_2d(
           {{rk2, "RK model\t3"}, {coeff2, "RK Coeff (2)\t0.25"}, {coeff3, "RK Coeff (3)\t0.25"}}),
       "", weights({0.5, 0.25, 0.25})},
      {"RK 1", " Temporal scheme :\nRK model\t1\tx\n", "", weights({1.0, 0.5, 0.0}),
       "Euler Scheme"},
      {"RK 300", edited_template_2d({{rk2, "RK model\t300"}}), "Runge-Kutta"},
      {"RK 4", edited_template_2d({{rk2, "RK model\t4"}}), "Runge-Kutta"},
      {"cut cells -1 and 1 sum to 0",
       " Cutcell Method :\nCutcell node\t-1\tx\nCutcell border\t1\tx\n", "",
       [](const MODEL_2D_FV& m) {
         // The flag follows the sum of the two codes: -1 + 1 = 0 leaves it off though both are
         // set, and 2 + 3 = 5 in the next row turns it on.
         EXPECT_EQ(m.cutcell_node_method, -1);
         EXPECT_EQ(m.cutcell_border_method, 1);
         EXPECT_FALSE(m.cutcell_in_use);
       }},
      {"cut cells 2 and 3", " Cutcell Method :\nCutcell node\t2\tx\nCutcell border\t3\tx\n", "",
       [](const MODEL_2D_FV& m) { EXPECT_TRUE(m.cutcell_in_use); }},
      {"a misspelt key", edited_template_2d({{"Limiteur\t", "Limiter\t"}}), "no key reads"},
      // Positional layout.
      {"positional, 10 lines, order 2", "7\n50.0\n5\n2\n0.0\n2\n2\n0.3\n0.9\n3.0\n", "",
       [](const MODEL_2D_FV& m) {
         // Values are taken by line order alone. The number of weight lines depends on the scheme:
         // one for order 2 as here, two for order 3 and none for order 1, which shifts the Courant
         // number, the Froude limit and what follows.
         EXPECT_EQ(m.max_iterations, 7);
         EXPECT_EQ(m.end_time, 50.0);
         EXPECT_EQ(m.write_frequency, 5.0);
         EXPECT_EQ(m.write_type, 2);
         EXPECT_EQ(m.reconstruction, 2);
         // Derived as 1 - 0.3, so compared with a tolerance; the 0.3 itself comes straight from
         // the file and must match exactly.
         EXPECT_NEAR(m.rk_coefficients[0], 0.7, 1e-15);
         EXPECT_EQ(m.rk_coefficients[1], 0.3);
         EXPECT_EQ(m.courant_number, 0.9);
         EXPECT_EQ(m.maximum_froude, 3.0);
         EXPECT_EQ(m.friction_law, 3);  // set, nothing optional read
         EXPECT_FALSE(m.cutcell_in_use);
         EXPECT_EQ(m.aggregation_method, 3);
         EXPECT_TRUE(m.verbose);
       }},
      {"positional, 15 lines: items 0 to 2",
       "7\n50.0\n5\n2\n0.0\n2\n2\n0.3\n0.9\n3.0\n1\n-13\n4\n0.8\n9\n", "",
       [](const MODEL_2D_FV& m) {
         // The optional items start after the Froude limit: 1 is the friction law, -13 holds both
         // cut-cell codes and 4 is the aggregation method.
         EXPECT_EQ(m.friction_law, 1);
         // One number carries both codes, as its tens and its units with the sign kept on both:
         // -13 gives -1 and -3, and 21 in the next row gives 2 and 1.
         EXPECT_EQ(m.cutcell_node_method, -1);
         EXPECT_EQ(m.cutcell_border_method, -3);
         EXPECT_TRUE(m.cutcell_in_use);
         EXPECT_EQ(m.aggregation_method, 4);
         // In these rows an optional item is read when at least two more lines follow it. The 4
         // has 0.8 and 9 after it; the 0.8 has only the 9, so the threshold keeps its default.
         EXPECT_EQ(m.aggregation_threshold_1, 0.5);  // item 3 not read
       }},
      {"positional, every item, order 3",
       "7\n50.0\n5\n2\n0.0\n1\n313\n0.25\n0.25\n0.9\n3.0\n2\n21\n3\n6\n1\n4\n0.2\n0.0\n1\nx\ny\n",
       "",
       [](const MODEL_2D_FV& m) {
         EXPECT_EQ(m.rk_stages, 3);
         EXPECT_NEAR(m.rk_coefficients[0], 0.5, 1e-15);
         EXPECT_EQ(m.friction_law, 2);
         EXPECT_EQ(m.cutcell_node_method, 2);
         EXPECT_EQ(m.cutcell_border_method, 1);
         EXPECT_EQ(m.aggregation_method, 3);
         // With method 3 the line after the method is the filter; with method 2, in the next row,
         // the same place holds a threshold.
         EXPECT_EQ(m.aggregation_filter, 6);
         EXPECT_EQ(m.cutcell_merge, 1);
         EXPECT_EQ(m.choice_method, 4);
         EXPECT_EQ(m.minimum_porosity, 0.2);
         EXPECT_EQ(m.impervious_treatment, 0.0);
         EXPECT_EQ(m.extra_values_flag, 1);
       },
       "RK Scheme 31c"},
      {"positional, method 2 reads the riverbed threshold",
       "7\n50.0\n5\n2\n0.0\n1\n1\n0.9\n3.0\n1\n0\n2\n0.75\nx\ny\n", "",
       [](const MODEL_2D_FV& m) {
         // The file uses order 1 and so has no weight line: 0.9 and 3.0 follow the scheme at once,
         // and the first weight is 1.0.
         EXPECT_EQ(m.aggregation_method, 2);
         EXPECT_EQ(m.aggregation_threshold_2, 0.75);
         EXPECT_EQ(m.rk_coefficients[0], 1.0);
       }},
      {"positional, short", "7\n50.0\n5\n2\n0.0\n1\n1\n0.9\n", "lake.param:9"},
      {"positional, a word for a number", "7\n50.0\nfive\n", "lake.param:3"},
      {"positional, code 300", "7\n50.0\n5\n2\n0.0\n1\n300\n0.9\n3.0\n", "Runge-Kutta"},
      {"only non-standard groups: the group line is unreadable", " Other :\nkey\t1\tx\n",
       "lake.param:1"},
  };
  for (const Row& row : rows) {
    test::TempDir dir;
    MODEL_2D_FV model;
    model.simulation_stem = dir / "lake";
    // Both steps start non-zero so that the zeros checked further down can only come from the
    // reader.
    model.dt = 3.0;
    model.previous_dt = 2.0;
    // An empty text means that no file is written at all, which is the "no file" row, not a file
    // of zero length.
    if (!row.file.empty()) test::write_file(dir / "lake.param", row.file);
    RecordingConsole screen;
    std::string message;
    {
      // The recording console is in place for the reader's call only. It is declared outside this
      // block so that its transcript can still be searched afterwards.
      ScopedConsole scoped(screen);
      message = error_text_2d([&] { model.read_parameters_mesh_2d(); });
    }
    // Every stop writes its message first and waits for nothing.
    EXPECT_EQ(screen.answer_requests(), 0U) << row.what;
    // Checked ahead of the error handling, so it covers the rows that are refused as well.
    EXPECT_TRUE(std::filesystem::exists(dir / "lake.param.default")) << row.what;
    // Made a string so that the comparisons below look at the text and not at pointers. Two of the
    // texts do double duty: "Runge-Kutta" and "no key reads" are parts of the thrown message and
    // also select an extra check of the console.
    const std::string error = row.error;
    if (error == "Runge-Kutta") {
      EXPECT_NE(screen.transcript().find("Error on Runge-Kutta scheme --> stop"), std::string::npos)
          << row.what;
    }
    if (error == "no key reads") {
      EXPECT_NE(screen.transcript().find("Error in the file .param"), std::string::npos)
          << row.what;
      // The transcript must name the misspelt key, so that the user can find it in the file.
      EXPECT_NE(screen.transcript().find("Limiter"), std::string::npos) << row.what;
    }
    // Chosen by the row's label: a new row in the older layout must start with "positional", or
    // this check is skipped for it.
    if (std::string(row.what).starts_with("positional")) {
      // The older layout leaves the full template beside it.
      EXPECT_EQ(test::read_file(dir / "lake.param_new"), kTemplate2D) << row.what;
    }
    if (!error.empty()) {
      EXPECT_NE(message.find(error), std::string::npos) << row.what << ": " << message;
      // A refused row ends here: the fields, the time steps and the row's log line are not looked
      // at.
      continue;
    }
    // An unexpected error ends the whole test, leaving later rows unrun, because the fields of a
    // half-read model would say nothing useful.
    ASSERT_EQ(message, "") << row.what;
    EXPECT_EQ(model.dt, 0.0) << row.what;
    EXPECT_EQ(model.previous_dt, 0.0) << row.what;
    // Tests the first character, so "no line expected" has to be an empty text and not a null
    // pointer.
    if (*row.log_line != '\0') {
      EXPECT_NE(screen.transcript().find(row.log_line), std::string::npos) << row.what;
    }
    SCOPED_TRACE(row.what);
    // Guards against calling an empty std::function, which would throw. A fatal assertion inside a
    // check leaves only that check, and the loop goes on to the next row.
    if (row.check) row.check(model);
  }
}

}  // namespace
}  // namespace vorozo
