// Runs a 2-D simulation from its folder of files to its end time.
//
//   run2d <folder>/<name> [<convergence definition file>]
//
// The folder holds the simulation's inputs (name.param, name.nap, name.top,
// and the optional ones); the outputs go beside them: the log, the results
// set "bloc1" with "bloc1.topini", "storagevolume.txt", name.riskH when the
// nodes carry the largest depth, name.count. With a definition file of the
// global steady-state watch the run stops once the flow is steady, its
// history in "./node_convergence_global" of the current directory. An
// error of the library ends the run with its message and status 1.
#include <cstdio>
#include <exception>
#include <string>

#include "core/path.hpp"
#include "model2d/global_convergence_file_2d_fv.hpp"
#include "model2d/model_2d_fv.hpp"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: run2d <folder>/<name> [<convergence definition file>]\n");
    return 2;
  }
  try {
    const std::string path = argv[1];
    const std::string found = vorozo::file_directory(path);
    const std::string directory = found.empty() ? std::string(".") : found;
    const std::string name = vorozo::file_name_part(path);
    vorozo::MODEL_2D_FV model;
    model.model_kind = 20;
    // The run dumps no state: its borders' derivatives and its cells'
    // right-hand sides need not be stored.
    model.keep_border_derivatives = false;
    model.keep_right_hand_sides = false;
    model.set_simul_names(directory, name);
    model.init_simul();
    if (argc == 3) vorozo::read_global_convergence_2d_fv(model, argv[2]);
    model.run_simul();
    model.close_log_files_mesh();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "run2d: %s\n", e.what());
    return 1;
  }
  return 0;
}
