// seeds: tests/data/core/fortran_list_input.txt tests/data/core/packed_set_*.txt tests/data/*/*.gtv fuzz/seeds/core_list_reader_fuzz
// The list reader, statement by statement, with item types chosen by the
// input's first byte so every type meets every kind of value; then the same
// statements through a reader that streams the file in small blocks, which
// must read what the whole text reads (a quoted text may span lines, and
// then a block's end: inputs with quotes are only read). Reals read as a
// span read what they read item by item.
#include <algorithm>
#include <span>

#include "core/fortran_format.hpp"
#include "fuzz_support.hpp"

namespace {

// What the statements read, and the error that ended them; reals by
// read_reals or item by item.
std::string transcript(vorozo::ftn::ListReader& reader, unsigned pattern, bool by_span = false) {
  double x[3] = {0, 0, 0};
  std::int32_t i = 0;
  std::int64_t l = 0;
  double d = 0;
  float f = 0;
  bool b = false;
  std::string s;
  std::string out;
  try {
    for (unsigned statement = 0; statement < 4096; ++statement) {
      bool more = true;
      switch ((pattern + statement) % 8) {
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
        case 7: {
          const std::size_t n = 1 + (pattern / 8 + statement) % 3;
          if (by_span) {
            more = reader.read_reals(std::span<double>(x, n));
          } else {
            more = n == 1   ? reader.read(x[0])
                   : n == 2 ? reader.read(x[0], x[1])
                            : reader.read(x[0], x[1], x[2]);
          }
          out += std::to_string(x[0]) + ' ' + std::to_string(x[1]) + ' ' + std::to_string(x[2]) +
                 " @" + std::to_string(reader.line_number()) + ' ';
          break;
        }
      }
      if (!more) break;
      out += std::to_string(i) + ' ' + std::to_string(l) + ' ' + std::to_string(d) + ' ' +
             std::to_string(f) + ' ' + std::to_string(b) + ' ' + s + '\n';
    }
  } catch (const vorozo::Error& e) {
    out += std::string("error: ") + e.what();
  } catch (const std::exception& e) {
    vorozo::fuzz::fail(std::string("a standard exception left the list reader: ") + e.what());
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  if (size == 0) return 0;
  const unsigned pattern = data[0];
  const std::string_view text = fuzz::bytes(data + 1, size - 1);
  const std::string path = fuzz::file_with(text, "list.txt");
  ftn::ListReader whole{std::string(text), path};
  const std::string expected = transcript(whole, pattern);
  ftn::ListReader by_span{std::string(text), path};
  fuzz::check(transcript(by_span, pattern, true) == expected,
              "reals read as a span read otherwise than item by item");
  fuzz::accept_errors([&] {
    ftn::ListReader streamed = ftn::ListReader::stream_from_file(path, 64);
    const std::string got = transcript(streamed, pattern);
    const bool quoted = std::ranges::any_of(text, [](char c) { return c == '"' || c == '\''; });
    fuzz::check(quoted || got == expected, "a streamed file reads otherwise than its whole text");
  });
  return 0;
}
