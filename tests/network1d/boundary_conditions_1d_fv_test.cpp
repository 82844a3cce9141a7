// Boundary conditions of the reach ends: the ".cl" reader's kinds, the
// shared ".evolcl" series, the write-read round trip, and malformed files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/text_file.hpp"
#include "geometry/tree_support.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/support/network_support.hpp"
#include "parameters/tabular_values.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::error_text;

// Three separate reaches: zone 1 polyline 1, zone 2 polylines 1 and 2, and
// the controllers numbered 2 (discharge) and -1 (discharge, Kd 4).
struct ClNetwork {
  // Members are destroyed in reverse order, so the directory declared first is still there while
  // the mesh is taken down.
  test::TempDir dir;
  test::TestMesh1DFV mesh;
  // Both zones are added before any reach, since add_reach picks its zone by number. The stems and
  // the coefficient count are set before mesher_1d_fv makes the borders, and the controllers are
  // read last. No ".cl" is written here, so a new network still carries only the preparation's
  // conditions.
  explicit ClNetwork(std::int8_t coefficients = 3) {
    mesh.make_records = true;
    mesh.number_of_bc_coefficients = coefficients;
    // Input and output have different stems, so writing the conditions leaves the "in.cl" that was
    // read untouched.
    mesh.simulation_stem = dir / "in";
    mesh.output_stem = dir / "out";
    mesh.skeleton.add_new_zone_zones();
    mesh.skeleton.add_new_zone_zones();
    test::add_reach(mesh.skeleton, 1, {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}});
    test::add_reach(mesh.skeleton, 2, {{20, 0, 0}, {25, 0, 0}, {30, 0, 0}});
    test::add_reach(mesh.skeleton, 2, {{40, 0, 0}, {45, 0, 0}, {50, 0, 0}});
    mesh.mesher_1d_fv();
    // The fifth line is the Kd that the tests look at, 0 here and 4 in "minus.pid".
    write_text_file(dir / "two.pid", "1\n5\n1\n0\n0\nF\n");
    write_text_file(dir / "minus.pid", "1\n6\n1\n0\n4\nF\n");
    // Each row pairs a controller's number with its quoted path. Conditions of kind 8 look a
    // controller up by this number and not by its place in the list, which is why -1 is usable.
    write_text_file(dir / "in.PIDs",
                    "2\n2 '" + dir.file("two.pid") + "'\n-1 '" + dir.file("minus.pid") + "'\n");
    mesh.read_pid_controllers_1d_fv(dir / "in.PIDs");
  }
  // Side 1 gives the first segment's vertex, any other value the last one's. Vertex ids count from
  // 1 and the borders from 0, hence the subtraction; this relies on each border standing at its
  // vertex's number.
  BORDER_FV_1D& end(std::int32_t zone, std::int32_t polyline, std::int32_t side) {
    const VECTOR& v = *mesh.skeleton.zones(zone)->vectors(polyline);
    const SEGMENT_PTR* s = side == 1 ? v.first() : v.last();
    return *mesh.borders.at(static_cast<std::size_t>(s->vertex->id - 1));
  }
  // Replaces "in.cl" and reads it onto the same borders, so a second call shows what a later file
  // changes and what it leaves from the earlier one.
  void read(const std::string& cl) {
    write_text_file(dir / "in.cl", cl);
    mesh.read_boundary_conditions_1d_fv();
  }
};

// What a border holds of its condition, for comparisons.
struct HeldCondition {
  // Values and coefficients are copied, so a snapshot taken before a read does not follow the
  // border when the read changes it.
  int kind;
  std::vector<double> values;
  std::vector<double> coefficients;
  // 0 stands for no controller; it cannot be mistaken for one, as the fixture's are numbered 2 and
  // -1.
  int controller;
  // Compares every member, the numbers exactly and without tolerance. The series is not part of
  // the snapshot, so two borders that differ only there compare equal.
  bool operator==(const HeldCondition&) const = default;
};

HeldCondition held(const BORDER_FV_1D& b) {
  const auto v = b.bc_values();
  const auto c = b.bc_coefficients();
  return {b.bc_type,
          {v.begin(), v.end()},
          {c.begin(), c.end()},
          b.pid_controller() ? b.pid_controller()->id : 0};
}

TEST(BoundaryConditions1D, KindsReadOntoTheReachEnds) {
  ClNetwork n;
  ASSERT_GE(n.end(1, 1, 1).bc_values().size(), 2U);
  EXPECT_EQ(n.end(2, 2, -1).bc_type, kConditionJunction);  // the preparation's mark
  write_text_file(n.dir / "in.evolcl", "3\n0 1\n10, 2\n20 4\n");
  n.read(
      "7\n"
      "1 1 1 31 25.0\n"
      "1 1 -1 51 7.0\n"
      "2.0, 1.5,\n 0.5\n"  // a record may run on over lines
      "2 1 1 8 2.9\n"
      "2 1 -1 8 -1.5\n"
      "2 2 1 11 1.0\n"
      "2 2 -1 21 102.5\n"
      "1 1 1 100 9\n"  // junction ends are not read
      "not read\n");
  // The skipped junction record is counted too: the number is the one the file announces, not that
  // of the ends changed.
  EXPECT_EQ(n.mesh.number_of_boundary_conditions, 7);

  const BORDER_FV_1D& q = n.end(1, 1, 1);
  // Kind 31 is held as 3 with its value in slot 1, whereas kinds 11 and 21 keep their code and use
  // slot 0.
  EXPECT_EQ(q.bc_type, 3);
  EXPECT_EQ(q.bc_values()[1], 25.0);

  const BORDER_FV_1D& rating = n.end(1, 1, -1);
  EXPECT_EQ(rating.bc_type, 51);
  // The 7.0 on the record's own line does not reach slot 0; a kind 51 condition is carried by the
  // coefficients that follow it.
  EXPECT_EQ(rating.bc_values()[0], 0.0);
  EXPECT_EQ(std::vector<double>(rating.bc_coefficients().begin(), rating.bc_coefficients().end()),
            (std::vector<double>{2.0, 1.5, 0.5}));

  // Truncated toward zero: 2.9 is controller 2, -1.5 controller -1.
  const BORDER_FV_1D& up = n.end(2, 1, 1);
  const BORDER_FV_1D& down = n.end(2, 1, -1);
  EXPECT_EQ(up.bc_type, 8);
  ASSERT_TRUE(up.pid_controller() != nullptr);
  EXPECT_EQ(up.pid_controller()->id, 2);
  EXPECT_EQ(up.pid_controller()->kd, 0.0);
  ASSERT_TRUE(down.pid_controller() != nullptr);
  EXPECT_EQ(down.pid_controller()->id, -1);
  EXPECT_EQ(down.pid_controller()->kd, 4.0);

  // Both series borders hold the one ".evolcl", time as the abscissa.
  BORDER_FV_1D& depth = n.end(2, 2, 1);
  BORDER_FV_1D& level = n.end(2, 2, -1);
  EXPECT_EQ(depth.bc_type, 11);
  EXPECT_EQ(depth.bc_values()[0], 1.0);
  EXPECT_EQ(level.bc_type, 21);
  EXPECT_EQ(level.bc_values()[0], 102.5);
  for (BORDER_FV_1D* b : {&depth, &level}) {
    TABULAR_VALUES* series = b->extras().bc_series.get();
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(series->nb_rows, 3);
    // 15 lies halfway between the rows (10, 2) and (20, 4), so the ordinate is 2 + 0.5 * 2 = 3.
    series->interpolate_tabular_values(15.0);
    EXPECT_DOUBLE_EQ(series->results[1], 3.0) << b->describe_border();
  }
  // The contents are the same but the objects are not: an interpolation leaves its result in the
  // series, so a shared one would let one border overwrite the other's.
  EXPECT_NE(depth.extras().bc_series.get(), level.extras().bc_series.get());

  // A later record replaces the earlier one, controller included; a count
  // of 0 and codes outside the table change nothing.
  n.read("3\n2 1 1 8 -1\n2 1 1 77 1\n1 1 1 -5 3\n");
  EXPECT_EQ(up.pid_controller()->id, -1);
  EXPECT_EQ(q.bc_type, 3);
  // Two of the three records had codes outside the table, yet the count is still 3.
  EXPECT_EQ(n.mesh.number_of_boundary_conditions, 3);
  const HeldCondition before = held(q);
  n.read("0\n1 1 1 1 5\n");
  EXPECT_EQ(n.mesh.number_of_boundary_conditions, 0);
  EXPECT_EQ(held(q), before);
}

TEST(BoundaryConditions1D, CoefficientRecordConsumedWhenEmptyAndMissingFile) {
  ClNetwork n(0);
  // The line "1 2 3" has to be consumed although no coefficient is kept. Left in place, it would
  // be taken for the second record and the condition of kind 2 would never reach its end.
  n.read("2\n1 1 -1 51 7\n1 2 3\n1 1 1 2 102.5\n");
  EXPECT_EQ(n.end(1, 1, -1).bc_type, 51);
  EXPECT_TRUE(n.end(1, 1, -1).bc_coefficients().empty());
  EXPECT_EQ(n.end(1, 1, 1).bc_type, 2);
  EXPECT_EQ(n.end(1, 1, 1).bc_values()[0], 102.5);

  // No ".cl": a warning in the log, nothing changed.
  ClNetwork m;
  // The log is opened before the read so that the warning has somewhere to go, and closed before
  // its text is examined.
  m.mesh.open_log_file_mesh();
  const HeldCondition before = held(m.end(1, 1, 1));
  m.mesh.read_boundary_conditions_1d_fv();
  EXPECT_EQ(held(m.end(1, 1, 1)), before);
  m.mesh.close_log_files_mesh();
  const std::string log = test::read_file(m.mesh.output_stem + ".log");
  EXPECT_NE(log.find("Read Boundary condition from file..."), std::string::npos) << log;
  EXPECT_NE(log.find("Missing file : .cl"), std::string::npos) << log;
}

TEST(BoundaryConditions1D, WrittenFileReadsBackEveryCondition) {
  // Each file sets all six ends. Values such as -0.1, 1.6666666666666667 and 1e-300 come back
  // equal only if they are written with enough digits, because the snapshots are compared exactly.
  const std::vector<std::string> files{
      "6\n1 1 1 1 1.25\n1 1 -1 31 -0.1\n2 1 1 4 0.3\n2 1 -1 5 9\n2 2 1 11 2\n2 2 -1 99 8\n",
      "6\n1 1 1 2 102.5\n1 1 -1 127 4\n2 1 1 21 101\n2 1 -1 8 2.9\n2 2 1 51 1\n"
      "30 0.1 1.6666666666666667\n2 2 -1 3 1e-300\n",
  };
  for (const std::string& cl : files) {
    ClNetwork a;
    // Both networks need a series of their own, since each reads from its own directory and both
    // files hold a kind that uses one.
    write_text_file(a.dir / "in.evolcl", "2\n0 1\n10 2\n");
    a.read(cl);
    a.mesh.write_boundary_conditions_1d_fv();
    ClNetwork b;
    write_text_file(b.dir / "in.evolcl", "2\n0 1\n10 2\n");
    b.read(test::read_file(a.dir / "out.cl"));
    EXPECT_EQ(b.mesh.number_of_boundary_conditions, 6) << cl;
    for (std::int32_t z = 1; z <= 2; ++z) {
      // Zone 1 has one polyline and zone 2 has two, so p <= z visits just the three reaches, six
      // ends in all.
      for (std::int32_t p = 1; p <= z; ++p) {
        for (const std::int32_t side : {1, -1}) {
          EXPECT_EQ(held(b.end(z, p, side)), held(a.end(z, p, side)))
              << cl << " zone " << z << " polyline " << p << " side " << side;
        }
      }
    }
    // Two networks that had both ignored their files would also agree, so this makes sure that the
    // read replaced the junction mark.
    EXPECT_NE(held(b.end(1, 1, 1)).kind, kConditionJunction) << cl;

    // An unused polyline and a junction end give no record; the count
    // follows the records.
    a.mesh.skeleton.zones(2)->vectors(2)->used = false;
    // The unused polyline takes away two records and this end a third, leaving 6 - 3 = 3.
    a.end(1, 1, 1).bc_type = kConditionJunction;
    a.mesh.write_boundary_conditions_1d_fv();
    const std::string out = test::read_file(a.dir / "out.cl");
    EXPECT_EQ(std::stoi(out), 3) << out;
    // One line for the count and one for each of the three records. The second file's kind 51
    // condition, with its coefficients, lies on the unused polyline and adds nothing.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4) << out;
  }
}

TEST(BoundaryConditions1D, MalformedFiles) {
  struct Row {
    const char* cl;
    // Lines count from 1, and a file that stops too soon is reported one past its last line: two
    // lines with a record lacking give 3.
    long line;
    const char* message;
  };
  // The rows cover early ends, bad fields, places and controllers that do not exist, and numbers
  // out of range. 1e400 overflows a double and is therefore reported as inf, while 1e300 is finite
  // but far beyond any controller number.
  const std::vector<Row> rows{
      {"", 1, "ends before its record count"},
      {"2\n1 1 1 1 5\n", 3, "ends before condition 2 of 2"},
      {"1\n1 1 x 1 5\n", 2, ""},
      {"1\n1 1 0 1 5\n", 2, "side 0 is neither 1 nor -1"},
      {"1\n1 1 1 200 5\n", 2, "kind 200 is outside -128..127"},
      {"1\n3 1 1 1 5\n", 2, "zone 3 has no polyline 1"},
      {"2\n1 1 1 1 5\n2 3 1 1 5\n", 3, "zone 2 has no polyline 3"},
      {"1\n1 1 1 8 300\n", 2, "no PID controller numbered 300"},
      {"1\n1 1 1 8 1e300\n", 2, "no PID controller numbered"},
      {"1\n1 1 1 51 0\n", 3, "ends before the coefficients of condition 1"},
      {"1\n1 1 1 51 0\n1 2\n", 3, ""},
      {"1\n1 1 1 51 0\n1 2 z\n", 3, ""},
      {"99999\n1 1 1 1 5\n", 1, "announces 99999 conditions"},
      // A condition's value is a number the run can use.
      {"1\n1 1 1 1 nan\n", 2, "value of condition 1 is not a finite number: nan"},
      {"1\n1 1 1 2 -inf\n", 2, "value of condition 1 is not a finite number: -inf"},
      {"1\n1 1 1 1 1e400\n", 2, "value of condition 1 is not a finite number: inf"},
      {"1\n1 1 1 51 0\n1 nan 3\n", 3, "coefficient of condition 1 is not a finite number: nan"},
  };
  for (const Row& row : rows) {
    // A new network for each row, so that conditions applied before one failure cannot affect the
    // next.
    ClNetwork n;
    const HeldCondition before = held(n.end(1, 1, 1));
    write_text_file(n.dir / "in.cl", row.cl);
    try {
      n.mesh.read_boundary_conditions_1d_fv();
      ADD_FAILURE() << "no error for " << row.cl;
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), n.dir / "in.cl") << row.cl;
      EXPECT_EQ(e.line(), row.line) << row.cl << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
    }
    if (row.line <= 2) {
      EXPECT_EQ(held(n.end(1, 1, 1)), before) << row.cl;
    }
  }
  // A series with no ".evolcl" is the missing file's error.
  ClNetwork n;
  write_text_file(n.dir / "in.cl", "1\n1 1 1 11 5\n");
  EXPECT_THROW(n.mesh.read_boundary_conditions_1d_fv(), IoError);
}

}  // namespace
}  // namespace vorozo
