// seeds: fuzz/seeds/hydrology_scratch
// The drainage grid's scratch files: the first byte chooses the file (its
// value modulo 3: ".tmp_flux", ".tmp_cnv", ".tmp_bvt") and the node count
// (its value divided by 3, modulo 12), the rest is the file, read into a
// row of that many drainage nodes. What was read is written back: the file
// written is the input's first bytes, and it reads into a fresh grid as
// the same bits.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "fuzz_support.hpp"
#include "hydrology/drainage_basin.hpp"

namespace {

using namespace vorozo;

class QuietConsole final : public Console {
 public:
  void write(std::string_view) override {}
  void flush() override {}
};

// A row of n drainage nodes (one inactive cell for none), each with its
// values, named "scratch" in the fuzz folder.
std::unique_ptr<DRAINAGE_BASIN> row_of(std::int32_t n) {
  auto grid = std::make_unique<DRAINAGE_BASIN>();
  grid->nx = n > 0 ? n : 1;
  grid->ny = 1;
  grid->dx = grid->dy = 10.0;
  grid->active_mask.allocate(grid->nx, 1);
  grid->active_view_2d.associate(grid->active_mask);
  for (std::int32_t i = 1; i <= n; ++i) grid->active_mask(i, 1) = 1;
  grid->allocate_nodes_mesh_2d();
  grid->create_nodes_mesh_2d_fd();
  grid->for_all_nodes_mesh_2d_fd(10, 4);
  grid->set_simul_names(fuzz::folder().path(), "scratch");
  return grid;
}

struct Kind {
  const char* suffix;
  std::size_t value_bytes;
  std::size_t per_node;  // values a node gives the file
  void (DRAINAGE_BASIN::*read)();
  void (DRAINAGE_BASIN::*write)() const;
};

const Kind kinds[] = {
    {".tmp_flux", 8, 2, &DRAINAGE_BASIN::read_flux_scratch_drainage_basin,
     &DRAINAGE_BASIN::write_flux_scratch_drainage_basin},
    {".tmp_cnv", 8, 1, &DRAINAGE_BASIN::read_convergence_scratch_drainage_basin,
     &DRAINAGE_BASIN::write_convergence_scratch_drainage_basin},
    {".tmp_bvt", 4, 1, &DRAINAGE_BASIN::read_basin_scratch_drainage_basin,
     &DRAINAGE_BASIN::write_basin_scratch_drainage_basin},
};

// The bytes of what the file moves, node by node: x shares then y shares,
// areas, or catchment codes.
std::string held(const DRAINAGE_BASIN& grid, const Kind& kind) {
  std::string out;
  const auto append = [&out](const void* p, std::size_t n) {
    out.append(static_cast<const char*>(p), n);
  };
  if (kind.value_bytes == 4) {
    for (const NODE_2D_FD* p : grid.nodes) append(p->integer_values().data(), 4);
    return out;
  }
  const std::vector<int> values = kind.per_node == 2 ? std::vector<int>{2, 3} : std::vector<int>{4};
  for (const int v : values) {
    for (const NODE_2D_FD* p : grid.nodes)
      append(&p->real_values()[static_cast<std::size_t>(v)], 8);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  QuietConsole quiet;
  ScopedConsole use(quiet);
  const Kind& kind = kinds[data[0] % 3];
  const auto n = static_cast<std::int32_t>(data[0] / 3 % 12);
  const std::string_view content = fuzz::bytes(data + 1, size - 1);
  fuzz::clear_folder();
  const std::string path = fuzz::file_with(content, std::string("scratch") + kind.suffix);
  const std::unique_ptr<DRAINAGE_BASIN> first = row_of(n);
  bool read = false;
  fuzz::accept_errors([&] {
    ((*first).*kind.read)();
    read = true;
  });
  const std::size_t needed = static_cast<std::size_t>(n) * kind.per_node * kind.value_bytes;
  fuzz::check(read == (content.size() >= needed),
              "a file of the size needed refused, or a short one read");
  if (!read) return 0;
  const std::string taken = held(*first, kind);
  fuzz::check(taken == content.substr(0, needed),
              "the nodes hold other bytes than the file's first");
  ((*first).*kind.write)();
  fuzz::check(read_binary_file(path) == taken, "the file written is not what was read");
  const std::unique_ptr<DRAINAGE_BASIN> second = row_of(n);
  ((*second).*kind.read)();
  fuzz::check(held(*second, kind) == taken, "written and read back, the values change");
  return 0;
}
