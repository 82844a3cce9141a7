// The network's own cells, borders, model directory, computed lists and
// step: what makes the pure-water network a mesh that runs.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/number_text.hpp"
#include "network1d/border_1d_pure_water.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "network1d/node_1d_pure_water.hpp"

namespace vorozo {

namespace {

// One per-segment file of the model directory: its log line, its warning
// when missing, and where its values go.
struct SegmentInput {
  const char* extension;
  const char* message;
  const char* missing;
};

constexpr std::array<SegmentInput, 9> kSegmentInputs{{
    {".lengths", "Reading modified lengths",
     "Missing file : modified lengths --> node lengths evaluate from .vecz file"},
    {".width", "Reading default width", "Missing file : default width"},
    {".diam", "Reading diameter", "Missing file : diameter"},
    {".top", "Reading topography", "Missing file : topography"},
    {".aini", "Reading initial area cross-section", "Missing file : initial area cross-section"},
    {".hini", "Reading initial waterdepth", "Missing file : initial waterdepth"},
    {".zini", "Reading initial waterlevel", "Missing file : initial waterlevel"},
    {".qini", "Reading initial discharge", "Missing file : discharge"},
    {".rough", "Reading roughness coefficient", "Missing file : roughness coefficient"},
}};

// The cell selector of the source-only update (right-hand side and area).
constexpr std::int8_t kSourcesOnly = 5;

// The cell of the segment at vertex k of vector j of zone i of the
// skeleton (the last vertex gives the last segment); null with what is
// wrong.
struct SkeletonCell {
  NODE_1D_FV* cell = nullptr;
  const char* wrong = nullptr;
};

SkeletonCell skeleton_cell(const NETWORK_1D_FV_PW& net, std::int32_t zone,
                           std::int32_t vector_number, std::int32_t vertex) {
  const SkeletonCell off{nullptr, "is not on the skeleton"};
  if (zone < 1 || zone > net.skeleton.zones.count() || !net.skeleton.zones(zone)) return off;
  const ZONE& z = *net.skeleton.zones(zone);
  if (vector_number < 1 || vector_number > z.vectors.count() || !z.vectors(vector_number)) {
    return off;
  }
  const VECTOR& vector = *z.vectors(vector_number);
  const std::int32_t segments = vector.nb_segments();
  if (vector.first() == nullptr || vertex < 1 || vertex > segments + 1) return off;
  const SEGMENT_PTR* segment = vector.first();
  for (std::int32_t c = 1; c < std::min(vertex, segments) && segment->next != nullptr; ++c) {
    segment = segment->next;
  }
  const std::int32_t number = segment->alt_index;
  if (number < 1 || number > static_cast<std::int32_t>(net.nodes.size()) ||
      net.nodes[static_cast<std::size_t>(number - 1)] == nullptr) {
    return {nullptr, "has no cell"};
  }
  return {net.nodes[static_cast<std::size_t>(number - 1)], nullptr};
}

std::string place_text(std::int32_t zone, std::int32_t vector, const char* third, std::int32_t k) {
  return "zone " + std::to_string(zone) + ", vector " + std::to_string(vector) + ", " + third +
         " " + std::to_string(k);
}

// A rectangular cell takes its width from ".width" alone: a tabulated or a
// circular section has a source of its own.
bool takes_width(const NODE_1D_FV* cell) {
  return cell != nullptr && cell->section_type == kSectionRectangular &&
         cell->section_table == nullptr && cell->section_values().size() > 3 &&
         cell->section_values()[3] != nullptr;
}

BORDER_1D_PURE_WATER& pure_water(BORDER_FV_1D* border) {
  auto* b = dynamic_cast<BORDER_1D_PURE_WATER*>(border);
  if (b == nullptr) throw ArgumentError("network: a listed border is not a pure-water border");
  return *b;
}

}  // namespace

void NETWORK_1D_FV_PW::create_nodes_1d_fv() {
  dx = -99999.0;  // no regular grid step
  const std::int32_t n = number_of_nodes_allocated;
  start_nodes_1d_fv(n);
  if (n > 0) make_nodes_1d_fv<NODE_1D_PURE_WATER>(1, n);
  for (NODE_1D_FV* cell : nodes) {
    cell->attach_section_node_1d_fv(number_of_section_values, section_table_option,
                                    section_table_columns);
    cell->allocate_unknowns_node_fv();
    cell->allocate_sources_node_fv();
    cell->link_section_values_node_1d_pw();
    cell->reset_node_1d_pw();
  }
}

NODE_1D_FV& NETWORK_1D_FV_PW::create_node_1d_pw(std::int8_t mode, std::int32_t number) {
  const auto table = static_cast<std::int32_t>(nodes.size());
  if (number < 1 || number > table) {
    throw ArgumentError("create_node_1d_pw: cell " + std::to_string(number) +
                        " outside the table of " + std::to_string(table) + " cells");
  }
  NODE_1D_FV* cell = nodes[static_cast<std::size_t>(number - 1)];
  if (mode == 1) {
    if (cell != nullptr) {
      throw ArgumentError("create_node_1d_pw: cell " + std::to_string(number) + " is made already");
    }
    cell = make_nodes_1d_fv<NODE_1D_PURE_WATER>(number, 1);
  } else if (cell == nullptr) {
    throw ArgumentError("create_node_1d_pw: cell " + std::to_string(number) +
                        " is not made; mode 1 makes it");
  }
  cell->attach_section_node_1d_fv(number_of_section_values, section_table_option,
                                  section_table_columns);
  // A cell made before keeps its rows: its unknowns start again from 0.
  if (cell->unknowns().empty()) {
    cell->allocate_unknowns_node_fv();
  } else {
    for (UNKNOWNS_NODE& u : cell->unknowns()) u = UNKNOWNS_NODE{};
    for (double& v : cell->auxiliary_values()) v = 0.0;  // the roughness
  }
  cell->reset_node_1d_pw();
  return *cell;
}

void NETWORK_1D_FV_PW::create_borders_1d_fv() {
  const std::int32_t n = number_of_borders;
  start_borders_1d_fv(n);
  if (number_of_inner_borders > 0) {
    make_borders_1d_fv<BORDER_1D_PURE_WATER>(1, number_of_inner_borders);
  }
  if (n > number_of_inner_borders) {
    make_borders_1d_fv<BORDER_1D_OUTER_BC_PURE_WATER>(number_of_inner_borders + 1,
                                                      n - number_of_inner_borders);
  }
  for (std::int32_t k = 1; k <= n; ++k) {
    BORDER_FV_1D& border = *borders[static_cast<std::size_t>(k - 1)];
    border.kind = k <= number_of_inner_borders ? inner_border_kind : end_border_kind;
    border.prepare_border_fv_1d(*this, k);
    border.allocate_value_records_border_fv(kBorderSectionRecords);
    border.allocate_flux_values_border_fv_1d();
  }
}

void NETWORK_1D_FV_PW::read_data_1d_fv() {
  const std::string stem(simulation_stem);
  logs[0].write_to_file("Reading data from disk...", std::nullopt, std::nullopt, 1, verbose);
  read_tabular_values_1d_fv();
  update_nodes_1d_fv();
  // A width no file gives stays unknown, and is refused once the files of
  // the sections are read (before a depth is turned into an area with it).
  for (NODE_1D_FV* cell : nodes) {
    if (takes_width(cell)) *cell->section_values()[3] = std::numeric_limits<double>::quiet_NaN();
  }
  for (const SegmentInput& input : kSegmentInputs) {
    const std::string extension(input.extension);
    if (extension == ".top") check_section_sources_1d_fv_pw(stem);
    logs[0].write_to_file(input.message, std::nullopt, std::nullopt, 1, verbose);
    if (!file_exists(stem + extension)) {
      logs[0].write_warning_log_file(input.missing, verbose);
      continue;
    }
    const SegmentValues rows = open_model_file_1d_fv(extension);
    try {
      place_segment_values(extension, rows);
    } catch (const ArgumentError& e) {
      // A row naming no segment: the file and the row are the caller's.
      throw FileContentError(stem + extension, 0, e.what());
    }
  }
  read_optional_inputs(stem);
}

void NETWORK_1D_FV_PW::check_section_sources_1d_fv_pw(const std::string& stem) const {
  std::int32_t count = 0;
  const NODE_1D_FV* first = nullptr;
  for (const NODE_1D_FV* cell : nodes) {
    if (!takes_width(cell) || std::isfinite(*cell->section_values()[3])) continue;
    count += 1;
    if (first == nullptr) first = cell;
  }
  if (first == nullptr) return;
  const std::string cells = std::to_string(count) + " rectangular cell" + (count == 1 ? "" : "s") +
                            ", the first " + first->describe_cell() +
                            ", with no tabulated section (\".gtv\", \".ptv\") and no diameter "
                            "(\".diam\")";
  if (!file_exists(stem + ".width")) {
    throw IoError(stem + ".width", "the widths are missing: " + cells);
  }
  throw FileContentError(stem + ".width", 0, "no finite width for " + cells);
}

void NETWORK_1D_FV_PW::place_segment_values(const std::string& extension,
                                            const SegmentValues& rows) {
  {
    if (extension == ".lengths") {
      put_tabular_values_1d_fv(rows, 0, 9);
    } else if (extension == ".width") {
      put_tabular_values_1d_fv(rows, 4, 5);
    } else if (extension == ".diam") {
      put_tabular_values_1d_fv(rows, 4, 5);
      put_values_1D_FV(rows, kSectionCircular, 4);
    } else if (extension == ".top") {
      put_tabular_values_1d_fv(rows, 1, 1);
    } else if (extension == ".aini") {
      put_tabular_values_1d_fv(rows, 2, 1);
    } else if (extension == ".hini") {
      put_tabular_values_1d_fv(rows, 2, 1);
      put_section_values_1d_fv(1, rows);
    } else if (extension == ".zini") {
      put_tabular_values_1d_fv(rows, 2, 1);
      put_section_values_1d_fv(2, rows);
    } else if (extension == ".qini") {
      put_tabular_values_1d_fv(rows, 3, 1);
    } else {
      put_tabular_values_1d_fv(rows, 1, 2);
    }
  }
}

void NETWORK_1D_FV_PW::read_optional_inputs(const std::string& stem) {
  logs[0].write_to_file("Reading infiltration index", std::nullopt, std::nullopt, 1, verbose);
  if (file_exists(stem + ".inf") && file_exists(stem + ".infil")) {
    // A row off the skeleton is the file's, with its row: found before the
    // zones link any cell.
    const CellList rows = read_cell_list_file(stem + ".inf");
    for (std::int32_t r = 1; r <= rows.rows; ++r) {
      const SkeletonCell found = skeleton_cell(*this, rows(r, 1), rows(r, 2), rows(r, 3));
      if (found.cell == nullptr) {
        throw FileContentError(stem + ".inf", 0,
                               "row " + std::to_string(r) + " (" +
                                   place_text(rows(r, 1), rows(r, 2), "segment", rows(r, 3)) +
                                   ") " + found.wrong);
      }
    }
    infiltration_zones.read_infiltration_zones(stem + ".infil", stem + ".inf", *this, 1, {}, {}, 1);
  } else {
    logs[0].write_warning_log_file("Missing file : infiltration", verbose);
  }
  logs[0].write_to_file("Reading convergence borders", std::nullopt, std::nullopt, 1, verbose);
  if (file_exists(stem + ".cvg")) {
    convergence_borders.read_convergence_borders_1d(stem + ".cvg", *this);
  } else {
    logs[0].write_warning_log_file("Missing file : convergence borders", verbose);
  }
  logs[0].write_to_file("Reading convergence nodes", std::nullopt, std::nullopt, 1, verbose);
  if (file_exists(stem + ".cvgn")) {
    convergence_nodes.read_convergence_nodes_1d(stem + ".cvgn", *this);
  } else {
    logs[0].write_warning_log_file("Missing file : convergence nodes", verbose);
  }
  // The set-up reads ".PIDs" itself, between this and ".cl": reading it
  // here too would only replace the same controllers.
}

void NETWORK_1D_FV_PW::find_computed_nodes_and_borders_1d_fv() {
  logs[0].write_to_file("Find computed nodes and borders...", std::nullopt, std::nullopt, 1,
                        verbose);
  for (std::int32_t i = 1; i <= number_of_nodes; ++i) {
    NODE_1D_FV* cell = nodes.at(static_cast<std::size_t>(i - 1));
    if (cell == nullptr) throw ArgumentError("network: cell " + std::to_string(i) + " not made");
    cell->compute_section_node_1d_fv(kLevelStart);
    cell->check_wet_node_1d_pw();
  }
  number_of_cfl_nodes = computed_nodes.count;
  for (std::int32_t k = 1; k <= number_of_inner_borders; ++k) {
    borders.at(static_cast<std::size_t>(k - 1))->register_border_in_lists_border_fv();
  }
  computed_borders_inner = computed_borders.count;
  const std::size_t fronts_before = front_borders.in_use().size();
  for (std::size_t f = 0; f < fronts_before; ++f) {
    pure_water(front_borders.in_use()[f]).wetting_rule_1d_pw();
  }
  number_of_rhs_nodes = computed_nodes.count;
  computed_nodes_wetted = number_of_rhs_nodes - number_of_cfl_nodes;
  computed_borders_wetted = computed_borders.count - computed_borders_inner;
  for (std::size_t f = fronts_before; f < front_borders.in_use().size(); ++f) {
    BORDER_FV_1D* border = front_borders.in_use()[f];
    if (border->computed_position == 0 && border->kind != kBorderWithCondition) {
      computed_borders.add_border_to_counted_list_1d_fv(border);
      static_cast<void>(pure_water(border).drying_rule_1d_pw());
    }
  }
  for (std::size_t f = 0; f < candidate_borders.in_use().size(); ++f) {
    BORDER_FV_1D* border = candidate_borders.in_use()[f];
    if (border->computed_position == 0) {
      computed_borders.add_border_to_counted_list_1d_fv(border);
      static_cast<void>(pure_water(border).drying_rule_1d_pw());
    }
  }
  computed_borders_front =
      computed_borders.count - computed_borders_wetted - computed_borders_inner;
  for (std::int32_t k = number_of_inner_borders + 1; k <= number_of_borders; ++k) {
    BORDER_FV_1D* border = borders.at(static_cast<std::size_t>(k - 1));
    if (border->upstream_node != nullptr && border->upstream_node->counted) {
      computed_borders.add_border_to_counted_list_1d_fv(border);
    }
  }
  computed_borders_end = computed_borders.count - computed_borders_front - computed_borders_wetted -
                         computed_borders_inner;
  update_infiltration_zones_1d_fv_pw();
  release_replaced_borders_1d_fv_pw();
}

void NETWORK_1D_FV_PW::update_computed_lists_1d_fv() {
  // Known from the end of the step just done (after_step_1d_fv), for this
  // call only.
  const bool known_wet = std::exchange(leading_cells_stay_wet_, false);
  if (step_mode == StepMode::steady_relaxation) {
    lay_window_lists_1d_fv_pw();
    return;
  }
  std::vector<std::int32_t> dried;
  std::vector<std::int32_t> wetted;
  std::vector<std::int32_t> removed;
  front_borders.init_list_of_borders_1d_fv();
  candidate_borders.init_list_of_borders_1d_fv();
  wetted_neighbour_borders.init_list_of_borders_1d_fv();
  const auto cell_at = [this](std::int32_t p) {
    return computed_nodes.in_use()[static_cast<std::size_t>(p - 1)];
  };
  // A served cell whose start area is not below the dry limit stays:
  // check_dry_node_1d_pw would change nothing.
  const std::vector<CellRows1D>* rows = !known_wet && !object_sweeps && step_layout_.current(*this)
                                            ? &step_layout_.cell_rows()
                                            : nullptr;
  // All of the leading cells so (the rule of a river that stays wet): none
  // to look at one by one.
  const std::int32_t first =
      known_wet || (rows != nullptr && cells_stay_wet_1d_pw(number_of_cfl_nodes))
          ? number_of_cfl_nodes + 1
          : 1;
  for (std::int32_t p = first; p <= computed_nodes.count; ++p) {
    if (rows != nullptr && p <= number_of_cfl_nodes) {
      const CellRows1D& row = (*rows)[static_cast<std::size_t>(p - 1)];
      if (row.served && !(row.unknowns[1].previous_value < kDryCellArea)) continue;
    }
    NODE_1D_FV* cell = cell_at(p);
    if (p <= number_of_cfl_nodes) {
      if (cell->check_dry_node_1d_pw()) dried.push_back(p);
    } else if (cell->test_dry_node_1d_pw()) {
      wetted.push_back(p);
    } else {
      dried.push_back(p);
    }
  }
  if (dried.empty() && wetted.empty() && computed_borders_wetted == 0 &&
      computed_borders_front == 0) {
    // Nothing wets or dries: the lists stand as they are.
    release_replaced_borders_1d_fv_pw();
    return;
  }
  const auto end_position = [this] {
    return computed_borders_inner + computed_borders_wetted + computed_borders_front + 1;
  };
  for (const std::int32_t p : wetted) {
    NODE_1D_FV* cell = cell_at(p);
    // A cell links a complex border's component; the list holds the complex.
    for (BORDER_FV_1D* border : {listed_border_1d_pw(*this, cell->upstream_border),
                                 listed_border_1d_pw(*this, cell->downstream_border)}) {
      if (border == nullptr || border->computed_position != 0) continue;
      computed_borders.add_border_to_counted_list_1d_fv(border);
      if (border->kind == kBorderWithCondition) {
        computed_borders_end += 1;
      } else {
        computed_borders.swap_positions_in_list_of_borders_1d_fv(border->computed_position,
                                                                 end_position());
        computed_borders_front += 1;
      }
    }
  }
  for (const std::int32_t p : dried) {
    NODE_1D_FV* cell = cell_at(p);
    // A cell links a complex border's component; the list holds the complex.
    for (BORDER_FV_1D* border : {listed_border_1d_pw(*this, cell->upstream_border),
                                 listed_border_1d_pw(*this, cell->downstream_border)}) {
      if (border == nullptr || border->test_mark != 0) continue;
      if (border->kind != kBorderWithCondition) front_borders.add_border_to_test_list_1d_fv(border);
      if (border->kind == kBorderOrdinary && border->computed_position > 0) {
        removed.push_back(border->computed_position);
      }
    }
  }
  for (std::int32_t p = computed_borders_inner + 1;
       p < computed_borders_inner + computed_borders_wetted + computed_borders_front + 1; ++p) {
    BORDER_FV_1D* border = computed_borders.in_use()[static_cast<std::size_t>(p - 1)];
    if (border->test_mark == 0) front_borders.add_border_to_test_list_1d_fv(border);
  }
  std::sort(removed.begin(), removed.end());
  removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
  for (const std::int32_t p : wetted) {
    NODE_1D_FV* cell = cell_at(p);
    // A cell links a complex border's component; the list holds the complex.
    for (BORDER_FV_1D* border : {listed_border_1d_pw(*this, cell->upstream_border),
                                 listed_border_1d_pw(*this, cell->downstream_border)}) {
      if (border != nullptr && border->kind != kBorderWithCondition) {
        wetted_neighbour_borders.add_border_to_list_1d_fv(border);
      }
    }
  }
  std::int32_t e = computed_borders_inner;
  for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
    if (*it > e) continue;  // not in the first segment: leaves with the rest
    if (*it != e) computed_borders.swap_positions_in_list_of_borders_1d_fv(*it, e);
    e -= 1;
  }
  // The borders after e keep their former positions until they re-enter.
  computed_borders.count = e;
  computed_borders_inner = e;
  for (BORDER_FV_1D* border : wetted_neighbour_borders.in_use()) {
    if (border->test_mark != 0) static_cast<void>(border->update_mobile_structure_border_fv());
  }
  // Cells: wetted ones take the places of dried ones, then the rest close
  // up. A cell of the wetted segment that dried again only has to leave
  // with the segment (the list is cut after the first segment): moving it
  // into the first segment would push a wet cell out.
  std::erase_if(dried, [this](std::int32_t p) { return p > number_of_cfl_nodes; });
  const std::size_t pairs = std::min(dried.size(), wetted.size());
  for (std::size_t k = 0; k < pairs; ++k) {
    computed_nodes.swap_positions_in_list_of_nodes_1d_fv(dried[k], wetted[k]);
  }
  std::int32_t l = number_of_cfl_nodes;
  if (dried.size() > pairs) {
    for (std::size_t k = dried.size(); k > pairs; --k) {
      if (dried[k - 1] != l) computed_nodes.swap_positions_in_list_of_nodes_1d_fv(dried[k - 1], l);
      l -= 1;
    }
  } else {
    for (std::size_t k = pairs; k < wetted.size(); ++k) {
      l += 1;
      if (wetted[k] != l) computed_nodes.swap_positions_in_list_of_nodes_1d_fv(wetted[k], l);
    }
  }
  number_of_cfl_nodes = l;
  for (std::int32_t p = l + 1; p <= computed_nodes.count; ++p) cell_at(p)->list_index = 0;
  computed_nodes.count = l;
  const std::size_t fronts_before = front_borders.in_use().size();
  for (std::size_t f = 0; f < fronts_before; ++f) {
    BORDER_FV_1D* border = front_borders.in_use()[f];
    if (border->test_mark != 0) pure_water(border).wetting_rule_1d_pw();
  }
  computed_borders_wetted = computed_borders.count - computed_borders_inner;
  computed_nodes_wetted = computed_nodes.count - number_of_cfl_nodes;
  number_of_rhs_nodes = computed_nodes.count;
  computed_nodes_infiltration = 0;
  const std::size_t fronts_after_wetting = front_borders.in_use().size();
  for (std::size_t f = fronts_before; f < fronts_after_wetting; ++f) {
    BORDER_FV_1D* border = front_borders.in_use()[f];
    // A position the cut left behind may now be another border's.
    const std::int32_t at = border->computed_position;
    const bool listed = at >= 1 && at <= computed_borders.count &&
                        computed_borders.in_use()[static_cast<std::size_t>(at - 1)] == border;
    if (border->test_mark == 0 || listed) continue;
    // Its place is count + 1. What the list still holds past its count is
    // stale (the cut left it there): swapping with it would renumber a
    // border that is listed elsewhere, so the place is simply taken.
    computed_borders.put_border_at_position_1d_fv(border, computed_borders.count + 1);
    if (pure_water(border).drying_rule_1d_pw()) {
      computed_borders.count += 1;
    } else {
      front_borders.add_border_to_test_list_1d_fv(border);
    }
    border->test_mark = 0;
  }
  for (std::size_t f = fronts_after_wetting; f < front_borders.in_use().size(); ++f) {
    front_borders.in_use()[f]->set_index_border_fv(0);
  }
  for (BORDER_FV_1D* border : candidate_borders.in_use()) {
    if (border->test_mark == 0) continue;
    computed_borders.add_border_to_counted_list_1d_fv(border);
    static_cast<void>(pure_water(border).drying_rule_1d_pw());
    border->test_mark = 0;
  }
  computed_borders_front =
      computed_borders.count - computed_borders_wetted - computed_borders_inner;
  for (std::int32_t k = number_of_inner_borders + 1; k <= number_of_borders; ++k) {
    BORDER_FV_1D* border = borders.at(static_cast<std::size_t>(k - 1));
    if (border->upstream_node != nullptr && border->upstream_node->counted) {
      computed_borders.add_border_to_counted_list_1d_fv(border);
    } else {
      border->set_index_border_fv(0);
    }
  }
  computed_borders_end = computed_borders.count - computed_borders_front - computed_borders_wetted -
                         computed_borders_inner;
  // A fed cell still dry left with the cut; it comes back, or its inflow
  // would be lost until the lists are built again.
  if (!infiltration_nodes.in_use().empty()) update_infiltration_zones_1d_fv_pw();
  release_replaced_borders_1d_fv_pw();
}

void NETWORK_1D_FV_PW::move_controlled_borders_1d_pw() {
  for (BORDER_FV_1D* border : computed_borders.in_use()) {
    if (border->bc_type != kConditionControlled) continue;
    const std::span<double> values = border->bc_values();
    if (!border->pid_controller() || values.empty()) {
      throw ArgumentError("move_controlled_borders_1d_pw: " + border->describe_border() +
                          " has condition 8 without its controller or bc values");
    }
    const double x = values[0];
    const double u = border->pid_controller()->compute_pid_controller(x, current_time);
    values[0] = x + u * dt;
  }
}

void NETWORK_1D_FV_PW::compute_dt() {
  // An imposed discharge reaches a cell only through the computed
  // borders: on a cell that holds no water it would be lost.
  const bool time_accurate = step_mode == StepMode::time_accurate;
  for (std::int32_t k = number_of_inner_borders + 1; time_accurate && k <= number_of_borders; ++k) {
    const BORDER_FV_1D* border = borders.at(static_cast<std::size_t>(k - 1));
    if (border == nullptr || border->bc_type != kConditionDischarge) continue;
    const std::span<double> bc = border->bc_values();
    const NODE_1D_FV* cell = border->upstream_node;
    if (bc.size() < 2 || bc[1] == 0.0 || cell == nullptr) continue;
    const bool computed = cell->counted && cell->list_index >= 1 &&
                          cell->list_index <= number_of_rhs_nodes && border->computed_position >= 1;
    if (computed) continue;
    throw Error("compute_dt: the discharge of " + double_to_text(bc[1]) + " m3/s imposed on " +
                border->describe_border() + " enters " + cell->describe_cell() +
                ", which holds no water; feed a dry cell through an infiltration zone");
  }
  MESH_1D_FV::compute_dt();
}

void NETWORK_1D_FV_PW::iterate_onlyone_step_1d_fv() {
  step_end_facts_ = StepEndFacts{};
  const bool time_accurate = step_mode == StepMode::time_accurate;
  const bool has_zones = infiltration_zones.nb_zones > 0;
  if (time_accurate && has_zones) {
    infiltration_zones.update_infiltration_values();
    infiltration_zones.apply_infiltration_to_cells(1);
  }
  for (auto& zone : variable_infiltration_zones) zone->apply_variable_infiltration_zone_1d();
  averaged_borders.reset_border_averages_1d_fv();
  if (time_accurate && number_of_pid_controllers > 0) move_controlled_borders_1d_pw();
  const std::span<NODE_1D_FV* const> cells = computed_nodes.in_use();
  // Cells after these are listed only because a zone feeds them: their
  // borders are not computed, so they take their sources alone.
  const auto full_update = static_cast<std::size_t>(
      std::clamp<std::int32_t>(number_of_rhs_nodes, 0, static_cast<std::int32_t>(cells.size())));
  const std::int8_t node_update = step_code(kNodeUpdateSelector);
  const std::int8_t border_update = step_code(kBorderUpdateSelector);
  const std::int8_t friction = step_code(kFrictionSelector);
  step_layout_.lay_if_changed(*this);
  step_layout_.next_generation();
  for (current_stage = 1; current_stage <= rk_stages; ++current_stage) {
    // Each state is a function of the cells alone, so the two parts give
    // the bytes of one pass in list order; a flux that no junction reads
    // may follow its state at once.
    if (sweep_serves_1d_pw(border_update, node_update, friction)) {
      // The borders inside a chunk of cells wait for the sweep over it.
      border_states_1d_pw(border_update, true, true);
      balance_junctions_1d_fv();
      later_fluxes_1d_pw(border_update);
      sweep_1d_pw(full_update, border_update);
    } else {
      border_states_1d_pw(border_update, true);
      balance_junctions_1d_fv();
      later_fluxes_1d_pw(border_update);
      cells_by_arrays_1d_pw(full_update, node_update, friction);
    }
    for (std::size_t k = full_update; k < cells.size(); ++k) {
      step_layout_.forget_cell(cells[k]);
      cells[k]->dispatch_rhs_node_1d_pw(kSourcesOnly);
      cells[k]->dispatch_update_node_1d_pw(kSourcesOnly);
      cells[k]->compute_section_node_1d_fv(kLevelCurrent);
      cells[k]->accumulate_rk_stage_node_1d_pw();
    }
    // An imposed cell's stage value and stage sum are its condition, so the
    // combined value holds it.
    for (NODE_1D_FV* cell : imposed_nodes.in_use()) {
      step_layout_.forget_cell(cell);
      cell->impose_strong_bc_node_fv();
    }
    if (current_stage == 1 && rk_stages > 1 && time_accurate && has_zones) {
      infiltration_zones.apply_infiltration_to_cells(2);
    }
    for (auto& zone : variable_infiltration_zones) {
      zone->push_value_variable_infiltration_zone_1d();
      zone->apply_variable_infiltration_zone_1d();
    }
    const std::size_t weight = static_cast<std::size_t>(current_stage - 1);
    averaged_borders.accumulate_border_averages_1d_fv(
        weight < rk_coefficients.size() ? rk_coefficients[weight] : 0.0);
  }
  // The steady stop reads the change of the step before the sum becomes the start.
  if (stop_criterion != 0) measured_change = mean_over_nodes_1d_fv(steady_state_unknown);
  end_by_arrays_1d_pw();
}

double* NETWORK_1D_FV_PW::get_pointer_to_unknown(std::int32_t which, const CellAddress& address) {
  if (which == 6 || which == 7) {
    throw ArgumentError("get_pointer_to_unknown: kind " + std::to_string(which) +
                        " is not an address of the 1-D network (1 source, 3 length)");
  }
  const std::int32_t zone = address.i.value_or(0);
  const std::int32_t vector = address.j.value_or(0);
  const std::int32_t vertex = address.k.value_or(0);
  const SkeletonCell found = skeleton_cell(*this, zone, vector, vertex);
  if (found.cell == nullptr) {
    throw ArgumentError("get_pointer_to_unknown: " + place_text(zone, vector, "vertex", vertex) +
                        " " + found.wrong);
  }
  NODE_1D_FV& cell = *found.cell;
  if (which == 3) return &cell.length;
  if (which != 1) return nullptr;  // the network has no such value
  if (cell.source().empty()) cell.allocate_sources_node_fv();
  // Fed from outside: the cell is computed even while dry.
  infiltration_nodes.add_node_to_list_1d_fv(&cell);
  if (auto* pure = dynamic_cast<NODE_1D_PURE_WATER*>(&cell)) pure->fed_from_outside = true;
  return &cell.source()[0];
}

INFILTRATION_ZONE* NETWORK_1D_FV_PW::get_infiltration_zone(std::int32_t i) {
  if (i < 1 || i > infiltration_zones.nb_zones ||
      i > static_cast<std::int32_t>(infiltration_zones.zones.size())) {
    return nullptr;
  }
  return &infiltration_zones.zones[static_cast<std::size_t>(i - 1)];
}

}  // namespace vorozo
