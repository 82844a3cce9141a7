// The costly members of the FUNC periphery at derivative order 2:
// product_func on 10, 30 and 100 elements, whose division-free formula
// grows with the cube of the length (each tenfold length about a thousand
// times the time), and matmul of 50 x 50 FUNC matrices, with the real8
// member (a double matrix by a FUNC matrix) as its reference in the same
// run: 241 real products against 66.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "optimisation/auto_deriv.hpp"

namespace {

using vorozo::FUNC;

std::vector<FUNC> funcs(std::int64_t n) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> u(0.5, 1.5);
  std::vector<FUNC> v(static_cast<std::size_t>(n));
  for (FUNC& f : v) {
    f = FUNC(u(random));
    for (double& d : f.d) d = u(random);
    for (double& h : f.h) h = u(random);
  }
  return v;
}

void BM_ProductFunc(benchmark::State& state) {
  const std::vector<FUNC> v = funcs(state.range(0));
  vorozo::set_derivative_order(2);
  for (auto _ : state) {
    FUNC p = vorozo::product_func(v);
    benchmark::DoNotOptimize(p);
  }
  vorozo::set_derivative_order(0);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ProductFunc)->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMicrosecond)->Complexity();

constexpr std::int64_t kSide = 50;

void BM_MatmulFuncFunc(benchmark::State& state) {
  const std::vector<FUNC> a = funcs(kSide * kSide), b = funcs(kSide * kSide);
  vorozo::set_derivative_order(2);
  for (auto _ : state) {
    vorozo::FuncMatrix c = vorozo::matmul_func_func(vorozo::StridedMatrix<FUNC>(a, kSide, kSide),
                                                    vorozo::StridedMatrix<FUNC>(b, kSide, kSide));
    benchmark::DoNotOptimize(c.values.data());
  }
  vorozo::set_derivative_order(0);
}
BENCHMARK(BM_MatmulFuncFunc)->Unit(benchmark::kMillisecond);

void BM_MatmulReal8FuncReference(benchmark::State& state) {
  const std::vector<FUNC> b = funcs(kSide * kSide);
  std::vector<double> a(kSide * kSide);
  for (std::size_t k = 0; k < a.size(); ++k) a[k] = b[(k * 7) % a.size()].value;
  vorozo::set_derivative_order(2);
  for (auto _ : state) {
    vorozo::FuncMatrix c = vorozo::matmul_real8_func(vorozo::StridedMatrix<double>(a, kSide, kSide),
                                                     vorozo::StridedMatrix<FUNC>(b, kSide, kSide));
    benchmark::DoNotOptimize(c.values.data());
  }
  vorozo::set_derivative_order(0);
}
BENCHMARK(BM_MatmulReal8FuncReference)->Unit(benchmark::kMillisecond);

}  // namespace
