// The definition file of the global steady-state watch of a 2-D run: four
// records read list-directed, one value each: the name of a vector file
// whose first zone outlines the watched cells, the model time between two
// tests, the quantity code (1 free surface, 2 unit discharge) and the
// tolerance. Record 1 is a list-directed text: a name holding a blank, a
// comma or a "/" (a path) is quoted, 'like/this.vec', or the "/" ends it.
// A relative name is taken from the current directory.
//
// Of the vector file only the beginning is read: the translation, the zone
// count, the first zone's name and that zone's polygons, less the
// translation (in the grid's own frame). Both files are read whole before
// the mesh changes, so a malformed one leaves the mesh as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vorozo {

class MODEL_2D_FV;
class ZONE;

struct GlobalConvergenceDefinition2D {
  std::string vector_file;  // trimmed
  double interval = 0.0;
  std::int32_t code = 0;  // the set keeps its low byte
  double tolerance = 0.0;
};

// IoError naming the file when it cannot be read; FileContentError naming
// the file, line and record for a record that is missing or does not read,
// and for an empty vector-file name.
GlobalConvergenceDefinition2D read_global_convergence_definition_2d(const std::string& path);
// The four records, the name quoted, numbers that read back exactly.
void write_global_convergence_definition_2d(const std::string& path,
                                            const GlobalConvergenceDefinition2D& definition);

struct FirstZone2D {
  double translation_x = 0.0;
  double translation_y = 0.0;
  std::int32_t zone_count = 0;  // as the file announces it
  std::unique_ptr<ZONE> zone;   // its vertices less the translation
};

// IoError naming the file when it cannot be read; FileContentError (file
// and line) for a malformed beginning, a count below one zone, or a first
// zone that does not read.
FirstZone2D read_first_zone_2d(const std::string& path);
// A vector file of that one zone, its vertices with the translation added
// back (the zone count written as 1).
void write_first_zone_2d(const std::string& path, const FirstZone2D& first);

// Reads the definition file (name trimmed) and its vector file, then gives
// the model its global set: the first zone, which the model keeps in
// global_convergence_zone, as its source; the set built from it with the
// file's interval, code and tolerance (set_up_convergence_nodes_global_2d:
// the first test one interval on, stop_tolerance -1); stop_criterion 3.
// ArgumentError naming the file, before anything is read, when the model
// holds a global set already; the readers' errors otherwise.
void read_global_convergence_2d_fv(MODEL_2D_FV& model, std::string_view file_name);

}  // namespace vorozo
