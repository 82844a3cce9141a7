// seeds: tests/data/network1d/model_from_2d_list*.txt
// The list of 2-D simulations of the model builder: at least two
// directories, each within its field, and the list written back (count,
// then each directory quoted) reads as the same list. Only the library's
// errors may leave.
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "network1d/model_from_2d_1d.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "list_simul2D.txt");
  fuzz::accept_errors([&] {
    const std::vector<std::string> first = read_simulation_2d_list(path);
    fuzz::check(first.size() >= 2, "fewer than two simulations accepted");
    std::string text = std::to_string(first.size()) + "\n";
    for (const std::string& name : first) {
      fuzz::check(name.size() <= 255, "a directory longer than its 255-character field");
      std::string q = "'";
      for (char c : name) {
        if (c == '\n' || c == '\r') return;  // a record break is not one value
        q += c;
        if (c == '\'') q += '\'';
      }
      text += q + "'\n";
    }
    const std::vector<std::string> again =
        read_simulation_2d_list(fuzz::file_with(text, "list_simul2D.txt"));
    fuzz::check(again == first, "the list written back reads otherwise");
  });
  return 0;
}
