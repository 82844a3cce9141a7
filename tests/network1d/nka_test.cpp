// The Krylov accelerator: its consistency check, the first calls, the
// bound on the subspace, and the speed-up on a linear fixed-point
// iteration.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <random>
#include <vector>

#include "core/error.hpp"
#include "network1d/nka.hpp"

namespace vorozo {
namespace {

std::vector<double> random_vector(std::mt19937& rng, std::size_t n) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(n);
  for (double& x : v) x = u(rng);
  return v;
}

TEST(Nka, CheckHoldsOnlyForAConsistentAccelerator) {
  NKA fresh;
  EXPECT_FALSE(fresh.check_nka());
  EXPECT_EQ(fresh.vector_tolerance_nka(), 0.01);
  EXPECT_EQ(fresh.storage_size_nka(), 8);

  NKA a;
  a.init_nka(6, 3);
  EXPECT_TRUE(a.check_nka());
  EXPECT_EQ(a.vector_length_nka(), 6);
  EXPECT_EQ(a.max_vectors_nka(), 3);
  EXPECT_EQ(a.number_of_vectors_nka(), 0);
  std::mt19937 rng(7);
  for (int k = 0; k < 6; ++k) {
    std::vector<double> f = random_vector(rng, 6);
    a.accelerated_correction_nka(f);
    ASSERT_TRUE(a.check_nka()) << "call " << k;
  }
  // Each damage alone is found.
  struct Damage {
    const char* what;
    void (*apply)(NKA&);
  };
  const Damage damages[] = {
      {"tolerance 0", [](NKA& n) { n.vector_tolerance = 0.0; }},
      {"a link outside the slots", [](NKA& n) { n.next_slot[1] = 9; }},
      {"first outside the slots", [](NKA& n) { n.first = 5; }},
      {"last not the list's end", [](NKA& n) { n.last = n.first; }},
      {"prev of first not 0",
       [](NKA& n) { n.previous_slot[static_cast<std::size_t>(n.first)] = 2; }},
      {"a slot in neither list",
       [](NKA& n) {
         n.last = n.previous_slot[static_cast<std::size_t>(n.last)];
         n.next_slot[static_cast<std::size_t>(n.last)] = 0;
       }},
      {"vectors of another shape", [](NKA& n) { n.correction_vectors.resize(5); }},
      {"released storage", [](NKA& n) { n.delete_nka(); }},
  };
  for (const Damage& d : damages) {
    NKA copy = a;
    d.apply(copy);
    EXPECT_FALSE(copy.check_nka()) << d.what;
  }
  a.relax_nka();
  EXPECT_TRUE(a.check_nka());
  a.restart_nka();
  EXPECT_TRUE(a.check_nka());
  EXPECT_EQ(a.number_of_vectors_nka(), 0);
}

TEST(Nka, FirstCallsAndTheBoundOnTheSubspace) {
  std::mt19937 rng(11);
  NKA a;
  a.init_nka(30, 10);
  // The first correction comes back unchanged and waits as the pending pair.
  const std::vector<double> f0 = random_vector(rng, 30);
  std::vector<double> f = f0;
  a.accelerated_correction_nka(f);
  EXPECT_EQ(f, f0);
  EXPECT_TRUE(a.pending);
  EXPECT_FALSE(a.subspace);
  // The same correction again: no difference, the pair is dropped and f
  // comes back unchanged as the new pending pair.
  f = f0;
  a.accelerated_correction_nka(f);
  EXPECT_EQ(f, f0);
  EXPECT_FALSE(a.subspace);
  EXPECT_EQ(a.number_of_vectors_nka(), 0);
  EXPECT_TRUE(a.check_nka());

  // Independent corrections: min(k, m + 1) list entries, one of them pending.
  NKA b;
  b.init_nka(30, 10);
  for (std::int32_t k = 1; k <= 25; ++k) {
    std::vector<double> g = random_vector(rng, 30);
    b.accelerated_correction_nka(g);
    EXPECT_EQ(b.number_of_vectors_nka(), std::min(k, 11) - 1) << "call " << k;
    EXPECT_LE(b.number_of_vectors_nka(), 10);
    ASSERT_TRUE(b.check_nka());
  }
}

TEST(Nka, MisuseIsRefused) {
  NKA a;
  std::vector<double> f(4, 1.0);
  EXPECT_THROW(a.accelerated_correction_nka(f), ArgumentError);  // not initialised
  EXPECT_THROW(a.init_nka(4, 0), ArgumentError);
  EXPECT_THROW(a.init_nka(-1, 3), ArgumentError);
  a.init_nka(5, 3);
  EXPECT_THROW(a.accelerated_correction_nka(f), ArgumentError);  // 4 entries for 5
  EXPECT_TRUE(a.check_nka());
}

// x = M x + b with M symmetric of spectral radius 0.98: the plain iteration
// needs hundreds of steps, the accelerated one (a restarted GMRES in
// disguise) a few dozen.
TEST(Nka, LinearFixedPointNeedsFarFewerIterations) {
  constexpr std::size_t n = 40;
  std::mt19937 rng(3);
  // M = Q diag(lambda) Q^T with a random orthogonal Q (Gram-Schmidt).
  std::vector<std::vector<double>> q;
  while (q.size() < n) {
    std::vector<double> v = random_vector(rng, n);
    for (const auto& u : q) {
      double d = 0.0;
      for (std::size_t i = 0; i < n; ++i) d += v[i] * u[i];
      for (std::size_t i = 0; i < n; ++i) v[i] -= d * u[i];
    }
    double norm = 0.0;
    for (double x : v) norm += x * x;
    norm = std::sqrt(norm);
    for (double& x : v) x /= norm;
    q.push_back(v);
  }
  std::vector<double> lambda(n);
  for (std::size_t k = 0; k < n; ++k) lambda[k] = -0.98 + 1.96 * k / (n - 1);
  std::vector<double> m(n * n, 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) m[i * n + j] += lambda[k] * q[k][i] * q[k][j];
    }
  }
  const std::vector<double> b = random_vector(rng, n);
  const auto correction = [&](const std::vector<double>& x) {
    std::vector<double> f(n);
    for (std::size_t i = 0; i < n; ++i) {
      double s = b[i];
      for (std::size_t j = 0; j < n; ++j) s += m[i * n + j] * x[j];
      f[i] = s - x[i];
    }
    return f;
  };
  const auto norm = [](const std::vector<double>& v) {
    double s = 0.0;
    for (double x : v) s += x * x;
    return std::sqrt(s);
  };
  const auto iterations = [&](bool accelerate) {
    NKA a;
    a.init_nka(static_cast<std::int32_t>(n), 10);
    std::vector<double> x(n, 0.0);
    for (int k = 1; k <= 100000; ++k) {
      std::vector<double> f = correction(x);
      if (norm(f) < 1e-10) return k;
      if (accelerate) a.accelerated_correction_nka(f);
      for (std::size_t i = 0; i < n; ++i) x[i] += f[i];
    }
    return -1;
  };
  const int plain = iterations(false);
  const int accelerated = iterations(true);
  std::cout << "linear fixed point: plain " << plain << ", accelerated " << accelerated
            << " iterations\n";
  ASSERT_GT(plain, 0);
  ASSERT_GT(accelerated, 0);
  EXPECT_LT(accelerated * 5, plain);
}

}  // namespace
}  // namespace vorozo
