// seeds: tests/data/network1d/river.gtv tests/data/network1d/river_directories.gtv
// Lists of generic tables: only the library's errors may leave, and what is
// read is written and read back the same. The names are those of three
// small tables beside the list, also written "./a.tab"; an input that could
// name any other place (a "\", "..", or a "/" not after a ".") is skipped,
// so that no file outside the folder is opened.
#include <fstream>

#include "fuzz_support.hpp"
#include "network1d/mesh_1d_fv.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  const std::string_view input = fuzz::bytes(data, size);
  if (input.find_first_of('\\') != std::string_view::npos) return 0;
  if (input.find("..") != std::string_view::npos) return 0;
  for (std::size_t k = input.find('/'); k != std::string_view::npos; k = input.find('/', k + 1)) {
    if (k == 0 || input[k - 1] != '.') return 0;
  }
  fuzz::file_with("3\n0 0 1\n1 2 4\n2 5 7\n", "a.tab");
  fuzz::file_with("2\n0 0 1 1\n1 1 3 1\n", "b.tab");
  fuzz::file_with("1\n0.5 1.5 2.5\n", "c.tab");
  const std::string path = fuzz::file_with(input, "river.gtv");
  const std::string directory = fuzz::folder().path() + "/";
  fuzz::accept_errors([&] {
    fuzz::check_write_read<std::vector<TABULAR_VALUES>>(
        path,
        [&](const std::string& from, std::vector<TABULAR_VALUES>& tables) {
          tables = read_generic_tables_file(from, directory);
        },
        [](const std::string& to, const std::vector<TABULAR_VALUES>& tables) {
          write_generic_tables_file(to, tables);
        },
        "list of generic tables", ".gtv");
  });
  return 0;
}
