// seeds: tests/data/core/*.ppm
// Picture headers, from bytes and from a file.
#include "core/codes.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  const std::string_view bytes = fuzz::bytes(data, size);
  fuzz::accept_errors([&] {
    const PpmHeader header = parse_ppm_header(bytes);
    fuzz::check(header.length >= 0 && static_cast<std::size_t>(header.length) <= bytes.size(),
                "header longer than its bytes");
    fuzz::check(header.complete == (header.length > 0), "length of an incomplete header");
  });
  const std::string path = fuzz::file_with(bytes, "picture.ppm");
  fuzz::accept_errors([&] { (void)read_ppm_header(path); });
  return 0;
}
