// seeds: tests/data/model2d/convergence_nodes/*
// Files of monitored cells of the 2-D mesh: only the library's errors may
// leave the reader, and the points read, written, read back the same.
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "model2d/convergence_nodes_file_2d_fv.hpp"

namespace {

using Points = std::vector<vorozo::ConvergencePoint2D>;

bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool same_points(const Points& a, const Points& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_bits(a[i].x, b[i].x) || !same_bits(a[i].y, b[i].y) || a[i].code != b[i].code) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "points.cvgn");
  fuzz::accept_errors([&] {
    fuzz::check_read_back<Points>(
        path,
        [](const std::string& from, Points& points) { points = read_convergence_points_2d(from); },
        [](const std::string& to, const Points& points) {
          write_convergence_points_2d(to, points);
        },
        same_points, "convergence points");
  });
  return 0;
}
