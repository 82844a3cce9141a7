// seeds: tests/data/parameters/*.gtv fuzz/seeds/parameters_column_table_fuzz
// Column tables, their columns counted from the file or given by the first
// byte; what was read written and read back: the same shape, the values to
// the nine digits they are written with, and exactly from then on.
#include <cmath>

#include "fuzz_support.hpp"
#include "parameters/tabular_values.hpp"

namespace {

using namespace vorozo;

template <class Near>
bool same_table(const TABULAR_VALUES& a, const TABULAR_VALUES& b, Near near) {
  if (a.nb_rows != b.nb_rows || a.nb_columns != b.nb_columns) return false;
  for (std::int32_t i = 1; i <= a.nb_rows; ++i) {
    for (std::int32_t j = 1; j <= a.nb_columns; ++j) {
      if (!near(a.values(i, j), b.values(i, j))) return false;
    }
  }
  return true;
}

// Nine significant digits: half a unit of the ninth.
bool nine_digits(double a, double b) {
  if (a == b || (a != a && b != b)) return true;
  return std::fabs(a - b) <= 5.000001e-9 * std::fmax(std::fabs(a), std::fabs(b));
}

bool exact(double a, double b) {
  return a == b || (a != a && b != b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string path = fuzz::file_with(fuzz::bytes(data + 1, size - 1), "input.gtv");
  const int columns = data[0] < 128 ? -1 : data[0] % 8;
  fuzz::accept_errors([&] {
    fuzz::check_read_back_settled<TABULAR_VALUES>(
        path,
        [columns](const std::string& p, TABULAR_VALUES& t) {
          if (columns < 0) {
            t.load_tabular_values(p);
          } else {
            t.load_tabular_values(p, columns);
          }
        },
        [](const std::string& p, TABULAR_VALUES& t) { t.write_tabular_values(p); },
        [](const TABULAR_VALUES& a, const TABULAR_VALUES& b) {
          return same_table(a, b, nine_digits);
        },
        [](const TABULAR_VALUES& a, const TABULAR_VALUES& b) { return same_table(a, b, exact); },
        "a column table");
  });
  return 0;
}
