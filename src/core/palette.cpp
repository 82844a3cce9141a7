#include "core/palette.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/text.hpp"

namespace vorozo {

std::int32_t packed_colour(int high_byte, int blue, int green, int red) noexcept {
  // Unsigned arithmetic wraps as the 32-bit integer sum does.
  const std::uint32_t sum = static_cast<std::uint32_t>(high_byte) * 16777216U +
                            static_cast<std::uint32_t>(blue) * 65536U +
                            static_cast<std::uint32_t>(green) * 256U +
                            static_cast<std::uint32_t>(red);
  return static_cast<std::int32_t>(sum);
}

void RGB::unpack_rgb() noexcept {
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

void QUOR_PALETTE::default_palette() {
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
  values = {1.0, 2.0, 3.0, 4.0};
  for (std::size_t k = 0; k < kDefault4.size(); ++k) {
    const StopColour& c = kDefault4[k];
    set_colour_palette(c.red, c.green, c.blue, static_cast<std::int32_t>(k + 1));
  }
  colour_below = RGB{};
  colour_above.red = colour_above.green = colour_above.blue = 255;
  colour_above.pack_rgb();
}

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
  if (count < 1 || static_cast<std::size_t>(count) > values.size()) {
    throw ArgumentError("palette: cannot spread " + std::to_string(count) + " stops over " +
                        std::to_string(values.size()) + " stop values");
  }
  const std::size_t n = static_cast<std::size_t>(count);
  if (first) values[0] = *first;
  if (last) values[n - 1] = *last;
  const double step = (values[n - 1] - values[0]) / static_cast<double>(count - 1);
  for (std::size_t k = 1; k + 1 < n; ++k) values[k] = values[k - 1] + step;
}

namespace {

// The first interval whose upper stop reaches the value, else the last: its
// lower stop's place, looking at one stop after the other. n >= 2.
std::size_t lower_stop_by_scan(const double* values, std::size_t n, double value) noexcept {
  std::size_t lo = 0;
  while (lo + 2 < n && !(values[lo + 1] >= value)) ++lo;
  return lo;
}

}  // namespace

double find_interval_palette(std::span<const double> values, double value, bool stepped,
                             std::int32_t& interval) noexcept {
  const std::size_t n = values.size();
  if (n < 2) {
    interval = static_cast<std::int32_t>(n);
    return 0.0;
  }
  const std::size_t lo = lower_stop_by_scan(values.data(), n, value);
  interval = static_cast<std::int32_t>(lo + 1);
  return palette_detail::fraction_in(values.data(), lo, value, stepped);
}

Rgb8 QUOR_PALETTE::get_colour_palette(double value) const noexcept {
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
  halves_ = stops_ >= 2;
  for (std::size_t k = 1; halves_ && k + 1 < stops_; ++k)
    halves_ =
        !std::isnan(palette.values[k]) && (k == 1 || palette.values[k - 1] <= palette.values[k]);
  if (!halves_) return;
  channels_.reserve(stops_);
  for (std::size_t k = 0; k < stops_; ++k) {
    const RGB& c = palette.colours[k];
    channels_.push_back(
        {static_cast<double>(c.red), static_cast<double>(c.green), static_cast<double>(c.blue)});
  }
}

void QUOR_PALETTE::read_palette(const std::string& name) {
  reset_palette();
  file_name = std::string(trim_trailing_blanks(name));
  ftn::ListReader in = ftn::ListReader::from_file(file_name);

  // Each item stands alone at the start of its own line.
  const auto need = [&](auto& item, const std::string& what) {
    if (!in.read(item)) throw FileContentError(in.source(), 0, "the file ends before " + what);
  };
  const auto channel = [&](std::int32_t stop_number, const char* what) {
    std::int32_t c = 0;
    need(c, std::string("the ") + what + " of stop " + std::to_string(stop_number));
    if (c < 0 || c > 255) {
      throw FileContentError(in.source(), in.line_number(),
                             std::string(what) + " " + std::to_string(c) + " of stop " +
                                 std::to_string(stop_number) + " is outside 0..255");
    }
    return static_cast<std::int16_t>(c);
  };

  std::int32_t n = 0;
  need(n, "the number of stops");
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

  need(colour_below.packed, "the colour below");
  colour_below.unpack_rgb();
  need(colour_above.packed, "the colour above");
  colour_above.unpack_rgb();
  std::int32_t option = 0;
  need(option, "the stepped option");
  stepped = option == 1;
  option = 0;
  need(option, "the second option");
  second_option = option == 1;

  constexpr std::size_t kMaxExtraValues = 1000;
  double extra = 0.0;
  while (extra_values.size() < kMaxExtraValues && in.read(extra)) extra_values.push_back(extra);
}

}  // namespace vorozo
