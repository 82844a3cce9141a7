// A delineated catchment made by hand: a drainage grid whose cells carry the
// class codes, elevations, slopes and lag times a test gives, with the node
// lists filled from those codes, and grid files read back with numpy and
// GDAL.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "drainage_support.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology/sub_basin.hpp"
#include "hydrology/support/sub_basin_support.hpp"
#include "support/test_support.hpp"

namespace vorozo::test {

struct HandMadeCatchment {
  TempDir dir;
  std::unique_ptr<DRAINAGE_BASIN> grid;
  RecordingSubBasin set;

  // code(i, j) is each cell's class code (0 outside); slope(i, j) its real
  // value 2. The nodes are listed row by row from j = 1.
  HandMadeCatchment(int nx, int ny, double dx, double dy,
                    const std::function<std::int32_t(int, int)>& code,
                    const std::function<double(int, int)>& slope, double x0 = 0.0,
                    double y0 = 0.0) {
    grid = drainage_grid(nx, ny, dx, dy, all_cells, x0, y0);
    grid->simulation_stem = dir / "sim";
    for (int j = 1; j <= ny; ++j) {
      for (int i = 1; i <= nx; ++i) {
        NODE_2D_FD_BASIN& p = node_at(*grid, i, j);
        p.integer_values()[0] = code(i, j);
        p.real_values()[1] = slope(i, j);
        grid->node_order.push_back(p.position_number);
      }
    }
    set.drainage_basin = grid.get();
    set.output_stem = dir / "out";
    RecordingConsole quiet;
    ScopedConsole use(quiet);
    set.fill_node_lists_sub_basin();
  }

  NODE_2D_FD_BASIN& at(int i, int j) const { return node_at(*grid, i, j); }
  std::span<double> areas(int i, int j) const { return at(i, j).landuse_areas(); }
  // Cell (i, j)'s land-use areas, as many as the grid's table holds a node.
  void set_areas(int i, int j, const std::vector<double>& areas) const {
    const std::span<double> to = at(i, j).landuse_areas();
    ASSERT_EQ(areas.size(), to.size()) << "cell (" << i << ", " << j << ")";
    std::copy(areas.begin(), areas.end(), to.begin());
  }

  // A grid file of the given name read by numpy, row j = 1 first; its ".txt"
  // header's counts must be the grid's.
  std::vector<float> read_back(const std::string& name, int nx, int ny) const {
    const std::string script =
        "import sys, numpy as np\n"
        "a = np.fromfile(sys.argv[1], dtype='<f4')\n"
        "assert a.size == int(sys.argv[2]) * int(sys.argv[3]), a.size\n"
        "print(' '.join(repr(float(v)) for v in a))\n";
    const ProgramResult r = run_tool(
        {python, "-c", script, name, std::to_string(nx), std::to_string(ny)}, "python3-numpy");
    std::istringstream in(r.output);
    std::vector<float> out;
    for (float v = 0; in >> v;) out.push_back(v);
    return out;
  }
  std::vector<float> read_back(const std::string& name) const {
    return read_back(name, grid->nx, grid->ny);
  }
  // The GeoTIFF as GDAL reads it, flipped to row j = 1 first.
  std::vector<float> read_tif(const std::string& name) const {
    const std::string dump = dir / "dump.raw";
    run_tool({"gdal_translate", "-q", "-of", "ENVI", "-ot", "Float32", "-b", "1", name, dump},
             "gdal-bin");
    const std::string bytes = read_file(dump);
    std::vector<float> rows(bytes.size() / 4);
    std::memcpy(rows.data(), bytes.data(), rows.size() * 4);
    const auto nx = static_cast<std::size_t>(grid->nx);
    std::vector<float> out;
    for (std::size_t r = rows.size() / nx; r-- > 0;)
      out.insert(out.end(), rows.begin() + static_cast<std::ptrdiff_t>(r * nx),
                 rows.begin() + static_cast<std::ptrdiff_t>((r + 1) * nx));
    return out;
  }
};

}  // namespace vorozo::test
