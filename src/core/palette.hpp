// Colours and colour ramps. A palette maps a real value to a colour through
// a list of stops; every gridded array carries one and asks it for the colour
// of each painted cell.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorozo {

// One colour, both as components (each expected in 0..255) and as the packed
// value high_byte * 2^24 + blue * 2^16 + green * 2^8 + red (red lowest).
class RGB {
 public:
  std::int16_t high_byte = 0;
  std::int16_t blue = 0;
  std::int16_t green = 0;
  std::int16_t red = 0;
  std::int32_t packed = 0;

  // Components from packed, each as an unsigned byte.
  void unpack_rgb() noexcept;
  // packed from the components, wrapping like 32-bit integer arithmetic.
  void pack_rgb() noexcept;

  friend bool operator==(const RGB&, const RGB&) = default;
};

// The packed value of four components, with 32-bit wrap-around.
std::int32_t packed_colour(int high_byte, int blue, int green, int red) noexcept;

// A colour as three 8-bit channels, as the painting code hands it on.
struct Rgb8 {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

class QUOR_PALETTE {
 public:
  std::int32_t count = 0;            // stops read from a palette file
  std::vector<RGB> colours;          // stop n at [n - 1]
  std::vector<double> values;        // stop values, non-decreasing
  std::vector<double> extra_values;  // numbers after the options of a palette file
  std::string file_name;             // palette file last read
  RGB colour_below;
  RGB colour_above;
  bool stepped = false;  // one flat colour per stop interval
  bool second_option = false;
  std::int32_t status_word = -1;  // -1 until the array's palette update sets it

  // Resets, then loads the palette file. A missing or malformed file is an
  // IoError or FileContentError naming it.
  void read_palette(const std::string& file_name);
  void reset_palette();
  // Built-in ramps: 16 stops with values 0 (filled in by the caller), or
  // 4 stops with values 1 to 4. Colour below black, colour above white.
  void default_palette();
  void default_palette_4();
  // Stop i (1-based; ArgumentError outside the stops).
  void set_colour_palette(std::int16_t red, std::int16_t green, std::int16_t blue, std::int32_t i);
  void set_packed_colour_palette(std::int32_t packed, std::int32_t i);
  // Spaces stop values 1..count evenly between the first and the last,
  // after setting them when given. ArgumentError when count is not within
  // 1..number of stop values.
  void spread_values_palette(std::optional<double> first = std::nullopt,
                             std::optional<double> last = std::nullopt);

  // Colour of a value: interpolated between the two stops around it, or the
  // lower stop's colour when stepped. Interpolated values outside the stops
  // take the first or last stop's colour. One stop: its colour; none: black.
  Rgb8 get_colour_palette(double value) const noexcept;

 private:
  RGB& stop(std::int32_t i);
};

// The colours of many values from a palette that stays as it is meanwhile,
// each the one get_colour_palette gives. Where the inner stop values climb
// (and none is NaN) the interval is found by halves rather than stop by stop.
namespace palette_detail {

// The last 8 bits of a channel, as the 8-bit result keeps them.
inline std::uint8_t channel_byte(double c) noexcept {
  return static_cast<std::uint8_t>(static_cast<int>(c));
}

// The fraction of the value within the interval from stop lo, clamped to
// 0..1 (0 when stepped or when the two stop values are equal).
[[gnu::always_inline]] inline double fraction_in(const double* values, std::size_t lo, double value,
                                                 bool stepped) noexcept {
  if (stepped) return 0.0;
  const double width = values[lo + 1] - values[lo];
  if (width == 0.0) return 0.0;
  const double d = (value - values[lo]) / width;
  return d >= 0.0 ? (d <= 1.0 ? d : 1.0) : 0.0;  // NaN gives 0
}

// One channel at fraction d (e = 1 - d) from a to b.
[[gnu::always_inline]] inline std::uint8_t channel_between(double a, double b, double e,
                                                           double d) noexcept {
  return channel_byte(a * e + b * d);
}

// The colour at fraction d from the stop at interval (1-based) to the next.
inline Rgb8 colour_between(const std::vector<RGB>& colours, std::int32_t interval,
                           double d) noexcept {
  const RGB& a = colours[static_cast<std::size_t>(interval) - 1];
  const RGB& b = colours[static_cast<std::size_t>(interval)];
  const double e = 1.0 - d;
  return {channel_between(a.red, b.red, e, d), channel_between(a.green, b.green, e, d),
          channel_between(a.blue, b.blue, e, d)};
}

// The first interval whose upper stop reaches the value, else the last: its
// lower stop's place, found by halves without a branch on the stops. The
// inner stops values[1 .. n - 2] must climb and hold no NaN: then "not
// reaching the value" holds for a leading run of them (all of them for a NaN
// value), whose length is the place. n >= 2.
[[gnu::always_inline]] inline std::size_t lower_stop_by_halves(const double* values, std::size_t n,
                                                               double value) noexcept {
  std::size_t length = n - 2;
  if (length == 0) return 0;
  const double* base = values + 1;
  while (length > 1) {
    const std::size_t half = length / 2;
    base = !(base[half] >= value) ? base + half : base;
    length -= half;
  }
  return static_cast<std::size_t>(base - (values + 1)) +
         static_cast<std::size_t>(!(*base >= value));
}

}  // namespace palette_detail

class PaletteColours {
 public:
  explicit PaletteColours(const QUOR_PALETTE& palette);
  Rgb8 operator()(double value) const noexcept;
  // The colours of n values as 3 bytes each from rgb on, white where the
  // lowest bit of the value's mark is clear.
  void paint_row(const float* values, const std::uint8_t* marks, std::size_t n,
                 std::uint8_t* rgb) const noexcept;

  // What the colour of a value within one interval needs, on one cache line.
  struct alignas(64) Interval {
    double low = 0.0;           // the lower stop value; +inf when the fraction is 0
    double width = 1.0;         // the upper less the lower stop value
    std::array<double, 3> a{};  // red, green and blue of the lower stop
    std::array<double, 3> b{};  // and of the upper one
  };
  // Up to this many inner stops the interval is found by counting.
  static constexpr std::size_t counted_stops = 16;

 private:
  const QUOR_PALETTE* palette_;
  std::size_t stops_;
  std::size_t inner_ = 0;  // stops_ - 2
  bool halves_ = false;
  std::array<double, counted_stops> inner_stops_{};  // padded with +inf
  std::vector<Interval> intervals_;                  // interval k from stop k (0-based)
};

// The interval search of get_colour_palette on bare stop values: interval is
// the lower stop (1-based) and the result the fraction within it, clamped to
// 0..1 (0 when stepped or when the two stop values are equal).
double find_interval_palette(std::span<const double> values, double value, bool stepped,
                             std::int32_t& interval) noexcept;

}  // namespace vorozo
