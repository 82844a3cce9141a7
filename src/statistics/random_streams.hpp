// Random streams: one basic generator and the laws drawn from it.
//
// The basic stream is the 31-bit multiplicative congruential generator
// x <- 1132489760 x mod (2^31 - 1), its uniform values x / (2^31 - 1) in
// (0, 1). Each stream is seeded from one thread-safe process-wide sequence
// with a fixed start, so a program's draws repeat from run to run. Normal
// values come from the normal quantile (inverse distribution function),
// gamma values from Marsaglia and Tsang's method (with the u^(1/a) boost
// below a shape of 1), beta values from two gammas, drawn in log space when
// a parameter is below 1, where both gammas could underflow to 0.
#pragma once

#include <cstdint>
#include <span>

namespace vorozo {

// The next seed of the process-wide sequence.
std::uint32_t next_stream_seed();

class RandomStream {
 public:
  // Seeded from next_stream_seed().
  RandomStream();
  // A seed that is 0 modulo 2^31 - 1 is replaced by 1 (the stream would
  // stay at 0).
  explicit RandomStream(std::uint64_t seed);

  // The next value of the basic generator, in 1 .. 2^31 - 2.
  std::uint32_t next() noexcept {
    state_ = static_cast<std::uint32_t>((state_ * kMultiplier) % kModulus);
    return static_cast<std::uint32_t>(state_);
  }
  // Uniform in (0, 1).
  double uniform() noexcept { return static_cast<double>(next()) / static_cast<double>(kModulus); }
  double standard_normal();
  // Gamma of the shape (> 0) with scale 1.
  double standard_gamma(double shape);
  // ln of a standard gamma value, finite also where the value underflows.
  double log_standard_gamma(double shape);
  // Beta of p, q (> 0) on (0, 1).
  double standard_beta(double p, double q);

  // The whole span: mean + sigma z; displacement + scale g;
  // displacement + scale b. ArgumentError for sigma < 0, a shape, p, q or
  // scale not > 0.
  void fill_normal(std::span<double> out, double mean, double sigma);
  void fill_gamma(std::span<double> out, double shape, double displacement, double scale);
  void fill_beta(std::span<double> out, double p, double q, double displacement, double scale);

  static constexpr std::uint64_t kModulus = 2147483647;  // 2^31 - 1
  static constexpr std::uint64_t kMultiplier = 1132489760;

 private:
  std::uint64_t state_ = 1;
};

}  // namespace vorozo
