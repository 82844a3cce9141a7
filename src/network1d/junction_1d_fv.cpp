/*
 * Makes the discharges at a junction balance, then moves the wetted areas until the levels agree.
 * The balance comes first: it rewrites the borders' discharges and lifts nearly dry areas, which
 * the iteration would otherwise refuse when zero. The iteration copies the borders' state into
 * work arrays of the calling thread, gets each correction from the least-norm solver, and has the
 * borders recompute width and depth for the new area. The areas are stored in the borders'
 * unknowns only if no connection failed on the way. The connections must be sized and then filled
 * with borders before either step.
 */
#include "network1d/junction_1d_fv.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/error.hpp"
#include "network1d/border_fv_1d.hpp"

namespace vorozo {

namespace {

constexpr double kGravity = 9.81;
constexpr double kDryArea = 1e-6;
constexpr double kDryDepth = 0.001;
constexpr double kTolerance = 1e-8;
constexpr std::int32_t kMaxIterations = 100;

// The calling thread's work arrays: they grow to the largest junction seen
// and stay, so an update allocates nothing after that.
std::span<double> thread_work(std::size_t n) {
  // The contents are left over from earlier calls, and a larger request may move the storage, so a
  // span is good only until the thread's next call.
  thread_local std::vector<double> work;
  if (work.size() < n) work.resize(n);
  return {work.data(), n};
}

std::string junction_name(const JUNCTION_1D_FV& junction) {
  return "junction " + std::to_string(junction.identity);
}

// Checks what the callers index without further tests: the room in both lists, three unknowns
// (area at 1, discharge at 2) and two extra ones (depth at 1).
BORDER_FV_1D& connection(const JUNCTION_1D_FV& junction, std::int32_t j, const char* operation) {
  const auto n = static_cast<std::size_t>(junction.number_of_connections);
  if (junction.connections.size() < n || junction.coefficients.size() < n) {
    throw ArgumentError(std::string(operation) + ": " + junction_name(junction) + " has " +
                        std::to_string(n) + " connections but room for fewer");
  }
  BORDER_FV_1D* border = junction.connections[static_cast<std::size_t>(j)];
  if (border == nullptr) {
    throw ArgumentError(std::string(operation) + ": " + junction_name(junction) +
                        " has no border at connection " + std::to_string(j + 1));
  }
  if (border->unknowns().size() < 3 || border->extra_unknowns().size() < 2) {
    throw ArgumentError(std::string(operation) + ": " + junction_name(junction) + ", connection " +
                        std::to_string(j + 1) + ": " + border->describe_border() +
                        " lacks its discharge or its depth");
  }
  return *border;
}

}  // namespace

bool least_norm_junction_correction(std::span<const double> a, std::span<const double> r,
                                    std::span<double> dA, std::span<double> work) {
  const std::size_t n = a.size();
  if (n <= 1) {
    std::fill(dA.begin(), dA.end(), 0.0);
    return true;
  }
  // dA = C^T y with (C C^T) y = r: C C^T is tridiagonal, diagonal
  // a_k^2 + a_(k+1)^2, off-diagonal -a_(k+1)^2, and positive definite
  // unless a row of C vanishes. Forward elimination, then back substitution.
  const std::size_t m = n - 1;
  std::span<double> upper = work.subspan(0, m);
  std::span<double> y = work.subspan(m, m);
  double previous_upper = 0.0;
  double previous_y = 0.0;
  for (std::size_t k = 0; k < m; ++k) {
    const double a0 = a[k] * a[k];
    const double a1 = a[k + 1] * a[k + 1];
    const double diagonal = a0 + a1;
    const double below = k > 0 ? -a0 : 0.0;  // entry (k, k - 1)
    const double pivot = diagonal - below * previous_upper;
    // Written as negated comparisons so that NaN fails too. A single zero in a can be solved, but
    // a of 0, 1, 0 stops here: the second pivot is 1 - 1 = 0.
    if (!std::isfinite(pivot) || !(pivot > 1e-14 * diagonal) || !(pivot > 0.0)) return false;
    upper[k] = -a1 / pivot;
    y[k] = (r[k] - below * previous_y) / pivot;
    previous_upper = upper[k];
    previous_y = y[k];
  }
  // The last y is final already, so this runs from m - 2 down to 0, and not at all when m is 1.
  for (std::size_t k = m - 1; k-- > 0;) y[k] -= upper[k] * y[k + 1];
  // With a = 1, 1 and heads 2.0 and 2.2, r is 0.2 and y is 0.2 / 2 = 0.1, so dA is 0.1 and -0.1
  // and both heads become 2.1.
  for (std::size_t j = 0; j < n; ++j) {
    const double right = j < m ? y[j] : 0.0;
    const double left = j > 0 ? y[j - 1] : 0.0;
    dA[j] = a[j] * (right - left);
  }
  // The pivots are built from a alone, so an r that is not finite shows up only here.
  for (std::size_t j = 0; j < n; ++j) {
    if (!std::isfinite(dA[j])) return false;
  }
  return true;
}

void JUNCTION_1D_FV::allocate_junction_1d_fv(std::int32_t n) {
  const auto size = static_cast<std::size_t>(std::max(n, 0));
  connections.assign(size, nullptr);
  coefficients.assign(size, 0.0);
}

// n is stored as given, even when negative; both solving steps return at once for n <= 0. The
// borders and signs have to be filled in afterwards.
void JUNCTION_1D_FV::set_junction_1d_fv(std::int32_t n, std::int32_t identity_value,
                                        MESH_1D_FV* owner) {
  number_of_connections = n;
  identity = identity_value;
  mesh = owner;
  allocate_junction_1d_fv(n);
}

void JUNCTION_1D_FV::solve_junction_linear_1d_fv() {
  constexpr const char* kOperation = "solve_junction_linear_1d_fv";
  const std::int32_t n = number_of_connections;
  if (n <= 0) return;
  double sum = 0.0;
  for (std::int32_t j = 0; j < n; ++j) {
    BORDER_FV_1D& border = connection(*this, j, kOperation);
    UNKNOWNS_BORDER& area = border.unknowns()[1];
    UNKNOWNS_BORDER& discharge = border.unknowns()[2];
    // Must come before the sum, so that the connection counts with discharge 0. It still takes its
    // equal share of the imbalance below.
    if (std::abs(area.center_value) < kDryArea) {
      area.center_value = kDryArea;
      discharge.center_value = 0.0;
      border.extra_unknowns()[1].center_value = kDryDepth;
    }
    sum += coefficients[static_cast<std::size_t>(j)] * discharge.center_value;
  }
  const double mean = sum / n;
  for (std::int32_t j = 0; j < n; ++j) {
    const double c = coefficients[static_cast<std::size_t>(j)];
    double& q = connections[static_cast<std::size_t>(j)]->unknowns()[2].center_value;
    // Relies on c being 1 or -1, so that multiplying by c again undoes the sign. With c = 1, 1, -1
    // and Q = 5, 3, 5 the signed sum is 3 and the mean 1; Q becomes 4, 2, 6, whose signed sum is
    // 0.
    q = (c * q - mean) * c;
  }
}

std::vector<std::string> JUNCTION_1D_FV::iterate_junction_1d_fv(bool energy) {
  constexpr const char* kOperation = "iterate_junction_1d_fv";
  std::vector<std::string> warnings;
  const std::int32_t n = number_of_connections;
  if (n <= 0) return warnings;
  const auto un = static_cast<std::size_t>(n);
  // Eight arrays of n and the solver's 2 n: for 3 connections 30 reals, the solver's part starting
  // at 24.
  const std::span<double> w = thread_work(10 * un);
  const std::span<double> area = w.subspan(0, un);
  const std::span<double> discharge = w.subspan(un, un);
  const std::span<double> bed = w.subspan(2 * un, un);
  const std::span<double> depth = w.subspan(3 * un, un);
  const std::span<double> top = w.subspan(4 * un, un);
  const std::span<double> a = w.subspan(5 * un, un);
  const std::span<double> head = w.subspan(6 * un, un);
  const std::span<double> correction = w.subspan(7 * un, un);
  const std::span<double> solver = w.subspan(8 * un, 2 * un);

  // What makes a connection unusable: the areas reached stay.
  const auto refuse = [&](std::int32_t j, const std::string& why) {
    warnings.push_back(junction_name(*this) + ", connection " + std::to_string(j + 1) + ": " + why +
                       "; its areas are kept");
  };
  bool usable = true;
  for (std::int32_t j = 0; j < n && usable; ++j) {
    BORDER_FV_1D& border = connection(*this, j, kOperation);
    const auto k = static_cast<std::size_t>(j);
    bed[k] = border.unknowns()[0].center_value;
    area[k] = border.unknowns()[1].center_value;
    discharge[k] = border.unknowns()[2].center_value;
    depth[k] = border.extra_unknowns()[1].center_value;
    try {
      border.update_geometry_border_fv_1d(area[k]);
    } catch (const ArgumentError& e) {
      refuse(j, e.what());
      usable = false;
    }
    top[k] = border.width;
  }

  std::int32_t iteration = 0;
  bool converged = false;
  while (usable && !converged && iteration < kMaxIterations) {
    ++iteration;
    for (std::size_t k = 0; k < un; ++k) {
      if (!(top[k] > 0.0) || !(area[k] > 0.0) || !std::isfinite(top[k]) ||
          !std::isfinite(area[k])) {
        refuse(static_cast<std::int32_t>(k),
               !(top[k] > 0.0) || !std::isfinite(top[k]) ? "zero width" : "zero wetted area");
        usable = false;
        break;
      }
      const double velocity = discharge[k] / area[k];
      // The change of head per unit of area: with a width of 4, one more square metre raises the
      // level by 0.25. The energy form subtracts the loss of velocity head, the discharge being
      // held fixed.
      a[k] = 1.0 / top[k];
      head[k] = bed[k] + depth[k];
      if (energy) {
        a[k] -= velocity * velocity / (kGravity * area[k]);
        head[k] += 0.5 * velocity * velocity / kGravity;
        // At critical flow the head does not move with the area: what is
        // left is rounding, which would make a singular system look solvable.
        if (std::abs(a[k]) <= 1e-12 / top[k]) a[k] = 0.0;
      }
    }
    if (!usable) break;
    // r_k = H_(k+1) - H_k, kept in `head`'s place shifted by one.
    for (std::size_t k = 0; k + 1 < un; ++k) head[k] = head[k + 1] - head[k];
    if (!least_norm_junction_correction(a, head.first(un - 1), correction, solver)) {
      warnings.push_back(junction_name(*this) + ": singular level system; its areas are kept");
      usable = false;
      break;
    }
    double moved = 0.0;
    for (std::size_t k = 0; k < un; ++k) {
      BORDER_FV_1D& border = *connections[k];
      area[k] += correction[k];
      moved += std::abs(correction[k]);
      try {
        border.put_geometry_border_fv_1d(area[k]);
      } catch (const ArgumentError& e) {
        refuse(static_cast<std::int32_t>(k), e.what());
        usable = false;
        break;
      }
      depth[k] = border.extra_unknowns()[1].center_value;
      top[k] = border.width;
    }
    converged = moved <= kTolerance;
  }
  // Running out of passes is not a failure: usable stays true, so the last areas are still written
  // below, along with this warning.
  if (usable && !converged) warnings.emplace_back("Max iteration in junction");

  for (std::size_t k = 0; k < un; ++k) {
    BORDER_FV_1D& border = *connections[k];
    if (usable) {
      border.unknowns()[1].center_value = area[k];
      border.put_geometry_border_fv_1d(area[k]);
    }
    // Done after a failure as well, so that the first coefficient matches the area the border
    // holds.
    const std::span<double> values = border.coefficients();
    if (!values.empty()) values[0] = border.unknowns()[1].center_value;
  }
  return warnings;
}

std::vector<std::string> JUNCTION_1D_FV::update_junction_1d_fv() {
  solve_junction_linear_1d_fv();
  return iterate_junction_1d_fv(false);
}

}  // namespace vorozo
