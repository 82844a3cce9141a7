// Colours and colour ramps. A palette maps a real value to a colour through
// a list of stops; every gridded array carries one and asks it for the colour
// of each painted cell.
#pragma once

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

// The interval search of get_colour_palette on bare stop values: interval is
// the lower stop (1-based) and the result the fraction within it, clamped to
// 0..1 (0 when stepped or when the two stop values are equal).
double find_interval_palette(std::span<const double> values, double value, bool stepped,
                             std::int32_t& interval) noexcept;

}  // namespace vorozo
