/*
 * Gives access to the sections in zone 1 and blends the hydraulic tables of two of them. Lookups
 * go through one check that zone 1 exists, then through a bounds test and a type test. The blend
 * merges the depths of both tables, interpolates each table at every merged depth and weights the
 * results into a new table. Interpolation leaves its results in the section's own table, so two
 * blends that share a section must not run at the same time.
 */
#include "surfaces/cross_sections.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/sorting.hpp"

namespace vorozo {

ZONE& CROSS_SECTIONS::sections_zone(const char* operation) const {
  if (zones.count() < 1 || !zones(1)) {
    throw Error(std::string(operation) + ": the set of cross sections has no zone of sections");
  }
  return *zones(1);
}

// The range is tested before the list is indexed, and the cast turns a null entry or another kind
// of vector into null. Callers have to test the result.
CROSS_SECTION* CROSS_SECTIONS::get_cross_section(std::int32_t i) const {
  const ZONE& zone = sections_zone("get_cross_section");
  if (i < 1 || i > zone.vectors.count()) return nullptr;
  return dynamic_cast<CROSS_SECTION*>(zone.vectors(i).get());
}

TABULAR_VALUES CROSS_SECTIONS::get_tabular_cross_sections(std::int32_t i, std::int32_t j,
                                                          double w) const {
  CROSS_SECTION* a = get_cross_section(i);
  CROSS_SECTION* b = get_cross_section(j);
  // Pairs each position with its section so that the message can name the one that failed. Equal
  // positions are allowed.
  for (const auto& [position, section] : {std::pair{i, a}, std::pair{j, b}}) {
    if (section == nullptr) {
      throw ArgumentError("get_tabular_cross_sections: position " + std::to_string(position) +
                          " names no cross section");
    }
  }
  return build_table_cross_sections(*a, *b, w);
}

TABULAR_VALUES CROSS_SECTIONS::build_table_cross_sections(CROSS_SECTION& a, CROSS_SECTION& b,
                                                          double w) {
  TABULAR_VALUES& ta = a.table;
  TABULAR_VALUES& tb = b.table;
  for (const CROSS_SECTION* s : {&a, &b}) {
    if (s->table.values.empty() || s->table.values.rows() < 1) {
      throw Error("build_table_cross_sections: the section \"" + s->name + "\" has no table");
    }
  }
  const std::int32_t ca = ta.values.columns();
  const std::int32_t cb = tb.values.columns();
  const bool mixed = ca != cb;
  // Past this test, differing column counts mean one table of 3 and one of 4, and so two distinct
  // table objects.
  if (mixed && !((ca == 3 && cb == 4) || (ca == 4 && cb == 3))) {
    throw ArgumentError("build_table_cross_sections: tables of " + std::to_string(ca) + " and " +
                        std::to_string(cb) + " columns (\"" + a.name + "\", \"" + b.name +
                        "\") cannot be blended");
  }

  // The distinct depths of both tables, ascending.
  std::vector<double> x;
  x.reserve(static_cast<std::size_t>(ta.values.rows() + tb.values.rows()));
  x.insert(x.end(), tb.values.column(1), tb.values.column(1) + tb.values.rows());
  x.insert(x.end(), ta.values.column(1), ta.values.column(1) + ta.values.rows());
  // Sorting must come first, since unique drops only neighbouring equals. Depths 0 2 3 and 0 1 2
  // sort to 0 0 1 2 2 3 and leave 0 1 2 3, so m = 4.
  quicksort_double(1, static_cast<int>(x.size()), x);
  x.erase(std::unique(x.begin(), x.end()), x.end());
  const auto m = static_cast<std::int32_t>(x.size());

  TABULAR_VALUES result;
  result.init_tabular_values();
  const std::int32_t nc = std::max(ca, cb);
  result.allocate_tabular_values(m, nc);
  TableArray& r = result.values;
  // w is not limited to 0..1; a value outside extrapolates. With w = 0.25, values 2 and 6 blend to
  // 0.75 * 2 + 0.25 * 6 = 3.
  const double v = 1.0 - w;

  if (!mixed && (nc == 3 || nc == 4)) {
    for (std::int32_t i = 1; i <= m; ++i) {
      const double xi = x[static_cast<std::size_t>(i - 1)];
      if (nc == 3) {
        ta.interpolate_tabular_values(xi);
        tb.interpolate_tabular_values(xi);
      } else {
        ta.interpolate_tabular_values_alt(xi);
        tb.interpolate_tabular_values_alt(xi);
      }
      for (std::int32_t j = 1; j <= nc; ++j) r(i, j) = v * ta.result(j) + w * tb.result(j);
    }
  } else if (mixed) {
    TABULAR_VALUES& t = ca == 3 ? ta : tb;
    const TableArray& tv = t.values;
    // Widths of the 3-column table at its rows: the width whose trapezoid
    // integral over depth is the area, from the first row's perimeter.
    // Where two depths coincide the width carries on unchanged.
    std::vector<double> d(static_cast<std::size_t>(tv.rows()));
    d[0] = tv(1, 3);
    for (std::int32_t k = 1; k < tv.rows(); ++k) {
      const double dx = tv(k + 1, 1) - tv(k, 1);
      const auto i = static_cast<std::size_t>(k);
      // With width 2 at depth 0 and area growing from 0 to 6 by depth 2, the next width is 2 * 6 /
      // 2 - 2 = 4.
      d[i] = dx != 0.0 ? 2.0 * (tv(k + 1, 2) - tv(k, 2)) / dx - d[i - 1] : d[i - 1];
    }
    for (std::int32_t i = 1; i <= m; ++i) {
      const double xi = x[static_cast<std::size_t>(i - 1)];
      double widths[2];
      for (int side = 0; side < 2; ++side) {
        TABULAR_VALUES& s = side == 0 ? ta : tb;
        if (&s == &t) {
          s.interpolate_tabular_values(xi);
          // The clamp keeps the row valid as an index into both tv and d.
          const std::int32_t k = std::clamp(s.current_row, 1, tv.rows());
          const double dk = d[static_cast<std::size_t>(k - 1)];
          const double dx = s.result(1) - tv(k, 1);
          // The same trapezoid rule over the part of the step beyond row k: from width 2, an area
          // gain of 2.5 over depth 1 gives 2 * 2.5 / 1 - 2 = 3. On the row itself its own width is
          // taken, which avoids dividing by zero.
          widths[side] = dx != 0.0 ? 2.0 * (s.result(2) - tv(k, 2)) / dx - dk : dk;
        } else {
          s.interpolate_tabular_values_alt(xi);
          widths[side] = s.result(4);
        }
      }
      for (std::int32_t j = 1; j <= 3; ++j) r(i, j) = v * ta.result(j) + w * tb.result(j);
      // Slot 0 is always a and slot 1 always b, so the weights stay right whichever of them has 3
      // columns.
      r(i, 4) = v * widths[0] + w * widths[1];
    }
  }
  result.select_column_tabular_values(1, false);
  return result;
}

}  // namespace vorozo
