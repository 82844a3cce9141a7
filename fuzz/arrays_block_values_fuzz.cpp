// seeds: tests/data/arrays/mnap/model.* fuzz/seeds/arrays_block_values_fuzz/*
// Block values of a multi-block real array read from one raw file. The
// first four bytes give the cell counts of two blocks (0 to 4 each way); the
// rest is the file. What was read is written and read back the same.
#include <cstring>
#include <string>

#include "arrays/array_kinds.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  if (size < 4) return 0;
  HEADER_QUOR_ARRAY h;
  h.nbblocks = 2;
  h.block_headers.resize(2);
  for (std::size_t b = 0; b < 2; ++b) {
    h.block_headers[b].nbx = data[2 * b] % 5;
    h.block_headers[b].nby = data[2 * b + 1] % 5;
    h.block_headers[b].dx = 1.0;
    h.block_headers[b].dy = 1.0;
  }
  fuzz::clear_folder();
  const std::string path = fuzz::file_with(fuzz::bytes(data + 4, size - 4), "field.top");
  fuzz::accept_errors([&] {
    QUOR_REAL_MB_2D field;
    field.init_real_mb_2d(h);
    field.filename = path;
    field.read_block_values_real_mb_2d();
    field.filename = fuzz::folder().file("copy.top");
    field.write_data_array();
    QUOR_REAL_MB_2D again;
    again.init_real_mb_2d(h);
    again.filename = field.filename;
    try {
      again.read_block_values_real_mb_2d();
    } catch (const Error& e) {
      fuzz::fail(std::string("block values written do not read back: ") + e.what());
    }
    for (std::int32_t b = 1; b <= 2; ++b) {
      const auto& x = field.block(b)->values;
      const auto& y = again.block(b)->values;
      fuzz::check(x.size() == y.size() &&
                      (x.size() == 0 || std::memcmp(x.data(), y.data(), x.size() * 4) == 0),
                  "block values read back differently");
    }
  });
  return 0;
}
