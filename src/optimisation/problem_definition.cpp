/*
 * Fills a PROBLEM_DEFINITION from the caller's data, either as a general problem with bounds and a
 * procedure, or as a polynomial fit with coefficients and a table. Numbers are copied out of the
 * caller's spans, while a table passed by pointer is only referred to. The other half runs at
 * evaluation time: a procedure seeds its FUNC variables at a point, then builds the objective and
 * constraints from them, so values and derivatives travel together. Size errors throw
 * ArgumentError, whereas a bad degree or absent fit data writes a console line and returns.
 */
#include "optimisation/problem_definition.hpp"

#include <string>
#include <utility>

#include "core/console.hpp"
#include "core/error.hpp"
#include "optimisation/auto_deriv.hpp"
#include "parameters/tabular_values.hpp"

namespace vorozo {

// The special members are defaulted here, not in the header, because the header only
// forward-declares TABULAR_VALUES and the unique_ptr to it needs the complete type to delete it.
PROBLEM_DEFINITION::PROBLEM_DEFINITION() = default;
PROBLEM_DEFINITION::~PROBLEM_DEFINITION() = default;
// Moving hands over the table's allocation without relocating it, so the copied data_table pointer
// still matches owned_table in the destination.
PROBLEM_DEFINITION::PROBLEM_DEFINITION(PROBLEM_DEFINITION&&) noexcept = default;
PROBLEM_DEFINITION& PROBLEM_DEFINITION::operator=(PROBLEM_DEFINITION&&) noexcept = default;

namespace {

void require(bool ok, const std::string& what) {
  if (!ok) throw ArgumentError(what);
}

// A negative count would turn into a huge size here, so callers check the sign first.
std::size_t as_size(std::int32_t count) {
  return static_cast<std::size_t>(count);
}

}  // namespace

void define_general_problem(PROBLEM_DEFINITION& definition, std::int32_t n, std::int32_t m,
                            std::span<const double> start, std::span<const double> x_lower,
                            std::span<const double> x_upper, std::span<const double> g_lower,
                            std::span<const double> g_upper, ProblemProcedure procedure) {
  // The sign test must come before the span tests below, which convert n and m to unsigned sizes.
  require(n >= 0 && m >= 0, "define_general_problem: n = " + std::to_string(n) +
                                " and m = " + std::to_string(m) + " cannot be sizes");
  require(
      start.size() >= as_size(n) && x_lower.size() >= as_size(n) && x_upper.size() >= as_size(n),
      "define_general_problem: the start point and the variable bounds need " + std::to_string(n) +
          " values each");
  require(
      g_lower.size() >= as_size(m) && g_upper.size() >= as_size(m),
      "define_general_problem: the constraint bounds need " + std::to_string(m) + " values each");
  require(static_cast<bool>(procedure), "define_general_problem: no procedure given");

  // Nothing is written until all the checks have passed, so a rejected call leaves the definition
  // as it was.
  definition.n = n;
  definition.m = m;
  // The first n values are copied and a longer span's tail is ignored; the caller's arrays need
  // not outlive this call.
  definition.start.assign(start.begin(), start.begin() + n);
  definition.lower.assign(x_lower.begin(), x_lower.begin() + n);
  // The constraint bounds go directly behind the variable bounds. With n = 4 and m = 2, lower has
  // 6 entries: 0 to 3 for the variables, 4 and 5 for the constraints. upper must keep the same
  // layout.
  definition.lower.insert(definition.lower.end(), g_lower.begin(), g_lower.begin() + m);
  definition.upper.assign(x_upper.begin(), x_upper.begin() + n);
  definition.upper.insert(definition.upper.end(), g_upper.begin(), g_upper.begin() + m);
  definition.kind = PROBLEM_DEFINITION::kGeneral;
  definition.evaluate = std::move(procedure);
}

void define_polynomial_fit_problem(PROBLEM_DEFINITION& definition, std::int32_t degree,
                                   std::optional<std::string_view> file_name, TABULAR_VALUES* table,
                                   std::optional<std::span<const double>> coefficients) {
  // The kind is set before the degree is checked, so after a bad degree the definition is already
  // of kind 2 while its other fields keep their former values.
  definition.kind = PROBLEM_DEFINITION::kPolynomialFit;
  if (degree < 1) {
    console().write_line("Bad degree ! -- Retry !!");
    return;
  }
  // A polynomial of degree 3 has 4 coefficients, constant term included. Widening before the
  // addition keeps the largest 32-bit degree from overflowing.
  const std::size_t count = static_cast<std::size_t>(degree) + 1;
  require(!coefficients || coefficients->size() >= count,
          "define_polynomial_fit_problem: degree " + std::to_string(degree) + " needs " +
              std::to_string(count) + " coefficients");
  // Zeros are the start when no coefficients are given; otherwise the first count values replace
  // them and any further ones are ignored.
  definition.start.assign(count, 0.0);
  if (coefficients) {
    definition.start.assign(coefficients->begin(), coefficients->begin() + count);
  }
  // A file name takes precedence: when both a file and a table are given, the table is not looked
  // at.
  if (file_name) {
    // The file is loaded into a local table first, so if loading throws, the definition still has
    // its previous table and a matching data_table.
    auto read = std::make_unique<TABULAR_VALUES>();
    read->load_tabular_values(*file_name);
    definition.owned_table = std::move(read);
    definition.data_table = definition.owned_table.get();
  } else if (table != nullptr) {
    // A table read by an earlier call is released, since data_table now refers to the caller's
    // table, which must outlive its use through this definition.
    definition.owned_table.reset();
    definition.data_table = table;
  } else {
    console().write_line("No data to fit -- Retry !!");
  }
}

void seed_variables(std::span<FUNC> variables, std::span<const double> point) {
  require(point.size() >= variables.size(), "seed_variables: " + std::to_string(variables.size()) +
                                                " variables but " + std::to_string(point.size()) +
                                                " values");
  for (std::size_t i = 0; i < variables.size(); ++i) {
    // indep_scalar numbers the variables from 1 while the spans count from 0, so variables[0]
    // becomes variable 1 at point[0].
    indep_scalar(static_cast<std::int32_t>(i + 1), variables[i], point[i]);
  }
}

// At the point (1, 5, 5, 1) the objective is 1 * 1 * (1 + 5 + 5) + 5 = 16, the first constraint is
// 25 and the second is 1 + 25 + 25 + 1 = 52.
void demonstration_definition(std::int32_t n, std::int32_t m, FUNC& objective,
                              std::span<FUNC> constraints, std::span<FUNC> variables,
                              std::optional<std::span<const double>> point) {
  require(n == 4 && m == 2 && variables.size() >= 4 && constraints.size() >= 2,
          "demonstration_definition: the demonstration has 4 variables and 2 constraints");
  // Seeding has to precede the expressions, which read the variables' current state. Without a
  // point the variables are used as they stand, so the caller must have set them before.
  if (point) seed_variables(variables.first(4), *point);
  const FUNC& x1 = variables[0];
  const FUNC& x2 = variables[1];
  const FUNC& x3 = variables[2];
  const FUNC& x4 = variables[3];
  assign_func_func(objective, ((x1 * x4) * ((x1 + x2) + x3)) + x3);
  assign_func_func(constraints[0], ((x1 * x2) * x3) * x4);
  assign_func_func(constraints[1], ((pow(x1, 2.0) + pow(x2, 2.0)) + pow(x3, 2.0)) + pow(x4, 2.0));
}

}  // namespace vorozo
