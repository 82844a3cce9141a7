// The two-dimensional scenario: its defaults and template written from the
// catalogue, the loading of a ".scen" file, and the start from an earlier
// one-block run written here as a small folder.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "model2d/scenario_2d_fv.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// ---- The template -------------------------------------------------------------------

struct TemplateLine {
  // A key of a value line starts that line and is followed by a tab, so its spelling, odd or not,
  // must match the catalogue's exactly.
  const char* key;  // nullptr: a group line, its name in value
  const char* value;
  // The closing words such as "(integer)" or "(double)" often stand twice, once from the
  // catalogue's own text and once from the tag. Both belong to the expected bytes. Group lines
  // leave this null, and template_text() goes on to the next entry before reading it.
  const char* comment;  // with the adder's tag
};

// The template as the catalogue's tables give it, accented letters as their
// Latin-1 bytes.
const std::vector<TemplateLine>& template_lines() {
  // Built on the first call and shared afterwards, so callers get a reference that stays valid.
  // The order of the entries is the order of the lines in the file. A hexadecimal escape takes in
  // each hexadecimal digit that follows it, so an accented letter before a digit or a letter from
  // a to f would need its string split in two.
  static const std::vector<TemplateLine> lines = {
      {nullptr, "Time", nullptr},
      {"Maximum iteration", "20000", "Number of iterations (integer) (integer)"},
      {"Maximum time", "8.6400000000000000E+04", "Time of simulation (double, seconds) (double)"},
      {"Round Time", "1.0000000000000000E+00", "Forced time interval (double) (double)"},
      {nullptr, "Results", nullptr},
      {"Write frequency", "1.0000000000000000E+01",
       "Writing interval (integer or double) (double)"},
      {"Write type", "1", "Testing type - iterations = 1, time = 2 (integer) (integer)"},
      {nullptr, "Spatial scheme", nullptr},
      {"Reconstruction", "1",
       "Reconstruction method - constant = 1, linear = 2 (integer) (integer1)"},
      {"Limiteur", "7", "Type de limiteur en reconstruction lineaire (integer1)"},
      {"Reconstruction limiter tolerence", "0.0000000000000000E+00",
       "Tolerence de limiteur en reconstruction lineaire (double)"},
      {nullptr, "Temporal scheme", nullptr},
      {"RK model", "2",
       "Runge-Kutta scheme - 1, 2 or 3 (integer) - (n-1) coefficients to provide (integer)"},
      {"RK Coeff (2)", "5.0000000000000000E-01", "Second coefficient (double) (double)"},
      {"RK Coeff (3)", "0.0000000000000000E+00", "Third coefficient (double) (double)"},
      {"Courant Number", "2.5000000000000000E-01",
       "Limitation of the time step through the Courant number (double) (double)"},
      {nullptr, "Limitations", nullptr},
      {"Maximum Froude", "2.0000000000000000E+01",
       "Limitation of the results through the Froude number (double) (double)"},
      {nullptr, "Source Terms", nullptr},
      {"Friction Law", "3",
       "Friction law - Bazin = 1, Colebrook = 2, Manning = 3, Barr-Bathurst = 4, "
       "Colebrook_White_explicit = 6 (integer)"},
      {"Lecture coeff ou array", ".false.",
       "true = lecture depuis init_n - false = lecture depuis default_roughness_coeff (logical)"},
      {"Lecture coeff ou array - diff", ".false.",
       "true = lecture depuis init_diff - fals =e lecture depuis diffusivity_coeff (logical)"},
      {"Friction coefficient", "2.9999999999999999E-02",
       "Coefficient de friction (double) (double)"},
      {"Diffusivity coefficient", "0.0000000000000000E+00",
       "Coefficient de diffusivite (double) (double)"},
      {nullptr, "Mesh", nullptr},
      {"Taille du maillage X", "1.0000000000000000E+00", "Taille du maillage selon x (double)"},
      {"Taille du maillage Y", "1.0000000000000000E+00", "Taille du maillage selon y (double)"},
      {nullptr, "Cutcell Method", nullptr},
      {"Cutcell node", "0",
       "Model with Cutcell - 0 = false or  from cutcell.vec file = -1 from h init = 1 from "
       "zmax = 2 from z0 = 3 (integer)"},
      {"Cutcell border", "0",
       "Model with Cutcell - 0 = false or  from cutcell.vec file = -1 from mean local rows = 0 "
       "from min cells = 3 from min local rows = 1 from min semicells = 2 (integer)"},
      {"Minimum porosity", "0.0000000000000000E+00",
       "Minimum porosity for cutcell computation (dble) (double)"},
      {"Minimum conveyance porosity", "0.0000000000000000E+00",
       "Minimum conveyance porosity for cutcell computation (dble) (double)"},
      {"Angle street flow", "0.0000000000000000E+00",
       "Angle between the streets and flow for drag based on Velickovic (dble) (double)"},
      {"Limitation conveyance porosity", ".false.",
       "Restriction de la porosite de bord selon Guinot (logical) (logical)"},
      {"Fusion des mailles en cutcell", "0", "- 1 = true or 0 = false (integer)"},
      {"Gestion de la pluie sur les toits", ".false.", ".true. or .false. (logical)"},
      {nullptr, "Initial Condition", nullptr},
      {"CI type", "1", "Format de lecture de condition initiale 1 - cst 2 - variable (integer)"},
      {"CI h", "1.0000000000000000E+00", "Condition initiale de hauteur d eau (double)"},
      {"CI qx", "0.0000000000000000E+00", "Condition initiale de debit x (double)"},
      {"CI qy", "0.0000000000000000E+00", "Condition initiale de debit y (double)"},
      {"CI k", "0.0000000000000000E+00", "Condition initiale de k (double)"},
      {"CI e", "0.0000000000000000E+00", "Condition initiale de e (double)"},
      {nullptr, "Numerical Sheme", nullptr},
      {"Choice Method", "1", "Choix de la methode de decentrement (integer1)"},
      {"Impervious treatment", "1.0000000000000000E+00",
       "0.d0 bords impermeables conformes \xe0 Valiani et 1.d0 bords impermeables conformes "
       "\xe0 Quor (double)"},
      {nullptr, "Turbulence Model", nullptr},
      {"Turbulence model", "0", "Mod\xe8le de turbulence 0 - pas de mod\xe8le, 4 - ke (integer1)"},
      {"Turbulence index", "0", "Index du modele de turbulence 0D employe (integer1)"},
      {"Turbulence param", "5.0000000000000000E-01",
       "Parametre du modele de turbulence 0D employe (double)"},
      {"Turbulence viscosity 2D max", "1.0000000000000000E+00",
       "Valeur max de la viscosite 2D (double)"},
      {"Turbulence init ke", ".false.", "Initialisation des valeurs nodales k et e (logical)"},
      {nullptr, "Initialisation from simul", nullptr},
      {"Initialisation from prev simul", ".false.",
       "Initialisation depuis une simulation ancien quor (logical)"},
      {"Simul directory", "", "R\xe9pertoire de la simulation ancien quor"},
      {"Simul filename", "", "Nom de fichier de la simulation ancien quor"},
      {nullptr, "Water age distribution", nullptr},
      {"Age computation during temporal loop", ".false.",
       "Calcul de l age moyen en cours de calcul (logical) (logical)"},
      {nullptr, "Friction wall", nullptr},
      {"To be computed", ".false.",
       "Faut-il tenir compte des surfaces verticales additionnelles ? (logical) (logical)"},
      {"External", ".false.",
       "Bords externes (y compris CL interne de limite \xe9merg\xe9-immerg\xe9) (logical) "
       "(logical)"},
      {"Internal", ".false.",
       "Bords internes (tout diff\xe9rentiel topo entre mailles humides) ? (logical) (logical)"},
  };
  return lines;
}

// Joins the table into the whole text of a ".scen.default". The two arguments fill in the names of
// the earlier run, the part of the template that the tests see change from one record to another.
std::string template_text(const std::string& directory = "", const std::string& file = "") {
  std::string text;
  for (const TemplateLine& l : template_lines()) {
    if (l.key == nullptr) {
      // A group line starts with a space and ends in " :", with neither tab nor comment. This
      // branch must come first, because a null key cannot be made into a string_view or a string
      // below.
      text += std::string(" ") + l.value + " :\n";
      continue;
    }
    std::string value = l.value;
    // The comparison goes through string_view because l.key is a plain pointer, and == with a
    // literal would compare addresses instead of letters.
    if (std::string_view(l.key) == "Simul directory") value = directory;
    if (std::string_view(l.key) == "Simul filename") value = file;
    text += std::string(l.key) + "\t" + value + "\t" + l.comment + "\n";
  }
  return text;
}

// Gives one test its own folder, recorded console and scenario record. The order of the members
// matters: scoped is constructed from console, so console must stand before it. Members are
// destroyed in reverse, so the folder outlives the record and both console objects.
struct ScenarioCase {
  test::TempDir dir;
  RecordingConsole console;
  ScopedConsole scoped{console};
  SCENARIO_2D_FV scenario;

  ScenarioCase() {
    // Folder and name together decide where the reader looks. They must agree with file(), which
    // builds the same path for the tests, as in "scen" + ".cl".
    scenario.scenario_directory = dir.path();
    scenario.scenario_name = "scen";
  }
  // The extension comes with its dot and may have two parts, as ".scen.default" does.
  std::string file(const char* extension) const { return dir / ("scen" + std::string(extension)); }
  // Writes the text as the case's ".scen" and reads it at once. It may be called again on the same
  // case, which is how the tests see what a second load keeps or drops. An exception from the
  // reader passes through to the caller, and the record can still be examined afterwards.
  void load(const std::string& scen_text) {
    test::write_file(file(".scen"), scen_text);
    read_scenario_2d_fv(scenario);
  }
};

TEST(Scenario2dTemplate, WrittenByteForByteFromTheCatalogue) {
  ScenarioCase c;
  c.scenario.scenario_catalogue_2d_fv();
  // The expected text goes to disk and comes back through the same read_file() as the real
  // template, so both sides of the comparison are treated alike.
  const std::string golden = c.dir / "golden.scen.default";
  test::write_file(golden, template_text());
  EXPECT_EQ(test::read_file(c.file(".scen.default")), test::read_file(golden));
  EXPECT_EQ(c.scenario.declared_parameters.count(), 14);

  // A second call updates the keys in place.
  std::vector<int> sizes;
  // Groups are numbered from 1 and the vector from 0, hence sizes[g - 1] in the second pass. The
  // sizes are kept because an equal number of groups would not show keys added twice inside one of
  // them.
  for (int g = 1; g <= c.scenario.declared_parameters.count(); ++g) {
    sizes.push_back(c.scenario.declared_parameters.group(g).count());
  }
  // A value other than the default shows that the call sets the fields before it writes: the
  // second template must again say 20000, not 5.
  c.scenario.maximum_iteration = 5;
  c.scenario.scenario_catalogue_2d_fv();
  EXPECT_EQ(c.scenario.declared_parameters.count(), 14);
  for (int g = 1; g <= c.scenario.declared_parameters.count(); ++g) {
    EXPECT_EQ(c.scenario.declared_parameters.group(g).count(), sizes[g - 1]) << g;
  }
  EXPECT_EQ(test::read_file(c.file(".scen.default")), test::read_file(golden));
  EXPECT_EQ(c.console.transcript(), "");
}

TEST(Scenario2dTemplate, DefaultsHoldAFlatGridAndTheClosedSquare) {
  ScenarioCase c;
  SCENARIO_2D_FV& s = c.scenario;
  // The four fields are given values that differ from the defaults beforehand, so the checks can
  // tell what the call resets (the flag and the count) from what it leaves alone (nbz and the
  // path).
  s.grid.nbz = 3;
  s.previous_run_path = "keep/this";
  s.init_from_previous_run = true;
  s.condition_count = 9;
  s.scenario_catalogue_2d_fv();
  EXPECT_EQ(s.mesh_type, 3);
  EXPECT_EQ(s.model_type, 20);
  EXPECT_EQ(s.grid.nbz, 3);  // the third dimension is left alone
  EXPECT_EQ(s.previous_run_path, "keep/this");
  EXPECT_FALSE(s.init_from_previous_run);
  EXPECT_EQ(s.condition_count, 0);
  // The first weight is what the other two leave of 1: with defaults 0.5 and 0.0 it is 1 - 0.5 -
  // 0.0 = 0.5.
  EXPECT_EQ(s.rk_coefficients, (std::array<double, 3>{0.5, 0.5, 0.0}));

  // ASSERT rather than EXPECT, since the next line dereferences the pointer and a null one must
  // end the test here.
  ASSERT_NE(s.topography, nullptr);
  const QUOR_REAL_2D& t = *s.topography;
  EXPECT_EQ(t.nbx, 4);
  EXPECT_EQ(t.nby, 4);
  EXPECT_EQ(t.dx, 1.0);
  EXPECT_EQ(t.dy, 1.0);
  EXPECT_EQ(t.origx, 0.0);
  EXPECT_EQ(t.origy, 0.0);
  EXPECT_EQ(t.value_size, 4);
  ASSERT_EQ(t.values.size(), 16u);
  for (const float v : t.values) EXPECT_EQ(v, 0.0F);

  ASSERT_NE(s.polygons, nullptr);
  ASSERT_EQ(s.polygons->zones.count(), 1);
  // These lists are called with numbers starting at 1, so (1) is the first and, by the count just
  // checked, the sole zone.
  const ZONE& zone = *s.polygons->zones(1);
  ASSERT_EQ(zone.vectors.count(), 1);
  const VECTOR& square = *zone.vectors(1);
  EXPECT_TRUE(square.closed());
  ASSERT_EQ(square.nb_vertices(), 4);
  std::vector<std::pair<double, double>> corners;
  // Declared outside the loop so that its place after four steps can be checked. The corners are
  // collected in list order, which fixes the direction of the ring as well as its points.
  const SEGMENT_PTR* node = square.first();
  for (int k = 0; k < 4; ++k, node = node->next)
    corners.emplace_back(node->vertex->x, node->vertex->y);
  EXPECT_EQ(corners, (std::vector<std::pair<double, double>>{{1, 1}, {3, 1}, {3, 3}, {1, 3}}));
  EXPECT_EQ(node, square.first());  // the ring leads back to the first vertex

  // A new call makes the topography anew.
  s.topography->value(1, 1) = 5.0F;
  s.scenario_catalogue_2d_fv();
  // Read through s.topography again, because t was bound to the grid of the first call and must
  // not be used once that grid has been replaced.
  EXPECT_EQ(s.topography->value(1, 1), 0.0F);
  EXPECT_EQ(s.polygons->zones.count(), 1);
}

// ---- Loading a scenario file ----------------------------------------------------------

std::string scen(std::initializer_list<std::pair<const char*, std::vector<std::string>>> groups) {
  // Each line is copied as given, with key and value already parted by a tab and no comment
  // column. Group lines lack the leading space of the template, so these loads also show that the
  // reader does without it.
  std::string text;
  for (const auto& [group, lines] : groups) {
    text += std::string(group) + " :\n";
    for (const std::string& l : lines) text += l + "\n";
  }
  return text;
}

TEST(Scenario2dLoading, ScenarioFilesAsATable) {
  // The reader's report on unread lines: this heading comes after the line naming the file, then
  // one line follows for each leftover with group, key and value parted by tabs.
  const std::string unused_header = " Unused parameters (group name, parameter, value) : \n";
  struct Case {
    const char* name;
    std::string text;
    // Expected weights, the first being the remainder. Two stages with 0.3 give 1 - 0.3 = 0.7, and
    // the 0.4 offered for the third is not taken. Three stages with 0.25 twice give 0.5. One stage
    // gives 1.0 and leaves the other two at their defaults, 0.5 and 0.0.
    std::array<double, 3> weights;
    std::int32_t stages;
    std::string console;  // what the console shows
    // True where the load must end in a FileContentError. An exception of another type is not
    // caught below and fails the test.
    bool refused;
  } cases[] = {
      {"two stages",
       scen({{"Temporal scheme", {"RK model\t2", "RK Coeff (2)\t0.3", "RK Coeff (3)\t0.4"}}}),
       {0.7, 0.3, 0.0},
       2,
       "",
       false},
      {"three stages",
       scen({{"Temporal scheme", {"RK model\t3", "RK Coeff (2)\t0.25", "RK Coeff (3)\t0.25"}}}),
       {0.5, 0.25, 0.25},
       3,
       "",
       false},
      {"one stage", scen({{"Temporal scheme", {"RK model\t1"}}}), {1.0, 0.5, 0.0}, 1, "", false},
      {"empty file", "", {0.5, 0.5, 0.0}, 2, "", false},
      {"misspelt key",
       scen({{"Time", {"Maximum iterations\t10"}}}),
       {0.5, 0.5, 0.0},
       2,
       " Error in the file .scen\n" + unused_header + " \t- Time\tMaximum iterations\t10\n",
       true},
      {"weight key with one stage",
       scen({{"Temporal scheme", {"RK model\t1", "RK Coeff (2)\t0.3"}}}),
       {1.0, 0.5, 0.0},
       1,
       " Error in the file .scen\n" + unused_header + " \t- Temporal scheme\tRK Coeff (2)\t0.3\n",
       true},
      {"four stages",
       scen({{"Temporal scheme", {"RK model\t4", "RK Coeff (2)\t0.3"}}}),
       {0.5, 0.5, 0.0},
       4,
       " Error on Runge-Kutta scheme --> stop\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new case for each row, so neither fields nor console text carry over from the row before.
    ScenarioCase f;
    bool refused = false;
    try {
      f.load(c.text);
    } catch (const FileContentError& e) {
      refused = true;
      // The message must hold the full path of the file, whereas the console text of the table
      // shows just ".scen".
      EXPECT_NE(std::string(e.what()).find(f.file(".scen")), std::string::npos) << e.what();
    }
    EXPECT_EQ(refused, c.refused);
    // The fields are checked after a refusal too. With four stages the number 4 has already been
    // stored when the error comes, while the weights still hold the defaults.
    EXPECT_EQ(f.scenario.rk_stages, c.stages);
    EXPECT_EQ(f.scenario.rk_coefficients, c.weights);
    EXPECT_EQ(f.console.transcript(), c.console);
    // No answer may be asked for, even on a refusal: the error is reported by the exception and
    // not by a pause at the console.
    EXPECT_EQ(f.console.answer_requests(), 0u);
  }
}

TEST(Scenario2dLoading, KeysReachTheirFieldsAndMissingFileKeepsTheDefaults) {
  ScenarioCase f;
  // Differs from the default, so finding 20000 afterwards proves that the read sets the defaults
  // first.
  f.scenario.maximum_iteration = 7;
  read_scenario_2d_fv(f.scenario);  // no ".scen": the defaults
  EXPECT_EQ(f.scenario.maximum_iteration, 20000);
  EXPECT_EQ(f.scenario.read_parameters.count(), 0);
  // The template is written by the read itself, even when there is no ".scen" beside it.
  EXPECT_TRUE(std::filesystem::exists(f.file(".scen.default")));

  f.load(scen({{"Time", {"Maximum iteration\t12", "Maximum time\t3600"}},
               {"Mesh", {"Taille du maillage X\t2.5", "Taille du maillage Y\t0.5"}},
               {"Spatial scheme", {"Limiteur\t300"}},
               {"Cutcell Method", {"Fusion des mailles en cutcell\t1", "Cutcell node\t-1"}},
               {"Initial Condition", {"CI type\t2", "CI h\t0.75"}},
               {"Friction wall", {"To be computed\t.true.", "External\t1", "Internal\t.false."}},
               {"Initialisation from simul", {"Simul directory\t'a b/run'"}}}));
  const SCENARIO_2D_FV& s = f.scenario;
  EXPECT_EQ(s.maximum_iteration, 12);
  EXPECT_EQ(s.maximum_time, 3600.0);
  EXPECT_EQ(s.grid.dx, 2.5);
  EXPECT_EQ(s.grid.dy, 0.5);
  // The file says 300, which does not fit in one byte: 300 - 256 = 44.
  EXPECT_EQ(s.limiter, 44);  // one byte
  EXPECT_EQ(s.merge_cutcells, 1);
  EXPECT_EQ(s.cutcell_node, -1);
  EXPECT_EQ(s.ci_type, 2);
  EXPECT_EQ(s.ci_h, 0.75);
  EXPECT_TRUE(s.wall_friction_computed);
  // A logical may be given as a number: the 1 of the file reads as true, just like ".true." on the
  // line before.
  EXPECT_TRUE(s.wall_friction_external);
  EXPECT_FALSE(s.wall_friction_internal);
  // The quotes are taken off and the space inside them is kept.
  EXPECT_EQ(s.previous_run_path, "a b/run");
  // The template shows this default as 2.9999999999999999E-02, which is the same double as 0.03,
  // so exact comparison holds.
  EXPECT_EQ(s.friction_coefficient, 0.03);  // absent: as the defaults set it
  EXPECT_EQ(f.console.transcript(), "");
}

TEST(Scenario2dLoading, AnUnchangedTemplateLoadsAndSimulNamesStayInPlace) {
  ScenarioCase f;
  f.scenario.scenario_catalogue_2d_fv();
  // The ".scen.default" written one line earlier becomes the scenario, comments included, so
  // writer and reader are checked against each other. No ".scen" exists yet, which copy_file()
  // needs when called without options.
  std::filesystem::copy_file(f.file(".scen.default"), f.file(".scen"));
  read_scenario_2d_fv(f.scenario);
  EXPECT_EQ(f.console.transcript(), "");
  EXPECT_EQ(f.scenario.read_parameters.count(), 14);
  // Each key of the template must be taken by some field; a key written but never read would make
  // the unchanged template fail as a file with unused parameters.
  EXPECT_TRUE(f.scenario.read_parameters.all_params_read());
  EXPECT_EQ(f.scenario.rk_coefficients, (std::array<double, 3>{0.5, 0.5, 0.0}));

  // D and N come back as the values of the keys they were read from.
  f.load(scen({{"Initialisation from simul", {"Simul directory\tD", "Simul filename\tN"}}}));
  EXPECT_EQ(f.scenario.previous_run_path, "D");
  EXPECT_EQ(f.scenario.previous_run_file, "N");
  // Puts the other fields back to their defaults but writes the two names as they stand in the
  // record, hence template_text("D", "N").
  f.scenario.scenario_catalogue_2d_fv();
  EXPECT_EQ(test::read_file(f.file(".scen.default")), template_text("D", "N"));
  // And the template, loaded again, keeps them.
  std::filesystem::remove(f.file(".scen"));
  std::filesystem::copy_file(f.file(".scen.default"), f.file(".scen"));
  read_scenario_2d_fv(f.scenario);
  EXPECT_EQ(f.scenario.previous_run_path, "D");
  EXPECT_EQ(f.scenario.previous_run_file, "N");
}

TEST(Scenario2dLoading, EndsWithThePolylineConditions) {
  ScenarioCase f;
  ZONES lines;
  auto zone = std::make_shared<ZONE>();
  // Two separate polylines, from (0, y) to (5, y) for y = 0 and y = 1, one for each condition line
  // of the ".cl" below.
  for (const double y : {0.0, 1.0}) {
    auto v = std::make_shared<VECTOR>();
    v->add_vertex_xyz_vector(0.0, y);
    v->add_vertex_xyz_vector(5.0, y);
    zone->vectors.add_to_list_of_vector(v);
  }
  lines.zones.add_to_list_of_zone(zone);
  // Must be written before the load, since the ".cl" refers to this file by its path.
  lines.write_zones(f.dir / "lines.vec");
  // The path stands in quotes, followed by the number of conditions and one line for each. The
  // fourth number of a line is its kind and the fifth its value, as the checks below show.
  test::write_file(f.file(".cl"),
                   "$vec$\n'" + (f.dir / "lines.vec") + "'\n2\n1 2 0 1 0.5\n3 4 0 300 1.5\n");
  // A leftover count that must not survive: the load has to replace 5 by the 2 of the file.
  f.scenario.condition_count = 5;
  f.load(scen({{"Time", {"Maximum iteration\t9"}}}));
  EXPECT_EQ(f.scenario.maximum_iteration, 9);
  EXPECT_EQ(f.scenario.condition_count, 2);
  // The kind is kept in one signed byte, so the 300 of the second line arrives as 300 - 256 = 44.
  EXPECT_EQ(f.scenario.condition_kind, (std::vector<std::int8_t>{1, 44}));
  EXPECT_EQ(f.scenario.condition_value, (std::vector<double>{0.5, 1.5}));
  EXPECT_EQ(f.console.transcript(), "");
}

TEST(Scenario2dLoading, BlankNamesOfAnEarlierRunStillRead) {
  ScenarioCase f;
  // Between the two tabs the value is blank, and the x after them is the comment column. The same
  // form is refused for a number in the next test.
  EXPECT_NO_THROW(
      f.load(" Initialisation from simul :\nSimul filename\t\tx\nSimul directory\t\tx\n"));
}

TEST(Scenario2dLoading, MalformedScenarioFilesAreRefusedNamingTheFile) {
  struct Case {
    const char* what;
    std::string text;
    // A part of the expected message, not the whole. 4294967296 is 2 to the power 32, beyond the
    // largest 32-bit integer, 2147483647, and must be reported instead of being cut down as the
    // one-byte fields are.
    const char* fault;
  } cases[] = {
      {"Integer as text", " Time :\nMaximum iteration\tmany\n", "\"many\" does not read"},
      {"Integer past 32 bits", " Time :\nMaximum iteration\t4294967296\n", "32-bit integer"},
      {"Double as text", " Time :\nMaximum time\tlong\n", "\"long\" does not read"},
      {"Stages as text", " Temporal scheme :\nRK model\ttwo\n", "\"two\" does not read"},
      {"Stages zero", " Temporal scheme :\nRK model\t0\n", "none of 1, 2 or 3"},
      {"Weight as text", " Temporal scheme :\nRK model\t3\nRK Coeff (3)\thalf\n",
       "\"half\" does not read"},
      {"Key in another group", " Time :\nCI h\t1.0\n", "no scenario field reads"},
      {"Unknown group", " Times :\nMaximum iteration\t10\n", "no scenario field reads"},
      {"Line without key", " Time :\n20000\n", "no scenario field reads"},
      {"Two values of one key", " Time :\nMaximum iteration\t1\n Time :\nMaximum iteration\t2\n",
       "no scenario field reads"},
      // A blank number is no setting; the earlier run's names may be blank.
      {"A blank Froude limit", " Limitations :\nMaximum Froude\t\tx\n",
       "\"Maximum Froude\" of group \"Limitations\" has no value"},
      {"A blank iteration count", " Time :\nMaximum iteration\t \tx\n",
       "\"Maximum iteration\" of group \"Time\" has no value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::expect_seed("model2d_scenario_fuzz", c.what, c.text);
    ScenarioCase f;
    try {
      f.load(c.text);
      // Reached when load() returns normally, which for these texts is itself the failure.
      ADD_FAILURE() << "no error";
    } catch (const FileContentError& e) {
      EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(f.file(".scen")), std::string::npos) << e.what();
    }
  }
}

// ---- Starting from an earlier run ---------------------------------------------------

std::string scenario_bytes(const void* data, std::size_t size) {
  // The size is passed explicitly because the data contain zero bytes, at which a string built
  // from the pointer alone would end.
  return std::string(static_cast<const char*>(data), size);
}

// An earlier run of one block on a 4 x 4 global grid of cells of 1 at the
// origin: its block of 6 x 6 cells (an outer ring) from (-1, -1) holds
// codes 0, 1 and 2; ".napbin" marks (1, 1) and (4, 4) inactive. Field f
// holds 10 f + the cell's linear index. Lists 2 and 3 of ".par" hold the
// kinds 1, 2, 3, 8 and 5, values 2.k and 3.k.
struct EarlierRunFolder {
  test::TempDir dir;
  // Folder and file name without extension. The suffixes are appended to it, and it is also the
  // value given to "Simul directory".
  std::string stem;

  // Writes the whole set of files at once. The argument changes just the ".par", namely its block
  // count and the lines that grow with it; the other files describe one block in either case.
  explicit EarlierRunFolder(std::int32_t blocks = 1) {
    stem = dir / "old";
    test::write_file(stem + ".bloc",
                     "1 0\n4\n-0.01 -0.01\n4.01 -0.01\n4.01 4.01\n-0.01 4.01\n"
                     "4\n0 0\n4 0\n4 4\n0 4\n0 4\n0 4\n1 1\n");
    std::string par;
    const auto line = [&](const std::string& v) { par += v + "\n"; };
    for (int n = 1; n <= 7; ++n) line("0");
    for (const char* v : {"1.0", "1.0", "4", "4", "0.0", "0.0", "1", "5", "5"}) line(v);
    for (int n = 17; n <= 35; ++n) line("0");
    line(std::to_string(blocks));
    for (int b = 0; b < blocks; ++b) {
      for (int n = 1; n <= 23; ++n) line("0");
    }
    line("1 1 1 9.5");  // list 1: never taken
    const int kinds[] = {1, 2, 3, 8, 5};
    for (int list = 2; list <= 3; ++list) {
      for (int k = 0; k < 5; ++k) {
        // One condition per line: i, j, kind, value. For k = 2 and list = 2 this gives "3 2 3
        // 2.3"; the second number and the whole part of the value both tell which list it came
        // from.
        line(std::to_string(k + 1) + " " + std::to_string(list) + " " + std::to_string(kinds[k]) +
             " " + std::to_string(list) + "." + std::to_string(k + 1));
      }
    }
    for (int n = 1; n <= 60 * (blocks + 1); ++n) line("0.0");
    test::write_file(stem + ".par", par);
    test::write_file(stem + ".trl", "translation\n0.0\n0.0\n");
    std::string mnap = "1\n1.0 1.0\n-1 5\n-1 5\n6 6\n";
    // Rows are written from the highest j down, and the test expects value(i, j) to be (i + j) % 3
    // with j counted upwards. Writing them the other way round would turn the mask upside down.
    for (int j = 6; j >= 1; --j) {
      for (int i = 1; i <= 6; ++i) mnap += std::to_string((i + j) % 3) + " ";
      mnap += "\n";
    }
    mnap += "0\n";
    test::write_file(stem + ".mnap", mnap);
    test::write_file(stem + ".fil", "1\n0 1\n");
    // Sixteen 2-byte marks, 32 bytes, with i running fastest. Index 0 is cell (1, 1) and index 15
    // is cell (4, 4). The 2 there shows that a mark other than 0 can make a cell inactive as well.
    std::vector<std::int16_t> napbin(16, 1);
    napbin[0] = 0;
    napbin[15] = 2;
    test::write_file(stem + ".napbin", scenario_bytes(napbin.data(), 32));
    field(".top", 1);
    field(".hbinb", 2);
    field(".qxbinb", 3);
    field(".qybinb", 4);
  }
  // Writes 16 floats of 4 bytes, 64 in all, with i running fastest. Field 2 holds 21 to 36, so a
  // value seen in a test tells both its field and its cell. Tests also call it after construction
  // to add the optional turbulence files.
  void field(const std::string& suffix, int f) const {
    std::vector<float> v(16);
    for (int k = 0; k < 16; ++k) v[k] = static_cast<float>(10 * f + k + 1);
    test::write_file(stem + suffix, scenario_bytes(v.data(), 64));
  }
  std::string scen_text() const {
    // Asks for the constant initial condition on purpose, so that a ci_type of 2 after the load
    // can come from the earlier run alone.
    return scen({{"Initial Condition", {"CI type\t1"}},
                 {"Initialisation from simul",
                  {"Initialisation from prev simul\t.true.", "Simul directory\t" + stem}}});
  }
};

void expect_field(const std::unique_ptr<QUOR_REAL_2D>& a, int f) {
  // A failed ASSERT leaves this helper but not the test that called it, so the checks on the other
  // fields still run.
  ASSERT_NE(a, nullptr) << f;
  ASSERT_EQ(a->nbx, 4);
  ASSERT_EQ(a->nby, 4);
  for (std::int32_t j = 1; j <= 4; ++j) {
    for (std::int32_t i = 1; i <= 4; ++i) {
      // The linear index used in writing the files, counted from 1: cell (3, 2) has k = 4 + 3 = 7
      // and holds 27 in field 2. Indices 1 and 16 are the two inactive cells, whose file values
      // must have been replaced by 0.
      const int k = (j - 1) * 4 + i;
      const bool active = k != 1 && k != 16;
      EXPECT_EQ(a->value(i, j), active ? static_cast<float>(10 * f + k) : 0.0F) << f << " " << k;
    }
  }
}

TEST(Scenario2dEarlierRun, OneBlockGivesMaskFieldsAndConditions) {
  EarlierRunFolder run;
  ScenarioCase f;
  f.load(run.scen_text());
  const SCENARIO_2D_FV& s = f.scenario;
  EXPECT_EQ(f.console.transcript(), "");
  EXPECT_EQ(s.ci_type, 2);  // the file's 1 is overridden

  ASSERT_NE(s.mask, nullptr);
  // The mask keeps the block's 6 by 6 cells with the outer ring, starting at -1, while the fields
  // cover the 4 by 4 global grid. The same (i, j) therefore means different places in the two.
  EXPECT_EQ(s.mask->nbx, 6);
  EXPECT_EQ(s.mask->nby, 6);
  EXPECT_EQ(s.mask->origx, -1.0);
  for (std::int32_t j = 1; j <= 6; ++j) {
    for (std::int32_t i = 1; i <= 6; ++i) {
      EXPECT_EQ(s.mask->value(i, j), static_cast<float>((i + j) % 3)) << i << " " << j;
    }
  }
  expect_field(s.topography, 1);
  expect_field(s.water_depth, 2);
  expect_field(s.discharge_x, 3);
  expect_field(s.discharge_y, 4);
  EXPECT_EQ(s.turbulent_energy, nullptr);
  EXPECT_EQ(s.dissipation_rate, nullptr);

  // List 2 drops its kind 3, list 3 its kind 2; 5 is a kind neither knows.
  EXPECT_EQ(s.condition_i, (std::vector<std::int32_t>{1, 2, 4, 5, 1, 3, 4, 5}));
  EXPECT_EQ(s.condition_j, (std::vector<std::int32_t>{2, 2, 2, 2, 3, 3, 3, 3}));
  // The direction follows the list: 1 for entries of list 2 and 2 for those of list 3.
  EXPECT_EQ(s.condition_direction, (std::vector<std::int8_t>{1, 1, 1, 1, 2, 2, 2, 2}));
  // Kinds are translated, not copied. In list 2, kinds 1, 2, 8 and 5 become 1, 3, 4 and 0; in list
  // 3, kinds 1, 3, 8 and 5 become the same four. The dropped entries are the ones whose values 2.3
  // and 3.2 are absent below.
  EXPECT_EQ(s.condition_kind, (std::vector<std::int8_t>{1, 3, 4, 0, 1, 3, 4, 0}));
  EXPECT_EQ(s.condition_value, (std::vector<double>{2.1, 2.2, 2.4, 2.5, 3.1, 3.3, 3.4, 3.5}));
  // Eight conditions were taken, yet this count stays 0: it belongs to the polyline conditions of
  // a ".cl", and this case has none.
  EXPECT_EQ(s.condition_count, 0);
}

TEST(Scenario2dEarlierRun, TurbulenceFieldsOnlyWithItsKFile) {
  {
    EarlierRunFolder run;
    run.field(".kbinb", 5);
    run.field(".epsbinb", 6);
    ScenarioCase f;
    f.load(run.scen_text());
    expect_field(f.scenario.turbulent_energy, 5);
    expect_field(f.scenario.dissipation_rate, 6);
  }
  {
    EarlierRunFolder run;
    // An epsilon file without a k file is not an error: the presence of the k file decides for
    // both, so neither field is made.
    run.field(".epsbinb", 6);
    ScenarioCase f;
    f.load(run.scen_text());
    EXPECT_NE(f.scenario.water_depth, nullptr);
    EXPECT_EQ(f.scenario.turbulent_energy, nullptr);
    EXPECT_EQ(f.scenario.dissipation_rate, nullptr);
  }
  {
    // A k file without its epsilon: the epsilon reader names what is missing.
    EarlierRunFolder run;
    run.field(".kbinb", 5);
    ScenarioCase f;
    try {
      f.load(run.scen_text());
      ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
      EXPECT_NE(std::string(e.what()).find(run.stem + ".epsbinb"), std::string::npos) << e.what();
    }
    // The mask stays null after the failure, although its own file was there to be read.
    EXPECT_EQ(f.scenario.mask, nullptr);
  }
}

TEST(Scenario2dEarlierRun, TwoBlocksGiveNothingAndAPause) {
  EarlierRunFolder run(2);
  ScenarioCase f;
  f.load(run.scen_text());
  EXPECT_EQ(f.console.transcript(),
            " Initialisation d un scenario sur base d une simulation multibloc\n");
  // The pause asks for one answer and the load then returns without an exception, so the caller
  // learns of it from the console alone.
  EXPECT_EQ(f.console.answer_requests(), 1u);
  // Keeps the file's 1, where a one-block run would have set it to 2.
  EXPECT_EQ(f.scenario.ci_type, 1);
  EXPECT_EQ(f.scenario.mask, nullptr);
  EXPECT_EQ(f.scenario.water_depth, nullptr);
  EXPECT_TRUE(f.scenario.condition_i.empty());
  ASSERT_NE(f.scenario.topography, nullptr);
  EXPECT_EQ(f.scenario.topography->nbx, 4);  // the defaults' own
  EXPECT_EQ(f.scenario.topography->value(2, 2), 0.0F);
}

TEST(Scenario2dEarlierRun, AMissingParIsAnErrorNamingIt) {
  EarlierRunFolder run;
  // Removed after the folder was written in full, so the ".par" is the one thing amiss.
  std::filesystem::remove(run.stem + ".par");
  ScenarioCase f;
  try {
    f.load(run.scen_text());
    ADD_FAILURE() << "no error";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find(run.stem + ".par"), std::string::npos) << e.what();
  }
  // Neither mask nor water depth is set when the ".par" cannot be read, so no part of the earlier
  // run stays in the record.
  EXPECT_EQ(f.scenario.mask, nullptr);
  EXPECT_EQ(f.scenario.water_depth, nullptr);
}

TEST(Scenario2dEarlierRun, OnlyTheFlagOfTheScenarioFileTakesThisPath) {
  EarlierRunFolder run;
  {
    // Set on the record, without a file saying so: the defaults clear it.
    ScenarioCase f;
    f.scenario.init_from_previous_run = true;
    f.scenario.previous_run_path = run.stem;
    // No ".scen" was written, so this read ends with the defaults, and the path alone does not
    // start anything.
    read_scenario_2d_fv(f.scenario);
    EXPECT_EQ(f.scenario.mask, nullptr);
    EXPECT_EQ(f.scenario.ci_type, 1);
  }
  {
    // The file names the run but does not ask for it.
    ScenarioCase f;
    f.load(scen({{"Initialisation from simul", {"Simul directory\t" + run.stem}}}));
    EXPECT_EQ(f.scenario.mask, nullptr);
  }
  {
    // Loading again without the flag drops what the first load took.
    ScenarioCase f;
    f.load(run.scen_text());
    // Makes sure that the first load did take the run; without it the checks after the second load
    // would pass for nothing.
    ASSERT_NE(f.scenario.mask, nullptr);
    // An empty file is a valid scenario: the defaults clear the flag, and the mask, the depth and
    // the conditions of the first load go with it.
    f.load("");
    EXPECT_EQ(f.scenario.mask, nullptr);
    EXPECT_EQ(f.scenario.water_depth, nullptr);
    EXPECT_TRUE(f.scenario.condition_kind.empty());
    EXPECT_EQ(f.scenario.ci_type, 1);
  }
}

}  // namespace
}  // namespace vorozo
