// seeds: tests/data/core/*.ppm fuzz/seeds/core_ppm_header_fuzz/*
// Picture headers, from bytes and from a file.
#include "core/codes.hpp"
#include "fuzz_support.hpp"

// Parses the input as a picture header twice, first from memory and then from a file holding the
// same bytes. The checks bear on the first parse: its length must fit the input, and a complete
// header must parse alike when cut off right after itself.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  const std::string_view bytes = fuzz::bytes(data, size);
  fuzz::accept_errors([&] {
    const PpmHeader header = parse_ppm_header(bytes);
    fuzz::check(header.length >= 0 && static_cast<std::size_t>(header.length) <= bytes.size(),
                "header longer than its bytes");
    // Zero is the only length an incomplete header may have, and a complete one must have used at
    // least one byte.
    fuzz::check(header.complete == (header.length > 0), "length of an incomplete header");
    if (header.complete) {
      // The header's own bytes, without the pixels, read the same.
      const PpmHeader again = parse_ppm_header(bytes.substr(0, header.length));
      fuzz::check(again.complete && again.length == header.length && again.magic == header.magic &&
                      again.width == header.width && again.height == header.height &&
                      again.max_value == header.max_value && again.columns == header.columns &&
                      again.rows == header.rows && again.max_sample == header.max_sample,
                  "the header alone reads differently");
    }
  });
  const std::string path = fuzz::file_with(bytes, "picture.ppm");
  // The result is dropped: this call only shows which exceptions leave the file reader.
  fuzz::accept_errors([&] { (void)read_ppm_header(path); });
  return 0;
}
