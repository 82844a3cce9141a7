// Progress of a long loop on the console: a growing row of marks, a
// percentage rewritten in place, or a bar of "=" with the percentage and the
// iteration rewritten in place. Percentages are relative to last.
#pragma once

#include <cstdint>
#include <string>

namespace vorozo {

class PROGRESS_BAR {
 public:
  static constexpr int kBarWidth = 50;

  std::int32_t first = 1;
  std::int32_t last = 1;
  std::int32_t step = 1;  // iterations between two outputs, at least 1
  char mark = '.';

  virtual ~PROGRESS_BAR() = default;

  // step = percent / 100 of (last - first + 1), at least 1 (1 below 2).
  // Starts a new, empty bar.
  virtual void init_progress_bar(std::int32_t first_iteration, std::int32_t last_iteration,
                                 double percent, char progress_mark = '.');
  // A mark every step iterations from first; the line ends at last.
  virtual void update_progress_bar(std::int32_t i);
  // "nnn%" rewritten in place every step iterations.
  virtual void show_percent_progress_bar(std::int32_t i);
  // "|====    |  nn% - iiiiiiii" rewritten in place. The bar never grows
  // past its 50 positions, whatever i is.
  virtual void draw_progress_bar(std::int32_t i);

 private:
  std::string bar_ = "|" + std::string(kBarWidth, ' ') + "|";
};

}  // namespace vorozo
