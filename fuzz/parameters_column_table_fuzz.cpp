// seeds: tests/data/parameters/*.gtv fuzz/seeds/parameters_column_table_fuzz
// Column tables, their columns counted from the file or given by the first
// byte; what was read written and read back the same.
#include "fuzz_support.hpp"
#include "parameters/tabular_values.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  if (size == 0) return 0;
  const std::string path = fuzz::file_with(fuzz::bytes(data + 1, size - 1), "input.gtv");
  const int columns = data[0] < 128 ? -1 : data[0] % 8;
  fuzz::accept_errors([&] {
    fuzz::check_write_read<TABULAR_VALUES>(
        path,
        [columns](const std::string& p, TABULAR_VALUES& t) {
          if (columns < 0) {
            t.load_tabular_values(p);
          } else {
            t.load_tabular_values(p, columns);
          }
        },
        [](const std::string& p, TABULAR_VALUES& t) { t.write_tabular_values(p); },
        "a column table");
  });
  return 0;
}
