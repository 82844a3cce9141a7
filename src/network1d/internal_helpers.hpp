// Small helpers that several files of the one-dimensional network share.
// Not part of the library's interface.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/number_text.hpp"
#include "network1d/node_1d_fv.hpp"
#include "numerics/newton_finite_difference.hpp"

namespace vorozo::detail {

// A section kind that reads its geometry from a table.
inline bool tabulated(std::int8_t kind) noexcept {
  return kind == kSectionTable || kind == kSectionTableWithWidth || kind == kSectionTableWithFactor;
}

// A name between apostrophes, an apostrophe in it doubled, as a
// list-directed read takes it back.
inline std::string quoted_name(std::string_view name) {
  std::string q = "'";
  for (const char c : name) {
    q += c;
    if (c == '\'') q += '\'';
  }
  return q + "'";
}

// The wetted area a Newton solve of a cell or border found. It may only end
// converged, or without a direction at the caller's own state (a law flat
// there, as at rest: the area stays). Any other end raises, naming what()
// (the solve and its cell or border, built only then), where it stopped and
// its residual (`residual` says what target - f is).
template <class What>
double solved_area(const NewtonResult& r, std::string_view residual, What&& what) {
  const bool finite = std::isfinite(r.x) && std::isfinite(r.residual);
  if (finite && (r.end == NewtonEnd::kConverged || (r.end == NewtonEnd::kNoSlope && r.passes == 1)))
    return r.x;
  const char* why = !finite                        ? " met a value that is not finite"
                    : r.end == NewtonEnd::kNoSlope ? " did not converge (its slope vanished)"
                                                   : " did not converge";
  throw Error(std::string(what()) + why + ": after " + int_to_text(r.passes) +
              (r.passes == 1 ? " pass" : " passes") + " at the wetted area " + shortest_text(r.x) +
              " m2, the residual (" + std::string(residual) + ") is " + shortest_text(r.residual));
}

}  // namespace vorozo::detail
