/*
 * Collects a figure's texts and switches, turns them into a gnuplot command script and runs
 * gnuplot on it or keeps the script for later. The setters only store values and raise has_ flags;
 * write_preamble_gpf later writes a command for each flag that is up. A script passes from
 * open_script_gpf through line() to finish_plot_gpf, which must close the file before gnuplot
 * reads it. The palette name, the screen choice and the answer about gnuplot's window terminal are
 * shared by the whole process. Failures to open, write or run end in a console line, while curve
 * data of unequal lengths throws ArgumentError.
 */
#include "statistics/gnuplot_figure.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>
#include <stdexcept>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/number_text.hpp"
#include "core/path.hpp"
#include "core/process.hpp"
#include "core/text.hpp"
#include "statistics/console_record.hpp"

namespace vorozo {
namespace {

std::string cut(std::string_view text, std::size_t length) {
  return std::string(text.substr(0, length));
}

std::string range_text(double low, double high) {
  return cut(remove_blanks("[" + double_to_text(low) + ":" + double_to_text(high) + "]"),
             gpf_text_length);
}

// The line `<command> "<text>"`, the text escaped.
std::string quoted_line(std::string_view command, std::string_view text) {
  return std::string(command) + "\"" + escape_gnuplot_text(text) + "\"";
}

// Guards palette_file(). As a local static it is built at the first call, so it is ready even for
// code that runs during static initialisation.
std::mutex& palette_mutex() {
  static std::mutex m;
  return m;
}
// Callers must hold palette_mutex() for as long as they use the reference.
std::string& palette_file() {
  static std::string name;
  return name;
}

// The last line that holds more than blanks, for a one-line report.
std::string_view last_output_line(std::string_view output) {
  // Trailing line ends go first, otherwise the last line of "a\nb\n" would come out empty instead
  // of "b". The view returned points into the caller's text.
  const std::size_t end = output.find_last_not_of(" \t\r\n");
  if (end == std::string_view::npos) return {};
  output = output.substr(0, end + 1);
  const std::size_t start = output.find_last_of('\n');
  return start == std::string_view::npos ? output : output.substr(start + 1);
}

std::atomic<GnuplotScreen>& screen_choice() {
  static std::atomic<GnuplotScreen> choice{GnuplotScreen::kDetect};
  return choice;
}

// The PNG file a figure meant for a window is drawn into when no window can
// be opened; "" when it goes to a window, or to the file terminal it names.
std::string picture_instead_of_window(const GPF& figure) {
  // Both write_preamble_gpf and finish_plot_gpf ask this, and their answers must agree:
  // script_file, has_data_extension and the screen choice must not change between the two calls.
  if (figure.has_data_extension || gnuplot_window_available()) return {};
  const std::string stem = gnuplot_script_stem(figure.script_file);
  // "fig.plt" gives "fig.png"; a name without ".plt" keeps its whole text, so "fig" also gives
  // "fig.png".
  return (stem.empty() ? figure.script_file : stem) + ".png";
}

}  // namespace

std::string escape_gnuplot_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '`':
        out += "\\140";
        break;
      case ';':
        out += "\\073";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// ---- Script files ----------------------------------------------------------------

std::optional<GnuplotScript> GnuplotScript::open(std::string_view name) {
  try {
    // The file is opened here, so an IoError means there is no script at all; it becomes nullopt
    // and the caller can give up the plot without an exception.
    return GnuplotScript(TextFileWriter(std::string(name)));
  } catch (const IoError&) {
    write_console_record("gpf error: cannot open file for output");
    return std::nullopt;
  }
}

void GnuplotScript::line(std::string_view text) {
  // Only the memory buffer grows here; nothing reaches the disk before close().
  file_.buffer().append(text).push_back('\n');
}

bool GnuplotScript::close() {
  try {
    file_.close();
    return true;
  } catch (const IoError& e) {
    write_console_record(std::string("gpf error: ") + e.what());
    return false;
  }
}

// ---- Curves ----------------------------------------------------------------------

void GPF_VECTOR::write_curve_gpf_vector(GnuplotScript& script) const {
  // Checked before the first line is appended, so a mismatch leaves no half-written block in the
  // script.
  if (x.size() != y.size()) {
    throw ArgumentError("write_curve_gpf_vector: x holds " + std::to_string(x.size()) +
                        " values and y " + std::to_string(y.size()));
  }
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (y[i] != missing_value) script.line(ftn::list_record(x[i], y[i]));
  }
  // gnuplot reads inline data up to this "e". An empty curve needs it too, or the next block would
  // be taken for this one.
  script.line("e");
}

void GPF_VECTOR::allocate_gpf_vector(std::int32_t n) {
  const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
  // Only the length of x is compared, which relies on x and y having one length. With n below 1
  // both arrays are emptied.
  if (!x.empty() && x.size() == count) return;
  x.assign(count, 0.0);
  y.assign(count, 0.0);
}

void free_gpf_vector(GPF_VECTOR& curve) {
  // line_spec and missing_value keep their values.
  curve.x = {};
  curve.y = {};
}

// ---- Setters ---------------------------------------------------------------------

void GPF::set_options_gpf(std::string_view text) {
  // With no earlier options the result starts with ";": "set grid" is stored as ";set grid".
  // write_split_lines drops the empty first piece.
  std::string joined =
      std::string(trim_trailing_blanks(options)) + ";" + std::string(trim_trailing_blanks(text));
  if (joined.size() > gpf_options_length) {
    const auto limit = static_cast<std::int32_t>(gpf_options_length);
    console().write_line(ftn::list_record(
        "ogpf warning: the length of options exceeds than the set value :", limit));
    console().write_line(ftn::list_record("options is truncated to ", limit));
    // The earlier options survive the cut; what is lost is the end of the new text, possibly in
    // the middle of a command.
    joined.resize(gpf_options_length);
  }
  options = std::move(joined);
  has_options = true;
}

void GPF::set_title_gpf(std::string_view text) {
  // Trimmed before the cut, so leading blanks do not use up the 100 characters.
  title = cut(trim_blanks(text), gpf_text_length);
  has_title = true;
}
void GPF::set_xlabel_gpf(std::string_view text) {
  xlabel = cut(trim_blanks(text), gpf_text_length);
  has_xlabel = true;
}
void GPF::set_ylabel_gpf(std::string_view text) {
  ylabel = cut(trim_blanks(text), gpf_text_length);
  has_ylabel = true;
}
void GPF::set_zlabel_gpf(std::string_view text) {
  zlabel = cut(trim_blanks(text), gpf_text_length);
  has_zlabel = true;
}

void GPF::set_xformat_gpf(std::string_view text) {
  // Stored untrimmed and later written without added quotes, so the caller's text must bring the
  // quotes gnuplot expects around a format.
  xformat = cut(text, gpf_text_length);
  has_xformat = true;
}
void GPF::set_yformat_gpf(std::string_view text) {
  yformat = cut(text, gpf_text_length);
  has_yformat = true;
}
void GPF::set_zformat_gpf(std::string_view text) {
  zformat = cut(text, gpf_text_length);
  has_zformat = true;
}

void GPF::set_xlim_gpf(double low, double high) {
  xrange = range_text(low, high);
  has_xrange = true;
}
void GPF::set_ylim_gpf(double low, double high) {
  yrange = range_text(low, high);
  has_yrange = true;
}
void GPF::set_zlim_gpf(double low, double high) {
  zrange = range_text(low, high);
  has_zrange = true;
}

void GPF::set_filename_gpf(std::string_view stem, std::optional<bool> run) {
  script_file = concat_clean_texts(stem, ".plt");
  // Uses the extension held at this moment. The flag has_data_extension is not touched, so this
  // call alone does not select a file terminal.
  data_file = concat_clean_texts(stem, data_extension);
  // Leaving run out means the script is kept, not run. finish_plot_gpf then turns running back on
  // and restores the default name, so the setting serves one plot.
  run_script = run.value_or(false);
}

void GPF::set_numbered_filename_gpf(std::optional<std::int32_t> n) {
  // The reset must come first, since it puts the default name back into script_file. Titles,
  // labels and options set before this call are lost.
  reset_gpf();
  const auto name = [](std::int32_t k) {
    return remove_blanks("gnuplot_" + integer_to_text(k) + ".plt");
  };
  if (n) {
    script_file = name(*n);
    return;
  }
  // The search fills gaps: with gnuplot_1.plt and gnuplot_3.plt present, it stops at 2.
  std::int32_t k = 1;
  while (file_exists(name(k))) ++k;
  script_file = name(k);
}

void GPF::reset_gpf() {
  for (std::string* text : {&title, &xlabel, &ylabel, &zlabel, &xformat, &yformat, &zformat,
                            &xrange, &yrange, &zrange, &options}) {
    text->clear();
  }
  for (bool* flag :
       {&has_title, &has_xlabel, &has_ylabel, &has_zlabel, &has_xformat, &has_yformat, &has_zformat,
        &has_xrange, &has_yrange, &has_zrange, &has_options, &has_data_extension}) {
    *flag = false;
  }
  // data_extension keeps its text, but with its flag down the figure goes back to the window or
  // its substitute picture.
  run_script = true;
  persist = false;
  script_file = default_gnuplot_script;
}

void GPF::set_persist_gpf(std::string_view keyword) {
  // Every other keyword, an empty one included, turns persist off.
  persist = to_lower(trim_trailing_blanks(keyword)) == "on";
}

void GPF::set_data_extension_gpf(std::string_view extension) {
  has_data_extension = true;
  data_extension = cut(extension, 6);
  // Derived from the script name held now: the default script with ".png" gives
  // "ogpf_temp_script_file.png".
  data_file = gnuplot_script_stem(script_file) + std::string(trim_trailing_blanks(data_extension));
}

// ---- Scripts ---------------------------------------------------------------------

void GPF::write_preamble_gpf(GnuplotScript& script) const {
  script.line("reset");
  const std::string output = native_path(data_file);
  // Without a file terminal the figure goes to a window or to the substitute picture. An extension
  // other than ".eps" and ".png" gets no terminal or output line here.
  if (!has_data_extension) {
    if (const std::string picture = picture_instead_of_window(*this); !picture.empty()) {
      script.line("set term pngcairo font \"Arial,10\" size 1024,768");
      script.line(quoted_line("set output ", native_path(picture)));
    } else {
      script.line("set term wxt font \"Arial,10\" size 1024,768");
    }
  } else if (trim_trailing_blanks(data_extension) == ".eps") {
    script.line("set term postscript eps enhanced font \"Arial,10\" color");
    script.line(quoted_line("set output ", output));
  } else if (trim_trailing_blanks(data_extension) == ".png") {
    script.line("set term png font \"Arial,10\" size 1024,768");
    script.line(quoted_line("set output ", output));
  }
  script.line("set style data linespoints");
  // The options follow the terminal and default style, so they can override both. They precede the
  // scale, titles, formats and ranges, so those fields win where both set the same thing.
  if (has_options) write_split_lines(options, script);

  const std::string_view scale = trim_trailing_blanks(plot_scale);
  // "normal", an empty text or an unknown name adds no logscale command.
  if (scale == "semilogx") {
    script.line("set logscale  x");
  } else if (scale == "semilogy") {
    script.line("set logscale  y");
  } else if (scale == "loglog") {
    script.line("set logscale  xy");
  }

  if (has_title) script.line(quoted_line("set title  ", trim_trailing_blanks(title)));
  if (has_xlabel) script.line(quoted_line("set xlabel ", trim_trailing_blanks(xlabel)));
  if (has_ylabel) script.line(quoted_line("set ylabel ", trim_trailing_blanks(ylabel)));
  if (has_zlabel) script.line(quoted_line("set zlabel ", trim_trailing_blanks(zlabel)));
  // For formats and ranges, which are gnuplot syntax: they get no quotes and no escaping.
  const auto command = [&script](const char* head, const std::string& text) {
    script.line(head + std::string(trim_trailing_blanks(text)));
  };
  if (has_xformat) command("set format x ", xformat);
  if (has_yformat) command("set format y ", yformat);
  if (has_zformat) command("set format z ", zformat);
  if (has_xrange) command("set xrange ", xrange);
  if (has_yrange) command("set yrange ", yrange);
  if (has_zrange) command("set zrange ", zrange);
}

std::optional<GnuplotScript> GPF::open_script_gpf() const {
  return GnuplotScript::open(script_file);
}

void GPF::finish_plot_gpf(GnuplotScript& script, bool console_texts) {
  // A picture is written whole and gnuplot ends: nothing to stay on screen.
  const std::string picture = picture_instead_of_window(*this);
  const bool interactive = persist && run_script && picture.empty();
  // An interactive run leaves the "q" out, as it would end the session the user is meant to work
  // in.
  if (!interactive) script.line("q");
  // A script that could not be written is not run. The run switch and the script name then stay as
  // they were.
  if (!script.close()) return;
  if (interactive && console_texts) {
    console().write_line("");
    write_console_record("This is gnuplot interactive mode!");
    write_console_record("Type q and press enter to exit");
    console().write_line("");
  }
  // Keeping a script holds for one plot: the next one runs again and, under the default name, does
  // not overwrite the kept file.
  if (!run_script) {
    run_script = true;
    script_file = default_gnuplot_script;
    return;
  }
  // A picture makes interactive false, so run_gnuplot has waited for gnuplot to end; the file is
  // announced only after exit status 0.
  if (run_gnuplot(script_file, interactive) && !picture.empty()) {
    // With an error code, absolute() reports failure instead of throwing, and the relative name is
    // printed.
    std::error_code failed;
    const std::filesystem::path where = std::filesystem::absolute(picture, failed);
    write_console_record("gnuplot figure: " + (failed ? picture : where.string()));
  }
}

void GPF::run_script_gpf(std::string_view text) {
  std::optional<GnuplotScript> script = open_script_gpf();
  if (!script) return;
  // No preamble is written, so the figure's titles, ranges and terminal play no part; the text
  // must set what it needs.
  write_split_lines(text, *script);
  finish_plot_gpf(*script, false);
}

// ---- Free procedures -----------------------------------------------------------

std::string gnuplot_script_stem(std::string_view script_file) {
  const std::size_t at = script_file.find(".plt");
  return at == std::string_view::npos ? std::string() : std::string(script_file.substr(0, at));
}

void set_heat_map_palette_file(std::string_view name) {
  const std::lock_guard<std::mutex> lock(palette_mutex());
  palette_file() = std::string(name);
}

std::string heat_map_palette_file() {
  const std::lock_guard<std::mutex> lock(palette_mutex());
  // The copy is made while the lock is still held, so a later change of name cannot affect it.
  return palette_file();
}

std::vector<double> linspace(double start, double stop, std::int32_t n) {
  std::vector<double> values;
  if (n < 1) return values;
  try {
    values.resize(static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    write_console_record("Fatal Error, Allocation failed in linspace function");
    return {};
  }
  // n = 1 would divide by zero: the single value is the start.
  const double step = n > 1 ? (stop - start) / (n - 1) : 0.0;
  // Each value is computed from start rather than from its neighbour, so rounding errors do not
  // add up. For 0 to 1 with n = 5 the step is 0.25, giving 0, 0.25, 0.5, 0.75 and 1.
  for (std::int32_t k = 0; k < n; ++k) values[static_cast<std::size_t>(k)] = start + k * step;
  return values;
}

namespace {

// One axis of a grid: point i lies at start + i * step, and a count of 0 means no points.
struct GridAxis {
  double start = 0;
  double step = 0;
  std::size_t count = 0;
};

// (start, stop): 25 points; (start, stop, step): as many as fit, plus one.
std::optional<GridAxis> grid_axis(std::span<const double> gv) {
  // 25 points enclose 24 intervals, so the last point falls on the stop value.
  if (gv.size() == 2) return GridAxis{gv[0], (gv[1] - gv[0]) / 24.0, 25};
  if (gv.size() == 3) {
    // (0, 10, 3) gives trunc(3.33) + 1 = 4 points: 0, 3, 6 and 9, with stop not reached. (0, 1,
    // -0.25) gives -3 and so no points. A zero step gives infinity, capped below at a count that
    // fits a 64-bit size but that meshgrid cannot allocate.
    const double fitted = std::trunc((gv[1] - gv[0]) / gv[2]) + 1.0;
    // Also false for NaN: no point.
    const std::size_t count =
        fitted >= 1.0 ? static_cast<std::size_t>(std::min(fitted, 9.0e18)) : 0;
    return GridAxis{gv[0], gv[2], count};
  }
  return std::nullopt;
}

}  // namespace

std::int32_t meshgrid(Matrix& X, Matrix& Y, std::span<const double> xgv, OptionalValues ygv) {
  // Emptied first, so a return for a wrong x vector does not leave old grids behind.
  X = Matrix{};
  Y = Matrix{};
  const std::optional<GridAxis> xs = grid_axis(xgv);
  if (!xs) {
    write_console_record("wrong x vector to meshgrid");
    return 1;
  }
  GridAxis ys = *xs;
  if (ygv) {
    const std::optional<GridAxis> given = grid_axis(*ygv);
    if (given) {
      ys = *given;
    } else {
      write_console_record("wrong y vector to meshgrid");
      ys.count = 0;
    }
  }
  try {
    // Dividing instead of multiplying keeps the test itself from overflowing; a wrapped product
    // could pass as a small size. The zero test avoids a division by zero.
    if (ys.count != 0 && xs->count > X.values.max_size() / ys.count) throw std::bad_alloc();
    X.values.resize(ys.count * xs->count);
    Y.values.resize(ys.count * xs->count);
  } catch (const std::exception&) {  // bad_alloc or length_error
    X = Matrix{};
    Y = Matrix{};
    write_console_record("allocataion erro in meshgrid");
    return 1;
  }
  // The shapes are set only once both arrays have their storage, so rows and cols match the values
  // held.
  X.rows = Y.rows = ys.count;
  X.cols = Y.cols = xs->count;
  for (std::size_t i = 0; i < xs->count; ++i) {
    for (std::size_t j = 0; j < ys.count; ++j) {
      // With x = (0, 2, 1) and y = (0, 1, 1) there are 2 rows and 3 columns, and the cell at row
      // 1, column 2 holds X = 2 and Y = 1.
      X(j, i) = xs->start + static_cast<double>(i) * xs->step;
      Y(j, i) = ys.start + static_cast<double>(j) * ys.step;
    }
  }
  return 0;
}

void set_gnuplot_screen(GnuplotScreen screen) {
  screen_choice().store(screen);
}

bool gnuplot_window_available() {
  switch (screen_choice().load()) {
    case GnuplotScreen::kWindow:
      return true;
    case GnuplotScreen::kFile:
      return false;
    case GnuplotScreen::kDetect:
      break;
  }
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    // A variable that is present but empty counts as not set.
    return value != nullptr && *value != '\0';
  };
  // Looked at on every call, and before gnuplot is asked, so no process is started when there is
  // no display.
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) return false;
  // Asked of gnuplot once: Debian's gnuplot-nox has no window terminal.
  static const bool has_window = [] {
    // The error is caught inside the initialiser, so a failed start also settles the answer as
    // false; an exception leaving it would make the next call try again.
    try {
      return run_program({"gnuplot", "-e", "set term wxt"}).succeeded();
    } catch (const Error&) {
      return false;
    }
  }();
  return has_window;
}

bool run_gnuplot(std::string_view script_file, bool persist) {
  std::vector<std::string> args{"gnuplot"};
  if (persist) args.emplace_back("-persist");
  args.push_back(program_operand(script_file));
  const std::string script(script_file);
  try {
    if (persist) {
      // Its end is not waited for: a status read later would reach the
      // console at a random moment.
      start_program(args);
      // Here true means only that gnuplot was started; errors in the script go unreported.
      return true;
    }
    const ProgramResult result = run_program(args);
    if (result.succeeded()) return true;
    std::string line = "gnuplot failed on the script " + script + ": exit status " +
                       std::to_string(result.exit_status);
    // Adds gnuplot's last words to the message, and leaves out the brackets when it printed
    // nothing but blanks.
    if (const std::string_view said = last_output_line(result.output); !said.empty()) {
      line += " (" + std::string(said) + ")";
    }
    write_console_record(line);
  } catch (const Error& e) {
    write_console_record("gnuplot could not run the script " + script + ": " + e.what());
  }
  return false;
}

void write_split_lines(std::string_view text, GnuplotScript& script) {
  if (text.find(';') == std::string_view::npos) {
    // Written as it stands, so blanks are kept and an empty text gives an empty line.
    script.line(text);
    return;
  }
  text = trim_trailing_blanks(text);
  // "set grid;;set key off" gives two lines, the empty piece being skipped. A piece of blanks
  // alone is not empty and is written. The cut is made at every ";", even inside quotes.
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    const std::string_view piece = text.substr(0, end);
    if (!piece.empty()) script.line(piece);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

void write_xy_pairs(GnuplotScript& script, std::int32_t n, std::span<const double> x,
                    std::span<const double> y) {
  // A negative n counts as 0 and writes only the closing "e".
  const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
  // Tested before any output; arrays longer than n are accepted and their remaining values
  // ignored.
  if (count > x.size() || count > y.size()) {
    throw ArgumentError("write_xy_pairs: " + std::to_string(count) + " points asked, x holds " +
                        std::to_string(x.size()) + " and y " + std::to_string(y.size()));
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (y[i] != gpf_missing_marker) script.line(ftn::list_record(x[i], y[i]));
  }
  script.line("e");
}

void report_gpf_error(std::string_view text) {
  const std::string failed = std::string(text) + " failed";
  write_console_record(failed);
  write_console_record("Error in gpf ");
  write_console_record("See gpf GUI Module....   ");
  // The exception carries the same text as the first console line, so a caller that catches it
  // need not print that again.
  throw Error(failed);
}

}  // namespace vorozo
