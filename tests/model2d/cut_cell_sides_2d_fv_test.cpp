// Sides in pieces in the step: a cell made of two cells of a column (the
// upper one taken into the lower one, as a merge of cut cells takes a small
// cell into its neighbour) has left and right sides of two member borders,
// each to a neighbour of its own. The same mesh with the next column's two
// cells taken together too has a side of two members to one neighbour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"
#include "model2d/model_2d_fv.hpp"
#include "model2d/scheme_2d_fv.hpp"
#include "model2d/side_faces_2d_fv.hpp"
#include "model2d/support/cut_mesh_support.hpp"
#include "model2d/support/scheme_support.hpp"

namespace vorozo::cut_side_tests {
namespace {

using test::SchemeRun;
using test::SchemeSettings;

constexpr std::int32_t kNx = 8;
constexpr std::int32_t kNy = 6;
// The cell that takes the one above it in; its right neighbours are
// (kI + 1, kJ) and (kI + 1, kJ + 1).
constexpr std::int32_t kI = 3;
constexpr std::int32_t kJ = 3;

// A border relinked with `from` replaced by `to`: a boundary border keeps
// its one node on its inner side.
void relink(BORDER_FV_2D& border, NODE_2D_FV& from, NODE_2D_FV& to) {
  NODE_2D_FV* first = border.left_node() == &from ? &to : border.left_node();
  NODE_2D_FV* second = border.right_node() == &from ? &to : border.right_node();
  if (border.left_node() == border.right_node()) {
    if (border.inner_node == 2) {
      first = nullptr;
    } else {
      second = nullptr;
    }
  }
  border.link_nodes_border_fv_2d(first, second);
  border.allocate_states_border_2d_fv(true, true);
}

// Cell (i, j + 1) taken into cell (i, j): locked out of the computation,
// its area added to (i, j)'s, its left, right and top borders relinked to
// (i, j), whose left and right sides become sides in pieces holding their
// own border and the taken cell's. Cut-cell node (i, j), as the mesher
// lists a cell whose area is not the full one.
void take_cell_above(SchemeRun& run, std::int32_t i, std::int32_t j) {
  NODE_2D_FV& kept = run.cell(i, j);
  NODE_2D_FV& taken = run.cell(i, j + 1);
  taken.locked = true;
  kept.open_area += taken.open_area;
  for (const int side : {0, 1}) {
    BORDER_FV_2D* own = kept.side_border(side + 1);
    std::vector<BORDER_FV_2D*> faces;
    for_each_side_face_2d_fv(taken, side, [&](BORDER_FV_2D& f) { faces.push_back(&f); });
    for (BORDER_FV_2D* f : faces) relink(*f, taken, kept);
    MULTIPLE_BORDER_2D_FV* pieces = as_multiple_border(own);
    if (pieces == nullptr) pieces = &run.model.wrap_border_2d_fv(*own);
    for (BORDER_FV_2D* f : faces) {
      const auto members = pieces->member_borders.in_use();
      if (std::find(members.begin(), members.end(), f) == members.end()) {
        pieces->add_border_multiple_border_2d_fv(*f);
      }
    }
  }
  relink(*taken.up_border(), taken, kept);
  run.model.cut_cell_nodes.add_node_to_list_2d_fv(&kept);
}

// kWithWalls: also the corner cell (1, 1) taking (1, 2) in, a left side of
// two walls.
enum class Pieces { kNone, kTwoNeighbours, kOneNeighbour, kWithWalls };

// The rectangle with its pieces; lists filled, cut nodes prepared.
std::unique_ptr<SchemeRun> mesh(Pieces pieces, const SchemeSettings& s = {}) {
  auto run = std::make_unique<SchemeRun>(kNx, kNy, 1.0, 1.0, s);
  if (pieces != Pieces::kNone) take_cell_above(*run, kI, kJ);
  if (pieces == Pieces::kOneNeighbour) take_cell_above(*run, kI + 1, kJ);
  if (pieces == Pieces::kWithWalls) take_cell_above(*run, 1, 1);
  run->model.prepare_cut_nodes_2d_fv();
  run->model.fill_lists_2d_fv();
  return run;
}

// The state of every cell from bed(x, y) and level(x, y); a cell with its
// bed above the level is dry.
void fill(SchemeRun& run, double (*bed)(double, double), double (*level)(double, double)) {
  for (std::int32_t j = 1; j <= kNy; ++j) {
    for (std::int32_t i = 1; i <= kNx; ++i) {
      const double z = bed(run.x(i), run.y(j));
      run.set(i, j, z, std::max(0.0, level(run.x(i), run.y(j)) - z));
    }
  }
}

double computed_volume(const MODEL_2D_FV& m) {
  double v = 0.0;
  for (const NODE_2D_FV* n : m.computed_nodes.in_use()) {
    v += n->open_area * n->unknowns()[1].previous_value;
  }
  return v;
}

double bumpy_bed(double x, double y) {
  return 0.08 * x + 0.3 * std::sin(0.9 * x) * std::cos(0.7 * y);
}
// Cell (kI + 1, kJ + 1), the second neighbour across the split side,
// stands out of the water.
double bed_with_rock(double x, double y) {
  return std::floor(x) == kI && std::floor(y) == kJ ? 1.5 : bumpy_bed(x, y);
}
double level_one(double, double) {
  return 1.0;
}
double sloshing(double x, double y) {
  return 1.0 + 0.3 * std::exp(-((x - 2.0) * (x - 2.0) + (y - 4.5) * (y - 4.5)));
}
double flat(double, double) {
  return 0.0;
}

TEST(CutCellSides2DFV, TheMeshHasASideOfTwoMembersToTwoNeighbours) {
  const std::unique_ptr<SchemeRun> run = mesh(Pieces::kTwoNeighbours);
  NODE_2D_FV& a = run->cell(kI, kJ);
  const MULTIPLE_BORDER_2D_FV* right = as_multiple_border(a.right_border());
  ASSERT_NE(right, nullptr);
  ASSERT_EQ(right->member_borders.count, 2);
  EXPECT_EQ(right->member_borders(1)->right_node(), &run->cell(kI + 1, kJ));
  EXPECT_EQ(right->member_borders(2)->right_node(), &run->cell(kI + 1, kJ + 1));
  // Each neighbour sees the member that is its own.
  EXPECT_EQ(side_face_2d_fv(run->cell(kI + 1, kJ), 0), right->member_borders(1));
  EXPECT_EQ(side_face_2d_fv(run->cell(kI + 1, kJ + 1), 0), right->member_borders(2));
  EXPECT_FALSE(run->cell(kI, kJ + 1).counted);
  EXPECT_EQ(a.largest_multiple_length(), 2.0);
  // The corner cell's left side: two walls, both its own.
  const std::unique_ptr<SchemeRun> walls = mesh(Pieces::kWithWalls);
  std::vector<const BORDER_FV_2D*> faces;
  for_each_side_face_2d_fv(walls->cell(1, 1), 0,
                           [&](const BORDER_FV_2D& f) { faces.push_back(&f); });
  ASSERT_EQ(faces.size(), 2U);
  for (const BORDER_FV_2D* f : faces) EXPECT_EQ(f->left_node(), f->right_node());
}

TEST(CutCellSides2DFV, ALakeAtRestStaysAtRest) {
  struct Case {
    const char* name;
    Pieces pieces;
    std::int8_t reconstruction;
    double tolerance;
    bool objects;
  };
  const std::int32_t steps = test::sanitized_build ? 100 : 1000;
  for (const Case& c :
       {Case{"two neighbours, linear", Pieces::kTwoNeighbours, 2, 0.0, false},
        Case{"two neighbours, linear, K > 0", Pieces::kTwoNeighbours, 2, 1.0, false},
        Case{"two neighbours, constant", Pieces::kTwoNeighbours, 1, 0.0, false},
        Case{"two neighbours, object sweeps", Pieces::kTwoNeighbours, 2, 0.0, true},
        Case{"one neighbour, linear", Pieces::kOneNeighbour, 2, 0.0, false},
        Case{"walls, linear", Pieces::kWithWalls, 2, 0.0, false},
        Case{"walls, object sweeps", Pieces::kWithWalls, 1, 0.0, true}}) {
    SCOPED_TRACE(c.name);
    SchemeSettings s;
    s.reconstruction = c.reconstruction;
    s.tolerance = c.tolerance;
    const std::unique_ptr<SchemeRun> run = mesh(c.pieces, s);
    run->model.object_sweeps = c.objects;
    fill(*run, bed_with_rock, level_one);
    run->start();
    run->steps(steps);
    double eta_error = 0.0;
    double q_largest = 0.0;
    for (const NODE_2D_FV* n : run->model.computed_nodes.in_use()) {
      const auto u = n->unknowns();
      const double h0 = std::max(0.0, 1.0 - u[0].previous_value);
      eta_error = std::max(eta_error, std::abs(u[1].previous_value - h0));
      q_largest =
          std::max({q_largest, std::abs(u[2].previous_value), std::abs(u[3].previous_value)});
    }
    EXPECT_LE(eta_error, 1e-12);
    EXPECT_LE(q_largest, 1e-12);
  }
}

TEST(CutCellSides2DFV, AClosedBoxKeepsItsWater) {
  for (const Pieces pieces : {Pieces::kTwoNeighbours, Pieces::kOneNeighbour, Pieces::kWithWalls}) {
    SCOPED_TRACE(static_cast<int>(pieces));
    const std::unique_ptr<SchemeRun> run = mesh(pieces);
    fill(*run, bumpy_bed, sloshing);
    run->start();
    const double v0 = computed_volume(run->model);
    run->steps(test::sanitized_build ? 50 : 500);
    // Water crossed both members of the split side.
    const MULTIPLE_BORDER_2D_FV* right = as_multiple_border(run->cell(kI, kJ).right_border());
    ASSERT_NE(right, nullptr);
    for (const BORDER_FV_2D* member : right->member_borders.in_use()) {
      EXPECT_GT(std::abs(member->fluxes()[0]), 1e-6);
    }
    EXPECT_NEAR(computed_volume(run->model), v0 + run->model.booked_fix_volume, 1e-13 * v0);
  }
}

// A flow along x, the same in every row: a cell made of two rows carries
// what the two cells carry, through members to two neighbours or two
// members to one, so every cell follows the unsplit mesh to rounding.
TEST(CutCellSides2DFV, AFlowThroughTheSplitSideFollowsTheUnsplitMesh) {
  const auto wave = [](SchemeRun& run) {
    for (std::int32_t j = 1; j <= kNy; ++j) {
      for (std::int32_t i = 1; i <= kNx; ++i) {
        const double x = run.x(i);
        run.set(i, j, 0.05 * x, 1.0 + 0.4 * std::exp(-(x - 2.0) * (x - 2.0)) - 0.05 * x, 0.1);
      }
    }
  };
  const std::unique_ptr<SchemeRun> plain = mesh(Pieces::kNone);
  wave(*plain);
  plain->start();
  plain->steps(100);
  for (const Pieces pieces : {Pieces::kTwoNeighbours, Pieces::kOneNeighbour, Pieces::kWithWalls}) {
    SCOPED_TRACE(static_cast<int>(pieces));
    const std::unique_ptr<SchemeRun> run = mesh(pieces);
    wave(*run);
    run->start();
    run->steps(100);
    EXPECT_NEAR(run->model.current_time, plain->model.current_time,
                1e-13 * plain->model.current_time);
    double moved = 0.0;
    for (std::int32_t j = 1; j <= kNy; ++j) {
      for (std::int32_t i = 1; i <= kNx; ++i) {
        if (!run->cell(i, j).counted) continue;
        SCOPED_TRACE(std::to_string(i) + ", " + std::to_string(j));
        // The taken cell's row holds the same state as the cell's own.
        EXPECT_NEAR(run->h(i, j), plain->h(i, j), 1e-12);
        EXPECT_NEAR(run->qx(i, j), plain->qx(i, j), 1e-12);
        EXPECT_NEAR(run->qy(i, j), 0.0, 1e-12);
        moved = std::max(moved, std::abs(plain->qx(i, j) - 0.1));
      }
    }
    EXPECT_GT(moved, 1e-2);
  }
}

TEST(CutCellSides2DFV, TheTimeStepBoundCountsEveryMember) {
  const std::unique_ptr<SchemeRun> run = mesh(Pieces::kTwoNeighbours);
  fill(*run, flat, level_one);
  // Half the area of the two cells open: the cut bound, Cr A / (s l) with
  // l = 2 (two members of 1 m), is half the full cells' Cr dx / s.
  NODE_2D_FV& a = run->cell(kI, kJ);
  a.open_area = 1.0;
  run->start();
  run->model.end_time = 1e30;
  run->model.compute_dt();
  const auto u = a.unknowns();
  const double s = scheme2d::cell_speed({u[0].estimation, u[1].estimation, 0.0, 0.0});
  EXPECT_DOUBLE_EQ(run->model.dt, run->model.courant_number / (s * 2.0 / 1.0));
}

// A run of the mesh by its object sweeps, one by its array passes.
void expect_same_runs(MODEL_2D_FV& arrays, MODEL_2D_FV& objects, std::int32_t steps,
                      const std::string& what) {
  objects.object_sweeps = true;
  std::vector<std::vector<double>> states;
  std::vector<std::vector<double>> fluxes;
  std::vector<double> courant;
  for (MODEL_2D_FV* m : {&arrays, &objects}) {
    m->initialise_firststep_mesh_gen();
    m->end_time = 1e30;
    for (std::int32_t k = 0; k < steps; ++k) {
      m->compute_dt();
      m->iterate_onlyone_step_2d_fv();
      m->current_time += m->dt;
      ++m->iteration;
    }
    std::vector<double> s;
    for (const UNKNOWNS_NODE& v : m->node_unknowns()) {
      s.insert(s.end(), {v.next_value, v.previous_value, v.estimation});
    }
    states.push_back(s);
    fluxes.emplace_back(m->border_fluxes().begin(), m->border_fluxes().end());
    courant.push_back(m->effective_courant_number);
  }
  EXPECT_TRUE(test::same_bits(states[0], states[1])) << what;
  EXPECT_TRUE(test::same_bits(fluxes[0], fluxes[1])) << what;
  EXPECT_EQ(arrays.current_time, objects.current_time) << what;
  EXPECT_EQ(courant[0], courant[1]) << what;
}

TEST(CutCellSides2DFV, ObjectSweepsEqualTheArrayPassesBitForBit) {
  for (const std::int8_t reconstruction : {1, 2}) {
    for (const std::int8_t choice : {1, 4}) {
      const std::string what =
          "reconstruction " + std::to_string(reconstruction) + ", choice " + std::to_string(choice);
      SchemeSettings s;
      s.reconstruction = reconstruction;
      s.choice = choice;
      s.tolerance = 0.5;
      for (const Pieces pieces :
           {Pieces::kTwoNeighbours, Pieces::kOneNeighbour, Pieces::kWithWalls}) {
        const std::unique_ptr<SchemeRun> arrays = mesh(pieces, s);
        const std::unique_ptr<SchemeRun> objects = mesh(pieces, s);
        for (SchemeRun* run : {arrays.get(), objects.get()}) {
          fill(*run, bed_with_rock, sloshing);
          run->set_friction(0.03);
        }
        expect_same_runs(arrays->model, objects->model, 60,
                         what + ", pieces " + std::to_string(static_cast<int>(pieces)));
      }
    }
  }
  // The mesher's island (cut cells, a merge, sides of one member) with the
  // reconstruction its options give.
  for (const std::int8_t choice : {1, 4}) {
    test::IslandLake lake(
        1.0, [](double x, double) { return 0.05 * x; },
        [](double x, double y) { return 1.0 + 0.2 * std::sin(0.5 * x) * std::cos(0.7 * y); });
    RecordingConsole quiet;
    const ScopedConsole scope(quiet);
    std::unique_ptr<MODEL_2D_FV> by_arrays = lake.set_up();
    std::unique_ptr<MODEL_2D_FV> by_objects = lake.set_up();
    ASSERT_GT(by_arrays->multiple_borders.count, 0);
    for (MODEL_2D_FV* m : {by_arrays.get(), by_objects.get()}) m->choice_method = choice;
    expect_same_runs(*by_arrays, *by_objects, 60, "island, choice " + std::to_string(choice));
  }
}

TEST(CutCellSides2DFV, MembersTheStepCannotSumAreRefusedByCell) {
  struct Case {
    const char* name;
    void (*spoil)(SchemeRun&);
    const char* message;
  };
  const Case cases[] = {
      {"a member across the side",
       [](SchemeRun& run) {
         auto* right = as_multiple_border(run.cell(kI, kJ).right_border());
         right->member_borders(2)->orientation = 2;
       },
       "has a member border across its"},
      {"a member outside the border table",
       [](SchemeRun& run) {
         auto* right = as_multiple_border(run.cell(kI, kJ).right_border());
         BORDER_FV_2D& extra = run.model.new_border_2d_fv(1);
         extra.prepare_border_fv_2d(1, run.model);
         // Held by the side in pieces: linking claims no side.
         extra.set_first_side_owner(1);
         extra.set_second_side_owner(1);
         extra.link_nodes_border_fv_2d(&run.cell(kI, kJ), &run.cell(kI + 1, kJ));
         right->member_borders.add_border_to_list_2d_fv(&extra);
       },
       "is not of the border table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<SchemeRun> run = mesh(Pieces::kTwoNeighbours);
    fill(*run, flat, level_one);
    c.spoil(*run);
    try {
      run->start();
      run->step();
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace vorozo::cut_side_tests
