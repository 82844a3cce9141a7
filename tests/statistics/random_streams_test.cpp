// Random draws checked by their laws: for each law, 10^6 values whose mean
// and variance lie within 5 standard errors of the law's, and whose
// Kolmogorov-Smirnov test against the law (scipy.stats.kstest) gives a
// p-value above 1e-3. The seeds are fixed, so the outcome is too.
#include "statistics/random_streams.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/error.hpp"
#include "statistics/sample.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// Each line of the list file: a law, its arguments, the file of its draws.
// Prints one p-value a line.
constexpr const char* kKsTest = R"PY(
import sys
import numpy as np
from scipy import stats
for line in open(sys.argv[1]):
    law, *args, path = line.split()
    data = np.fromfile(path, dtype="<f8")
    print(stats.kstest(data, law, args=tuple(float(a) for a in args)).pvalue)
)PY";

struct Law {
  const char* name;
  // scipy's name and arguments (shape parameters, loc, scale).
  const char* scipy;  // "" for no distribution test
  std::vector<double> scipy_args;
  double mean, variance, fourth_central;
  std::function<void(SAMPLE&, std::int32_t)> draw;
};

std::vector<Law> laws() {
  std::vector<Law> result;
  {
    const double m = 3, s = 2;
    result.push_back(
        {"normal", "norm", {m, s}, m, s * s, 3 * s * s * s * s, [=](SAMPLE& x, std::int32_t n) {
           x.draw_gaussian_sample(m, s, n);
         }});
  }
  for (const auto& [k, theta, shift] : {std::tuple{0.5, 2.0, 1.0}, std::tuple{4.5, 0.5, -1.0}}) {
    const double var = k * theta * theta;
    result.push_back({"gamma",
                      "gamma",
                      {k, shift, theta},
                      shift + k * theta,
                      var,
                      (3 + 6 / k) * var * var,
                      [=](SAMPLE& x, std::int32_t n) { x.draw_gamma_sample(k, theta, shift, n); }});
  }
  for (const auto& [p, q, shift, scale] :
       {std::tuple{0.3, 0.2, 0.0, 1.0}, std::tuple{2.0, 5.0, 1.0, 3.0},
        std::tuple{0.02, 0.5, 0.0, 1.0}, std::tuple{0.02, 0.03, 0.0, 1.0}}) {
    const double s = p + q;
    const double var = p * q / (s * s * (s + 1));
    const double excess =
        6 * ((p - q) * (p - q) * (s + 1) - p * q * (s + 2)) / (p * q * (s + 2) * (s + 3));
    // With q = 0.03 a third of the values lie within 1e-16 of 1 and round
    // to it: a distribution test would see that rounding, so only the
    // moments are checked there. Both gammas of such a pair underflow.
    result.push_back(
        {"beta",
         q < 0.05 ? "" : "beta",
         {p, q, shift, scale},
         shift + scale * p / s,
         scale * scale * var,
         (3 + excess) * std::pow(scale * scale * var, 2),
         [=](SAMPLE& x, std::int32_t n) { x.draw_beta_sample(p, q, shift, scale, n); }});
  }
  return result;
}

TEST(RandomDraws, MomentsAndDistributionsFollowTheirLaws) {
  test::TempDir dir;
  test::write_file(dir / "ks.py", kKsTest);
  constexpr std::int32_t n = 1000000;
  std::string list;
  std::vector<std::string> tested;
  for (const Law& law : laws()) {
    std::ostringstream label;
    label << law.name;
    for (const double a : law.scipy_args) label << " " << a;
    SCOPED_TRACE(label.str());
    SAMPLE sample;
    law.draw(sample, n);
    ASSERT_EQ(sample.n_values, n);
    sample.compute_sample_moments();
    const double se_mean = std::sqrt(law.variance / n);
    const double se_variance = std::sqrt((law.fourth_central - law.variance * law.variance) / n);
    EXPECT_NEAR(sample.mean, law.mean, 5 * se_mean);
    EXPECT_NEAR(sample.moment2, law.variance, 5 * se_variance);
    for (const double v : sample.data) ASSERT_TRUE(std::isfinite(v)) << v;

    std::cout << label.str() << ": mean " << sample.mean << " variance " << sample.moment2 << "\n";
    if (*law.scipy == '\0') continue;
    const std::string file = dir / ("draws" + std::to_string(tested.size()) + ".bin");
    test::write_file(file, std::string_view(reinterpret_cast<const char*>(sample.data.data()),
                                            sample.data.size() * sizeof(double)));
    std::ostringstream entry;
    entry.precision(17);
    entry << law.scipy;
    for (const double a : law.scipy_args) entry << " " << a;
    entry << " " << file << "\n";
    list += entry.str();
    tested.push_back(label.str());
  }
  test::write_file(dir / "list.txt", list);
  const ProgramResult r =
      test::run_tool({test::python, dir / "ks.py", dir / "list.txt"}, "python3-scipy");
  std::istringstream in(r.output);
  for (const std::string& label : tested) {
    double p_value = -1;
    in >> p_value;
    std::cout << label << ": KS p-value " << p_value << "\n";
    EXPECT_GT(p_value, 1e-3) << label << "\n" << r.output;
  }
}

TEST(RandomDraws, SeedsAndArguments) {
  // A seed that is 0 modulo 2^31 - 1 starts as 1 would; the generator then
  // stays within 1 .. 2^31 - 2.
  RandomStream zero(0), modulus(RandomStream::kModulus), one(1);
  const std::uint32_t first = one.next();
  EXPECT_EQ(zero.next(), first);
  EXPECT_EQ(modulus.next(), first);
  EXPECT_EQ(first, RandomStream::kMultiplier);
  for (int i = 0; i < 100000; ++i) {
    const std::uint32_t v = one.next();
    ASSERT_GE(v, 1u);
    ASSERT_LT(v, RandomStream::kModulus);
  }
  // Each new stream takes the next seed of the process-wide sequence.
  std::set<std::uint32_t> seeds;
  for (int i = 0; i < 1000; ++i) seeds.insert(next_stream_seed());
  EXPECT_EQ(seeds.size(), 1000u);

  SAMPLE sample;
  EXPECT_THROW(sample.draw_gaussian_sample(0, -1, 10), ArgumentError);
  EXPECT_THROW(sample.draw_gamma_sample(0, 1, 0, 10), ArgumentError);
  EXPECT_THROW(sample.draw_gamma_sample(1, std::nan(""), 0, 10), ArgumentError);
  EXPECT_THROW(sample.draw_beta_sample(1, 0, 0, 1, 10), ArgumentError);
  EXPECT_THROW(sample.draw_beta_sample(1, 1, 0, 1, -1), ArgumentError);
  sample.draw_gaussian_sample(5, 0, 3);
  EXPECT_EQ(sample.n_values, 3);
  EXPECT_EQ(sample.maximum, 5.0);
  EXPECT_EQ(sample.minimum, 5.0);
}

}  // namespace
}  // namespace vorozo
