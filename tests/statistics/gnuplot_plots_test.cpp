// The plot operations, script by script: 2-D curves, surfaces, vector fields
// and heat maps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "core/error.hpp"
#include "statistics/gnuplot_figure.hpp"
#include "statistics/gnuplot_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using ::testing::HasSubstr;

// Compares the script text that the plot operations write, character by character, without needing
// gnuplot. In most tests plotted() lets a figure write fig.plt, checks the preamble and the
// closing q, and returns the lines between, which are the command followed by its inline data
// blocks. Input that is refused is judged by the console transcript and by the script that was not
// written or not changed. The transcript builds up within a test, so it is cleared before a new
// expectation. The figure's plot_scale also outlasts a call, and several tests check whether a
// plot resets or keeps it.
const std::string kHead =
    "reset\nset term wxt font \"Arial,10\" size 1024,768\nset style data linespoints\n";
using test::kNaN;

// Free-form lines of gnuplot's inline data, as the writer makes them.
const std::string k12 = "   1.0000000000000000        2.0000000000000000     \n";
// Each value fills 26 characters with 17 significant digits: 3.0 is three blanks, 18 characters
// and five blanks. Larger or negative values shift within the field but keep its width.
const std::string k34 = "   3.0000000000000000        4.0000000000000000     \n";

class PlotTest : public test::InWorkingFolder {
 protected:
  // What a plot writes between the preamble and the closing "q", the script
  // kept (not run) as fig.plt; "(no script)" when it wrote none.
  std::string plotted(const std::function<void(GPF&)>& plot) {
    // Without this, the script of an earlier call in the same test would be taken for the output
    // of a plot that wrote none.
    std::filesystem::remove(dir_ / "fig.plt");
    GPF figure;
    figure.set_filename_gpf("fig");
    plot(figure);
    if (!exists("fig.plt")) return "(no script)";
    const std::string text = script("fig.plt");
    EXPECT_EQ(text.substr(0, kHead.size()), kHead);
    EXPECT_EQ(text.substr(text.size() - 2), "q\n");
    // The length leaves out the preamble and the two characters of the closing "q" line.
    return text.substr(kHead.size(), text.size() - kHead.size() - 2);
  }
};

// The lengths are not compared here, so a test can build a curve whose x and y disagree. The
// missing-value marker keeps its default.
GPF_VECTOR curve(std::vector<double> x, std::vector<double> y, std::string style = "") {
  GPF_VECTOR c;
  c.x = std::move(x);
  c.y = std::move(y);
  c.line_spec = std::move(style);
  return c;
}

// The answer decides whether an item gets "notitle". It comes from a search of the text, not from
// parsing: "lt 2" becomes " lt 2" with the added blank and holds no " t ", while "notitle" passes
// because it contains "title".
TEST(PlotItems, TitleTestTable) {
  struct Case {
    std::string style;
    bool title;
  };
  const std::vector<Case> cases{
      {"with lines title 'fit'", true},
      {"T rain", true},  // lower-cased, " t " after the added blank
      {"w l t 'a'", true},
      {"notitle", true},  // holds "title"
      {"with lines TITLE", true},
      {"lt 2", false},  // no blank before the t
      {"with lines", false},
      {"t", false},      // no blank after it ...
      {"t     ", true},  // ... unless the field's padding follows
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(line_spec_has_title(c.style), c.title) << c.style;
}

// The first item opens the command and takes "notitle" after its style; later items start with a
// comma and take it before the style. An absent style differs from a blank one, which leaves two
// blanks before "notitle".
TEST(PlotItems, ItemTextTable) {
  struct Case {
    int k;
    std::optional<std::string> style;
    std::string item;
  };
  // The cut, worked out: the first head is 9 characters, so 65 more leave 6 for " notit". A later
  // head with "notitle " is 14 characters, which leaves 66 of the 90.
  const std::vector<Case> cases{
      {1, std::nullopt, "plot \"-\" notitle "},
      {1, "with lines title 'fit'   ", "plot \"-\" with lines title 'fit'"},
      {1, "with points", "plot \"-\" with points notitle"},
      {1, std::string(512, ' '), "plot \"-\"  notitle"},
      {2, std::nullopt, ", \"-\" notitle "},
      {3, "title 'b'", ", \"-\" title 'b'"},
      {2, "with points", ", \"-\" notitle with points"},
      // Cut at 80, the appended notitle of a first item included.
      {1, std::string(65, 'w'), "plot \"-\" " + std::string(65, 'w') + " notit"},
      {2, std::string(90, 'w'), ", \"-\" notitle " + std::string(66, 'w')},
  };
  for (const Case& c : cases) {
    const OptionalText style = c.style ? OptionalText(*c.style) : std::nullopt;
    const std::string item = plot_item_text(c.k, style);
    EXPECT_EQ(item, c.item) << c.k << " '" << c.style.value_or("(absent)") << "'";
    EXPECT_LE(item.size(), 80u);
  }
}

TEST_F(PlotTest, VectorPairsWithAndWithoutLineStyles) {
  const std::vector<double> x{1, 3};
  const std::vector<double> y{2, 4};
  // The blank that ends an item without a style is gone in the script, where trailing blanks are
  // dropped.
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_vectors_gpf(x, y); }),
            "plot \"-\" notitle\n" + k12 + k34 + "e\n");
  // The command comes first, over continued lines, then one block for each pair in the same order,
  // each closed by "e". gnuplot reads the blocks in the order of the "-" items.
  EXPECT_EQ(plotted([&](GPF& f) {
              f.plot_vectors_gpf(x, y, "with lines title 'fit'", y, x, "with points");
            }),
            "plot \"-\" with lines title 'fit' \\\n"
            ", \"-\" notitle with points\n" +
                k12 + k34 + "e\n" +
                "   2.0000000000000000        1.0000000000000000     \n"
                "   4.0000000000000000        3.0000000000000000     \ne\n");
  // Four pairs; x1 alone gives one block of single values.
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_vectors_gpf(x, y, {}, x, y, {}, x, y, {}, x, y); }),
            "plot \"-\" notitle \\\n, \"-\" notitle \\\n, \"-\" notitle \\\n, \"-\" notitle\n" +
                k12 + k34 + "e\n" + k12 + k34 + "e\n" + k12 + k34 + "e\n" + k12 + k34 + "e\n");
  // With y1 absent the values of x1 are written as a single column, which gnuplot plots against
  // their index.
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_vectors_gpf(x, {}, "title 'x'"); }),
            "plot \"-\" title 'x'\n   1.0000000000000000     \n   3.0000000000000000     \ne\n");
}

TEST_F(PlotTest, GroupsStopAtTheFirstAbsentOne) {
  const std::vector<double> x{1, 3};
  const std::vector<double> y{2, 4};
  const std::string one = "plot \"-\" notitle\n" + k12 + k34 + "e\n";
  // Group 3 after an absent group 2; y2 without x2; groups after x1 alone.
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_vectors_gpf(x, y, {}, {}, {}, {}, x, y); }), one);
  // Here the fifth argument is y2 while x2 is absent, so the second group counts as absent and its
  // y is not drawn.
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_vectors_gpf(x, y, {}, {}, y); }), one);
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_vectors_gpf(x, {}, {}, x, y); }),
            "plot \"-\" notitle\n   1.0000000000000000     \n   3.0000000000000000     \ne\n");
}

TEST_F(PlotTest, MissingValueMarkers) {
  const std::vector<double> x{1, 2, 3, 4};
  // Both signs of the marker, a NaN and an ordinary value, so each expectation below shows which
  // rows a plot leaves out.
  const std::vector<double> y{-99999.0, 99999.0, kNaN, 0.25};
  const std::string minus = "   1.0000000000000000       -99999.000000000000     \n";
  const std::string plus = "   2.0000000000000000        99999.000000000000     \n";
  const std::string nan = "   3.0000000000000000                            NaN\n";
  const std::string quarter = "   4.0000000000000000       0.25000000000000000     \n";
  // The pairs leave out -99999; a curve's default marker leaves out 99999.
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_vectors_gpf(x, y); }),
            "plot \"-\" notitle\n" + plus + nan + quarter + "e\n");
  const std::vector<GPF_VECTOR> curves{curve(x, y)};
  // Two blanks stand before "notitle" because a curve's style is empty text here, not absent.
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_curves_gpf(curves); }),
            "plot \"-\"  notitle\n" + minus + nan + quarter + "e\n");
  // A NaN marker skips nothing; a chosen marker skips its value.
  std::vector<GPF_VECTOR> marked{curve(x, y), curve(x, y)};
  // NaN compares unequal to itself, so as a marker it matches no row, not even the NaN one.
  marked[0].missing_value = kNaN;
  // A chosen marker replaces the default, so 99999 is written again and only the 0.25 row is left
  // out.
  marked[1].missing_value = 0.25;
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_curves_gpf(marked); }),
            "plot \"-\"  notitle \\\n, \"-\" notitle\n" + minus + plus + nan + quarter + "e\n" +
                minus + plus + nan + "e\n");
}

TEST_F(PlotTest, CurveArraysSetsAndReferences) {
  // The second curve has no points. It still gets an item and a block holding just "e", so that
  // later blocks stay matched to their items.
  const std::vector<GPF_VECTOR> a{curve({1, 3}, {2, 4}, "T rain"), curve({}, {}, "lt 2")};
  const std::vector<GPF_VECTOR> none;
  const std::vector<GPF_VECTOR> b{curve({3}, {4}, "with lines")};
  const std::string blocks = k12 + k34 + "e\ne\n" + k34 + "e\n";
  // Numbering runs on across the arrays: the curve of b is item 3 and starts with a comma, not
  // with a new "plot".
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_curve_sets_gpf(a, b); }),
            "plot \"-\" T rain \\\n, \"-\" notitle lt 2 \\\n, \"-\" notitle with lines\n" + blocks);
  // An empty first array: the second array's first curve carries the head.
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_curve_sets_gpf(none, a, b); }),
            "plot \"-\" T rain \\\n, \"-\" notitle lt 2 \\\n, \"-\" notitle with lines\n" + blocks);
  // With no curve there is no item to write, and the script file is not even created.
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_curve_sets_gpf(none, none, none); }), "(no script)");
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_curves_gpf(none); }), "(no script)");

  // References set, unset, set: two items numbered 1 and 2.
  const std::vector<const GPF_VECTOR*> refs{&b[0], nullptr, &a[0]};
  // The order of the references decides the numbering. As item 1, "with lines" has "notitle" after
  // it; as item 3 above it had it in front.
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_curve_refs_gpf(refs); }),
            "plot \"-\" with lines notitle \\\n, \"-\" T rain\n" + k34 + "e\n" + k12 + k34 + "e\n");
  const std::vector<const GPF_VECTOR*> unset{nullptr, nullptr};
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_curve_refs_gpf(unset); }), "(no script)");

  // Only the first 512 characters of a line style count: the title
  // past them is not seen.
  const std::vector<GPF_VECTOR> long_style{curve({1}, {2}, std::string(512, 'w') + " title")};
  // The 9 characters of the head and 71 of the style fill the 80 allowed.
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_curves_gpf(long_style); }),
            "plot \"-\" " + std::string(71, 'w') + "\n" + k12 + "e\n");
}

TEST_F(PlotTest, LengthMismatchWritesTheFatalLineAndLeavesTheScript) {
  // An existing script makes it visible that the lengths are checked before the file is opened: it
  // must keep its content.
  test::write_file(dir_ / "fig.plt", "kept");
  const std::vector<double> two{1, 2};
  const std::vector<double> three{1, 2, 3};
  // The carriage return is part of the message, so the comparison needs it.
  const std::string fatal = " gpf - Fatal error!\r The length of x, and y vectors must be equal.\n";
  ASSERT_EQ(fatal.size(), 67u);  // the 66-character message and its line end
  struct Case {
    const char* what;
    std::function<void(GPF&)> plot;
    std::string said;
  };
  const std::vector<GPF_VECTOR> bad{curve({1, 2}, {1})};
  // The first pair and the arrays add a line of their own after the fatal one; the later pairs and
  // the curves write the fatal line alone. For arrays it is the row count that must equal the
  // length of x, here 2 against 3.
  const std::vector<Case> cases{
      {"first pair", [&](GPF& f) { f.plot_vectors_gpf(two, three); },
       fatal + " gpf error: length of x1 and y1 doesnot match\n"},
      {"second pair", [&](GPF& f) { f.plot_vectors_gpf(two, two, {}, two, three); }, fatal},
      {"fourth pair",
       [&](GPF& f) { f.plot_vectors_gpf(two, two, {}, two, two, {}, two, two, {}, three, two); },
       fatal},
      {"arrays",
       [&](GPF& f) {
         f.plot_arrays_gpf(three, {two, 2, 1});
       },
       fatal + " gpf error: The length of arrays does not match\n"},
      {"curve", [&](GPF& f) { f.plot_curves_gpf(bad); }, fatal},
  };
  for (const Case& c : cases) {
    console_.clear();
    GPF figure;
    // Running is switched on, so the mismatch has to stop the plot before gnuplot as well as
    // before the file.
    figure.set_filename_gpf("fig", true);
    c.plot(figure);
    EXPECT_EQ(console_.transcript(), c.said) << c.what;
    EXPECT_EQ(script("fig.plt"), "kept") << c.what;
  }
}

TEST_F(PlotTest, ScaleFormsWriteTheirLineAndPutNormalBack) {
  const std::vector<double> x{1, 3};
  const std::vector<double> y{2, 4};
  const std::vector<double> bad{1};
  struct Case {
    const char* line;
    // Default arguments are not part of a member pointer's type, so calls through it must spell
    // out all twelve.
    void (GPF::*plot)(std::span<const double>, OptionalValues, OptionalText, OptionalValues,
                      OptionalValues, OptionalText, OptionalValues, OptionalValues, OptionalText,
                      OptionalValues, OptionalValues, OptionalText);
  };
  for (const Case& c : {Case{"set logscale  x\n", &GPF::semilogx_gpf},
                        Case{"set logscale  y\n", &GPF::semilogy_gpf},
                        Case{"set logscale  xy\n", &GPF::loglog_gpf}}) {
    GPF figure;
    figure.set_filename_gpf("fig");
    (figure.*c.plot)(x, y, {}, {}, {}, {}, {}, {}, {}, {}, {}, {});
    EXPECT_EQ(script("fig.plt"), kHead + c.line + "plot \"-\" notitle\n" + k12 + k34 + "e\nq\n");
    EXPECT_EQ(figure.plot_scale, "normal");
    // The scale is already normal after the first plot. Another value is set so that the reset is
    // seen on a failed plot too.
    figure.plot_scale = "loglog";
    (figure.*c.plot)(x, bad, {}, {}, {}, {}, {}, {}, {}, {}, {}, {});
    EXPECT_EQ(figure.plot_scale, "normal");
  }
  // The other plots leave the scale as it is.
  GPF figure;
  figure.set_filename_gpf("fig");
  figure.plot_scale = "semilogy";
  // plot_vectors_gpf takes its scale from the figure, so the logscale line appears although no
  // scale form was called.
  figure.plot_vectors_gpf(x, y);
  EXPECT_EQ(figure.plot_scale, "semilogy");
  EXPECT_THAT(script("fig.plt"), HasSubstr("set logscale  y\n"));
}

TEST_F(PlotTest, ArraysWithFixedItemsOrLineStyles) {
  const std::vector<double> x{1, 2};
  // Two rows, three columns: (1, 1234567), (0.5, -2), (0, 3).
  const std::vector<double> y3{1, 1234567.0, 0.5, -2, 0, 3};
  // Column-major, so each pair of neighbours in y3 is one column.
  const MatrixView<double> three(y3, 2, 3);
  // Each number has 14 characters with 7 decimals. 1234567.0000000 needs 15, so its field is
  // filled with asterisks.
  const std::string blocks =
      "     1.0000000     1.0000000\n     2.0000000**************\ne\n"
      "     1.0000000     0.5000000\n     2.0000000    -2.0000000\ne\n"
      "     1.0000000     0.0000000\n     2.0000000     3.0000000\ne\n";
  // Without styles the command has another form: a leading blank, and the comma at the end of the
  // line instead of the start of the next.
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_arrays_gpf(x, three); }),
            " plot \"-\" notitle, \\\n\"-\" notitle, \\\n\"-\" notitle\n" + blocks);
  const std::vector<std::string> empty;
  // An empty list of styles counts as none given.
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_arrays_gpf(x, three, empty); }),
            " plot \"-\" notitle, \\\n\"-\" notitle, \\\n\"-\" notitle\n" + blocks);
  const MatrixView<double> one(std::span<const double>(y3).first(2), 2, 1);
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_arrays_gpf(x, one); }),
            " plot \"-\" notitle\n     1.0000000     1.0000000\n     2.0000000**************\ne\n");

  // One line style serves every column.
  const std::vector<std::string> single{"w l"};
  // With a style the items follow the curve form again, "notitle" after the style in the first and
  // before it in the rest.
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_arrays_gpf(x, three, single); }),
            "plot \"-\" w l notitle \\\n, \"-\" notitle w l \\\n, \"-\" notitle w l\n" + blocks);
  // Several but fewer than the columns: the rest as without a line style.
  // Line styles are texts of one length: "t" padded counts as a title.
  const std::vector<std::string> two{"t", "with points *"};
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_arrays_gpf(x, three, two); }),
            "plot \"-\" t \\\n, \"-\" notitle with points * \\\n, \"-\" notitle\n" + blocks);
  // No column: no script.
  const MatrixView<double> no_column(std::span<const double>(), 2, 0);
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_arrays_gpf(x, no_column); }), "(no script)");
}

TEST(GpfVector, AllocationKeepsValuesOnlyForTheSameLength) {
  GPF_VECTOR c;
  c.allocate_gpf_vector(3);
  EXPECT_EQ(c.x.size(), 3u);
  EXPECT_EQ(c.y.size(), 3u);
  c.x[1] = 5;
  // Asking again for the same length must leave the value just set in place.
  c.allocate_gpf_vector(3);
  EXPECT_EQ(c.x[1], 5.0);
  c.allocate_gpf_vector(2);
  // Another length starts from zeros; nothing is carried over from the old values.
  EXPECT_EQ(c.x, (std::vector<double>{0, 0}));
  // A negative length empties both vectors instead of failing.
  c.allocate_gpf_vector(-1);
  EXPECT_TRUE(c.x.empty() && c.y.empty());
  c.allocate_gpf_vector(1);
  free_gpf_vector(c);
  EXPECT_TRUE(c.x.empty() && c.y.empty());
}

TEST_F(PlotTest, SurfaceFromMatricesOrFromXAlone) {
  // 3 rows, 2 columns.
  const std::vector<double> xs{1, 2, 3, 4, 5, 6};
  const MatrixView<double> x(xs, 3, 2);
  // From x alone the first two columns are the row and column numbers, counted from 1, and x gives
  // the height. Rows run fastest, and a blank line closes each column, which is how gnuplot
  // separates the lines of a grid.
  EXPECT_EQ(plotted([&](GPF& f) { f.splot_gpf(x); }),
            "splot \"-\" notitle\n#data x y z\n"
            "           1           1   1.0000000000000000     \n"
            "           2           1   2.0000000000000000     \n"
            "           3           1   3.0000000000000000     \n\n"
            "           1           2   4.0000000000000000     \n"
            "           2           2   5.0000000000000000     \n"
            "           3           2   6.0000000000000000     \n\ne\n");
  const std::vector<double> one{1, 2, 3, 4};
  const std::vector<double> two{5, 6, 7, 8};
  // The last view holds four values like the others but as 1 x 4, so only a comparison of shapes
  // can tell it apart.
  const MatrixView<double> a(one, 2, 2), b(two, 2, 2), wide(two, 1, 4);
  const std::string data =
      "#data x y z\n"
      "   1.0000000000000000        5.0000000000000000        1.0000000000000000     \n"
      "   2.0000000000000000        6.0000000000000000        2.0000000000000000     \n\n"
      "   3.0000000000000000        7.0000000000000000        3.0000000000000000     \n"
      "   4.0000000000000000        8.0000000000000000        4.0000000000000000     \n\ne\n";
  // Unlike the first item of a 2-D plot, the surface puts "notitle" before the style.
  EXPECT_EQ(plotted([&](GPF& f) { f.splot_gpf(a, b, a, "with lines"); }),
            "splot \"-\" notitle with lines\n" + data);
  // The title is found whatever its case, but the style is written as given.
  EXPECT_EQ(plotted([&](GPF& f) { f.splot_gpf(a, b, a, "Title 'h'"); }),
            "splot \"-\" Title 'h'\n" + data);
  EXPECT_EQ(plotted([&](GPF& f) { f.splot_gpf(a, b, a, "t 'h'"); }), "splot \"-\" t 'h'\n" + data);
  // The surface plots set the scale to normal before their preamble.
  std::string text = plotted([&](GPF& f) {
    f.plot_scale = "loglog";
    f.splot_gpf(a, b, a);
    EXPECT_EQ(f.plot_scale, "normal");
  });
  EXPECT_EQ(text, "splot \"-\" notitle\n" + data);

  console_.clear();
  // Two matrices are neither form: x alone is a surface, and x with y needs z as well.
  EXPECT_EQ(plotted([&](GPF& f) { f.splot_gpf(a, b); }), "(no script)");
  EXPECT_EQ(console_.transcript(), " gpf error: Z matrix was not sent to 3D plot routine\n");
  console_.clear();
  EXPECT_EQ(plotted([&](GPF& f) { f.splot_gpf(a, wide, a); }), "(no script)");
  // The transcript is not cleared between these two calls, so the message is expected twice.
  EXPECT_EQ(plotted([&](GPF& f) { f.splot_gpf(a, a, wide); }), "(no script)");
  EXPECT_EQ(console_.transcript(),
            " gpf error: x, y and z of the 3D plot differ in shape\n"
            " gpf error: x, y and z of the 3D plot differ in shape\n");
}

TEST_F(PlotTest, VectorFieldLinesAndTheCutCommand) {
  const std::vector<double> x{1, 2};
  const std::vector<double> y{0.5, -1};
  const std::vector<double> u{1, 0};
  const std::vector<double> v{0, 1e-3};
  // The columns are x, y and then u and v times the scale: 1 * 2 gives 0.200000E+01 and 0.001 * 2
  // gives 0.200000E-02.
  const std::string data =
      " 0.100000E+01\t 0.500000E+00\t 0.200000E+01\t 0.000000E+00\n"
      " 0.200000E+01\t-0.100000E+01\t 0.000000E+00\t 0.200000E-02\n"
      "e\n";
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_vector_field_gpf(x, y, u, v, 2.0); }),
            "plot \"-\" notitle with vectors\n" + data);
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_vector_field_gpf(x, y, u, v, 2.0, "lc 3"); }),
            "plot \"-\" lc 3 notitle with vectors\n" + data);
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_vector_field_gpf(x, y, u, v, 2.0, "title 'w'"); }),
            "plot \"-\" title 'w' with vectors\n" + data);
  // Cut at 80 before " with vectors", then again: a full command loses it.
  const std::string spec60(60, 'c');
  // The head, the style and " notitle" take 9 + 60 + 8 = 77 characters, which leaves 3 for " wi".
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_vector_field_gpf(x, y, u, v, 2.0, spec60); }),
            "plot \"-\" " + spec60 + " notitle wi\n" + data);
  const std::string spec80(80, 'c');
  // The style alone overruns the line: 71 of its characters fit after the head, and "notitle" is
  // lost as well.
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_vector_field_gpf(x, y, u, v, 2.0, spec80); }),
            "plot \"-\" " + std::string(71, 'c') + "\n" + data);
  // The default scale is 1; the figure's scale keyword is kept.
  const std::string text = plotted([&](GPF& f) {
    // Set inside the callback because plotted() makes a new figure for each call.
    f.plot_scale = "semilogx";
    f.plot_vector_field_gpf(x, y, u, v);
  });
  EXPECT_EQ(text,
            "set logscale  x\nplot \"-\" notitle with vectors\n"
            " 0.100000E+01\t 0.500000E+00\t 0.100000E+01\t 0.000000E+00\n"
            " 0.200000E+01\t-0.100000E+01\t 0.000000E+00\t 0.100000E-02\ne\n");

  console_.clear();
  const std::vector<double> short_v{0};
  EXPECT_EQ(plotted([&](GPF& f) { f.plot_vector_field_gpf(x, y, u, short_v); }), "(no script)");
  EXPECT_EQ(console_.transcript(), " gpf error: vector lengths do not match\n");
}

TEST_F(PlotTest, HeatMapWritesItsGridFileBesideTheScript) {
  const std::vector<double> x{0, 1};
  const std::vector<double> y{10, 20, 30};
  // nx = 2 rows, ny = 3 columns; column-major.
  const std::vector<double> z{1, 2, 3, 4, 5, 6};
  // In the order of z: the zeros mask the 3 and the 6, while 0xFF counts as true like 1.
  const std::vector<std::uint8_t> mask{1, 0xFF, 0, 1, 1, 0};
  GPF figure;
  figure.set_filename_gpf("heat");
  figure.plot_scale = "loglog";
  figure.plot_heat_map_gpf(x, y, {z, 2, 3}, {mask, 2, 3});
  EXPECT_EQ(script("heat.plt"), kHead +
                                    "set view map\n"
                                    "plot \"heat.dat\" using 1:2:($3) with image\n"
                                    "q\n");
  // The loglog set above was dropped before the preamble, so the script has no logscale line
  // either.
  EXPECT_EQ(figure.plot_scale, "normal");
  // x runs slowest and a blank line ends each x. Masked cells keep their coordinates and get NaN,
  // so the grid stays complete.
  EXPECT_EQ(script("heat.dat"),
            " 0.000000E+00  0.100000E+02  0.100000E+01\n"
            " 0.000000E+00  0.200000E+02 NaN\n"
            " 0.000000E+00  0.300000E+02  0.500000E+01\n"
            "\n"
            " 0.100000E+01  0.100000E+02  0.200000E+01\n"
            " 0.100000E+01  0.200000E+02  0.400000E+01\n"
            " 0.100000E+01  0.300000E+02 NaN\n"
            "\n");

  // The default script name gives its grid file name; a palette, when set,
  // is loaded by its native name, escaped; a mask false everywhere.
  set_heat_map_palette_file("pal\\ette \"x\".plt");
  const std::vector<std::uint8_t> off(6, 0);
  GPF other;
  // The script is to be read, not run, so running is switched off for this unnamed figure.
  other.run_script = false;
  other.plot_heat_map_gpf(x, y, {z, 2, 3}, {off, 2, 3});
  // The palette is shared by all figures, so it is cleared here to keep it out of the scripts of
  // later tests.
  set_heat_map_palette_file("");
  EXPECT_EQ(script("ogpf_temp_script_file.plt"),
            kHead +
                "load \"pal/ette \\\"x\\\".plt\"\n"
                "set view map\n"
                "plot \"ogpf_temp_script_file.dat\" using 1:2:($3) with image\n"
                "q\n");
  const std::string grid = script("ogpf_temp_script_file.dat");
  // Two blocks, each with three rows and a blank line, make 8.
  EXPECT_EQ(std::count(grid.begin(), grid.end(), '\n'), 8);
  // The six values of z would each end a row in E+01, so this finds any cell that escaped the
  // mask.
  EXPECT_EQ(grid.find("E+01\n"), std::string::npos);
  EXPECT_EQ(grid.substr(0, 32), " 0.000000E+00  0.100000E+02 NaN\n");
}

TEST_F(PlotTest, HeatMapWithShapesThatDisagreeWritesNothing) {
  const std::vector<double> x{0, 1};
  const std::vector<double> y{10, 20, 30};
  const std::vector<double> z{1, 2, 3, 4, 5, 6};
  const std::vector<std::uint8_t> mask(6, 1);
  struct Case {
    const char* what;
    MatrixView<double> z;
    MatrixView<std::uint8_t> mask;
  };
  // Each view fits its own data, so the views accept it and the plot itself has to compare the
  // shapes with x and y.
  const std::vector<Case> cases{
      {"z transposed", {z, 3, 2}, {mask, 2, 3}},
      {"mask transposed", {z, 2, 3}, {mask, 3, 2}},
      {"mask too small", {z, 2, 3}, {std::span<const std::uint8_t>(mask).first(4), 2, 2}},
  };
  for (const Case& c : cases) {
    console_.clear();
    // The count keeps growing from case to case, so the pause is measured against its value before
    // the plot.
    const std::size_t asked = console_.answer_requests();
    // Takes the place of gnuplot for this case and tells afterwards whether it was started.
    test::StandInGnuplot gnuplot;
    GPF figure;
    figure.plot_heat_map_gpf(x, y, c.z, c.mask);
    EXPECT_EQ(console_.transcript(), " write_dat_file : Erreur dans les dimensions\n") << c.what;
    EXPECT_EQ(console_.answer_requests(), asked + 1) << c.what;  // the pause
    EXPECT_FALSE(exists("ogpf_temp_script_file.plt")) << c.what;
    EXPECT_FALSE(exists("ogpf_temp_script_file.dat")) << c.what;
    EXPECT_FALSE(gnuplot.ran()) << c.what;
  }
  // A view that needs 8 values over 6 is refused when it is made, before any plot sees it.
  EXPECT_THROW(MatrixView<double>(z, 4, 2), ArgumentError);
}

}  // namespace
}  // namespace vorozo
