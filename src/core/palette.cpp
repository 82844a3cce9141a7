/*
 * Maps values to colours through a row of stops, each a value with a colour, and loads such
 * palettes from text files. A lookup finds the interval between two stops, takes the fraction of
 * the way through it and blends the two colours. QUOR_PALETTE does this for one value at a time
 * with a plain scan; PaletteColours prepares the intervals beforehand and paints whole rows
 * faster, falling back to the scan when the stops are not in order. It keeps a pointer to the
 * palette, which must outlive it and keep its stops unchanged meanwhile.
 */
#include "core/palette.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/text.hpp"

namespace vorozo {

// Red is the lowest byte: red 255, green 128, blue 0 and high byte 0 give 128 * 256 + 255 = 33023.
// The parts are added, not masked, so one outside 0..255 spills into its neighbours.
std::int32_t packed_colour(int high_byte, int blue, int green, int red) noexcept {
  // Unsigned arithmetic wraps as the 32-bit integer sum does.
  const std::uint32_t sum = static_cast<std::uint32_t>(high_byte) * 16777216U +
                            static_cast<std::uint32_t>(blue) * 65536U +
                            static_cast<std::uint32_t>(green) * 256U +
                            static_cast<std::uint32_t>(red);
  return static_cast<std::int32_t>(sum);
}

void RGB::unpack_rgb() noexcept {
  // Going through unsigned makes the shifts well defined for negative colours: -1 unpacks to 255
  // in all four parts.
  const auto bits = static_cast<std::uint32_t>(packed);
  high_byte = static_cast<std::int16_t>((bits >> 24) & 0xFFU);
  blue = static_cast<std::int16_t>((bits >> 16) & 0xFFU);
  green = static_cast<std::int16_t>((bits >> 8) & 0xFFU);
  red = static_cast<std::int16_t>(bits & 0xFFU);
}

void RGB::pack_rgb() noexcept {
  packed = packed_colour(high_byte, blue, green, red);
}

namespace {

struct StopColour {
  std::int16_t red, green, blue;
};

constexpr std::array<StopColour, 16> kDefault16{{{128, 255, 255},
                                                 {89, 172, 255},
                                                 {72, 72, 255},
                                                 {0, 0, 255},
                                                 {0, 128, 0},
                                                 {0, 221, 55},
                                                 {128, 255, 128},
                                                 {255, 255, 0},
                                                 {255, 128, 0},
                                                 {235, 174, 63},
                                                 {255, 0, 0},
                                                 {209, 71, 12},
                                                 {128, 0, 0},
                                                 {185, 0, 0},
                                                 {111, 111, 111},
                                                 {192, 192, 192}}};

constexpr std::array<StopColour, 4> kDefault4{
    {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}}};

}  // namespace

// Stops are numbered from 1, and the limit is the size of the colour list, not count. Testing i <
// 1 first keeps a negative number from becoming a huge unsigned one.
RGB& QUOR_PALETTE::stop(std::int32_t i) {
  if (i < 1 || static_cast<std::size_t>(i) > colours.size()) {
    throw ArgumentError("palette: stop " + std::to_string(i) + " outside the " +
                        std::to_string(colours.size()) + " stops");
  }
  return colours[static_cast<std::size_t>(i) - 1];
}

void QUOR_PALETTE::reset_palette() {
  count = 0;
  colour_below = RGB{};
  colour_above = RGB{};
  file_name.clear();
  stepped = false;
  second_option = false;
  status_word = -1;
  colours.clear();
  values.clear();
  extra_values.clear();
}

// Stop values are all zero afterwards, and count is left alone. Since spread_values_palette goes
// by count, that must match the stops before the values are spread.
void QUOR_PALETTE::default_palette() {
  // The list must have its full size before the loop, because set_colour_palette throws for a stop
  // that does not exist.
  colours.assign(kDefault16.size(), RGB{});
  values.assign(kDefault16.size(), 0.0);
  for (std::size_t k = 0; k < kDefault16.size(); ++k) {
    const StopColour& c = kDefault16[k];
    set_colour_palette(c.red, c.green, c.blue, static_cast<std::int32_t>(k + 1));
  }
  colour_below = RGB{};
  colour_above.red = colour_above.green = colour_above.blue = 255;
  colour_above.pack_rgb();
}

void QUOR_PALETTE::default_palette_4() {
  colours.assign(kDefault4.size(), RGB{});
  // With steps of 1, an unstepped lookup of 2.5 falls halfway between stop 2, green, and stop 3,
  // red.
  values = {1.0, 2.0, 3.0, 4.0};
  for (std::size_t k = 0; k < kDefault4.size(); ++k) {
    const StopColour& c = kDefault4[k];
    set_colour_palette(c.red, c.green, c.blue, static_cast<std::int32_t>(k + 1));
  }
  colour_below = RGB{};
  colour_above.red = colour_above.green = colour_above.blue = 255;
  colour_above.pack_rgb();
}

// The stop's high byte is kept and goes into the new packed colour.
void QUOR_PALETTE::set_colour_palette(std::int16_t red, std::int16_t green, std::int16_t blue,
                                      std::int32_t i) {
  RGB& c = stop(i);
  c.red = red;
  c.green = green;
  c.blue = blue;
  c.pack_rgb();
}

void QUOR_PALETTE::set_packed_colour_palette(std::int32_t packed, std::int32_t i) {
  RGB& c = stop(i);
  c.packed = packed;
  c.unpack_rgb();
}

void QUOR_PALETTE::spread_values_palette(std::optional<double> first, std::optional<double> last) {
  // Keeps the count within the value list, and at least 1, so that indices 0 and n - 1 below
  // exist.
  if (count < 1 || static_cast<std::size_t>(count) > values.size()) {
    throw ArgumentError("palette: cannot spread " + std::to_string(count) + " stops over " +
                        std::to_string(values.size()) + " stop values");
  }
  const std::size_t n = static_cast<std::size_t>(count);
  if (first) values[0] = *first;
  if (last) values[n - 1] = *last;
  // For 5 stops from 0 to 10 the step is 2.5, giving 0, 2.5, 5, 7.5 and 10. A single stop makes
  // this a division by zero in floating point, but the loop then does not run and the result goes
  // unused.
  const double step = (values[n - 1] - values[0]) / static_cast<double>(count - 1);
  // The last stop is left out, so it keeps its exact value instead of a sum with rounding errors.
  for (std::size_t k = 1; k + 1 < n; ++k) values[k] = values[k - 1] + step;
}

namespace {

// The first interval whose upper stop reaches the value, else the last: its
// lower stop's place, looking at one stop after the other. n >= 2.
std::size_t lower_stop_by_scan(const double* values, std::size_t n, double value) noexcept {
  // With stops 1, 2, 3, 4 the value 2 gives 0, as a value equal to a stop belongs to the interval
  // below it; 2.5 gives 1 and 9 gives 2, the last interval. The negated >= lets a NaN value run on
  // to the last interval too, which a plain < would not.
  std::size_t lo = 0;
  while (lo + 2 < n && !(values[lo + 1] >= value)) ++lo;
  return lo;
}

}  // namespace

double find_interval_palette(std::span<const double> values, double value, bool stepped,
                             std::int32_t& interval) noexcept {
  const std::size_t n = values.size();
  if (n < 2) {
    // Fewer than two stops form no interval; the number of stops, 0 or 1, is reported in its
    // place.
    interval = static_cast<std::int32_t>(n);
    return 0.0;
  }
  const std::size_t lo = lower_stop_by_scan(values.data(), n, value);
  // Intervals are numbered from 1 outside this function: for stops 1, 2, 3, 4 the value 2.5 yields
  // interval 2 and, unless stepped, fraction 0.5.
  interval = static_cast<std::int32_t>(lo + 1);
  return palette_detail::fraction_in(values.data(), lo, value, stepped);
}

Rgb8 QUOR_PALETTE::get_colour_palette(double value) const noexcept {
  // Both lists are public to their users and may differ in length, so the shorter one decides. No
  // stops give a default colour, and one stop gives its own colour for any value.
  const std::size_t n = std::min(values.size(), colours.size());
  if (n == 0) return {};
  if (n == 1) {
    const RGB& c = colours[0];
    return {palette_detail::channel_byte(c.red), palette_detail::channel_byte(c.green),
            palette_detail::channel_byte(c.blue)};
  }
  std::int32_t interval = 0;
  const double d =
      find_interval_palette(std::span<const double>(values.data(), n), value, stepped, interval);
  return palette_detail::colour_between(colours, interval, d);
}

PaletteColours::PaletteColours(const QUOR_PALETTE& palette)
    : palette_(&palette), stops_(std::min(palette.values.size(), palette.colours.size())) {
  // Searching by halves needs the inner stops to be free of NaN and not falling. The first and
  // last stop are not tested because the search does not compare with them: 5, 1, 2, 0 still
  // qualifies.
  halves_ = stops_ >= 2;
  for (std::size_t k = 1; halves_ && k + 1 < stops_; ++k)
    halves_ =
        !std::isnan(palette.values[k]) && (k == 1 || palette.values[k - 1] <= palette.values[k]);
  // The interval table stays empty in this case, so both lookups test halves_ before they touch
  // it.
  if (!halves_) return;
  inner_ = stops_ - 2;
  // Unused places hold +inf, which reaches any value but NaN and so adds nothing to the count in
  // CountedStops. With more than counted_stops inner stops the copy is partial, and paint_row does
  // not use it.
  inner_stops_.fill(std::numeric_limits<double>::infinity());
  for (std::size_t k = 0; k < std::min(inner_, counted_stops); ++k)
    inner_stops_[k] = palette.values[k + 1];
  const auto channels = [](const RGB& c) {
    return std::array<double, 3>{static_cast<double>(c.red), static_cast<double>(c.green),
                                 static_cast<double>(c.blue)};
  };
  intervals_.resize(stops_ - 1);
  for (std::size_t k = 0; k + 1 < stops_; ++k) {
    Interval& s = intervals_[k];
    s.low = palette.values[k];
    s.width = palette.values[k + 1] - palette.values[k];
    // fraction_in gives 0 here, whatever the value.
    if (palette.stepped || s.width == 0.0) {
      s.low = std::numeric_limits<double>::infinity();
      s.width = 1.0;
    }
    s.a = channels(palette.colours[k]);
    s.b = channels(palette.colours[k + 1]);
  }
}

namespace {

using Interval = PaletteColours::Interval;

// The colour at the value within its interval, without a branch: cells of
// scattered values would defeat a predicted one. A flat interval's low is
// +inf, so that the quotient is -inf or NaN and the fraction 0.
// The quotient clamped to 0..1, NaN giving 0 as in fraction_in.
[[gnu::always_inline]] inline double fraction_of(double q) noexcept {
#if defined(__SSE2__)
  // maxsd and minsd give their second operand for a NaN.
  return _mm_cvtsd_f64(_mm_min_sd(_mm_max_sd(_mm_set_sd(q), _mm_setzero_pd()), _mm_set_sd(1.0)));
#else
  // A NaN fails q > 0.0 and becomes 0; writing the test the other way round would let it through.
  const double d = q > 0.0 ? q : 0.0;
  return d < 1.0 ? d : 1.0;
#endif
}

[[gnu::always_inline]] inline double fraction_at(const Interval& s, double value) noexcept {
  // The clamp gives values beyond the stops the end colours: with low 3 and width 1, the value 9
  // gives 6, cut to 1, the upper stop's colour.
  return fraction_of((value - s.low) / s.width);
}

// -0 here where fraction_in keeps it: a * 1 + b * 0 is a all the same.
[[gnu::always_inline]] inline Rgb8 colour_at(const Interval& s, double d) noexcept {
  // The weights add up to 1: at d = 0.25 the lower stop counts for 0.75 and the upper for 0.25.
  const double e = 1.0 - d;
  return {palette_detail::channel_between(s.a[0], s.b[0], e, d),
          palette_detail::channel_between(s.a[1], s.b[1], e, d),
          palette_detail::channel_between(s.a[2], s.b[2], e, d)};
}

[[gnu::always_inline]] inline Rgb8 colour_in(const Interval& s, double value) noexcept {
  return colour_at(s, fraction_at(s, value));
}

using Pair = double __attribute__((vector_size(16)));
using Counts = long __attribute__((vector_size(16)));

// Two quotients clamped as fraction_at clamps one.
[[gnu::always_inline]] inline Pair fractions_of(Pair q) noexcept {
#if defined(__SSE2__)
  return _mm_min_pd(_mm_max_pd(q, _mm_setzero_pd()), _mm_set1_pd(1.0));
#else
  return Pair{fraction_of(q[0]), fraction_of(q[1])};
#endif
}

// The place of lower_stop_by_halves for at most counted_stops inner stops,
// padded with +inf: the number of them that do not reach the value, the
// leading run as they climb, or all of them for a NaN value. The padding
// reaches every value but a NaN, hence the cut to the inner count.
struct CountedStops {
  // Two neighbouring inner stops per pair, in climbing order; inner is how many of the 16 places
  // hold real stops.
  Pair s0, s1, s2, s3, s4, s5, s6, s7;
  long inner;

  [[gnu::always_inline]] std::size_t operator()(double value) const noexcept {
    const Pair v = {value, value};
    // A comparison gives -1 in a true lane and 0 in a false one, and ~ swaps them, so each stop
    // that does not reach the value adds -1. Negating >= instead of using < makes a NaN value
    // count every place.
    const Counts n = ((~(s0 >= v) + ~(s1 >= v)) + (~(s2 >= v) + ~(s3 >= v))) +
                     ((~(s4 >= v) + ~(s5 >= v)) + (~(s6 >= v) + ~(s7 >= v)));
    // For stops 1, 2, 3, 4 the inner ones are 2 and 3: the value 2.5 counts one, hence the
    // interval at index 1. A NaN counts 16, cut to 2, the last interval, as in the scan.
    const long count = -(n[0] + n[1]);  // a true lane is -1
    return static_cast<std::size_t>(count < inner ? count : inner);
  }
};

[[gnu::always_inline]] inline void put(std::uint8_t* p, Rgb8 c, std::uint8_t mark) noexcept {
  // Only the lowest bit of the mark matters: 1 gives a mask of 0 and keeps the colour, 0 gives
  // 0xFF and turns the cell white. Using a mask avoids a branch on marks that follow no pattern.
  const auto white = static_cast<std::uint8_t>((mark & 1) - 1);  // 0xFF where clear
  p[0] = static_cast<std::uint8_t>(c.red | white);
  p[1] = static_cast<std::uint8_t>(c.green | white);
  p[2] = static_cast<std::uint8_t>(c.blue | white);
}

}  // namespace

// Agrees with get_colour_palette on the interval chosen but takes its ends from the prepared
// table.
Rgb8 PaletteColours::operator()(double value) const noexcept {
  if (!halves_) return palette_->get_colour_palette(value);
  const std::size_t lo =
      palette_detail::lower_stop_by_halves(palette_->values.data(), stops_, value);
  return colour_in(intervals_[lo], value);
}

// Reads n values and n marks and writes 3 * n bytes to rgb, red first. One of three ways is taken
// for the whole row: the palette's scan, a search by halves, or counting stops in runs of cells.
void PaletteColours::paint_row(const float* values, const std::uint8_t* marks, std::size_t n,
                               std::uint8_t* rgb) const noexcept {
  if (!halves_) {
    for (std::size_t i = 0; i < n; ++i)
      put(rgb + 3 * i, palette_->get_colour_palette(static_cast<double>(values[i])), marks[i]);
    return;
  }
  const Interval* const intervals = intervals_.data();
  // Too many inner stops to fit the counted places, so the interval is searched for cell by cell.
  if (inner_ > counted_stops) {
    const double* const stops = palette_->values.data();
    const std::size_t count = stops_;
    for (std::size_t i = 0; i < n; ++i) {
      const double v = values[i];
      put(rgb + 3 * i,
          colour_in(intervals[palette_detail::lower_stop_by_halves(stops, count, v)], v), marks[i]);
    }
    return;
  }
  // The last call, pair(14), reads places 14 and 15, so inner_stops_ must hold at least 16
  // numbers.
  const auto pair = [&](std::size_t k) { return Pair{inner_stops_[k], inner_stops_[k + 1]}; };
  const CountedStops place{pair(0),  pair(2),  pair(4),
                           pair(6),  pair(8),  pair(10),
                           pair(12), pair(14), static_cast<long>(inner_)};
  // In runs of cells, each interval and fraction first, then the colours:
  // the division's latency is then hidden behind other cells' work.
  constexpr std::size_t run = 128;
  // Scratch space for one run, written by the first pass and read by the second at the same index.
  std::uint32_t places[run];
  double fractions[run];
  for (std::size_t start = 0; start < n; start += run) {
    // Shortens the last run: 300 cells are handled as 128, 128 and 44.
    const std::size_t m = std::min(run, n - start);
    std::size_t i = 0;
    for (; i + 2 <= m; i += 2) {  // two divisions in one instruction
      const Pair v = {values[start + i], values[start + i + 1]};
      const auto k0 = static_cast<std::uint32_t>(place(v[0]));
      const auto k1 = static_cast<std::uint32_t>(place(v[1]));
      places[i] = k0;
      places[i + 1] = k1;
      const Pair low = {intervals[k0].low, intervals[k1].low};
      const Pair width = {intervals[k0].width, intervals[k1].width};
      const Pair d = fractions_of((v - low) / width);
      fractions[i] = d[0];
      fractions[i + 1] = d[1];
    }
    // Takes the one cell left over when m is odd, which can happen only in the last run, as 128 is
    // even.
    for (; i < m; ++i) {
      const double v = values[start + i];
      const auto k = static_cast<std::uint32_t>(place(v));
      places[i] = k;
      fractions[i] = fraction_at(intervals[k], v);
    }
    for (std::size_t i = 0; i < m; ++i) {
      // The scratch arrays start again at 0 for each run, while the output and marks are indexed
      // from the start of the row.
      put(rgb + 3 * (start + i), colour_at(intervals[places[i]], fractions[i]), marks[start + i]);
    }
  }
}

// The file gives the number of stops, then value, red, green and blue for each stop, the two outer
// colours, two options and optional extra values. An exception midway leaves the palette holding
// what was read up to there.
void QUOR_PALETTE::read_palette(const std::string& name) {
  // The stops are appended below, so the lists must be empty first.
  reset_palette();
  file_name = std::string(trim_trailing_blanks(name));
  ftn::ListReader in = ftn::ListReader::from_file(file_name);

  // Each item stands alone at the start of its own line.
  const auto need = [&](auto& item, const std::string& what) {
    // Used for the required items: a file that ends early is an error naming the item it lacks.
    if (!in.read(item)) throw FileContentError(in.source(), 0, "the file ends before " + what);
  };
  const auto channel = [&](std::int32_t stop_number, const char* what) {
    std::int32_t c = 0;
    need(c, std::string("the ") + what + " of stop " + std::to_string(stop_number));
    // Checked while still 32 bits wide, before the cast could change the number; it also keeps
    // pack_rgb from spilling one part into the next.
    if (c < 0 || c > 255) {
      throw FileContentError(in.source(), in.line_number(),
                             std::string(what) + " " + std::to_string(c) + " of stop " +
                                 std::to_string(stop_number) + " is outside 0..255");
    }
    return static_cast<std::int16_t>(c);
  };

  std::int32_t n = 0;
  need(n, "the number of stops");
  // Zero passes and gives a palette without stops, for which lookups return the default colour.
  if (n < 0) {
    throw FileContentError(in.source(), in.line_number(),
                           "negative number of stops " + std::to_string(n));
  }
  count = n;
  for (std::int32_t i = 1; i <= n; ++i) {
    double v = 0.0;
    need(v, "the value of stop " + std::to_string(i));
    RGB c;
    c.red = channel(i, "red");
    c.green = channel(i, "green");
    c.blue = channel(i, "blue");
    c.pack_rgb();
    values.push_back(v);
    colours.push_back(c);
  }

  // Unlike the stops, the outer colours are stored as one packed number, so the parts are derived
  // from it here.
  need(colour_below.packed, "the colour below");
  colour_below.unpack_rgb();
  need(colour_above.packed, "the colour above");
  colour_above.unpack_rgb();
  std::int32_t option = 0;
  need(option, "the stepped option");
  // Just 1 switches an option on; other integers count as off and raise no error.
  stepped = option == 1;
  option = 0;
  need(option, "the second option");
  second_option = option == 1;

  constexpr std::size_t kMaxExtraValues = 1000;
  // The size is tested before reading, so nothing is read past the thousandth value. Here the end
  // of the file simply ends the list.
  double extra = 0.0;
  while (extra_values.size() < kMaxExtraValues && in.read(extra)) extra_values.push_back(extra);
}

}  // namespace vorozo
