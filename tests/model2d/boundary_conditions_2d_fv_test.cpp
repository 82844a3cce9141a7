// Where the boundary conditions come from: the ".cl" and ".clf" files, the
// earlier run's ".par" when ".cl" is missing, one condition by indices and
// conditions along a polyline; the readers' refusals of malformed files.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/process.hpp"
#include "geometry/vector.hpp"
#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"
#include "model2d/boundary_conditions_2d_fv.hpp"
#include "model2d/prev_simulation.hpp"
#include "model2d/support/scheme_support.hpp"

namespace vorozo {
namespace {

// Puts a text on disk exactly as given; the stream is a temporary, so the file is closed before
// the next statement reads it. The tests share one path: write condition files beside the model's
// simulation stem, let the model or an earlier run's parameters read them, then look at borders,
// nodes and the log. Fixture holds the model and its folder, and par_header and lines_of build the
// earlier run's files. Files must be in place before the read call, and the log is read last
// because reading closes it.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string, so a missing log shows up as a failed search
// and not as an exception.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A 4 x 3 rectangle of unit cells; global cell (i, j) holds rectangle
// cell (i - 1, j - 1), so cells 2..5 by 2..4 have nodes. Files go to a
// folder of the test, the log too.
struct Fixture {
  // Declared first, so the folder outlives the model and its log file.
  TemporaryDirectory dir{"vorozo-bc2d-"};
  test::SchemeRun run{4, 3, 1.0, 1.0};
  MODEL_2D_FV& model = run.model;

  Fixture() {
    model.simulation_stem = dir.file("sim");
    model.verbose = false;
    // The log gets a stem of its own, "run", apart from the simulation files under "sim"; log()
    // reads it back as run.log.
    model.logs[0].open_log_file(dir.file("run"), 0);
  }
  // Node numbers count from 1 while all_nodes counts from 0. The cell must have a node: there is
  // no check for one that has none.
  NODE_2D_FV& node(std::int32_t i, std::int32_t j) {
    return *model.all_nodes[static_cast<std::size_t>(model.node_at_ij_2d_fv(i, j) - 1)];
  }
  // Closing first makes sure that all the lines are on disk. Call it after the model has done its
  // work.
  std::string log() {
    model.logs[0].close_log_file();
    return read_text(dir.file("run.log"));
  }
  // Collects from the whole border list, in its order, so comparing with a one-element vector also
  // proves that no other border was touched.
  std::vector<BORDER_FV_2D*> with_conditions() const {
    std::vector<BORDER_FV_2D*> out;
    for (BORDER_FV_2D* b : model.borders) {
      if (b->bc_type != 0) out.push_back(b);
    }
    return out;
  }
};

// Copies all entries so that a comparison covers their number too, which tells three stored values
// from four.
std::vector<double> values_of(const BORDER_FV_2D& b) {
  return {b.bc_values().begin(), b.bc_values().end()};
}

TEST(BoundaryConditions2DFV, WeakAndStrongRecordsAsTheFilesGiveThem) {
  struct Case {
    const char* name;
    // An empty optional means that the file is not written at all, which differs from a file
    // announcing "0" records: only the missing one stops the strong file from being read.
    std::optional<std::string> cl;
    std::optional<std::string> clf;
    std::function<void(Fixture&)> check;
  };
  const std::vector<Case> cases = {
      {"no weak record; the strong file is still read", "0\n", "1\n3 3 1 2.0\n",
       [](Fixture& f) {
         EXPECT_TRUE(f.with_conditions().empty());
         ASSERT_EQ(f.model.strong_condition_nodes.count, 1);
         EXPECT_EQ(f.model.strong_condition_nodes(1), &f.node(3, 3));
       }},
      {"orientation 1 with both cells: the left border of (i, j), the right one of (i-1, j)",
       "1\n3 3 1 1 0.7\n", std::nullopt,
       [](Fixture& f) {
         // Neighbouring cells share one border object, so both ways of reaching it must give the
         // same pointer.
         BORDER_FV_2D* b = f.node(3, 3).left_border();
         EXPECT_EQ(b, f.node(2, 3).right_border());
         EXPECT_EQ(f.with_conditions(), std::vector<BORDER_FV_2D*>{b});
         EXPECT_EQ(b->bc_type, 1);
         EXPECT_EQ(values_of(*b), (std::vector<double>{0.7, 0.0, 0.0}));
       }},
      {"orientation 1 where only (i-1, j) has a node", "1\n6 3 1 2 3.5\n", std::nullopt,
       [](Fixture& f) {
         // Column 6 lies just outside the nodes, which end at column 5, so the record falls back
         // to the cell on its left.
         BORDER_FV_2D* b = f.node(5, 3).right_border();
         EXPECT_EQ(f.with_conditions(), std::vector<BORDER_FV_2D*>{b});
         EXPECT_EQ(b->bc_type, 2);
         EXPECT_EQ(b->bc_values()[0], 3.5);
       }},
      {"orientations 0, 2 and 7 give the border below (i, j); above (i, j-1) without (i, j)",
       "3\n2 3 0 4 0.5\n3 3 2 4 0.6\n4 5 7 4 0.8\n", std::nullopt,
       [](Fixture& f) {
         EXPECT_EQ(f.node(2, 3).down_border()->bc_values()[0], 0.5);
         EXPECT_EQ(f.node(3, 3).down_border()->bc_values()[0], 0.6);
         // Row 5 has no nodes, so the record for (4, 5) lands on the upper border of (4, 4), the
         // same edge seen from below.
         EXPECT_EQ(f.node(4, 4).up_border()->bc_values()[0], 0.8);
         EXPECT_EQ(f.with_conditions().size(), 3U);
       }},
      {"31 then 32 on one border: kind 3, normal and tangential", "2\n3 3 1 31 0.5\n3 3 1 32 0.2\n",
       std::nullopt,
       [](Fixture& f) {
         const BORDER_FV_2D& b = *f.node(3, 3).left_border();
         EXPECT_EQ(b.bc_type, 3);
         // Entry 1 stays zero, 31 fills entry 2 and 32 fills entry 3. The second record adds to
         // the first and does not clear it.
         EXPECT_EQ(values_of(b), (std::vector<double>{0.0, 0.5, 0.2}));
       }},
      {"5 after 1 keeps entry 1", "2\n3 3 1 1 0.9\n3 3 1 5 7.0\n", std::nullopt,
       [](Fixture& f) {
         const BORDER_FV_2D& b = *f.node(3, 3).left_border();
         EXPECT_EQ(b.bc_type, 5);
         // The record's own value, 7.0, does not replace the 0.9 already there; only the kind
         // changes.
         EXPECT_EQ(b.bc_values()[0], 0.9);
       }},
      {"6, 8 and 99 change nothing", "3\n3 3 1 6 1.0\n3 3 1 8 1.0\n3 3 1 99 1.0\n", std::nullopt,
       [](Fixture& f) {
         EXPECT_TRUE(f.with_conditions().empty());
         // Stronger than finding zeros: no storage for values was made for this border.
         EXPECT_FALSE(f.node(3, 3).left_border()->holds(FV_BORDER_STORE::kBcValues));
       }},
      {"7 and 71 store a fourth value where the model sizes three",
       "2\n3 3 1 7 1.5\n3 3 2 71 2.5\n", std::nullopt,
       [](Fixture& f) {
         const BORDER_FV_2D& a = *f.node(3, 3).left_border();
         const BORDER_FV_2D& b = *f.node(3, 3).down_border();
         EXPECT_EQ(a.bc_type, 7);
         // The value goes to entry 4, so the array has grown from three to four and the new
         // entries before it are zero.
         EXPECT_EQ(values_of(a), (std::vector<double>{0.0, 0.0, 0.0, 1.5}));
         EXPECT_EQ(b.bc_type, 71);
         EXPECT_EQ(values_of(b), (std::vector<double>{0.0, 0.0, 0.0, 2.5}));
       }},
      {"a record without any node is logged and skipped", "2\n10 10 1 1 1.0\n3 3 1 1 1.0\n",
       "2\n10 10 1 1.0\n3 4 1 1.0\n",
       [](Fixture& f) {
         // Each file names cell (10, 10) first and a usable cell second. One result from each
         // shows that reading goes on after a skipped record.
         EXPECT_EQ(f.with_conditions().size(), 1U);
         EXPECT_EQ(f.model.strong_condition_nodes.count, 1);
         const std::string log = f.log();
         EXPECT_NE(log.find("Une condition limite est sans bord"), std::string::npos) << log;
         EXPECT_NE(log.find("Une condition limite forte est sans noeud"), std::string::npos);
       }},
      {"the strong file without the weak one is not read", std::nullopt, "1\n3 3 1 2.0\n",
       [](Fixture& f) {
         EXPECT_EQ(f.model.strong_condition_nodes.count, 0);
         // The node's own kind is checked as well as the list, because a record sets both.
         EXPECT_EQ(f.node(3, 3).type_of_strong_bc, 0);
         EXPECT_NE(f.log().find("Missing file : .cl"), std::string::npos);
       }},
      {"a node named twice is listed twice with the last record's kind and value", "0\n",
       "2\n3 3 1 2.0\n3 3 2 105.0\n",
       [](Fixture& f) {
         NODE_2D_FV& n = f.node(3, 3);
         // The list has one entry per record, not per node, so anything that walks it meets this
         // node twice.
         ASSERT_EQ(f.model.strong_condition_nodes.count, 2);
         EXPECT_EQ(f.model.strong_condition_nodes(1), &n);
         EXPECT_EQ(f.model.strong_condition_nodes(2), &n);
         EXPECT_EQ(n.type_of_strong_bc, 2);
         // Kind and value sit on the node itself, so the second record overwrites what the first
         // one stored.
         EXPECT_EQ(n.extras().strong_bc_value, 105.0);
       }},
      {"strong kinds 3 to 5 need unknowns this model lacks: one warning", "0\n",
       "2\n3 3 3 1.0\n4 3 5 1.0\n",
       [](Fixture& f) {
         // Both nodes are listed although their kinds do nothing here. The second search starts
         // after the first match, to show that two such records give one warning.
         EXPECT_EQ(f.model.strong_condition_nodes.count, 2);
         const std::string log = f.log();
         const auto first = log.find("has no effect");
         ASSERT_NE(first, std::string::npos) << log;
         EXPECT_EQ(log.find("has no effect", first + 1), std::string::npos) << log;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new model and folder, since a leftover file or condition would change the
    // next case.
    Fixture f;
    if (c.cl) write_text(f.model.simulation_stem + ".cl", *c.cl);
    if (c.clf) write_text(f.model.simulation_stem + ".clf", *c.clf);
    f.model.read_boundary_conditions_2d_fv();
    c.check(f);
  }
}

TEST(BoundaryConditions2DFV, StrongLevelOverTheBedGivesTheDepthAtBothLevels) {
  Fixture f;
  write_text(f.model.simulation_stem + ".cl", "0\n");
  write_text(f.model.simulation_stem + ".clf", "1\n3 3 2 105.0\n");
  f.model.read_boundary_conditions_2d_fv();
  NODE_2D_FV& n = f.node(3, 3);
  // The first unknown holds the bed, here 100. Strong kind 2 gives a surface level, so a level of
  // 105 must become a depth of 5.
  n.unknowns()[0].previous_value = 100.0;
  f.model.current_stage = 1;
  impose_strong_condition_node_2d_fv(n);
  EXPECT_EQ(n.unknowns()[1].estimation, 5.0);
  // Both the estimate of the current stage and the next value are set, so the imposed depth holds
  // whichever of the two is read.
  EXPECT_EQ(n.unknowns()[1].next_value, 5.0);
}

TEST(BoundaryConditions2DFV, ReadingAgainStartsAfresh) {
  Fixture f;
  const std::string cl = f.model.simulation_stem + ".cl";
  write_text(cl, "1\n3 3 1 1 0.7\n");
  write_text(f.model.simulation_stem + ".clf", "2\n3 3 1 2.0\n4 3 1 2.0\n");
  f.model.read_boundary_conditions_2d_fv();
  f.model.read_boundary_conditions_2d_fv();
  // Still two after two reads: the list is emptied before it is filled, or it would hold four.
  EXPECT_EQ(f.model.strong_condition_nodes.count, 2);
  EXPECT_EQ(f.with_conditions().size(), 1U);
  // A condition the file no longer gives is gone, with its value.
  write_text(cl, "1\n4 3 2 2 9.0\n");
  f.model.read_boundary_conditions_2d_fv();
  EXPECT_EQ(f.with_conditions(), std::vector<BORDER_FV_2D*>{f.node(4, 3).down_border()});
  // The value storage stays on the border, but its entry is back to zero.
  EXPECT_EQ(f.node(3, 3).left_border()->bc_values()[0], 0.0);
  // The reset of a run reads them again the same way.
  QUOR_REAL_2D bed;
  bed.init_array(f.model.get_header_mesh());
  bed.allocate_data_array();
  // The reset is given a bed file that matches the mesh header, placed under the same stem as the
  // condition files.
  bed.write_file_array(f.model.simulation_stem + ".top");
  f.model.reset_simul();
  EXPECT_EQ(f.model.strong_condition_nodes.count, 2);
  EXPECT_EQ(f.with_conditions().size(), 1U);
  // Borders made again: the conditions go to the new ones, and the old are
  // not touched.
  f.model.create_border_objects_2d_fv();
  f.model.create_borders_2d_fv();
  f.model.fill_lists_2d_fv();
  f.model.read_boundary_conditions_2d_fv();
  EXPECT_EQ(f.with_conditions(), std::vector<BORDER_FV_2D*>{f.node(4, 3).down_border()});
}

TEST(BoundaryConditions2DFV, ImposedByIndicesAsARecordIs) {
  Fixture f;
  // Takes the same path as a record in the file: (6, 3) has no node, so the right border of (5, 3)
  // is used, and 31 is stored as kind 3 with its value in entry 2.
  f.model.impose_weak_condition_2d_fv(6, 3, 1, 31, 1.25);
  const BORDER_FV_2D& b = *f.node(5, 3).right_border();
  EXPECT_EQ(b.bc_type, 3);
  EXPECT_EQ(b.bc_values()[1], 1.25);
  f.model.impose_weak_condition_2d_fv(20, 20, 1, 1, 1.0);  // no node: nothing
  EXPECT_EQ(f.with_conditions().size(), 1U);
}

// The header of a ".par" of b blocks and condition counts c1..c3: integer
// line k holds k, real line k holds k + 0.5, each with a comment.
std::string par_header(std::int32_t blocks, std::int32_t c1, std::int32_t c2, std::int32_t c3) {
  const std::string types = "IRRIIIIRRIIRRIIIIRRIIIRRRRIIIRIIIIII";
  std::string out;
  for (int k = 1; k <= 36; ++k) {
    std::string v;
    if (k == 14) {
      v = std::to_string(c1);
    } else if (k == 15) {
      v = std::to_string(c2);
    } else if (k == 16) {
      v = std::to_string(c3);
    } else if (k == 36) {
      v = std::to_string(blocks);
    } else if (types[static_cast<std::size_t>(k - 1)] == 'I') {
      v = std::to_string(k);
    } else {
      v = std::to_string(k) + ".5";
    }
    // The text after the value checks that a comment on a line is ignored. The tests also search
    // for "10  !" and the like, so the two blanks matter.
    out += v + "  ! line " + std::to_string(k) + "\n";
  }
  return out;
}

// Writes n consecutive whole numbers, one per line: lines_of(101, 23) runs from 101 to 123. A
// fraction in first is dropped.
std::string lines_of(double first, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += std::to_string(static_cast<long long>(first) + k) + "\n";
  return out;
}

TEST(PrevParametersSimul, ReadsEverySectionInTheFilesOrder) {
  TemporaryDirectory dir("vorozo-par-");
  // One block: its section (block line k holds 100 + k), the lists, the
  // file's further values, then the block's own.
  std::string text = par_header(1, 1, 1, 2);
  text += lines_of(101, 23);
  text += "1 2 1 0.5\n";
  // Commas separate as blanks do, and the fifth number is more than a record needs and is ignored.
  text += "4, 7, 3, 2.5, 99\n";
  text += "5 6 2 -1.5 ! comment\n6 6 9 1e3\n";
  text += lines_of(1000, 60);
  text += lines_of(2000, 60);
  write_text(dir.file("old.par"), text);
  PREV_SIMULATION run;
  // Blanks on both sides of the name must be dropped before ".par" is added.
  run.generic_name = "  " + dir.file("old") + "  ";
  run.parameters.read_prev_parameters_simul();
  const PREV_PARAMETERS_SIMUL& p = run.parameters;
  EXPECT_EQ(p.par_line_1, 1);
  EXPECT_EQ(p.par_line_2, 2.5);
  EXPECT_EQ(p.dx, 8.5);
  EXPECT_EQ(p.dy, 9.5);
  EXPECT_EQ(p.nbx, 10);
  EXPECT_EQ(p.nby, 11);
  EXPECT_EQ(p.origin_x, 12.5);
  EXPECT_EQ(p.origin_y, 13.5);
  EXPECT_EQ(p.par_line_30, 30.5);
  EXPECT_EQ(p.par_line_35, 35);
  ASSERT_EQ(p.blocks.size(), 1U);
  EXPECT_EQ(p.blocks[0].block_line_1, 101);
  EXPECT_EQ(p.blocks[0].block_line_10, 110.0);
  EXPECT_EQ(p.blocks[0].infiltration_code, 116);
  EXPECT_EQ(p.blocks[0].block_line_23, 123);
  ASSERT_EQ(p.conditions_2.conditions.size(), 1U);
  const PREV_BOUNDARY_CONDITION& c = p.conditions_2.conditions[0];
  EXPECT_EQ(c.i, 4);
  EXPECT_EQ(c.j, 7);
  EXPECT_EQ(c.kind, 3);
  EXPECT_EQ(c.value, 2.5);
  ASSERT_EQ(p.conditions_3.conditions.size(), 2U);
  EXPECT_EQ(p.conditions_3.conditions[1].value, 1000.0);
  EXPECT_EQ(p.further_values[0], 1000.0);
  // The sixtieth value shows that the 60 lines are read to the end, and the block's own values,
  // starting at 2000, show that the next section begins right after them.
  EXPECT_EQ(p.further_values[59], 1059.0);
  EXPECT_EQ(p.blocks[0].further_values[0], 2000.0);
  EXPECT_EQ(p.blocks[0].further_values[59], 2059.0);

  // No blocks and no conditions: the header and 60 values, nothing else.
  write_text(dir.file("bare.par"), par_header(0, 0, 0, 0) + lines_of(1, 60));
  PREV_SIMULATION bare;
  bare.generic_name = dir.file("bare");
  bare.parameters.read_prev_parameters_simul();
  EXPECT_TRUE(bare.parameters.blocks.empty());
  EXPECT_EQ(bare.parameters.further_values[59], 60.0);
}

TEST(PrevParametersSimul, MalformedFilesAreRefusedNamingFileAndLine) {
  struct Case {
    const char* name;
    std::string text;
    long line;  // 0: not checked
    const char* says;
  };
  // No blocks and no conditions, so a valid file is these 36 lines and 60 further values; each
  // case breaks that in one place.
  const std::string header = par_header(0, 0, 0, 0);
  std::string real_for_int = header;
  real_for_int.replace(real_for_int.find("10  !"), 2, "3.5");
  std::string word_for_real = header;
  word_for_real.replace(word_for_real.find("8.5"), 3, "dx");
  const std::vector<Case> cases = {
      {"empty", "", 1, "header line 1"},
      {"header cut short", header.substr(0, header.find("20  !")), 20, "header line 20"},
      {"a real on an integer line", real_for_int + lines_of(1, 60), 10, ""},
      {"a word on a real line", word_for_real + lines_of(1, 60), 8, ""},
      {"further values cut short", header + lines_of(1, 59), 96, "further value 60"},
      {"more blocks than the file holds", par_header(2000000000, 0, 0, 0) + lines_of(1, 60), 0,
       "more than it holds"},
      {"more conditions than the file holds", par_header(0, 500, 0, 0) + lines_of(1, 60), 0,
       "more than it holds"},
      {"a condition line cut short", par_header(0, 0, 1, 0) + "1 2\n" + lines_of(1, 60), 0, ""},
      {"a block section cut short",
       par_header(1, 0, 0, 0) + lines_of(1, 22) + "x\n" + lines_of(1, 120), 59, ""},
  };
  TemporaryDirectory dir("vorozo-par-");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(dir.file("bad.par"), c.text);
    PREV_SIMULATION run;
    run.generic_name = dir.file("bad");
    try {
      run.parameters.read_prev_parameters_simul();
      ADD_FAILURE() << "read";
    } catch (const FileContentError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("bad.par"), std::string::npos) << what;
      if (c.line > 0) {
        EXPECT_EQ(e.line(), c.line) << what;
      }
      // An empty says is found in any text, so cases without an expected phrase pass this check.
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
    }
  }
  PREV_SIMULATION missing;
  missing.generic_name = dir.file("none");
  // A file that is not there is a different error from one with bad content, so callers can tell
  // them apart.
  EXPECT_THROW(missing.parameters.read_prev_parameters_simul(), IoError);
}

TEST(BoundaryConditions2DFV, EarlierRunsListsWhenTheWeakFileIsMissing) {
  Fixture f;
  // Second list (orientation 1): 1 a depth, 2 the x discharge (normal), 3
  // the y discharge (tangential), 4 values made and nothing stored; third
  // list (orientation 2): 2 tangential, 3 normal.
  std::string text = par_header(0, 1, 4, 3);
  text += "1 1 1 9.0\n";
  text += "3 3 1 0.5\n4 3 2 0.25\n4 3 3 0.125\n5 3 4 8.0\n";
  text += "3 3 1 0.75\n4 3 2 0.375\n4 3 3 0.0625\n";
  text += lines_of(1, 60);
  write_text(f.model.simulation_stem + ".par", text);
  write_text(f.model.simulation_stem + ".clf", "1\n3 3 1 2.0\n");
  f.model.read_boundary_conditions_2d_fv();
  const BORDER_FV_2D& x_depth = *f.node(3, 3).left_border();
  const BORDER_FV_2D& x_flow = *f.node(4, 3).left_border();
  const BORDER_FV_2D& x_other = *f.node(5, 3).left_border();
  const BORDER_FV_2D& y_depth = *f.node(3, 3).down_border();
  const BORDER_FV_2D& y_flow = *f.node(4, 3).down_border();
  EXPECT_EQ(x_depth.bc_type, 1);
  EXPECT_EQ(values_of(x_depth), (std::vector<double>{0.5, 0.0, 0.0}));
  EXPECT_EQ(x_flow.bc_type, 3);
  // Two records of the second list meet on this border: kind 2 gives the normal 0.25 in entry 2,
  // kind 3 the tangential 0.125 in entry 3.
  EXPECT_EQ(values_of(x_flow), (std::vector<double>{0.0, 0.25, 0.125}));
  EXPECT_EQ(x_other.bc_type, 0);
  EXPECT_EQ(values_of(x_other), (std::vector<double>{0.0, 0.0, 0.0}));
  EXPECT_EQ(y_depth.bc_type, 1);
  EXPECT_EQ(y_depth.bc_values()[0], 0.75);
  EXPECT_EQ(y_flow.bc_type, 3);
  // Here the kinds swap places, because the normal of a horizontal border is y: kind 3 gives entry
  // 2 (0.0625) and kind 2 gives entry 3 (0.375).
  EXPECT_EQ(values_of(y_flow), (std::vector<double>{0.0, 0.0625, 0.375}));
  // The ".clf" file exists but is passed over: the earlier run's lists do not stand in for ".cl"
  // in allowing strong conditions.
  EXPECT_EQ(f.model.strong_condition_nodes.count, 0);
  const std::string log = f.log();
  EXPECT_NE(log.find("Missing file : .cl"), std::string::npos);
  EXPECT_NE(log.find("Read prev CL : .par"), std::string::npos);
}

TEST(BoundaryConditions2DFV, MalformedConditionFilesAreRefusedNamingFileAndLine) {
  struct Case {
    const char* name;
    const char* extension;
    std::string text;
    long line;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"empty weak file", ".cl", "", 1, "record count"},
      {"fewer weak records than announced", ".cl", "2\n3 3 1 1 0.5   and a long comment\n", 3,
       "condition 2 of 2"},
      {"a weak record cut short", ".cl", "1\n3 3 1\n", 0, ""},
      {"a word for a kind", ".cl", "1\n3 3 1 x 0.5\n", 2, ""},
      {"an orientation past a byte", ".cl", "1\n3 3 300 1 0.5\n", 2, "orientation 300"},
      {"a kind past a byte", ".cl", "1\n3 3 1 -200 0.5\n", 2, "kind -200"},
      {"a count the file cannot hold", ".cl", "2000000000\n3 3 1 1 0.5\n", 1, "more than it holds"},
      {"a real count", ".cl", "1.5\n3 3 1 1 0.5\n", 1, ""},
      {"empty strong file", ".clf", "", 1, "record count"},
      {"fewer strong records than announced", ".clf", "3\n3 3 1 1\n3 3 1 1   a comment\n", 4,
       "condition 3 of 3"},
      {"a strong kind past a byte", ".clf", "1\n3 3 128 1\n", 2, "kind 128"},
      {"a word for a strong value", ".clf", "1\n3 3 1 deep\n", 2, ""},
      // A condition's value is a number the run can use.
      {"an infinite weak value", ".cl", "1\n3 3 1 1 inf\n", 2,
       "value of condition 1 is not a finite number: inf"},
      {"a weak value NaN", ".cl", "2\n3 3 1 1 0.5\n4 3 1 1 nan\n", 3,
       "value of condition 2 is not a finite number: nan"},
      {"an overflowing strong value", ".clf", "1\n3 3 1 1e400\n", 2,
       "value of condition 1 is not a finite number: inf"},
      {"a strong value NaN", ".clf", "1\n3 3 1 -nan\n", 2, "not a finite number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // The strong file is only read when the weak one exists, so an empty weak file has to be there
    // for the strong error to be reached.
    if (std::string(c.extension) == ".clf") write_text(f.model.simulation_stem + ".cl", "0\n");
    const std::string path = f.model.simulation_stem + c.extension;
    write_text(path, c.text);
    try {
      f.model.read_boundary_conditions_2d_fv();
      ADD_FAILURE() << "read";
    } catch (const FileContentError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(path), std::string::npos) << what;
      if (c.line > 0) {
        EXPECT_EQ(e.line(), c.line) << what;
      }
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
    }
  }
}

// A polyline of the given vertices.
std::unique_ptr<VECTOR> polyline(const std::vector<std::pair<double, double>>& points) {
  auto v = std::make_unique<VECTOR>();
  for (const auto& [x, y] : points) v->add_vertex_xyz_vector(x, y);
  return v;
}

TEST(BoundaryConditions2DFV, ConditionsAlongAPolyline) {
  // A 4 x 3 rectangle of 2 x 2 m cells from the origin (global cells 2..5
  // by 2..4 from x = 2, y = 2).
  // Kind 3, 10 m3/s over the four borders of the left edge of a square
  // grid of dx 2 (x = 2, y from 2 to 8 is three borders; take the top
  // edge's four instead).
  {
    test::SchemeRun run(4, 3, 2.0, 2.0);
    double value = 10.0;
    const auto top = polyline({{2.0, 8.0}, {10.0, 8.0}});
    // The value goes in as a total discharge and comes back per metre: 10 over four borders of 2 m
    // is 10 / 8 = 1.25.
    run.model.impose_condition_along_vector_2d_fv(*top, 3, value);
    EXPECT_EQ(value, 1.25);
    std::int32_t found = 0;
    for (BORDER_FV_2D* b : run.model.borders) {
      if (b->bc_type != 3) continue;
      ++found;
      EXPECT_EQ(b->orientation, 2);
      // Drawn left to right along a y-border: s = -1, entry 2 = +1.25,
      // into the domain from its top (right-hand side of the drawing).
      EXPECT_EQ(b->bc_values()[1], 1.25);
    }
    EXPECT_EQ(found, 4);
  }
  {
    // Cells 2 x 1 m: the total over the full lengths found (4 x 2 m on
    // the top edge), not over n dx alone.
    test::SchemeRun run(4, 3, 2.0, 1.0);
    double value = 16.0;
    const auto top = polyline({{2.0, 4.0}, {10.0, 4.0}});
    run.model.impose_condition_along_vector_2d_fv(*top, 3, value);
    // 16 over 4 x 2 m. Dividing by the cell height instead would give 4.
    EXPECT_EQ(value, 2.0);
    // A second variable, because the first call has overwritten its own with the value per metre.
    double value_x = 12.0;
    const auto left = polyline({{2.0, 1.0}, {2.0, 4.0}});
    run.model.impose_condition_along_vector_2d_fv(*left, 3, value_x);
    EXPECT_EQ(value_x, 4.0);  // three borders of 1 m
  }
  {
    // Kind 31 on x-borders: drawn upward stores -2, downward +2.
    test::SchemeRun run(4, 3, 1.0, 1.0);
    double value = 2.0;
    const auto up = polyline({{1.0, 1.0}, {1.0, 4.0}});
    run.model.impose_condition_along_vector_2d_fv(*up, 31, value);
    const auto down = polyline({{5.0, 4.0}, {5.0, 1.0}});
    run.model.impose_condition_along_vector_2d_fv(*down, 31, value);
    // Kind 31 is already per metre, so it is not divided and comes back unchanged, which is why
    // the two calls can share the variable.
    EXPECT_EQ(value, 2.0);
    for (BORDER_FV_2D* b : run.model.borders) {
      if (b->bc_type == 0) continue;
      EXPECT_EQ(b->bc_type, 3);
      // Borders left of x = 3 belong to the upward line at x = 1, the others to the downward line
      // at x = 5.
      EXPECT_EQ(b->bc_values()[1], b->position().x < 3.0 ? -2.0 : 2.0) << b->position().x;
    }
  }
  {
    // Kinds 7 and 71 take entry 4; none found keeps the value and logs.
    Fixture f;
    double value = 0.5;
    const auto right = polyline({{5.0, 1.0}, {5.0, 4.0}});
    f.model.impose_condition_along_vector_2d_fv(*right, 71, value);
    for (BORDER_FV_2D* b : f.with_conditions()) {
      EXPECT_EQ(b->bc_type, 71);
      // The drawing direction gives no sign change here, unlike for kinds 3 and 31: an upward line
      // still stores +0.5.
      EXPECT_EQ(values_of(*b), (std::vector<double>{0.0, 0.0, 0.0, 0.5}));
    }
    EXPECT_EQ(f.with_conditions().size(), 3U);
    double total = 7.0;
    const auto outside = polyline({{40.0, 40.0}, {50.0, 40.0}});
    f.model.impose_condition_along_vector_2d_fv(*outside, 3, total);
    // With no border found there is no length to divide by, so the total must come back untouched.
    EXPECT_EQ(total, 7.0);
    // The three borders set by the earlier call are still the only ones with a condition.
    EXPECT_EQ(f.with_conditions().size(), 3U);
    EXPECT_NE(f.log().find("no border on the polyline"), std::string::npos);
  }
}

}  // namespace
}  // namespace vorozo
