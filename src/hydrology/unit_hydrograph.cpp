/*
 * Builds a unit hydrograph from a gamma density, a triangle, a time-area histogram or an S-curve,
 * then convolves it with rain to get discharge. Both computing and reading pass their ordinates
 * through init_unit_hydrograph, which scales them to a sum of 1, trims them and stores a reversed
 * copy for the convolution. An nb_ordinates of 0 marks an unusable shape, and discharge values are
 * then 0. The hydrograph must be computed, read or initialised before a discharge series is asked
 * for.
 */
#include "hydrology/unit_hydrograph.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/binary_file.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/path.hpp"
#include "core/text_file.hpp"
#include "parameters/param_set.hpp"

namespace vorozo {

namespace {

// Least length of a working array. It exceeds the 500 steps gamma_steps may write, which does no
// bounds check of its own.
constexpr std::size_t kUhBuffer = 1000;
constexpr std::int32_t kGammaMostSteps = 500;
// Past this a shape would take gigabytes; no catchment needs it.
constexpr double kUhMostSteps = 268435456.0;  // 2^28

// The writer and the reader share these names, so changing one makes hydrographs already saved
// unreadable.
constexpr const char* kUhGroup = "My UH Header";
constexpr const char* kUhHeader = "unit_hydro.hdr";
constexpr const char* kUhData = "unit_hydro.dat";
constexpr const char* kUhText = "unit_hydro.txt";

// A step count from a real, refused when the buffer could not hold it.
std::int64_t uh_steps(double value, const char* what) {
  // NaN has to be caught first, since the negated comparison below would throw for it. Infinity
  // does throw there; fractions are cut, so 7.9 gives 7 steps.
  if (std::isnan(value)) return 0;
  if (!(value <= kUhMostSteps)) {
    throw ArgumentError(std::string("unit hydrograph: ") + what + " needs more than 2^28 steps");
  }
  return value > 0.0 ? static_cast<std::int64_t>(value) : 0;
}

std::vector<double> uh_buffer(std::int64_t needed) {
  return std::vector<double>(std::max<std::size_t>(kUhBuffer, static_cast<std::size_t>(needed)),
                             0.0);
}

// The gamma density of shape n with its mode at t_hours, per hour, at the
// steps i dt, i = 1, 2, ...: stops after 500 steps, or at the first step
// from 19 on whose value is at most 1e-4 (kept). Written in logarithms so
// that large shapes do not overflow; n <= 1 gives NaN, hence nothing.
void gamma_steps(std::span<double> values, double n, double t_hours, std::int32_t dt) {
  // The -m here cancels the +m in the exponent below, leaving m^(m+1) x^m e^(-m x) / (t_hours
  // Gamma(n)), with x the time over the mode. For n = 2 the peak at x = 1 is e^-1 / t_hours.
  const double m = n - 1.0;
  const double log_c = m * std::log(m) - m + std::log(m) - std::log(t_hours) - std::lgamma(n);
  for (std::int32_t i = 1;; ++i) {
    // The product in 64 bits: a step of a day times 500 passes 32.
    const double x = static_cast<double>(static_cast<std::int64_t>(i) * dt) / (3600.0 * t_hours);
    const double u = std::exp(log_c + m * std::log(x) - m * x + m);
    values[static_cast<std::size_t>(i - 1)] = u;
    // Small values may belong to a slow rise, so they do not stop the loop before step 19. NaN
    // fails both comparisons and stops it after the first step.
    const bool go_on = (u > 1e-4 && i + 1 <= kGammaMostSteps) || (u <= 1e-4 && i + 1 <= 19);
    if (!go_on) break;
  }
}

void uh_stop(const std::string& file, const char* message) {
  console().write_line(message);
  throw IoError(file, message);
}

}  // namespace

// Returns the sum found before scaling: {1, 3} becomes {0.25, 0.75} and 4 is returned. A sum that
// is zero, negative or NaN leaves the values as they were.
double normalise_ordinates(std::span<double> values) {
  double s = 0.0;
  for (const double v : values) s += v;
  if (s > 0.0) {
    for (double& v : values) v /= s;
  }
  return s;
}

// T is in seconds here, while gamma_steps takes hours. The ordinates are left as densities, not
// scaled to a sum of 1.
void gamma_unit_hydrograph_ordinates(std::span<double> values, double n, double T,
                                     std::int32_t dt) {
  if (values.size() < kUhBuffer) {
    throw ArgumentError("gamma_unit_hydrograph_ordinates: fewer than 1000 values");
  }
  std::fill(values.begin(), values.begin() + kUhBuffer, 0.0);
  gamma_steps(values, n, T / 3600.0, dt);
}

void UNIT_HYDROGRAPH::compute_unit_hydrograph() {
  // The first three kinds use the step in their time scale, so an unset step becomes one hour
  // before dt is taken.
  if (uh_type >= 1 && uh_type <= 3 && time_step == 0) time_step = 3600;
  const double dt = time_step;
  std::vector<double> u;
  switch (uh_type) {
    case 1:
      u = uh_buffer(0);
      gamma_steps(u, shape_exponent, time_parameter, time_step);
      break;
    case 2: {
      // time_parameter is in hours here. With 2 hours and a step of 1800 s, d is 4: the rise is
      // 0.25, 0.5, 0.75, 1 and the mirrored fall 0.75, 0.5, 0.25.
      const std::int64_t d = uh_steps(3600.0 / dt * time_parameter, "the triangle");
      u = uh_buffer(2 * d);
      for (std::int64_t j = 1; j <= d; ++j) u[static_cast<std::size_t>(j - 1)] = double(j) / d;
      for (std::int64_t m = 1; m <= d - 1; ++m)
        u[static_cast<std::size_t>(d + m - 1)] = u[static_cast<std::size_t>(d - m - 1)];
      break;
    }
    case 3: {
      const std::int64_t d = uh_steps(3600.0 / dt * time_parameter, "the triangle's rise");
      const std::int64_t c = uh_steps(3600.0 / dt * base_time, "the triangle's base");
      // Sized for the longer of the two, as a base no longer than the rise just drops the fall.
      // With d = 2 and c = 6 the ordinates are 0.5, 1, 0.75, 0.5, 0.25 and a final 0 that is
      // trimmed later.
      u = uh_buffer(std::max(c, d));
      for (std::int64_t j = 1; j <= d; ++j) u[static_cast<std::size_t>(j - 1)] = double(j) / d;
      for (std::int64_t m = 1; m <= c - d; ++m)
        u[static_cast<std::size_t>(d + m - 1)] = 1.0 - double(m) / double(c - d);
      break;
    }
    case 4: {
      const auto n = static_cast<std::int64_t>(area_counts.size());
      // Called only for its limit, which also keeps the 32-bit cast below in range.
      uh_steps(double(n), "the time-area histogram");
      nb_ordinates = static_cast<std::int32_t>(n);
      u = uh_buffer(n);
      for (std::int64_t j = 0; j < n; ++j)
        u[static_cast<std::size_t>(j)] = area_counts[static_cast<std::size_t>(j)];
      if (n >= 3) {
        // The three-point mean reads from a copy so that smoothed values do not feed their
        // neighbours; the two end values stay as counted.
        std::vector<double> raw(u.begin(), u.begin() + n);
        for (std::int64_t j = 1; j < n - 1; ++j)
          u[static_cast<std::size_t>(j)] =
              (raw[static_cast<std::size_t>(j - 1)] + raw[static_cast<std::size_t>(j)] +
               raw[static_cast<std::size_t>(j + 1)]) /
              3.0;
      }
      break;
    }
    case 5:
    case 6: {
      if (time_step <= 0) {
        throw ArgumentError("unit hydrograph of kind " + std::to_string(uh_type) +
                            ": the time step must be above 0");
      }
      // nb_ordinates is an input for these kinds, the length wanted; init_unit_hydrograph then
      // replaces it with the length kept.
      const std::int64_t n = uh_steps(double(nb_ordinates), "the S-curve");
      u = uh_buffer(n);
      const double a = uh_type == 6 ? std::ceil(time_parameter / dt) : 0.0;
      double before = 0.0;
      for (std::int64_t j = 1; j <= n; ++j) {
        // time_parameter shares the step's unit here, seconds, unlike the hours of kinds 1 to 3.
        // Kind 6 with 7200 s, a step of 3600 s, exponent 2 and n = 4 gives the curve 0.125, 0.5,
        // 0.875, 1, hence ordinates 0.125, 0.375, 0.375, 0.125.
        const double r = double(j) * dt / time_parameter;
        double s = 1.0;
        // The last point is set to 1 whatever the formula gives, so that the differences add up to
        // the whole curve.
        if (j < n) {
          if (uh_type == 5) {
            s = std::pow(r, shape_exponent);
          } else if (double(j) < a) {
            s = 0.5 * std::pow(r, shape_exponent);
          } else {
            s = 1.0 - 0.5 * std::pow(2.0 - r, shape_exponent);
          }
        }
        u[static_cast<std::size_t>(j - 1)] = s - before;
        before = s;
      }
      break;
    }
    default:
      u = uh_buffer(0);
      break;
  }
  init_unit_hydrograph(u);
}

// On success the caller's values are scaled in place too. On failure only nb_ordinates changes, to
// 0, and older ordinates stay stored, so the count must be checked before they are used.
void UNIT_HYDROGRAPH::init_unit_hydrograph(std::span<double> values) {
  double s = 0.0;
  for (const double v : values) s += v;
  if (!(s > 0.0) || !std::isfinite(s)) {
    nb_ordinates = 0;
    return;
  }
  std::vector<double> scaled(values.begin(), values.end());
  for (double& v : scaled) {
    v /= s;
    // A tiny positive sum of large values of both signs.
    if (!std::isfinite(v)) {
      nb_ordinates = 0;
      return;
    }
  }
  std::copy(scaled.begin(), scaled.end(), values.begin());
  // Only trailing zeros go; leading ones are a delay and must stay.
  std::size_t last = values.size();
  while (last > 0 && values[last - 1] == 0.0) --last;
  ordinates.assign(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(last));
  reversed_ordinates.assign(ordinates.rbegin(), ordinates.rend());
  nb_ordinates = static_cast<std::int32_t>(last);
}

// k is a 1-based rain step and may lie past the end of the rain, where the recession continues.
// With n = 3 and k = 5 the sum is P3 U3 + P4 U2 + P5 U1; with k = 2 the reversed copy is entered
// one place in, giving P1 U2 + P2 U1.
double UNIT_HYDROGRAPH::value_unit_hydrograph(std::int32_t k, const DISCRETE_VARIABLE& rain) const {
  const std::int64_t n = nb_ordinates;
  const auto count = static_cast<std::int64_t>(rain.values.size());
  if (n <= 0) return 0.0;
  const std::int64_t first = std::max<std::int64_t>(1, std::int64_t{k} - n + 1);
  const std::int64_t last = std::min<std::int64_t>(k, count);
  if (first > last) return 0.0;
  // P from its start and R from max(0, n - k) + 1: both walked forwards.
  const double* p = rain.values.data() + (first - 1);
  const double* r = reversed_ordinates.data() + std::max<std::int64_t>(0, n - k);
  double q = 0.0;
  for (std::int64_t m = 0; m <= last - first; ++m) q += p[m] * r[m];
  return q;
}

DISCRETE_VARIABLE UNIT_HYDROGRAPH::discharge_series_unit_hydrograph(
    const DISCRETE_VARIABLE& rain, const INTERVAL& period, std::optional<bool> extend) const {
  DISCRETE_VARIABLE out;
  // The rain must have the same step and cover the whole period; otherwise the series comes back
  // empty rather than as an error.
  if (time_step != rain.step || rain.end.seconds < period.end.seconds ||
      rain.start.seconds > period.start.seconds) {
    return out;
  }
  std::int64_t m = period.count_steps_interval(time_step);
  // The last rain step still yields water for nb_ordinates - 1 further steps: 10 steps with 3
  // ordinates become 12.
  if (extend.value_or(false)) m += nb_ordinates - 1;
  if (m > std::numeric_limits<std::int32_t>::max()) {
    throw ArgumentError("discharge series: more than 2^31 - 1 steps");
  }
  out.start.assign_date_time(period.start);
  out.start.seconds = period.start.seconds;
  out.step = time_step;
  out.end = out.start;
  if (m > 0) out.end.add_steps_date_time(static_cast<std::int32_t>(m - 1), time_step);
  // The 1-based rain step at which the period starts: a start 7200 s after the rain's, with a step
  // of 3600 s, gives 3.
  const std::int64_t b = (period.start.seconds - rain.start.seconds) / time_step + 1;
  // Rain in mm per hour over km² becomes m³/s when divided by 3.6.
  const double factor = area_of_influence / 3.6;
  out.values.resize(static_cast<std::size_t>(std::max<std::int64_t>(m, 0)));
  for (std::size_t i = 0; i < out.values.size(); ++i) {
    const std::int64_t k = b + static_cast<std::int64_t>(i);
    const double q = k > std::numeric_limits<std::int32_t>::max()
                         ? 0.0
                         : value_unit_hydrograph(static_cast<std::int32_t>(k), rain);
    out.values[i] = q * factor;
  }
  out.count = static_cast<std::int32_t>(out.values.size());
  return out;
}

void UNIT_HYDROGRAPH::write_unit_hydrograph(std::string_view directory) const {
  if (!directory_exists(directory)) {
    uh_stop(std::string(directory), "Error: the directory given to write the UH is wrong!");
  }
  DYNAMIC_LIST_OF_GROUP header;
  header.add_group(kUhGroup);
  header.add_integer_param_group(uh_type, "Type of UH", "...");
  header.add_integer_param_group(nb_ordinates, "NB", "...");
  header.add_double_param_group(area_of_influence, "Areas of influence", "[km²]");
  header.add_integer_param_group(time_step, "Time step", "[sec]");
  header.write_param_file(concat_path(directory, kUhHeader));

  const auto n = static_cast<std::size_t>(std::max(nb_ordinates, 0));
  // Bounded by both counts, because nb_ordinates can be 0 while old ordinates remain, or can be
  // set before any exist.
  const std::span<const double> kept(ordinates.data(), std::min(n, ordinates.size()));
  BinaryFile data(concat_path(directory, kUhData), BinaryFile::Mode::create);
  data.write_array(kept);
  data.close();
  TextFileWriter text(concat_path(directory, kUhText));
  for (const double u : kept) text.write_line(ftn::format_exponent(u, 22, 15));
  text.close();
}

void UNIT_HYDROGRAPH::read_unit_hydrograph(std::string_view directory) {
  const std::string header_name = concat_path(directory, kUhHeader);
  if (!file_exists(header_name)) {
    uh_stop(header_name, "Error: the header file of the UH is not present!");
  }
  DYNAMIC_LIST_OF_GROUP header;
  header.read_param_file(header_name);
  // The present members serve as defaults, so an entry absent from the header keeps its current
  // value.
  std::int32_t kind = uh_type;
  std::int32_t nb = nb_ordinates;
  double area = area_of_influence;
  std::int32_t step = time_step;
  header.get_integer_param_or_default("Type of UH", kUhGroup, kind);
  header.get_integer_param_or_default("NB", kUhGroup, nb);
  header.get_double_param_or_default("Areas of influence", kUhGroup, area);
  header.get_integer_param_or_default("Time step", kUhGroup, step);

  const std::string data_name = concat_path(directory, kUhData);
  if (!file_exists(data_name)) uh_stop(data_name, "Error: the .dat file of the UH is not present!");
  // This must come before the cast to an unsigned size, which would turn a negative count into a
  // huge one.
  if (nb < 0) {
    throw FileContentError(header_name, 0,
                           "NB is " + std::to_string(nb) + ": a number of ordinates is 0 or more");
  }
  BinaryFile data(data_name, BinaryFile::Mode::read);
  // read_vector checks the file's length before it allocates.
  std::vector<double> read = data.read_vector<double>(static_cast<std::size_t>(nb));

  // Everything is built in a copy and moved in at the end, so a read that throws leaves this
  // object unchanged. Members the files do not hold, such as shape_exponent, carry over.
  UNIT_HYDROGRAPH next(*this);
  next.uh_type = kind;
  next.nb_ordinates = nb;
  next.area_of_influence = area;
  next.time_step = step;
  next.ordinates = read;
  next.init_unit_hydrograph(read);
  *this = std::move(next);
}

}  // namespace vorozo
