// seeds: fuzz/seeds/results_set fuzz/seeds/results_set_fuzz
// 2-D results sets: the first byte says which of the set's files the rest of
// the input replaces (header, index, depths, discharges); the others are a
// small valid set. Every step's blocks are read with each read selector,
// through the blocks and straight into arrays.
#include <array>
#include <vector>

#include "fuzz_support.hpp"
#include "results/results_set.hpp"

namespace {

constexpr std::array<const char*, 5> extensions = {".HEAD", ".RCSR", ".RH", ".RUH", ".RVH"};
constexpr std::array<std::int32_t, 6> selectors = {1, 2, 3, 9, 12, 14};

const std::array<std::string, 5>& valid_set() {
  static const std::array<std::string, 5> files = [] {
    std::array<std::string, 5> f;
    for (std::size_t i = 0; i < f.size(); ++i) {
      f[i] = vorozo::read_binary_file(std::string(VOROZO_SOURCE_DIR) +
                                      "/tests/data/results/three_by_two" + extensions[i]);
    }
    return f;
  }();
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  if (size == 0) return 0;
  const std::size_t replaced = data[0] % extensions.size();
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    fuzz::file_with(i == replaced ? fuzz::bytes(data + 1, size - 1) : valid_set()[i],
                    std::string("set") + extensions[i]);
  }
  fuzz::accept_errors([&] {
    QUOR_RESULTS set;
    set.set_stem(fuzz::folder().file("set"));
    const std::int32_t steps = set.get_nb_steps_quor_results();
    for (std::int32_t n = 1; n <= std::min(steps, 3); ++n) {
      set.read_step_header_quor_results(n);
      for (std::int32_t k = 1; k <= std::min(set.nb_blocks, 3); ++k) {
        for (const std::int32_t selector : selectors) {
          fuzz::accept_errors([&] {
            set.read_selector = selector;
            QUOR_RESULT_BLOCK& block = set.block(k);
            block.read_sparse_index_quor_result_block();
            block.read_step_quor_result_block();
            block.read_step_fields_quor_result_block();
          });
          fuzz::accept_errors([&] {
            const HEADER_QUOR_ARRAY grid = set.block(k).get_header_quor_result_block();
            const std::int64_t cells = std::int64_t{std::max(grid.nbx, 0)} * std::max(grid.nby, 0);
            if (cells > (1 << 20)) return;
            std::vector<float> first(static_cast<std::size_t>(cells));
            std::vector<float> second(first.size());
            set.read_block_fields(k, selector, first, second);
          });
        }
      }
    }
  });
  return 0;
}
