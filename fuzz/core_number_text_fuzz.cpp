// seeds: tests/data/core/fortran_list_input.txt tests/data/parameters/*.param fuzz/seeds/core_number_text_fuzz/*
// Number texts: every reading either gives a value or ArgumentError, and a
// value written in the library's forms reads back to itself.
#include <cmath>

#include "core/number_text.hpp"
#include "fuzz_support.hpp"

namespace {

void check_double(double value) {
  if (!std::isfinite(value)) return;
  vorozo::fuzz::check(vorozo::text_to_double(vorozo::double_to_text(value)) == value,
                      "double_to_text does not read back");
}

void check_real(float value) {
  if (!std::isfinite(value)) return;
  vorozo::fuzz::check(vorozo::text_to_real(vorozo::real_to_text(value)) == value,
                      "real_to_text does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = vorozo::fuzz::bytes(data, size);
  vorozo::fuzz::accept_errors([&] { check_double(vorozo::text_to_double(text)); });
  vorozo::fuzz::accept_errors([&] { check_real(vorozo::text_to_real(text)); });
  vorozo::fuzz::accept_errors([&] {
    const std::int32_t value = vorozo::text_to_integer(text);
    vorozo::fuzz::check(vorozo::text_to_integer(vorozo::integer_to_text(value)) == value,
                        "integer_to_text does not read back");
  });
  return 0;
}
