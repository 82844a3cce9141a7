// seeds: tests/data/core/ring_*.txt fuzz/seeds/core_ring_fuzz
// Ring files: the first byte is the ring's size, the rest the file; records
// are read on past the ring's size until the file refuses.
#include "core/stack.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  if (size == 0) return 0;
  const std::string path = fuzz::file_with(fuzz::bytes(data + 1, size - 1), "ring.txt");
  fuzz::accept_errors([&] {
    STACK ring;
    ring.init_stack_from_file(path, data[0] % 16);
    for (int i = 0; i < 64; ++i) ring.read_record_stack();
  });
  return 0;
}
