// A mesh's optimisation problem. The mesh only points to it (MESH_GEN::
// problem); the problem list owns it, and the problem reaches the mesh back
// through its host link while the mesh lives.
#pragma once

#include <cstdint>
#include <optional>

#include "optimisation/ipopt_problem.hpp"

namespace vorozo {

class MESH_GEN;

// A new problem in its default state appended to problem_list() (growth by
// one), of the given kind (-1 when none), with the mesh as host; the mesh
// points to it from now on (an earlier problem stays in the list).
IPOPT_PROBLEM& create_problem_mesh(MESH_GEN& mesh, std::optional<std::int32_t> kind = std::nullopt);

// Creates the mesh's problem when it has none, then initialises, creates the
// handle, sets the options, solves once and reports when print_results.
void solve_problem_mesh(MESH_GEN& mesh);

}  // namespace vorozo
