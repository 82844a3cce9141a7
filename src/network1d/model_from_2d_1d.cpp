// The builder of a 1-D model from 2-D results: its inputs, the distance
// map and its bands, the skeleton, and the tabulated sections.
#include "network1d/model_from_2d_1d.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/grid.hpp"
#include "core/internal_helpers.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"
#include "mesh/fast_marching/fast_marching.hpp"
#include "network1d/internal_helpers.hpp"

namespace vorozo {

namespace prepro_1d {
namespace {

using detail::quoted_name;
using detail::read_record;

// The position plus one is the kind passed to default_names_1d_model, so the order must not
// change. The last entry is a stem, to which the writers add .vecz, .gtv or .ptv.
constexpr std::array<const char*, 7> kNames{
    "distances.bin", "topo.bin", "mylog_prepro1DFV", "list_simul2D.txt", "infos.txt",
    "fmm_start.vec", "simul"};
// Marks a band without a bed elevation. Readers test for a value below it, which also leaves out a
// NaN.
constexpr double kNoBedLevel = 1e300;
constexpr float kWetDepth = 0.02F;

// A free-format text value as its 255-character field holds it, trimmed.
std::string field_text(std::string_view text) {
  // The text is cut before it is trimmed, so blanks that the cut leaves at the end are removed
  // too.
  return std::string(
      trim_trailing_blanks(text.substr(0, std::min(text.size(), text_field_length))));
}

// The band set of `owner` lent to `borrower` while the object lives, given
// back on every exit: the set has one owner, and no borrower releases it.
class BorrowedPatches {
 public:
  // The borrower's own set is put aside in kept_ before the owner's set moves in. While the object
  // lives the owner has no bands, so callers read patch_count() from it beforehand. Both arrays
  // must outlive this object, which holds references.
  BorrowedPatches(QUOR_ARRAY& owner, QUOR_ARRAY& borrower)
      : owner_(owner), borrower_(borrower), kept_(std::move(borrower.patches)) {
    borrower_.patches = std::move(owner_.patches);
    // The pointer may refer to a band of the set that has just been put aside, so it is cleared at
    // every exchange.
    borrower_.current_patch = nullptr;
  }
  ~BorrowedPatches() {
    // The lent set goes back first; restoring kept_ first would overwrite and destroy the bands.
    owner_.patches = std::move(borrower_.patches);
    borrower_.patches = std::move(kept_);
    borrower_.current_patch = nullptr;
  }
  BorrowedPatches(const BorrowedPatches&) = delete;
  BorrowedPatches& operator=(const BorrowedPatches&) = delete;

 private:
  QUOR_ARRAY& owner_;
  QUOR_ARRAY& borrower_;
  std::unique_ptr<DYNAMIC_SET_OF_INTEGERS> kept_;
};

FILTER_HEADER condition(std::int32_t op, float threshold) {
  FILTER_HEADER f;
  f.operator_code = op;
  f.real_threshold = threshold;
  return f;
}

// Asks for one statistic per band of the array's current set. The table is read with one-based
// rows and columns, the row being the band number. A missing table becomes an error here, so
// callers need no test for it.
PatchTable statistic(QUOR_REAL_2D& array, std::int32_t code) {
  FILTER_HEADER f;
  f.statistics_code = code;
  std::optional<PatchTable> t = array.summarise_patches_real_2d(f, true);
  if (!t)
    throw ArgumentError("summarise_patches_real_2d gave no table for statistic " +
                        std::to_string(code));
  return std::move(*t);
}

}  // namespace
}  // namespace prepro_1d

// Runs a reading step so that its failure reaches the log before it leaves the builder. The bare
// throw keeps the exception's own type, such as FileContentError, for the caller.
template <class F>
void PREPRO_1D_FV::stop_on_error(F&& read) {
  try {
    read();
  } catch (const Error& e) {
    log.write_stop_log_file(e.what());
    throw;
  }
}

// Does not return. Callers depend on this where the next statement would divide by a zero count or
// read a second section that does not exist.
void PREPRO_1D_FV::stop(const std::string& message) {
  log.write_stop_log_file(message);
  throw Error(message);
}

// With a directory of run, kind 5 gives run/infos.txt. A kind outside 1 to 7 gives an empty string
// instead of an error.
std::string PREPRO_1D_FV::default_names_1d_model(std::int32_t kind) const {
  if (kind < 1 || kind > static_cast<std::int32_t>(prepro_1d::kNames.size())) return {};
  return std::string(trim_trailing_blanks(directory)) + "/" +
         prepro_1d::kNames[static_cast<std::size_t>(kind - 1)];
}

std::string read_model_from_2d_location(const std::string& path) {
  ftn::ListReader reader = ftn::ListReader::from_file(path);
  std::string text;
  prepro_1d::read_record(reader, "the model directory (record 1)", text);
  return prepro_1d::field_text(text);
}

ModelFrom2dInfos read_model_from_2d_infos(const std::string& path) {
  ftn::ListReader reader = ftn::ListReader::from_file(path);
  ModelFrom2dInfos infos;
  prepro_1d::read_record(reader, "the section length (record 1)", infos.section_length);
  prepro_1d::read_record(reader, "the bands per section (record 2)", infos.bands_per_section);
  prepro_1d::read_record(reader, "the third value (record 3)", infos.value_3);
  prepro_1d::read_record(reader, "the fourth value (record 4)", infos.value_4);
  // The sections and their bands divide by these.
  if (!(infos.section_length > 0.0) || !std::isfinite(infos.section_length)) {
    throw FileContentError(path, 1,
                           "the section length " +
                               std::string(trim_blanks(ftn::list_record(infos.section_length))) +
                               " is not a positive length");
  }
  if (infos.bands_per_section < 1) {
    throw FileContentError(path, 2,
                           std::to_string(infos.bands_per_section) +
                               " bands per section; a section needs at least one");
  }
  return infos;
}

std::vector<std::string> read_simulation_2d_list(const std::string& path) {
  ftn::ListReader reader = ftn::ListReader::from_file(path);
  std::int32_t count = 0;
  prepro_1d::read_record(reader, "the number of simulations (record 1)", count);
  std::vector<std::string> names;
  // A count of zero or less skips the loop and is then refused below for giving fewer than two
  // names; the message shows a negative count as 0.
  for (std::int32_t k = 1; k <= count; ++k) {
    std::string name;
    prepro_1d::read_record(
        reader, "simulation " + std::to_string(k) + " of " + std::to_string(count), name);
    names.push_back(prepro_1d::field_text(name));
  }
  // The near-dry first row of a table and its top-width rows need two.
  if (names.size() < 2) {
    throw FileContentError(
        path, 1,
        std::to_string(std::max(count, 0)) + " simulation(s) listed; the tables need at least two");
  }
  return names;
}

// Sets the directory from which the other file names are built, so when it is used it must come
// before initialise_1d_model_from_2d.
void PREPRO_1D_FV::read_emplacement_ini() {
  directory = read_model_from_2d_location(model_from_2d_location_file);
}

void PREPRO_1D_FV::initialise_1d_model_from_2d() {
  // The log is opened before the first file is read because stop_on_error writes failures to it.
  log.open_log_file(default_names_1d_model(3), LOG_FILE::kText);
  log.write_to_file("Initialisation", std::nullopt, std::nullopt, 1);
  stop_on_error([&] { topography.read_file_array(default_names_1d_model(2)); });
  topography.mask_by_condition_real_2d(prepro_1d::condition(6, 0.0F), false);
  stop_on_error([&] {
    // The values go through a local copy, so the members change only after the whole file has been
    // read and checked.
    const ModelFrom2dInfos infos = read_model_from_2d_infos(default_names_1d_model(5));
    section_length = infos.section_length;
    bands_per_section = infos.bands_per_section;
    infos_value_3 = infos.value_3;
    infos_value_4 = infos.value_4;
  });
  stop_on_error([&] {
    simul_2d_names = read_simulation_2d_list(default_names_1d_model(4));
    nb_simul_2d = static_cast<std::int32_t>(simul_2d_names.size());
  });
  // Set last, so a failed read leaves the builder refused by generate_1d_model_from_2d.
  initialised_ = true;
}

// The stages depend on each other: the bands need the distance map, the skeleton needs the bands,
// and the tables need both. The flag goes up before the work starts, so a generation that fails
// halfway cannot be repeated on the same builder.
void PREPRO_1D_FV::generate_1d_model_from_2d(double top_width_factor) {
  if (!initialised_) {
    throw ArgumentError("generate_1d_model_from_2d: the builder of " + directory +
                        " is not initialised");
  }
  if (generated_) {
    throw ArgumentError("generate_1d_model_from_2d: the builder of " + directory +
                        " has generated its model already; a new generation takes a new builder");
  }
  generated_ = true;
  log.write_to_file("Generation/Lecture de la carte des distances", std::nullopt, std::nullopt, 1);
  const std::string distances = default_names_1d_model(1);
  // An existing map is taken as it is, without comparison with the topography or the start line.
  // After a change to either, the file has to be removed for the march to run again.
  if (file_exists(distances)) {
    stop_on_error([&] { distance_map.read_file_array(distances); });
  } else {
    distance_map_for_1d_model();
  }
  divide_distance_map_into_bands(bands_per_section);
  log.write_to_file("Generation du vecz", std::nullopt, std::nullopt, 1);
  build_skeleton_from_distance_bands();
  log.write_to_file("Generation des valeurs tabulées", std::nullopt, std::nullopt, 1);
  tabulate_sections_from_2d_results(top_width_factor);
  log.close_log_file();
}

// ---- Distance map and bands ----------------------------------------------------------

void PREPRO_1D_FV::distance_map_for_1d_model() {
  const std::string start_file = default_names_1d_model(6);
  std::vector<std::array<double, 2>> xy;
  // The speed grid and the distance map are both made from the topography's header, so one cell
  // index means the same place in all three.
  const HEADER_QUOR_ARRAY header = topography.get_header_array();
  stop_on_error([&] {
    // The line is drawn on the ground; the march runs on the grid, whose
    // translation moves it there.
    ZONES start;
    start.read_zones(start_file, header.translx, header.transly);
    // Only the first polyline of the first zone serves as the start line. Each step allows for an
    // absent zone or polyline, so an empty file ends in the error below.
    const ZONE* zone = start.zones.count() > 0 ? start.zones(1).get() : nullptr;
    const VECTOR* line = zone && zone->vectors.count() > 0 ? zone->vectors(1).get() : nullptr;
    if (line == nullptr || line->nb_vertices() < 1) {
      throw FileContentError(start_file, 0,
                             "no start line: the first polyline of the first zone has no vertex");
    }
    line->get_xy_vector(xy);
  });

  fmm_speed.init_real_2d(header);
  for (std::size_t c = 0; c < topography.values.size() && c < fmm_speed.values.size(); ++c) {
    // At a speed of 1 the arrival time of the front equals the distance travelled, which is why
    // the times can be stored as the distance map. Cells whose topography is not above zero are
    // not given this speed.
    if (topography.values[c] > 0.0F) fmm_speed.values[c] = 1.0F;
  }
  FAST_MARCHING front;
  front.create_fmm_nodes(fmm_speed);
  front.create_links();
  std::vector<double> points;
  // The seeding call takes a flat list: the points (1, 2) and (3, 4) become 1, 2, 3, 4.
  points.reserve(2 * xy.size());
  for (const auto& p : xy) {
    points.push_back(p[0]);
    points.push_back(p[1]);
  }
  front.seed_fmm_from_points(points);
  front.march_fmm();
  distance_map.init_real_2d(header);
  // The times exist only once the march has ended. The map is then written out, and later runs
  // read it in place of a new march.
  front.put_fmm_times_in_array(distance_map);
  distance_map.write_file_array(default_names_1d_model(1));
}

void PREPRO_1D_FV::divide_distance_map_into_bands(std::int32_t bands) {
  if (bands < 1) {
    throw ArgumentError("divide_distance_map_into_bands: " + std::to_string(bands) +
                        " bands per section; at least 1");
  }
  distance_map.mask_by_condition_real_2d(prepro_1d::condition(6, 0.0F), false);
  // Cells the front never reached hold the march's no-value: they have no
  // distance, and would make one far band of their own.
  const auto no_value = static_cast<float>(fmm_no_value);
  unreached_cells_ = 0;
  for (const float d : distance_map.values) unreached_cells_ += d == no_value ? 1 : 0;
  if (unreached_cells_ > 0) {
    distance_map.mask_by_condition_real_2d(prepro_1d::condition(6, no_value), true);
    log.write_to_file(std::to_string(unreached_cells_) +
                      " cells of the domain are not reached from the start line; they belong "
                      "to no band");
  }
  // A section of 100 with 5 bands gives bands 20 wide, so that 5 consecutive bands span one
  // section. The later stages group the bands on this basis.
  FILTER_HEADER f = prepro_1d::condition(10, static_cast<float>(section_length / bands));
  f.class_real = 0.0F;
  f.class_integer = 0;
  try {
    distance_map.patches_by_condition_real_2d(f, true);
  } catch (const ArgumentError& e) {
    // The width comes from the input file, so the message is extended with the width and the
    // file's name. The caller then sees an Error instead of the ArgumentError caught here.
    stop(std::string(e.what()) + " (bands " +
         std::string(trim_blanks(ftn::list_record(f.real_threshold))) +
         " wide from the section length and bands per section of " + default_names_1d_model(5) +
         ")");
  }
}

std::vector<double> PREPRO_1D_FV::band_bed_levels() {
  // The count is taken before the loan, because the distance map has no bands while the topography
  // holds them.
  const std::int32_t n = distance_map.patch_count();
  prepro_1d::BorrowedPatches lent(distance_map, topography);
  const PatchTable z = prepro_1d::statistic(topography, 3);
  std::vector<double> levels(static_cast<std::size_t>(n), prepro_1d::kNoBedLevel);
  // Bands beyond the rows of the table keep the no-level mark, so the result has one entry for
  // each band whatever the size of the table.
  for (std::int32_t b = 1; b <= n && b <= z.rows; ++b)
    levels[static_cast<std::size_t>(b - 1)] = z(b, 1);
  return levels;
}

// ---- Skeleton --------------------------------------------------------------------------

void PREPRO_1D_FV::build_skeleton_from_distance_bands() {
  const std::int32_t nb = distance_map.patch_count();
  const std::int32_t m = bands_per_section;
  if (m < 1) {
    throw ArgumentError("build_skeleton_from_distance_bands: " + std::to_string(m) +
                        " bands per section; at least 1");
  }
  // The quotient is rounded to the nearest integer. With 5 bands per section, 23 bands give 4.6
  // and so 5 sections, the last made of 3 bands; 22 bands give 4.4 and so 4 sections, and bands 21
  // and 22 belong to none.
  nb_sections = nint(static_cast<double>(nb) / static_cast<double>(m));
  // Both end borders extrapolate from two sections.
  if (nb_sections < 2) {
    stop("build_skeleton_from_distance_bands: " + std::to_string(nb) + " distance band(s) of " +
         default_names_1d_model(1) + " in sections of " + std::to_string(m) + " (" +
         default_names_1d_model(5) + ") give " + std::to_string(nb_sections) +
         " section(s); the skeleton needs at least two");
  }

  auto zone = std::make_shared<ZONE>();
  zone->name = "Geometry";
  zone->parent = &skeleton;
  skeleton.zones.add_to_list_of_zone(zone);
  zone->index = skeleton.zones.count();
  skeleton.is_3d = true;
  skeleton_nodes = std::make_shared<VECTOR>();
  skeleton_borders = std::make_shared<VECTOR>();
  skeleton_nodes->init_vector();
  skeleton_borders->init_vector();
  skeleton_nodes->name = "nodes";
  skeleton_borders->name = "borders";
  // Not a reach: the network meshes "borders" alone, at position 2.
  skeleton_nodes->used = false;
  // The order of this list fixes the positions: nodes comes first and borders second. Changing it
  // would break the rule stated above.
  for (const auto& v : {skeleton_nodes, skeleton_borders}) {
    v->parent_zone = zone.get();
    zone->vectors.add_to_list_of_vector(v);
    v->index = zone->vectors.count();
  }

  const PatchTable centres = prepro_1d::statistic(distance_map, 10);
  const std::vector<double> beds = band_bed_levels();
  std::vector<double> x(static_cast<std::size_t>(nb_sections));
  std::vector<double> y(x.size());
  std::vector<double> z(x.size());
  for (std::int32_t i = 1; i <= nb_sections; ++i) {
    double sx = 0.0;
    double sy = 0.0;
    double sz = 0.0;
    std::int32_t nc = 0;
    std::int32_t nz = 0;
    // Section i covers the bands from (i - 1) * m + 1 to i * m, cut off at the last band. For i =
    // 2 and m = 5 these are bands 6 to 10.
    for (std::int32_t b = (i - 1) * m + 1; b <= i * m && b <= nb; ++b) {
      // A band without a cell for a statistic takes no part in its mean.
      if (b <= centres.rows && !std::isnan(centres(b, 1)) && !std::isnan(centres(b, 2))) {
        sx += centres(b, 1);
        sy += centres(b, 2);
        ++nc;
      }
      // Centres and elevations are counted apart, since a band can have cells in the distance map
      // and still lack a bed elevation.
      const double zb = beds[static_cast<std::size_t>(b - 1)];
      if (zb < prepro_1d::kNoBedLevel) {
        sz += zb;
        ++nz;
      }
    }
    if (nc == 0 || nz == 0) {
      stop("build_skeleton_from_distance_bands: section " + std::to_string(i) + " of " +
           default_names_1d_model(1) + " has no band with " +
           (nc == 0 ? "a cell of the distance map"
                    : "an elevation of " + default_names_1d_model(2)));
    }
    const auto k = static_cast<std::size_t>(i - 1);
    // The means are over bands, not cells, so a wide band weighs no more than a narrow one.
    x[k] = sx / nc;
    y[k] = sy / nc;
    z[k] = sz / nz;
    skeleton_nodes->add_vertex_xyz_vector(x[k], y[k], z[k]);
  }

  const std::int32_t n = nb_sections;
  const double L = section_length;
  const auto zs = [&](std::int32_t i) { return z[static_cast<std::size_t>(i - 1)]; };
  // The borders lie on a straight axis at multiples of the section length, so each cell gets
  // exactly that length whatever the plan shape. Section levels of 10, 9 and 7 give border levels
  // of 10.5, 9.5, 8 and 6: midpoints inside, half a step of extrapolation at the ends.
  skeleton_borders->add_vertex_xyz_vector(0.0, 0.0, zs(1) + (zs(1) - zs(2)) / 2.0);
  for (std::int32_t j = 1; j <= n - 1; ++j) {
    skeleton_borders->add_vertex_xyz_vector(j * L, 0.0, (zs(j) + zs(j + 1)) / 2.0);
  }
  skeleton_borders->add_vertex_xyz_vector(n * L, 0.0, zs(n) + (zs(n) - zs(n - 1)) / 2.0);
  skeleton.write_zones(default_names_1d_model(7) + ".vecz", distance_map.translx,
                       distance_map.transly);
}

// ---- Tabulated sections ----------------------------------------------------------------

void PREPRO_1D_FV::tabulate_sections_from_2d_results(double top_width_factor) {
  const std::int32_t nb = distance_map.patch_count();
  const std::int32_t m = bands_per_section;
  const std::int32_t n = nb_sections;
  const std::int32_t K = nb_simul_2d;
  if (n < 1 || !skeleton_borders || skeleton_borders->nb_vertices() != n + 1) {
    throw ArgumentError("tabulate_sections_from_2d_results: the skeleton of " + directory +
                        " is not built");
  }
  if (K < 2 || std::ssize(simul_2d_names) < K) {
    throw ArgumentError("tabulate_sections_from_2d_results: " + std::to_string(K) +
                        " simulation(s); the tables need at least two");
  }
  const double w = section_length / m;
  const double cell = distance_map.dx * distance_map.dy;

  const std::vector<double> beds = band_bed_levels();
  std::vector<double> border_z;
  for (const SEGMENT_PTR* s = skeleton_borders->first();
       s != nullptr && std::ssize(border_z) < skeleton_borders->nb_vertices(); s = s->next) {
    border_z.push_back(s->vertex->z);
  }

  section_tables.assign(static_cast<std::size_t>(n), TABULAR_VALUES{});
  for (TABULAR_VALUES& t : section_tables) {
    t.init_tabular_values();
    t.allocate_tabular_values(K + 1, 3);
  }
  const auto table = [&](std::int32_t i) -> TABULAR_VALUES& {
    return section_tables[static_cast<std::size_t>(i - 1)];
  };
  const auto convexity = [&](std::int32_t i) {
    log.write_to_file("Problème de convexité section n° " + std::to_string(i));
  };

  QUOR_REAL_2D depth;
  depth.init_real_2d(distance_map.get_header_array());
  {
    // One loan serves all simulations and ends with this block. Until then distance_map has no
    // bands, which is why nb and the bed levels are taken above.
    prepro_1d::BorrowedPatches lent(distance_map, depth);
    for (std::int32_t k = 1; k <= K; ++k) {
      const std::string& simulation = simul_2d_names[static_cast<std::size_t>(k - 1)];
      log.write_to_file("Traitement de " + std::string(trim_trailing_blanks(simulation)));
      stop_on_error([&] {
        depth.filename = std::string(trim_trailing_blanks(simulation)) + "/simul.hbinb";
        depth.read_data_real_2d();
      });
      depth.mask_by_condition_real_2d(prepro_1d::condition(1, prepro_1d::kWetDepth), false);
      // Column 1 is used as the sum of depths in a band and column 2 as its number of cells. Times
      // the cell area and divided by the band width, they give a mean cross-section and top width.
      // A sum of 60 over 40 cells of area 4, in a band 20 wide, gives 12 and 8.
      const PatchTable wet = prepro_1d::statistic(depth, 5);
      const std::int32_t r = k + 1;
      for (std::int32_t i = 1; i <= n; ++i) {
        double a = 0.0;
        double b = 0.0;
        std::int32_t taken = 0;
        for (std::int32_t band = (i - 1) * m + 1; band <= i * m && band <= nb; ++band) {
          a += wet(band, 1) * cell / w;
          b += wet(band, 2) * cell / w;
          ++taken;
        }
        TABULAR_VALUES& t = table(i);
        t.values(r, 2) = taken > 0 ? a / taken : 0.0;
        t.values(r, 3) = taken > 0 ? b / taken : 0.0;
        // The first simulation has nothing to be compared with, as row 1 is filled only after all
        // simulations.
        if (k >= 2) {
          if (t.values(r, 2) < t.values(r - 1, 2)) {
            convexity(i);
            // The comparison is with the row as already corrected, so a series of drops still
            // rises: 12.00, 11.50 and 11.40 become 12.00, 12.01 and 12.02. Equal values are left
            // alone.
            t.values(r, 2) = t.values(r - 1, 2) + 0.01;
          }
          if (t.values(r, 3) < t.values(r - 1, 3)) {
            convexity(i);
            t.values(r, 3) = t.values(r - 1, 3) + 0.01;
          }
        }
      }

      for (std::size_t c = 0; c < depth.values.size() && c < topography.values.size(); ++c) {
        // This turns depths into water levels in place. The area and width statistics must be
        // taken before it, since the depths are gone afterwards.
        depth.values[c] += topography.values[c];
      }
      const PatchTable level = prepro_1d::statistic(depth, 5);
      for (std::int32_t i = 1; i <= n; ++i) {
        TABULAR_VALUES& t = table(i);
        double h = 0.0;
        if (m == 1) {
          if (i <= nb && level(i, 2) > 0.0) {
            // With one band per section the depth is measured from the mean of the two border
            // levels. That is the bed elevation compute_geometry_1d_fv gives a cell between two
            // such vertices.
            const double zref = (border_z[static_cast<std::size_t>(i - 1)] +
                                 border_z[static_cast<std::size_t>(i)]) /
                                2.0;
            h = level(i, 1) / level(i, 2) - zref;
          }
        } else {
          double sum = 0.0;
          std::int32_t taken = 0;
          for (std::int32_t band = (i - 1) * m + 1; band <= i * m && band <= nb; ++band) {
            // Without an elevation the band has no bed to measure from.
            const double zb = beds[static_cast<std::size_t>(band - 1)];
            if (!(zb < prepro_1d::kNoBedLevel)) continue;
            // A band with a bed but no water counts as a depth of zero. Two bands, one 2.0 deep
            // and one dry, give a section depth of 1.0.
            ++taken;
            if (level(band, 2) > 0.0) sum += level(band, 1) / level(band, 2) - zb;
          }
          if (taken == 0) {
            stop("tabulate_sections_from_2d_results: section " + std::to_string(i) +
                 " has no band with an elevation of " + default_names_1d_model(2));
          }
          h = sum / taken;
        }
        t.values(r, 1) = h;
        if (k >= 2 && t.values(r, 1) < t.values(r - 1, 1)) {
          convexity(i);
          // The area of this row has already been corrected, so the increment is not negative and
          // the depth cannot fall. With areas of 12 and 16 after a depth of 1.5, a computed 1.4
          // becomes 1.5 + 4 / 40 = 1.6.
          t.values(r, 1) = t.values(r - 1, 1) + (t.values(r, 2) - t.values(r - 1, 2)) / 40.0;
        }
      }
    }
  }

  for (std::int32_t i = 1; i <= n; ++i) {
    TABULAR_VALUES& t = table(i);
    t.values(1, 1) = 0.0001;
    if (t.values(2, 1) == 0.0) {
      t.values(1, 2) = 0.0;
      log.write_to_file("Section " + std::to_string(i) +
                        ": the depth of row 2 is 0; the area of row 1 is set to 0");
    } else {
      // The area shrinks in proportion to depth: 12 at a depth of 1.5 gives 0.0008 at 0.0001. The
      // branch above avoids a division by zero.
      t.values(1, 2) = t.values(2, 2) * 0.0001 / t.values(2, 1);
    }
    t.values(1, 3) = t.values(2, 3) * 0.5;
    // Scales the top width in the last three rows. With 3 simulations these are rows 2 to 4, and
    // row 1 keeps half of the unscaled width because it was set first. With 2 simulations row 1 is
    // scaled too; fewer would make the first index 0.
    for (std::int32_t r = K - 1; r <= K + 1; ++r) t.values(r, 3) *= top_width_factor;
  }

  const std::string stem = default_names_1d_model(7);
  // The first record is the number of sections, followed by one row for each with its number and
  // the quoted path of its table. The .ptv file below repeats the count and the section numbers,
  // so both must use the same numbering.
  std::string gtv = ftn::list_record(n) + "\n";
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::string name =
        std::string(trim_trailing_blanks(directory)) + "/tabval_sec_" + std::to_string(i) + ".tv";
    gtv += ftn::format_integer(i, 12) + "\t" + prepro_1d::quoted_name(name) + "\n";
    table(i).write_tabular_values(name);
  }
  write_text_file(stem + ".gtv", gtv);
  std::string ptv = ftn::list_record(n) + "\n";
  for (std::int32_t i = 1; i <= n; ++i) {
    ptv += ftn::format_integer(1, 12) + ftn::format_integer(2, 12) + ftn::format_integer(i, 12) +
           ftn::format_integer(i, 12) + "\n";
  }
  write_text_file(stem + ".ptv", ptv);
}

}  // namespace vorozo
