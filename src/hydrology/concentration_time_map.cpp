// The concentration-time table and the lag map of a sub-basin set, written
// once its unit hydrographs are built.
#include <cstdint>
#include <span>
#include <string>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/path.hpp"
#include "core/text_file.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology/sub_basin.hpp"

namespace vorozo {

void SUB_BASIN::write_concentration_time_map_sub_basin() const {
  static constexpr const char* op = "write_concentration_time_map_sub_basin";
  if (drainage_basin == nullptr) throw ArgumentError(std::string(op) + ": no drainage grid");

  TextFileWriter table(concat_clean_texts(output_stem, ".ctime"));
  table.write_line("temps de concentration\tdéphasage rivière\tsurface drainée");
  for (const NODE_2D_FD_BASIN* r : river_nodes.in_use()) {
    const std::span<const std::int32_t> iv = r->integer_values();
    if (iv.size() < 4) {
      throw ArgumentError(std::string(op) + ": the river cell (" + std::to_string(r->index_i) +
                          ", " + std::to_string(r->index_j) + ") holds fewer than 4 integers");
    }
    const SUB_BASIN_NODE_STATE* s = r->find_sub_basin_state();
    std::string& line = table.buffer();
    ftn::append_integer(line, iv[3], 7);
    line += '\t';
    ftn::append_integer(line, iv[2], 7);
    line += '\t';
    ftn::append_fixed(line, s == nullptr ? 0.0 : s->upstream_area, 10, 5);
    line += '\n';
    table.flush_if_large();
  }
  table.close();

  // Lags, not concentration times: the map shows how long water takes from
  // each cell to the outlet.
  QUOR_REAL_2D grid;
  grid.init_real_2d(drainage_basin->get_header_mesh());
  for (const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN* list : {&basin_nodes, &river_nodes}) {
    for (const NODE_2D_FD_BASIN* p : list->in_use()) {
      const std::span<const double> v = p->real_values();
      grid.value(p->index_i, p->index_j) = v.size() >= 7 ? static_cast<float>(v[6]) : 0.0F;
    }
  }
  grid.write_file_array(drainage_basin->file_name("_ctime.map"));
}

}  // namespace vorozo
