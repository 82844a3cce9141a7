// seeds: tests/data/network1d/river.cl tests/data/network1d/river_ends.cl fuzz/seeds/network1d_boundary_conditions_fuzz
// Boundary conditions onto the reach ends of three reaches: only the
// library's errors may leave, and the conditions read are written and read
// back the same onto a fresh network.
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/text_file.hpp"
#include "fuzz_support.hpp"
#include "geometry/tree_support.hpp"
#include "network1d/support/network_support.hpp"

namespace {

using namespace vorozo;

// Compares bit patterns, so 0.0 and -0.0 differ while a NaN equals a NaN of the same bits, where
// == would say the opposite in both cases.
bool same_cl_real(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Builds the same three reaches on every call, so borders of two networks can be matched by index.
// Conditions are read under the stem and written under the stem plus "_out"; a second network
// given that longer stem therefore reads what the first one wrote.
std::unique_ptr<test::TestMesh1DFV> cl_network(const std::string& stem) {
  auto mesh = std::make_unique<test::TestMesh1DFV>();
  mesh->make_records = true;
  mesh->simulation_stem = stem;
  mesh->output_stem = stem + "_out";
  mesh->skeleton.add_new_zone_zones();
  mesh->skeleton.add_new_zone_zones();
  test::add_reach(mesh->skeleton, 1, {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}});
  test::add_reach(mesh->skeleton, 2, {{20, 0, 0}, {25, 0, 0}, {30, 0, 0}});
  test::add_reach(mesh->skeleton, 2, {{40, 0, 0}, {45, 0, 0}, {50, 0, 0}});
  mesh->mesher_1d_fv();
  // Loaded here so that the controllers are already present when the caller reads the conditions,
  // which may refer to one (type 8).
  mesh->read_pid_controllers_1d_fv(fuzz::folder().file("net.PIDs"));
  return mesh;
}

// What a border's condition carries, as the writer sees it.
bool same_condition(const BORDER_FV_1D& a, const BORDER_FV_1D& b) {
  if (a.bc_type != b.bc_type) return false;
  // k counts from 1: value(a, 2) is bc_values()[1].
  const auto value = [](const BORDER_FV_1D& x, std::size_t k) { return x.bc_values()[k - 1]; };
  switch (a.bc_type) {
    case 1:
    case 2:
    case 4:
    case 11:
    case 21:
    case 127:
      return same_cl_real(value(a, 1), value(b, 1));
    case 3:
    case 99:
      return same_cl_real(value(a, 2), value(b, 2));
    case 8:
      // A controller absent on either side counts as a difference, and the test also guards the
      // two dereferences.
      return a.pid_controller() && b.pid_controller() &&
             a.pid_controller()->id == b.pid_controller()->id;
    case 51: {
      const auto ca = a.bc_coefficients();
      const auto cb = b.bc_coefficients();
      if (ca.size() != cb.size()) return false;
      for (std::size_t k = 0; k < ca.size(); ++k) {
        if (!same_cl_real(ca[k], cb[k])) return false;
      }
      return true;
    }
    // For the remaining types an equal bc_type is enough; no value is compared.
    default:
      return true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The initialiser of a static runs once per process, so later inputs reuse these files.
  static const bool files_made = [] {
    const auto& dir = fuzz::folder();
    write_text_file(dir.file("two.pid"), "1\n5\n1\n0\n0\nF\n");
    write_text_file(dir.file("minus.pid"), "1\n6\n1\n0\n4\nF\n");
    write_text_file(dir.file("net.PIDs"),
                    "2\n2 '" + dir.file("two.pid") + "'\n-1 '" + dir.file("minus.pid") + "'\n");
    // Both stems need the file: "first" for the input, "first_out" for the read back.
    for (const char* name : {"first.evolcl", "first_out.evolcl"}) {
      write_text_file(dir.file(name), "3\n0 1\n10 2\n20 4\n");
    }
    return true;
  }();
  (void)files_made;
  const std::string stem = fuzz::folder().file("first");
  fuzz::file_with(fuzz::bytes(data, size), "first.cl");
  std::unique_ptr<test::TestMesh1DFV> first;
  fuzz::accept_errors([&] {
    auto read = cl_network(stem);
    read->read_boundary_conditions_1d_fv();
    // Reached only if the reading did not throw; a refused input leaves first null and ends the
    // run below.
    first = std::move(read);
  });
  if (!first) return 0;
  // From here a library error is a failure, since the conditions come from an input already
  // accepted.
  try {
    first->write_boundary_conditions_1d_fv();
    auto back = cl_network(stem + "_out");
    back->read_boundary_conditions_1d_fv();
    for (std::size_t k = 0; k < first->borders.size(); ++k) {
      fuzz::check(same_condition(*first->borders[k], *back->borders[k]),
                  "a boundary condition read back differently");
    }
  } catch (const Error& e) {
    fuzz::fail(std::string("the written conditions do not read back: ") + e.what());
  }
  return 0;
}
