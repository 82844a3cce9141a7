// The builder of a 1-D network model from the results of several 2-D
// simulations of the same river: a distance map of the river domain by fast
// marching from a start line, bands of equal distance grouped into sections
// of equal length, a straight skeleton of one cell per section, and per
// section a table of depth, wetted area and top width with one row per 2-D
// simulation. What it writes (".vecz", ".gtv", ".ptv" and the section
// tables) is a model directory the network reads as any other.
//
// A caller runs read_emplacement_ini (or sets `directory`), then
// initialise_1d_model_from_2d, then generate_1d_model_from_2d; an object
// serves one generation.
//
// Files of the model directory (default_names_1d_model, joined with "/"):
//   1 "distances.bin"     distance map (array file); read when present, else
//                         computed and written
//   2 "topo.bin"          bed elevations (array file); 0.0 is no data
//   3 "mylog_prepro1DFV"  the log's base name (the log adds ".log")
//   4 "list_simul2D.txt"  the count of 2-D simulations, then one directory a
//                         record, each holding "simul.hbinb" (raw depths on
//                         the grid of the distance map)
//   5 "infos.txt"         section length, bands per section, two values kept
//   6 "fmm_start.vec"     vector file whose first polyline's vertices seed
//                         the distance front
//   7 "simul"             stem of ".vecz", ".gtv" and ".ptv"
// and "tabval_sec_<i>.tv", the table of section i.
//
// Where the builder goes beyond what it is given, it refuses rather than
// write a model that cannot be right:
//   - fewer than two 2-D simulations, a section length not above 0 or fewer
//     than one band per section: FileContentError naming the file, at the
//     initialisation;
//   - fewer than two sections: Error before the skeleton is written;
//   - a section none of whose bands has a cell for its centre or its bed
//     level: Error (a band without one takes no part in that mean);
// and it mends:
//   - cells of the domain the front never reaches (fast marching's no-value)
//     are left out of the bands, their count logged;
//   - a first table row whose second row has depth 0 gets area 0 (logged),
//     not 0/0.
// The skeleton's "nodes" polyline is written unused, so the network meshes
// only the "borders" reach the ".ptv" rows address (position 2 either way).
// A missing or unreadable input is the file layer's error naming the file,
// after a stop message in the log.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/log_file.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "parameters/tabular_values.hpp"

namespace vorozo {

// The location file of the builder, in the working directory.
inline constexpr const char* model_from_2d_location_file = "emplacement.ini";

// The information file: free format, one value a record.
struct ModelFrom2dInfos {
  double section_length = 0.0;
  std::int32_t bands_per_section = 0;
  double value_3 = 0.0;
  double value_4 = 0.0;
};

// Record 1 of a location file: the model directory, trailing blanks
// removed, cut to 255 characters. IoError when the file cannot be read,
// FileContentError (file and line) when it holds no value.
std::string read_model_from_2d_location(const std::string& path);
// The four records. FileContentError naming the file and the record when
// one is missing or malformed, when the section length is not a positive
// finite length, or when there is less than one band per section.
ModelFrom2dInfos read_model_from_2d_infos(const std::string& path);
// The count, then one directory a record (as the location's text). A count
// below 1 lists none. FileContentError naming the file when the file ends
// before the count's directories, or when fewer than two are listed.
std::vector<std::string> read_simulation_2d_list(const std::string& path);

class PREPRO_1D_FV {
 public:
  std::string directory;
  std::vector<std::string> simul_2d_names;
  std::int32_t nb_simul_2d = 0;
  std::vector<TABULAR_VALUES> section_tables;
  QUOR_REAL_2D distance_map;  // owns the bands (its patches)
  QUOR_REAL_2D fmm_speed;
  QUOR_REAL_2D topography;
  ZONES skeleton;
  std::shared_ptr<VECTOR> skeleton_nodes;
  std::shared_ptr<VECTOR> skeleton_borders;
  LOG_FILE log;
  double section_length = 0.0;
  std::int32_t nb_sections = 0;
  std::int32_t bands_per_section = 0;
  double infos_value_3 = 0.0;
  double infos_value_4 = 0.0;

  PREPRO_1D_FV() = default;
  PREPRO_1D_FV(const PREPRO_1D_FV&) = delete;
  PREPRO_1D_FV& operator=(const PREPRO_1D_FV&) = delete;
  virtual ~PREPRO_1D_FV() = default;

  // `directory` from record 1 of "emplacement.ini" in the working
  // directory (one text, quoted when it holds blanks, commas or "/").
  void read_emplacement_ini();
  // Opens the log, reads the topography (its mask: elevation not 0.0), the
  // information file and the simulation list.
  void initialise_1d_model_from_2d();
  // Distance map (read or computed), bands, skeleton, section tables; closes
  // the log. ArgumentError before the initialisation and on a second call.
  void generate_1d_model_from_2d(double top_width_factor);

  // trim(directory) + "/" + the name of the kind (1 to 7); "" for others.
  virtual std::string default_names_1d_model(std::int32_t kind) const;

  // ---- The steps, in the order the generation calls them ----------------------
  // fmm_speed (1 above elevation 0), the march from the start line, the
  // arrival values into distance_map, written as "distances.bin".
  virtual void distance_map_for_1d_model();
  // Mask (distance not 0, reached) and bands of width section_length /
  // bands: the patches of distance_map.
  virtual void divide_distance_map_into_bands(std::int32_t bands);
  // nb_sections, the zone "Geometry" with "nodes" and "borders", ".vecz".
  virtual void build_skeleton_from_distance_bands();
  // section_tables, their files, ".gtv" and ".ptv".
  virtual void tabulate_sections_from_2d_results(double top_width_factor);

  // The logged count of domain cells the front did not reach.
  std::int64_t unreached_cells() const noexcept { return unreached_cells_; }

 private:
  // Per band, the smallest elevation of topography over its masked cells
  // (1e300 for none), the band set lent to topography for the time of it.
  std::vector<double> band_bed_levels();
  // Writes a stop message naming the error to the log, then rethrows.
  template <class F>
  void stop_on_error(F&& read);
  // A stop message in the log, then Error with the same text.
  [[noreturn]] void stop(const std::string& message);

  bool initialised_ = false;
  bool generated_ = false;
  std::int64_t unreached_cells_ = 0;
};

}  // namespace vorozo
