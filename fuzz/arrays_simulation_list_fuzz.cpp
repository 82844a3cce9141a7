// seeds: tests/data/arrays/simulation_list/*.txt fuzz/seeds/arrays_simulation_list_fuzz
// The list of simulations of the value extraction: a count, then one name a
// line. Only the list is read; the simulations it names are not opened.
#include "arrays/extracted_values.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "ListOfSim.txt");
  fuzz::accept_errors([&] {
    for (const std::string& name : read_simulation_list(path)) {
      fuzz::check(!name.empty(), "a simulation without a name was listed");
    }
  });
  return 0;
}
