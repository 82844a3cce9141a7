// seeds: fuzz/seeds/network1d_topography_fuzz/*
// Topography under the zones of influence of a reach bent at a right angle.
// The first byte picks the null value (low two bits) and a window's first
// cell; bytes 2 and 3 give the length of the header text (little endian),
// which follows; the data file is the rest. Only the library's errors may
// leave; a window of the file holds the cells of the whole read; and the
// zones shared out and the section tables made from the file are made again,
// bit for bit, from the grid written back (from its second writing when the
// header itself does not read back the same).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "fuzz_support.hpp"
#include "network1d/network_1d_fv_pw.hpp"

namespace {

using namespace vorozo;

std::string bits_of(double v) {
  std::string b(sizeof v, '\0');
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}

// Everything the two operations leave: the rings, then per cell its bed and
// its table (or its absence), then the console's lines.
std::string made_from(const std::string& file, float null_value) {
  RecordingConsole quiet;
  ScopedConsole scoped(quiet);
  NETWORK_1D_FV_PW net;
  net.model_kind = 1;
  net.impose_model_parameters();
  net.skeleton.add_new_zone_zones();
  auto reach = std::make_shared<VECTOR>();
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {2.0, 0.0}, {4.0, 0.0}, {4.0, -2.0}, {4.0, -4.0}})
    reach->add_vertex_xyz_vector(x, y, 0.0);
  ZONE& zone = *net.skeleton.zones(1);
  reach->parent_zone = &zone;
  zone.vectors.add_to_list_of_vector(reach);
  reach->index = 1;
  net.init_lists_mesh_1d_fv();
  net.mesher_1d_fv();
  net.cross_line_length = 3.0;
  net.topography_null_value = null_value;
  net.topography_files = {file};
  net.number_of_topography_files = 1;
  net.check_boundary_conditions_1d_fv();
  net.find_cross_line_crossings_1d_fv();
  net.build_zones_of_influence_1d_fv();
  net.update_zones_of_influence_1d_fv(1, net.topography_files);
  net.interpolate_tabrel_from_topo_array_1D_FV_pw();

  std::string out;
  const ZONE& polygons = *net.zones_of_influence->zones(1);
  for (std::int32_t p = 1; p <= polygons.vectors.count(); ++p) {
    std::vector<std::array<double, 2>> xy;
    polygons.vectors(p)->get_xy_vector(xy);
    for (const auto& v : xy) out += bits_of(v[0]) + bits_of(v[1]);
    out += "|";
  }
  for (const NODE_1D_FV* cell : net.nodes) {
    out += bits_of(cell->unknowns()[0].previous_value);
    if (cell->section_table == nullptr) {
      out += "none";
      continue;
    }
    const TABULAR_VALUES& t = *cell->section_table;
    for (std::int32_t i = 1; i <= t.nb_rows; ++i)
      for (std::int32_t k = 1; k <= 3; ++k) out += bits_of(t.values(i, k));
    out += "/";
  }
  return out + quiet.transcript();
}

bool same_header(const QUOR_REAL_2D& a, const QUOR_REAL_2D& b) {
  return a.nbx == b.nbx && a.nby == b.nby && bits_of(a.dx) == bits_of(b.dx) &&
         bits_of(a.dy) == bits_of(b.dy) && bits_of(a.origx) == bits_of(b.origx) &&
         bits_of(a.origy) == bits_of(b.origy);
}

bool same_values(const float* a, const float* b, std::size_t n) {
  return std::memcmp(a, b, n * sizeof(float)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  static const float kNulls[] = {-99999.0F, 0.0F, 1.0F, std::numeric_limits<float>::quiet_NaN()};
  const float null_value = kNulls[data[0] & 3];
  const unsigned corner = data[0] >> 2;
  const std::size_t header_size = std::min<std::size_t>(data[1] | (data[2] << 8), size - 3);
  fuzz::clear_folder();
  const std::string name =
      fuzz::file_with(fuzz::bytes(data + 3 + header_size, size - 3 - header_size), "topo.bin");
  fuzz::file_with(fuzz::bytes(data + 3, header_size), "topo.bin.txt");

  fuzz::accept_errors([&] {
    QUOR_REAL_2D whole;
    whole.read_file_array(name);
    // The re-division reads windows of the file: each holds the whole
    // read's cells.
    if (whole.nbx > 0 && whole.nby > 0) {
      const std::int32_t i1 = 1 + static_cast<std::int32_t>(corner % 8) % whole.nbx;
      const std::int32_t j1 = 1 + static_cast<std::int32_t>(corner / 8) % whole.nby;
      HEADER_QUOR_ARRAY window = whole.get_header_array();
      window.block_headers.clear();
      window.nbblocks = 0;
      window.origx = (i1 - 1) * whole.dx + whole.origx;
      window.origy = (j1 - 1) * whole.dy + whole.origy;
      window.nbx = std::min(whole.nbx - i1 + 1, 5);
      window.nby = std::min(whole.nby - j1 + 1, 5);
      QUOR_REAL_2D part;
      part.read_file_array(name, &window);
      fuzz::check(part.nbx == window.nbx && part.nby == window.nby, "a window of another size");
      for (std::int32_t j = 1; j <= window.nby; ++j) {
        for (std::int32_t i = 1; i <= window.nbx; ++i) {
          fuzz::check(same_values(&part.value(i, j), &whole.value(i + i1 - 1, j + j1 - 1), 1),
                      "a window cell differs from the whole read's");
        }
      }
    }
    const std::string first = made_from(name, null_value);

    const std::string back = fuzz::folder().file("back.bin");
    whole.write_file_array(back);
    QUOR_REAL_2D again;
    again.read_file_array(back);
    fuzz::check(again.nbx == whole.nbx && again.nby == whole.nby, "the grid read back resized");
    fuzz::check(same_values(again.values.data(), whole.values.data(), whole.cell_count()),
                "the grid read back holds other values");
    const std::string second = made_from(back, null_value);
    if (same_header(whole, again)) {
      fuzz::check(second == first, "zones or tables differ on the grid written back");
      return;
    }
    const std::string settled = fuzz::folder().file("settled.bin");
    again.write_file_array(settled);
    fuzz::check(made_from(settled, null_value) == second,
                "zones or tables differ on the grid written back twice");
  });
  return 0;
}
