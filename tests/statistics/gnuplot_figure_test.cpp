// The figure: setters, script names, the preamble, finishing and running,
// and the free procedures.
#include "statistics/gnuplot_figure.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/error.hpp"
#include "statistics/gnuplot_support.hpp"

namespace vorozo {
namespace {

using test::StandInGnuplot;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::vector<double> kX{1.0, 2.0};
const std::vector<double> kY{0.5, -1.0};
// The plot line and data block for kX and kY. The records carry 17 significant digits, so 0.5 has
// one decimal more than 1.0, and the trailing blanks count because the scripts are compared
// character by character.
const std::string kPoints =
    "plot \"-\" notitle\n"
    "   1.0000000000000000       0.50000000000000000     \n"
    "   2.0000000000000000       -1.0000000000000000     \n"
    "e\n";

// Runs each test in its own working folder, where the relative script names land. The base
// supplies script() and exists() to look at the files, and console_ to capture the messages.
class FigureTest : public test::InWorkingFolder {};

// With nothing set, the figure runs its script and does not persist, so the script ends with "q",
// gnuplot gets no -persist, and the console stays silent.
TEST_F(FigureTest, FreshFigureWritesTheDefaultScriptAndRunsGnuplotOnIt) {
  StandInGnuplot gnuplot;
  GPF figure;
  figure.plot_vectors_gpf(kX, kY);
  EXPECT_EQ(script("ogpf_temp_script_file.plt"),
            "reset\n"
            "set term wxt font \"Arial,10\" size 1024,768\n"
            "set style data linespoints\n"
            "plot \"-\" notitle\n"
            "   1.0000000000000000       0.50000000000000000     \n"
            "   2.0000000000000000       -1.0000000000000000     \n"
            "e\n"
            "q\n");
  EXPECT_THAT(gnuplot.arguments(), ElementsAre("ogpf_temp_script_file.plt"));
  EXPECT_EQ(console_.transcript(), "");
}

TEST_F(FigureTest, NumberedNamesTakeTheFirstFreeNumberUnlessOneIsGiven) {
  test::write_file(dir_ / "gnuplot_1.plt", "");
  test::write_file(dir_ / "gnuplot_2.plt", "");
  GPF figure;
  // These three settings differ from a fresh figure's, so the checks below can tell a real reset
  // from values that were never changed.
  figure.set_title_gpf("kept?");
  figure.run_script = false;
  figure.persist = true;
  figure.set_numbered_filename_gpf();
  EXPECT_EQ(figure.script_file, "gnuplot_3.plt");
  // The name starts a figure afresh.
  EXPECT_FALSE(figure.has_title);
  EXPECT_EQ(figure.title, "");
  EXPECT_TRUE(figure.run_script);
  EXPECT_FALSE(figure.persist);
  figure.set_numbered_filename_gpf(7);
  EXPECT_EQ(figure.script_file, "gnuplot_7.plt");
  test::write_file(dir_ / "gnuplot_7.plt", "");
  // A given number is taken as it is, even though gnuplot_7.plt now exists; the search for a free
  // number runs only when none is given.
  figure.set_numbered_filename_gpf(7);
  EXPECT_EQ(figure.script_file, "gnuplot_7.plt");
  figure.set_numbered_filename_gpf(-12);
  EXPECT_EQ(figure.script_file, "gnuplot_-12.plt");
}

TEST_F(FigureTest, NamedScriptIsKeptUnrunAndTheNextPlotGoesToTheDefault) {
  StandInGnuplot gnuplot;
  GPF figure;
  // Surrounding blanks and quotes are removed before ".plt" is added. Without a second argument
  // the script is written but not run.
  figure.set_filename_gpf(" 'fig' ");
  EXPECT_EQ(figure.script_file, "fig.plt");
  EXPECT_FALSE(figure.run_script);
  figure.plot_vectors_gpf(kX, kY);
  EXPECT_TRUE(exists("fig.plt"));
  EXPECT_FALSE(gnuplot.ran());
  // A finished plot puts the name and the run flag back to their defaults, so a later plot cannot
  // overwrite fig.plt by accident. The name must be set again for each script to be kept.
  EXPECT_EQ(figure.script_file, "ogpf_temp_script_file.plt");
  EXPECT_TRUE(figure.run_script);
  figure.plot_vectors_gpf(kX, kY);
  EXPECT_THAT(gnuplot.arguments(), ElementsAre("ogpf_temp_script_file.plt"));

  gnuplot.forget();
  figure.set_filename_gpf("run", true);
  figure.plot_vectors_gpf(kX, kY);
  EXPECT_THAT(gnuplot.arguments(), ElementsAre("run.plt"));
}

TEST_F(FigureTest, TerminalsFollowTheDataExtension) {
  struct Case {
    const char* extension;
    std::string terminal;
  };
  const std::vector<Case> cases{
      {".png", "set term png font \"Arial,10\" size 1024,768\nset output \"fig.png\"\n"},
      {".eps",
       "set term postscript eps enhanced font \"Arial,10\" color\nset output \"fig.eps\"\n"},
      // Case counts; any other extension leaves gnuplot's own terminal.
      {".PNG", ""},
      {".svg", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    // A new figure per case, because the plot that ends each case also returns the figure to its
    // default script name.
    GPF figure;
    figure.set_filename_gpf("fig");
    // The data file takes its stem from the script name, so "fig.plt" and ".png" give "fig.png".
    // Only the two extensions with a terminal of their own produce a "set output" line.
    figure.set_data_extension_gpf(c.extension);
    EXPECT_EQ(figure.data_file, std::string("fig") + c.extension);
    figure.plot_vectors_gpf(kX, kY);
    EXPECT_EQ(script("fig.plt"),
              "reset\n" + c.terminal + "set style data linespoints\n" + kPoints + "q\n");
  }

  // The extension set first names the output when the stem comes later; a
  // script name without ".plt" gives no stem; the output is the native path.
  GPF figure;
  // The extension is cut to six characters, the dot included: ".epsilon" becomes ".epsil". The
  // stem comes from the default script name until another is set.
  figure.set_data_extension_gpf(".epsilon");
  EXPECT_EQ(figure.data_extension, ".epsil");
  EXPECT_EQ(figure.data_file, "ogpf_temp_script_file.epsil");
  // Setting the name builds the data file again from the stored extension, so the two setters work
  // in either order. The backslash stays in the field.
  figure.set_filename_gpf("out\\fig");
  EXPECT_EQ(figure.data_file, "out\\fig.epsil");
  // The fields are public and can be set past the setters. Without ".plt" at the end there is no
  // stem to take, and the extension alone becomes the file name.
  figure.script_file = "noscript";
  figure.set_data_extension_gpf(".png");
  EXPECT_EQ(figure.data_file, ".png");
  // The change from "\" to "/" happens while the preamble is written; the field itself is not
  // touched.
  figure.data_file = "out\\fig.png";
  test::GnuplotScriptText text;
  figure.write_preamble_gpf(text.script);
  EXPECT_THAT(text.written(), HasSubstr("\nset output \"out/fig.png\"\n"));
}

// The order of the script is fixed by the preamble and not by the calls: options come before the
// scale, title, labels, formats and ranges, whatever was set first.
TEST_F(FigureTest, PreambleWritesEachSetTextInItsPlace) {
  GPF figure;
  figure.set_options_gpf("set grid;set key left");
  // Options accumulate over calls, joined by ";" and later split there into lines. Blanks at the
  // start of a piece survive, those at the end are dropped.
  figure.set_options_gpf("  unset border;x  ");
  figure.set_title_gpf("  Debits  ");
  figure.set_xlabel_gpf("t");
  figure.set_ylabel_gpf("Q");
  figure.set_zlabel_gpf("h");
  // A format brings its own quotes, whereas the preamble puts quotes round titles and labels. Its
  // trailing blanks are dropped but leading ones stay, hence the two blanks after "set format y"
  // below.
  figure.set_xformat_gpf("\"%g\"  ");
  figure.set_yformat_gpf(" \"%.1f\"");
  figure.set_zformat_gpf("\"%h\"");
  figure.set_xlim_gpf(0, 10);
  figure.set_ylim_gpf(-0.5, 1e300);
  figure.set_zlim_gpf(1, 2);
  figure.plot_scale = "loglog";
  test::GnuplotScriptText text;
  figure.write_preamble_gpf(text.script);
  EXPECT_EQ(text.written(),
            "reset\n"
            "set term wxt font \"Arial,10\" size 1024,768\n"
            "set style data linespoints\n"
            "set grid\n"
            "set key left\n"
            "  unset border\n"
            "x\n"
            "set logscale  xy\n"
            "set title  \"Debits\"\n"
            "set xlabel \"t\"\n"
            "set ylabel \"Q\"\n"
            "set zlabel \"h\"\n"
            "set format x \"%g\"\n"
            "set format y  \"%.1f\"\n"
            "set format z \"%h\"\n"
            "set xrange [0.0000000000000000E+00:1.0000000000000000E+01]\n"
            "set yrange [-5.0000000000000000E-01:1.0000000000000001+300]\n"
            "set zrange [1.0000000000000000E+00:2.0000000000000000E+00]\n");

  // Scale keywords and their lines.
  for (const auto& [scale, line] :
       std::vector<std::pair<std::string, std::string>>{{"semilogx", "set logscale  x\n"},
                                                        {"semilogy", "set logscale  y\n"},
                                                        {"normal", ""},
                                                        {"", ""}}) {
    // A scale outside the three log keywords writes no line at all, and that holds for "normal"
    // and for an empty text alike.
    GPF plain;
    plain.plot_scale = scale;
    test::GnuplotScriptText t;
    plain.write_preamble_gpf(t.script);
    EXPECT_EQ(
        t.written(),
        "reset\nset term wxt font \"Arial,10\" size 1024,768\nset style data linespoints\n" + line)
        << scale;
  }
}

TEST_F(FigureTest, TextFieldsAreCutWhereTheFiguresFieldsEnd) {
  GPF figure;
  // Longer than the limit of 100 characters, so each setter has to cut it.
  const std::string long_text(150, 'a');
  figure.set_title_gpf(long_text);
  figure.set_xlabel_gpf(long_text);
  figure.set_xformat_gpf(long_text);
  EXPECT_EQ(figure.title, std::string(100, 'a'));
  EXPECT_EQ(figure.xlabel, std::string(100, 'a'));
  EXPECT_EQ(figure.xformat, std::string(100, 'a'));

  // Options: cut at 10000 with two warning lines, and still set.
  figure.set_options_gpf(std::string(9990, 'o'));
  // Each call puts a ";" before its text, and that counts: 1 + 9990 + 1 + 8 = 10000. The limit
  // itself is still allowed and gives no warning.
  figure.set_options_gpf("set grid");  // exactly 10000
  EXPECT_EQ(console_.transcript(), "");
  // This would make 10002 characters. The cut takes off exactly the added ";x", so the earlier
  // options remain whole.
  figure.set_options_gpf("x");
  EXPECT_EQ(figure.options, ";" + std::string(9990, 'o') + ";set grid");
  EXPECT_EQ(console_.transcript(),
            " ogpf warning: the length of options exceeds than the set value :       10000\n"
            " options is truncated to        10000\n");
  EXPECT_TRUE(figure.has_options);

  // File names are never cut.
  const std::string stem(300, 'f');
  figure.set_filename_gpf(stem);
  EXPECT_EQ(figure.script_file, stem + ".plt");
}

// In a double-quoted gnuplot string a backquote starts a command substitution and a quote ends the
// string. Backquote and ";" are therefore written as their octal codes \140 and \073, quote and
// backslash get a backslash, and line ends become \r and \n so the command stays on one line.
// Accents, percent signs, brackets and "$" pass through.
TEST_F(FigureTest, QuotedTextsAreEscapedAndOrdinaryTextsKept) {
  struct Case {
    std::string text, escaped;
  };
  const std::vector<Case> cases{
      {"Débit à l'Ourthe (m3/s) 10% [x] {y} $z @w", "Débit à l'Ourthe (m3/s) 10% [x] {y} $z @w"},
      {"a\\b", "a\\\\b"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"`touch x`", "\\140touch x\\140"},
      {"a;b", "a\\073b"},
      {"line\r\nnext", "line\\r\\nnext"},
      {"\"; ! touch s; \"", "\\\"\\073 ! touch s\\073 \\\""},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_gnuplot_text(c.text), c.escaped) << c.text;

  GPF figure;
  // Follows the escaping through the setters and the preamble into the script, once for a title
  // and once for a label.
  figure.set_title_gpf("a`b`\"c\nd;e\\");
  figure.set_ylabel_gpf("q;`x`");
  test::GnuplotScriptText text;
  figure.write_preamble_gpf(text.script);
  EXPECT_THAT(text.written(), HasSubstr("\nset title  \"a\\140b\\140\\\"c\\nd\\073e\\\\\"\n"));
  EXPECT_THAT(text.written(), HasSubstr("\nset ylabel \"q\\073\\140x\\140\"\n"));
}

// Trailing blanks and case are ignored, but a leading blank is not: " on" switches persist off.
// Any text that does not match means off, so the call has no error case.
TEST_F(FigureTest, PersistKeywordIsOnInAnyCase) {
  const std::vector<std::pair<std::string, bool>> cases{
      {"on", true},   {"ON", true},   {"On   ", true}, {" on", false},
      {"off", false}, {"yes", false}, {"", false},     {"onn", false}};
  for (const auto& [keyword, expected] : cases) {
    GPF figure;
    // Starting from the opposite value proves that the call sets the flag in both directions.
    figure.persist = !expected;
    figure.set_persist_gpf(keyword);
    EXPECT_EQ(figure.persist, expected) << "'" << keyword << "'";
  }
}

TEST_F(FigureTest, ResetKeepsTheOutputNameAndScale) {
  GPF figure;
  figure.set_filename_gpf("fig");
  figure.set_data_extension_gpf(".png");
  figure.set_title_gpf("t");
  figure.set_options_gpf("set grid");
  figure.set_zlim_gpf(0, 1);
  figure.set_persist_gpf("on");
  figure.plot_scale = "semilogy";
  figure.reset_gpf();
  // A fresh figure given just the three kept fields must write the same preamble as the reset one.
  // A title, option or limit that survived the reset would show up as a difference.
  GPF fresh;
  fresh.data_file = "fig.png";
  fresh.data_extension = ".png";
  fresh.plot_scale = "semilogy";
  test::GnuplotScriptText a, b;
  figure.write_preamble_gpf(a.script);
  fresh.write_preamble_gpf(b.script);
  EXPECT_EQ(a.written(), b.written());
  EXPECT_EQ(figure.data_file, "fig.png");
  EXPECT_EQ(figure.data_extension, ".png");
  // The extension survives but its flag is cleared, so the flag does not tell whether an extension
  // is stored.
  EXPECT_FALSE(figure.has_data_extension);
  EXPECT_EQ(figure.script_file, "ogpf_temp_script_file.plt");
  // set_filename_gpf("fig") had switched running off; the reset switches it on again along with
  // the default script name.
  EXPECT_TRUE(figure.run_script);
  EXPECT_FALSE(figure.persist);
  EXPECT_EQ(figure.title, "");
  EXPECT_EQ(figure.options, "");
}

TEST_F(FigureTest, PersistentRunEndsWithoutQAndIsStartedWithPersist) {
  StandInGnuplot gnuplot;
  GPF figure;
  figure.set_numbered_filename_gpf();
  // Must follow the numbered name, which resets the figure and would switch persist off again.
  figure.set_persist_gpf("on");
  figure.plot_vectors_gpf(kX, kY);
  // The script has no final "q", because that command would end the session that -persist is meant
  // to leave open.
  EXPECT_EQ(script("gnuplot_1.plt"),
            "reset\n"
            "set term wxt font \"Arial,10\" size 1024,768\n"
            "set style data linespoints\n" +
                kPoints);
  EXPECT_EQ(console_.transcript(),
            "\n This is gnuplot interactive mode!\n Type q and press enter to exit\n\n");
  EXPECT_THAT(gnuplot.arguments(), ElementsAre("-persist", "gnuplot_1.plt"));

  // Persist without a run: the script ends with "q" and nothing is said.
  console_.clear();
  // A name without the run flag means gnuplot is not started, so persist has no session to keep
  // open here.
  figure.set_filename_gpf("kept");
  figure.set_persist_gpf("on");
  figure.plot_vectors_gpf(kX, kY);
  EXPECT_THAT(script("kept.plt"), ::testing::EndsWith("e\nq\n"));
  EXPECT_EQ(console_.transcript(), "");
}

// A given script goes out without any preamble. It is split at ";", with empty pieces dropped, and
// then gets the same ending as a plot: "q" unless it runs persistently.
TEST_F(FigureTest, GivenScriptIsSplitIntoLinesAndFinishedLikeAPlot) {
  StandInGnuplot gnuplot;
  GPF figure;
  figure.set_filename_gpf("given", true);
  figure.run_script_gpf(";set grid;;plot sin(x);");
  EXPECT_EQ(script("given.plt"), "set grid\nplot sin(x)\nq\n");
  EXPECT_THAT(gnuplot.arguments(), ElementsAre("given.plt"));

  figure.set_filename_gpf("persist", true);
  figure.set_persist_gpf("on");
  gnuplot.forget();
  figure.run_script_gpf("plot x");
  EXPECT_EQ(script("persist.plt"), "plot x\n");
  EXPECT_THAT(gnuplot.arguments(), ElementsAre("-persist", "persist.plt"));
  // The console has not been cleared since the start, so this covers both runs. plot_vectors_gpf
  // with persist does print the texts.
  EXPECT_EQ(console_.transcript(), "");  // no interactive-mode texts here
}

TEST_F(FigureTest, SplitLinesTable) {
  struct Case {
    std::string text, lines;
  };
  // With a ";" in the text, each piece loses its trailing blanks and empty pieces vanish, so ";"
  // alone writes nothing. Without one, the text is written as a single line with its blanks kept.
  const std::vector<Case> cases{
      {"set grid", "set grid\n"},
      {"  set grid  ", "  set grid  \n"},  // no ";": unchanged
      {"set grid;set key left", "set grid\nset key left\n"},
      {"set grid; q", "set grid\n q\n"},
      {"set grid;q  ", "set grid\nq\n"},
      {";;a;;b;", "a\nb\n"},
      {";", ""},
  };
  for (const Case& c : cases) {
    test::GnuplotScriptText text;
    write_split_lines(c.text, text.script);
    EXPECT_EQ(text.written(), c.lines) << c.text;
  }
}

TEST_F(FigureTest, GnuplotThatFailsOrIsMissingLeavesOneConsoleLine) {
  {
    StandInGnuplot failing(3);
    GPF figure;
    figure.plot_vectors_gpf(kX, kY);  // no exception
    EXPECT_EQ(console_.transcript(),
              " gnuplot failed on the script ogpf_temp_script_file.plt: exit status 3\n");
    // The direct call reports the failure through its result; a plot has no result, so its user
    // learns of it from the console line.
    EXPECT_FALSE(run_gnuplot("x.plt", false));
  }
  console_.clear();
  test::TempDir empty;
  // Leaves an empty folder as the place to look for programs, so gnuplot cannot be found. The
  // object has to live until the end of the test.
  const test::ProgramPath only(empty.path(), true);
  GPF figure;
  figure.plot_vectors_gpf(kX, kY);
  EXPECT_EQ(console_.transcript(),
            " gnuplot could not run the script ogpf_temp_script_file.plt: Program not found: "
            "gnuplot\n");
  console_.clear();
  figure.set_persist_gpf("on");
  figure.plot_vectors_gpf(kX, kY);
  // Only the end is compared, since a persistent plot writes its interactive-mode texts before it
  // tries to start gnuplot.
  EXPECT_THAT(console_.transcript(),
              ::testing::EndsWith(" gnuplot could not run the script ogpf_temp_script_file.plt: "
                                  "Program not found: gnuplot\n"));
}

TEST_F(FigureTest, ScriptNameReachesGnuplotUnchanged) {
  StandInGnuplot gnuplot;
  GPF figure;
  // Blanks, quotes, ";" and "$(x)" must arrive as one unaltered argument, which would not survive
  // a shell command line. Quotes inside the name stay; only surrounding ones are removed by the
  // setter.
  figure.set_filename_gpf("a b\"c;d 'e' $(x)", true);
  figure.plot_vectors_gpf(kX, kY);
  EXPECT_TRUE(exists("a b\"c;d 'e' $(x).plt"));
  EXPECT_THAT(gnuplot.arguments(), ElementsAre("a b\"c;d 'e' $(x).plt"));

  // A name that gnuplot could take for an option.
  gnuplot.forget();
  // The "./" in front names the same file but no longer begins with "-", so gnuplot reads it as a
  // script and not as its option.
  figure.set_filename_gpf("-persist", true);
  figure.plot_vectors_gpf(kX, kY);
  EXPECT_THAT(gnuplot.arguments(), ElementsAre("./-persist.plt"));

  // "\" opens as "/".
  gnuplot.forget();
  // The folder has to exist first; opening a script in a missing one fails, as the next test
  // shows.
  std::filesystem::create_directory(dir_ / "sub");
  figure.set_filename_gpf("sub\\fig", true);
  figure.plot_vectors_gpf(kX, kY);
  EXPECT_TRUE(exists("sub/fig.plt"));
  EXPECT_THAT(gnuplot.arguments(), ElementsAre("sub/fig.plt"));
}

// A failed open ends the plot early, before the step that returns a figure to its defaults. The
// name and run flag therefore survive, and the same plot can be tried again.
TEST_F(FigureTest, ScriptThatCannotBeOpenedIsReportedAndNothingRuns) {
  StandInGnuplot gnuplot;
  GPF figure;
  figure.set_filename_gpf("missing/fig", true);
  figure.plot_vectors_gpf(kX, kY);
  EXPECT_EQ(console_.transcript(), " gpf error: cannot open file for output\n");
  EXPECT_FALSE(gnuplot.ran());
  EXPECT_EQ(figure.script_file, "missing/fig.plt");  // the figure is unchanged
  EXPECT_TRUE(figure.run_script);
}

TEST(Linspace, ValuesCountsAndTheSingleValue) {
  EXPECT_EQ(linspace(0, 1, 5), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
  // The count defaults to 100, so the step is 99 / 99 = 1 and each value equals its index.
  const std::vector<double> hundred = linspace(0, 99);
  ASSERT_EQ(hundred.size(), 100u);
  EXPECT_EQ(hundred[37], 37.0);
  // A count of 1 leaves no interval to divide by; the start is returned and the stop is ignored.
  // Counts of zero or less give an empty vector.
  EXPECT_EQ(linspace(3, 7, 1), (std::vector<double>{3}));
  EXPECT_TRUE(linspace(0, 1, 0).empty());
  EXPECT_TRUE(linspace(0, 1, -4).empty());
  // start + (k - 1) * step: the last value is not forced to stop.
  const std::vector<double> v = linspace(0.1, 0.7, 3);
  // The expected value repeats the formula in the same order of operations, because the comparison
  // is exact and rounding may leave it beside 0.7.
  EXPECT_EQ(v[2], 0.1 + 2 * ((0.7 - 0.1) / 2));
}

TEST(Meshgrid, GridVectorsOfTwoOrThreeValues) {
  RecordingConsole console;
  const ScopedConsole scoped(console);
  Matrix X, Y;
  // A grid vector is start, stop and an optional step, which is 1 when left out: {0, 24} gives 25
  // points. X varies along the columns and Y along the rows.
  const std::vector<double> two{0, 24};
  EXPECT_EQ(meshgrid(X, Y, two), 0);
  ASSERT_EQ(X.cols, 25u);
  ASSERT_EQ(X.rows, 25u);
  for (std::size_t i = 0; i < 25; ++i) {
    EXPECT_EQ(X(3, i), static_cast<double>(i));
    // Without y, Y holds the x values down its columns.
    EXPECT_EQ(Y(i, 5), static_cast<double>(i));
  }

  const std::vector<double> three{0, 1, 0.25};
  const std::vector<double> ys{10, 12, 1};
  // The columns are (1 - 0) / 0.25 + 1 = 5 and the rows (12 - 10) / 1 + 1 = 3. The last corner is
  // then X = 0 + 4 * 0.25 = 1 and Y = 10 + 2 * 1 = 12.
  EXPECT_EQ(meshgrid(X, Y, three, ys), 0);
  EXPECT_EQ(X.cols, 5u);
  EXPECT_EQ(X.rows, 3u);
  EXPECT_EQ(X(2, 4), 1.0);
  EXPECT_EQ(Y(2, 4), 12.0);
  EXPECT_EQ(Y(1, 0), 11.0);

  // A step that does not fit once, or is undefined, gives no column.
  const std::vector<double> backwards{1, 0, 0.5};
  const std::vector<double> nan_step{0, 1, std::nan("")};
  // An empty range counts as a valid request: status 0 and no message, unlike a vector of the
  // wrong length.
  EXPECT_EQ(meshgrid(X, Y, backwards), 0);
  EXPECT_EQ(X.cols, 0u);
  EXPECT_EQ(meshgrid(X, Y, nan_step), 0);
  EXPECT_EQ(X.cols, 0u);
  EXPECT_EQ(console.transcript(), "");

  // A wrong x vector: message, empty grids, a status; a wrong y vector: no
  // rows, status 0.
  const std::vector<double> one{1};
  EXPECT_NE(meshgrid(X, Y, one), 0);
  EXPECT_TRUE(X.values.empty());
  EXPECT_EQ(X.cols, 0u);
  // The status is 0 here although a message is written, so a caller has to look at rows to notice
  // that the grid is empty.
  EXPECT_EQ(meshgrid(X, Y, two, std::span<const double>(one)), 0);
  EXPECT_EQ(X.cols, 25u);
  EXPECT_EQ(X.rows, 0u);
  // A step of zero asks for more points than can be held.
  const std::vector<double> zero_step{0, 1, 0};
  EXPECT_NE(meshgrid(X, Y, zero_step), 0);
  EXPECT_TRUE(X.values.empty());
  // One message for each of the three refused calls, in the order they were made: the short x, the
  // short y, the zero step.
  EXPECT_EQ(console.transcript(),
            " wrong x vector to meshgrid\n wrong y vector to meshgrid\n allocataion erro in "
            "meshgrid\n");
}

TEST(ReportGpfError, WritesThreeLinesThenThrows) {
  RecordingConsole console;
  const ScopedConsole scoped(console);
  try {
    report_gpf_error("plot");
    // Reached only if nothing was thrown; without it a silent return would pass the test.
    FAIL() << "no error";
  } catch (const Error& e) {
    // The exception carries the bare text, while the console line has the leading blank of a list
    // record.
    EXPECT_STREQ(e.what(), "plot failed");
  }
  EXPECT_EQ(console.transcript(), " plot failed\n Error in gpf \n See gpf GUI Module....   \n");
}

TEST_F(FigureTest, FreeXyPairsLeaveOutTheMarkerOnly) {
  test::GnuplotScriptText text;
  const std::vector<double> x{1, 2, 3, 4};
  // Only -99999.0 marks a pair to leave out. The same number with a plus sign and NaN are ordinary
  // values and are written.
  const std::vector<double> y{-99999.0, 99999.0, std::nan(""), 0.5};
  write_xy_pairs(text.script, 4, x, y);
  EXPECT_EQ(text.written(),
            "   2.0000000000000000        99999.000000000000     \n"
            "   3.0000000000000000                            NaN\n"
            "   4.0000000000000000       0.50000000000000000     \n"
            "e\n");
  // The count may not exceed the vectors: 5 pairs are asked for and 4 exist, so the call is
  // refused.
  EXPECT_THROW(write_xy_pairs(text.script, 5, x, y), ArgumentError);
}

}  // namespace
}  // namespace vorozo
