// The results of a 2-D run: the set "bloc1" made at the start of a run,
// one sparse step per output (the wet cells that the results keep, column
// by column), and the decision of when an output is due.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "arrays/array_kinds.hpp"
#include "core/binary_file.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/path.hpp"
#include "mesh/nodes.hpp"
#include "model2d/model_2d_fv.hpp"
#include "results/result_block.hpp"
#include "results/results_set.hpp"

namespace vorozo {

namespace {

// Both record lengths of the set's block, in bytes.
constexpr std::int32_t kResultRecordLength = 1000;

// One field file of a step: the field code that fills the values, and the
// file's code.
struct StepField {
  std::int32_t fill_code = 0;
  std::int32_t file_code = 0;
};

}  // namespace

void MODEL_2D_FV::init_results_2d_fv() {
  if (precision != 4 && precision != 8) {
    throw ArgumentError("\"Precision\" " + std::to_string(precision) +
                        ": results are written with 4 or 8 bytes per value");
  }
  const std::string stem = concat_path(output_directory, "bloc1");
  results.init_quor_results(stem, 1, std::array{translation.x, translation.y}, precision);
  results.allocate_blocks_quor_results(kResultRecordLength, kResultRecordLength);
  results.block(1).set_geometry_quor_result_block(
      nx, ny, static_cast<float>(dx), static_cast<float>(dy), static_cast<float>(origin.x),
      static_cast<float>(origin.y));
  results.write_header_quor_results();

  QUOR_REAL_2D bed;
  bed.init_real_2d(get_header_mesh());
  nodes_to_array_2d_fv(*this, bed, 1);
  bed.write_file_array(concat_clean_texts(stem, ".topini"));

  results.create_result_files_quor_results();
  // The set's own creation only empties the turbulence files an earlier
  // run left: a first k-epsilon run needs them made, or its first step
  // fails to open them.
  if (turbulence_model >= 4) {
    for (const char* extension : {".RTK", ".RTE"}) {
      BinaryFile(results.file_name(extension), BinaryFile::Mode::create).close();
    }
  }
  // The largest depths cover the initial state, and a second run starts
  // them afresh.
  start_running_maximum_2d_fv();
}

void MODEL_2D_FV::write_results_step_2d_fv() {
  const bool kind_5 = model_kind == 5;
  const bool turbulence = turbulence_model >= 4;
  // The depth field of kinds 4 and 5 carries their fifth unknown.
  const std::int32_t first = model_kind == 4 ? CSC_LIST_2D_FV::kFifth
                             : kind_5        ? CSC_LIST_2D_FV::kConcentration
                                             : CSC_LIST_2D_FV::kDepth;
  std::array<StepField, 5> fields{};
  std::size_t count = 0;
  fields[count++] = {first, results::field_depth};
  if (!kind_5) {
    fields[count++] = {CSC_LIST_2D_FV::kDischargeX, results::field_qx};
    fields[count++] = {CSC_LIST_2D_FV::kDischargeY, results::field_qy};
  }
  if (turbulence) {
    fields[count++] = {CSC_LIST_2D_FV::kTurbulentEnergy, results::field_turbulence};
    fields[count++] = {CSC_LIST_2D_FV::kDissipation, results::field_dissipation};
  }
  const std::int32_t needed = turbulence ? 6 : model_kind == 4 || kind_5 ? 5 : 4;
  if (unknown_count < needed) {
    throw ArgumentError("write_results_step_2d_fv: model kind " + std::to_string(model_kind) +
                        " with turbulence model " + std::to_string(turbulence_model) +
                        " writes unknown " + std::to_string(needed) + ", the nodes hold " +
                        std::to_string(unknown_count));
  }
  if (results.nb_blocks < 1) {
    throw ArgumentError(
        "write_results_step_2d_fv: no results set to write to (init_results_2d_fv makes it)");
  }
  QUOR_RESULT_BLOCK& block = results.block(1);
  const std::int32_t columns = std::max(ny, 0);
  if (result_columns.columns.size() != static_cast<std::size_t>(columns)) {
    result_columns = CSC_LIST_2D_FV();
    result_columns.init_csc_list_2d_fv(columns);
  }
  // The cells first: a failure writes nothing.
  const std::int32_t stored = result_columns.build_csc_structure_2d_fv(computed_nodes, columns);

  results.step_record.write_quor_one_result(iteration, current_time);
  block.nb_values = stored;
  block.write_sparse_index_quor_result_block(result_columns.row_indices,
                                             result_columns.column_starts, stored, columns + 1);
  // Every field of a step shares its record; the last write moves the
  // record on, once per step whatever the kind writes.
  for (std::size_t f = 0; f < count; ++f) {
    result_columns.fill_csc_list_2d_fv(fields[f].fill_code);
    block.write_field_quor_result_block(result_columns.values, stored, fields[f].file_code,
                                        f + 1 == count);
    if (f == 0) block.write_step_header_quor_result_block();
  }
}

void MODEL_2D_FV::write_results() {
  if (write_type == 1) {
    // Below 1 no output rule holds (the loop refuses it before its first
    // step): every iteration is then due rather than a division by 0.
    const double whole = std::trunc(write_frequency);
    const std::int64_t every = whole >= 1.0 ? static_cast<std::int64_t>(std::min(whole, 4e9)) : 1;
    if (iteration % every != 0) return;
    logs[0].write_to_file("Write results", iteration, std::nullopt, 1, false);
    logs[0].write_to_file("Current Timestep ", std::nullopt, dt, 1, false);
  } else {
    if (!(current_time >= last_write_time)) return;
    // From the previous output time, not from now: outputs a long step
    // jumped over follow one per call until the time has caught up.
    last_write_time += write_frequency;
    logs[0].write_to_file("Write results", std::nullopt, current_time, 1, false);
  }
  const bool timing = loop_flags.use_time_counter;
  if (timing) {
    timers[1].report_speed_counter_time(iteration, computed_nodes.count, current_time, true,
                                        verbose);
  }
  write_results_step_2d_fv();
  write_storage_volume_2d_fv();
  results_written = true;
  // The steady-state sets compare one result step with the next.
  if (global_convergence) global_convergence->store_values_convergence_nodes_2d(current_time);
  if (local_convergence) local_convergence->store_values_convergence_nodes_2d(current_time);
  convergence_values_stored = true;
  logs[0].write_to_file("Current Timestep ", std::nullopt, dt, 1, false);
  if (timing) timers[1].start_counter_time();
  if (verbose) console().write_line(ftn::list_record("Time step : ", dt));
}

}  // namespace vorozo
