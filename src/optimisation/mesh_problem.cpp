/*
 * Ties a mesh to an optimisation problem kept in the problem list and runs one solve of it; a mesh
 * without a problem first gets one of the default kind.
 */
#include "optimisation/mesh_problem.hpp"

#include <memory>

#include "mesh/mesh_gen.hpp"
#include "optimisation/problem_list.hpp"

namespace vorozo {

IPOPT_PROBLEM& create_problem_mesh(MESH_GEN& mesh, std::optional<std::int32_t> kind) {
  IPOPT_PROBLEM& problem =
      problem_list().set_problem_dynamic_list_of_problem(std::make_unique<IPOPT_PROBLEM>());
  problem.kind = kind.value_or(IPOPT_PROBLEM::kMeshDefault);
  problem.set_host(&mesh);
  // The list was handed the ownership, so the mesh holds a plain pointer.
  mesh.problem = &problem;
  return problem;
}

void solve_problem_mesh(MESH_GEN& mesh) {
  if (mesh.problem == nullptr) create_problem_mesh(mesh);
  IPOPT_PROBLEM& problem = *mesh.problem;
  problem.init_ipopt_problem();
  problem.create_ipopt_problem();
  problem.set_options_ipopt_problem();
  problem.solve_once_ipopt_problem();
  if (problem.print_results) problem.print_results_ipopt_problem();
}

}  // namespace vorozo
