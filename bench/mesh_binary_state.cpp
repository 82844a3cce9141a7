// The 2-D finite-volume mesh's binary state of 10^6 nodes (four unknowns,
// two auxiliary values) and 2 x 10^6 borders (four unknowns, a coefficient,
// three fluxes), next to a plain write of as many bytes in 1 MiB pieces.
// Both go to /dev/null, so the figure is the writer's, not the disk's. The
// lists repeat a pool of distinct objects: the writer's cost does not depend
// on how many objects stand behind the list entries.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/binary_file.hpp"
#include "mesh/borders.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/nodes.hpp"
// The stand-in of the 2-D model, shared with the tests.
#include "mesh/support/mesh_support.hpp"

namespace {

using namespace vorozo;

constexpr std::int32_t kNodes = 1'000'000;
constexpr std::int32_t kBorders = 2'000'000;
constexpr std::size_t kPool = 4096;

struct StateMesh {
  test::TestMesh2DFV mesh;
  std::vector<std::unique_ptr<NODE_2D_FV>> nodes;
  std::vector<std::unique_ptr<BORDER_FV_2D>> borders;
  std::vector<double> values = std::vector<double>(8, 0.5);

  StateMesh() {
    mesh.rk_coefficients = {1.0, 0.5};
    for (std::size_t k = 0; k < kPool; ++k) {
      auto& n = nodes.emplace_back(std::make_unique<NODE_2D_FV>());
      n->index_i = static_cast<std::int32_t>(k);
      const UNKNOWNS_NODE u{1.0, 2.0, 3.0};
      test::set_unknowns(*n, {u, u, u, u});
      test::set_values(*n, FV_NODE_STORE::kAuxiliary, {0.25, 0.75});
      auto& b = borders.emplace_back(std::make_unique<BORDER_FV_2D>());
      b->set_left_node(n.get());
      b->set_right_node(n.get());
      const UNKNOWNS_BORDER side{&values[0], &values[1], 2.0};
      test::set_unknowns(*b, {side, side, side, side});
      test::set_values(*b, FV_BORDER_STORE::kCoefficients, {0.1});
      test::set_values(*b, FV_BORDER_STORE::kFluxes, {1.0, 2.0, 3.0});
    }
    for (std::int32_t k = 0; k < kNodes; ++k) {
      mesh.computed_nodes.elements.push_back(nodes[static_cast<std::size_t>(k) % kPool].get());
    }
    mesh.computed_nodes.count = kNodes;
    for (std::int32_t k = 0; k < kBorders; ++k) {
      mesh.counted_borders.elements.push_back(borders[static_cast<std::size_t>(k) % kPool].get());
    }
    mesh.counted_borders.count = kBorders;
  }
};

StateMesh& state_mesh() {
  static StateMesh m;
  return m;
}

std::uint64_t state_bytes() {
  BinaryFile file("/dev/null", BinaryFile::Mode::create);
  state_mesh().mesh.write_binary_state_mesh_2d_fv(file);
  const std::uint64_t n = file.position();
  file.close();
  return n;
}

void BM_PlainWrite(benchmark::State& state) {
  const std::uint64_t total = state_bytes();
  const std::vector<char> piece(std::size_t{1} << 20, 'x');
  for (auto _ : state) {
    BinaryFile file("/dev/null", BinaryFile::Mode::create);
    for (std::uint64_t done = 0; done < total; done += piece.size()) {
      file.write_bytes(piece.data(), std::min<std::uint64_t>(piece.size(), total - done));
    }
    file.close();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}

void BM_WriteBinaryState(benchmark::State& state) {
  const std::uint64_t total = state_bytes();
  for (auto _ : state) {
    BinaryFile file("/dev/null", BinaryFile::Mode::create);
    state_mesh().mesh.write_binary_state_mesh_2d_fv(file);
    file.close();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}

}  // namespace

BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBinaryState)->Unit(benchmark::kMillisecond);
