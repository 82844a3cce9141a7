// Borders given back to the mesh's storage: a border a front rule took out
// of service is built afresh where it stands and handed out again by the
// next border of its class, so that a river that wets and dries for a long
// run keeps a bounded number of border records and rows.
#include <algorithm>
#include <string>

#include "core/error.hpp"
#include "network1d/mesh_1d_fv.hpp"

namespace vorozo {

namespace {

template <class T>
void zero_row(ValueArray<T>& array, std::int32_t row) {
  if (row < 0 || row >= array.rows()) return;
  const std::span<T> values = array.row(row);
  std::fill(values.begin(), values.end(), T{});
}

}  // namespace

bool MESH_1D_FV::border_given_back_1d_fv(const BORDER_FV_1D* border) const noexcept {
  return std::any_of(free_borders_.begin(), free_borders_.end(),
                     [border](const FreeBorder& f) { return f.record == border; });
}

void MESH_1D_FV::give_back_border_1d_fv(BORDER_FV_1D& border) {
  constexpr const char* kOperation = "give_back_border_1d_fv";
  if (border_given_back_1d_fv(&border)) return;
  const std::int32_t number = border.position_number;
  if (number >= 1 && static_cast<std::size_t>(number) <= borders.size() &&
      borders[static_cast<std::size_t>(number - 1)] == &border) {
    throw ArgumentError(std::string(kOperation) + ": " + border.describe_border() +
                        " belongs to the border table");
  }
  if (border.mesh != this || border.value_row_1d_fv() < 0) {
    throw ArgumentError(std::string(kOperation) + ": " + border.describe_border() +
                        " was not made by this mesh");
  }
  const std::int32_t row = border.value_row_1d_fv();
  if (!border_records_.renew(&border)) {
    throw ArgumentError(std::string(kOperation) + ": the border was not made by this mesh");
  }
  zero_row(border_values.unknowns, row);
  zero_row(border_values.extra_unknowns, row);
  for (ValueArray<double>* a :
       {&border_values.fluxes, &border_values.flux_sums, &border_values.value_sums,
        &border_values.coefficients, &border_values.bc_values, &border_values.aux_values_3,
        &border_values.derivatives, &border_values.states, &border_values.bed_levels,
        &border_values.open_length, &border_values.scalar_sum_1, &border_values.scalar_sum_2,
        &bc_coefficient_values, &convective_area_values}) {
    zero_row(*a, row);
  }
  if (FV_BORDER_EXTRAS* e = border_values.find_extras(row)) {
    e->tabular_relations.clear();
    e->first_relation.reset();
    e->second_relation.reset();
    e->relation_value.clear();
    e->bc_series.reset();
  }
  free_borders_.push_back({&border, row});
}

}  // namespace vorozo
