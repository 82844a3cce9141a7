// Section geometry of the 1-D cells and borders: wetted area to depth,
// perimeter and top width, or depth to wetted area, by section kind. Every
// stage of every step runs it on every cell, so the common kinds take no
// virtual call and no allocation: the section tables are the mesh's own
// TABULAR_VALUES (no derived class), looked up by qualified calls.
//
// Rules the tables alone would not keep:
// - the top width of a tabulated section is the slope of area against
//   depth over the interval of the last lookup; an interval of no depth
//   extent (a repeated row, which section builders write) takes the width
//   of the nearest interval that has one, the lower first; a table with
//   none gives 0;
// - a width or diameter <= 0 and a tabulated kind without its table are
//   refused, naming the cell or border;
// - a circular section given a depth outside 0..D takes the nearest end;
// - a circular cell's section value 1 takes the wetted area, as every other
//   kind's does.
#include <algorithm>
#include <array>
#include <string>

#include "core/error.hpp"
#include "network1d/border_fv_1d.hpp"
#include "network1d/internal_helpers.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/node_1d_fv.hpp"
#include "numerics/circular_conduit.hpp"
#include "parameters/tabular_values.hpp"

namespace vorozo {

namespace {

using detail::tabulated;

constexpr std::int32_t kDepthColumn = 1;
constexpr std::int32_t kAreaColumn = 2;

// dA/dh over the interval of the last lookup, or the nearest interval of
// non-zero depth extent; 0 when no interval was fixed or none has extent.
double table_width(const TABULAR_VALUES& t) noexcept {
  const std::int32_t n = t.nb_rows;
  if (n < 2 || t.current_row <= 0 || t.values.rows() < n || t.values.columns() < kAreaColumn)
    return 0.0;
  const double* h = t.values.column(kDepthColumn);  // row i at h[i - 1]
  const double* a = t.values.column(kAreaColumn);
  const std::int32_t e = std::min(t.current_row, n - 1);
  // Interval i spans rows i and i + 1.
  const auto width_of = [&](std::int32_t i, double& w) {
    const double dh = h[i] - h[i - 1];
    if (dh == 0.0) return false;
    w = (a[i] - a[i - 1]) / dh;
    return true;
  };
  double w = 0.0;
  if (width_of(e, w)) return w;
  for (std::int32_t d = 1; d < n - 1; ++d) {
    if (e - d >= 1 && width_of(e - d, w)) return w;
    if (e + d <= n - 1 && width_of(e + d, w)) return w;
  }
  return 0.0;
}

// The abscissa column made `column` when it is not already.
void select_abscissa(TABULAR_VALUES& t, std::int32_t column) {
  if (t.abscissa_column != column) t.TABULAR_VALUES::select_column_tabular_values(column);
}

// Linear lookup (kinds 2 and -2, scaled for -2) or width-based lookup
// (kind 3) at x along column; the width it gives.
double look_up(TABULAR_VALUES& t, std::int8_t kind, std::int32_t column, double x) {
  select_abscissa(t, column);
  if (kind == kSectionTableWithWidth) {
    t.TABULAR_VALUES::interpolate_tabular_values_alt(x);
    return t.results[3];
  }
  t.TABULAR_VALUES::interpolate_tabular_values(x);
  if (kind == kSectionTableWithFactor) t.TABULAR_VALUES::scale_by_column_maximum(3, 1);
  return table_width(t);
}

// A table the kind can read: its column count (four for kind 3) and the
// results its links designate.
bool table_fits(const TABULAR_VALUES& t, std::int8_t kind) noexcept {
  const std::size_t columns = kind == kSectionTableWithWidth ? 4 : 3;
  return t.values.columns() >= static_cast<std::int32_t>(columns) && t.results.size() >= columns;
}

}  // namespace

// ---- Cells -------------------------------------------------------------------------------

namespace {

[[noreturn]] void refuse_cell(const NODE_1D_FV& node, const char* operation,
                              const std::string& what) {
  throw ArgumentError(std::string(operation) + ": " + node.describe_cell() + " " + what);
}

// The cell's table, checked for its kind.
TABULAR_VALUES& cell_table(const NODE_1D_FV& node, const char* operation) {
  if (node.section_table == nullptr) {
    refuse_cell(node, operation,
                "is of section kind " + std::to_string(node.section_type) + " and has no table");
  }
  if (!table_fits(*node.section_table, node.section_type)) {
    refuse_cell(node, operation,
                "has a section table of " + std::to_string(node.section_table->values.columns()) +
                    " columns, too few for section kind " + std::to_string(node.section_type));
  }
  return *node.section_table;
}

// Width or diameter (section value 4), refused when not positive.
double positive_value_4(const NODE_1D_FV& node, std::span<double* const> s, const char* operation,
                        const char* name) {
  const double v = *s[3];
  if (!(v > 0.0))
    refuse_cell(node, operation, "has the " + std::string(name) + " " + shortest_text(v));
  return v;
}

}  // namespace

void NODE_1D_FV::compute_section_node_1d_fv(std::int8_t level) {
  constexpr const char* kOperation = "compute_section_node_1d_fv";
  const std::span<UNKNOWNS_NODE> u = unknowns();
  if (u.size() < 2) refuse_cell(*this, kOperation, "has no wetted area (unknown 2)");
  const double* at = level_value(u[1], level);
  if (at == nullptr) return;
  const double area = *at;
  const std::span<double* const> s = section_values();
  if (s.size() < 4 || s[0] == nullptr || s[1] == nullptr || s[2] == nullptr || s[3] == nullptr) {
    if (section_type == kSectionRectangular || section_type == kSectionCircular ||
        tabulated(section_type))
      refuse_cell(*this, kOperation, "has its section values unlinked");
    return;
  }
  switch (section_type) {
    case kSectionRectangular: {
      const double b = positive_value_4(*this, s, kOperation, "width");
      width = b;
      *s[0] = area;
      *s[1] = area / b;
      *s[2] = 2.0 * area / b + b;
      return;
    }
    case kSectionCircular: {
      const double d = positive_value_4(*this, s, kOperation, "diameter");
      double depth = *s[1];
      double top = 0.0;
      double perimeter = 0.0;
      double a = area;
      circular_conduit_section(d, depth, top, perimeter, a, 4, true);
      *s[0] = area;
      *s[1] = depth;
      *s[2] = perimeter;
      width = top;
      return;
    }
    case kSectionTable:
    case kSectionTableWithWidth:
    case kSectionTableWithFactor:
      width = look_up(cell_table(*this, kOperation), section_type, kAreaColumn, area);
      return;
    default:
      return;
  }
}

void NODE_1D_FV::compute_section_for_value_node_1d_fv(std::int8_t given, double value,
                                                      std::int8_t level) {
  constexpr const char* kOperation = "compute_section_for_value_node_1d_fv";
  if (given != 2) return;
  const std::span<UNKNOWNS_NODE> u = unknowns();
  if (u.size() < 2) refuse_cell(*this, kOperation, "has no wetted area (unknown 2)");
  double* at = level_value(u[1], level);
  if (at == nullptr) return;
  const double depth = value;
  switch (section_type) {
    case kSectionRectangular:
    case kSectionCircular: {
      const std::span<double* const> s = section_values();
      if (s.size() < 4 || s[2] == nullptr || s[3] == nullptr)
        refuse_cell(*this, kOperation, "has its section values unlinked");
      if (section_type == kSectionRectangular) {
        const double b = positive_value_4(*this, s, kOperation, "width");
        width = b;
        *at = b * depth;
        return;
      }
      const double d = positive_value_4(*this, s, kOperation, "diameter");
      double h = std::clamp(depth, 0.0, d);
      double top = 0.0;
      double perimeter = 0.0;
      double area = 0.0;
      circular_conduit_section(d, h, top, perimeter, area, 1);
      *at = area;
      *s[2] = perimeter;
      width = top;
      return;
    }
    case kSectionTable:
    case kSectionTableWithWidth:
    case kSectionTableWithFactor: {
      TABULAR_VALUES& t = cell_table(*this, kOperation);
      width = look_up(t, section_type, kDepthColumn, depth);
      *at = t.results[1];
      return;
    }
    default:
      return;
  }
}

// ---- Borders -----------------------------------------------------------------------------

namespace {

[[noreturn]] void refuse_border(const BORDER_FV_1D& border, const char* operation,
                                const std::string& what) {
  throw ArgumentError(std::string(operation) + ": " + border.describe_border() + " " + what);
}

// The table of the border's first relation holder, checked for the kind.
TABULAR_VALUES& border_table(const BORDER_FV_1D& border, std::int8_t kind, const char* operation) {
  const std::span<TABULAR_RELATION> holders = border.tabular_relations();
  TABULAR_VALUES* t = holders.empty() ? nullptr : holders[0].first_relation.get();
  if (t == nullptr) {
    refuse_border(border, operation,
                  "is of section kind " + std::to_string(kind) + " and has no table");
  }
  if (!table_fits(*t, kind)) {
    refuse_border(border, operation,
                  "has a section table of " + std::to_string(t->values.columns()) +
                      " columns, too few for section kind " + std::to_string(kind));
  }
  return *t;
}

// B: what the first link of value record 4 designates, refused when not
// positive.
double border_section_width(const BORDER_FV_1D& border, std::span<const UNKNOWNS_BORDER> records,
                            const char* operation) {
  if (records[3].left_value == nullptr)
    refuse_border(border, operation, "has its width (value record 4) unlinked");
  const double b = *records[3].left_value;
  if (!(b > 0.0)) refuse_border(border, operation, "has the width " + shortest_text(b));
  return b;
}

// D: the upstream cell's section value 4, refused when not positive.
double border_diameter(const BORDER_FV_1D& border, const NODE_1D_FV& cell, const char* operation) {
  const std::span<double* const> s = cell.section_values();
  if (s.size() < 4 || s[3] == nullptr)
    refuse_border(border, operation, "has an upstream cell without its diameter");
  const double d = *s[3];
  if (!(d > 0.0)) refuse_border(border, operation, "has the diameter " + shortest_text(d));
  return d;
}

bool has_geometry(std::int8_t kind) noexcept {
  return kind == kSectionRectangular || kind == kSectionCircular || tabulated(kind);
}

}  // namespace

void BORDER_FV_1D::put_geometry_border_fv_1d(std::optional<double> area,
                                             std::optional<double> depth) {
  constexpr const char* kOperation = "put_geometry_border_fv_1d";
  if (upstream_node == nullptr) refuse_border(*this, kOperation, "has no upstream cell");
  const std::int8_t kind = upstream_node->section_type;
  const std::span<UNKNOWNS_BORDER> r = extra_unknowns();
  const std::span<UNKNOWNS_BORDER> u = unknowns();
  if (r.empty()) refuse_border(*this, kOperation, "has no value records");
  if (u.size() < 2) refuse_border(*this, kOperation, "has no wetted area (unknown 2)");
  if (has_geometry(kind) && (area || depth)) {
    if (r.size() < kBorderSectionRecords)
      refuse_border(*this, kOperation, "has fewer than four value records");
    double& a_rec = r[0].center_value;
    double& h_rec = r[1].center_value;
    double& p_rec = r[2].center_value;
    if (area) {
      const double a = *area;
      switch (kind) {
        case kSectionRectangular: {
          const double b = border_section_width(*this, r, kOperation);
          h_rec = a / b;
          width = b;
          a_rec = a;
          p_rec = 2.0 * a / b + b;
          break;
        }
        case kSectionCircular: {
          const double d = border_diameter(*this, *upstream_node, kOperation);
          double h = h_rec;
          double top = 0.0;
          double perimeter = 0.0;
          double given = a;
          circular_conduit_section(d, h, top, perimeter, given, 4, true);
          h_rec = h;
          width = top;
          p_rec = perimeter;
          a_rec = a;
          break;
        }
        default: {
          TABULAR_VALUES& t = border_table(*this, kind, kOperation);
          width = look_up(t, kind, kAreaColumn, a);
          a_rec = a;
          h_rec = t.results[0];
          p_rec = t.results[2];
          break;
        }
      }
    } else {
      const double h = *depth;
      switch (kind) {
        case kSectionRectangular: {
          const double b = border_section_width(*this, r, kOperation);
          width = b;
          a_rec = b * h;
          h_rec = h;
          p_rec = 2.0 * h + b;
          break;
        }
        case kSectionCircular: {
          const double d = border_diameter(*this, *upstream_node, kOperation);
          double hh = std::clamp(h, 0.0, d);
          double top = 0.0;
          double perimeter = 0.0;
          double a = 0.0;
          circular_conduit_section(d, hh, top, perimeter, a, 1);
          a_rec = a;
          p_rec = perimeter;
          width = top;
          h_rec = hh;
          break;
        }
        default: {
          TABULAR_VALUES& t = border_table(*this, kind, kOperation);
          width = look_up(t, kind, kDepthColumn, h);
          a_rec = t.results[1];
          h_rec = h;
          p_rec = t.results[2];
          break;
        }
      }
    }
  }
  u[1].center_value = r[0].center_value;
}

void BORDER_FV_1D::update_geometry_border_fv_1d(std::optional<double> area,
                                                std::optional<double> depth) {
  constexpr const char* kOperation = "update_geometry_border_fv_1d";
  if (!area && !depth) return;
  if (upstream_node == nullptr) refuse_border(*this, kOperation, "has no upstream cell");
  const std::int8_t kind = upstream_node->section_type;
  if (kind == kSectionRectangular) {
    const std::span<UNKNOWNS_BORDER> r = extra_unknowns();
    if (r.size() < kBorderSectionRecords)
      refuse_border(*this, kOperation, "has fewer than four value records");
    width = border_section_width(*this, r, kOperation);
  } else if (tabulated(kind)) {
    TABULAR_VALUES& t = border_table(*this, kind, kOperation);
    width = area ? look_up(t, kind, kAreaColumn, *area) : look_up(t, kind, kDepthColumn, *depth);
  }
}

}  // namespace vorozo
