// Gamma and normal fits: the fit by moments, the theoretical moments, the
// density, distribution and quantile (against scipy.stats), and the four
// figures with their bands.
#include "statistics/distribution_fits.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "statistics/gnuplot_support.hpp"

namespace vorozo {
namespace {

using ::testing::ElementsAre;

// The three fitted values follow from the moments: shape = 4 / skewness² = 4 / 4 = 1, stored as
// exponent = shape - 1 = 0; scale = sd * skewness / 2 = 1; location = mean - shape * scale = -1.
// set_gamma_moments then goes the other way and must return the mean, variance and third moment
// the fit started from.
TEST(GammaFit, ByMomentsIncludingNegativeSkew) {
  GAMMA_DISTRIBUTION g;
  g.set_sample_moments({0, 1, 2, 0});  // mean 0, sd 1, skewness 2
  g.fit_gamma_distribution();
  EXPECT_EQ(g.location, -1.0);
  EXPECT_EQ(g.exponent, 0.0);
  EXPECT_EQ(g.scale, 1.0);
  g.set_gamma_moments();
  EXPECT_EQ(g.mean, 0.0);
  EXPECT_EQ(g.moment2, 1.0);
  EXPECT_EQ(g.moment3, 2.0);
  EXPECT_EQ(g.moment4, 0.0);

  // A negatively skewed sample, given as a view: the fit mirrors an owned
  // copy, the caller's values stay as they were.
  const std::vector<double> values{10, 9, 9, 8, 8, 8, 5, 1};
  const std::vector<double> kept = values;
  GAMMA_DISTRIBUTION negative;
  // The third argument asks for a view, so the distribution reads the caller's vector without
  // owning it. The fit has to change signs, which is why data_owned must be true afterwards and
  // data[0] must be -10 while values[0] is still 10.
  negative.initsample_1D(values, std::nullopt, true);
  negative.compute_sample_moments();
  ASSERT_LT(negative.sample_skewness(), 0);
  negative.fit_gamma_distribution();
  EXPECT_EQ(values, kept);
  EXPECT_TRUE(negative.data_owned);
  EXPECT_EQ(negative.data[0], -10.0);
  std::vector<double> mirrored;
  for (const double v : values) mirrored.push_back(-v);
  // Fitting the negated values directly gives the reference. Their skewness is positive, so no
  // mirror is needed, and the three parameters must agree with those reached through the mirror.
  GAMMA_DISTRIBUTION direct;
  direct.initsample_1D(mirrored);
  direct.compute_sample_moments();
  direct.fit_gamma_distribution();
  EXPECT_DOUBLE_EQ(negative.location, direct.location);
  EXPECT_DOUBLE_EQ(negative.exponent, direct.exponent);
  EXPECT_DOUBLE_EQ(negative.scale, direct.scale);
  // After the fit the stored moments belong to the mirrored sample, so the skewness has changed
  // sign. The location is likewise on the negated axis, and a caller has to negate a value before
  // comparing it with the fit.
  EXPECT_GT(negative.sample_skewness(), 0);

  // A weighted sample refits with its own weights after the mirror.
  const std::vector<double> w{0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.2, 0.2};
  GAMMA_DISTRIBUTION weighted;
  weighted.initsample_1d_weighted(values, w);
  weighted.compute_sample_moments();
  weighted.fit_gamma_distribution();
  // The weights sum to 1, so the mirrored mean is -(0.1 * 52 + 0.2 * 6) = -6.4. A refit that lost
  // the weights would give the plain mean -58 / 8 = -7.25 and fail here.
  EXPECT_NEAR(weighted.mean, -(0.1 * (10 + 9 + 9 + 8 + 8 + 8) + 0.2 * 6), 1e-12);
}

// The shape is 4 / skewness², so the fit needs a skewness that is defined and not zero. Equal
// values have no spread to divide by, {1, 2, 3} has skewness 0, and an empty sample has no
// moments. The moment computation itself must get through these samples; the error comes from the
// fit.
TEST(GammaFit, UndefinedSkewnessIsRefused) {
  const std::vector<double> equal{3, 3, 3};
  GAMMA_DISTRIBUTION g;
  g.initsample_1D(equal);
  g.compute_sample_moments();
  EXPECT_THROW(g.fit_gamma_distribution(), ArgumentError);
  const std::vector<double> symmetric{1, 2, 3};
  // The same object takes a second sample, so the moments must be computed again before the fit
  // can judge the new values.
  g.initsample_1D(symmetric);
  g.compute_sample_moments();
  EXPECT_THROW(g.fit_gamma_distribution(), ArgumentError);
  GAMMA_DISTRIBUTION empty;
  empty.initsample_1D(std::span<const double>());
  empty.compute_sample_moments();
  EXPECT_THROW(empty.fit_gamma_distribution(), ArgumentError);
}

TEST(Laws, DomainEdgesTable) {
  GAMMA_DISTRIBUTION g;
  g.location = 2;
  g.exponent = 1.5;
  g.scale = 0.5;
  // The location is the closed lower end of the law. At 2.0 the cumulative is 0, and one
  // representable step below it is -9999.0, the marker for an argument out of range. The density
  // treats the same side differently and returns a plain 0.
  EXPECT_EQ(g.gamma_cumulative(2.0), 0.0);
  EXPECT_EQ(g.gamma_cumulative(std::nextafter(2.0, 0.0)), -9999.0);
  EXPECT_EQ(g.gamma_density(1.0), 0.0);
  EXPECT_EQ(g.gamma_quantile(1.5), -9999.0);
  EXPECT_EQ(g.gamma_quantile(-0.1), -9999.0);
  // NaN compares false with both bounds, so a range test has to catch it explicitly or by a
  // negated condition.
  EXPECT_EQ(g.gamma_quantile(std::nan("")), -9999.0);
  EXPECT_EQ(g.gamma_quantile(0.0), 2.0);
  // The gamma law has no upper end, so probability 1 maps to infinity and not to the marker;
  // probability 0 maps to the finite location.
  EXPECT_EQ(g.gamma_quantile(1.0), std::numeric_limits<double>::infinity());

  NORMAL_DISTRIBUTION n;
  const std::vector<double> values{1, 2, 3, 6};
  n.initsample_1D(values);
  n.compute_sample_moments();
  n.fit_normal_distribution();
  EXPECT_EQ(n.mu, 3.0);
  // The variance divides by n, not by n - 1: the squared deviations from 3 are 4 + 1 + 0 + 9 = 14,
  // and 14 / 4 = 3.5.
  EXPECT_EQ(n.sigma, std::sqrt(3.5));
  EXPECT_EQ(n.normal_quantile(0.5), n.mu);
  EXPECT_DOUBLE_EQ(n.normal_density(n.mu), 1 / (n.sigma * std::sqrt(2 * M_PI)));
  EXPECT_EQ(n.normal_quantile(-0.1), -9999.0);
  EXPECT_EQ(n.normal_quantile(1.1), -9999.0);
  EXPECT_EQ(n.normal_quantile(0.0), -std::numeric_limits<double>::infinity());
  n.set_normal_moments();
  // moment2 holds the variance, so it is 3.5 and not sigma.
  EXPECT_EQ(n.moment2, 3.5);
  EXPECT_EQ(n.moment4, 0.0);
}

// Reads one case per line from the file named by its first argument and prints one result per case
// in the same order, which is how the test pairs them. For the normal law a and b are the mean and
// the deviation, and c is read but not used.
constexpr const char* kScipy = R"PY(
import sys
from scipy import stats
for line in open(sys.argv[1]):
    law, a, b, c, kind, v = line.split()
    a, b, c, v = float(a), float(b), float(c), float(v)
    d = stats.gamma(a, loc=b, scale=c) if law == "gamma" else stats.norm(loc=a, scale=b)
    print(repr(d.cdf(v) if kind == "cdf" else d.ppf(v) if kind == "ppf" else d.pdf(v)))
)PY";

// Collects the cases first and starts Python once for the whole list. Each row keeps the input
// line beside our value, so the line can serve as the failure message and choose the tolerance.
TEST(Laws, DistributionQuantileAndDensityAgainstScipy) {
  test::TempDir dir;
  test::write_file(dir / "oracle.py", kScipy);
  struct Row {
    std::string line;
    double ours;
  };
  std::vector<Row> rows;
  const auto add = [&rows](const std::string& law, double a, double b, double c, const char* kind,
                           double v, double ours) {
    std::ostringstream line;
    // Seventeen significant digits bring a double back unchanged, so scipy evaluates the same
    // argument as our code and not a rounded neighbour.
    line.precision(17);
    line << law << " " << a << " " << b << " " << c << " " << kind << " " << v << "\n";
    rows.push_back({line.str(), ours});
  };
  // The exponent is the shape minus 1, hence p + 1 in the calls below. The four sets cover shape
  // 1, shape 4.5, shape 0.3, whose density grows without bound towards the location, and shape 41,
  // which is close to symmetric.
  for (const auto& [loc, p, scale] : {std::tuple{-1.0, 0.0, 1.0}, std::tuple{10.0, 3.5, 0.2},
                                      std::tuple{0.0, -0.7, 4.0}, std::tuple{-5.0, 40.0, 0.01}}) {
    GAMMA_DISTRIBUTION g;
    g.location = loc;
    g.exponent = p;
    g.scale = scale;
    for (const double q : {1e-6, 0.001, 0.1, 0.5, 0.9, 0.999, 1 - 1e-9}) {
      // Our own quantile supplies the abscissa for the two other checks, so they fall across the
      // body and both tails of each law. The cumulative is compared with scipy at x, not with q.
      const double x = g.gamma_quantile(q);
      add("gamma", p + 1, loc, scale, "ppf", q, x);
      add("gamma", p + 1, loc, scale, "cdf", x, g.gamma_cumulative(x));
      add("gamma", p + 1, loc, scale, "pdf", x, g.gamma_density(x));
    }
  }
  for (const auto& [mu, sigma] : {std::tuple{0.0, 1.0}, std::tuple{100.0, 0.25}}) {
    NORMAL_DISTRIBUTION n;
    n.mu = mu;
    n.sigma = sigma;
    for (const double q : {1e-12, 0.001, 0.3, 0.5, 0.975, 1 - 1e-9}) {
      const double x = n.normal_quantile(q);
      // The normal law has two parameters; the 0 fills the third place because the script splits a
      // line into exactly six fields.
      add("normal", mu, sigma, 0, "ppf", q, x);
      add("normal", mu, sigma, 0, "cdf", x, n.normal_cumulative(x));
      add("normal", mu, sigma, 0, "pdf", x, n.normal_density(x));
    }
  }
  std::string list;
  for (const Row& r : rows) list += r.line;
  test::write_file(dir / "cases.txt", list);
  const ProgramResult r =
      test::run_tool({test::python, dir / "oracle.py", dir / "cases.txt"}, "python3-scipy");
  std::istringstream in(r.output);
  for (const Row& row : rows) {
    // If the output ends early, expected stays 0 and the tolerance shrinks to 1e-300, so a missing
    // result shows up as a failure for a non-zero value.
    double expected = 0;
    in >> expected;
    // scipy's ppf of the upper tail is limited by 1 - q; 1e-9 relative
    // covers it, the rest agree far closer.
    const double tolerance = row.line.find("ppf 0.99999") != std::string::npos ? 1e-7 : 1e-10;
    // The 1e-300 keeps the tolerance above zero where scipy returns 0, as for the median of the
    // law with mu 0.
    EXPECT_NEAR(row.ours, expected, tolerance * std::fabs(expected) + 1e-300) << row.line;
  }
}

// ---- Figures -----------------------------------------------------------------------

class FitFigureTest : public test::InWorkingFolder {
 protected:
  // Builds one inline data block as gnuplot reads it after plot "-": a record per pair, then a
  // line "e". The loop runs over x, so y must be at least as long.
  static std::string points(std::span<const double> x, std::span<const double> y) {
    std::string text;
    for (std::size_t i = 0; i < x.size(); ++i) text += ftn::list_record(x[i], y[i]) + "\n";
    return text + "e\n";
  }
  // The preamble these figures share; the label of the y axis is the part that varies.
  static std::string head(const char* ylabel) {
    return std::string(
               "reset\nset term wxt font \"Arial,10\" size 1024,768\n"
               "set style data linespoints\nset xlabel \"x\"\nset ylabel \"") +
           ylabel + "\"\n";
  }
};

TEST_F(FitFigureTest, DensityAndCumulativeFiguresWithTheirBands) {
  test::StandInGnuplot gnuplot;
  GAMMA_DISTRIBUTION g;
  const std::vector<double> values{1, 2, 4};
  const std::vector<double> weights{0.5, 0.25, 0.25};
  g.initsample_1d_weighted(values, weights);
  g.location = 0.5;
  g.exponent = 1.0;
  g.scale = 2.0;
  // Curve: 100 abscissae from max(xmin, location) in steps of (end - start)/100.
  std::vector<double> x(100), y(100);
  // The step divides by 100 and not by 99, so the end is not reached: the abscissae run 0.5, 0.6,
  // ... 10.4.
  for (int k = 0; k < 100; ++k) {
    x[k] = 0.5 + k * ((10.5 - 0.5) / 100);
    y[k] = g.gamma_density(x[k]);
  }
  // The band: the points up to the first abscissa above the value.
  int first_above = 0;
  while (!(x[first_above] > 3.0)) ++first_above;
  // x[25] is exactly 3.0 and so not above the value; first_above is 26 and the band takes 26
  // points of the curve.
  std::vector<double> bx(x.begin(), x.begin() + first_above);
  std::vector<double> by(y.begin(), y.begin() + first_above);
  // Two points close the band: one on the curve at the value itself, and one straight below it on
  // the axis, which gives the filled area a vertical edge.
  bx.insert(bx.end(), {3.0, 3.0});
  by.insert(by.end(), {g.gamma_density(3.0), 0.0});
  g.plot_gamma_density(-4.0, 10.5, 3.0);
  // The data blocks must stand in the order of the plot clauses, since gnuplot reads each "-" from
  // the next block: curve, band, sample. The sample is drawn with its weights as ordinates.
  EXPECT_EQ(script("gnuplot_1.plt"), head("pdf") +
                                         "plot \"-\" title \"fit\" with lines \\\n"
                                         ", \"-\" title \"int. confiance\" with filledcurve \\\n"
                                         ", \"-\" title \"data\" with points pt 7\n" +
                                         points(x, y) + points(bx, by) + points(values, weights));
  EXPECT_THAT(gnuplot.arguments(), ElementsAre("-persist", "gnuplot_1.plt"));
  EXPECT_EQ(console_.transcript(),
            "\n This is gnuplot interactive mode!\n Type q and press enter to exit\n\n");

  // A value below the first abscissa: the band is two points; past the last
  // one: the whole curve closed at x(100); no value, no band.
  gnuplot.forget();
  g.plot_gamma_density(0.5, 10.5, -1.0);
  // No abscissa lies at or below -1, so the band has just its two closing points, and both have
  // ordinate 0 because the density is 0 left of the location.
  const std::vector<double> low_x{-1.0, -1.0}, low_y{0.0, 0.0};
  EXPECT_EQ(script("gnuplot_2.plt"), head("pdf") +
                                         "plot \"-\" title \"fit\" with lines \\\n"
                                         ", \"-\" title \"int. confiance\" with filledcurve \\\n"
                                         ", \"-\" title \"data\" with points pt 7\n" +
                                         points(x, y) + points(low_x, low_y) +
                                         points(values, weights));
  gnuplot.arguments();
  gnuplot.forget();
  // The last abscissa is 10.4, so none lies above the value and the search for the band's end runs
  // off the curve. One closing point on the axis is then enough.
  g.plot_gamma_density(0.5, 10.5, 10.4);
  std::vector<double> all_x = x, all_y = y;
  all_x.push_back(x[99]);
  all_y.push_back(0.0);
  EXPECT_THAT(script("gnuplot_3.plt"), ::testing::HasSubstr(points(x, y) + points(all_x, all_y)));
  gnuplot.arguments();
  gnuplot.forget();
  g.plot_gamma_density(0.5, 10.5);
  EXPECT_EQ(script("gnuplot_4.plt"), head("pdf") +
                                         "plot \"-\" title \"fit\" with lines \\\n"
                                         ", \"-\" title \"data\" with points pt 7\n" +
                                         points(x, y) + points(values, weights));
  gnuplot.arguments();

  // Without weights the data points are not drawn.
  GAMMA_DISTRIBUTION unweighted;
  unweighted.initsample_1D(values);
  unweighted.location = 0.5;
  unweighted.exponent = 1.0;
  unweighted.scale = 2.0;
  gnuplot.forget();
  unweighted.plot_gamma_density(0.5, 10.5);
  EXPECT_EQ(script("gnuplot_5.plt"),
            head("pdf") + "plot \"-\" title \"fit\" with lines\n" + points(x, y));
  gnuplot.arguments();

  // The cumulative figure runs from location to the 0.999 quantile.
  gnuplot.forget();
  g.plot_gamma_cumulative(2.0);
  // The quantile of 1 is infinite, so the curve has to stop at a probability below it.
  const double end = g.gamma_quantile(0.999);
  std::vector<double> cx(100), cy(100);
  for (int k = 0; k < 100; ++k) {
    cx[k] = 0.5 + k * ((end - 0.5) / 100);
    cy[k] = g.gamma_cumulative(cx[k]);
  }
  int cut = 0;
  while (!(cx[cut] > 2.0)) ++cut;
  std::vector<double> cbx(cx.begin(), cx.begin() + cut), cby(cy.begin(), cy.begin() + cut);
  cbx.insert(cbx.end(), {2.0, 2.0});
  cby.insert(cby.end(), {g.gamma_cumulative(2.0), 0.0});
  // The sample has weights, yet this figure draws no data points; only the density figure does.
  EXPECT_EQ(script("gnuplot_6.plt"), head("p") +
                                         "plot \"-\" title \"cumulative gamma\" with lines \\\n"
                                         ", \"-\" title \"int. confiance\" with filledcurve\n" +
                                         points(cx, cy) + points(cbx, cby));
  EXPECT_THAT(gnuplot.arguments(), ElementsAre("-persist", "gnuplot_6.plt"));
}

TEST_F(FitFigureTest, NormalFiguresUseTheirOwnRanges) {
  test::StandInGnuplot gnuplot;
  NORMAL_DISTRIBUTION n;
  n.mu = 1.0;
  n.sigma = 2.0;
  // With no lower bound to the law, the given start is used as it stands. The range is mu - 3
  // sigma to mu + 3 sigma, here -5 to 7, and the last abscissa is 6.88.
  n.plot_normal_density(-5.0, 7.0);
  std::vector<double> x(100), y(100);
  for (int k = 0; k < 100; ++k) {
    x[k] = -5.0 + k * (12.0 / 100);
    y[k] = n.normal_density(x[k]);
  }
  EXPECT_EQ(script("gnuplot_1.plt"),
            head("pdf") + "plot \"-\" title \"fit\" with lines\n" + points(x, y));
  EXPECT_THAT(gnuplot.arguments(), ElementsAre("-persist", "gnuplot_1.plt"));

  // The cumulative curve of the normal law is titled "cumulative gamma" too.
  gnuplot.forget();
  n.plot_normal_cumulative();
  // Both ends are quantiles, since neither tail of the normal law is finite; here they are about
  // -5.18 and 7.18.
  const double start = n.normal_quantile(0.001), end = n.normal_quantile(0.999);
  for (int k = 0; k < 100; ++k) {
    x[k] = start + k * ((end - start) / 100);
    y[k] = n.normal_cumulative(x[k]);
  }
  EXPECT_EQ(script("gnuplot_2.plt"),
            head("p") + "plot \"-\" title \"cumulative gamma\" with lines\n" + points(x, y));
  EXPECT_THAT(gnuplot.arguments(), ElementsAre("-persist", "gnuplot_2.plt"));
}

}  // namespace
}  // namespace vorozo
