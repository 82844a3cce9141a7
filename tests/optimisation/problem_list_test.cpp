// The problem list (its arithmetic, the positions the callbacks use, the
// list-wide solve), the mesh's problem, and the lifetime of the link from a
// problem back to its mesh.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "optimisation/mesh_problem.hpp"
#include "optimisation/problem_test_support.hpp"

namespace vorozo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(ProblemList, CountsAndCapacities) {
  // As at load: growth_step 0, so each append grows by exactly one.
  DYNAMIC_LIST_OF_PROBLEM list;
  // Each append records its count and capacity as a pair, so the whole growth sequence is compared
  // at once.
  std::vector<std::pair<std::int32_t, std::int32_t>> seen;
  IPOPT_PROBLEM* first = nullptr;
  for (int i = 0; i < 2; ++i) {
    IPOPT_PROBLEM& p = list.set_problem_dynamic_list_of_problem(std::make_unique<IPOPT_PROBLEM>());
    if (i == 0) {
      first = &p;
      // These values mark the first problem, so the check after the second append shows that its
      // contents, as well as its address, survived the growth.
      p.x = {1.0, 2.0};
    }
    seen.emplace_back(list.count, list.capacity);
  }
  EXPECT_THAT(seen, ElementsAre(std::pair{1, 1}, std::pair{2, 2}));
  // Growth moved the owners, not the problems.
  EXPECT_EQ(list.problem_at(1), first);
  EXPECT_THAT(first->x, ElementsAre(1.0, 2.0));
  // Positions run from 1 to count. Both 0 and count + 1 give a null pointer instead of throwing.
  EXPECT_EQ(list.problem_at(2)->list_index, 2);
  EXPECT_EQ(list.problem_at(3), nullptr);
  EXPECT_EQ(list.problem_at(0), nullptr);

  // After init: growth step 2.
  DYNAMIC_LIST_OF_PROBLEM fresh;
  fresh.init_dynamic_list_of_problem();
  EXPECT_EQ(fresh.growth_step, 2);
  EXPECT_EQ(fresh.capacity, 0);
  // One element is there even at capacity 0, so elements.size() must not be read as the capacity.
  EXPECT_EQ(fresh.elements.size(), 1u);
  seen.clear();
  PROBLEM_DEFINITION d;
  for (int i = 0; i < 3; ++i) {
    IPOPT_PROBLEM& p =
        fresh.set_problem_dynamic_list_of_problem(std::make_unique<IPOPT_PROBLEM>(), &d);
    EXPECT_EQ(p.list_index, i + 1);
    EXPECT_EQ(p.list_aux, 0);
    EXPECT_EQ(p.definition, &d);
    seen.emplace_back(fresh.count, fresh.capacity);
  }
  // With a step of 2, the first append takes the capacity from 0 to 2, the second fits, and the
  // third takes it from 2 to 4.
  EXPECT_THAT(seen, ElementsAre(std::pair{1, 2}, std::pair{2, 2}, std::pair{3, 4}));

  // Growing by k counts k positions in use, empty until filled.
  fresh.grow_dynamic_list_of_problem(3);
  // Count goes from 3 to 6, and capacity from 4 to 7: up by the 3 asked for, not by the step of 2.
  // Positions 4 to 6 now count as used but hold no problem.
  EXPECT_EQ(fresh.count, 6);
  EXPECT_EQ(fresh.capacity, 7);
  EXPECT_EQ(fresh.problem_at(5), nullptr);
  fresh.grow_dynamic_list_of_problem(0);
  EXPECT_EQ(fresh.count, 6);
  EXPECT_THROW(fresh.grow_dynamic_list_of_problem(-1), ArgumentError);
  EXPECT_THROW(fresh.set_problem_dynamic_list_of_problem(nullptr), ArgumentError);
}

TEST(ProblemList, InitRefusesAListThatHoldsProblems) {
  DYNAMIC_LIST_OF_PROBLEM list;
  list.set_problem_dynamic_list_of_problem(std::make_unique<IPOPT_PROBLEM>());
  // The refusal must leave the list as it was: the problem appended before it keeps its place and
  // its index.
  EXPECT_THROW(list.init_dynamic_list_of_problem(), ArgumentError);
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.problem_at(1)->list_index, 1);
}

TEST(ProblemList, ThirdProblemIsReachedAtItsPosition) {
  DYNAMIC_LIST_OF_PROBLEM& list = problem_list();
  // The list is shared by the whole process, so tests run earlier may already have filled
  // positions. Only when it starts empty do two fillers put the next problem exactly at 3;
  // otherwise the index is just compared with the count.
  const bool fresh_process = list.count == 0;
  while (list.count < 2) test::listed();
  IPOPT_PROBLEM& third = test::listed();
  if (fresh_process) {
    EXPECT_EQ(third.list_index, 3);
  }
  EXPECT_EQ(third.list_index, list.count);
  third.init_ipopt_problem();
  // Initialising puts the problem's own list position first in int_data, so the problem has to be
  // in the list before this call.
  EXPECT_THAT(third.int_data, ElementsAre(third.list_index, 0));
  // The callbacks find the demonstration there, not the problems before it
  // (which have no variables).
  third.print_results = false;
  third.solve_ipopt_problem();
  EXPECT_EQ(third.status, 0);
  EXPECT_NEAR(third.objective, 17.0140171, 1e-5);
}

// Records which solve the walk chose.
class WalkedProblem : public IPOPT_PROBLEM {
 public:
  // The log is held by reference, so it must outlive the list that owns these problems. The tests
  // declare it before the list for that reason.
  explicit WalkedProblem(std::vector<std::string>& log) : log_(log) {}
  void solve_ipopt_problem() override { log_.push_back("once " + std::to_string(list_index)); }
  void solve_in_time_ipopt_problem() override {
    log_.push_back("in time " + std::to_string(list_index));
  }

 private:
  std::vector<std::string>& log_;
};

TEST(ProblemList, WalkSolvesInTimeOnlyWhenAsked) {
  std::vector<std::string> log;
  DYNAMIC_LIST_OF_PROBLEM list;
  // Of the three values only 1 selects the solve in time; 0 and 2 both lead to the single solve.
  for (std::int32_t repeat : {0, 1, 2}) {
    list.set_problem_dynamic_list_of_problem(std::make_unique<WalkedProblem>(log)).repeat_in_time =
        repeat;
  }
  list.grow_dynamic_list_of_problem(1);  // an empty position is passed over
  list.for_each_problem_dynamic_list_of_problem();
  EXPECT_THAT(log, ElementsAre("once 1", "in time 2", "once 3"));
}

// ---- The mesh's problem ------------------------------------------------------------

TEST(MeshProblem, CreationAppendsAndPointsTheMeshToTheNewest) {
  test::HookMesh mesh;
  IPOPT_PROBLEM& first = create_problem_mesh(mesh);
  EXPECT_EQ(first.kind, -1);
  EXPECT_EQ(first.list_index, problem_list().count);
  EXPECT_EQ(first.list_aux, 0);
  EXPECT_EQ(first.host(), &mesh);
  EXPECT_EQ(first.definition, nullptr);
  EXPECT_EQ(problem_list().problem_at(first.list_index), &first);
  EXPECT_EQ(mesh.problem, &first);
  // A second creation moves only the mesh's pointer. The first problem stays in the process-wide
  // list at its old position, so references to it remain valid.
  IPOPT_PROBLEM& second = create_problem_mesh(mesh, 0);
  EXPECT_EQ(second.kind, 0);
  EXPECT_EQ(second.list_index, first.list_index + 1);
  EXPECT_EQ(mesh.problem, &second);
  EXPECT_EQ(problem_list().problem_at(first.list_index), &first);
}

TEST(MeshProblem, SolveWithoutAProblemStopsAtTheHandle) {
  RecordingConsole out;
  ScopedConsole scoped(out);
  test::HookMesh mesh;
  // With no problem present, the solve first creates one of kind -1 and calls hook 40. This mesh's
  // hook only counts its calls, so n stays 0 and no Ipopt handle can be created.
  EXPECT_THROW(solve_problem_mesh(mesh), Error);
  ASSERT_NE(mesh.problem, nullptr);
  EXPECT_EQ(mesh.problem->kind, -1);
  EXPECT_EQ(mesh.problem->n, 0);
  EXPECT_EQ(mesh.hook40_calls, 1);
  EXPECT_EQ(out.transcript(), "Error creating an Ipopt Problem handle.\n");
}

TEST(MeshProblem, SolveOfTheMeshsDemonstration) {
  RecordingConsole out;
  ScopedConsole scoped(out);
  test::HookMesh mesh;
  IPOPT_PROBLEM& p = create_problem_mesh(mesh, 0);
  solve_problem_mesh(mesh);
  EXPECT_EQ(p.status, 0);
  EXPECT_NEAR(p.objective, 17.0140171, 1e-5);
  EXPECT_THAT(out.transcript(), HasSubstr("The solution was found."));
  // A problem of kind 0 is solved without hook 40, unlike the kind -1 problem of the previous
  // test.
  EXPECT_EQ(mesh.hook40_calls, 0);
  EXPECT_TRUE(mesh.steps.empty());  // never the time-repeated solve
}

// ---- Lifetime ---------------------------------------------------------------------------

// Everything that would reach a destroyed mesh throws first, naming the
// problem; AddressSanitizer tells if anything reached it anyway.
TEST(MeshProblem, AProblemWhoseMeshIsGoneSaysSo) {
  // Held by pointer so that the mesh can be destroyed mid-test while its problem lives on in the
  // process-wide list.
  auto mesh = std::make_unique<test::HookMesh>();
  IPOPT_PROBLEM& p = create_problem_mesh(*mesh);
  p.set_time_step(1.0);
  EXPECT_TRUE(p.host_alive());
  mesh.reset();
  EXPECT_FALSE(p.host_alive());
  // The name is built from the actual position, which depends on how many problems earlier tests
  // appended.
  const std::string name = "optimisation problem " + std::to_string(p.list_index);
  const std::pair<const char*, std::function<void()>> reaches[] = {
      {"solve", [&] { p.solve_ipopt_problem(); }},
      {"solve in time", [&] { p.solve_in_time_ipopt_problem(); }},
      {"single solve", [&] { p.solve_once_ipopt_problem(); }},
      {"time-repeated solve", [&] { p.solve_over_time_ipopt_problem(); }},
      {"set-up hook", [&] { p.init_ipopt_problem(); }},
      {"evaluation hook", [&] { p.evaluate_ipopt_problem(); }},
      {"after-step hook", [&] { p.after_step_ipopt_problem(2); }},
      {"time", [&] { (void)p.time(); }},
  };
  for (const auto& [what, reach] : reaches) {
    SCOPED_TRACE(what);
    try {
      reach();
      // Reached only if the call returned normally. The failure is recorded without ending the
      // loop, so the remaining entries are still tried.
      ADD_FAILURE() << "reached the mesh";
    } catch (const Error& e) {
      EXPECT_THAT(e.what(), HasSubstr(name + ": its mesh has been destroyed"));
    }
  }
}

TEST(MeshProblem, AWalkThatReachesAProblemWhoseMeshIsGoneStopsThere) {
  std::vector<std::string> log;
  DYNAMIC_LIST_OF_PROBLEM list;
  list.set_problem_dynamic_list_of_problem(std::make_unique<WalkedProblem>(log));
  auto mesh = std::make_unique<test::HookMesh>();
  // This list is local, so the orphan is certain to sit at position 2, between two problems that
  // log their solves.
  IPOPT_PROBLEM& orphan =
      list.set_problem_dynamic_list_of_problem(std::make_unique<IPOPT_PROBLEM>());
  orphan.kind = -1;
  orphan.set_host(mesh.get());
  list.set_problem_dynamic_list_of_problem(std::make_unique<WalkedProblem>(log));
  mesh.reset();
  try {
    list.for_each_problem_dynamic_list_of_problem();
    ADD_FAILURE() << "walked past";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), HasSubstr("optimisation problem 2: its mesh has been destroyed"));
  }
  // The throw at position 2 ends the walk: problem 1 was already solved, and problem 3 is never
  // reached.
  EXPECT_THAT(log, ElementsAre("once 1"));
}

TEST(MeshProblem, AProblemWithoutAHostIsUnaffected) {
  IPOPT_PROBLEM p;
  p.kind = -1;
  // A problem that never had a host counts as alive, so true here does not mean that there is a
  // mesh to reach.
  EXPECT_TRUE(p.host_alive());
  EXPECT_NO_THROW(p.init_ipopt_problem());
  EXPECT_NO_THROW(p.after_step_ipopt_problem(2));
  EXPECT_EQ(p.time(), std::nullopt);
  // A host set and then cleared is no host.
  auto mesh = std::make_unique<test::HookMesh>();
  p.set_host(mesh.get());
  // The host must be cleared before the mesh is destroyed; a problem still linked at that moment
  // would report its host as gone.
  p.set_host(nullptr);
  mesh.reset();
  EXPECT_TRUE(p.host_alive());
  EXPECT_NO_THROW(p.init_ipopt_problem());
}

}  // namespace
}  // namespace vorozo
