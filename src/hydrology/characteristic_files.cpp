// The two characteristic files of a catchment, tab-separated for a GIS:
// one line per river cell (in the river order the reaches left) and one
// per hillslope cell (in list order). Fixed-width fields: integers in 7
// characters, reals in 20 with 5 decimals, asterisks where a value is too
// wide.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/text_file.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology/internal_helpers.hpp"
#include "hydrology/sub_basin.hpp"

namespace vorozo {

namespace {

// The integer fields of a river line wrap after this many, each with its
// tab.
constexpr std::size_t kIntegersPerLine = 20;

std::span<const double> characteristic_values(const NODE_2D_FD_BASIN& p) {
  const std::span<const double> v = p.real_values();
  if (v.size() < 5) {
    throw ArgumentError("write_characteristic_files: the cell (" + std::to_string(p.index_i) +
                        ", " + std::to_string(p.index_j) + ") has no drained area");
  }
  return v;
}

// A cell of the catchment (hillslope or river) has a list position; a
// missing node, a cell outside or the border cell counts 0, as on a fresh
// grid, whatever an earlier outlet left there.
std::int32_t downstream_list_position(const NODE_2D_FD_BASIN& p) {
  const NODE_2D_FD_BASIN* d = p.downstream();
  const std::int32_t code = detail::linked_class_code(d);
  return code >= 1 && code != 10 ? d->list_position : 0;
}

void append_integer_tab(std::string& out, std::int64_t value) {
  ftn::append_integer(out, value, 7);
  out += '\t';
}

void append_real_tab(std::string& out, double value) {
  ftn::append_fixed(out, value, 20, 5);
  out += '\t';
}

}  // namespace

void SUB_BASIN::write_characteristic_files_sub_basin() {
  if (drainage_basin == nullptr)
    throw ArgumentError("write_characteristic_files: the set has no drainage grid");

  bool listed = river_node_order.size() == static_cast<std::size_t>(river_nodes.count);
  for (const std::int32_t p : river_node_order) listed = listed && p >= 1 && p <= river_nodes.count;
  if (!listed) {
    throw ArgumentError("write_characteristic_files: the river order does not list the " +
                        std::to_string(river_nodes.count) + " river cells");
  }

  TextFileWriter river(drainage_basin->file_name(".sub_char_river.txt"));
  river.write_line(
      "numéro\ti\tj\tX\tY\tPGP\tconvergence\tposition noeud aval\tnuméro du bras\t"
      "nb mailles sous-bassin\tnombre de sous-bassins");
  std::vector<std::int64_t> integers;
  for (std::size_t k = 1; k <= river_node_order.size(); ++k) {
    const NODE_2D_FD_BASIN& n = *river_nodes.entry(river_node_order[k - 1]);
    const std::span<const double> v = characteristic_values(n);
    const SUB_BASIN_NODE_STATE* s = n.find_sub_basin_state();
    const std::int32_t nb_lists = s == nullptr ? 0 : s->nb_upstream_lists;
    if (nb_lists > 0 && static_cast<std::size_t>(nb_lists) > s->upstream_lists.size()) {
      throw ArgumentError("write_characteristic_files: the cell (" + std::to_string(n.index_i) +
                          ", " + std::to_string(n.index_j) + ") counts " +
                          std::to_string(nb_lists) + " upstream lists and holds " +
                          std::to_string(s->upstream_lists.size()));
    }
    std::int64_t cells = 0;
    integers.assign(
        {downstream_list_position(n), s == nullptr ? 0 : s->reach_position, 0, nb_lists});
    for (std::int32_t l = 0; l < nb_lists; ++l) {
      const std::int32_t count = s->upstream_lists[static_cast<std::size_t>(l)].count;
      cells += count;
      integers.push_back(count);
    }
    integers[2] = cells;

    std::string& out = river.buffer();
    append_integer_tab(out, static_cast<std::int64_t>(k));
    append_integer_tab(out, n.index_i);
    append_integer_tab(out, n.index_j);
    append_real_tab(out, n.position.x);
    append_real_tab(out, n.position.y);
    append_real_tab(out, v[1]);
    append_real_tab(out, v[4]);
    for (std::size_t m = 0; m < integers.size(); ++m) {
      if (m > 0 && m % kIntegersPerLine == 0) out += '\n';
      append_integer_tab(out, integers[m]);
    }
    out += '\n';
    river.flush_if_large();
  }
  river.close();

  TextFileWriter hills(drainage_basin->file_name(".sub_char_bv.txt"));
  hills.write_line("numéro\tX\tY\tPGP\tconvergence\tflux X\tflux Y");
  std::int64_t k = 0;
  for (const NODE_2D_FD_BASIN* b : basin_nodes.in_use()) {
    const std::span<const double> v = characteristic_values(*b);
    std::string& out = hills.buffer();
    ftn::append_integer(out, ++k, 7);
    for (const double x : {b->position.x, b->position.y, v[1], v[4], v[2], v[3]}) {
      out += '\t';
      ftn::append_fixed(out, x, 20, 5);
    }
    out += '\n';
    hills.flush_if_large();
  }
  hills.close();
}

}  // namespace vorozo
