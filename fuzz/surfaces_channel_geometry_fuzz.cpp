// seeds: fuzz/seeds/surfaces_channel_geometry_fuzz
// A 1-D model's channel geometry made from a skeleton and cross sections:
// the first byte says which of the two files of tests/data/surfaces/channel
// the rest replaces. Of a geometry made, every node but the last of each
// walked support polyline has one table, named in the index files and
// reading back as written; the written sections file, ".vecz" and
// "_lengths.vecz" read back with the sections, polylines and vertices the
// geometry holds. Tables of thousands of depth levels are sound but slow
// under the sanitizers: sections that need between 4096 levels and twice
// the most a table takes are left out (beyond that, the refusal is quick),
// and so are skeletons of more than 20000 nodes within the resampling bound.
#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <sstream>
#include <tuple>
#include <unordered_map>

#include "fuzz_support.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "surfaces/cross_sections.hpp"

namespace {

using namespace vorozo;

constexpr std::array<const char*, 2> files = {"skeleton.vec", "sections.sxy"};

const std::array<std::string, 2>& valid_files() {
  static const std::array<std::string, 2> bytes = [] {
    std::array<std::string, 2> b;
    for (std::size_t i = 0; i < b.size(); ++i) {
      b[i] = read_binary_file(std::string(VOROZO_SOURCE_DIR) + "/tests/data/surfaces/channel/" +
                              files[i]);
    }
    return b;
  }();
  return bytes;
}

std::int32_t node_count(const VECTOR& w) {
  std::int32_t n = 0;
  for (const SEGMENT_PTR* p = w.first(); p != nullptr && n <= w.nb_vertices(); p = p->next) {
    ++n;
    if (p == w.last()) break;
  }
  return n;
}

// The polylines of a set, zone by zone: their vertex counts.
std::vector<std::vector<std::int32_t>> shape_of(const ZONES& set) {
  std::vector<std::vector<std::int32_t>> shape;
  for (const auto& zone : set.zones) {
    shape.emplace_back();
    for (const auto& v : zone->vectors) shape.back().push_back(v->nb_vertices());
  }
  return shape;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

constexpr double step = 2.0;
constexpr double depth_step = 0.5;

bool tables_too_slow(const std::string& sections) {
  CROSS_SECTIONS probe;
  try {
    probe.read_cross_sections(sections);
  } catch (const Error&) {
    return false;
  }
  if (probe.zones.count() == 0) return false;
  for (const auto& section : probe.zones(1)->vectors) {
    double low = 0.0;
    double high = 0.0;
    std::int32_t n = 0;
    for (const SEGMENT_PTR* p = section->first(); p != nullptr && n < section->nb_vertices();
         p = p->next, ++n) {
      low = n == 0 ? p->vertex->y : std::min(low, p->vertex->y);
      high = n == 0 ? p->vertex->y : std::max(high, p->vertex->y);
    }
    const double levels = n + (high - low) / depth_step;
    if (levels > 4096 && levels <= 2.0 * max_table_levels) return true;
  }
  return false;
}

// A reach of tens of thousands of nodes is sound but writes a table file a
// node, too slow for the fuzzer's pace; beyond the resampling bound the
// refusal is quick and stays in.
bool nodes_too_many(const std::string& skeleton) {
  ZONES probe;
  try {
    probe.read_zones(skeleton);
  } catch (const Error&) {
    return false;
  }
  double nodes = 0.0;
  for (const auto& zone : probe.zones) {
    if (!zone) continue;
    for (const auto& vector : zone->vectors) nodes += vector->length_vector() / step + 1.0;
  }
  return nodes > 20000.0 && nodes <= static_cast<double>(densify_vertices_limit) + 1.0;
}

void check_geometry(CROSS_SECTIONS& set, const std::string& model) {
  // The walked polylines: those of the kept sections' support vectors.
  std::unordered_map<const VECTOR*, std::int32_t> walked;
  for (std::int32_t i = 1; i <= set.nb_sections_kept; ++i) {
    const CROSS_SECTION* s = set.get_cross_section(i);
    if (s == nullptr || !s->used || s->properties.support_vector == nullptr) continue;
    const VECTOR* w = s->properties.support_vector->linked_vector;
    if (w != nullptr) walked[w] = node_count(*w);
  }
  std::int32_t expected = 0;
  for (const auto& [w, n] : walked) expected += std::max(n - 1, 0);

  const std::vector<std::string> gtv = lines_of(read_binary_file(model + "sim.gtv"));
  const std::vector<std::string> ptv = lines_of(read_binary_file(model + "sim.ptv"));
  long count = -1;
  if (!gtv.empty()) std::istringstream(gtv[0]) >> count;
  fuzz::check(count == expected, "the index holds " + (gtv.empty() ? std::string("no") : gtv[0]) +
                                     " tables for " + std::to_string(expected) +
                                     " nodes that start a stretch");
  fuzz::check(gtv.size() == static_cast<std::size_t>(expected) + 1 && ptv.size() == gtv.size(),
              "index files of other lengths than their count");
  std::set<std::tuple<long, long, long>> nodes;
  for (std::size_t k = 1; k < gtv.size(); ++k) {
    std::istringstream record(gtv[k]);
    long number = 0;
    std::string name;
    record >> number >> name;
    fuzz::check(number == static_cast<long>(k), "an index record out of order");
    // A table reads back as it was written.
    TABULAR_VALUES table;
    table.init_tabular_values();
    table.file_name = name;
    table.read_tabular_values();
    const std::string again = fuzz::folder().file("again.tv");
    table.write_tabular_values(again);
    fuzz::check(read_binary_file(again) == read_binary_file(name),
                "a node's table does not read back as written");
    std::istringstream place(ptv[k]);
    long zone = 0, vector = 0, node = 0, position = 0;
    place >> zone >> vector >> node >> position;
    fuzz::check(position == static_cast<long>(k), "a node record out of order");
    fuzz::check(nodes.emplace(zone, vector, node).second, "a node with two tables");
  }

  CROSS_SECTIONS back;
  back.read_cross_sections(model + "sim.sxy");
  const ZONE* kept = back.zones.count() > 0 ? back.zones(1).get() : nullptr;
  fuzz::check(kept != nullptr && kept->vectors.count() == set.nb_sections_kept,
              "the sections file does not hold the kept sections");
  for (std::int32_t i = 1; i <= set.nb_sections_kept; ++i) {
    fuzz::check(back.get_cross_section(i)->nb_vertices() == set.get_cross_section(i)->nb_vertices(),
                "a section reads back with other vertices");
  }
  for (const auto& [derived, name] : {std::pair{&set.support_vecz, "sim.vecz"},
                                      std::pair{&set.support_lengths, "sim_lengths.vecz"}}) {
    ZONES read;
    read.read_zones(model + name);
    fuzz::check(shape_of(read) == shape_of(*derived),
                std::string(name) + " reads back with other polylines");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::clear_folder();
  const std::size_t replaced = data[0] % files.size();
  for (std::size_t i = 0; i < files.size(); ++i) {
    fuzz::file_with(i == replaced ? fuzz::bytes(data + 1, size - 1) : valid_files()[i], files[i]);
  }
  const std::string model = fuzz::folder().file("model/");
  std::filesystem::create_directory(model);
  if (tables_too_slow(fuzz::folder().file("sections.sxy"))) return 0;
  if (nodes_too_many(fuzz::folder().file("skeleton.vec"))) return 0;
  fuzz::accept_errors([&] {
    CROSS_SECTIONS set;
    set.compute_tabular_values_and_vecz(model, "sim", fuzz::folder().file("sections.sxy"),
                                        fuzz::folder().file("skeleton.vec"), step, 0.01, 4,
                                        depth_step, 2.0);
    check_geometry(set, model);
  });
  return 0;
}
