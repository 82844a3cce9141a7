// The discrete response of a catchment, or a part of one, to one step of
// unit rain: ordinates on a fixed step whose sum is 1. Convolved with a
// rain series (mm/h) and multiplied by the area of influence (km²) / 3.6,
// it gives a discharge in m³/s.
//
// Kinds (uh_type), raw ordinates before normalisation:
//   1 gamma law with its mode at time_parameter hours, shape shape_exponent;
//   2 symmetric triangle peaking at time_parameter hours;
//   3 triangle rising over time_parameter hours, down to zero at base_time;
//   4 time-area histogram of area_counts, inner values smoothed over three;
//   5 increments of the S-curve (t/T)^p, T = time_parameter seconds;
//   6 increments of ½(t/T)^p, then 1 - ½(2 - t/T)^p.
// Kinds 1 to 3 take a time_step of 0 as 3600 and store it; kinds 5 and 6
// need nb_ordinates set beforehand. Any other kind gives an empty
// hydrograph (nb_ordinates 0).
//
// Saved to a folder as "unit_hydro.hdr" (a parameter file, group
// "My UH Header"), "unit_hydro.dat" (the ordinates as little-endian 8-byte
// reals, nothing else) and "unit_hydro.txt" (one E22.15 line an ordinate,
// for people). The comment "[km²]" is written in UTF-8.
//
// Where this goes beyond the plain rules:
// - the raw ordinates are computed in a buffer of at least 1000 values that
//   grows for longer shapes (the gamma law still stops at 500); a shape
//   longer than 2^28 steps is an ArgumentError;
// - values whose sum, or whose normalised values, are not finite give an
//   empty hydrograph, as a sum that is not positive does, rather than
//   ordinates of NaN;
// - a failed read leaves the hydrograph as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/date_time.hpp"
#include "hydrology/discrete_variable.hpp"

namespace vorozo {

class UNIT_HYDROGRAPH {
 public:
  std::int32_t uh_type = 0;
  std::int32_t nb_ordinates = 0;
  // U(1..nb_ordinates) at ordinates[0..], and the same reversed; either may
  // hold more when an initialisation left the hydrograph empty.
  std::vector<double> ordinates;
  std::vector<double> reversed_ordinates;
  double time_parameter = 0.0;
  double shape_exponent = 0.0;
  double base_time = 0.0;          // hours, kind 3
  double area_of_influence = 0.0;  // km²
  std::int32_t time_step = 0;      // seconds
  std::vector<std::int32_t> area_counts;
  // Added to the convolved discharge by its consumers; no operation here
  // reads it.
  double base_discharge = 0.0;

  UNIT_HYDROGRAPH() = default;
  UNIT_HYDROGRAPH(const UNIT_HYDROGRAPH&) = default;
  UNIT_HYDROGRAPH(UNIT_HYDROGRAPH&&) noexcept = default;
  UNIT_HYDROGRAPH& operator=(const UNIT_HYDROGRAPH&) = default;
  UNIT_HYDROGRAPH& operator=(UNIT_HYDROGRAPH&&) noexcept = default;
  virtual ~UNIT_HYDROGRAPH() = default;

  // The raw ordinates of uh_type, then init_unit_hydrograph on them.
  // ArgumentError for kinds 5 and 6 with a time_step of 0 or less.
  virtual void compute_unit_hydrograph();
  // values divided by their sum in place; the ordinates become them up to
  // the last value that is not 0. A sum that is not a positive finite
  // number sets nb_ordinates to 0 and changes nothing else.
  virtual void init_unit_hydrograph(std::span<double> values);
  // The discharge (m³/s) of the rain series (mm/h) over the period, from
  // the period's start on this hydrograph's step; with extend the
  // recession after the last step follows. An empty series when the rain
  // is on another step or does not cover the period.
  virtual DISCRETE_VARIABLE discharge_series_unit_hydrograph(
      const DISCRETE_VARIABLE& rain, const INTERVAL& period,
      std::optional<bool> extend = std::nullopt) const;
  // The convolution of the rain with the ordinates at step k (1 = the
  // rain's first value), in the rain's unit; 0 outside 1..N + n - 1.
  virtual double value_unit_hydrograph(std::int32_t k, const DISCRETE_VARIABLE& rain) const;
  // The three files in the folder. IoError when it is not a folder (after
  // the console line "Error: the directory given to write the UH is
  // wrong!") or a file cannot be written.
  virtual void write_unit_hydrograph(std::string_view directory) const;
  // The header and the ordinates from the folder, then an initialisation
  // from them. IoError naming the file when "unit_hydro.hdr" or
  // "unit_hydro.dat" is missing (after the console line of each), or the
  // .dat is shorter than NB values; FileContentError for an NB below 0.
  virtual void read_unit_hydrograph(std::string_view directory);
};

// The sum of the values; when it is above 0 each value is divided by it.
double normalise_ordinates(std::span<double> values);

// values[0..999] set to 0, then the gamma law of shape n with its mode at
// T seconds on a step of dt seconds, as kind 1 computes it (not normalised,
// not trimmed). ArgumentError for fewer than 1000 values.
void gamma_unit_hydrograph_ordinates(std::span<double> values, double n, double T, std::int32_t dt);

}  // namespace vorozo
