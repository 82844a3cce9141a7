/*
 * Draws normal, gamma and beta values from one congruential stream whose only state is the integer
 * that next() steps. A normal value uses one step; a gamma value is built by rejection from normal
 * and uniform draws, and a beta value from two gammas. The fill methods check the parameters once
 * and then draw element by element, so the single-value methods rely on their callers for valid
 * ones.
 */
#include "statistics/random_streams.hpp"

#include <atomic>
#include <cmath>
#include <string>

#include "core/error.hpp"
#include "statistics/cumulative_distributions.hpp"

namespace vorozo {

std::uint32_t next_stream_seed() {
  // A fixed start, stepped by the golden-ratio increment and mixed
  // (splitmix64), so that neighbouring seeds give unrelated streams.
  static std::atomic<std::uint64_t> counter{0};
  // fetch_add returns the old counter, so the increment is added again. The first call thus mixes
  // the increment itself; a 0 would stay 0 through all the mixing steps.
  std::uint64_t z =
      counter.fetch_add(0x9E3779B97F4A7C15ull, std::memory_order_relaxed) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<std::uint32_t>(z ^ (z >> 31));
}

RandomStream::RandomStream() : RandomStream(next_stream_seed()) {}

// The reduced state and the multiplier are both below 2^31, so their product in next() fits in 64
// bits.
RandomStream::RandomStream(std::uint64_t seed) : state_(seed % kModulus) {
  if (state_ == 0) state_ = 1;
}

double RandomStream::standard_normal() {
  const std::uint32_t x = next();
  // P and Q exactly from the integer, so neither tail loses digits.
  const double p = static_cast<double>(x) / static_cast<double>(kModulus);
  const double q = static_cast<double>(kModulus - x) / static_cast<double>(kModulus);
  return inverse_normal(p, q);
}

double RandomStream::standard_gamma(double shape) {
  // The recursion is one level deep: a shape of 0.5 draws with 1.5 and multiplies by U^2.
  if (shape < 1.0) {
    // G(a) = G(a + 1) U^(1/a).
    return standard_gamma(shape + 1.0) * std::pow(uniform(), 1.0 / shape);
  }
  const double d = shape - 1.0 / 3.0;
  const double c = 1.0 / std::sqrt(9.0 * d);
  for (;;) {
    const double z = standard_normal();
    double v = 1.0 + c * z;
    // A v that is not positive has no logarithm for the test below, so the pair is drawn again.
    if (v <= 0.0) continue;
    v = v * v * v;
    const double u = uniform();
    const double z2 = z * z;
    // Quick acceptance that spares the two logarithms of the exact test for most draws.
    if (u < 1.0 - 0.0331 * z2 * z2) return d * v;
    if (std::log(u) < 0.5 * z2 + d * (1.0 - v + std::log(v))) return d * v;
  }
}

double RandomStream::log_standard_gamma(double shape) {
  if (shape < 1.0) return std::log(standard_gamma(shape + 1.0)) + std::log(uniform()) / shape;
  return std::log(standard_gamma(shape));
}

double RandomStream::standard_beta(double p, double q) {
  if (p >= 1.0 && q >= 1.0) {
    const double g1 = standard_gamma(p);
    const double g2 = standard_gamma(q);
    return g1 / (g1 + g2);
  }
  // 1 / (1 + G2/G1) from the logarithms: no 0/0.
  const double d = log_standard_gamma(p) - log_standard_gamma(q);
  // The branch keeps the argument of exp at or below 0: for d = 800, exp(d) would overflow and
  // give infinity over infinity.
  return d >= 0.0 ? 1.0 / (1.0 + std::exp(-d)) : std::exp(d) / (1.0 + std::exp(d));
}

namespace {

void require_positive(double value, const char* name) {
  // The negated comparison also rejects NaN.
  if (!(value > 0.0)) {
    throw ArgumentError(std::string("random draw: ") + name + " must be positive, not " +
                        std::to_string(value));
  }
}

}  // namespace

void RandomStream::fill_normal(std::span<double> out, double mean, double sigma) {
  if (!(sigma >= 0.0)) {
    throw ArgumentError("random draw: sigma must not be negative, not " + std::to_string(sigma));
  }
  for (double& v : out) v = mean + sigma * standard_normal();
}

void RandomStream::fill_gamma(std::span<double> out, double shape, double displacement,
                              double scale) {
  require_positive(shape, "the shape");
  require_positive(scale, "the scale");
  for (double& v : out) v = displacement + scale * standard_gamma(shape);
}

void RandomStream::fill_beta(std::span<double> out, double p, double q, double displacement,
                             double scale) {
  require_positive(p, "p");
  require_positive(q, "q");
  require_positive(scale, "the scale");
  for (double& v : out) v = displacement + scale * standard_beta(p, q);
}

}  // namespace vorozo
