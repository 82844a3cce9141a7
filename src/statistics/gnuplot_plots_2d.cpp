// The 2-D plot operations of GPF and the plot items they share.
#include <algorithm>
#include <initializer_list>

#include "core/console.hpp"
#include "core/fortran_format.hpp"
#include "core/text.hpp"
#include "statistics/console_record.hpp"
#include "statistics/gnuplot_figure.hpp"

namespace vorozo {
namespace {

// Sets the figure's scale keyword for one plot and puts "normal" back after
// it, also when the plot returns early.
class ScaleForOnePlot {
 public:
  // The previous keyword is not saved: whatever plot_scale held before, it is "normal" once the
  // object goes out of scope.
  ScaleForOnePlot(GPF& figure, const char* scale) : figure_(figure) { figure_.plot_scale = scale; }
  ~ScaleForOnePlot() { figure_.plot_scale = "normal"; }
  // A copy would run the destructor a second time and could put "normal" back while the plot is
  // still being written.
  ScaleForOnePlot(const ScaleForOnePlot&) = delete;
  ScaleForOnePlot& operator=(const ScaleForOnePlot&) = delete;

 private:
  GPF& figure_;
};

// The curves of the sets, in order.
std::vector<const GPF_VECTOR*> curve_pointers(
    std::initializer_list<std::span<const GPF_VECTOR>> sets) {
  // The pointers refer to the caller's arrays, so those must stay in place until the plot has been
  // written.
  std::vector<const GPF_VECTOR*> curves;
  for (const std::span<const GPF_VECTOR> set : sets) {
    for (const GPF_VECTOR& curve : set) curves.push_back(&curve);
  }
  return curves;
}

}  // namespace

bool line_spec_has_title(std::string_view style) {
  // "title" also matches "notitle", so a style that already has either gets no second title
  // option. The blank put in front lets a style that begins with the short form match: "t 'a'" is
  // tested as " t 'a'", while in "lt 2" the t follows an l and does not count.
  const std::string lower = to_lower(style);
  return lower.find("title") != std::string::npos || (" " + lower).find(" t ") != std::string::npos;
}

// k counts from 1. Item 1 carries the plot command and the others start with the comma that
// separates them from the item before, so the items form one command only when written in order.
std::string plot_item_text(std::int32_t k, OptionalText style) {
  const bool first = k == 1;
  std::string item;
  if (!style) {
    item = first ? "plot \"-\" notitle " : ", \"-\" notitle ";
  } else {
    const std::string trimmed(trim_trailing_blanks(*style));
    // "notitle" follows the line style in the first item and precedes it
    // in the others.
    if (line_spec_has_title(*style)) {
      item = (first ? "plot \"-\" " : ", \"-\" ") + trimmed;
    } else {
      // For the style "with lines", item 1 becomes plot "-" with lines notitle and item 2 becomes
      // , "-" notitle with lines.
      item = first ? "plot \"-\" " + trimmed + " notitle" : ", \"-\" notitle " + trimmed;
    }
  }
  // A text that is too long loses its end without a message; in a first item the closing "notitle"
  // is the first part to go.
  if (item.size() > gpf_item_length) item.resize(gpf_item_length);
  return item;
}

// A mismatch is reported on the console and returned, not thrown. The callers test it before
// write_plot opens the script, so a rejected plot starts no script.
bool lengths_match(std::size_t first, std::size_t second) {
  if (first == second) return true;
  console().write_line(ftn::list_record("gpf - Fatal error!", "\r",
                                        " The length of x, and y vectors must be equal."));
  return false;
}

// Each "-" item makes gnuplot read one inline data block, in the order of the items. write_blocks
// must therefore write as many blocks as there are items, in the same order, each closed by its
// "e" line.
void GPF::write_plot(const std::vector<std::string>& items,
                     const std::function<void(GnuplotScript&)>& write_blocks) {
  std::optional<GnuplotScript> script = open_script_gpf();
  if (!script) return;
  write_preamble_gpf(*script);
  for (std::size_t k = 0; k < items.size(); ++k) {
    std::string line(trim_trailing_blanks(items[k]));
    // The backslash joins the lines into one command and must be the last character of its line.
    // The last item goes without it, or gnuplot would take the first data line as part of the
    // command.
    if (k + 1 < items.size()) line += " \\";
    script->line(line);
  }
  write_blocks(*script);
  finish_plot_gpf(*script);
}

void GPF::plot_vectors_gpf(std::span<const double> x1, OptionalValues y1, OptionalText ls1,
                           OptionalValues x2, OptionalValues y2, OptionalText ls2,
                           OptionalValues x3, OptionalValues y3, OptionalText ls3,
                           OptionalValues x4, OptionalValues y4, OptionalText ls4) {
  if (y1 && !lengths_match(x1.size(), y1->size())) {
    write_console_record("gpf error: length of x1 and y1 doesnot match");
    return;
  }
  struct Pair {
    std::span<const double> x, y;
  };
  // Without y1 the pair gets an empty y, which is never read: the block writer below then sends x1
  // alone.
  std::vector<Pair> pairs{{x1, y1.value_or(std::span<const double>())}};
  std::vector<std::string> items{plot_item_text(1, ls1)};
  // Groups count from the first one on: the first absent group ends them,
  // and x1 alone takes none.
  if (y1) {
    const OptionalValues xs[] = {x2, x3, x4};
    const OptionalValues ys[] = {y2, y3, y4};
    const OptionalText styles[] = {ls2, ls3, ls4};
    // A group needs both its x and its y. If x2 is given without y2, the loop ends at once and a
    // complete third group is not drawn either.
    for (int g = 0; g < 3 && xs[g] && ys[g]; ++g) {
      // A mismatch in a later group drops the whole plot, including the groups already accepted.
      if (!lengths_match(xs[g]->size(), ys[g]->size())) return;
      pairs.push_back({*xs[g], *ys[g]});
      items.push_back(plot_item_text(g + 2, styles[g]));
    }
  }
  // The writer captures local variables by reference, which holds because write_plot calls it
  // before returning.
  write_plot(items, [&](GnuplotScript& script) {
    if (!y1) {
      // Single values: gnuplot plots them against their line numbers.
      for (const double v : x1) script.line(ftn::list_record(v));
      script.line("e");
      return;
    }
    for (const Pair& p : pairs)
      write_xy_pairs(script, static_cast<std::int32_t>(p.x.size()), p.x, p.y);
  });
}

void GPF::semilogx_gpf(std::span<const double> x1, OptionalValues y1, OptionalText ls1,
                       OptionalValues x2, OptionalValues y2, OptionalText ls2, OptionalValues x3,
                       OptionalValues y3, OptionalText ls3, OptionalValues x4, OptionalValues y4,
                       OptionalText ls4) {
  // The guard needs a name: an unnamed temporary would end with this statement and reset the scale
  // before the plot is written.
  const ScaleForOnePlot scale(*this, "semilogx");
  plot_vectors_gpf(x1, y1, ls1, x2, y2, ls2, x3, y3, ls3, x4, y4, ls4);
}

void GPF::semilogy_gpf(std::span<const double> x1, OptionalValues y1, OptionalText ls1,
                       OptionalValues x2, OptionalValues y2, OptionalText ls2, OptionalValues x3,
                       OptionalValues y3, OptionalText ls3, OptionalValues x4, OptionalValues y4,
                       OptionalText ls4) {
  const ScaleForOnePlot scale(*this, "semilogy");
  plot_vectors_gpf(x1, y1, ls1, x2, y2, ls2, x3, y3, ls3, x4, y4, ls4);
}

void GPF::loglog_gpf(std::span<const double> x1, OptionalValues y1, OptionalText ls1,
                     OptionalValues x2, OptionalValues y2, OptionalText ls2, OptionalValues x3,
                     OptionalValues y3, OptionalText ls3, OptionalValues x4, OptionalValues y4,
                     OptionalText ls4) {
  const ScaleForOnePlot scale(*this, "loglog");
  plot_vectors_gpf(x1, y1, ls1, x2, y2, ls2, x3, y3, ls3, x4, y4, ls4);
}

void GPF::plot_curve_pointers(const std::vector<const GPF_VECTOR*>& curves) {
  // Without curves there is no plot command to write, so no script is opened.
  if (curves.empty()) return;
  std::vector<std::string> items;
  items.reserve(curves.size());
  for (const GPF_VECTOR* curve : curves) {
    // One curve with unequal lengths cancels the plot for all of them.
    if (!lengths_match(curve->x.size(), curve->y.size())) return;
    // The line style as its fixed-length field holds it: the title test
    // sees the blanks after the text.
    const std::string style = pad_text(curve->line_spec, gpf_line_spec_length);
    // The item number is the count of items so far plus one, so the first curve gets the plot
    // command.
    items.push_back(plot_item_text(static_cast<std::int32_t>(items.size() + 1), style));
  }
  write_plot(items, [&curves](GnuplotScript& script) {
    for (const GPF_VECTOR* curve : curves) curve->write_curve_gpf_vector(script);
  });
}

void GPF::plot_curves_gpf(std::span<const GPF_VECTOR> curves) {
  plot_curve_pointers(curve_pointers({curves}));
}

void GPF::plot_curve_sets_gpf(std::span<const GPF_VECTOR> first, std::span<const GPF_VECTOR> second,
                              std::optional<std::span<const GPF_VECTOR>> third) {
  // An absent third set becomes an empty span and adds no curve.
  plot_curve_pointers(
      curve_pointers({first, second, third.value_or(std::span<const GPF_VECTOR>())}));
}

void GPF::plot_curve_refs_gpf(std::span<const GPF_VECTOR* const> refs) {
  std::vector<const GPF_VECTOR*> curves;
  for (const GPF_VECTOR* curve : refs) {
    // Null entries are skipped before the items are numbered: for null, a, b the curve a becomes
    // item 1 and carries the plot command.
    if (curve != nullptr) curves.push_back(curve);
  }
  plot_curve_pointers(curves);
}

void GPF::plot_arrays_gpf(std::span<const double> x, MatrixView<double> y,
                          std::optional<std::span<const std::string>> styles) {
  // Each column of y is one curve over the same x, so x must have as many values as y has rows.
  if (!lengths_match(x.size(), y.rows)) {
    write_console_record("gpf error: The length of arrays does not match");
    return;
  }
  const std::size_t m = y.cols;
  if (m == 0) return;
  std::vector<std::string> items;
  items.reserve(m);
  if (styles && !styles->empty()) {
    // The line styles are texts of one length: the title test sees the
    // blanks that pad the shorter ones.
    std::size_t width = 0;
    // With "w lines" in the list, "w l t" is padded to 7 characters, and its final t then counts
    // as a title option because a blank follows it.
    for (const std::string& s : *styles) width = std::max(width, s.size());
    for (std::size_t j = 0; j < m; ++j) {
      // A single style serves all columns. In a longer list column j takes style j, and columns
      // past its end get an item built from their number alone: with 2 styles and 4 columns,
      // columns 3 and 4.
      const std::size_t source = styles->size() == 1 ? 0 : j;
      const auto k = static_cast<std::int32_t>(j + 1);
      items.push_back(source < styles->size()
                          ? plot_item_text(k, pad_text((*styles)[source], width))
                          : plot_item_text(k));
    }
  } else if (m == 1) {
    items.emplace_back(" plot \"-\" notitle");
  } else {
    // Fixed items that carry their own separating commas.
    items.emplace_back(" plot \"-\" notitle,");
    // The loop writes only the middle columns. Three columns give the opening item, one middle
    // item and the closing one without a comma; two columns skip the loop.
    for (std::size_t j = 1; j + 1 < m; ++j) items.emplace_back("\"-\" notitle,");
    items.emplace_back("\"-\" notitle");
  }
  write_plot(items, [&](GnuplotScript& script) {
    // x is repeated in every block, since gnuplot reads each inline block on its own.
    for (std::size_t j = 0; j < m; ++j) {
      for (std::size_t i = 0; i < x.size(); ++i) {
        std::string line = ftn::format_fixed(x[i], 14, 7);
        ftn::append_fixed(line, y(i, j), 14, 7);
        script.line(line);
      }
      script.line("e");
    }
  });
}

}  // namespace vorozo
