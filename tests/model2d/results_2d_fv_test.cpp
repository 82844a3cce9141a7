// The results of a 2-D run: the set made at the start, the sparse step
// (which cells, in which order, which quantity, one record per step) and
// when write_results writes; read back through the library's results reader
// and array reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/clock.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "model2d/csc_list_2d_fv.hpp"
#include "model2d/support/scheme_support.hpp"
#include "results/result_block.hpp"
#include "results/results_set.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

namespace fs = std::filesystem;

using test::SchemeRun;
using test::TempDir;

// A rectangle of computed cells whose results go to dir.
struct ResultsRun {
  SchemeRun run;
  std::string dir;

  ResultsRun(const TempDir& tmp, std::int32_t nx, std::int32_t ny, std::int32_t precision = 4,
             double dx = 1.0, double dy = 1.0)
      : run(nx, ny, dx, dy), dir(tmp.path() + "/") {
    run.model.output_directory = dir;
    run.model.input_directory = dir;  // the stored volume follows every output
    run.model.precision = precision;
  }
  MODEL_2D_FV& model() { return run.model; }
  std::string file(const std::string& extension) const { return dir + "bloc1" + extension; }
  // Every computed cell wet, with the state the test gives it.
  void wet_all() {
    for (NODE_2D_FV* node : run.model.computed_nodes.in_use()) node->wet = true;
  }
};

// The set read back at step n (1-based): its header and block record.
struct ResultsStepRead {
  QUOR_RESULTS set;
  ResultsStepRead(const std::string& stem, std::int32_t n) {
    set.set_stem(stem);
    EXPECT_GE(set.get_nb_steps_quor_results(), n);
    set.read_step_header_quor_results(n);
  }
  const QUOR_RESULT_BLOCK& block() const { return set.block(1); }
};

std::int32_t results_stored_steps(const std::string& stem) {
  QUOR_RESULTS set;
  set.set_stem(stem);
  return set.get_nb_steps_quor_results();
}

// Little-endian 4-byte words and floats of a file.
std::vector<std::int32_t> results_words(const std::string& path) {
  const std::string bytes = test::read_file(path);
  std::vector<std::int32_t> w(bytes.size() / 4);
  for (std::size_t k = 0; k < w.size(); ++k) w[k] = test::le32(bytes, 4 * k);
  return w;
}
std::vector<float> results_floats(const std::string& path) {
  const std::vector<std::int32_t> w = results_words(path);
  std::vector<float> f(w.size());
  for (std::size_t k = 0; k < w.size(); ++k) std::memcpy(&f[k], &w[k], 4);
  return f;
}

// ---- The set at the start of a run ----------------------------------------------------

TEST(Results2DFV, PrecisionOtherThanFourOrEightIsRefusedBeforeAnyFile) {
  for (const std::int32_t precision : {0, 1, 2, 5, 16, -4}) {
    SCOPED_TRACE(precision);
    TempDir tmp;
    ResultsRun r(tmp, 3, 2, precision);
    try {
      r.model().init_results_2d_fv();
      ADD_FAILURE() << "accepted";
    } catch (const ArgumentError& e) {
      EXPECT_NE(std::string(e.what()).find("\"Precision\""), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_empty(tmp.path()));
  }
}

TEST(Results2DFV, SetUpWritesHeaderBedAndEmptyFieldsUnderBloc1) {
  TempDir tmp;
  ResultsRun r(tmp, 4, 3, 8, 2.5, 1.5);
  MODEL_2D_FV& m = r.model();
  m.simulation_stem = tmp.path() + "/another_name";
  m.translation.x = 1000.5;
  m.translation.y = 2000.25;
  for (std::int32_t j = 1; j <= 3; ++j) {
    for (std::int32_t i = 1; i <= 4; ++i) r.run.set(i, j, 10.0 * i + 0.123456789 * j, 0.5);
  }
  // A k-epsilon run before left its files; a run without it empties them.
  test::write_file(r.file(".RTK"), "old");
  m.init_results_2d_fv();

  for (const char* ext : {".HEAD", ".RCSR", ".RH", ".RUH", ".RVH", ".RTK", ".topini"}) {
    EXPECT_TRUE(fs::exists(r.file(ext))) << ext;
  }
  EXPECT_FALSE(fs::exists(r.file(".RTE")));
  for (const char* ext : {".RCSR", ".RH", ".RUH", ".RVH", ".RTK"}) {
    EXPECT_EQ(fs::file_size(r.file(ext)), 0U) << ext;
  }
  EXPECT_FALSE(fs::exists(m.simulation_stem + ".topini"));

  QUOR_RESULTS set;
  set.set_stem(tmp.path() + "/bloc1");
  set.read_header_quor_results();
  EXPECT_EQ(set.nb_blocks, 1);
  EXPECT_EQ(set.precision, 8);
  EXPECT_EQ(set.tx, 1000.5);
  EXPECT_EQ(set.ty, 2000.25);
  // The global header alone (40 bytes written): no step record yet.
  EXPECT_EQ(fs::file_size(r.file(".HEAD")), 40U);

  // The bed through the array reader: the nodes' beds as 4-byte reals, 0
  // on the ring of cells without a node.
  QUOR_REAL_2D bed;
  bed.read_file_array(r.file(".topini"));
  ASSERT_EQ(bed.nbx, 6);
  ASSERT_EQ(bed.nby, 5);
  EXPECT_EQ(bed.dx, 2.5);
  EXPECT_EQ(bed.dy, 1.5);
  EXPECT_EQ(bed.translx, 1000.5);
  for (std::int32_t j = 1; j <= 5; ++j) {
    for (std::int32_t i = 1; i <= 6; ++i) {
      const bool node = i > 1 && i < 6 && j > 1 && j < 5;
      const float want = node ? static_cast<float>(r.run.z(i - 1, j - 1)) : 0.0F;
      EXPECT_EQ(bed.value(i, j), want) << i << ", " << j;
    }
  }
}

TEST(Results2DFV, SetUpStartsTheRunningMaximumFromTheDepth) {
  TempDir tmp;
  std::unique_ptr<MODEL_2D_FV> m = test::make_model_2d_fv();
  m->extra_values_flag = 1;
  const auto mask = test::ring_mask(4, 3, 1.0, 1.0);
  test::build_model_2d_fv(*m, *mask);
  m->fill_lists_2d_fv();
  m->output_directory = tmp.path();
  double depth = 0.25;
  for (NODE_2D_FV* node : m->all_nodes) {
    ASSERT_FALSE(node->risk_values().empty());
    node->risk_values()[0] = 99.0;  // the end of an earlier run
    node->unknowns()[1].previous_value = depth;
    depth += 0.5;
  }
  m->init_results_2d_fv();
  for (NODE_2D_FV* node : m->all_nodes) {
    EXPECT_EQ(node->risk_values()[0], node->unknowns()[1].previous_value);
  }
  EXPECT_TRUE(fs::exists(tmp.path() + "/bloc1.HEAD"));
}

// ---- The sparse step ------------------------------------------------------------------

TEST(Results2DFV, ColumnListsStartEmptyAndAreMadeOnce) {
  CSC_LIST_2D_FV none;
  none.init_csc_list_2d_fv(0);
  EXPECT_TRUE(none.columns.empty());
  CSC_LIST_2D_FV csc;
  csc.init_csc_list_2d_fv(3);
  ASSERT_EQ(csc.columns.size(), 3U);
  for (const auto& column : csc.columns) {
    EXPECT_EQ(column.count, 0);
    EXPECT_EQ(column.growth_step, 100);
  }
  EXPECT_THROW(csc.init_csc_list_2d_fv(3), ArgumentError);
}

TEST(Results2DFV, StepWithoutStoredCellWritesEmptyRecords) {
  TempDir tmp;
  ResultsRun r(tmp, 4, 3);
  MODEL_2D_FV& m = r.model();
  m.init_results_2d_fv();
  // Every computed cell dry but one, and that one excluded.
  r.run.cell(2, 2).wet = true;
  r.run.cell(2, 2).excluded = 1;
  m.write_results_step_2d_fv();

  EXPECT_EQ(results_words(r.file(".RCSR")), std::vector<std::int32_t>(m.ny + 1, 1));
  EXPECT_EQ(m.ny, 5);
  for (const char* ext : {".RH", ".RUH", ".RVH"}) EXPECT_EQ(fs::file_size(r.file(ext)), 0U) << ext;
  ResultsStepRead read(tmp.path() + "/bloc1", 1);
  EXPECT_EQ(read.block().nb_values, 0);
  EXPECT_EQ(read.block().field_record, 1);
  // The reader gives 0 everywhere.
  std::vector<float> h(30, 7.0F), qx(30, 7.0F), qy(30, 7.0F);
  read.set.read_step_depth_and_discharges(1, 1, 6, 5, h, qx, qy);
  EXPECT_EQ(h, std::vector<float>(30, 0.0F));

  // An empty step moves no record: the next one starts at record 1 too.
  r.wet_all();
  m.write_results_step_2d_fv();
  EXPECT_EQ(ResultsStepRead(tmp.path() + "/bloc1", 2).block().field_record, 1);
}

TEST(Results2DFV, StoredCellsAreWetNotExcludedInComputedOrder) {
  TempDir tmp;
  ResultsRun r(tmp, 4, 3);
  MODEL_2D_FV& m = r.model();
  for (std::int32_t j = 1; j <= 3; ++j) {
    for (std::int32_t i = 1; i <= 4; ++i) r.run.set(i, j, 0.0, 10.0 * j + i, 0.5 * i, -0.25 * j);
  }
  r.wet_all();
  r.run.cell(2, 2).wet = false;   // dry
  r.run.cell(3, 1).excluded = 1;  // left out of the results
  r.run.cell(4, 1).excluded = 2;  // only 1 excludes
  // The computed cells in an order of the test's own: rows interleaved,
  // row 2 as i = 4, 1, 2 (dry), 3.
  const std::vector<std::pair<int, int>> order = {{1, 3}, {4, 2}, {2, 1}, {1, 2}, {2, 2}, {3, 1},
                                                  {4, 1}, {3, 2}, {2, 3}, {1, 1}, {3, 3}, {4, 3}};
  auto& list = m.computed_nodes;
  list.init_list_of_nodes_2d_fv();
  for (const auto& [i, j] : order) list.add_node_to_list_2d_fv(&r.run.cell(i, j));
  m.init_results_2d_fv();
  m.iteration = 7;
  m.current_time = 12.5;
  m.write_results_step_2d_fv();

  // Grid columns 1 to 5 (j): none, then the rows i of each in list order,
  // none. The column starts begin at the index file's next record.
  const std::vector<std::int32_t> rows = {3, 5, 2, 5, 2, 4, 2, 3, 4, 5};
  const std::vector<std::int32_t> starts = {1, 1, 4, 7, 11, 11};
  const std::vector<std::int32_t> words = results_words(r.file(".RCSR"));
  ASSERT_EQ(words.size(), 250U + starts.size());
  EXPECT_EQ(std::vector<std::int32_t>(words.begin(), words.begin() + 10), rows);
  EXPECT_EQ(std::vector<std::int32_t>(words.begin() + 250, words.end()), starts);

  // Values follow the same order: the depth, qx, qy of each stored cell.
  const std::vector<std::pair<int, int>> stored = {{2, 1}, {4, 1}, {1, 1}, {4, 2}, {1, 2},
                                                   {3, 2}, {1, 3}, {2, 3}, {3, 3}, {4, 3}};
  const std::vector<float> h = results_floats(r.file(".RH"));
  const std::vector<float> qx = results_floats(r.file(".RUH"));
  const std::vector<float> qy = results_floats(r.file(".RVH"));
  ASSERT_EQ(h.size(), stored.size());
  for (std::size_t k = 0; k < stored.size(); ++k) {
    const auto [i, j] = stored[k];
    EXPECT_EQ(rows[k], i + 1);
    EXPECT_EQ(h[k], static_cast<float>(r.run.h(i, j))) << k;
    EXPECT_EQ(qx[k], static_cast<float>(r.run.qx(i, j))) << k;
    EXPECT_EQ(qy[k], static_cast<float>(r.run.qy(i, j))) << k;
  }
  ResultsStepRead read(tmp.path() + "/bloc1", 1);
  EXPECT_EQ(read.set.step_record.step_number, 7);
  EXPECT_EQ(read.set.step_record.time, 12.5);
  EXPECT_EQ(read.block().nb_values, 10);
}

// The quantity of every field code, at the start level, over cells with six
// unknowns (one of depth 0, for the guarded ratio).
TEST(Results2DFV, FieldCodeTable) {
  SchemeRun run(3, 1, 1.0, 1.0);
  MODEL_2D_FV& m = run.model;
  m.unknown_count = 6;
  const std::vector<std::array<double, 6>> states = {{1.5, 2.0, 0.3, -0.4, 0.8, 0.07},
                                                     {-2.0, 0.0, 0.0, 0.0, 0.6, 0.05},
                                                     {0.25, 0.5, 1.0, 2.0, 1.0, 3.0}};
  for (std::int32_t i = 1; i <= 3; ++i) {
    NODE_2D_FV& node = run.cell(i, 1);
    const std::span<UNKNOWNS_NODE> u = node.size_unknowns(6, true);
    for (std::size_t k = 0; k < 6; ++k) {
      u[k].previous_value = states[i - 1][k];
      u[k].estimation = -77.0;  // only the start level is read
    }
    node.wet = true;
  }
  CSC_LIST_2D_FV csc;
  csc.init_csc_list_2d_fv(m.ny);
  ASSERT_EQ(csc.build_csc_structure_2d_fv(m.computed_nodes, m.ny), 3);
  // Stored value k belongs to the cell in grid row row_indices[k] (cell i
  // of the test is grid row i + 1).
  const auto cell_of = [&](std::size_t k) { return csc.row_indices[k] - 2; };
  const auto state_of = [&](std::size_t k) { return states[static_cast<std::size_t>(cell_of(k))]; };
  const auto at_cell = [&](std::int32_t i) {
    return csc.values[static_cast<std::size_t>(
        std::find(csc.row_indices.begin(), csc.row_indices.end(), i + 1) -
        csc.row_indices.begin())];
  };

  struct Case {
    std::int32_t code;
    std::function<double(const std::array<double, 6>&)> value;
  };
  const std::vector<Case> table = {
      {1, [](const auto& s) { return s[1]; }},
      {2, [](const auto& s) { return s[2]; }},
      {3, [](const auto& s) { return s[3]; }},
      {4, [](const auto& s) { return s[0]; }},
      {7, [](const auto& s) { return s[4]; }},
      {8, [](const auto& s) { return s[1] > 0.0 ? s[4] / s[1] : 0.0; }},
      {9, [](const auto& s) { return s[5]; }},
      {10, [](const auto& s) { return s[4]; }},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.code);
    csc.fill_csc_list_2d_fv(c.code);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(csc.values[k], c.value(state_of(k)));
  }
  csc.fill_csc_list_2d_fv(5);
  EXPECT_EQ(at_cell(1), 0.4);
  EXPECT_TRUE(std::isinf(at_cell(2)));
  // Codes that name no quantity leave the values.
  csc.values = {1.0, 2.0, 3.0};
  for (const std::int32_t code : {0, 6, 11, -1}) {
    csc.fill_csc_list_2d_fv(code);
    EXPECT_EQ(csc.values, (std::vector<double>{1.0, 2.0, 3.0})) << code;
  }

  // With relation_flag the depth is the value each cell refers to.
  m.relation_flag = true;
  std::array<double, 3> referred = {4.0, 5.0, 6.0};
  for (std::int32_t i = 1; i <= 2; ++i) {
    run.cell(i, 1).extras().value_references = {&referred[static_cast<std::size_t>(i - 1)]};
  }
  // The build reads the mesh's flag.
  ASSERT_EQ(csc.build_csc_structure_2d_fv(m.computed_nodes, m.ny), 3);
  EXPECT_THROW(csc.fill_csc_list_2d_fv(1), ArgumentError);  // cell 3 refers to nothing
  EXPECT_EQ(csc.values, (std::vector<double>{1.0, 2.0, 3.0}));
  run.cell(3, 1).extras().value_references = {&referred[2]};
  csc.fill_csc_list_2d_fv(1);
  for (std::int32_t i = 1; i <= 3; ++i) EXPECT_EQ(at_cell(i), 3.0 + i);
  csc.fill_csc_list_2d_fv(2);  // the other codes read the unknowns
  EXPECT_EQ(at_cell(3), 1.0);

  // A code reading an unknown the cells lack is refused.
  SchemeRun four(2, 1, 1.0, 1.0);
  for (NODE_2D_FV* node : four.model.computed_nodes.in_use()) node->wet = true;
  CSC_LIST_2D_FV short_csc;
  short_csc.build_csc_structure_2d_fv(four.model.computed_nodes, four.model.ny);
  EXPECT_THROW(short_csc.fill_csc_list_2d_fv(7), ArgumentError);
  EXPECT_THROW(short_csc.fill_csc_list_2d_fv(9), ArgumentError);
}

// Which field files a kind writes, and the field record of each step: it
// moves on once per step, past one step's values, whatever the kind.
TEST(Results2DFV, FieldFilesByKindAndOneRecordPerStep) {
  struct Case {
    std::int32_t kind;
    std::int8_t turbulence;
    std::vector<const char*> written;
    std::vector<const char*> empty;
  };
  const std::vector<Case> table = {
      {20, 0, {".RH", ".RUH", ".RVH"}, {}},
      {5, 0, {".RH"}, {".RUH", ".RVH"}},
      {4, 0, {".RH", ".RUH", ".RVH"}, {}},
      {20, 4, {".RH", ".RUH", ".RVH", ".RTK", ".RTE"}, {}},
      // Written as the step describes, this one moved the record twice.
      {5, 4, {".RH", ".RTK", ".RTE"}, {".RUH", ".RVH"}},
  };
  constexpr std::int32_t nx = 20;
  constexpr std::int32_t ny = 15;  // 300 cells: two 1000-byte records of floats
  for (const Case& c : table) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", turbulence " << int{c.turbulence});
    TempDir tmp;
    std::unique_ptr<MODEL_2D_FV> m = test::make_model_2d_fv();
    const auto mask = test::ring_mask(nx + 2, ny + 2, 1.0, 1.0);
    test::build_model_2d_fv(*m, *mask, c.kind);
    m->fill_lists_2d_fv();
    m->output_directory = tmp.path();
    m->turbulence_model = c.turbulence;
    if (c.turbulence >= 4) m->unknown_count = 6;
    // One state in every cell: the order of the cells is another test's.
    for (NODE_2D_FV* node : m->computed_nodes.in_use()) {
      const std::span<UNKNOWNS_NODE> u = node->size_unknowns(m->unknown_count, true);
      for (std::size_t k = 0; k < u.size(); ++k) u[k].previous_value = 0.5 + 0.125 * k;
      node->wet = true;
    }
    m->init_results_2d_fv();
    for (std::int32_t step = 1; step <= 3; ++step) m->write_results_step_2d_fv();

    const std::string stem = tmp.path() + "/bloc1";
    const std::size_t step_bytes = 2 * 1000;
    for (const char* ext : c.written)
      EXPECT_EQ(fs::file_size(stem + ext), 2 * step_bytes + 1200) << ext;
    for (const char* ext : c.empty) EXPECT_EQ(fs::file_size(stem + ext), 0U) << ext;
    for (std::int32_t step = 1; step <= 3; ++step) {
      EXPECT_EQ(ResultsStepRead(stem, step).block().field_record, 1 + 2 * (step - 1)) << step;
    }
    // ".RH" of the step: the depth; kind 4 its fifth unknown, kind 5 that
    // over the depth.
    const std::vector<float> h = results_floats(stem + ".RH");
    const NODE_2D_FV& first = *m->computed_nodes(1);
    const std::span<const UNKNOWNS_NODE> u = first.unknowns();
    const double want = c.kind == 4   ? u[4].previous_value
                        : c.kind == 5 ? u[4].previous_value / u[1].previous_value
                                      : u[1].previous_value;
    EXPECT_EQ(h[0], static_cast<float>(want));
  }
}

TEST(Results2DFV, StepRefusedBeforeWritingWhenTheNodesLackTheUnknowns) {
  TempDir tmp;
  ResultsRun r(tmp, 3, 2);
  MODEL_2D_FV& m = r.model();
  r.wet_all();
  EXPECT_THROW(m.write_results_step_2d_fv(), ArgumentError);  // no set made yet
  EXPECT_TRUE(fs::is_empty(tmp.path()));
  m.init_results_2d_fv();
  m.turbulence_model = 4;  // reads unknowns 5 and 6 of four
  const auto header = fs::file_size(r.file(".HEAD"));
  EXPECT_THROW(m.write_results_step_2d_fv(), ArgumentError);
  EXPECT_EQ(fs::file_size(r.file(".HEAD")), header);
  EXPECT_EQ(fs::file_size(r.file(".RCSR")), 0U);
}

// ---- When write_results writes ----------------------------------------------------------

TEST(Results2DFV, IterationModeWritesEveryWholeFrequency) {
  for (const double frequency : {10.0, 10.9}) {
    SCOPED_TRACE(frequency);
    TempDir tmp;
    ResultsRun r(tmp, 3, 2);
    MODEL_2D_FV& m = r.model();
    m.init_results_2d_fv();
    r.wet_all();
    m.write_type = 1;
    m.write_frequency = frequency;
    std::vector<std::int32_t> written;
    for (m.iteration = 0; m.iteration <= 25; ++m.iteration) {
      m.results_written = false;
      m.write_results();
      if (m.results_written) written.push_back(m.iteration);
    }
    EXPECT_EQ(written, (std::vector<std::int32_t>{0, 10, 20}));
    EXPECT_EQ(results_stored_steps(r.file("")), 3);
    EXPECT_EQ(ResultsStepRead(r.file(""), 3).set.step_record.step_number, 20);
  }
}

TEST(Results2DFV, IterationModeBelowOneNeverDividesByZero) {
  for (const double frequency : {0.5, 0.0, -3.0, std::nan("")}) {
    SCOPED_TRACE(frequency);
    TempDir tmp;
    ResultsRun r(tmp, 3, 2);
    MODEL_2D_FV& m = r.model();
    m.init_results_2d_fv();
    m.write_type = 1;
    m.write_frequency = frequency;
    for (m.iteration = 0; m.iteration < 3; ++m.iteration) m.write_results();
    EXPECT_EQ(results_stored_steps(r.file("")), 3);
  }
}

TEST(Results2DFV, TimeModeCatchesUpOneOutputPerCall) {
  TempDir tmp;
  ResultsRun r(tmp, 3, 2);
  MODEL_2D_FV& m = r.model();
  m.init_results_2d_fv();
  m.write_type = 2;
  m.write_frequency = 60.0;
  m.last_write_time = 0.0;
  struct Call {
    double time;
    bool written;
    double next;
  };
  const std::vector<Call> calls = {{0.0, true, 60.0},    {59.9, false, 60.0},
                                   {60.0, true, 120.0},  {200.0, true, 180.0},
                                   {205.0, true, 240.0}, {206.0, false, 240.0}};
  std::vector<double> times;
  for (const Call& c : calls) {
    SCOPED_TRACE(c.time);
    m.current_time = c.time;
    m.results_written = false;
    m.write_results();
    EXPECT_EQ(m.results_written, c.written);
    EXPECT_EQ(m.last_write_time, c.next);
    if (c.written) times.push_back(c.time);
  }
  ASSERT_EQ(results_stored_steps(r.file("")), 4);
  for (std::int32_t n = 1; n <= 4; ++n) {
    EXPECT_EQ(ResultsStepRead(r.file(""), n).set.step_record.time, times[n - 1]);
  }
}

// The log byte for byte with a fixed clock, and the console: the entries
// are dated and never echoed; "Time step : " only with verbose.
TEST(Results2DFV, LogEntriesAndConsoleLine) {
  for (const bool verbose : {false, true}) {
    SCOPED_TRACE(verbose);
    TempDir tmp;
    ManualClock clock(LocalDateTime{2021, 3, 5, 10, 20, 30, 0});
    ScopedClock use_clock(clock);
    RecordingConsole screen;
    ScopedConsole use_screen(screen);
    ResultsRun r(tmp, 3, 2);
    MODEL_2D_FV& m = r.model();
    m.verbose = verbose;
    m.logs[0].open_log_file(tmp.path() + "/run", LOG_FILE::kText);
    m.init_results_2d_fv();
    m.dt = 0.5;
    m.write_type = 1;
    m.write_frequency = 10.0;
    for (m.iteration = 0; m.iteration <= 10; ++m.iteration) m.write_results();
    clock.advance(3.0);
    m.write_type = 2;
    m.write_frequency = 60.0;
    m.current_time = 200.0;
    m.dt = 1.25;
    m.write_results();
    m.logs[0].close_log_file();

    const std::string stamp = "05/03/2021  at 10:20:30,       0,";
    const std::string later = "05/03/2021  at 10:20:33,       3,";
    EXPECT_EQ(test::read_file(tmp.path() + "/run.log"),
              " fichier_log\n" + stamp + "Write results,           0,\n" +  //
                  stamp + "Current Timestep,,        0.5000\n" +            //
                  stamp + "Current Timestep,,        0.5000\n" +            //
                  stamp + "Write results,          10,\n" +                 //
                  stamp + "Current Timestep,,        0.5000\n" +            //
                  stamp + "Current Timestep,,        0.5000\n" +            //
                  later + "Write results,,      200.0000\n" +               //
                  later + "Current Timestep,,        1.2500\n");
    const std::string line = ftn::list_record("Time step : ", 0.5) + "\n";
    const std::string last = ftn::list_record("Time step : ", 1.25) + "\n";
    EXPECT_EQ(screen.transcript(), verbose ? line + line + last : "");
  }
}

// With the time counter on, each output has the interval timer report the
// time since the previous output (the timer restarts) on the console and in
// stem ".count"; off, neither.
TEST(Results2DFV, IntervalTimerReportsAndRestartsAtEachOutput) {
  for (const bool timing : {false, true}) {
    SCOPED_TRACE(timing);
    TempDir tmp;
    ManualClock clock(LocalDateTime{2021, 3, 5, 10, 20, 30, 0});
    ScopedClock use_clock(clock);
    RecordingConsole screen;
    ScopedConsole use_screen(screen);
    ResultsRun r(tmp, 3, 2);
    MODEL_2D_FV& m = r.model();
    m.verbose = true;
    m.loop_flags.use_time_counter = timing;
    m.timers[1].open_count_file(tmp.path() + "/run");
    m.init_results_2d_fv();
    m.write_type = 1;
    m.write_frequency = 10.0;
    clock.advance(2.0);
    m.iteration = 0;
    m.write_results();
    clock.advance(5.0);
    m.iteration = 10;
    m.write_results();
    const std::string count = test::read_file(tmp.path() + "/run.count");
    const std::string& text = screen.transcript();
    std::size_t reports = 0;
    for (std::size_t at = text.find("Simulation"); at != std::string::npos;
         at = text.find("Simulation", at + 1)) {
      ++reports;
    }
    if (timing) {
      EXPECT_EQ(count, "      10\t     5.0000\t     5.0000\t     0.0000\n");
      EXPECT_EQ(reports, 2U);
    } else {
      EXPECT_EQ(count.find("      10"), std::string::npos) << count;
      EXPECT_EQ(reports, 0U);
    }
  }
}

// ---- Reading a run back ------------------------------------------------------------------

// A lake at rest over a wavy bed, every step written: the level read back
// (the 4-byte depth plus the 4-byte bed of ".topini") is the lake's to the
// rounding of the two values; from an 8-byte set, with the model's bed, to
// round-off.
TEST(Results2DFV, LakeAtRestReadBack) {
  struct Case {
    std::int32_t precision;
    double base;
    double tolerance;
  };
  for (const Case& c : {Case{4, 0.0, 1.2e-7}, Case{4, 1000.0, 6.2e-5}, Case{8, 0.0, 1e-12},
                        Case{8, 1000.0, 1e-12}}) {
    SCOPED_TRACE(testing::Message() << "precision " << c.precision << ", bed at " << c.base);
    TempDir tmp;
    ResultsRun r(tmp, 12, 10, c.precision);
    MODEL_2D_FV& m = r.model();
    const double level = c.base + 1.0;
    r.run.set_all([&](double x, double y, double& z, double& h) {
      z = c.base + 0.3 + 0.2 * std::sin(0.7 * x) * std::cos(0.5 * y);
      h = level - z;
    });
    r.run.start();
    m.write_type = 1;
    m.write_frequency = 1.0;
    m.init_results_2d_fv();
    m.end_time = 1e30;
    for (std::int32_t k = 0; k < 4; ++k) {
      m.write_results();
      r.run.step();
    }
    QUOR_REAL_2D bed;
    bed.read_file_array(r.file(".topini"));
    QUOR_RESULTS set;
    set.set_stem(r.file(""));
    ASSERT_EQ(set.get_nb_steps_quor_results(), 4);
    constexpr std::int32_t nbx = 14;
    constexpr std::int32_t nby = 12;
    std::vector<float> h(nbx * nby), qx(nbx * nby), qy(nbx * nby);
    double worst = 0.0;
    for (std::int32_t n = 1; n <= 4; ++n) {
      set.read_step_depth_and_discharges(n, 1, nbx, nby, h, qx, qy);
      if (c.precision == 8) {
        set.read_step_header_quor_results(n);
        QUOR_RESULT_BLOCK& block = set.block(1);
        block.read_sparse_index_quor_result_block();
        block.read_step_quor_result_block(results::select_depth);
      }
      for (std::int32_t j = 1; j <= 10; ++j) {
        for (std::int32_t i = 1; i <= 12; ++i) {
          const std::size_t at = static_cast<std::size_t>(j * nbx + i);
          const double surface =
              c.precision == 4
                  ? static_cast<double>(h[at]) + static_cast<double>(bed.value(i + 1, j + 1))
                  : set.block(1).field_4(i + 1, j + 1) + r.run.z(i, j);
          worst = std::max(worst, std::abs(surface - level));
        }
      }
    }
    EXPECT_LE(worst, c.tolerance);
  }
}

// The same run on 1, 2, 3 and 8 threads writes the same bytes.
TEST(Results2DFV, ResultFilesDoNotDependOnThreads) {
  std::vector<std::vector<std::string>> runs;
  const std::vector<std::string> names = {"bloc1.HEAD", "bloc1.RCSR", "bloc1.RH",
                                          "bloc1.RUH",  "bloc1.RVH",  "bloc1.topini"};
  for (const std::int32_t threads : {1, 2, 3, 8}) {
    TempDir tmp;
    ResultsRun r(tmp, 80, 60, 4);
    MODEL_2D_FV& m = r.model();
    // A dam break over a wet bed; the front stays wet, the rest still.
    r.run.set_all([](double x, double, double& z, double& h) {
      z = 0.01 * x;
      h = x < 30.0 ? 2.0 : 0.5;
    });
    r.run.start();
    m.step_threads = threads;
    m.write_type = 1;
    m.write_frequency = 1.0;
    m.init_results_2d_fv();
    m.end_time = 1e30;
    for (std::int32_t k = 0; k < (test::sanitized_build ? 3 : 10); ++k) {
      m.write_results();
      r.run.step();
    }
    m.write_results_step_2d_fv();
    std::vector<std::string> files;
    for (const std::string& name : names) files.push_back(test::read_file(tmp.path() + "/" + name));
    EXPECT_GT(files[2].size(), 0U);
    runs.push_back(std::move(files));
  }
  for (std::size_t t = 1; t < runs.size(); ++t) {
    for (std::size_t f = 0; f < names.size(); ++f) {
      EXPECT_TRUE(runs[t][f] == runs[0][f]) << names[f] << ", run " << t;
    }
  }
}

}  // namespace
}  // namespace vorozo
