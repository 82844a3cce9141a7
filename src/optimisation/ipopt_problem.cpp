// The problem itself: defaults, initialisation, arrays, structure,
// evaluation and the accessors the callbacks answer from. The solve
// sequences and Ipopt's side are in ipopt_solve.cpp.
#include "optimisation/ipopt_problem.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/error.hpp"
#include "core/internal_helpers.hpp"
#include "mesh/mesh_gen.hpp"
#include "optimisation/problem_definition.hpp"
#include "parameters/tabular_values.hpp"

namespace vorozo {

namespace {

using detail::extent;

// The packed n x n upper triangle's size.
std::int32_t triangle(std::int32_t n) {
  // The product is formed in 32 bits before the halving, so n must stay at or below 46340. Four
  // variables give 10 positions.
  return n * (n + 1) / 2;
}

// The two points besides the start point where a general definition's
// derivative pattern is taken (the header says where they lie). Each
// variable sits at its own fraction of its bounds, so that neither a bound,
// a centre nor a tie between variables (where x_i - x_j, or a product with
// a zero factor, would hide a derivative) is likely.
constexpr double kGoldenFraction = 0.6180339887498949;  // frac(phi)
constexpr double kRoot2Fraction = 0.41421356237309515;  // frac(sqrt 2)

// Picks the coordinate of one variable from whichever of its sides are closed. Bounds 1 and 5 with
// fraction 0.618 give 1 + 0.618 * 4 = 3.472. A lower bound of 10 with an open upper side gives 10
// + 1.118 * 10 = 21.18. With both sides open the result is 1.118, or -1.118 for the second point.
double probe_coordinate(double lower, double upper, double fraction, bool second) {
  const bool closed_below = lower > -kIpoptInfinity;
  const bool closed_above = upper < kIpoptInfinity;
  if (closed_below && closed_above) {
    if (lower == upper) return lower;
    return lower + fraction * (upper - lower);
  }
  const double offset = 0.5 + fraction;
  // The factor is at least 1, so a bound of zero still moves the point off the bound: lower = 0
  // gives the offset itself. A larger bound scales the step with its own size.
  if (closed_below) return lower + offset * std::max(1.0, std::fabs(lower));
  if (closed_above) return upper - offset * std::max(1.0, std::fabs(upper));
  return second ? -offset : offset;
}

std::vector<double> probe_point(const std::vector<double>& lower, const std::vector<double>& upper,
                                std::int32_t n, bool second) {
  std::vector<double> point(extent(n));
  const double step = second ? kRoot2Fraction : kGoldenFraction;
  for (std::int32_t i = 1; i <= n; ++i) {
    // Counting i from 1 matters: i = 0 would give fraction 0 and put the variable on its lower
    // bound. The golden step yields 0.618, 0.236, 0.854 for i = 1, 2, 3. As the step stands for an
    // irrational number, its multiples do not repeat modulo 1, which keeps variables with equal
    // bounds apart.
    const double fraction = std::fmod(i * step, 1.0);
    point[i - 1] = probe_coordinate(lower[i - 1], upper[i - 1], fraction, second);
  }
  return point;
}

}  // namespace

IPOPT_PROBLEM::IPOPT_PROBLEM() = default;
IPOPT_PROBLEM::~IPOPT_PROBLEM() = default;

std::string IPOPT_PROBLEM::name() const {
  return "optimisation problem " + std::to_string(list_index);
}

// ---- Links and times -----------------------------------------------------------

void IPOPT_PROBLEM::set_host(MESH_GEN* mesh) {
  host_ = mesh;
  // The pointer and the token must change together, because the token alone tells whether the
  // pointer may still be followed. Without a mesh the token is empty.
  host_token_ = mesh != nullptr ? mesh->liveness_token() : std::weak_ptr<const void>();
}

bool IPOPT_PROBLEM::host_alive() const noexcept {
  // An empty token also reads as expired, so the null test has to come first; otherwise a problem
  // without a host would count as having lost it.
  return host_ == nullptr || !host_token_.expired();
}

void IPOPT_PROBLEM::check_host() const {
  if (!host_alive()) throw Error(name() + ": its mesh has been destroyed");
}

// Hook calls and the time accessors here fetch the mesh through this method rather than from
// host_, so that a dangling pointer turns into an Error before it is followed. A null result means
// that there is no host, which is not an error.
MESH_GEN* IPOPT_PROBLEM::live_host() const {
  check_host();
  return host_;
}

std::optional<double> IPOPT_PROBLEM::time() const {
  // The problem's own time is read only without a host. A destroyed host throws here instead of
  // silently falling back to own_time_.
  if (const MESH_GEN* mesh = live_host()) return mesh->current_time;
  return own_time_;
}

std::optional<double> IPOPT_PROBLEM::end_time() const {
  if (const MESH_GEN* mesh = live_host()) return mesh->end_time;
  return own_end_time_;
}

// ---- Set-up ----------------------------------------------------------------------

void IPOPT_PROBLEM::init_ipopt_problem() {
  // The values of an earlier set-up must not answer for the new one, even at a bitwise equal
  // point, so evaluated_at answers false until the next evaluation.
  evaluated_ = false;
  if (definition != nullptr) {
    const PROBLEM_DEFINITION& d = *definition;
    // Tested before the kinds part ways, since both a polynomial fit and a general definition rely
    // on it: the fit takes its number of coefficients from the length of the start point.
    if (d.start.empty()) throw ArgumentError(name() + ": its definition has no start point");
    if (d.kind == PROBLEM_DEFINITION::kPolynomialFit) {
      init_polynomial_fit();
      return;
    }
    // The definition keeps variable bounds and constraint bounds in one vector, variables first.
    // With n = 2 and m = 1, lower needs 3 values: two for x_lower, then one for g_lower. The
    // negative sizes are tested first so that extent is not reached with one.
    if (d.n < 0 || d.m < 0 || d.lower.size() < extent(d.n) + extent(d.m) ||
        d.upper.size() < extent(d.n) + extent(d.m)) {
      throw ArgumentError(name() + ": its definition's bounds do not cover " + std::to_string(d.n) +
                          " variables and " + std::to_string(d.m) + " constraints");
    }
    if (d.kind == PROBLEM_DEFINITION::kGeneral) {
      if (d.start.size() != extent(d.n)) {
        throw ArgumentError(name() + ": its definition's start point has " +
                            std::to_string(d.start.size()) + " values for " + std::to_string(d.n) +
                            " variables");
      }
      if (!d.evaluate) throw ArgumentError(name() + ": its definition has no procedure");
    }
    n = d.n;
    m = d.m;
    // Reads n and m, so they are set just above, and zeroes x, the bounds and int_data, so those
    // are filled below. For a general definition it also sizes x_func and g_func, which the
    // structure search requires.
    allocate_arrays_ipopt_problem(1);
    std::copy_n(d.lower.begin(), n, x_lower.begin());
    std::copy_n(d.upper.begin(), n, x_upper.begin());
    std::copy_n(d.lower.begin() + n, m, g_lower.begin());
    std::copy_n(d.upper.begin() + n, m, g_upper.begin());
    x = d.start;
    int_data = {list_index, list_aux};
    if (d.kind == PROBLEM_DEFINITION::kGeneral) {
      // Second order is requested before the procedure first runs, because the structure search
      // reads both the first derivatives d and the second derivatives h of its results.
      set_derivative_order(2);
      setup_from_definition_ipopt_problem();
    }
    return;
  }
  if (kind == kDemonstration) {
    init_demonstration();
  } else if (kind == kMesh || kind == kMeshDefault) {
    if (MESH_GEN* mesh = live_host()) mesh->optimisation_hook_40();
  }
  // Whatever the source, the callbacks find the problem by this.
  int_data = {list_index, list_aux};
}

void IPOPT_PROBLEM::init_polynomial_fit() {
  const TABULAR_VALUES* table = definition->data_table;
  if (table == nullptr || table->nb_rows < 1 || table->values.rows() < table->nb_rows ||
      table->values.columns() < 2) {
    throw ArgumentError(name() + ": its polynomial fit has no series of two columns to fit");
  }
  // The coefficients are free, and the objective alone has derivatives.
  n = static_cast<std::int32_t>(definition->start.size());
  m = 0;
  allocate_arrays_ipopt_problem(1);
  std::fill(x_lower.begin(), x_lower.end(), -kIpoptInfinity);
  std::fill(x_upper.begin(), x_upper.end(), kIpoptInfinity);
  x = definition->start;
  jac_count = 0;
  hess_count = triangle(n);
  contribution_count = hess_count;
  // The order is fixed: counts first, then the arrays sized from them, then the dense structure,
  // which throws when counts and arrays disagree.
  allocate_arrays_ipopt_problem(3);
  set_sparsity_ipopt_problem();
  int_data = {list_index, list_aux};
}

void IPOPT_PROBLEM::init_demonstration() {
  n = 4;
  m = 2;
  allocate_arrays_ipopt_problem(1);
  jac_count = 8;
  contribution_count = 16;
  hess_count = 10;
  // Both allocations come before the data below, since they overwrite what they size with zeros.
  // The lists assigned afterwards must keep the lengths given by n, m and the three counts.
  allocate_arrays_ipopt_problem(3);
  x = {1.0, 5.0, 5.0, 1.0};
  objective = 0.0;
  x_lower = {1.0, 1.0, 1.0, 1.0};
  x_upper = {5.0, 5.0, 5.0, 5.0};
  g_lower = {25.0, 40.0};
  g_upper = {1e40, 40.0};  // no upper bound in practice
  // Row 1 owns entries 1 to 4 and row 2 entries 5 to 8; the closing 9 is jac_count + 1, so that
  // the end of a row can be read as the start of the next.
  jac_row_start = {1, 5, 9};
  jac_entries = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {1, 2}, {2, 2}, {3, 2}, {4, 2}};
  jac_output_position = {1, 2, 3, 4, 5, 6, 7, 8};
  hess_entries = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 2}, {2, 3}, {2, 4}, {3, 3}, {3, 4}, {4, 4}};
  // Contributions 1 to 6 belong to the objective, 7 to 12 to the product constraint and 13 to 16
  // to the sum of squares. Contributions 2 and 7 both carry entry 2, the pair (1, 2), so they are
  // added into the same place of the Hessian. The order has to match the one in which
  // evaluate_demonstration writes its values.
  contribution_start = {7, 13, 17};
  contribution_entry = {1, 2, 3, 4, 7, 9, 2, 3, 4, 6, 7, 9, 1, 5, 8, 10};
}

// Sizes come from the members at the time of the call, so callers set them beforehand. Existing
// contents are lost, not preserved: a start point, bounds or structure must be written after the
// call that covers them.
void IPOPT_PROBLEM::allocate_arrays_ipopt_problem(std::int32_t mode) {
  if (mode == 1 || mode == 2) {
    if (n < 0 || m < 0 || real_data_size < 0 || int_data_size < 0) {
      throw ArgumentError(name() + ": negative sizes (n = " + std::to_string(n) +
                          ", m = " + std::to_string(m) + ")");
    }
    lambda.assign(extent(m), 0.0);
    real_data.assign(extent(real_data_size), 0.0);
    int_data.assign(extent(int_data_size), 0);
    x.assign(extent(n), 0.0);
    x_lower.assign(extent(n), 0.0);
    x_upper.assign(extent(n), 0.0);
    g.assign(extent(m), 0.0);
    g_lower.assign(extent(m), 0.0);
    g_upper.assign(extent(m), 0.0);
    gradient.assign(extent(n), 0.0);
    // The FUNC vectors serve general definitions alone; for other sources they are left as they
    // were.
    if (definition != nullptr && definition->kind == PROBLEM_DEFINITION::kGeneral) {
      x_func.assign(extent(n), FUNC());
      g_func.assign(extent(m), FUNC());
    }
  }
  if (mode == 2 || mode == 3) {
    if (m < 0 || jac_count < 0 || hess_count < 0 || contribution_count < 0) {
      throw ArgumentError(name() + ": negative structure counts");
    }
    jac_values.assign(extent(jac_count), 0.0);
    jac_entries.assign(extent(jac_count), {0, 0});
    jac_output_position.assign(extent(jac_count), 0);
    // One element more than there are constraints holds the end of the last row. It also means
    // that element 0 exists when m is 0, which set_sparsity_ipopt_problem writes to.
    jac_row_start.assign(extent(m) + 1, 0);
    contribution_values.assign(extent(contribution_count), 0.0);
    hess_entries.assign(extent(hess_count), {0, 0});
    contribution_entry.assign(extent(contribution_count), 0);
    contribution_start.assign(extent(m) + 1, 0);
  }
}

// Works in two passes. The first evaluates at three points and flags the derivatives found
// non-zero; the second turns the flags into counts, allocates, and writes entries and
// contributions in the same scan order. evaluate_definition later reads derivatives only at the
// places recorded here.
void IPOPT_PROBLEM::setup_from_definition_ipopt_problem() {
  if (definition == nullptr || !definition->evaluate) {
    throw ArgumentError(name() + ": a general definition is needed to find the structure");
  }
  if (n > kAdVariables) {
    // What the seeding says of an eleventh variable.
    FUNC seeded;
    indep_scalar(n, seeded, 0.0);
  }
  // This method can be called without init_ipopt_problem, so the vectors it indexes below are
  // checked against n and m first.
  if (x_func.size() != extent(n) || g_func.size() != extent(m) || x.size() != extent(n) ||
      x_lower.size() != extent(n) || x_upper.size() != extent(n) || g.size() != extent(m)) {
    throw ArgumentError(name() + ": its arrays are not allocated for n and m");
  }
  const PROBLEM_DEFINITION& d = *definition;
  const std::size_t nn = extent(n);
  const std::size_t mm = extent(m);
  const std::size_t t = extent(triangle(n));

  // Which packed positions (in the n-triangle's order) and which variables
  // are not exactly zero at some point, per function.
  std::vector<char> objective_used(t, 0);
  // One flat table with a block of t flags per constraint. With n = 3, t is 6, and position 4 of
  // the second constraint (j = 1) is flag 1 * 6 + 4 = 10.
  std::vector<char> constraint_used(mm * t, 0);
  std::vector<char> jacobian_used(mm * nn, 0);
  const std::vector<double> first = probe_point(x_lower, x_upper, n, false);
  const std::vector<double> second = probe_point(x_lower, x_upper, n, true);
  // The start point last, so that objective and g keep its values.
  const std::vector<double>* points[] = {&first, &second, &x};
  // Flags are set and not cleared between points, which makes the result the union of the three
  // patterns.
  for (const std::vector<double>* point : points) {
    d.evaluate(n, m, objective_func, g_func, x_func, std::span<const double>(*point));
    std::size_t l = 0;
    for (std::int32_t r = 1; r <= n; ++r) {
      for (std::int32_t c = r; c <= n; ++c, ++l) {
        // Two numberings meet here: l runs through the triangle of this problem's n variables,
        // while k is where a FUNC stores the same pair. The flag tables are indexed by l and h by
        // k.
        const std::int32_t k = packed_index(r, c) - 1;
        // The comparison is with exact zero, without a tolerance, so a tiny derivative keeps its
        // place. A NaN also compares unequal to zero and is kept.
        if (objective_func.h[k] != 0.0) objective_used[l] = 1;
        for (std::size_t j = 0; j < mm; ++j) {
          if (g_func[j].h[k] != 0.0) constraint_used[j * t + l] = 1;
        }
      }
    }
    for (std::size_t j = 0; j < mm; ++j) {
      for (std::size_t v = 0; v < nn; ++v) {
        if (g_func[j].d[v] != 0.0) jacobian_used[j * nn + v] = 1;
      }
    }
  }
  objective = objective_func.value;
  for (std::size_t j = 0; j < mm; ++j) g[j] = g_func[j].value;

  // Counts, then the numbering of the used positions in packed order.
  std::vector<std::int32_t> entry_of(t, 0);
  std::int32_t objective_contributions = 0;
  std::int32_t contributions = 0;
  std::int32_t jacobian_entries = 0;
  for (std::size_t l = 0; l < t; ++l) {
    bool used = objective_used[l] != 0;
    // Contributions are counted per function, entries per position. A position used by the
    // objective and one constraint adds two contributions but a single Hessian entry.
    objective_contributions += objective_used[l];
    for (std::size_t j = 0; j < mm; ++j) {
      contributions += constraint_used[j * t + l];
      used = used || constraint_used[j * t + l] != 0;
    }
    if (used) entry_of[l] = 1;
  }
  contributions += objective_contributions;
  for (char used : jacobian_used) jacobian_entries += used;
  std::int32_t entries = 0;
  for (std::int32_t& e : entry_of) {
    // Turns flags into numbers counted from 1, leaving 0 for unused positions: 1, 0, 1, 1 becomes
    // 1, 0, 2, 3.
    if (e != 0) e = ++entries;
  }
  contribution_count = contributions;
  hess_count = entries;
  jac_count = jacobian_entries;
  // Mode 3 rather than 2, because mode 2 would also zero x, the bounds and the values of g just
  // stored.
  allocate_arrays_ipopt_problem(3);

  // The pair (r, c) of each position in the n-triangle's order.
  std::vector<std::array<std::int32_t, 2>> pair_of(t);
  {
    std::size_t l = 0;
    for (std::int32_t r = 1; r <= n; ++r) {
      for (std::int32_t c = r; c <= n; ++c) pair_of[l++] = {r, c};
    }
  }
  std::size_t q = 0;
  // q is shared by successive calls, so contributions pile up in call order: the objective first,
  // then the constraints in turn. A position used by several functions has its pair written again
  // with the same value.
  auto add_contributions = [&](const char* used) {
    for (std::size_t l = 0; l < t; ++l) {
      if (used[l] == 0) continue;
      contribution_entry[q++] = entry_of[l];
      hess_entries[extent(entry_of[l] - 1)] = pair_of[l];
    }
  };
  add_contributions(objective_used.data());
  contribution_start[0] = objective_contributions + 1;
  jac_row_start[0] = 1;
  std::size_t k = 0;
  for (std::size_t j = 0; j < mm; ++j) {
    add_contributions(constraint_used.data() + j * t);
    // After a constraint's contributions q is their running total, so q + 1 is where the next
    // constraint begins and, for the last one, contribution_count + 1.
    contribution_start[j + 1] = static_cast<std::int32_t>(q) + 1;
    for (std::size_t v = 0; v < nn; ++v) {
      if (jacobian_used[j * nn + v] == 0) continue;
      jac_entries[k] = {static_cast<std::int32_t>(v) + 1, static_cast<std::int32_t>(j) + 1};
      jac_output_position[k] = static_cast<std::int32_t>(k) + 1;
      ++k;
    }
    jac_row_start[j + 1] = static_cast<std::int32_t>(k) + 1;
  }
}

// Fills in the structure in which no derivative is taken to be zero. For n = 2 and m = 1 the
// triangle has 3 positions: jac_row_start is 1, 3, contribution_start is 4, 7, and
// contribution_entry is 1, 2, 3, 1, 2, 3.
void IPOPT_PROBLEM::set_sparsity_ipopt_problem() {
  const std::int32_t t = triangle(n);
  const std::size_t mm = extent(m);
  if (n < 0 || m < 0 || jac_count != m * n || hess_count != t ||
      contribution_count != (m + 1) * t || jac_entries.size() != extent(jac_count) ||
      jac_output_position.size() != extent(jac_count) || jac_row_start.size() != mm + 1 ||
      hess_entries.size() != extent(t) || contribution_entry.size() != extent((m + 1) * t) ||
      contribution_start.size() != mm + 1) {
    throw ArgumentError(name() +
                        ": the dense structure needs its counts set and its arrays "
                        "allocated first");
  }
  jac_row_start[0] = 1;
  for (std::size_t j = 0; j < mm; ++j) jac_row_start[j + 1] = jac_row_start[j] + n;
  for (std::int32_t k = 0; k < jac_count; ++k) jac_output_position[extent(k)] = k + 1;
  std::size_t k = 0;
  for (std::int32_t j = 1; j <= m; ++j) {
    for (std::int32_t v = 1; v <= n; ++v) jac_entries[k++] = {v, j};
  }
  // The objective takes the first t contributions, which is why constraint j starts at j * t + 1
  // and not at (j - 1) * t + 1.
  for (std::int32_t j = 1; j <= m + 1; ++j) contribution_start[extent(j - 1)] = j * t + 1;
  std::size_t e = 0;
  for (std::int32_t r = 1; r <= n; ++r) {
    for (std::int32_t c = r; c <= n; ++c) hess_entries[e++] = {r, c};
  }
  std::size_t q = 0;
  for (std::int32_t f = 0; f <= m; ++f) {
    for (std::int32_t l = 1; l <= t; ++l) contribution_entry[q++] = l;
  }
}

// ---- Evaluation ------------------------------------------------------------------

void IPOPT_PROBLEM::evaluate_ipopt_problem() {
  // A definition takes precedence over kind, which is consulted only without one.
  if (definition != nullptr) {
    if (definition->kind == PROBLEM_DEFINITION::kGeneral) evaluate_definition();
    if (definition->kind == PROBLEM_DEFINITION::kPolynomialFit) evaluate_polynomial_fit();
  } else if (kind == kDemonstration) {
    evaluate_demonstration();
  } else if (kind == kMesh || kind == kMeshDefault) {
    if (MESH_GEN* mesh = live_host()) mesh->evaluate_problem_mesh();
  }
  // Recorded after the functions have run, so an evaluation that throws does not mark its point as
  // done. If x holds fewer than n values the copy is short, and evaluated_at then rejects it by
  // its size.
  evaluated_point_.assign(x.begin(), x.begin() + std::min(x.size(), extent(n)));
  evaluated_ = true;
}

// Bits are compared, not numbers: 0.0 and -0.0 differ and cost an extra evaluation, while a NaN
// with the same bits matches. With n = 0 the pointers are not looked at.
bool IPOPT_PROBLEM::evaluated_at(const double* point) const noexcept {
  return evaluated_ && evaluated_point_.size() == extent(n) &&
         (n == 0 || std::memcmp(point, evaluated_point_.data(), extent(n) * sizeof(double)) == 0);
}

void IPOPT_PROBLEM::evaluate_polynomial_fit() {
  const std::size_t nn = extent(n);
  const TABULAR_VALUES* table = definition->data_table;
  if (table == nullptr || x.size() < nn || gradient.size() != nn ||
      contribution_values.size() != extent(triangle(n))) {
    throw ArgumentError(name() + ": the polynomial fit is not set up (init_ipopt_problem first)");
  }
  const std::int32_t abscissa = table->abscissa_column;
  // The series has its two quantities in columns 1 and 2, so the ordinate is whichever of them the
  // abscissa is not.
  const std::int32_t ordinate = abscissa == 1 ? 2 : 1;
  // f(c) = sum over the rows of (c1 + c2 x + ... + cn x^(n-1) - y)^2, so that
  // its minimum is the least-squares fit; gradient 2 sum r x^k and Hessian
  // 2 sum x^(j+k), the latter in the dense triangle's order.
  objective = 0.0;
  std::fill(gradient.begin(), gradient.end(), 0.0);
  std::fill(contribution_values.begin(), contribution_values.end(), 0.0);
  std::vector<double> power(nn);
  for (std::int32_t i = 1; i <= table->nb_rows; ++i) {
    const double xi = table->values(i, abscissa);
    double p = 1.0;
    // The residual starts at -y and gains one term per coefficient. For c = (1, 2) and a row x =
    // 3, y = 5 it becomes -5 + 1 + 6 = 2. That row adds 4 to the objective, 4 and 12 to the
    // gradient, and 2, 6 and 18 to the Hessian.
    double residual = -table->values(i, ordinate);
    for (std::size_t k = 0; k < nn; ++k) {
      power[k] = p;
      residual += x[k] * p;
      p *= xi;
    }
    objective += residual * residual;
    // Restarts for each table row, so that the rows accumulate into the same triangle positions.
    std::size_t e = 0;
    for (std::size_t r = 0; r < nn; ++r) {
      gradient[r] += 2.0 * residual * power[r];
      for (std::size_t c = r; c < nn; ++c) contribution_values[e++] += 2.0 * power[r] * power[c];
    }
  }
}

void IPOPT_PROBLEM::evaluate_demonstration() {
  if (n != 4 || m != 2 || x.size() < 4 || gradient.size() < 4 || g.size() < 2 ||
      jac_values.size() < 8 || jac_output_position.size() < 8 || contribution_values.size() < 16) {
    throw ArgumentError(name() + ": the demonstration is not set up (init_ipopt_problem first)");
  }
  const double x1 = x[0], x2 = x[1], x3 = x[2], x4 = x[3];
  const double s = x1 + x2 + x3;
  // At the start point (1, 5, 5, 1) s is 11, the objective 16, the gradient (12, 1, 2, 11) and the
  // constraints 25 and 52. The second constraint must equal 40, so the start is not feasible.
  objective = x1 * x4 * s + x3;
  gradient[0] = (2.0 * x1 + x2 + x3) * x4;
  gradient[1] = x1 * x4;
  gradient[2] = x1 * x4 + 1.0;
  gradient[3] = s * x1;
  // Pairs (1,1), (1,2), (1,3), (1,4), (2,4) and (3,4), in the order of the first six values of
  // contribution_entry. The other second derivatives of the objective are identically zero.
  const double objective_second[] = {2.0 * x4, x4, x4, 2.0 * x1 + x2 + x3, x1, x1};
  g[0] = x1 * x2 * x3 * x4;
  g[1] = x1 * x1 + x2 * x2 + x3 * x3 + x4 * x4;
  const double jacobian[] = {x2 * x3 * x4, x1 * x3 * x4, x1 * x2 * x4, x1 * x2 * x3,
                             2.0 * x1,     2.0 * x2,     2.0 * x3,     2.0 * x4};
  // The product is linear in each variable, so it has no diagonal terms: these are the six pairs
  // with different variables, row by row.
  const double product_second[] = {x3 * x4, x2 * x4, x2 * x3, x1 * x4, x1 * x3, x1 * x2};
  for (std::size_t k = 0; k < 8; ++k) {
    const std::int32_t position = jac_output_position[k];
    if (position < 1 || position > 8) {
      throw ArgumentError(name() + ": Jacobian output position " + std::to_string(position) +
                          " is outside 1..8");
    }
    jac_values[extent(position - 1)] = jacobian[k];
  }
  std::copy_n(objective_second, 6, contribution_values.begin());
  std::copy_n(product_second, 6, contribution_values.begin() + 6);
  std::fill_n(contribution_values.begin() + 12, 4, 2.0);
}

void IPOPT_PROBLEM::evaluate_definition() {
  const std::size_t nn = extent(n);
  const std::size_t mm = extent(m);
  if (x_func.size() != nn || g_func.size() != mm || x.size() < nn || gradient.size() != nn ||
      g.size() != mm || jac_row_start.size() != mm + 1 || contribution_start.size() != mm + 1 ||
      jac_values.size() != extent(jac_count) || jac_entries.size() != extent(jac_count) ||
      contribution_values.size() != extent(contribution_count) ||
      contribution_entry.size() != extent(contribution_count)) {
    throw ArgumentError(name() + ": the definition is not set up (init_ipopt_problem first)");
  }
  definition->evaluate(n, m, objective_func, g_func, x_func, std::span<const double>(x.data(), nn));
  if (n > kAdVariables) {
    throw ArgumentError(name() + ": a general definition has at most 10 variables");
  }
  objective = objective_func.value;
  std::copy_n(objective_func.d.begin(), nn, gradient.begin());
  // Each contribution reads its function's second derivative at its entry.
  auto second = [&](const FUNC& f, std::size_t q) {
    // The path runs from the contribution to its Hessian entry, from there to the pair of
    // variables, and from the pair to the position in h. The structure stores pairs, so it does
    // not depend on how FUNC packs them.
    const std::array<std::int32_t, 2>& pair = hess_entries[extent(contribution_entry[q] - 1)];
    contribution_values[q] = f.h[extent(packed_index(pair[0], pair[1]) - 1)];
  };
  // Stored starts count from 1, so subtracting 1 gives half-open ranges from 0. With
  // contribution_start 4, 7 the objective takes q = 0 to 2 and constraint 1 takes q = 3 to 5.
  for (std::size_t q = 0; q < extent(contribution_start[0] - 1); ++q) second(objective_func, q);
  for (std::size_t j = 0; j < mm; ++j) {
    const FUNC& f = g_func[j];
    g[j] = f.value;
    for (std::size_t k = extent(jac_row_start[j] - 1); k < extent(jac_row_start[j + 1] - 1); ++k) {
      jac_values[k] = f.d[extent(jac_entries[k][0] - 1)];
    }
    for (std::size_t q = extent(contribution_start[j] - 1);
         q < extent(contribution_start[j + 1] - 1); ++q) {
      second(f, q);
    }
  }
}

// ---- Accessors -------------------------------------------------------------------

void IPOPT_PROBLEM::set_point_ipopt_problem(std::span<const double> point) {
  if (point.size() < extent(n)) {
    throw ArgumentError(name() + ": a point of " + std::to_string(point.size()) + " values for " +
                        std::to_string(n) + " variables");
  }
  // Ipopt holds x's address during a solve: it is resized only when its
  // size is not n, which a solve never sees.
  if (x.size() != extent(n)) x.resize(extent(n));
  // When the caller passes x's own storage there is nothing to move. Values beyond the first n are
  // ignored, and setting a point does not evaluate there.
  if (point.data() != x.data()) std::copy_n(point.begin(), extent(n), x.begin());
}

double IPOPT_PROBLEM::get_objective_ipopt_problem() const {
  return objective;
}

void IPOPT_PROBLEM::get_constraints_ipopt_problem(std::span<double> out) const {
  if (out.size() < extent(m) || g.size() < extent(m)) {
    throw ArgumentError(name() + ": the constraints need " + std::to_string(m) + " values");
  }
  std::copy_n(g.begin(), extent(m), out.begin());
}

void IPOPT_PROBLEM::get_gradient_ipopt_problem(std::span<double> out) const {
  if (out.size() < extent(n) || gradient.size() < extent(n)) {
    throw ArgumentError(name() + ": the gradient needs " + std::to_string(n) + " values");
  }
  std::copy_n(gradient.begin(), extent(n), out.begin());
}

void IPOPT_PROBLEM::get_jacobian_ipopt_problem(std::span<double> values,
                                               std::span<std::int32_t> variables,
                                               std::span<std::int32_t> constraints,
                                               std::int32_t task) const {
  const std::size_t count = extent(jac_count);
  if (task == 0) {
    if (variables.size() < count || constraints.size() < count || jac_entries.size() < count) {
      throw ArgumentError(name() + ": the Jacobian structure needs " + std::to_string(count) +
                          " entries");
    }
    for (std::size_t k = 0; k < count; ++k) {
      variables[k] = jac_entries[k][0];
      constraints[k] = jac_entries[k][1];
    }
    return;
  }
  if (values.size() < count || jac_values.size() < count || jac_output_position.size() < count) {
    throw ArgumentError(name() + ": the Jacobian needs " + std::to_string(count) + " values");
  }
  for (std::size_t k = 0; k < count; ++k) {
    const std::int32_t position = jac_output_position[k];
    // The positions are public data that a hook or caller can fill in, so each is checked before
    // it is used as an index. A throw part way leaves the earlier values written.
    if (position < 1 || extent(position) > values.size()) {
      throw ArgumentError(name() + ": Jacobian output position " + std::to_string(position) +
                          " is outside the values");
    }
    values[extent(position - 1)] = jac_values[k];
  }
}

void IPOPT_PROBLEM::get_hessian_ipopt_problem(std::span<double> values,
                                              std::span<const double> multipliers,
                                              double objective_factor, std::span<std::int32_t> rows,
                                              std::span<std::int32_t> columns,
                                              std::int32_t task) const {
  const std::size_t count = extent(hess_count);
  if (task == 0) {
    if (rows.size() < count || columns.size() < count || hess_entries.size() < count) {
      throw ArgumentError(name() + ": the Hessian structure needs " + std::to_string(count) +
                          " entries");
    }
    for (std::size_t e = 0; e < count; ++e) {
      rows[e] = hess_entries[e][0];
      columns[e] = hess_entries[e][1];
    }
    return;
  }
  const std::size_t mm = extent(m);
  // contribution_start must have exactly m + 1 elements, because the loop over the constraints
  // reads element c + 1 to find where each one ends.
  if (values.size() < count || multipliers.size() < mm || contribution_start.size() != mm + 1 ||
      contribution_values.size() != extent(contribution_count) ||
      contribution_entry.size() != extent(contribution_count)) {
    throw ArgumentError(name() + ": the Hessian needs " + std::to_string(count) + " values and " +
                        std::to_string(mm) + " multipliers");
  }
  // The entries are sums, so they start from zero. In the demonstration at its start point, entry
  // 2 receives x4 = 1 from the objective and x3 * x4 = 5 from the product; with an objective
  // factor of 1 and a first multiplier of 2 it becomes 1 + 10 = 11.
  std::fill_n(values.begin(), count, 0.0);
  auto add = [&](std::size_t q, double factor) {
    const std::int32_t e = contribution_entry[q];
    if (e < 1 || extent(e) > count) {
      throw ArgumentError(name() + ": Hessian entry " + std::to_string(e) + " is outside 1.." +
                          std::to_string(count));
    }
    values[extent(e - 1)] += factor * contribution_values[q];
  };
  const std::size_t contributions = contribution_values.size();
  // The ends are capped at the number of stored contributions, so a start value that is too large
  // cannot carry the loops past the arrays.
  const std::size_t objective_end = std::min(extent(contribution_start[0] - 1), contributions);
  for (std::size_t q = 0; q < objective_end; ++q) add(q, objective_factor);
  for (std::size_t c = 0; c < mm; ++c) {
    const std::size_t end = std::min(extent(contribution_start[c + 1] - 1), contributions);
    for (std::size_t q = extent(contribution_start[c] - 1); q < end; ++q) add(q, multipliers[c]);
  }
}

}  // namespace vorozo
