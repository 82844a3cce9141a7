// seeds: tests/data/model2d/boundary_conditions/* fuzz/seeds/model2d_boundary_conditions_fuzz
// The 2-D condition files ".cl" and ".clf" as records: only the library's
// errors may leave the readers, and the records read, written back as a
// file of the same layout, read back the same.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/fortran_format.hpp"
#include "core/text_file.hpp"
#include "fuzz_support.hpp"
#include "model2d/boundary_conditions_2d_fv.hpp"

namespace {

using namespace vorozo;

// Tries one input as two kinds of condition file, weak first and then strong. Each pass hands
// fuzz::check_read_back a reader, a writer and a comparison for its record type. The writers put
// the record count on the first line and one record on each line after it, and the comparisons go
// through both lists in step, so a changed order counts as a difference.
bool same_real(double a, double b) {
  // NaN is not equal to itself, so two NaNs are matched explicitly; 0.0 == -0.0 holds, so the sign
  // bits tell those two apart.
  return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

template <class Record>
std::string count_line(const std::vector<Record>& records) {
  return ftn::list_record(static_cast<std::int32_t>(records.size())) + "\n";
}

void write_weak(const std::string& path, const std::vector<WEAK_CONDITION_RECORD>& records) {
  std::string text = count_line(records);
  for (const WEAK_CONDITION_RECORD& r : records) {
    // The order of the fields is the file's layout; an empty list leaves the count line alone.
    text += ftn::list_record(r.i, r.j, r.orientation, r.kind, r.value) + "\n";
  }
  write_text_file(path, text);
}

void write_strong(const std::string& path, const std::vector<STRONG_CONDITION_RECORD>& records) {
  std::string text = count_line(records);
  for (const STRONG_CONDITION_RECORD& r : records) {
    // Unlike a weak record, this one has no orientation between j and kind.
    text += ftn::list_record(r.i, r.j, r.kind, r.value) + "\n";
  }
  write_text_file(path, text);
}

bool same_weak(const std::vector<WEAK_CONDITION_RECORD>& a,
               const std::vector<WEAK_CONDITION_RECORD>& b) {
  // The loop indexes b up to a's size, so unequal lengths must return first.
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k].i != b[k].i || a[k].j != b[k].j || a[k].orientation != b[k].orientation ||
        a[k].kind != b[k].kind || !same_real(a[k].value, b[k].value)) {
      return false;
    }
  }
  return true;
}

bool same_strong(const std::vector<STRONG_CONDITION_RECORD>& a,
                 const std::vector<STRONG_CONDITION_RECORD>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k].i != b[k].i || a[k].j != b[k].j || a[k].kind != b[k].kind ||
        !same_real(a[k].value, b[k].value)) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "sim.cl");
  fuzz::accept_errors([&] {
    fuzz::check_read_back<std::vector<WEAK_CONDITION_RECORD>>(
        path, [](const std::string& from, auto& r) { r = read_weak_condition_records(from); },
        write_weak, same_weak, "weak conditions", ".cl");
  });
  // A separate call, so an error accepted in the weak pass does not keep the strong reader from
  // the same file.
  fuzz::accept_errors([&] {
    fuzz::check_read_back<std::vector<STRONG_CONDITION_RECORD>>(
        path, [](const std::string& from, auto& r) { r = read_strong_condition_records(from); },
        write_strong, same_strong, "strong conditions", ".clf");
  });
  return 0;
}
