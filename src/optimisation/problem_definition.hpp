// What describes an optimisation problem to IPOPT_PROBLEM, when neither the
// built-in demonstration nor a mesh does: sizes, bounds, a start point and a
// procedure that computes the objective and the constraints on FUNC values,
// so that every derivative the solver asks for is exact.
//
// A definition belongs to whoever builds it; a problem only points to it and
// must not outlive it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "optimisation/ad_value.hpp"

namespace vorozo {

class TABULAR_VALUES;

// The procedure of a general definition: (n, m, objective, constraints,
// variables, point). When the point is given it first seeds variable i at
// point(i) (seed_variables does it), then computes the objective and the m
// constraints from the variables. Seeding more than ten variables writes
// "error in auto_deriv: indep_scalar" and throws ArgumentError.
using ProblemProcedure =
    std::function<void(std::int32_t n, std::int32_t m, FUNC& objective, std::span<FUNC> constraints,
                       std::span<FUNC> variables, std::optional<std::span<const double>> point)>;

struct PROBLEM_DEFINITION {
  static constexpr std::int32_t kGeneral = 3;
  static constexpr std::int32_t kPolynomialFit = 2;

  std::int32_t kind = 0;
  // The series to fit (polynomial fit): owned when the builder read it from
  // a file, the caller's otherwise.
  TABULAR_VALUES* data_table = nullptr;
  std::unique_ptr<TABULAR_VALUES> owned_table;  // what data_table points to, when read here
  // The start point of the n variables (general); the degree + 1
  // coefficients (polynomial fit).
  std::vector<double> start;
  std::int32_t n = 0;
  std::int32_t m = 0;
  // n + m each: the variables' bounds, then the constraints'.
  std::vector<double> lower;
  std::vector<double> upper;
  ProblemProcedure evaluate;

  PROBLEM_DEFINITION();
  ~PROBLEM_DEFINITION();
  PROBLEM_DEFINITION(PROBLEM_DEFINITION&&) noexcept;
  PROBLEM_DEFINITION& operator=(PROBLEM_DEFINITION&&) noexcept;
};

// A general definition (kind 3) of n variables and m constraints. Spans
// shorter than n or m, or negative sizes, are an ArgumentError.
void define_general_problem(PROBLEM_DEFINITION& definition, std::int32_t n, std::int32_t m,
                            std::span<const double> start, std::span<const double> x_lower,
                            std::span<const double> x_upper, std::span<const double> g_lower,
                            std::span<const double> g_upper, ProblemProcedure procedure);

// A polynomial fit (kind 2) of the given degree: degree + 1 coefficients,
// zero or the given ones, and the data from a table file (read now) or the
// caller's table. Degree below 1: "Bad degree ! -- Retry !!" and nothing
// else; neither file nor table: "No data to fit -- Retry !!". Nothing makes
// such a definition solvable: it sets no sizes or bounds.
void define_polynomial_fit_problem(
    PROBLEM_DEFINITION& definition, std::int32_t degree,
    std::optional<std::string_view> file_name = std::nullopt, TABULAR_VALUES* table = nullptr,
    std::optional<std::span<const double>> coefficients = std::nullopt);

// variables[i - 1] becomes variable i at point[i - 1] for i = 1..n, n being
// the size of variables (point must hold as many).
void seed_variables(std::span<FUNC> variables, std::span<const double> point);

// The demonstration problem as a procedure (n = 4, m = 2):
//   objective = x1 x4 (x1 + x2 + x3) + x3,
//   constraint 1 = x1 x2 x3 x4, constraint 2 = x1^2 + x2^2 + x3^2 + x4^2.
void demonstration_definition(std::int32_t n, std::int32_t m, FUNC& objective,
                              std::span<FUNC> constraints, std::span<FUNC> variables,
                              std::optional<std::span<const double>> point);

}  // namespace vorozo
