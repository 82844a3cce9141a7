/*
 * Turns the iteration number of a loop into console output. init_progress_bar sets the range, the
 * step and an empty bar, which the display methods then read. Marks and percentages skip
 * iterations by the step; the bar redraws at each call.
 */
#include "core/progress_bar.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/console.hpp"
#include "core/fortran_format.hpp"

namespace vorozo {

namespace {

// INT() of a real, saturated instead of undefined when it does not fit.
std::int64_t truncated(double x) {
  if (std::isnan(x)) return 0;
  constexpr double kLimit = 1.0e15;  // far beyond any count, and 2x still fits
  if (x >= kLimit) return static_cast<std::int64_t>(kLimit);
  if (x <= -kLimit) return -static_cast<std::int64_t>(kLimit);
  return static_cast<std::int64_t>(x);
}

// Share of the loop done at iteration i, relative to last, times scale.
std::int64_t share(std::int32_t i, std::int32_t first, std::int32_t last, double scale) {
  const double done = static_cast<double>(std::int64_t{i} - first + 1);
  // A last of zero divides to an infinity or NaN, which truncated maps to its limit or to 0.
  return truncated(done / static_cast<double>(last) * scale);
}

}  // namespace

void PROGRESS_BAR::init_progress_bar(std::int32_t first_iteration, std::int32_t last_iteration,
                                     double percent, char progress_mark) {
  first = first_iteration;
  last = last_iteration;
  const double iterations = static_cast<double>(std::int64_t{last} - first + 1);
  const std::int64_t s = truncated(percent / 100.0 * iterations);
  // 2.5 percent of 1000 iterations gives 25. The floor of 1 also keeps the modulo in the display
  // methods from dividing by zero.
  step = s < 2 ? 1
               : static_cast<std::int32_t>(
                     std::min<std::int64_t>(s, std::numeric_limits<std::int32_t>::max()));
  mark = progress_mark;
  bar_ = "|" + std::string(kBarWidth, ' ') + "|";
}

void PROGRESS_BAR::update_progress_bar(std::int32_t i) {
  Console& out = console();
  if ((std::int64_t{i} - first) % step == 0) {
    out.write(std::string(1, mark));
    out.flush();
  }
  if (i == last) out.write_line("");
}

void PROGRESS_BAR::show_percent_progress_bar(std::int32_t i) {
  // Counts finished iterations: with first 1 and step 10 this fires at 10 and 20, whereas marks
  // appear at 1 and 11.
  if ((std::int64_t{i} - first + 1) % step != 0) return;
  std::string text;
  ftn::append_integer(text, share(i, first, last, 100.0), 3);
  text += '%';
  Console& out = console();
  out.rewrite_line(text);
  out.flush();
}

void PROGRESS_BAR::draw_progress_bar(std::int32_t i) {
  const std::int64_t n = share(i, first, last, kBarWidth);
  const std::int64_t filled = n < 0 ? 0 : (n > kBarWidth ? kBarWidth : n);
  for (std::int64_t k = 1; k <= filled; ++k) bar_[static_cast<std::size_t>(k)] = '=';
  std::string text = bar_;
  // Each cell is worth two percent, so n = 25 prints 50%. n is unclamped here, so the number can
  // pass 100.
  ftn::append_integer(text, 2 * n, 4);
  text += "% - ";
  ftn::append_integer(text, i, 8);
  Console& out = console();
  out.rewrite_line(text);
  out.flush();
}

}  // namespace vorozo
