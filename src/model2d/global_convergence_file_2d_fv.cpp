/*
 * Loads and saves the set-up of a run's global convergence watch and attaches it to a model.
 * Attaching goes in two stages: the four-record definition yields a vector file name, and that
 * file yields the zone. The model is changed only once both have been read. One list reader is
 * passed along each file, so the calls must follow the order of its records. The two writers
 * produce text in the same record order, so that the readers can take it back.
 */
#include "model2d/global_convergence_file_2d_fv.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "mesh/fv2d/convergence_nodes_2d.hpp"
#include "model2d/convergence_sets_2d_fv.hpp"
#include "model2d/model_2d_fv.hpp"

namespace vorozo {

namespace {

// The message names the record; the reader's place is given again.
FileContentError record_error(const std::string& path, const std::string& record,
                              const FileContentError& e) {
  return FileContentError(path, e.line(), record + ": " + e.reason());
}

// One list-directed record of one value; FileContentError naming the
// record when the file ends before it or the value does not read.
template <class T>
void read_record(ftn::ListReader& reader, const std::string& path, const std::string& record,
                 T& value) {
  // A read that returns false means the input ended, while a value that does not parse throws. The
  // two cases get different messages.
  bool read = false;
  try {
    read = reader.read(value);
  } catch (const FileContentError& e) {
    throw record_error(path, record, e);
  }
  if (!read) {
    throw FileContentError(path, reader.line_number() + 1, record + ": the file ends before it");
  }
}

// A list-directed text that reads back whole: quoted, quotes doubled.
std::string quoted(std::string_view text) {
  // A quote inside the text is doubled so that it does not end the text early: a"b becomes "a""b".
  std::string out = "\"";
  for (const char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

}  // namespace

GlobalConvergenceDefinition2D read_global_convergence_definition_2d(const std::string& path) {
  ftn::ListReader reader = ftn::ListReader::from_file(path);
  GlobalConvergenceDefinition2D d;
  std::string name;
  read_record(reader, path, "record 1 (the vector file)", name);
  // Trimming comes before the test for emptiness, so a name made only of blanks is refused too.
  d.vector_file = std::string(trim_blanks(name));
  if (d.vector_file.empty()) {
    throw FileContentError(path, reader.line_number(), "record 1: no vector file name");
  }
  read_record(reader, path, "record 2 (the test interval)", d.interval);
  read_record(reader, path, "record 3 (the value code)", d.code);
  read_record(reader, path, "record 4 (the tolerance)", d.tolerance);
  return d;
}

void write_global_convergence_definition_2d(const std::string& path,
                                            const GlobalConvergenceDefinition2D& definition) {
  std::string text = quoted(definition.vector_file) + "\n";
  text += ftn::list_record(definition.interval) + "\n";
  text += ftn::list_record(definition.code) + "\n";
  text += ftn::list_record(definition.tolerance) + "\n";
  write_text_file(path, text);
}

FirstZone2D read_first_zone_2d(const std::string& path) {
  ftn::ListReader reader = ftn::ListReader::from_file(path);
  FirstZone2D first;
  bool read = false;
  try {
    read = reader.read(first.translation_x, first.translation_y);
  } catch (const FileContentError& e) {
    throw record_error(path, "the translation", e);
  }
  if (!read) throw FileContentError(path, 1, "the file ends before its translation");
  // Checked before the zone is read, because the translation enters the coordinates of its
  // vertices.
  if (!std::isfinite(first.translation_x) || !std::isfinite(first.translation_y)) {
    throw FileContentError(path, reader.line_number(), "the translation is not a finite number");
  }
  read_record(reader, path, "the number of zones", first.zone_count);
  // Only a count below 1 is refused. With 5 zones announced, the first is read and the other four
  // are left unread.
  if (first.zone_count < 1) {
    throw FileContentError(
        path, reader.line_number(),
        "announces " + std::to_string(first.zone_count) + " zones: the first zone is the one read");
  }
  auto zone = std::make_unique<ZONE>();
  zone->index = 1;
  read_record(reader, path, "the name of zone 1", zone->name);
  // The zone goes on from the reader's place just after the name, so it must be read after the
  // records above.
  zone->read_zone(reader, first.translation_x, first.translation_y);
  // A vertex near the end of the range can leave it once the translation
  // is taken away: the cut of the grid would meet an infinite coordinate.
  for (std::int32_t p = 1; p <= zone->vectors.count(); ++p) {
    const VECTOR& polyline = *zone->vectors(p);
    const SEGMENT_PTR* node = polyline.first();
    // Positions count from 1, and the walk stops at the vertex count or at the end of the links,
    // whichever comes first.
    for (std::int32_t k = 1; k <= polyline.nb_vertices() && node != nullptr;
         ++k, node = node->next) {
      // Two finite numbers can give an infinite one: 1.7e308 less a translation of -1.7e308
      // exceeds the largest double.
      if (!std::isfinite(node->vertex->x) || !std::isfinite(node->vertex->y)) {
        throw FileContentError(path, 0,
                               "vertex " + std::to_string(k) + " of polyline " + std::to_string(p) +
                                   " of zone 1 is not finite once the translation is taken away");
      }
    }
  }
  first.zone = std::move(zone);
  return first;
}

void write_first_zone_2d(const std::string& path, const FirstZone2D& first) {
  if (!first.zone) throw ArgumentError("write_first_zone_2d: " + path + ": no zone to write");
  std::string text = ftn::list_record(first.translation_x, first.translation_y) + "\n";
  text += ftn::list_record(std::int32_t{1}) + "\n";
  text += quoted(first.zone->name) + "\n";
  first.zone->write_zone(text, first.translation_x, first.translation_y);
  // The file is written last, from the finished text, so an error while the zone is being
  // formatted comes before any writing.
  write_text_file(path, text);
}

void read_global_convergence_2d_fv(MODEL_2D_FV& model, std::string_view file_name) {
  const std::string path(trim_blanks(file_name));
  if (model.global_convergence) {
    throw ArgumentError(path + ": the mesh holds a global convergence set already");
  }
  const GlobalConvergenceDefinition2D d = read_global_convergence_definition_2d(path);
  FirstZone2D first = read_first_zone_2d(d.vector_file);
  // The set refers to the zone by a plain pointer, so the model takes ownership first and must
  // keep the zone for as long as the set uses it.
  model.global_convergence_zone = std::move(first.zone);
  model.global_convergence = std::make_unique<CONVERGENCE_NODES_GLOBAL_2D>();
  model.global_convergence->source_zone = model.global_convergence_zone.get();
  model.stop_criterion = 3;
  set_up_convergence_nodes_global_2d(*model.global_convergence, d.interval, d.code, d.tolerance,
                                     model);
}

}  // namespace vorozo
