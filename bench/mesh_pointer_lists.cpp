// 10^6 appends to a node list and to a border list of the 2-D mesh (first
// fill with the mesh's growth steps, then an emptying and a refill that
// reallocates nothing), next to std::vector::push_back of the same pointers
// into a vector kept between rounds. The counted node list also numbers
// each node, a write into every node: its second reference is push_back
// with that same write.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"

namespace {

constexpr int kEntries = 1000000;

// The objects, contiguous as a mesh would allocate them in bulk.
template <class T>
std::vector<T*>& objects() {
  static std::vector<T> all(kEntries);
  static std::vector<T*> pointers = [] {
    std::vector<T*> v;
    for (T& t : all) v.push_back(&t);
    return v;
  }();
  return pointers;
}

void BM_NodeListAppends(benchmark::State& state) {
  const auto& nodes = objects<vorozo::NODE_2D_FV>();
  vorozo::DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT list;
  vorozo::init_dynamic_list_of_nodes_2d_fv(list);
  for (auto& n : nodes) list.add_node_to_counted_list_2d_fv(n);
  for (auto _ : state) {
    vorozo::init_dynamic_list_of_nodes_2d_fv(list);
    for (auto& n : nodes) list.add_node_to_counted_list_2d_fv(n);
    benchmark::DoNotOptimize(list.elements.data());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_NodeListFirstFill(benchmark::State& state) {
  const auto& nodes = objects<vorozo::NODE_2D_FV>();
  for (auto _ : state) {
    vorozo::DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT list;
    vorozo::init_dynamic_list_of_nodes_2d_fv(list);
    for (auto& n : nodes) list.add_node_to_list_2d_fv(n);
    benchmark::DoNotOptimize(list.elements.data());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_BorderListAppends(benchmark::State& state) {
  const auto& borders = objects<vorozo::BORDER_FV_2D>();
  vorozo::DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT list;
  vorozo::init_dynamic_list_of_borders_2d_fv(list);
  for (auto& b : borders) list.add_border_to_list_2d_fv(b);
  for (auto _ : state) {
    vorozo::init_dynamic_list_of_borders_2d_fv(list);
    for (auto& b : borders) list.add_border_to_list_2d_fv(b);
    benchmark::DoNotOptimize(list.elements.data());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_VectorPushBackReference(benchmark::State& state) {
  const auto& nodes = objects<vorozo::NODE_2D_FV>();
  std::vector<vorozo::NODE_2D_FV*> list;
  for (auto _ : state) {
    list.clear();  // capacity kept, as the lists keep theirs
    for (auto& n : nodes) list.push_back(n);
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

}  // namespace

void BM_VectorPushBackAndNumberReference(benchmark::State& state) {
  const auto& nodes = objects<vorozo::NODE_2D_FV>();
  std::vector<vorozo::NODE_2D_FV*> list;
  for (auto _ : state) {
    list.clear();
    for (auto& n : nodes) {
      list.push_back(n);
      n->list_index = static_cast<std::int32_t>(list.size());
      n->counted = true;
    }
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

// A fresh vector each round: the first fill's reference.
void BM_VectorFirstFillReference(benchmark::State& state) {
  const auto& nodes = objects<vorozo::NODE_2D_FV>();
  for (auto _ : state) {
    std::vector<vorozo::NODE_2D_FV*> list;
    for (auto& n : nodes) list.push_back(n);
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

BENCHMARK(BM_VectorPushBackReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorPushBackAndNumberReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeListAppends)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorFirstFillReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeListFirstFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BorderListAppends)->Unit(benchmark::kMillisecond);
