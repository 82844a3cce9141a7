// The drainage grid's parameters (".param.default" as written, ".param" as
// read) and its whole set-up on a small terrain.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "hydrology/drainage_basin.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

std::string file_bytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put_file(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

// The catalogue: comments as handed to the adder, each followed by the
// adder's type tag ("(integer" unclosed, tags doubled, ê and é in UTF-8).
const char* const kCatalogue =
    " Time :\n"
    "Timestep\t6.0000000000000000E+02\tDiscretisation time (double, seconds) (double)\n"
    " Verbosity :\n"
    "Code Verbosity\t1\tVerbosity of the computation - 1 = .true. , 0 = .false. (integer) "
    "(integer)\n"
    " Preprocessing DEM :\n"
    "Todo DEM correction\t1\tCompute on DEM (depressions and flat zones) - 1 = .true. , 0 = "
    ".false. (integer) (integer)\n"
    "Import flt\t0\tImport of .flt file - 1 = .true. , 0 = .false. --> .b (integer) (integer)\n"
    "nb Neighbors\t4\tNumber of neighbors to consider in DEM correction (integer (integer)\n"
    "total precision\t6\tTotal number of digits in the corrected DEM (integer) (integer)\n"
    "nb digits\t3\tNumber of digits to consider in the original DEM (integer) (integer)\n"
    "type of DEM correction\t0\tTreatment of depression zone (0 - remplissage, 1 - br\xC3\xAA"
    "che simple, 2 - br\xC3\xAA"
    "che complexe) (integer) (integer)\n"
    "indeterminate value\t0.0000000000000000E+00\tindeterminate value in the original DEM --> "
    "used to create mask array (real) (double)\n"
    "use external mask array\t.true.\tif a mask array (.nap) is provided, use it (logical) "
    "(logical)\n"
    " Preprocessing Flux :\n"
    "Todo compute flux\t1\tCompute Flux on DEM - 1 = .true. , 0 = .false. (integer) (integer)\n"
    "threshold convergence\t1.7500000000000000E+02\tThreshold between diffusive flux and river "
    "(real - km\xC3\xA9) (double)\n";

// The members a ".param" file sets, as one value to compare.
struct DrainageSettings {
  double dt;
  bool verbose, dem, flux, flt, external;
  std::int32_t neighbors, precision, digits, type;
  double nodata, threshold;
  bool operator==(const DrainageSettings&) const = default;
};

DrainageSettings settings_of(const DRAINAGE_BASIN& g) {
  return {g.dt,
          g.verbose,
          g.do_dem_correction,
          g.do_compute_flux,
          g.import_flt,
          g.use_external_mask,
          g.nb_neighbors,
          g.total_precision,
          g.nb_digits,
          g.dem_correction_type,
          g.indeterminate_value,
          g.threshold_convergence};
}

constexpr DrainageSettings kDefaults{600.0, true, true, true, false, true, 4, 6, 3, 0, 0.0, 175.0};

TEST(DrainageParameters, WithoutAFileDefaultsAndTheCatalogueByteForByte) {
  test::TempDir dir;
  DRAINAGE_BASIN grid;
  grid.set_simul_names(dir.path(), "basin");
  grid.verbose = false;
  grid.nb_digits = 5;  // read earlier: discarded
  RecordingConsole rec;
  ScopedConsole use(rec);
  for (int call = 1; call <= 2; ++call) {  // a second call adds no line
    grid.read_parameters_drainage_basin();
    EXPECT_EQ(settings_of(grid), kDefaults);
    EXPECT_EQ(grid.nb_node_values, 10);
    EXPECT_EQ(grid.nb_node_ints, 4);
    EXPECT_EQ(file_bytes(dir / "basin.param.default"), kCatalogue);
    EXPECT_EQ(grid.parameters.count(), 0);
    EXPECT_EQ(grid.default_parameters.count(), 4);
  }
}

TEST(DrainageParameters, ReadKeysChangeTheirMembersAlone) {
  struct Case {
    const char* name;
    std::string file;
    DrainageSettings expected;
  };
  DrainageSettings flt = kDefaults;
  flt.flt = true;
  DrainageSettings quiet = kDefaults;
  quiet.verbose = false;
  DrainageSettings all{30.0, true, false, false, true, false, 8, 7, 2, 2, -9999.0, 50.0};
  const std::vector<Case> cases = {
      {"import flt only", " Preprocessing DEM :\nImport flt\t1\tx\n", flt},
      {"verbosity 2 leaves it", " Verbosity :\nCode Verbosity\t2\tx\n", kDefaults},
      {"verbosity 0 clears it", " Verbosity :\nCode Verbosity\t0\tx\n", quiet},
      {"key in another group", " Time :\nImport flt\t1\tx\n", kDefaults},
      {"every key",
       " Time :\nTimestep\t30.0\tx\n Verbosity :\nCode Verbosity\t1\tx\n"
       " Preprocessing DEM :\nTodo DEM correction\t0\tx\nImport flt\t1\tx\nnb Neighbors\t8\tx\n"
       "total precision\t7\tx\nnb digits\t2\tx\ntype of DEM correction\t2\tx\n"
       "indeterminate value\t-9999.0\tx\nuse external mask array\t.false.\tx\n"
       " Preprocessing Flux :\nTodo compute flux\t0\tx\nthreshold convergence\t50.\tx\n",
       all},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    put_file(dir / "basin.param", c.file);
    DRAINAGE_BASIN grid;
    grid.set_simul_names(dir.path(), "basin");
    RecordingConsole rec;
    ScopedConsole use(rec);
    grid.read_parameters_drainage_basin();
    EXPECT_EQ(settings_of(grid), c.expected) << c.name;
    // The catalogue is written whatever the file held; the read set holds
    // the file.
    EXPECT_EQ(file_bytes(dir / "basin.param.default"), kCatalogue) << c.name;
    EXPECT_EQ(grid.default_parameters.count(), 4) << c.name;
    EXPECT_GE(grid.parameters.count(), 1) << c.name;
  }
}

// 12 x 10 cells of `cell` m: a plane rising toward (12, 10) with a pit at
// (6, 5), 2 m below its lowest neighbour.
void write_terrain(const std::string& name, double cell = 10.0) {
  QUOR_REAL_2D t;
  HEADER_QUOR_GENERIC h;
  h.nbx = 12;
  h.nby = 10;
  h.dx = h.dy = cell;
  h.origx = 1000.0;
  h.origy = 2000.0;
  t.init_real_2d(h);
  t.allocate_data_real_2d();
  for (std::int32_t j = 1; j <= h.nby; ++j) {
    for (std::int32_t i = 1; i <= h.nbx; ++i) {
      t.value(i, j) = 5.0f + 0.25f * static_cast<float>(i) + 0.125f * static_cast<float>(j);
    }
  }
  t.value(6, 5) = 4.0f;
  t.write_file_array(name);
}

std::vector<double> node_values(const DRAINAGE_BASIN& g, std::size_t v) {
  std::vector<double> out;
  for (std::int32_t k = 1; k <= g.node_count; ++k) out.push_back(g.node(k)->real_values()[v]);
  return out;
}

TEST(DrainageInitialisation, EndToEndOnATerrainThenFromTheFilesItLeft) {
  test::TempDir dir;
  write_terrain(dir / "basin.b");
  // Breach asked: the loop leaves the type at 0.
  put_file(
      dir / "basin.param",
      " Verbosity :\nCode Verbosity\t0\tx\n Preprocessing DEM :\ntype of DEM correction\t1\tx\n");
  RecordingConsole rec;
  ScopedConsole use(rec);

  auto first = std::make_unique<DRAINAGE_BASIN>();
  first->set_simul_names(dir.path(), "basin");
  first->init_drainage_basin();
  EXPECT_EQ(first->dem_correction_type, 0);
  EXPECT_FALSE(first->verbose);
  for (const char* suffix : {".param.default", ".nap", ".nap.tif", "corr.b", "corr.b.tif", "diff.b",
                             "diff.b.tif", ".cnv", ".cnv.tif", ".tmp_flux", ".tmp_cnv"}) {
    EXPECT_TRUE(std::filesystem::exists(dir / (std::string("basin") + suffix))) << suffix;
  }
  // The mask: the terrain's counts at 10 m, its outer frame inactive.
  QUOR_REAL_2D mask;
  mask.read_file_array(dir / "basin.nap");
  EXPECT_EQ(mask.nbx, 12);
  EXPECT_EQ(mask.nby, 10);
  EXPECT_EQ(mask.value(1, 5), 0.0f);
  EXPECT_EQ(mask.value(2, 2), 1.0f);
  ASSERT_EQ(first->node_count, 10 * 8);
  // The pit is filled to its spill: no node is below all its neighbours,
  // and the node holds what "corr.b" holds.
  QUOR_DOUBLE_2D corr;
  corr.read_file_array(dir / "basincorr.b");
  // Breached: (5, 5) lowered to (4, 5)'s 6.625, the pit raised to it, and
  // the flat they make sloped toward (4, 5) in micrometres.
  EXPECT_NEAR(corr.value(5, 5), 6.625, 1e-5);
  EXPECT_NEAR(corr.value(6, 5), 6.625, 1e-5);
  EXPECT_LT(corr.value(4, 5), corr.value(5, 5));
  EXPECT_LT(corr.value(5, 5), corr.value(6, 5));
  const NODE_2D_FD* pit = first->node_of_cell(6, 5);
  ASSERT_NE(pit, nullptr);
  EXPECT_EQ(pit->real_values()[0], corr.value(6, 5));
  EXPECT_EQ(first->default_parameters.count(), 4);
  EXPECT_EQ(first->parameters.count(), 2);
  EXPECT_EQ(file_bytes(dir / "basin.param.default"), kCatalogue);
  const std::vector<double> areas = node_values(*first, 4);
  const std::vector<double> elevations = node_values(*first, 0);

  // Neither correction nor flux: "corr.b" and the scratch files of the run
  // above give the same nodes.
  put_file(dir / "basin.param",
           " Preprocessing DEM :\nTodo DEM correction\t0\tx\n"
           " Preprocessing Flux :\nTodo compute flux\t0\tx\n");
  std::filesystem::remove(dir / "basindiff.b");
  auto second = std::make_unique<DRAINAGE_BASIN>();
  second->set_simul_names(dir.path(), "basin");
  second->init_drainage_basin();
  EXPECT_FALSE(std::filesystem::exists(dir / "basindiff.b"));
  EXPECT_EQ(node_values(*second, 0), elevations);
  EXPECT_EQ(node_values(*second, 4), areas);

  // An existing mask is used as it stands, with the terrain beside it.
  mask.value(4, 4) = 0.0f;
  mask.write_file_array(dir / "basin.nap");
  std::filesystem::remove(dir / "basin.param");
  auto third = std::make_unique<DRAINAGE_BASIN>();
  third->set_simul_names(dir.path(), "basin");
  third->init_drainage_basin();
  EXPECT_EQ(third->node_count, 10 * 8 - 1);
  EXPECT_EQ(third->node_of_cell(4, 4), nullptr);
}

// A terrain of 5 m cells: the grid takes 10 m cells, and the mask the
// counts of the terrain resampled to them, as "corr.b" has them.
TEST(DrainageInitialisation, MaskFromAFinerTerrainCoversItAtTheGridCellSize) {
  test::TempDir dir;
  write_terrain(dir / "basin.b", 5.0);
  RecordingConsole rec;
  ScopedConsole use(rec);
  DRAINAGE_BASIN grid;
  grid.set_simul_names(dir.path(), "basin");
  grid.init_drainage_basin();
  EXPECT_DOUBLE_EQ(grid.dx, 10.0);
  QUOR_REAL_2D mask;
  mask.read_file_array(dir / "basin.nap");
  EXPECT_EQ(mask.nbx, 6);
  EXPECT_EQ(mask.nby, 5);
  EXPECT_DOUBLE_EQ(mask.dx, 10.0);
  QUOR_DOUBLE_2D corr;
  corr.read_file_array(dir / "basincorr.b");
  EXPECT_EQ(corr.nbx, 6);
  EXPECT_EQ(corr.nby, 5);
  EXPECT_EQ(grid.node_count, 4 * 3);
}

// The nodes' elevations and drained areas of a grid set up from folder,
// with the parameters given and, when pairs is not empty, that pairs file.
struct GridRun {
  std::vector<double> elevations;
  std::vector<double> areas;
  std::unique_ptr<DRAINAGE_BASIN> grid;
};

GridRun set_up_from(const std::string& folder, const std::string& param,
                    const std::string& pairs = {}) {
  put_file(folder + "/basin.param", param);
  GridRun out;
  out.grid = std::make_unique<DRAINAGE_BASIN>();
  out.grid->set_simul_names(folder, "basin");
  if (!pairs.empty()) {
    put_file(folder + "/basin_pairs.txt", pairs);
    out.grid->forced_exchanges.file_name = folder + "/basin_pairs.txt";
  }
  out.grid->init_drainage_basin();
  out.elevations = node_values(*out.grid, 0);
  out.areas = node_values(*out.grid, 4);
  return out;
}

constexpr const char* kQuietParam = " Verbosity :\nCode Verbosity\t0\tx\n";

// A terrain given as ".flt" alone ("Import flt" 1) makes its mask and
// corrects to the nodes the same terrain as ".b" gives.
TEST(DrainageInitialisation, ATerrainImportedFromFltGivesTheNodesOfTheSameTerrainAsB) {
  RecordingConsole rec;
  ScopedConsole use(rec);
  test::TempDir b_dir("vorozo-drain-b-");
  test::TempDir flt_dir("vorozo-drain-flt-");
  write_terrain(b_dir / "basin.b");
  write_terrain(flt_dir / "basin.flt");
  ASSERT_TRUE(std::filesystem::exists(flt_dir / "basin.hdr"));
  const GridRun from_b = set_up_from(b_dir.path(), kQuietParam);
  const GridRun from_flt = set_up_from(
      flt_dir.path(), std::string(kQuietParam) + " Preprocessing DEM :\nImport flt\t1\tx\n");
  EXPECT_TRUE(from_flt.grid->import_flt);
  EXPECT_TRUE(std::filesystem::exists(flt_dir / "basin.nap"));
  EXPECT_FALSE(std::filesystem::exists(flt_dir / "basin.b"));
  ASSERT_EQ(from_flt.grid->node_count, from_b.grid->node_count);
  EXPECT_EQ(from_flt.elevations, from_b.elevations);
  EXPECT_EQ(from_flt.areas, from_b.areas);
}

// A pairs file forces a cell's flow into another (here uphill, across two
// cells): the upstream node drains into the downstream one, which then
// drains the upstream node's area on top of its own, by indices and by
// coordinates alike.
TEST(DrainageInitialisation, APairsFileForcesTheFlowOfACellIntoAnother) {
  RecordingConsole rec;
  ScopedConsole use(rec);
  const struct {
    const char* name;
    const char* pairs;
  } cases[] = {
      {"indices", "INDEX\n8 6 10 8\n"},
      // Cell (i, j) is centred on (1000 + (i - 0.5) 10, 2000 + (j - 0.5) 10).
      {"coordinates", "coordinates\n1075.0, 2055.0, 1095.0, 2075.0\n"},
  };
  test::TempDir plain_dir("vorozo-drain-plain-");
  write_terrain(plain_dir / "basin.b");
  const GridRun plain = set_up_from(plain_dir.path(), kQuietParam);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir("vorozo-drain-pairs-");
    write_terrain(dir / "basin.b");
    const GridRun forced = set_up_from(dir.path(), kQuietParam, c.pairs);
    ASSERT_EQ(forced.grid->forced_exchanges.count, 1);
    const auto* up = as_node_2d_fd_basin(forced.grid->node_of_cell(8, 6));
    const auto* down = as_node_2d_fd_basin(forced.grid->node_of_cell(10, 8));
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(up->downstream(), down);
    const auto area_of = [](const GridRun& s, const NODE_2D_FD* node) {
      for (std::int32_t k = 1; k <= s.grid->node_count; ++k) {
        if (s.grid->node(k) == node) return s.areas[static_cast<std::size_t>(k - 1)];
      }
      ADD_FAILURE() << "no such node";
      return 0.0;
    };
    const double up_area = area_of(forced, up);
    const double down_plain = area_of(plain, plain.grid->node_of_cell(10, 8));
    EXPECT_GT(up_area, 0.0);
    EXPECT_DOUBLE_EQ(area_of(forced, down), down_plain + up_area);
  }
}

}  // namespace
}  // namespace vorozo
