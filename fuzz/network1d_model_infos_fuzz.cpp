// seeds: tests/data/network1d/model_from_2d_infos*.txt
// The information file of the model builder: what is accepted has a
// positive finite section length and at least one band a section, and the
// four values written back one a record read as the same values. Only the
// library's errors may leave.
#include <cmath>
#include <cstring>
#include <string>

#include "core/fortran_format.hpp"
#include "fuzz_support.hpp"
#include "network1d/model_from_2d_1d.hpp"

namespace {

bool same(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "infos.txt");
  fuzz::accept_errors([&] {
    const ModelFrom2dInfos first = read_model_from_2d_infos(path);
    fuzz::check(first.section_length > 0.0 && std::isfinite(first.section_length),
                "a section length accepted that is not a positive length");
    fuzz::check(first.bands_per_section >= 1, "fewer than one band a section accepted");
    const std::string text =
        ftn::list_record(first.section_length) + "\n" + ftn::list_record(first.bands_per_section) +
        "\n" + ftn::list_record(first.value_3) + "\n" + ftn::list_record(first.value_4) + "\n";
    const ModelFrom2dInfos again = read_model_from_2d_infos(fuzz::file_with(text, "infos.txt"));
    fuzz::check(same(again.section_length, first.section_length) &&
                    again.bands_per_section == first.bands_per_section &&
                    same(again.value_3, first.value_3) && same(again.value_4, first.value_4),
                "the values written back read otherwise");
  });
  return 0;
}
