// The binary state records of the 1-D cells and borders, read back by a
// gfortran program (tests/data/network1d/state_reader.f90) as a sequential
// unformatted file: what it prints must be what was written.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/binary_file.hpp"
#include "core/fortran_format.hpp"
#include "network1d/border_fv_1d.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/node_1d_fv.hpp"
#include "network1d/support/network_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// The Fortran reader, compiled once for the run.
class StateReader {
 public:
  // The local static is built at the first call, so gfortran runs once however many tests ask, and
  // the folder with the executable lives until the program ends.
  static StateReader& get() {
    static StateReader reader;
    return reader;
  }
  // Empty when the reader was built. Look here before calling read, which runs the executable
  // without asking whether it was made.
  const std::string& error() const { return error_; }
  std::string read(const std::string& file, int cells, int borders) {
    const std::string out = temp_ / "dump.txt";
    // An earlier dump goes first: if the reader then fails before writing, the result is an empty
    // string and not the text of the last run.
    std::filesystem::remove(out);
    const ProgramResult r =
        run_program({temp_ / "reader", file, std::to_string(cells), std::to_string(borders), out});
    EXPECT_EQ(r.exit_status, 0) << r.output;
    return std::filesystem::exists(out) ? test::read_file(out) : std::string();
  }

 private:
  StateReader() {
    const std::string source = std::string(VOROZO_TEST_DATA) + "/state_reader.f90";
    error_ = test::missing_tool("gfortran", "gfortran");
    if (!error_.empty()) return;
    const ProgramResult r = run_program({"gfortran", "-O0", "-o", temp_ / "reader", source});
    if (!r.succeeded()) error_ = "gfortran could not compile " + source + ":\n" + r.output;
  }
  test::TempDir temp_;
  std::string error_;
};

// Each value takes 24 characters with 16 decimals. The comparison is on exact text, so the width
// and digits must equal what the reader prints.
std::string reals(std::initializer_list<double> values) {
  std::string out;
  for (const double v : values) out += ftn::format_scientific(v, 24, 16);
  return out;
}
std::string ints(std::initializer_list<std::int32_t> values) {
  std::string out;
  for (const std::int32_t v : values) out += ftn::format_integer(v, 6);
  return out;
}

TEST(StateRecords1D, CellsAndBordersReadBackByGfortran) {
  if (!StateReader::get().error().empty()) FAIL() << StateReader::get().error();
  test::TestMesh1DFV mesh;
  mesh.reconstruction = 1;
  test::make_reach(mesh, 2, 2.0);
  NODE_1D_FV& a = *mesh.nodes[0];
  NODE_1D_FV& b = *mesh.nodes[1];
  a.index_i = 3;
  a.index_j = 4;
  a.list_index = 1;
  a.counted = true;
  a.celerity = 1.5;
  // The levels all differ so that an exchange would show: set as accumulated, start, current, they
  // are expected back as current, accumulated, start, here 12, 10, 11.
  a.unknowns()[0] = {10.0, 11.0, 12.0};  // accumulated, start, current
  a.unknowns()[1] = {-0.5, 0.25, 0.125};
  a.unknowns()[2] = {1e-300, 2e300, -7.0};
  a.auxiliary_values()[0] = 0.03;
  b.index_i = 3;
  b.index_j = 5;
  b.wet = true;
  BORDER_FV_1D& inner = *mesh.borders[0];
  inner.computed_position = 2;
  inner.unknowns()[2].center_value = 4.5;
  inner.coefficients()[0] = 6.5;
  // The fluxes need their storage before the fifth can be set. The end border gets none, so no
  // flux lines are expected for it.
  inner.allocate_flux_values_border_fv_1d();
  inner.fluxes()[4] = -8.0;
  BORDER_FV_1D& end = *mesh.borders[2];  // downstream of b, with value records
  end.allocate_value_records_border_fv(2);
  double shared = 9.0;
  // Expected back as the entry's own value, then what its two links point to: 3, 9, and 0 for the
  // null link.
  end.extra_unknowns()[1] = {&shared, nullptr, 3.0};

  test::TempDir dir;
  {
    BinaryFile file(dir / "state", BinaryFile::Mode::create);
    a.write_node_1d_fv(file);
    b.write_node_1d_fv(file);
    inner.write_border_fv_1d(file);
    end.write_border_fv_1d(file);
    // The reader is another process, so the file is closed before it starts.
    file.close();
  }
  std::string want = "cell" + ints({3, 4}) + "\n" + " number index active" + ints({1, 1}) + " T\n" +
                     " celerity wet" + reals({1.5}) + " F\n";
  want += " unknown" + reals({12.0, 10.0, 11.0}) + "\n";
  want += " unknown" + reals({0.125, -0.5, 0.25}) + "\n";
  want += " unknown" + reals({-7.0, 1e-300, 2e300}) + "\n";
  want +=
      " value" + reals({0.03}) + "\n value" + reals({0.0}) + "\n section values" + ints({4}) + "\n";
  want += "cell" + ints({3, 5}) + "\n number index active" + ints({2, 0}) + " F\n" +
          " celerity wet" + reals({0.0}) + " T\n";
  for (int k = 0; k < 3; ++k) want += " unknown" + reals({0.0, 0.0, 0.0}) + "\n";
  want +=
      " value" + reals({0.0}) + "\n value" + reals({0.0}) + "\n section values" + ints({4}) + "\n";
  // The inner border between a and b reads their current values.
  want += "border" + ints({2}) + "\n cells" + ints({3, 4, 3, 5}) + "\n";
  want += " unknown" + reals({0.0, 12.0, 0.0}) + "\n";
  want += " unknown" + reals({0.0, 0.125, 0.0}) + "\n";
  // 4.5 is the border's own center value, -7 the current third unknown of a, and 0 that of b.
  want += " unknown" + reals({4.5, -7.0, 0.0}) + "\n";
  want += " coefficient" + reals({6.5}) + "\n";
  for (const double f : {0.0, 0.0, 0.0, 0.0, -8.0}) want += " flux" + reals({f}) + "\n";
  // The reach end: b on both sides, no fluxes yet, an empty reference as 0.
  want += "border" + ints({0}) + "\n cells" + ints({3, 5, 3, 5}) + "\n";
  for (int k = 0; k < 3; ++k) want += " unknown" + reals({0.0, 0.0, 0.0}) + "\n";
  want += " coefficient" + reals({0.0}) + "\n";
  want += " record" + reals({0.0, 0.0, 0.0}) + "\n record" + reals({3.0, 9.0, 0.0}) + "\n";
  // The two counts tell the reader how many records to expect, so they must follow the writes
  // above: two cells, then two borders.
  EXPECT_EQ(StateReader::get().read(dir / "state", 2, 2), want);
}

}  // namespace
}  // namespace vorozo
