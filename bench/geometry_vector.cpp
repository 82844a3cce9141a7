// Walking a polyline's chain against the same points in a contiguous array:
// lengths, area and the sort by position, each with its array reference. A
// polyline built vertex by vertex keeps its points as arrays until a node is
// asked for; the Chain variant walks the nodes once they are made.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "geometry/vector_measures.hpp"

namespace {

using vorozo::SEGMENT_PTR;
using vorozo::VECTOR;

struct Points {
  std::vector<double> x, y;
};

// The fixed seed gives every benchmark of the same size the same points, so each one and its array
// reference work on equal data.
Points random_points(std::int64_t n) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> u(0.0, 1000.0);
  Points p;
  for (std::int64_t i = 0; i < n; ++i) {
    p.x.push_back(150000.0 + u(random));
    p.y.push_back(170000.0 + u(random));
  }
  return p;
}

// The points are added in order without repeating the first; closing the vector makes the ring,
// whose last side the array reference must add itself.
std::unique_ptr<VECTOR> ring_of(const Points& p) {
  auto v = std::make_unique<VECTOR>();
  for (std::size_t i = 0; i < p.x.size(); ++i) v->add_vertex_xyz_vector(p.x[i], p.y[i]);
  v->close_vector();
  return v;
}

void BM_BuildVector(benchmark::State& state) {
  const Points p = random_points(state.range(0));
  // The ring is a temporary that dies within the iteration, so the time covers freeing it as well
  // as building it.
  for (auto _ : state) benchmark::DoNotOptimize(ring_of(p));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LengthVector(benchmark::State& state) {
  auto v = ring_of(random_points(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(v->length_vector());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LengthVectorChain(benchmark::State& state) {
  auto v = ring_of(random_points(state.range(0)));
  // Asking for a node before the loop keeps the cost of making the chain out of the timing,
  // leaving only the walk.
  benchmark::DoNotOptimize(v->first());  // the chain made
  for (auto _ : state) benchmark::DoNotOptimize(v->length_vector());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LengthArrayReference(benchmark::State& state) {
  const Points p = random_points(state.range(0));
  const std::size_t n = p.x.size();
  for (auto _ : state) {
    double total = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      // The last point pairs with the first, as in the closed ring: with n = 1000, i = 999 gives j
      // = 0.
      const std::size_t j = i + 1 == n ? 0 : i + 1;
      total +=
          std::sqrt((p.x[j] - p.x[i]) * (p.x[j] - p.x[i]) + (p.y[j] - p.y[i]) * (p.y[j] - p.y[i]));
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_AreaVector(benchmark::State& state) {
  auto v = ring_of(random_points(state.range(0)));
  for (auto _ : state) {
    v->compute_area_vector();
    // The result is left in a field of the vector, so that field is what has to be kept alive
    // here.
    benchmark::DoNotOptimize(v->area);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SortByPosition(benchmark::State& state) {
  const Points p = random_points(state.range(0));
  auto v = std::make_unique<VECTOR>();
  for (std::size_t i = 0; i < p.x.size(); ++i) v->add_vertex_xyz_vector(p.x[i], p.y[i]);
  for (auto _ : state) {
    // Filling the keys and finding the ends fall in the paused stretch, so only the sort is timed.
    // The ends are fetched anew each round because a sort that reorders the chain changes which
    // nodes stand there.
    state.PauseTiming();
    v->set_positions_from_x_or_y_vector(2);  // unsorted keys again
    SEGMENT_PTR* first = v->first();
    SEGMENT_PTR* last = v->last();
    state.ResumeTiming();
    v->sort_part_by_position_vector(first, last);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Sorts indices and leaves the points in place; equal y values keep their index order.
void BM_StableSortArrayReference(benchmark::State& state) {
  const Points p = random_points(state.range(0));
  std::vector<std::size_t> order(p.y.size());
  for (auto _ : state) {
    // Without this refill, every round after the first would sort an order already sorted. It is
    // part of the measured time.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return p.y[a] < p.y[b]; });
    benchmark::DoNotOptimize(order.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Two sizes a hundredfold apart show whether the rate per vertex holds as the data grows.
BENCHMARK(BM_BuildVector)->Arg(1000)->Arg(100000);
BENCHMARK(BM_LengthVector)->Arg(1000)->Arg(100000);
BENCHMARK(BM_LengthVectorChain)->Arg(1000)->Arg(100000);
BENCHMARK(BM_LengthArrayReference)->Arg(1000)->Arg(100000);
BENCHMARK(BM_AreaVector)->Arg(1000)->Arg(100000);
BENCHMARK(BM_SortByPosition)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StableSortArrayReference)->Arg(1000)->Arg(100000);

}  // namespace
