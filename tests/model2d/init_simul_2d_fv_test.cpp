// A simulation set up from the files of its folder: the mask, the bed, the
// initial state, the friction and the options, read in order and put on
// the mesh, so that a run from the files is the run built in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "mesh/nodes.hpp"
#include "model2d/model_2d_fv.hpp"
#include "model2d/support/model_support.hpp"
#include "model2d/support/scheme_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::SchemeRun;
using test::SchemeSettings;

// A real array file of nx x ny cells of dx x dy from the origin, value
// f(i, j) in cell (i, j).
void write_folder_array(const std::string& path, std::int32_t nx, std::int32_t ny, double dx,
                        double dy, const std::function<float(std::int32_t, std::int32_t)>& f) {
  HEADER_QUOR_GENERIC h;
  h.nbx = nx;
  h.nby = ny;
  h.dx = dx;
  h.dy = dy;
  QUOR_REAL_2D a;
  a.init_real_2d(h);
  for (std::int32_t j = 1; j <= ny; ++j)
    for (std::int32_t i = 1; i <= nx; ++i) a.value(i, j) = f(i, j);
  a.write_file_array(path);
}

// A simulation folder "sim" of nx x ny computed cells inside a ring of
// inactive ones; the cell functions take the computed cell (i, j) from 1.
struct SimulationFolder {
  test::TempDir dir;
  std::int32_t nx;
  std::int32_t ny;
  double dx;
  double dy;

  SimulationFolder(std::int32_t cells_x, std::int32_t cells_y, double size_x, double size_y)
      : nx(cells_x), ny(cells_y), dx(size_x), dy(size_y) {}

  std::string stem() const { return dir / "sim"; }
  void mask() const {
    write_folder_array(stem() + ".nap", nx + 2, ny + 2, dx, dy,
                       [&](std::int32_t i, std::int32_t j) {
                         return i > 1 && j > 1 && i < nx + 2 && j < ny + 2 ? 1.0F : 0.0F;
                       });
  }
  // An input on the mesh's grid, the ring holding -1 (never a node's).
  void input(const std::string& extension,
             const std::function<float(std::int32_t, std::int32_t)>& f) const {
    write_folder_array(
        stem() + extension, nx + 2, ny + 2, dx, dy, [&](std::int32_t i, std::int32_t j) {
          return i > 1 && j > 1 && i < nx + 2 && j < ny + 2 ? f(i - 1, j - 1) : -1.0F;
        });
  }
  // The options of `from` as its option template writes them, as the
  // simulation's option file.
  void options(MODEL_2D_FV& from) const {
    from.simulation_stem = dir / "options";
    DYNAMIC_LIST_OF_GROUP set;
    from.parameters_catalogue_2d_fv(set);
    std::filesystem::rename(dir / "options.param.default", stem() + ".param");
  }
  // The default options, changed by `change`, as the option file.
  void default_options(const std::function<void(MODEL_2D_FV&)>& change = {}) const {
    MODEL_2D_FV defaults;
    defaults.simulation_stem = dir / "defaults";
    defaults.default_parameters_2d_fv();
    if (change) change(defaults);
    options(defaults);
  }
  // A kind-20 model set up from the folder.
  std::unique_ptr<MODEL_2D_FV> set_up() const {
    auto model = std::make_unique<MODEL_2D_FV>();
    model->model_kind = 20;
    model->step_threads = 1;
    model->set_simul_names(dir.path(), "sim");
    model->first_state_done = true;
    model->init_simul();
    return model;
  }
};

// The start level of computed cell (i, j) of a model on a ringed grid.
NODE_2D_FV& folder_cell(MODEL_2D_FV& model, std::int32_t i, std::int32_t j) {
  return *model.all_nodes[static_cast<std::size_t>(model.node_at_ij_2d_fv(i + 1, j + 1) - 1)];
}

// Runs the model as the scheme's runs do: the first state, then n steps.
std::vector<double> run_folder_steps(MODEL_2D_FV& model, std::int32_t n) {
  model.initialise_firststep_mesh_gen();
  model.end_time = 1e30;
  for (std::int32_t k = 0; k < n; ++k) {
    model.compute_dt();
    model.iterate_onlyone_step_2d_fv();
    model.current_time += model.dt;
    ++model.iteration;
  }
  std::vector<double> s;
  for (const UNKNOWNS_NODE& u : model.node_unknowns()) {
    s.push_back(u.next_value);
    s.push_back(u.previous_value);
    s.push_back(u.estimation);
  }
  return s;
}

// On multiples of 2^-12: a 4-byte real holds them exactly.
double on_multiple_of_4096(double v) {
  return std::round(v * 4096.0) / 4096.0;
}

// A bump, a rough patch and an emerged block under a still level of 1 m.
double folder_lake_bed(double x, double y) {
  const double bump = 1.3 * std::exp(-((x - 12.0) * (x - 12.0) + (y - 8.0) * (y - 8.0)) / 10.0);
  const double rough = 0.2 * std::sin(1.7 * x) * std::cos(2.3 * y);
  const double block = x > 20.0 && x < 25.0 && y > 3.0 && y < 7.0 ? 2.0 : 0.0;
  return on_multiple_of_4096(bump + rough + block);
}

// The same run built in memory and set up from the files its state and
// options were written to: bit for bit the same states after the steps.
TEST(InitSimul2DFV, RunsFromFilesEqualTheRunsBuiltInMemoryBitForBit) {
  struct Case {
    const char* name;
    std::int32_t nx, ny;
    double size;
    std::int8_t choice, reconstruction;
    std::function<double(double, double)> bed;
    std::function<double(double, double)> depth;
    double friction;  // 0: no ".nbin"
    std::int32_t steps;
  };
  const std::vector<Case> cases = {
      {"lake at rest, central-upwind, linear", 30, 16, 1.0, 4, 2, folder_lake_bed,
       [](double x, double y) { return std::max(0.0, 1.0 - folder_lake_bed(x, y)); }, 0.03125, 200},
      {"lake at rest, central, constant", 30, 16, 1.0, 1, 1, folder_lake_bed,
       [](double x, double y) { return std::max(0.0, 1.0 - folder_lake_bed(x, y)); }, 0.0, 200},
      {"Stoker, central-upwind, linear", 200, 3, 5.0, 4, 2, [](double, double) { return 0.0; },
       [](double x, double) { return x < 500.0 ? 10.0 : 1.0; }, 0.0, 150},
      {"Stoker with friction, central, linear", 200, 3, 5.0, 1, 2,
       [](double, double) { return 0.0; }, [](double x, double) { return x < 500.0 ? 10.0 : 1.0; },
       0.03125, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeSettings s;
    s.choice = c.choice;
    s.reconstruction = c.reconstruction;
    SchemeRun memory(c.nx, c.ny, c.size, c.size, s);
    memory.set_all([&](double x, double y, double& z, double& h) {
      z = c.bed(x, y);
      h = c.depth(x, y);
    });
    memory.set_friction(c.friction);

    SimulationFolder folder(c.nx, c.ny, c.size, c.size);
    folder.mask();
    const auto at = [&](const std::function<double(double, double)>& f) {
      return [&, f](std::int32_t i, std::int32_t j) {
        return static_cast<float>(f(memory.x(i), memory.y(j)));
      };
    };
    folder.input(".top", at(c.bed));
    folder.input(".hbin", at(c.depth));
    if (c.friction != 0.0) {
      folder.input(".nbin", [&](std::int32_t, std::int32_t) { return float(c.friction); });
    }
    folder.options(memory.model);
    const std::unique_ptr<MODEL_2D_FV> files = folder.set_up();
    EXPECT_FALSE(files->first_state_done);
    ASSERT_EQ(files->computed_nodes.count, c.nx * c.ny);

    const std::vector<double> expected = run_folder_steps(memory.model, c.steps);
    const std::vector<double> got = run_folder_steps(*files, c.steps);
    EXPECT_TRUE(test::same_bits(got, expected));
    EXPECT_EQ(files->current_time, memory.model.current_time);
    if (c.bed(1.0, 1.0) != 0.0) {
      // Still water stays still.
      double worst = 0.0;
      for (std::int32_t j = 1; j <= c.ny; ++j) {
        for (std::int32_t i = 1; i <= c.nx; ++i) {
          const auto u = folder_cell(*files, i, j).unknowns();
          if (u[1].previous_value == 0.0) continue;
          worst = std::max({worst, std::abs(u[0].previous_value + u[1].previous_value - 1.0),
                            std::abs(u[2].previous_value), std::abs(u[3].previous_value)});
        }
      }
      EXPECT_LE(worst, 1e-12);
    }
  }
}

// Each input lands where it belongs, an absent optional one leaves zeros,
// and the lists are filled: the step runs from there.
TEST(InitSimul2DFV, InputsLandOnTheirValuesAndAbsentOnesLeaveZeros) {
  struct Case {
    const char* name;
    std::vector<const char*> optional;
  };
  const std::vector<Case> cases = {
      {"the bed alone", {}},
      {"the bed and the depth", {".hbin"}},
      {"the discharges without the depth", {".qxbin", ".qybin"}},
      {"every input", {".hbin", ".qxbin", ".qybin", ".nbin"}},
  };
  // Distinct values per input and cell, exact in 4 bytes.
  const auto value = [](int input, std::int32_t i, std::int32_t j) {
    return static_cast<float>(input + 0.25 * i + 0.0625 * j);
  };
  const std::vector<const char*> extensions = {".top", ".hbin", ".qxbin", ".qybin", ".nbin"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulationFolder folder(4, 3, 2.0, 1.0);
    folder.mask();
    std::vector<bool> given(extensions.size(), false);
    given[0] = true;
    for (const char* e : c.optional) {
      for (std::size_t k = 0; k < extensions.size(); ++k)
        if (std::string(extensions[k]) == e) given[k] = true;
    }
    for (std::size_t k = 0; k < extensions.size(); ++k) {
      if (!given[k]) continue;
      folder.input(extensions[k], [&, k](std::int32_t i, std::int32_t j) {
        return value(static_cast<int>(k), i, j);
      });
    }
    folder.default_options();
    const std::unique_ptr<MODEL_2D_FV> model = folder.set_up();
    ASSERT_EQ(model->all_nodes.size(), 12U);
    EXPECT_EQ(model->computed_nodes.count, 12);
    EXPECT_GT(model->counted_borders.count, 0);
    EXPECT_FALSE(model->first_state_done);
    EXPECT_TRUE(std::filesystem::exists(folder.stem() + ".mnap"));
    EXPECT_TRUE(std::filesystem::exists(folder.stem() + ".log"));
    for (std::int32_t j = 1; j <= 3; ++j) {
      for (std::int32_t i = 1; i <= 4; ++i) {
        NODE_2D_FV& node = folder_cell(*model, i, j);
        const auto u = node.unknowns();
        for (std::size_t k = 0; k < 4; ++k) {
          EXPECT_EQ(u[k].previous_value, given[k] ? value(static_cast<int>(k), i, j) : 0.0)
              << extensions[k] << " at " << i << ", " << j;
        }
        EXPECT_EQ(node.auxiliary_values()[0], given[4] ? value(4, i, j) : 0.0)
            << ".nbin at " << i << ", " << j;
      }
    }
    model->initialise_firststep_mesh_gen();
    model->compute_dt();
    model->iterate_onlyone_step_2d_fv();
    EXPECT_TRUE(std::isfinite(folder_cell(*model, 2, 2).unknowns()[1].previous_value));
  }
}

// A bed twice as fine as the mesh goes through the aggregation the option
// file names: four fine cells under each cell.
TEST(InitSimul2DFV, AFinerBedTakesTheAggregationTheOptionsName) {
  struct Case {
    const char* name;
    std::int32_t method;
    std::int32_t filter;
    std::function<double(const std::array<float, 4>&)> expected;
  };
  const std::vector<Case> cases = {
      {"filter, mean", 3, 1,
       [](const std::array<float, 4>& f) {
         return (static_cast<double>(f[0]) + f[1] + f[2] + f[3]) / 4.0;
       }},
      {"filter, minimum", 3, 3,
       [](const std::array<float, 4>& f) {
         return std::min({f[0], f[1], f[2], f[3]});
       }},
      {"filter, maximum", 3, 4,
       [](const std::array<float, 4>& f) {
         return std::max({f[0], f[1], f[2], f[3]});
       }},
      {"no aggregation", 0, 1, [](const std::array<float, 4>&) { return 0.0; }},
  };
  // Fine cell (a, b) of the whole grid, ring included.
  const auto fine = [](std::int32_t a, std::int32_t b) {
    return static_cast<float>(0.5 * a + 0.125 * b + (a % 2 == 0 ? 1.0 : 0.0));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulationFolder folder(4, 3, 2.0, 2.0);
    folder.mask();
    write_folder_array(folder.stem() + ".top", 12, 10, 1.0, 1.0, fine);
    folder.default_options([&](MODEL_2D_FV& m) {
      m.aggregation_method = c.method;
      m.aggregation_filter = c.filter;
    });
    const std::unique_ptr<MODEL_2D_FV> model = folder.set_up();
    EXPECT_EQ(model->aggregation_method, c.method);
    for (std::int32_t j = 1; j <= 3; ++j) {
      for (std::int32_t i = 1; i <= 4; ++i) {
        // Computed cell (i, j) is grid cell (i + 1, j + 1): fine cells 2i+1, 2i+2.
        const std::array<float, 4> under = {fine(2 * i + 1, 2 * j + 1), fine(2 * i + 2, 2 * j + 1),
                                            fine(2 * i + 1, 2 * j + 2), fine(2 * i + 2, 2 * j + 2)};
        EXPECT_DOUBLE_EQ(folder_cell(*model, i, j).unknowns()[0].previous_value, c.expected(under))
            << i << ", " << j;
      }
    }
  }
}

// A missing mask or bed, or a bed without its header, is the library's
// error naming the file; nothing waits for an answer.
TEST(InitSimul2DFV, AMissingMaskOrBedIsAnErrorNamingIt) {
  struct Case {
    const char* name;
    bool mask;
    bool bed;
    bool bed_header;
    std::string missing;  // the file named, after the stem
  };
  const std::vector<Case> cases = {
      {"no mask", false, true, true, ".nap"},
      {"no bed", true, false, false, ".top"},
      {"a bed without its header", true, true, false, ".top.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulationFolder folder(4, 3, 1.0, 1.0);
    if (c.mask) folder.mask();
    if (c.bed) folder.input(".top", [](std::int32_t, std::int32_t) { return 1.0F; });
    if (!c.bed_header) std::filesystem::remove(folder.stem() + ".top.txt");
    folder.default_options();
    try {
      folder.set_up();
      ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
      EXPECT_EQ(e.file(), folder.stem() + c.missing) << e.what();
    }
  }
}

// A mask that activates no cell would make a run of nothing that reports
// success: the set-up refuses it, naming the mask.
TEST(InitSimul2DFV, AMaskWithoutAnActiveCellIsRefusedNamingIt) {
  struct Case {
    const char* name;
    std::function<float(std::int32_t, std::int32_t)> value;
  };
  // 1.0 written big-endian reads as a value that is no cell's code.
  float swapped = 0.0F;
  {
    const float one = 1.0F;
    unsigned char b[4];
    std::memcpy(b, &one, 4);
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
    std::memcpy(&swapped, b, 4);
  }
  const Case cases[] = {
      {"all zeros", [](std::int32_t, std::int32_t) { return 0.0F; }},
      {"written big-endian",
       [&](std::int32_t i, std::int32_t j) { return i > 1 && j > 1 ? swapped : 0.0F; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulationFolder folder(4, 3, 1.0, 1.0);
    write_folder_array(folder.stem() + ".nap", 6, 5, 1.0, 1.0, c.value);
    folder.input(".top", [](std::int32_t, std::int32_t) { return 1.0F; });
    folder.default_options();
    try {
      folder.set_up();
      ADD_FAILURE() << "no error";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), folder.stem() + ".nap") << e.what();
      EXPECT_NE(std::string(e.what()).find("activates no cell"), std::string::npos) << e.what();
    }
  }
}

// A bed, a depth, a discharge or a friction coefficient that is not a
// finite number would reach the first step: refused with the input's file,
// while such values outside the computed cells stay unread.
TEST(InitSimul2DFV, InputsThatAreNotFiniteOnAComputedCellAreRefusedNamingTheFile) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* extension;
    float value;
    const char* says;
  };
  const Case cases[] = {
      {".top", nan, "not a finite number: nan"},
      {".hbin", inf, "not a finite number: inf"},
      {".qxbin", -inf, "not a finite number: -inf"},
      {".nbin", nan, "not a finite number: nan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    SimulationFolder folder(4, 3, 1.0, 1.0);
    folder.mask();
    folder.input(".top", [](std::int32_t, std::int32_t) { return 1.0F; });
    folder.input(c.extension,
                 [&](std::int32_t i, std::int32_t j) { return i == 3 && j == 2 ? c.value : 0.5F; });
    folder.default_options();
    try {
      folder.set_up();
      ADD_FAILURE() << "no error";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), folder.stem() + c.extension) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  // NaN on the ring of inactive cells is no computed cell's.
  SimulationFolder folder(4, 3, 1.0, 1.0);
  folder.mask();
  write_folder_array(folder.stem() + ".top", 6, 5, 1.0, 1.0, [&](std::int32_t i, std::int32_t j) {
    return i > 1 && j > 1 && i < 6 && j < 5 ? 1.0F : nan;
  });
  folder.default_options();
  EXPECT_NO_THROW(folder.set_up());
}

// A bed on the mesh's grid that leaves computed cells outside it (offset by
// whole cells) would give them a bed of 0: refused, naming the file.
TEST(InitSimul2DFV, ABedThatLeavesComputedCellsUncoveredIsRefusedNamingIt) {
  SimulationFolder folder(4, 3, 1.0, 1.0);
  folder.mask();
  {
    HEADER_QUOR_GENERIC h;
    h.nbx = 6;
    h.nby = 5;
    h.dx = 1.0;
    h.dy = 1.0;
    h.origx = 2.0;  // two cells to the right: the first computed column is bare
    QUOR_REAL_2D a;
    a.init_real_2d(h);
    for (float& v : a.values) v = 1.0F;
    a.write_file_array(folder.stem() + ".top");
  }
  folder.default_options();
  try {
    folder.set_up();
    ADD_FAILURE() << "no error";
  } catch (const FileContentError& e) {
    EXPECT_EQ(e.file(), folder.stem() + ".top") << e.what();
    EXPECT_NE(std::string(e.what()).find("gives no bed to cell (2, "), std::string::npos)
        << e.what();
  }
}

// Stem ".fil" and ".inf" together give the zones, each feeding the first
// source term of its cells; either alone gives none.
TEST(InitSimul2DFV, InfiltrationZonesNeedTheTableAndTheZoneArray) {
  for (const int files : {0, 1, 2, 3}) {
    SCOPED_TRACE(files);
    SimulationFolder folder(4, 3, 1.0, 1.0);
    folder.mask();
    folder.input(".top", [](std::int32_t, std::int32_t) { return 0.0F; });
    folder.default_options();
    if ((files & 1) != 0) test::write_file(folder.stem() + ".fil", "2\n0 1.0 2.0\n100 1.0 2.0\n");
    // Zone 1 the left half, 2 the right half.
    if ((files & 2) != 0)
      folder.input(".inf", [](std::int32_t i, std::int32_t) { return i <= 2 ? 1.0F : 2.0F; });
    const std::unique_ptr<MODEL_2D_FV> model = folder.set_up();
    if (files != 3) {
      EXPECT_EQ(model->infiltration_zones, nullptr);
      continue;
    }
    ASSERT_NE(model->infiltration_zones, nullptr);
    ASSERT_EQ(model->infiltration_zones->nb_zones, 2);
    for (std::int32_t z = 1; z <= 2; ++z) {
      const INFILTRATION_ZONE& zone = *model->get_infiltration_zone(z);
      EXPECT_EQ(zone.nb_cells, 6);
      for (double* p : zone.cells) {
        bool first_term = false;
        for (std::int32_t j = 1; j <= 3; ++j)
          for (std::int32_t i = 1; i <= 4; ++i)
            first_term =
                first_term || (p == &folder_cell(*model, i, j).source()[0] && (i <= 2) == (z == 1));
        EXPECT_TRUE(first_term) << "zone " << z;
      }
    }
    EXPECT_EQ(test::read_file(folder.stem() + ".log").find(">>>> stop"), std::string::npos);
  }
}

// ---- The cut-cell sequence ----------------------------------------------------------

// A cut-cell folder: the 4 x 3 cells of 2 m of a 6 x 5 grid, its bed twice
// as fine (1 m), 0 with obstacles of 0.75 (above the threshold 0.5, so the
// cut-cell array leaves them out). Grid cell (3, 3) keeps one free fine cell
// of four: 1 m2 of 4, under the minimum porosity 0.3, a small cut cell;
// the grid cell of fine cell `cut` keeps three, a cut cell open 3 m2. The
// depth, on the grid, puts the level at 1 over the aggregated (mean) bed.
struct CutCellFolder : SimulationFolder {
  std::array<std::int32_t, 2> cut;
  bool walled;  // the four cells around the small one wholly blocked

  bool blocked(std::int32_t a, std::int32_t b) const {
    const bool small = a >= 5 && a <= 6 && b >= 5 && b <= 6 && !(a == 6 && b == 6);
    const auto in = [&](std::int32_t i, std::int32_t j) {
      return (a + 1) / 2 == i && (b + 1) / 2 == j;
    };
    const bool wall = walled && (in(2, 3) || in(4, 3) || in(3, 2) || in(3, 4));
    return small || wall || (a == cut[0] && b == cut[1]);
  }
  // The mean bed of grid cell (i, j), ring included.
  double mean_bed(std::int32_t i, std::int32_t j) const {
    double n = 0.0;
    for (std::int32_t b = 2 * j - 1; b <= 2 * j; ++b)
      for (std::int32_t a = 2 * i - 1; a <= 2 * i; ++a) n += blocked(a, b) ? 1.0 : 0.0;
    return 0.75 * n / 4.0;
  }

  CutCellFolder(std::array<std::int32_t, 2> cut_fine_cell, bool walled_in)
      : SimulationFolder(4, 3, 2.0, 2.0), cut(cut_fine_cell), walled(walled_in) {
    mask();
    write_folder_array(stem() + ".top", 12, 10, 1.0, 1.0, [&](std::int32_t a, std::int32_t b) {
      return blocked(a, b) ? 0.75F : 0.0F;
    });
    input(".hbin", [&](std::int32_t i, std::int32_t j) {
      return static_cast<float>(1.0 - mean_bed(i + 1, j + 1));
    });
  }
  void cut_cell_options(std::int32_t merge, bool roof_rain) const {
    default_options([&](MODEL_2D_FV& m) {
      m.cutcell_node_method = 2;
      m.cutcell_border_method = 0;
      m.aggregation_threshold_1 = 0.5;
      m.minimum_porosity = 0.3;
      m.cutcell_merge = merge;
      m.roof_rain = roof_rain;
      m.aggregation_method = 3;
      m.aggregation_filter = 1;
    });
  }
  // Polygons of cells to lock, in the grid's frame.
  void locked_cells(double x0, double y0, double x1, double y1) const {
    auto v = std::make_shared<VECTOR>();
    for (const auto& [x, y] :
         std::vector<std::pair<double, double>>{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
      v->add_vertex_xyz_vector(x, y);
    v->close_vector();
    auto zone = std::make_shared<ZONE>();
    zone->vectors.add_to_list_of_vector(v);
    ZONES zones;
    zones.zones.add_to_list_of_zone(zone);
    zones.write_zones(dir / "lockedcells.vec");
  }
};

// What the cut-cell sequence leaves, by its effects: the merge of the small
// cell (its area on the neighbours chosen for it, shared on a tie), the
// roof areas only with roof rain, the locking only with "lockedcells.vec",
// and a lake at rest still exact around the merged cell.
TEST(InitSimul2DFV, TheCutCellSequenceByItsEffects) {
  struct Case {
    const char* name;
    std::int32_t merge;
    bool roof_rain;
    bool locked_file;
    std::array<std::int32_t, 2> cut;  // the fine cell making the 3 m2 cut cell
    std::array<bool, 4> chosen;       // the small cell's neighbours: left, right, bottom, top
    bool walled = false;              // no neighbour to merge with
  };
  // Two sides as open, towards cells as open: a tie. With the cut cell
  // below, the smaller neighbour alone.
  const std::array<bool, 4> tie = {true, false, true, false};
  const std::array<bool, 4> below = {false, false, true, false};
  const std::vector<Case> cases = {
      {"merging on, a tie", 1, false, false, {7, 3}, tie},
      {"merging on, the smaller neighbour", 1, false, false, {5, 3}, below},
      {"merging off", 0, false, false, {7, 3}, tie},
      {"roof rain, merging on", 1, true, false, {7, 3}, tie},
      {"locked cells", 1, false, true, {7, 3}, tie},
      {"merging on, no neighbour to merge with", 1, false, false, {9, 5}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CutCellFolder folder(c.cut, c.walled);
    folder.cut_cell_options(c.merge, c.roof_rain);
    // Grid cell (5, 2), the lower right computed cell.
    if (c.locked_file) folder.locked_cells(8.2, 2.2, 9.8, 3.8);
    RecordingConsole recording;
    const ScopedConsole scope(recording);
    const std::unique_ptr<MODEL_2D_FV> model = folder.set_up();
    const std::string said = recording.transcript();
    ASSERT_TRUE(model->cutcell_in_use);

    NODE_2D_FV& small = folder_cell(*model, 2, 2);
    NODE_2D_FV& cut = folder_cell(*model, (c.cut[0] + 1) / 2 - 1, (c.cut[1] + 1) / 2 - 1);
    EXPECT_TRUE(small.cut_cell);
    EXPECT_FALSE(small.active);
    EXPECT_TRUE(cut.cut_cell);
    EXPECT_TRUE(cut.active);
    // The merge's choice, made before the neighbours took any area.
    const std::array<std::array<std::int32_t, 2>, 4> sides = {{{1, 2}, {3, 2}, {2, 1}, {2, 3}}};
    const auto chosen = std::count(c.chosen.begin(), c.chosen.end(), true);
    // The area each cell around had before the merge, and has after it.
    const auto expect_area = [&](const NODE_2D_FV& n, bool takes, const std::string& what) {
      const double own = n.cut_cell ? 3.0 : 4.0;
      EXPECT_EQ(n.open_area, takes ? own + 1.0 / static_cast<double>(chosen) : own) << what;
    };
    const std::string log = test::read_file(folder.stem() + ".log");
    EXPECT_EQ(log.find("no neighbour to merge with: cell 3 3") != std::string::npos, c.walled);
    if (c.walled) {
      // The cell keeps its area; the walls have none.
      EXPECT_FALSE(small.merged);
      EXPECT_EQ(small.open_area, 1.0);
      for (const auto& [i, j] : sides) EXPECT_EQ(folder_cell(*model, i, j).open_area, 0.0);
    } else if (c.merge != 0) {
      ASSERT_EQ(model->small_cut_cell_nodes.count, 1);
      EXPECT_TRUE(small.merged);
      EXPECT_EQ(small.open_area, 0.0);
      for (std::size_t d = 0; d < 4; ++d) {
        expect_area(folder_cell(*model, sides[d][0], sides[d][1]), c.chosen[d],
                    "side " + std::to_string(d));
      }
    } else {
      EXPECT_EQ(model->small_cut_cell_nodes.count, 0);
      EXPECT_FALSE(small.merged);
      EXPECT_EQ(small.open_area, 1.0);
      for (const auto& [i, j] : sides) expect_area(folder_cell(*model, i, j), false, "around");
    }
    if (&cut != &folder_cell(*model, 2, 1)) expect_area(cut, false, "the cut cell");
    std::int32_t inactive = 0;
    for (const NODE_2D_FV* n : model->all_nodes) inactive += n->active ? 0 : 1;
    EXPECT_EQ(inactive, c.walled ? 5 : 1);
    // The roof areas are asked for only with roof rain: without
    // "cutcell.vec" they say so, and no cell gets any.
    EXPECT_EQ(said.find("Absence de cutcell.vec") != std::string::npos, c.roof_rain);
    for (const NODE_2D_FV* n : model->all_nodes) EXPECT_EQ(n->roof_area(), 0.0);
    // Locking only from the file, and only then its lines.
    std::int32_t locked = 0;
    for (const NODE_2D_FV* n : model->all_nodes) locked += n->locked ? 1 : 0;
    EXPECT_EQ(locked, c.locked_file ? 1 : 0);
    EXPECT_EQ(said.find("locked nodes") != std::string::npos, c.locked_file);
    if (c.locked_file) {
      EXPECT_TRUE(folder_cell(*model, 4, 1).locked);
    }
    EXPECT_EQ(model->computed_nodes.count, 12 - inactive - locked);
    EXPECT_TRUE(std::filesystem::exists(folder.stem() + ".infc"));
    EXPECT_FALSE(model->first_state_done);
    // The lake at rest: every computed cell at level 1, still.
    for (const NODE_2D_FV* n : model->computed_nodes.in_use()) {
      const auto u = n->unknowns();
      EXPECT_EQ(u[0].previous_value, folder.mean_bed(n->index_i, n->index_j));
      EXPECT_EQ(u[0].previous_value + u[1].previous_value, 1.0);
      EXPECT_EQ(u[2].previous_value, 0.0);
      EXPECT_EQ(u[3].previous_value, 0.0);
    }
  }
}

}  // namespace
}  // namespace vorozo
