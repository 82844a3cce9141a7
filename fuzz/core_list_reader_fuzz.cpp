// seeds: tests/data/core/fortran_list_input.txt tests/data/core/packed_set_*.txt
// tests/data/parameters/*.gtv The list reader, statement by statement, with item types chosen by
// the input's first byte so every type meets every kind of value.
#include "core/fortran_format.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned pattern = data[0];
  vorozo::fuzz::accept_errors([&] {
    vorozo::ftn::ListReader reader(std::string(vorozo::fuzz::bytes(data + 1, size - 1)), "input");
    std::int32_t i = 0;
    std::int64_t l = 0;
    double d = 0;
    float f = 0;
    bool b = false;
    std::string s;
    for (unsigned statement = 0; statement < 4096; ++statement) {
      bool more = true;
      switch ((pattern + statement) % 7) {
        case 0:
          more = reader.read(i, d, s);
          break;
        case 1:
          more = reader.read(f, f, f);
          break;
        case 2:
          more = reader.read(l, b);
          break;
        case 3:
          more = reader.read(s);
          break;
        case 4:
          more = reader.read_line(s);
          break;
        case 5:
          more = reader.read(i, i, i, i);
          break;
        case 6:
          more = reader.read();
          break;
      }
      if (!more) break;
    }
  });
  return 0;
}
