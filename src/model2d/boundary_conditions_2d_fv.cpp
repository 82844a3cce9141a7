// Where the 2-D model's boundary conditions come from and how they are
// attached: weak ones to borders (".cl", an earlier run's ".par", one by
// cell indices, along a polyline), strong ones to nodes (".clf").
#include "model2d/boundary_conditions_2d_fv.hpp"

#include <algorithm>
#include <memory>
#include <set>
#include <span>
#include <string>

#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/internal_helpers.hpp"
#include "core/text.hpp"
#include "geometry/vector.hpp"
#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"
#include "model2d/model_2d_fv.hpp"
#include "model2d/prev_simulation.hpp"
#include "model2d/scheme_work_2d_fv.hpp"

namespace vorozo {

namespace {

using detail::checked_byte;

// The count line, checked against what the rest of the file can hold: a
// record of `items` values takes at least two characters a value.
std::int32_t record_count(ftn::ListReader& file, const std::string& path, int items) {
  std::int32_t n = 0;
  if (!file.read(n)) throw FileContentError(path, 1, "the file ends before its record count");
  const std::int64_t needed = static_cast<std::int64_t>(std::max(n, 0)) * items * 2 - 1;
  if (needed > static_cast<std::int64_t>(file.characters_left())) {
    throw FileContentError(path, file.line_number(),
                           "announces " + std::to_string(n) + " conditions, more than it holds");
  }
  return std::max(n, 0);
}

}  // namespace

std::vector<WEAK_CONDITION_RECORD> read_weak_condition_records(const std::string& path) {
  ftn::ListReader file = ftn::ListReader::from_file(path);
  const std::int32_t n = record_count(file, path, 5);
  std::vector<WEAK_CONDITION_RECORD> records(static_cast<std::size_t>(n));
  std::int32_t r = 0;
  for (WEAK_CONDITION_RECORD& c : records) {
    ++r;
    std::int32_t orientation = 0;
    std::int32_t kind = 0;
    if (!file.read(c.i, c.j, orientation, kind, c.value)) {
      throw FileContentError(
          path, file.line_number() + 1,
          "the file ends before condition " + std::to_string(r) + " of " + std::to_string(n));
    }
    c.line = file.line_number();
    c.orientation = checked_byte(orientation, "orientation", path, c.line);
    c.kind = checked_byte(kind, "kind", path, c.line);
    require_finite(path, c.line, "the value of condition " + std::to_string(r), c.value);
  }
  return records;
}

std::vector<STRONG_CONDITION_RECORD> read_strong_condition_records(const std::string& path) {
  ftn::ListReader file = ftn::ListReader::from_file(path);
  const std::int32_t n = record_count(file, path, 4);
  std::vector<STRONG_CONDITION_RECORD> records(static_cast<std::size_t>(n));
  std::int32_t r = 0;
  for (STRONG_CONDITION_RECORD& c : records) {
    ++r;
    std::int32_t kind = 0;
    if (!file.read(c.i, c.j, kind, c.value)) {
      throw FileContentError(
          path, file.line_number() + 1,
          "the file ends before condition " + std::to_string(r) + " of " + std::to_string(n));
    }
    c.line = file.line_number();
    c.kind = checked_byte(kind, "kind", path, c.line);
    require_finite(path, c.line, "the value of condition " + std::to_string(r), c.value);
  }
  return records;
}

namespace {

// The kind a weak code is stored as and the entry (from 1) of bc_values
// that takes its value; entry 0 takes none, kind 0 changes nothing.
struct WeakKind {
  std::uint8_t stored = 0;
  std::size_t entry = 0;
};

WeakKind weak_kind(std::int32_t code) {
  switch (code) {
    case 1:
      return {1, 1};
    case 2:
      return {2, 1};
    case 3:
    case 31:
      return {3, 2};
    case 32:
      return {3, 3};
    case 4:
      return {4, 1};
    case 5:
      return {5, 0};
    case 7:
      return {7, 4};
    case 71:
      return {71, 4};
    case 12:
      return {12, 1};
    case 61:
      return {61, 2};
    case 62:
      return {62, 3};
    case 63:
      return {63, 1};
    default:
      return {};
  }
}

void log_line(MODEL_2D_FV& m, std::string_view text) {
  m.logs[0].write_to_file(text, std::nullopt, std::nullopt, 1, m.verbose);
}

// The border of a condition at (i, j): orientation 1 the one between
// (i - 1, j) and (i, j), any other between (i, j - 1) and (i, j), from
// the node of (i, j) or else of the other cell. Null (logged) without.
BORDER_FV_2D* condition_border(MODEL_2D_FV& m, std::int32_t i, std::int32_t j,
                               std::int8_t orientation) {
  static constexpr const char* op = "read_boundary_conditions_2d_fv";
  if (NODE_2D_FV* node = m.node_2d_fv(m.node_at_ij_2d_fv(i, j), op)) {
    return orientation == 1 ? node->left_border() : node->down_border();
  }
  NODE_2D_FV* other = orientation == 1 ? m.node_2d_fv(m.node_at_ij_2d_fv(i - 1, j), op)
                                       : m.node_2d_fv(m.node_at_ij_2d_fv(i, j - 1), op);
  if (other != nullptr) return orientation == 1 ? other->right_border() : other->up_border();
  log_line(m, "Une condition limite est sans bord");
  return nullptr;
}

// On a cut-cell mesh a condition takes the first member of a multiple
// side, which gets its full length back: the mesh's spacing along it.
BORDER_FV_2D& condition_target(MODEL_2D_FV& m, BORDER_FV_2D& border, bool along_y) {
  if (!m.cutcell_in_use) return border;
  BORDER_FV_2D* target = &border;
  if (MULTIPLE_BORDER_2D_FV* side = as_multiple_border(&border)) {
    if (side->member_borders.count > 0 && side->member_borders(1) != nullptr) {
      target = side->member_borders(1);
    }
  }
  target->use_mesh_open_length(along_y);
  return *target;
}

// The border's condition values, made (zeros) when missing and long
// enough for entry: kinds 7 and 71 store a fourth value where the model
// sizes three.
std::span<double> condition_values(const MODEL_2D_FV& m, BORDER_FV_2D& border, std::size_t entry) {
  const auto width = std::max<std::int32_t>(m.border_extra_count, static_cast<std::int32_t>(entry));
  if (border.bc_values().size() < entry) {
    border.size_values(FV_BORDER_STORE::kBcValues, width, true);
  }
  border.allocate_aux_values_2_border_fv_2d();
  return border.bc_values();
}

// A weak condition of code `code` on border; the border given it, or null
// for a code that changes nothing.
BORDER_FV_2D* attach_weak(MODEL_2D_FV& m, BORDER_FV_2D& border, std::int8_t orientation,
                          std::int32_t code, double value) {
  const WeakKind k = weak_kind(code);
  if (k.stored == 0) return nullptr;
  BORDER_FV_2D& target = condition_target(m, border, orientation == 1);
  if (k.entry > 0) condition_values(m, target, k.entry)[k.entry - 1] = value;
  target.bc_type = k.stored;
  return &target;
}

// An earlier run's record: kinds 1, 2 and 3 are a depth and the
// discharges along x and along y, which become the normal or the
// tangential component by the border's orientation.
BORDER_FV_2D* attach_previous(MODEL_2D_FV& m, const PREV_BOUNDARY_CONDITION& c,
                              std::int8_t orientation) {
  BORDER_FV_2D* border = condition_border(m, c.i, c.j, orientation);
  if (border == nullptr) return nullptr;
  BORDER_FV_2D& target = condition_target(m, *border, orientation == 1);
  const std::span<double> v = condition_values(m, target, 3);
  const bool along_x = orientation == 1;
  switch (c.kind) {
    case 1:
      v[0] = c.value;
      target.bc_type = 1;
      break;
    case 2:
      v[along_x ? 1 : 2] = c.value;
      target.bc_type = 3;
      break;
    case 3:
      v[along_x ? 2 : 1] = c.value;
      target.bc_type = 3;
      break;
    default:
      break;
  }
  return &target;
}

}  // namespace

void MODEL_2D_FV::impose_weak_condition_2d_fv(std::int32_t i, std::int32_t j,
                                              std::int8_t orientation, std::int8_t kind,
                                              double value) {
  if (BORDER_FV_2D* border = condition_border(*this, i, j, orientation)) {
    attach_weak(*this, *border, orientation, kind, value);
  }
  scheme_work_.reset();
}

void MODEL_2D_FV::read_boundary_conditions_2d_fv() {
  // Read again (a reset): nothing of the files' earlier reading is kept.
  for (NODE_2D_FV* node : strong_condition_nodes.in_use()) {
    if (node != nullptr) node->type_of_strong_bc = 0;
  }
  strong_condition_nodes.count = 0;
  for (BORDER_FV_2D* border : file_condition_borders) {
    border->bc_type = 0;
    const std::span<double> v = border->bc_values();
    std::fill(v.begin(), v.end(), 0.0);
  }
  file_condition_borders.clear();
  // The step's work holds each border's role: made again for the new
  // conditions.
  scheme_work_.reset();
  std::set<BORDER_FV_2D*> given;
  const auto remember = [&](BORDER_FV_2D* border) {
    if (border != nullptr && given.insert(border).second) file_condition_borders.push_back(border);
  };

  log_line(*this, "Read Boundary condition from file...");
  const std::string weak = simulation_file_2d_fv(".cl");
  if (file_exists(weak)) {
    log_line(*this, "Read Weak Boundary Conditions from file...");
    for (const WEAK_CONDITION_RECORD& c : read_weak_condition_records(weak)) {
      if (BORDER_FV_2D* border = condition_border(*this, c.i, c.j, c.orientation)) {
        remember(attach_weak(*this, *border, c.orientation, c.kind, c.value));
      }
    }
    const std::string strong = simulation_file_2d_fv(".clf");
    if (!file_exists(strong)) return;
    log_line(*this, "Read Srtong Boundary Conditions from file...");
    bool warned = false;
    for (const STRONG_CONDITION_RECORD& c : read_strong_condition_records(strong)) {
      NODE_2D_FV* node = node_2d_fv(node_at_ij_2d_fv(c.i, c.j), "read_boundary_conditions_2d_fv");
      if (node == nullptr) {
        log_line(*this, "Une condition limite forte est sans noeud");
        continue;
      }
      node->type_of_strong_bc = static_cast<std::uint8_t>(c.kind);
      node->extras().strong_bc_value = c.value;
      strong_condition_nodes.add_node_to_list_2d_fv(node);
      const std::size_t needs = c.kind == 5 ? 6 : c.kind == 3 || c.kind == 4 ? 5 : 0;
      if (!warned && needs > node->unknowns().size()) {
        warned = true;
        logs[0].write_warning_log_file(
            strong + " line " + std::to_string(c.line) + ": strong kind " + std::to_string(c.kind) +
                " imposes unknown " + std::to_string(needs) +
                ", which the nodes of this model do not hold: it has no effect",
            verbose);
      }
    }
    return;
  }
  logs[0].write_warning_log_file("Missing file : .cl", verbose);
  const std::string previous = simulation_file_2d_fv(".par");
  if (!file_exists(previous)) return;
  logs[0].write_warning_log_file("Read prev CL : .par", verbose);
  PREV_SIMULATION run;
  run.generic_name = std::string(trim_blanks(simulation_stem));
  run.parameters.read_prev_parameters_simul();
  for (const PREV_BOUNDARY_CONDITION& c : run.parameters.conditions_2.conditions) {
    remember(attach_previous(*this, c, 1));
  }
  for (const PREV_BOUNDARY_CONDITION& c : run.parameters.conditions_3.conditions) {
    remember(attach_previous(*this, c, 2));
  }
}

void MODEL_2D_FV::impose_condition_along_vector_2d_fv(const VECTOR& polyline, std::int8_t kind,
                                                      double& value) {
  static constexpr const char* op = "impose_condition_along_vector_2d_fv";
  scheme_work_.reset();
  const HEADER_QUOR_ARRAY header = get_header_mesh();
  // The trace follows the edge of the cells in the domain.
  std::vector<std::int8_t> mask(active_mask.data(), active_mask.data() + active_mask.size());
  for (const NODE_2D_FV* node : all_nodes) {
    if (node->active) continue;
    const std::int64_t at = static_cast<std::int64_t>(node->index_j - 1) * nx + node->index_i - 1;
    if (at >= 0 && at < static_cast<std::int64_t>(mask.size()))
      mask[static_cast<std::size_t>(at)] = 0;
  }
  const std::unique_ptr<VECTOR> traced = polyline.discretize_vector_on_grid(header, mask);
  if (!traced) return;
  if (kind == 3) {
    // The total over the full lengths of the borders found: n dx only on
    // square cells.
    double total = 0.0;
    for (const SEGMENT_PTR* s = traced->first(); s != nullptr; s = s->next) {
      if (const BORDER_FV_2D* b = border_on_segment_2d_fv(*s))
        total += b->orientation == 1 ? dy : dx;
    }
    if (!(total > 0.0)) {
      logs[0].write_to_file(std::string(op) + ": no border on the polyline, discharge kept",
                            std::nullopt, value, 1, verbose);
      return;
    }
    value = value / total;
  }
  (void)op;
  for (const SEGMENT_PTR* s = traced->first(); s != nullptr; s = s->next) {
    BORDER_FV_2D* found = border_on_segment_2d_fv(*s);
    if (found == nullptr) continue;
    BORDER_FV_2D& border = condition_target(*this, *found, found->orientation == 1);
    condition_values(*this, border, 0);
    const VERTEX& a = *s->vertex;
    const VERTEX& b = *s->next->vertex;
    const double sign =
        border.orientation == 1 ? (b.y < a.y ? -1.0 : 1.0) : (a.x < b.x ? -1.0 : 1.0);
    switch (kind) {
      case 1:
      case 2:
      case 4:
      case 12:
        condition_values(*this, border, 1)[0] = value;
        border.bc_type = static_cast<std::uint8_t>(kind);
        break;
      case 3:
      case 31:
        condition_values(*this, border, 2)[1] = -(sign * value);
        border.bc_type = 3;
        break;
      case 32:
        condition_values(*this, border, 3)[2] = -(sign * value);
        border.bc_type = 3;
        break;
      case 5:
        border.bc_type = 5;
        break;
      case 7:
      case 71:
        condition_values(*this, border, 4)[3] = value;
        border.bc_type = static_cast<std::uint8_t>(kind);
        break;
      default:
        break;
    }
  }
}

void MODEL_2D_FV::warn_wall_conditions_2d_fv() {
  std::set<std::uint8_t> kinds;
  for (const std::vector<BORDER_FV_2D*>* list : {&borders, &created_borders}) {
    for (const BORDER_FV_2D* b : *list) {
      if (b != nullptr && weak_kind_acts_as_wall(b->bc_type)) kinds.insert(b->bc_type);
    }
  }
  for (const std::uint8_t kind : kinds) {
    logs[0].write_warning_log_file("Weak boundary condition kind " + std::to_string(kind) +
                                       " has no effect on shallow water: its borders are walls",
                                   verbose);
  }
}

}  // namespace vorozo
