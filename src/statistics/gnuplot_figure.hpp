// Gnuplot figures. A figure (GPF) holds the texts and switches every plot
// shares; each plot operation writes one whole command script in the working
// directory (data inline, or in a grid data file for the heat map) and then
// runs gnuplot on it, or keeps the script for later.
//
// gnuplot is started from an argument vector (`gnuplot`, optionally
// `-persist`, the script name), never through a shell. A figure is a
// by-product: when gnuplot cannot be started or fails, one console line
// says so and the plot returns normally.
//
// Texts that a script puts between double quotes (title, labels, file
// names) pass through escape_gnuplot_text, so no title or station name can
// run a command or start a new script line. Options, formats, ranges and
// line styles are gnuplot commands by design and are written as
// given. Numbers: free-format records (gnuplot reads them back to the same
// double), F14.7 for plot_arrays_gpf, E13.6 for vector fields and grid data.
//
// Console messages are single free-format records (a leading blank).
// Deviations kept on purpose:
// - the heat map writes no `set datafile missing "NaN"` line: gnuplot 5.4
//   then draws nothing as soon as one cell is masked, while without it NaN
//   reads as undefined and the cell stays empty;
// - the heat map loads a palette script only when one was set
//   (set_heat_map_palette_file); by default gnuplot keeps its own palette;
// - a heat map whose shapes disagree writes no script and runs nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_file.hpp"
#include "statistics/matrix.hpp"

namespace vorozo {

inline constexpr const char* default_gnuplot_script = "ogpf_temp_script_file.plt";
// Where a figure's fixed-length fields cut what they are given.
inline constexpr std::size_t gpf_text_length = 100;
inline constexpr std::size_t gpf_options_length = 10000;
inline constexpr std::size_t gpf_item_length = 80;
inline constexpr std::size_t gpf_line_spec_length = 512;
// y values equal to this are left out by plot_vectors_gpf and write_xy_pairs.
inline constexpr double gpf_missing_marker = -99999.0;

// The text made safe between double quotes in a script: "\" and "\"" get a
// backslash, a backquote becomes \140 (gnuplot would run the backquoted text
// as a shell command), ";" becomes \073 (option text is cut into lines at
// every ";"), CR and LF become \r and \n. Anything else is unchanged.
std::string escape_gnuplot_text(std::string_view text);

// A script or data file being written: the file is opened (an existing one
// emptied) when the object is made, lines gather in memory and close()
// writes them.
class GnuplotScript {
 public:
  // nullopt, after the console line "gpf error: cannot open file for
  // output", when the file cannot be opened.
  static std::optional<GnuplotScript> open(std::string_view name);

  // Appends one line (a line end is added).
  void line(std::string_view text);
  std::string& text() noexcept { return file_.buffer(); }
  // Writes and closes; false, after a console line naming the file, when
  // that fails.
  bool close();

 private:
  explicit GnuplotScript(TextFileWriter file) : file_(std::move(file)) {}
  TextFileWriter file_;
};

// One curve of a figure. x and y have one length: the number of points.
class GPF_VECTOR {
 public:
  GPF_VECTOR() = default;
  virtual ~GPF_VECTOR() = default;
  GPF_VECTOR(const GPF_VECTOR&) = default;
  GPF_VECTOR& operator=(const GPF_VECTOR&) = default;
  GPF_VECTOR(GPF_VECTOR&&) = default;
  GPF_VECTOR& operator=(GPF_VECTOR&&) = default;

  std::vector<double> x;
  std::vector<double> y;
  // Options of the curve's plot item (style, title, axes); its first 512
  // characters are used.
  std::string line_spec;
  // A point whose y equals it exactly is not written.
  double missing_value = 99999.0;

  // The curve's inline data block: "x y" in free form for each point whose y
  // differs from missing_value (a NaN y, or a NaN marker, skips nothing),
  // then "e". ArgumentError when x and y differ in length.
  virtual void write_curve_gpf_vector(GnuplotScript& script) const;
  // n points: the values stay when the length is already n, else both arrays
  // are made anew (zeros; none for n < 1).
  virtual void allocate_gpf_vector(std::int32_t n);
};

void free_gpf_vector(GPF_VECTOR& curve);

using OptionalValues = std::optional<std::span<const double>>;
using OptionalText = std::optional<std::string_view>;

class GPF {
 public:
  GPF() = default;
  virtual ~GPF() = default;
  GPF(const GPF&) = default;
  GPF& operator=(const GPF&) = default;

  // Texts as stored (cut to their field lengths), written trimmed.
  std::string title, xlabel, ylabel, zlabel;
  std::string xformat, yformat, zformat;
  std::string xrange, yrange, zrange;
  std::string options;
  bool run_script = true;
  bool persist = false;
  bool has_title = false, has_xlabel = false, has_ylabel = false, has_zlabel = false;
  bool has_xformat = false, has_yformat = false, has_zformat = false;
  bool has_xrange = false, has_yrange = false, has_zrange = false;
  bool has_options = false;
  bool has_data_extension = false;
  std::string script_file = default_gnuplot_script;
  // The output file of a file terminal (".png", ".eps").
  std::string data_file;
  // "normal", "semilogx", "semilogy", "loglog" or empty.
  std::string plot_scale;
  std::string data_extension;

  // ---- Setters --------------------------------------------------------------
  // Appends ";" and the trimmed text to the options, cut at 10000 characters
  // with two warning lines when longer.
  virtual void set_options_gpf(std::string_view text);
  virtual void set_title_gpf(std::string_view text);
  virtual void set_xlabel_gpf(std::string_view text);
  virtual void set_ylabel_gpf(std::string_view text);
  virtual void set_zlabel_gpf(std::string_view text);
  virtual void set_xformat_gpf(std::string_view text);
  virtual void set_yformat_gpf(std::string_view text);
  virtual void set_zformat_gpf(std::string_view text);
  // "[low:high]" with both values as double_to_text gives them.
  virtual void set_xlim_gpf(double low, double high);
  virtual void set_ylim_gpf(double low, double high);
  virtual void set_zlim_gpf(double low, double high);
  // Script stem.plt, output stem + data_extension; the script is run only
  // when run is given true.
  virtual void set_filename_gpf(std::string_view stem, std::optional<bool> run = std::nullopt);
  // Resets the figure, then names the script gnuplot_<n>.plt; without n, the
  // first n from 1 whose file does not exist in the working directory.
  virtual void set_numbered_filename_gpf(std::optional<std::int32_t> n = std::nullopt);
  // Every text but data_file, data_extension and plot_scale blank, every
  // has_ flag false, run on, persist off, the default script name.
  virtual void reset_gpf();
  // Persist when the keyword is "on" in any case (trailing blanks ignored).
  virtual void set_persist_gpf(std::string_view keyword);
  // Selects a file terminal: the output is the script's name before ".plt"
  // followed by the extension (".png" and ".eps" are known).
  virtual void set_data_extension_gpf(std::string_view extension);

  // ---- 2-D plots --------------------------------------------------------------
  // Up to four (x, y, line style) pairs; x1 alone plots its values
  // against their line numbers. Groups are read from the first one on and
  // stop at the first group without x or y (with y1 absent, at group 2).
  // Points whose y is -99999 are left out.
  virtual void plot_vectors_gpf(std::span<const double> x1, OptionalValues y1 = {},
                                OptionalText ls1 = {}, OptionalValues x2 = {},
                                OptionalValues y2 = {}, OptionalText ls2 = {},
                                OptionalValues x3 = {}, OptionalValues y3 = {},
                                OptionalText ls3 = {}, OptionalValues x4 = {},
                                OptionalValues y4 = {}, OptionalText ls4 = {});
  virtual void semilogx_gpf(std::span<const double> x1, OptionalValues y1 = {},
                            OptionalText ls1 = {}, OptionalValues x2 = {}, OptionalValues y2 = {},
                            OptionalText ls2 = {}, OptionalValues x3 = {}, OptionalValues y3 = {},
                            OptionalText ls3 = {}, OptionalValues x4 = {}, OptionalValues y4 = {},
                            OptionalText ls4 = {});
  virtual void semilogy_gpf(std::span<const double> x1, OptionalValues y1 = {},
                            OptionalText ls1 = {}, OptionalValues x2 = {}, OptionalValues y2 = {},
                            OptionalText ls2 = {}, OptionalValues x3 = {}, OptionalValues y3 = {},
                            OptionalText ls3 = {}, OptionalValues x4 = {}, OptionalValues y4 = {},
                            OptionalText ls4 = {});
  virtual void loglog_gpf(std::span<const double> x1, OptionalValues y1 = {}, OptionalText ls1 = {},
                          OptionalValues x2 = {}, OptionalValues y2 = {}, OptionalText ls2 = {},
                          OptionalValues x3 = {}, OptionalValues y3 = {}, OptionalText ls3 = {},
                          OptionalValues x4 = {}, OptionalValues y4 = {}, OptionalText ls4 = {});
  virtual void plot_curves_gpf(std::span<const GPF_VECTOR> curves);
  // The curves of first, then second, then third, numbered on across them.
  virtual void plot_curve_sets_gpf(std::span<const GPF_VECTOR> first,
                                   std::span<const GPF_VECTOR> second,
                                   std::optional<std::span<const GPF_VECTOR>> third = std::nullopt);
  // The curves the set references point to; null references are passed over.
  virtual void plot_curve_refs_gpf(std::span<const GPF_VECTOR* const> refs);
  // Column j of y (n rows) against x (n values), F14.7 fields. One style
  // serves every column; with several, columns past the last style get the
  // item of an absent style; none (or an empty array) gives fixed items.
  virtual void plot_arrays_gpf(std::span<const double> x, MatrixView<double> y,
                               std::optional<std::span<const std::string>> styles = std::nullopt);

  // ---- Surfaces, vector fields, heat maps -----------------------------------------
  // y and z must have the shape of x; without y, x itself is the surface
  // (lines "row column value").
  virtual void splot_gpf(MatrixView<double> x, std::optional<MatrixView<double>> y = std::nullopt,
                         std::optional<MatrixView<double>> z = std::nullopt,
                         OptionalText style = std::nullopt);
  // Arrows from (x, y) by scale * (u, v); scale defaults to 1.
  virtual void plot_vector_field_gpf(std::span<const double> x, std::span<const double> y,
                                     std::span<const double> u, std::span<const double> v,
                                     std::optional<double> scale = std::nullopt,
                                     OptionalText style = std::nullopt);
  // z has nx = x.size() rows and ny = y.size() columns; mask (same shape)
  // is true where z is drawn. The grid goes to the script's name with
  // ".dat" in place of ".plt".
  virtual void plot_heat_map_gpf(std::span<const double> x, std::span<const double> y,
                                 MatrixView<double> z, MatrixView<std::uint8_t> mask);

  // ---- Scripts ------------------------------------------------------------------
  // A script of the text's ";"-separated pieces alone, finished and run like
  // a plot (no console texts).
  virtual void run_script_gpf(std::string_view text);
  virtual void write_preamble_gpf(GnuplotScript& script) const;

 protected:
  // Opens script_file; nullopt after the console message.
  std::optional<GnuplotScript> open_script_gpf() const;
  // The closing "q" (or, for a persistent run, the interactive-mode console
  // texts when console_texts), then the run or, with run_script off, the
  // figure back to the default script name.
  void finish_plot_gpf(GnuplotScript& script, bool console_texts = true);
  // The course shared by the 2-D plots: script, preamble, the command lines
  // of the items, the data blocks, finish.
  void write_plot(const std::vector<std::string>& items,
                  const std::function<void(GnuplotScript&)>& write_blocks);
  // The curves in order, numbered from 1; nothing when there is none.
  void plot_curve_pointers(const std::vector<const GPF_VECTOR*>& curves);
};

// ---- Free procedures -----------------------------------------------------------

// The part of a script name before its first ".plt"; "" when it has none.
std::string gnuplot_script_stem(std::string_view script_file);

// Name of the palette script the heat map loads (process-wide; "" loads none).
void set_heat_map_palette_file(std::string_view name);
std::string heat_map_palette_file();

// Where a figure without a file terminal is drawn (process-wide). kDetect:
// in a window (wxt) when a display is open (DISPLAY or WAYLAND_DISPLAY) and
// gnuplot has that terminal, else into a PNG file beside its script (the
// script's name with ".png" in place of ".plt"; pngcairo, the window's
// size), which gnuplot writes before the plot returns and a console line
// names. kWindow and kFile decide without looking.
enum class GnuplotScreen { kDetect, kWindow, kFile };
void set_gnuplot_screen(GnuplotScreen screen);
// Whether such a figure goes to a window now.
bool gnuplot_window_available();

// n values from start, step (stop - start) / (n - 1); n < 1 gives none and
// n = 1 gives start alone.
std::vector<double> linspace(double start, double stop, std::int32_t n = 100);

// X and Y of ny rows and nx columns: every row of X the x grid, every column
// of Y the y grid. A grid vector is (start, stop) for 25 points or (start,
// stop, step). Returns the status: 0, or non-zero when the x vector is wrong
// (empty grids) or the grids cannot be allocated. A wrong y vector gives
// ny = 0 and status 0. Without ygv the y grid is the x grid.
std::int32_t meshgrid(Matrix& X, Matrix& Y, std::span<const double> xgv,
                      OptionalValues ygv = std::nullopt);

// Runs gnuplot on the script (with -persist: started without waiting). True
// when gnuplot ran and ended with 0 (persist: when it started); otherwise
// one console line names the script and what happened.
bool run_gnuplot(std::string_view script_file, bool persist);

// The text as lines: unchanged when it holds no ";", else its trimmed pieces
// between ";" that are not empty.
void write_split_lines(std::string_view text, GnuplotScript& script);

// n points in free form, leaving out those whose y is -99999, then "e".
// ArgumentError when x or y holds fewer than n values.
void write_xy_pairs(GnuplotScript& script, std::int32_t n, std::span<const double> x,
                    std::span<const double> y);

// Writes "<text> failed", "Error in gpf " and "See gpf GUI Module....   ",
// then throws Error.
[[noreturn]] void report_gpf_error(std::string_view text);

// The item text of the k-th curve of a plot command (Algorithms of the plot
// items), cut at 80 characters.
std::string plot_item_text(std::int32_t k, OptionalText style = std::nullopt);
// True when the line style, lower-cased, holds "title", or " t " once a
// blank is put in front of it.
bool line_spec_has_title(std::string_view style);
// True when the lengths are equal; otherwise the fatal length line.
bool lengths_match(std::size_t first, std::size_t second);

// The grid data file of the heat map: for each x(i), for each y(j), the line
// x y z (E13.6, "NaN" where the mask is false), an empty line after each i.
// Shapes that disagree: the message, a pause for the console, nothing
// written, false. False also when the file cannot be written.
bool write_dat_file(std::span<const double> x, std::span<const double> y, MatrixView<double> z,
                    MatrixView<std::uint8_t> mask, std::string_view file_name);

}  // namespace vorozo
