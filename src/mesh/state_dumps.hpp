// Copies of the numerical state of meshes, nodes and borders into a
// parameter set, one group per object (the members' dumps are declared with
// their classes). Nothing reads the groups back.
#pragma once

#include <cstdint>

namespace vorozo {

class DYNAMIC_LIST_OF_GROUP;
class MESH_GEN;

// The dumps made so far in this process, by kind; numbered group names
// take these numbers. Process-wide, never reset, safe across threads.
enum class StateDumpKind { node, node_1d, node_2d };
// Counts one more dump of the kind and gives its number (1 for the first).
std::int32_t count_state_dump(StateDumpKind kind);
// The number of dumps of the kind made so far.
std::int32_t state_dumps_made(StateDumpKind kind);

// "timestep", "iterate" and "current time" into group "mesh".
void add_state_to_params_mesh(const MESH_GEN& mesh, DYNAMIC_LIST_OF_GROUP& params);

}  // namespace vorozo
