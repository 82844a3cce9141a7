// Samples: initialisations, moments, extremes, histograms and quantiles, the
// free functions over class counts, and the two figures; moments and
// histograms of random masked samples against numpy.
#include "statistics/sample.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <sstream>
#include <vector>

#include "core/error.hpp"
#include "statistics/gnuplot_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using ::testing::ElementsAre;

using test::kInf;
using test::kNaN;

// The steps share one sample on purpose: several checks rely on the extremes left by the call
// before, so their order matters.
TEST(Sample, InitialisationsCountsAndExtremes) {
  RecordingConsole console;
  const ScopedConsole scoped(console);
  SAMPLE s;
  // A new sample starts with its extremes crossed, the maximum far below the minimum, so the first
  // finite valid value replaces both.
  EXPECT_EQ(s.maximum, -9.999e203);
  EXPECT_EQ(s.minimum, 9.999e203);

  const std::vector<double> values{3, -1, 7, 2};
  // 0xFF counts as true just as 1 does. The mask keeps 3 and 7, hence two valid values and the
  // extremes 7 and 3, while n_values still counts all four.
  const std::vector<std::uint8_t> mask{1, 0, 0xFF, 0};
  s.initsample_1D(values, mask);
  EXPECT_EQ(s.n_values, 4);
  EXPECT_EQ(s.n_valid, 2);
  EXPECT_EQ(s.maximum, 7.0);
  EXPECT_EQ(s.minimum, 3.0);
  EXPECT_TRUE(s.data_owned);
  EXPECT_FALSE(s.mask_owned);  // the caller's mask is a view
  EXPECT_EQ(s.mask.data(), mask.data());

  // A view of the values; zero values keep the earlier extremes; so does a
  // mask without a true entry.
  s.initsample_1D(values, std::nullopt, true);
  // Equal addresses show that the third argument made the sample refer to the caller's values
  // instead of copying them, so values must outlive this use.
  EXPECT_EQ(s.data.data(), values.data());
  EXPECT_EQ(s.n_valid, 4);
  EXPECT_EQ(s.minimum, -1.0);
  s.initsample_1D(std::span<const double>());
  EXPECT_EQ(s.n_values, 0);
  EXPECT_EQ(s.n_valid, 0);
  EXPECT_EQ(s.minimum, -1.0);
  // The maximum of 7 checked below comes from the unmasked call on the same values, since this
  // mask gives nothing to evaluate.
  const std::vector<std::uint8_t> none(4, 0);
  s.initsample_1D(values, none);
  EXPECT_EQ(s.n_valid, 0);
  EXPECT_EQ(s.maximum, 7.0);

  // Values that are not finite take no part in the extremes.
  const std::vector<double> odd{kNaN, 2, kInf, -kInf, 5};
  s.initsample_1D(odd);
  EXPECT_EQ(s.maximum, 5.0);
  EXPECT_EQ(s.minimum, 2.0);

  // 2-D: column order, the mask copied; masked keeps only the values under
  // the mask, as doubles.
  const std::vector<double> grid{1, 2, 3, 4, 5, 6};  // 2 x 3
  const std::vector<std::uint8_t> grid_mask{1, 1, 0, 1, 0, 0xFF};
  // The mask keeps entries 1, 2, 4 and 6 of the column-ordered grid, so four are valid and the
  // maximum is 6.
  s.initsample_2D({grid, 2, 3}, MatrixView<std::uint8_t>(grid_mask, 2, 3));
  EXPECT_EQ(s.n_values, 6);
  EXPECT_EQ(s.n_valid, 4);
  EXPECT_TRUE(s.mask_owned);
  EXPECT_EQ(s.maximum, 6.0);
  const std::vector<float> floats{1.5f, 2, 3, 4, 5, 6.25f};
  // Here the values are compacted, so n_values falls to 4 along with n_valid. The floats chosen
  // have exact binary forms, which lets the doubles be compared without a tolerance.
  s.initsample_2d_masked({floats, 2, 3}, MatrixView<std::uint8_t>(grid_mask, 2, 3));
  EXPECT_THAT(std::vector<double>(s.data.begin(), s.data.end()), ElementsAre(1.5, 2, 4, 6.25));
  EXPECT_EQ(s.n_values, 4);
  EXPECT_EQ(s.n_valid, 4);
  s.initsample_2d_masked({floats, 2, 3});
  EXPECT_EQ(s.n_values, 6);
  // Nothing kept: the extremes stay.
  const std::vector<std::uint8_t> off(6, 0);
  // 42 occurs nowhere in the data, so finding it afterwards proves that the maximum was left alone
  // and not evaluated again to the same value.
  s.maximum = 42;
  s.initsample_2d_masked({floats, 2, 3}, MatrixView<std::uint8_t>(off, 2, 3));
  EXPECT_EQ(s.n_values, 0);
  EXPECT_EQ(s.maximum, 42.0);
  // None of the calls above may print, not even those given no values or a mask that keeps
  // nothing.
  EXPECT_EQ(console.transcript(), "");
}

// Refusals come in two kinds, told apart by said: some print a message on the console and throw
// Error, the others throw ArgumentError and print nothing.
TEST(Sample, StopsAndRefusals) {
  RecordingConsole console;
  const ScopedConsole scoped(console);
  SAMPLE s;
  const std::vector<double> values{1, 2, 3};
  const std::vector<std::uint8_t> short_mask{1, 1};
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* said;  // nullptr: an ArgumentError, nothing said
  };
  const std::vector<double> grid(6, 1.0);
  const std::vector<std::uint8_t> mask6(6, 1);
  const std::vector<float> floats(6, 1.0f);
  // One class short of the 500 that the count functions read, so both must refuse it.
  const std::vector<std::int32_t> counts(499, 1);
  // The lambdas hold s by reference and run only in the loop below, after s has been given its
  // three values. The cases on order, weights and class number therefore meet a usable sample and
  // fail for their own reason.
  const std::vector<Case> cases{
      {"1-D mask size", [&] { s.initsample_1D(values, short_mask); },
       " Erreur de dimension dans initsample_1D\n"},
      {"2-D mask shape",
       [&] {
         // A 3 x 2 mask has as many entries as the 2 x 3 grid, so comparing sizes alone would let
         // it pass; rows and columns must both agree.
         s.initsample_2D({grid, 2, 3}, MatrixView<std::uint8_t>(mask6, 3, 2));
       },
       " Erreur de dimension dans initsample_2D\n"},
      {"extremes without data", [&] { SAMPLE().evalMaxMin(); },
       " Erreur: aucun set de données alloué (evalMaxMin)\n"},
      {"masked 2-D mask shape",
       [&] {
         s.initsample_2d_masked({floats, 2, 3}, MatrixView<std::uint8_t>(mask6, 6, 1));
       },
       nullptr},
      {"order 5", [&] { s.compute_sample_moments(std::nullopt, 5); }, nullptr},
      {"short weights", [&] { s.compute_sample_moments(std::span<const double>(values).first(2)); },
       nullptr},
      {"no class", [&] { s.compute_sample_histogram(0); }, nullptr},
      {"quantile without histogram", [&] { SAMPLE().histogram_lower_quantile(0.5); }, nullptr},
      {"figure without histogram", [&] { SAMPLE().plot_histogram_sample(); }, nullptr},
      {"class counts", [&] { histogram_class_of_count(counts, 3); }, nullptr},
      {"percent counts", [&] { histogram_percent_of_count(counts, 3); }, nullptr},
      {"short weights of a weighted sample",
       [&] {
         WEIGHTED_SAMPLE w;
         w.initsample_1d_weighted(values, std::span<const double>(values).first(1));
       },
       nullptr},
  };
  s.initsample_1D(values);
  for (const Case& c : cases) {
    // Cleared for each case, so that the transcript holds only what this call printed.
    console.clear();
    if (c.said != nullptr) {
      EXPECT_THROW(c.call(), Error) << c.what;
      EXPECT_EQ(console.transcript(), c.said) << c.what;
    } else {
      EXPECT_THROW(c.call(), ArgumentError) << c.what;
      EXPECT_EQ(console.transcript(), "") << c.what;
    }
  }
  // A failed initialisation leaves the sample as it was.
  EXPECT_EQ(s.n_values, 3);
  // The histogram has to exist first, because a quantile without one throws ArgumentError too and
  // would hide whether p itself was checked.
  s.compute_sample_histogram();
  // NaN compares false with both bounds, so a check for p below 0 or above 1 would not catch it;
  // it needs its own row.
  for (const double p : {-0.1, 1.1, kNaN}) {
    EXPECT_THROW(s.histogram_lower_quantile(p), ArgumentError) << p;
    EXPECT_THROW(s.histogram_upper_quantile(static_cast<float>(p)), ArgumentError) << p;
  }
}

TEST(Sample, MomentsTable) {
  SAMPLE s;
  const std::vector<double> values{1, 2, 3, 4};
  s.initsample_1D(values);
  s.compute_sample_moments();
  // The deviations are -1.5, -0.5, 0.5 and 1.5. Their squares sum to 5 and their fourth powers to
  // 10.25; dividing by n = 4, not n - 1, gives 1.25 and 2.5625, and the kurtosis is 2.5625 /
  // 1.25^2 = 1.64.
  EXPECT_EQ(s.mean, 2.5);
  EXPECT_EQ(s.moment2, 1.25);
  EXPECT_EQ(s.moment3, 0.0);
  EXPECT_EQ(s.moment4, 2.5625);
  EXPECT_EQ(s.sample_standard_deviation(), std::sqrt(1.25));
  EXPECT_DOUBLE_EQ(s.sample_kurtosis(), 1.64);
  // Order 2 leaves the third and fourth at 0, order 1 the mean alone.
  s.compute_sample_moments(std::nullopt, 2);
  EXPECT_EQ(s.moment2, 1.25);
  EXPECT_EQ(s.moment4, 0.0);
  s.compute_sample_moments(std::nullopt, 1);
  // The second moment was 1.25 after the previous call, so a lower order must reset the higher
  // moments and not merely skip them.
  EXPECT_EQ(s.moment2, 0.0);
  EXPECT_EQ(s.mean, 2.5);
  // Weights are used unchanged: mean = sum w x.
  const std::vector<double> w{0.5, 0.5, 0, 0};
  s.compute_sample_moments(std::span<const double>(w));
  EXPECT_EQ(s.mean, 1.5);
  EXPECT_EQ(s.moment2, 0.25);
  // These weights sum to 4, and the mean becomes 1 + 2 + 3 + 4 = 10 and not 2.5: a caller who
  // wants a true average must pass weights that sum to 1.
  const std::vector<double> doubled{1, 1, 1, 1};
  s.compute_sample_moments(std::span<const double>(doubled));
  EXPECT_EQ(s.mean, 10.0);
  // A weighted sample uses its own weights, whatever it is given.
  WEIGHTED_SAMPLE ws;
  ws.initsample_1d_weighted(values, w);
  // The argument would give 10 if it were used; 1.5 shows that the stored weights win.
  ws.compute_sample_moments(std::span<const double>(doubled));
  EXPECT_EQ(ws.mean, 1.5);
  ws.initsample_1d_weighted(values, doubled);  // replaces the weights
  ws.compute_sample_moments();
  EXPECT_EQ(ws.mean, 10.0);
  // No valid value: the mean is 0/0.
  SAMPLE empty;
  empty.initsample_1D(std::span<const double>());
  empty.compute_sample_moments();
  EXPECT_TRUE(std::isnan(empty.mean));
  // Given moments.
  s.set_sample_moments({1, 4, 8, 48});
  // Setting moments directly drops the count of the earlier values. With variance 4 the deviation
  // is 2, so the skewness is 8 / 2^3 = 1 and the kurtosis 48 / 2^4 = 3.
  EXPECT_EQ(s.n_values, 0);
  EXPECT_EQ(s.sample_skewness(), 1.0);
  EXPECT_EQ(s.sample_kurtosis(), 3.0);
}

TEST(Sample, HistogramsAndQuantilesTable) {
  SAMPLE s;
  std::vector<double> values(11);
  std::iota(values.begin(), values.end(), 0.0);  // 0 .. 10
  s.initsample_1D(values);
  s.compute_sample_histogram();
  EXPECT_EQ(s.n_classes, 500);
  // The width is (10 - 0) / 500. The value 10 falls exactly on the upper bound of the last class
  // and is counted there, since a plain division would put it one class too far.
  EXPECT_DOUBLE_EQ(s.class_width, 0.02);
  EXPECT_EQ(s.histogram[499], 1);  // the maximum is in the last class
  EXPECT_EQ(s.histogram[0], 1);
  EXPECT_EQ(std::accumulate(s.histogram.begin(), s.histogram.end(), 0), 11);
  EXPECT_EQ(s.class_bounds.size(), 501u);
  EXPECT_DOUBLE_EQ(s.class_bounds[500], 10.0);
  // Lower quantile: p = 0 gives the upper bound of class 1, p = 1 that of
  // the class of the last valid value.
  EXPECT_DOUBLE_EQ(s.histogram_lower_quantile(0.0), 0.02);
  EXPECT_DOUBLE_EQ(s.histogram_lower_quantile(1.0), 10.0);
  // The sixth value is 5, which opens class 251, and the upper bound of that class is 251 x 0.02 =
  // 5.02.
  EXPECT_DOUBLE_EQ(s.histogram_lower_quantile(0.5), 5.02);  // target 6 (5.5 rounded up)
  // Upper quantile: class 500 alone reaches a small target.
  EXPECT_DOUBLE_EQ(s.histogram_upper_quantile(0.01f), 10.0 - 0.02);
  EXPECT_DOUBLE_EQ(s.histogram_upper_quantile(0.0f), 10.0 - 0.02);
  EXPECT_DOUBLE_EQ(s.histogram_upper_quantile(1.0f), 0.0);

  // Masked and non-finite values fall in no class.
  const std::vector<double> odd{0, kNaN, 1, kInf, 2, -kInf, 100};
  const std::vector<std::uint8_t> mask{1, 1, 1, 1, 1, 1, 0};
  s.initsample_1D(odd, mask);
  s.compute_sample_histogram(4);
  // The mask drops 100, so the finite range is 0 to 2 in four classes of width 0.5: 0 goes to
  // class 1, 1 to class 3 and 2 to class 4.
  EXPECT_THAT(s.histogram, ElementsAre(1, 0, 1, 1));
  // The three non-finite values still count as valid, so the quantile targets are taken from 6
  // although the classes hold only 3.
  EXPECT_EQ(s.n_valid, 6);
  // The walks stop at the last class (and at class 1) when the target lies
  // beyond what the classes count.
  EXPECT_DOUBLE_EQ(s.histogram_lower_quantile(1.0), 2.0);
  EXPECT_DOUBLE_EQ(s.histogram_upper_quantile(1.0f), 0.0);

  // All valid values equal: width 0, class 1 counts the valid values.
  const std::vector<double> equal{4, 4, 9};
  const std::vector<std::uint8_t> two{1, 1, 0};
  s.initsample_1D(equal, two);
  s.compute_sample_histogram();
  EXPECT_EQ(s.class_width, 0.0);
  EXPECT_EQ(s.histogram[0], 2);
  EXPECT_EQ(s.class_bounds[0], 4.0);
  EXPECT_EQ(s.class_bounds[500], 4.0);
  // Extremes never evaluated: width 0, class 1 counts every value.
  SAMPLE never;
  // The mask has no true entry, so the extremes keep their crossed starting values and give no
  // range to divide.
  never.initsample_1D(equal, std::vector<std::uint8_t>(3, 0));
  never.compute_sample_histogram(10);
  EXPECT_EQ(never.class_width, 0.0);
  // All three values are counted although none is valid, unlike the equal-values case above, which
  // counts only the valid ones.
  EXPECT_EQ(never.histogram[0], 3);
}

// Classes are numbered from 1, with 0 for a target that is not positive. The percentage adds to
// the full classes before it the share of the reached class that the target needs.
TEST(Sample, CountFunctionsTable) {
  std::vector<std::int32_t> counts(500, 0);
  counts[0] = 4;
  counts[2] = 6;
  counts[499] = 10;
  struct Case {
    std::int32_t target;
    std::int32_t klass;
    float percent;
  };
  // The running counts are 4 after class 1, 10 after class 3 and 20 after class 500. Target 5
  // needs one of the six in class 3, hence 2 + 1/6 classes out of 500. Target 25 exceeds the
  // total: the class stays 500, but the share grows to 15 / 10 and the percentage passes 100.
  const std::vector<Case> cases{
      {0, 0, 0.0f},
      {-3, 0, 0.0f},
      {4, 1, 0.2f},
      {2, 1, 0.1f},
      {5, 3, (2 + 1.0f / 6) / 500 * 100},
      {20, 500, 100.0f},
      {25, 500, (499 + 1.5f) / 500 * 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(histogram_class_of_count(counts, c.target), c.klass) << c.target;
    EXPECT_FLOAT_EQ(histogram_percent_of_count(counts, c.target), c.percent) << c.target;
  }
  // Longer arrays are read over their first 500 classes.
  std::vector<std::int32_t> longer(600, 1);
  // Over all 600 classes the answer would be 550.
  EXPECT_EQ(histogram_class_of_count(longer, 550), 500);
}

// ---- numpy -----------------------------------------------------------------------

constexpr const char* kNumpy = R"PY(
import sys
import numpy as np
values = np.fromfile(sys.argv[1], dtype="<f8")
mask = np.fromfile(sys.argv[2], dtype=np.uint8) & 1 == 1
v = values[mask]
finite = v[np.isfinite(v)]
mean = v.mean()
d = v - mean
print(repr(mean), repr((d**2).mean()), repr((d**3).mean()), repr((d**4).mean()))
print(repr(finite.max()), repr(finite.min()))
counts, edges = np.histogram(finite, bins=int(sys.argv[3]), range=(finite.min(), finite.max()))
print(" ".join(str(c) for c in counts))
)PY";

// Each round writes the sample as raw bytes, lets numpy work out the same quantities, and
// compares. The generator is seeded with a constant, so a failure can be repeated.
TEST(Sample, MomentsAndHistogramsAgainstNumpy) {
  test::TempDir dir;
  test::write_file(dir / "oracle.py", kNumpy);
  std::mt19937_64 random(20240611);
  for (const auto& [n, classes, with_odd] :
       {std::tuple{1000, 500, false}, std::tuple{100000, 500, true}, std::tuple{5000, 37, true}}) {
    std::lognormal_distribution<double> law(1.0, 0.8);
    std::vector<double> values(static_cast<std::size_t>(n));
    std::vector<std::uint8_t> mask(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      // The log-normal law is skewed, which keeps the third moment well away from 0 and its
      // relative tolerance meaningful; the shift by 2 gives values of both signs.
      values[i] = law(random) - 2.0;
      mask[i] = (random() % 5 == 0) ? 0 : 0xFF;
    }
    SAMPLE s;
    s.initsample_1D(values, mask);
    s.compute_sample_moments();
    // The script reads little-endian 8-byte floats, so this dump of memory matches only on a
    // little-endian machine. No digits are lost, which lets the extremes be compared exactly.
    test::write_file(dir / "values.bin", {reinterpret_cast<const char*>(values.data()),
                                          values.size() * sizeof(double)});
    test::write_file(dir / "mask.bin", {reinterpret_cast<const char*>(mask.data()), mask.size()});
    const ProgramResult r = test::run_tool({test::python, dir / "oracle.py", dir / "values.bin",
                                            dir / "mask.bin", std::to_string(classes)},
                                           "python3-numpy");
    std::istringstream in(r.output);
    double mean, m2, m3, m4, high, low;
    in >> mean >> m2 >> m3 >> m4 >> high >> low;
    // The tolerances are relative and widen for the higher moments, where rounding in the
    // deviations is multiplied by the power.
    EXPECT_NEAR(s.mean, mean, 1e-13 * std::fabs(mean));
    EXPECT_NEAR(s.moment2, m2, 1e-12 * m2);
    EXPECT_NEAR(s.moment3, m3, 1e-11 * std::fabs(m3));
    EXPECT_NEAR(s.moment4, m4, 1e-11 * m4);
    EXPECT_EQ(s.maximum, high);
    EXPECT_EQ(s.minimum, low);
    s.compute_sample_histogram(classes);
    std::vector<std::int32_t> expected(static_cast<std::size_t>(classes));
    for (std::int32_t& c : expected) in >> c;
    EXPECT_EQ(s.histogram, expected) << n;

    if (with_odd) {
      // Non-finite values change neither the extremes nor the classes.
      values.insert(values.begin() + 3, {kNaN, kInf, -kInf});
      // The entries go in at the same position as the new values and are true, so the values are
      // rejected for being non-finite and not by the mask. The insertion can move the storage that
      // the sample's mask views, so the sample must be initialised again before use.
      mask.insert(mask.begin() + 3, {1, 0xFF, 1});
      s.initsample_1D(values, mask);
      s.compute_sample_histogram(classes);
      EXPECT_EQ(s.maximum, high);
      // numpy is not run again: its results for the data without the insertions must still hold.
      EXPECT_EQ(s.histogram, expected);
    }
  }
}

// ---- Figures -------------------------------------------------------------------------

class SampleFigureTest : public test::InWorkingFolder {};

TEST_F(SampleFigureTest, HistogramFiguresAreWrittenAndRunAsPersistentFigures) {
  test::StandInGnuplot gnuplot;
  // With the first name taken, the figure must go to gnuplot_2.plt and leave the existing file
  // alone.
  test::write_file(dir_ / "gnuplot_1.plt", "");
  SAMPLE s;
  const std::vector<double> values{0, 1, 1, 3, 4};
  s.initsample_1D(values);
  // Four classes of width 1 over 0 to 4 count 1, 2, 0 and 2 values, the 4 joining the last class.
  // Divided by 5 these are the heights 0.2, 0.4, 0 and 0.4, each written beside the lower bound of
  // its class.
  s.compute_sample_histogram(4);
  s.plot_histogram_sample();
  const std::string head =
      "reset\n"
      "set term wxt font \"Arial,10\" size 1024,768\n"
      "set style data linespoints\n"
      "set xlabel \"x\"\n"
      "set ylabel \"nb/nb tot\"\n"
      "plot \"-\" notitle\n";
  EXPECT_EQ(script("gnuplot_2.plt"), head +
                                         "   0.0000000000000000       0.20000000000000001     \n"
                                         "   1.0000000000000000       0.40000000000000002     \n"
                                         "   2.0000000000000000        0.0000000000000000     \n"
                                         "   3.0000000000000000       0.40000000000000002     \n"
                                         "e\n");
  EXPECT_THAT(gnuplot.arguments(), ElementsAre("-persist", "gnuplot_2.plt"));
  EXPECT_EQ(console_.transcript(),
            "\n This is gnuplot interactive mode!\n Type q and press enter to exit\n\n");

  // Without this, the record of the first run would satisfy the wait in arguments() before the
  // second run had written its own.
  gnuplot.forget();
  s.plot_cumulative_histogram_sample();
  // The heights are a running sum of the fractions: 0.2 + 0.4 in doubles gives
  // 0.60000000000000009, whereas 3 / 5 would print differently. Changing the order of summing and
  // dividing would therefore change this text.
  EXPECT_EQ(script("gnuplot_3.plt"), head +
                                         "   0.0000000000000000       0.20000000000000001     \n"
                                         "   1.0000000000000000       0.60000000000000009     \n"
                                         "   2.0000000000000000       0.60000000000000009     \n"
                                         "   3.0000000000000000        1.0000000000000000     \n"
                                         "e\n");
  EXPECT_THAT(gnuplot.arguments(), ElementsAre("-persist", "gnuplot_3.plt"));
}

}  // namespace
}  // namespace vorozo
