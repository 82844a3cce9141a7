// Where a simulation's files are: the location file and the four names a
// mesh derives from it, and the mesh's run log.
#include <optional>
#include <string>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/path.hpp"
#include "core/text.hpp"
#include "mesh/mesh_gen.hpp"

namespace vorozo {

namespace {

// Fields are 255-character texts: longer results are cut.
std::string field_text(std::string text) {
  // A shorter text keeps its length: nothing is padded to the field.
  if (text.size() > text_field_length) text.resize(text_field_length);
  return text;
}

}  // namespace

// The first two values are mandatory, the last two optional. A FileContentError on a mandatory
// value reaches the caller, since both are read outside the try block; one on an optional value is
// caught and reported through read_error instead.
SimulationLocation read_simulation_location(const std::string& path) {
  ftn::ListReader reader = ftn::ListReader::from_file(path);
  SimulationLocation location;
  // The next value, trimmed of trailing blanks and cut to its field.
  const auto next = [&reader]() -> std::optional<std::string> {
    std::string value;
    if (!reader.read(value)) return std::nullopt;
    return field_text(std::string(trim_trailing_blanks(value)));
  };
  const auto require = [&](const char* what) {
    std::optional<std::string> value = next();
    if (!value) {
      throw FileContentError(path, reader.line_number(),
                             std::string("the location file ends before its ") + what +
                                 " (it needs the input directory and the simulation name)");
    }
    return std::move(*value);
  };
  location.directory = require("input directory");
  location.name = require("simulation name");
  try {
    location.output_directory = next();
    if (!location.output_directory) return location;
    // An absent fourth value becomes an empty text, so output_name is set whenever
    // output_directory is; find_simul dereferences it on that ground.
    location.output_name = next().value_or(std::string());
  } catch (const FileContentError&) {
    // Both are dropped because the failure may come on the fourth value, after the third was
    // already stored.
    location.output_directory.reset();
    location.output_name.reset();
    location.read_error = true;
  }
  return location;
}

void MESH_GEN::find_simul(std::optional<std::string_view> location_file) {
  const std::string file =
      location_file ? clean_text(*location_file) : std::string(location_file_name);
  if (!file_exists(file)) {
    set_simul_names(".", "simul");
    return;
  }
  const SimulationLocation location = read_simulation_location(file);
  // The names stay as they were on this path, since set_simul_names is not reached.
  if (location.read_error) {
    console().write_line("Erreur dans find_simul()");
    return;
  }
  if (location.output_directory) {
    set_simul_names(location.directory, location.name, *location.output_directory,
                    *location.output_name);
  } else {
    set_simul_names(location.directory, location.name);
  }
}

// The output pair counts only when both parts are given; otherwise the output names repeat the
// input ones. A name that cleans to nothing becomes "simul_tmp", so base is not empty below.
void MESH_GEN::set_simul_names(std::string_view directory, std::string_view name,
                               std::optional<std::string_view> output_dir,
                               std::optional<std::string_view> output_name) {
  std::string base = clean_text(name);
  if (base.empty()) base = "simul_tmp";
  input_directory = field_text(clean_text(directory, true));
  // Cut again after joining, as two texts that each fit can be too long together: 200 and 100
  // characters keep 255.
  simulation_stem = field_text(input_directory + base);
  if (output_dir && output_name) {
    output_directory = field_text(clean_text(*output_dir, true));
    // A blank output name, as a location file with three values gives, falls back on base.
    const bool named = !trim_blanks(*output_name).empty();
    if (!output_directory.empty()) {
      output_stem = field_text(concat_path(output_directory, named ? *output_name : base));
    } else {
      output_stem = field_text(named ? clean_text(*output_name) : base);
    }
  } else {
    output_directory = input_directory;
    output_stem = simulation_stem;
  }
}

void MESH_GEN::open_log_file_mesh() {
  // The names have to be set first: with a blank stem the call returns silently and opens no log.
  if (trim_blanks(simulation_stem).empty()) return;
  logs[0].open_log_file(output_stem, LOG_FILE::kText);
}

void MESH_GEN::close_log_files_mesh() {
  logs[0].close_log_file();
  logs[1].close_log_file();
}

}  // namespace vorozo
