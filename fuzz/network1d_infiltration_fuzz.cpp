// seeds: fuzz/seeds/network1d_infiltration_fuzz
// The infiltration files of a network's model directory: the zone list
// (".infil", up to the input's first NUL byte) and the segment index file
// (".inf", the rest), read by the network's set-up on a skeleton of two
// reaches. Only the library's errors may leave, and the zones read (series
// files, cells, weights) are written and read back the same. Inputs naming
// another folder ("/" or "\") are skipped: they would read whatever the
// machine holds.
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/console.hpp"
#include "core/text_file.hpp"
#include "fuzz_support.hpp"
#include "network1d/network_1d_fv_pw.hpp"

namespace {

using namespace vorozo;

constexpr const char* kSkeleton =
    "0.0 0.0\n1\nreaches\n2\n"
    "reach\n4\n0 0 3\n10 0 2.9\n20 0 2.8\n30 0 2.7\n"
    "0, 1, 0,#FALSE#,#FALSE#,#FALSE#,#FALSE#, 0,#FALSE#\n"
    "\"...\", 5, 0.0, 0.0,#FALSE#,#FALSE#,\"arial\", 10, 0,#FALSE#\n#TRUE#\n"
    "reach\n3\n0 100 3\n7 100 2.9\n14 100 2.8\n"
    "0, 1, 0,#FALSE#,#FALSE#,#FALSE#,#FALSE#, 0,#FALSE#\n"
    "\"...\", 5, 0.0, 0.0,#FALSE#,#FALSE#,\"arial\", 10, 0,#FALSE#\n#TRUE#\n";

// Every cell 1 m wide: a rectangular section needs its width.
constexpr const char* kWidths = "5\n1 1 1 1\n1 1 2 1\n1 1 3 1\n1 2 1 1\n1 2 2 1\n";

// The set-up echoes its warnings: at this many runs a second, nowhere.
class QuietConsole final : public Console {
 public:
  void write(std::string_view) override {}
  void flush() override {}
};

// What the set-up made of the files: per zone its series file, its cells
// (as cell numbers, 0 for an address that is no cell's source) and weights.
struct Zones {
  std::vector<std::string> names;
  std::vector<std::vector<std::int32_t>> cells;
  std::vector<std::vector<double>> weights;
  std::vector<double> sums;
  bool operator==(const Zones&) const = default;
};

// The skeleton place (vector, segment) of every cell number.
using Places = std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>>;

Zones read_zones(const std::string& stem, Places& places) {
  NETWORK_1D_FV_PW net;
  net.set_simul_names(fuzz::folder().path(), stem);
  net.model_kind = 1;
  net.init_simul();
  std::map<const double*, std::int32_t> numbers;
  for (std::size_t i = 0; i < net.nodes.size(); ++i) {
    const std::span<double> s = net.nodes[i]->source();
    if (!s.empty()) numbers[s.data()] = static_cast<std::int32_t>(i + 1);
  }
  places.clear();
  const ZONE& zone = *net.skeleton.zones(1);
  for (std::int32_t v = 1; v <= zone.vectors.count(); ++v) {
    std::int32_t s = 1;
    for (const SEGMENT_PTR* p = zone.vectors(v)->first(); p != nullptr; p = p->next, ++s) {
      places[p->alt_index] = {v, s};
    }
  }
  Zones out;
  for (const INFILTRATION_ZONE& z : net.infiltration_zones.zones) {
    out.names.push_back(z.file_name);
    std::vector<std::int32_t> cells;
    for (const double* c : z.cells) {
      const auto found = numbers.find(c);
      cells.push_back(found == numbers.end() ? 0 : found->second);
    }
    out.cells.push_back(std::move(cells));
    out.weights.push_back(z.weights);
    out.sums.push_back(z.weight_sum);
  }
  return out;
}

std::string quoted(const std::string& name) {
  std::string q = "'";
  for (const char c : name) q += c == '\'' ? std::string("''") : std::string(1, c);
  return q + "'";
}

void write_zones(const std::string& stem, const Zones& zones, const Places& places) {
  const std::string base = fuzz::folder().file(stem);
  write_text_file(base + ".vecz", kSkeleton);
  write_text_file(base + ".width", kWidths);
  std::string list = std::to_string(zones.names.size()) + "\n";
  for (const std::string& name : zones.names) list += quoted(name) + "\n";
  write_text_file(base + ".infil", list);
  std::string rows;
  std::size_t n = 0;
  for (std::size_t z = 0; z < zones.cells.size(); ++z) {
    for (const std::int32_t c : zones.cells[z]) {
      const auto at = places.find(c);
      fuzz::check(at != places.end(), "a zone cell off the skeleton");
      rows += "1 " + std::to_string(at->second.first) + " " + std::to_string(at->second.second) +
              " " + std::to_string(z + 1) + "\n";
      ++n;
    }
  }
  write_text_file(base + ".inf", std::to_string(n) + "\n" + rows);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QuietConsole quiet;
  static const ScopedConsole use_console(quiet);
  const std::string_view input = fuzz::bytes(data, size);
  if (input.find_first_of("/\\") != std::string_view::npos) return 0;
  const std::size_t cut = std::min(input.find('\0'), input.size());
  fuzz::clear_folder();
  fuzz::file_with(kSkeleton, "in.vecz");
  fuzz::file_with(kWidths, "in.width");
  fuzz::file_with("2\n0 1\n60 2\n", "a.txt");
  fuzz::file_with("3\n0 0.5\n30 1\n90 0\n", "b.txt");
  fuzz::file_with(input.substr(0, cut), "in.infil");
  fuzz::file_with(cut < input.size() ? input.substr(cut + 1) : std::string_view(), "in.inf");
  fuzz::accept_errors([&] {
    Places places;
    const Zones first = read_zones("in", places);
    write_zones("once", first, places);
    Zones back;
    try {
      back = read_zones("once", places);
    } catch (const Error& e) {
      fuzz::fail(std::string("infiltration zones written do not read back: ") + e.what());
    }
    fuzz::check(back == first, "infiltration zones written read back as others");
    write_zones("twice", back, places);
    for (const char* ext : {".infil", ".inf"}) {
      fuzz::check(read_binary_file(fuzz::folder().file(std::string("once") + ext)) ==
                      read_binary_file(fuzz::folder().file(std::string("twice") + ext)),
                  "infiltration zones written, read and written again change");
    }
  });
  return 0;
}
