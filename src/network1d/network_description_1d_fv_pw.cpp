/*
 * Builds a network that is ready to run from a scenario description held in memory, reading files
 * only for controllers and infiltration. The description is checked first, so a refusal by those
 * checks leaves the network untouched. Geometry then creates the cells, and the later steps fill
 * them in order: settings, sections, initial state, borders with their conditions, and
 * infiltration. The order matters, because each stage works on cells, links or borders made by an
 * earlier one. The last steps build the computed lists from the finished state.
 */
#include <cmath>
#include <string>

#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/path.hpp"
#include "network1d/internal_helpers.hpp"
#include "network1d/network_1d_description.hpp"
#include "network1d/network_1d_fv_pw.hpp"

namespace vorozo {

namespace {

using detail::tabulated;

// The cells the description's geometry will give, to check the tables
// against before anything is built.
std::int64_t cells_described(const NETWORK_1D_DESCRIPTION& d) {
  // Points win over a skeleton, the same choice init_from_scenario_1d_fv makes when it builds the
  // geometry.
  if (d.nb_items >= 1) return d.nb_item_cells;
  if (d.skeleton == nullptr) return 0;
  std::int64_t n = 0;
  for (std::int32_t z = 1; z <= d.skeleton->zones.count(); ++z) {
    const ZONE* zone = d.skeleton->zones(z).get();
    if (zone == nullptr) continue;
    for (std::int32_t v = 1; v <= zone->vectors.count(); ++v) {
      // One cell per segment: polylines of 4 and 6 segments give 10. Empty zones and polylines
      // count for nothing.
      if (zone->vectors(v)) n += zone->vectors(v)->nb_segments();
    }
  }
  return n;
}

// Throws ArgumentError on the first rule broken. Later steps index the weights and the section
// tables without testing again, so they depend on these limits.
void check_description(const NETWORK_1D_DESCRIPTION& d) {
  // The record holds three weights.
  if (d.rk_model < 1 || d.rk_model > 3) {
    throw ArgumentError("network description: " + std::to_string(d.rk_model) +
                        " Runge-Kutta stages; the record holds weights for 1 to 3");
  }
  // The measure of the steady stop reads one of the cell's three unknowns.
  if (d.steady_stop != 0 && (d.steady_quantity < 1 || d.steady_quantity > 3)) {
    throw ArgumentError("network description: steady quantity " +
                        std::to_string(d.steady_quantity) +
                        " with the steady stop on; a cell holds unknowns 1 (bed), 2 (area) and "
                        "3 (discharge)");
  }
  if (!tabulated(d.section_kind)) return;
  const std::string kind = std::to_string(d.section_kind);
  if (d.section_tables.empty()) {
    throw ArgumentError("network description: section kind " + kind +
                        " is tabulated and the description holds no section table");
  }
  const std::int64_t cells = cells_described(d);
  // A single table serves every cell; from two on they are matched by position. For 5 cells, 1
  // table or 5 pass and 3 are refused. Surplus tables pass and are not read.
  if (d.section_tables.size() >= 2 && static_cast<std::int64_t>(d.section_tables.size()) < cells) {
    throw ArgumentError("network description: " + std::to_string(d.section_tables.size()) +
                        " section tables for " + std::to_string(cells) +
                        " cells; give one for all or one per cell");
  }
}

// The cell position - 1 steps along polyline `vector` of zone `tree`.
NODE_1D_FV* imposed_cell(const NETWORK_1D_FV_PW& net, const NETWORK_1D_DESCRIPTION& d) {
  const std::string where = "zone " + std::to_string(d.imposed_cell_tree) + ", polyline " +
                            std::to_string(d.imposed_cell_vector) + ", position " +
                            std::to_string(d.imposed_cell_position);
  // Returns the error instead of throwing it, so that each throw stays visible at its test.
  const auto off = [&](const char* why) {
    return ArgumentError("network description: the imposed cell (" + where + ") " + why);
  };
  const TREE_ZONES& s = net.skeleton;
  // The range is tested before the pointer, since the zone is looked up with this number, counted
  // from 1.
  if (d.imposed_cell_tree < 1 || d.imposed_cell_tree > s.zones.count() ||
      !s.zones(d.imposed_cell_tree)) {
    throw off("names no zone of the skeleton");
  }
  const ZONE& zone = *s.zones(d.imposed_cell_tree);
  if (d.imposed_cell_vector < 1 || d.imposed_cell_vector > zone.vectors.count() ||
      !zone.vectors(d.imposed_cell_vector)) {
    throw off("names no polyline of its zone");
  }
  const SEGMENT_PTR* segment = zone.vectors(d.imposed_cell_vector)->first();
  // Position 3 follows next twice. A position below 1 does not move at all and is caught by the
  // test after the loop; one past the end leaves segment null.
  for (std::int32_t k = 1; segment != nullptr && k < d.imposed_cell_position; ++k) {
    segment = segment->next;
  }
  if (d.imposed_cell_position < 1 || segment == nullptr) throw off("is past its polyline");
  // alt_index is used as a cell number counted from 1, hence the - 1 on each access to nodes.
  const std::int32_t number = segment->alt_index;
  if (number < 1 || number > static_cast<std::int32_t>(net.nodes.size()) ||
      net.nodes[static_cast<std::size_t>(number - 1)] == nullptr) {
    throw off("has no cell");
  }
  return net.nodes[static_cast<std::size_t>(number - 1)];
}

// The description's condition of kind `kind` and value v onto a border;
// outlet says whether kind 8 (a controller) applies.
void set_condition(BORDER_FV_1D& border, std::int8_t kind, double v, const TABULAR_VALUES* series,
                   bool outlet) {
  const std::span<double> values = border.bc_values();
  // Gives boundary value k, counted from 1, by reference so the cases can assign to it. It throws
  // if the border holds fewer values.
  const auto value = [&](std::size_t k) -> double& {
    if (values.size() < k) {
      throw ArgumentError("network description: " + border.describe_border() +
                          " holds no boundary value " + std::to_string(k));
    }
    return values[k - 1];
  };
  // The kind written to the border can differ from the one asked for: 31 is stored as 3.
  std::int8_t stored = kind;
  switch (kind) {
    case 1:
    case 2:
    case 4:
      value(1) = v;
      break;
    case 3:
    case 31:
      value(2) = v;
      stored = 3;
      break;
    case 5:
      break;
    case 8: {
      // An inflow border asked for kind 8 returns before bc_type is written, so it keeps the
      // condition it had.
      if (!outlet) return;
      // The value carries the controller's number and its fraction is dropped: 2.9 means
      // controller 2.
      const double t = std::trunc(v);
      // Written as a negated test so that NaN, which fails every comparison, is refused too.
      // Converting NaN or an out-of-range double to a 32-bit integer is undefined.
      if (!(std::fabs(t) < 2147483648.0)) {
        throw ArgumentError("network description: no PID controller numbered " + std::to_string(t));
      }
      border.init_pid_border_fv_1d(static_cast<std::int32_t>(t));
      break;
    }
    case 11:
    case 21: {
      if (series == nullptr) {
        throw ArgumentError("network description: condition " + std::to_string(kind) + " on " +
                            border.describe_border() + " without its series");
      }
      value(1) = v;
      // The border owns its series. All inflow borders are given the same source, so each needs a
      // copy on which to select a column without disturbing the others.
      std::unique_ptr<TABULAR_VALUES>& own = border.extras().bc_series;
      if (!own) own = std::make_unique<TABULAR_VALUES>();
      own->copy_tabular_values(*series);
      own->select_column_tabular_values(1, false);
      break;
    }
    // Kinds 99 and 127 ignore v and set their value to zero, 99 the second and 127 the first.
    case 99:
      value(2) = 0.0;
      break;
    case 127:
      value(1) = 0.0;
      break;
    default:
      // A kind not listed leaves both the values and the type of the border as they were.
      return;
  }
  // Written last, so a case that throws does not leave the border marked with the new kind.
  border.bc_type = static_cast<std::uint8_t>(stored);
}

}  // namespace

void NETWORK_1D_FV_PW::init_from_scenario_1d_fv(const NETWORK_1D_DESCRIPTION& d) {
  check_description(d);
  // 1. Names.
  set_simul_names(
      d.input_directory, d.simulation_name,
      d.output_directory.empty() ? std::nullopt
                                 : std::optional<std::string_view>(d.output_directory),
      d.output_name.empty() ? std::nullopt : std::optional<std::string_view>(d.output_name));
  // 2. Geometry.
  if (d.nb_items >= 1) {
    // The smaller of the announced count and the points held, so the span cannot run past the
    // array: 10 announced with 8 held gives 8.
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(d.nb_items), d.items.size());
    init_mesh_from_points_1d_fv(std::span<const VERTEX>(d.items.data(), n), d.nb_item_cells);
  } else if (d.skeleton != nullptr) {
    skeleton.assign_zones(*d.skeleton);
    cross_line_length = d.marker_length;
    topography_files = d.topography_files;
    number_of_topography_files = d.topography_file_count;
    topography_null_value = d.topography_null_value;
    prepare_zones_of_influence_1d_fv();
  }
  // 3. Time control. The forced step is dt, and it holds through the run;
  // round_time stays the ".param" one.
  max_iterations = d.maximum_iteration;
  end_time = d.maximum_time;
  dt = d.dt;
  forced_time_step = d.dt;
  loop_flags.extra_work = d.results_enabled;
  write_frequency = d.write_frequency;
  write_type = d.write_type;
  max_froude = d.maximum_froude;
  stop_criterion = d.steady_stop;
  stop_tolerance = d.steady_tolerance;
  steady_state_unknown = d.steady_quantity;
  loop_flags.time_counter = d.timing_enabled;
  // 4. Runge-Kutta.
  rk_stages = d.rk_model;
  // The stage count was checked to lie in 1 to 3, which keeps the end iterator inside the record.
  // Two stages copy the first two weights.
  rk_coefficients.assign(d.rk_coefficients.begin(), d.rk_coefficients.begin() + rk_stages);
  courant_number = d.courant_number;
  // 5. Monitored borders and cells.
  if (d.nb_convergence_borders > 0) {
    convergence_borders.init_convergence_borders_1d(
        d.nb_convergence_borders, d.convergence_border_zones, d.convergence_border_vectors,
        d.convergence_border_positions, *this);
  }
  if (d.nb_convergence_nodes > 0) {
    convergence_nodes.init_convergence_nodes_1d(
        d.nb_convergence_nodes, d.convergence_node_zones, d.convergence_node_vectors,
        d.convergence_node_positions, d.convergence_node_codes, *this);
  }
  // 6. Friction and section kinds.
  friction_law = d.friction_law;
  // Evaluated anew at each call. The bound is the smaller of the table's size and number_of_nodes,
  // with a negative count taken as 0: 12 entries and a count of 10 give 10 cells.
  const auto cells = [&] {
    return std::span<NODE_1D_FV* const>(
        nodes.data(), std::min<std::size_t>(nodes.size(), std::max(number_of_nodes, 0)));
  };
  if (d.skeleton != nullptr && d.nb_items < 1) {
    // Cells from a skeleton are marked kSectionTable whatever section_kind says. A tabulated
    // section_kind still has step 7 copy the description's tables into them.
    for (NODE_1D_FV* c : cells()) c->section_type = kSectionTable;
    interpolate_tabrel_from_topo_array_1D_FV_pw();
  } else {
    for (NODE_1D_FV* c : cells()) c->section_type = d.section_kind;
  }
  // 7. Section tables: each cell its own copy.
  if (tabulated(d.section_kind)) {
    std::size_t i = 0;
    for (NODE_1D_FV* c : cells()) {
      if (c->section_table == nullptr) c->section_table = &new_section_table_1d_fv();
      // The index stays in range because check_description refused an empty list and a list of
      // several tables shorter than the cells described.
      const TABULAR_VALUES& source =
          d.section_tables.size() < 2 ? d.section_tables[0] : d.section_tables[i];
      c->section_table->copy_tabular_values(source);
      // Unasked, the step is checked again when the copy came in marked
      // constant on another column.
      c->section_table->select_column_tabular_values(2);
      // The table points at the cell's second auxiliary value instead of holding a number, so a
      // later change of that value reaches it. That storage must not move while the table is in
      // use.
      if (c->auxiliary_values().size() >= 2)
        c->section_table->scale_factor = &c->auxiliary_values()[1];
      ++i;
    }
  }
  // 8. Section links.
  update_nodes_1d_fv();
  // 9. Section values and initial state.
  for (NODE_1D_FV* c : cells()) {
    // The entries of section_values are pointers, so the width is written through entry 3, once
    // step 8 has made the links.
    if (d.section_kind == kSectionRectangular || d.section_kind == kSectionCircular) {
      *c->section_values()[3] = d.section_width;
    }
    if (!c->auxiliary_values().empty()) c->auxiliary_values()[0] = d.roughness;
    // Index 2 is unknown 3, the discharge. Only the value at the start of the step is set.
    c->unknowns()[2].previous_value = d.initial_discharge;
  }
  // Kinds up to 3 compute the section from the state as it stands; 4 and 5 first take the area
  // from the table. Above 5 nothing is computed here, but find_computed_nodes_and_borders_1d_fv
  // computes every section later.
  if (d.initial_kind <= 3) {
    for (NODE_1D_FV* c : cells()) c->compute_section_node_1d_fv(kLevelStart);
  } else if (d.initial_kind <= 5) {
    for (NODE_1D_FV* c : cells()) {
      if (c->section_table != nullptr) {
        // Column 1 must be selected before result(2) is read as the starting area, and the area
        // must be set before the section is computed.
        c->section_table->select_column_tabular_values(1);
        if (c->section_type == kSectionTable && c->section_table->results.size() >= 2) {
          c->unknowns()[1].previous_value = c->section_table->result(2);
        }
      }
      c->compute_section_node_1d_fv(kLevelStart);
    }
  }
  // 10. Controllers.
  const std::string stem(simulation_stem);
  // Read before the borders get their conditions, since kind 8 names a controller by its number.
  if (file_exists(stem + ".PIDs")) read_pid_controllers_1d_fv(stem + ".PIDs");
  // 11 to 14. Outlet, then inflow conditions (kind 8 is the outlet's alone).
  if (number_of_nodes > 0) {
    set_downstream_bc_border_1d_fv();
    set_condition(*downstream_bc_border, d.downstream_kind, d.downstream_value,
                  d.downstream_series.get(), true);
    add_upstream_bc_borders_1d_fv();
    // Every inflow border receives the same kind and value.
    for (BORDER_FV_1D* b : upstream_bc_borders.in_use()) {
      set_condition(*b, d.upstream_kind, d.upstream_value, d.upstream_series.get(), false);
    }
  }
  // 15. The imposed cell.
  if (d.imposed_cell_kind != 0) {
    // The look-up throws before the cell is changed.
    NODE_1D_FV* cell = imposed_cell(*this, d);
    cell->type_of_strong_bc = static_cast<std::uint8_t>(d.imposed_cell_kind);
    cell->extras().strong_bc_value = d.imposed_cell_value;
    if (d.imposed_cell_series) {
      cell->extras().strong_bc_series = std::make_unique<TABULAR_VALUES>(*d.imposed_cell_series);
      cell->extras().strong_bc_follows_series = true;
    }
    // Each stage of a step imposes conditions on the cells of this list; type and value alone
    // would not bring the cell there.
    imposed_nodes.add_node_to_list_1d_fv(cell);
  }
  // 16. Border update.
  if (number_of_nodes > 0) update_borders_1d_fv();
  // 17. Infiltration zones: the files win over the description's zones.
  const std::string infiltration_stem = concat_path(d.input_directory, d.simulation_name);
  // Both files are needed. With only one present the description's zones are used.
  if (file_exists(infiltration_stem + ".infil") && file_exists(infiltration_stem + ".inf")) {
    infiltration_zones.read_infiltration_zones(infiltration_stem + ".infil",
                                               infiltration_stem + ".inf", *this, 1, {}, {}, 1);
  } else if (d.nb_infiltration_zones > 0) {
    infiltration_zones.mesh = this;
    infiltration_zones.allocate_infiltration_zones(d.nb_infiltration_zones);
    INFILTRATION_ZONE& first = infiltration_zones.zones[0];
    first.mesh = this;
    if (d.infiltration_series) {
      first.copy_tabular_values(*d.infiltration_series);
      first.select_column_tabular_values(1, false);
    }
    if (d.infiltration_geometry) {
      // The description is const but the geometry it points to is not: the caller's object is
      // changed and keeps a pointer into this network, valid only while the network lives.
      d.infiltration_geometry->zones = &infiltration_zones;
      d.infiltration_geometry->build_geometry_infiltration_zones(infiltration_zones);
    }
  }
  // 18. One variable zone over every cell.
  if (d.variable_zone) {
    // Emptied first, so the zone added next gets number 1. It is also given end_time, which step 3
    // has set.
    variable_infiltration_zones.clear();
    add_variable_infiltration_zone_1d(d.variable_zone_mode,
                                      d.variable_zone_values.value_or(std::vector<double>{}));
  }
  // 19 to 22.
  update_time_dependent_values_1d_fv_pw();
  find_computed_nodes_and_borders_1d_fv();
  // Done after the computed lists are built, so wet cells and borders were found with the bed as
  // given.
  if (d.negate_bed) negate_bed_elevations_1d_fv_pw();
  parameters_catalogue_1d_fv(default_parameters);
}

}  // namespace vorozo
