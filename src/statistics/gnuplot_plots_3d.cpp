// Surface, vector-field and heat-map plots of GPF, and the heat map's grid
// data file.
#include "core/console.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/path.hpp"
#include "core/text.hpp"
#include "statistics/console_record.hpp"
#include "statistics/gnuplot_figure.hpp"

namespace vorozo {
namespace {

// Text past gpf_item_length is dropped without a message, so the end of a long style can be lost.
std::string cut_command(std::string text) {
  if (text.size() > gpf_item_length) text.resize(gpf_item_length);
  return text;
}

}  // namespace

// With y and z, the three matrices give the coordinates of each point. Without y, x itself is the
// surface, drawn over its row and column numbers.
void GPF::splot_gpf(MatrixView<double> x, std::optional<MatrixView<double>> y,
                    std::optional<MatrixView<double>> z, OptionalText style) {
  // Only y without z is refused. A z without y passes and is not read, because the data loop tests
  // y alone.
  if (y && !z) {
    write_console_record("gpf error: Z matrix was not sent to 3D plot routine");
    return;
  }
  // The data loop reads y and z with the shape of x.
  if (y && (!y->same_shape(x.rows, x.cols) || !z->same_shape(x.rows, x.cols))) {
    // The test above can dereference z because a y without z has already returned.
    write_console_record("gpf error: x, y and z of the 3D plot differ in shape");
    return;
  }
  std::string command = "splot \"-\" notitle ";
  if (style) {
    const std::string trimmed(trim_trailing_blanks(*style));
    command =
        line_spec_has_title(*style) ? "splot \"-\" " + trimmed : "splot \"-\" notitle " + trimmed;
  }
  command = cut_command(std::move(command));

  std::optional<GnuplotScript> script = open_script_gpf();
  if (!script) return;
  // Resets a scale left on the figure before the preamble is written. The keyword stays "normal"
  // afterwards, and a script that cannot be opened leaves it unchanged.
  plot_scale = "normal";
  write_preamble_gpf(*script);
  script->line(trim_trailing_blanks(command));
  script->line("#data x y z");
  // Each column of x is one scan of the surface: a 2 x 3 matrix gives three scans of two points.
  for (std::size_t j = 0; j < x.cols; ++j) {
    for (std::size_t i = 0; i < x.rows; ++i) {
      if (y) {
        script->line(ftn::list_record(x(i, j), (*y)(i, j), (*z)(i, j)));
      } else {
        // Row and column numbers start at 1 in the plot, so element (0, 0) is drawn at 1, 1.
        script->line(ftn::list_record(static_cast<std::int32_t>(i + 1),
                                      static_cast<std::int32_t>(j + 1), x(i, j)));
      }
    }
    // The blank line ends one scan. Without it gnuplot would see a single line of points and could
    // not join neighbouring scans into a surface.
    script->line("");
  }
  script->line("e");
  finish_plot_gpf(*script);
}

void GPF::plot_vector_field_gpf(std::span<const double> x, std::span<const double> y,
                                std::span<const double> u, std::span<const double> v,
                                std::optional<double> scale, OptionalText style) {
  const std::size_t n = x.size();
  if (y.size() != n || u.size() != n || v.size() != n) {
    write_console_record("gpf error: vector lengths do not match");
    return;
  }
  // The factor stretches the components u and v only; the arrow origins x and y stay as given.
  const double factor = scale.value_or(1.0);
  std::string command = "plot \"-\" notitle ";
  if (style) {
    const std::string trimmed(trim_trailing_blanks(*style));
    command = line_spec_has_title(*style) ? "plot \"-\" " + trimmed
                                          : "plot \"-\" " + trimmed + " notitle";
  }
  // Cut before and after " with vectors": a full command loses it.
  command = cut_command(std::string(trim_trailing_blanks(cut_command(std::move(command)))) +
                        " with vectors");

  std::optional<GnuplotScript> script = open_script_gpf();
  if (!script) return;
  write_preamble_gpf(*script);
  script->line(trim_trailing_blanks(command));
  // Each line holds four columns, x, y, u and v, which "with vectors" reads as the start of an
  // arrow and its displacement. The tabs keep the columns apart even when a number fills its
  // field.
  for (std::size_t i = 0; i < n; ++i) {
    std::string line = ftn::format_exponent(x[i], 13, 6);
    line += '\t';
    ftn::append_exponent(line, y[i], 13, 6);
    line += '\t';
    ftn::append_exponent(line, factor * u[i], 13, 6);
    line += '\t';
    ftn::append_exponent(line, factor * v[i], 13, 6);
    script->line(line);
  }
  script->line("e");
  finish_plot_gpf(*script);
}

void GPF::plot_heat_map_gpf(std::span<const double> x, std::span<const double> y,
                            MatrixView<double> z, MatrixView<std::uint8_t> mask) {
  // The grid file takes its name from the script's, so figures with different script stems keep
  // separate data.
  const std::string grid_file = gnuplot_script_stem(script_file) + ".dat";
  // A script naming a grid this call did not write would draw stale data.
  if (!write_dat_file(x, y, z, mask, grid_file)) return;

  std::optional<GnuplotScript> script = open_script_gpf();
  if (!script) return;
  plot_scale = "normal";
  write_preamble_gpf(*script);
  // An empty palette name skips the load command, and the plot goes on without it.
  if (const std::string palette = heat_map_palette_file(); !palette.empty()) {
    script->line("load \"" + escape_gnuplot_text(native_path(palette)) + "\"");
  }
  script->line("set view map");
  // The file's columns are x, y and value. The points written as NaN are undefined to gnuplot and
  // show no colour.
  script->line("plot \"" + escape_gnuplot_text(native_path(grid_file)) +
               "\" using 1:2:($3) with image");
  finish_plot_gpf(*script);
}

// z(i, j) belongs to x[i] and y[j], so z has one row per x and one column per y, and the mask has
// the same shape. A mismatch returns false before the file is opened.
bool write_dat_file(std::span<const double> x, std::span<const double> y, MatrixView<double> z,
                    MatrixView<std::uint8_t> mask, std::string_view file_name) {
  if (!z.same_shape(x.size(), y.size()) || !mask.same_shape(z.rows, z.cols)) {
    write_console_record("write_dat_file : Erreur dans les dimensions");
    console().ask("");
    return false;
  }
  std::optional<GnuplotScript> file = GnuplotScript::open(file_name);
  if (!file) return false;
  std::string line;
  // All y of one x form a scan closed by a blank line, so 3 x values and 4 y values give 3 scans
  // of 4 lines.
  for (std::size_t i = 0; i < x.size(); ++i) {
    for (std::size_t j = 0; j < y.size(); ++j) {
      line = ftn::format_exponent(x[i], 13, 6);
      line += ' ';
      ftn::append_exponent(line, y[j], 13, 6);
      line += ' ';
      // A true mask byte marks a value to keep. A masked point still gets its line, which keeps
      // the grid regular.
      if (logical_true(mask(i, j))) {
        ftn::append_exponent(line, z(i, j), 13, 6);
      } else {
        line += "NaN";
      }
      file->line(line);
    }
    file->line("");
  }
  // The outcome of closing the file is the function's result, and plot_heat_map_gpf tests it
  // before it opens its script.
  return file->close();
}

}  // namespace vorozo
