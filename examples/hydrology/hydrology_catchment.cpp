// The hydrology chain on a small synthetic catchment: terrain, drainage
// grid, sub-basins and unit hydrographs, station files made from a known
// storm, and the storm calibrated back from the stations' discharge.
//
//   hydrology_catchment <output folder> [--no-figures]
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "catchment.hpp"
#include "core/error.hpp"

// Hands the output folder and the figure switch to run_catchment, which does all the computing
// before anything is printed here. The Run it returns supplies the rest: its sub-basin set gives
// the counts and calibration settings, its storm and recovered series fill the table, and its
// folder is searched for pictures. The exit status is 2 for a missing argument, 1 when an
// exception is caught and 0 otherwise.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <output folder> [--no-figures]\n", argv[0]);
    return 2;
  }
  vorozo::example::Settings settings;
  // The count is tested first because argv[2] is a null pointer when only the folder is given, and
  // strcmp must not receive it. Figures stay on unless the second argument matches exactly.
  settings.figures = !(argc > 2 && std::strcmp(argv[2], "--no-figures") == 0);
  try {
    const vorozo::example::Run run = vorozo::example::run_catchment(argv[1], settings);
    // A reference into what run holds, so run has to outlive every use of set below.
    const vorozo::SUB_BASIN& set = *run.set;
    std::printf("\ncatchment: %d river and %d hillslope cells, %d reaches, %d discharge stations\n",
                set.river_nodes.count, set.basin_nodes.count, set.nb_reaches,
                set.stations_kind1.count);
    std::printf("calibration: type %d, weight %g, %d steps of %d s ending %s\n",
                set.regularization_type, set.regularization_coefficient, set.calibration_steps,
                set.calibration_time_step, set.calibration_date.format_date_time(true).c_str());
    std::printf("\n  step    true rain  recovered (mm/h)\n");
    // The true storm sets the number of rows, so recovered() must hold at least as many values.
    // Steps print from 1: k = 0 is step 1.
    for (std::size_t k = 0; k < run.storm.size(); ++k) {
      std::printf("  %4zu  %11.5f  %11.5f\n", k + 1, run.storm[k], run.recovered()[k]);
    }
    std::printf("\ndischarge along the reaches: %s_Q_%s\n", run.stem().c_str(),
                set.calibration_date.format_date_time(true, '-', true).c_str());
    if (settings.figures) {
      std::printf("figure scripts: %s/gnuplot_*.plt\n", run.folder.c_str());
      // Without a window, gnuplot drew them into pictures beside the scripts.
      std::vector<std::string> pictures;
      for (const auto& entry : std::filesystem::directory_iterator(run.folder)) {
        const std::string name = entry.path().filename().string();
        // Both ends of the name are tested, so gnuplot_a.png is listed while gnuplot_a.plt is not.
        if (name.starts_with("gnuplot_") && name.ends_with(".png")) {
          pictures.push_back(entry.path().string());
        }
      }
      // Directory iteration has no specified order; sorting makes the listing repeatable.
      std::sort(pictures.begin(), pictures.end());
      for (const std::string& picture : pictures) std::printf("figure: %s\n", picture.c_str());
    }
  } catch (const vorozo::Error& e) {
    std::fprintf(stderr, "hydrology_catchment: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hydrology_catchment: %s\n", e.what());
    return 1;
  }
  return 0;
}
