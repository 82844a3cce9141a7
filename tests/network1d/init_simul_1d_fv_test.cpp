// The set-up of a network from a directory of text files: what it builds
// against the same network put together in memory, the order of its steps
// and what depends on that order, the reset, the model dimensions, the
// first state, and the readers' errors naming their file.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/text_file.hpp"
#include "geometry/tree_support.hpp"
#include "network1d/border_1d_pure_water.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "network1d/node_1d_pure_water.hpp"
#include "network1d/support/network_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::error_text;
using test::read_file;
using test::Xyz;

// A test-only network of pure-water cells and borders, made as the
// network's creators make them. Its data reader puts the rows of ".aini"
// (when there is one) onto the cells' start wetted areas; its list builder
// takes every cell and border. Every step of a set-up records its name.
class FileNetwork final : public NETWORK_1D_FV_PW {
 public:
  std::vector<std::string> calls;

  void run_simul() override {}
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(std::int32_t,
                                                                    const EXCHANGE_ZONE*) override {
    return nullptr;
  }
  void add_exchange_list(std::int32_t, std::int32_t, const EXCHANGE_LIST_OF_VERTEX&,
                         ExchangeHandle&) override {}
  void get_exchange_values(std::span<double>, std::int32_t, std::int32_t, std::int32_t) override {}
  void put_exchange_values(std::span<const double>, std::int32_t, std::int32_t,
                           std::int32_t) override {}
  double* get_pointer_to_unknown(std::int32_t, const CellAddress&) override { return nullptr; }
  INFILTRATION_ZONE* get_infiltration_zone(std::int32_t) override { return nullptr; }

  void create_nodes_1d_fv() override {
    const std::int32_t n = number_of_nodes_allocated;
    start_nodes_1d_fv(n);
    if (n > 0) make_nodes_1d_fv<NODE_1D_PURE_WATER>(1, n);
    for (NODE_1D_FV* cell : nodes) {
      cell->attach_section_node_1d_fv(number_of_section_values, section_table_option,
                                      section_table_columns);
      cell->allocate_unknowns_node_fv();
      cell->allocate_sources_node_fv();
      cell->link_section_values_node_1d_pw();
    }
  }
  void create_borders_1d_fv() override {
    const std::int32_t n = number_of_borders;
    start_borders_1d_fv(n);
    if (number_of_inner_borders > 0) {
      make_borders_1d_fv<BORDER_1D_PURE_WATER>(1, number_of_inner_borders);
    }
    if (n > number_of_inner_borders) {
      make_borders_1d_fv<BORDER_1D_OUTER_BC_PURE_WATER>(number_of_inner_borders + 1,
                                                        n - number_of_inner_borders);
    }
    for (std::int32_t k = 1; k <= n; ++k) {
      BORDER_FV_1D& border = *borders[static_cast<std::size_t>(k - 1)];
      border.kind = k <= number_of_inner_borders ? inner_border_kind : end_border_kind;
      border.prepare_border_fv_1d(*this, k);
      border.allocate_value_records_border_fv(4);
      border.allocate_flux_values_border_fv_1d();
    }
  }
  void read_data_1d_fv() override {
    calls.emplace_back("data");
    if (file_exists(std::string(simulation_stem) + ".aini")) {
      put_tabular_values_1d_fv(open_model_file_1d_fv(".aini"), 2, 1);
    }
  }
  void find_computed_nodes_and_borders_1d_fv() override {
    calls.emplace_back("computed lists");
    for (NODE_1D_FV* cell : nodes) computed_nodes.add_node_to_list_1d_fv(cell);
    for (BORDER_FV_1D* border : borders) computed_borders.add_border_to_list_1d_fv(border);
    number_of_cfl_nodes = number_of_rhs_nodes = computed_nodes.count;
  }
  void update_computed_lists_1d_fv() override {}
  void after_boundary_conditions_hook_1d_fv() override { calls.emplace_back("after bc"); }
  void after_computed_lists_hook_1d_fv() override { calls.emplace_back("after lists"); }

  // The library's steps, recorded.
  void open_log_file_mesh() override {
    calls.emplace_back("log");
    NETWORK_1D_FV_PW::open_log_file_mesh();
  }
  void impose_model_parameters() override {
    calls.emplace_back("impose");
    NETWORK_1D_FV_PW::impose_model_parameters();
  }
  void read_parameters_1d_fv() override {
    calls.emplace_back("param");
    NETWORK_1D_FV_PW::read_parameters_1d_fv();
  }
  void init_lists_mesh_1d_fv() override {
    calls.emplace_back("lists");
    NETWORK_1D_FV_PW::init_lists_mesh_1d_fv();
  }
  void mesher_1d_fv() override {
    calls.emplace_back("mesher");
    NETWORK_1D_FV_PW::mesher_1d_fv();
  }
  void read_pid_controllers_1d_fv(std::string_view file) override {
    calls.emplace_back("PIDs");
    NETWORK_1D_FV_PW::read_pid_controllers_1d_fv(file);
  }
  void read_boundary_conditions_1d_fv() override {
    calls.emplace_back("cl");
    NETWORK_1D_FV_PW::read_boundary_conditions_1d_fv();
  }
  void update_borders_1d_fv() override {
    calls.emplace_back("update borders");
    NETWORK_1D_FV_PW::update_borders_1d_fv();
  }
  void set_downstream_bc_border_1d_fv(std::optional<std::int32_t> tree = std::nullopt) override {
    calls.emplace_back("downstream");
    NETWORK_1D_FV_PW::set_downstream_bc_border_1d_fv(tree);
  }
  void update_from_parameters(DYNAMIC_LIST_OF_GROUP* set = nullptr,
                              std::int32_t* result = nullptr) override {
    // Only the call is recorded: the steady state of this branched network
    // is refused (it runs through the time loop).
    calls.emplace_back("steady");
    static_cast<void>(set);
    static_cast<void>(result);
  }
};

// The skeleton: zone 1 holds two tributaries meeting the main reach at
// (10, 0, 10), the main reach ending lowest at (20, 0, 8), the root of
// tree 1; zone 2 a reach of its own (tree 2).
using Polyline = std::vector<Xyz>;
const std::vector<std::vector<Polyline>> kSkeleton{{{{0, 10, 12}, {5, 5, 11}, {10, 0, 10}},
                                                    {{0, -10, 12}, {5, -5, 11}, {10, 0, 10}},
                                                    {{10, 0, 10}, {15, 0, 9}, {20, 0, 8}}},
                                                   {{{100, 0, 20}, {105, 0, 19}, {110, 0, 18}}}};

std::string vecz_text(const std::vector<std::vector<Polyline>>& zones) {
  const auto real = [](double v) { return std::to_string(v); };
  std::string t = "0.0 0.0\n" + std::to_string(zones.size()) + "\n";
  for (const auto& zone : zones) {
    t += "reaches\n" + std::to_string(zone.size()) + "\n";
    for (const Polyline& line : zone) {
      t += "reach\n" + std::to_string(line.size()) + "\n";
      for (const Xyz& p : line) t += real(p[0]) + " " + real(p[1]) + " " + real(p[2]) + "\n";
      t += "0, 1, 0,#FALSE#,#FALSE#,#FALSE#,#FALSE#, 0,#FALSE#\n";
      t += "\"...\", 5, 0.0, 0.0,#FALSE#,#FALSE#,\"arial\", 10, 0,#FALSE#\n";
      t += "#TRUE#\n";
    }
  }
  return t;
}

// The model directory: skeleton, keyed parameters, the start areas of two
// cells, a water-level controller (number 3) and a discharge one (-2), and
// conditions on the four free ends, among them the controlled outlet.
struct ModelDirectory {
  test::TempDir dir;
  ModelDirectory() {
    write("in.vecz", vecz_text(kSkeleton));
    write("in.param",
          " Time :\n"
          "Start Time\t100.0\tStarting time (double)\n"
          " Temporal scheme :\n"
          "RK model\t1\tRunge-Kutta scheme\n");
    // Zone 1, polyline 3, segment 2: the outlet's cell; zone 2's first cell.
    write("in.aini", "2\n1 3 2 2.5\n2 1 1 0.75\n");
    write("level.pid", "2\n9.0\n1.5\n0\n0\nF\n");
    write("flow.pid", "1\n4.0\n1\n0\n0\nF\n");
    write("in.PIDs", "2\n3 '" + dir.file("level.pid") + "'\n-2 '" + dir.file("flow.pid") + "'\n");
    write("in.cl",
          "4\n"
          "1 3 -1 8 3\n"
          "1 1 1 31 5.0\n"
          "1 2 1 1 0.5\n"
          "2 1 1 8 -2.7\n");
  }
  void write(const std::string& name, const std::string& text) const {
    write_text_file(dir / name, text);
  }
  void set_names(MESH_1D_FV& mesh) const { mesh.set_simul_names(dir.path(), "in"); }
};

// The same network without the skeleton and parameter files: the reaches
// added in memory, then the steps the earlier tests take one by one.
void build_in_memory(FileNetwork& mesh, const ModelDirectory& model) {
  model.set_names(mesh);
  mesh.model_kind = 1;
  for (std::size_t z = 0; z < kSkeleton.size(); ++z) {
    mesh.skeleton.add_new_zone_zones();
    for (const Polyline& line : kSkeleton[z]) {
      test::add_reach(mesh.skeleton, static_cast<std::int32_t>(z + 1), line);
    }
  }
  mesh.init_lists_mesh_1d_fv();
  mesh.mesher_1d_fv();
  mesh.read_data_1d_fv();
  mesh.read_pid_controllers_1d_fv(model.dir / "in.PIDs");
  mesh.read_boundary_conditions_1d_fv();
  mesh.update_borders_1d_fv();
  mesh.find_computed_nodes_and_borders_1d_fv();
  mesh.set_downstream_bc_border_1d_fv();
}

// The border at one end of a polyline, found from the vertex's number (the
// mesher's), not through the cells.
BORDER_FV_1D* border_at_end(const MESH_1D_FV& mesh, const VECTOR_END& end) {
  const VECTOR& v = *mesh.skeleton.zones(end.zone)->vectors(end.vector);
  return mesh.borders[(end.at_start ? v.first() : v.last())->vertex->id - 1];
}

// The outlet of the model directory's skeleton: tree 1's root.
BORDER_FV_1D& outlet_of(const MESH_1D_FV& mesh) {
  return *border_at_end(mesh, {1, 3, false});
}

std::vector<double> sums_of(std::span<const double> v) {
  return {v.begin(), v.end()};
}

// What a cell and a border hold that the set-up decides.
struct CellView {
  std::array<std::int32_t, 4> numbers;  // zone, vector, segment, number
  std::array<double, 8> reals;          // length, x, y, z, bed, area, discharge, depth
  bool operator==(const CellView&) const = default;
};
CellView view_of(const NODE_1D_FV& c) {
  return {{c.index_i, c.index_j, c.index_k, c.position_number},
          {c.length, c.position.x, c.position.y, c.position.z, c.unknowns()[0].previous_value,
           c.unknowns()[1].previous_value, c.unknowns()[2].previous_value, *c.section_values()[1]}};
}
struct BorderView {
  std::array<std::int32_t, 6> numbers;  // number, kind, bc kind, cells, controller
  std::vector<double> reals;            // position, distance, bc values, coefficients
  bool sections_linked;
  bool operator==(const BorderView&) const = default;
};
BorderView view_of(const BORDER_FV_1D& b) {
  std::vector<double> r{b.position.x, b.position.y, b.position.z, b.node_distance};
  for (double v : b.bc_values()) r.push_back(v);
  for (double v : b.bc_coefficients()) r.push_back(v);
  return {{b.position_number, b.kind, b.bc_type, b.upstream_node->position_number,
           b.downstream_node->position_number, b.pid_controller() ? b.pid_controller()->id : 0},
          r,
          b.extra_unknowns()[1].left_value == b.upstream_node->section_values()[1]};
}

TEST(InitSimul1D, ADirectoryBuildsWhatTheInMemoryStepsBuild) {
  ModelDirectory model;
  FileNetwork from_files;
  model.set_names(from_files);
  from_files.model_kind = 1;
  from_files.init_simul();

  FileNetwork in_memory;
  build_in_memory(in_memory, model);

  ASSERT_EQ(from_files.number_of_nodes, 8);
  ASSERT_EQ(from_files.number_of_borders, 12);
  EXPECT_EQ(from_files.number_of_reaches, 4);
  EXPECT_EQ(from_files.number_of_junctions, in_memory.number_of_junctions);
  EXPECT_EQ(from_files.number_of_inner_borders, 4);
  EXPECT_EQ(from_files.number_of_nodes, in_memory.number_of_nodes);
  EXPECT_EQ(from_files.number_of_borders, in_memory.number_of_borders);
  for (std::int32_t k = 1; k <= from_files.number_of_nodes; ++k) {
    EXPECT_EQ(view_of(*from_files.nodes[k - 1]), view_of(*in_memory.nodes[k - 1])) << "cell " << k;
  }
  for (std::int32_t k = 1; k <= from_files.number_of_borders; ++k) {
    EXPECT_EQ(view_of(*from_files.borders[k - 1]), view_of(*in_memory.borders[k - 1]))
        << "border " << k;
  }
  EXPECT_EQ(from_files.number_of_pid_controllers, 2);
  EXPECT_EQ(from_files.number_of_computed_nodes(), 8);
  EXPECT_EQ(from_files.number_of_computed_borders(), 12);
  EXPECT_EQ(from_files.current_time, 100.0);
  EXPECT_EQ(from_files.rk_stages, 1);
  EXPECT_EQ(from_files.scheme_mode, 1);

  // What the conditions put on the ends, spelt out once: the outlet's
  // level controller starts from its cell's level, bed 8.5 + 2.5 / 1.
  const auto end = [&](std::int32_t zone, std::int32_t line, bool first) -> BORDER_FV_1D& {
    const VECTOR& v = *from_files.skeleton.zones(zone)->vectors(line);
    return *from_files.borders[(first ? v.first() : v.last())->vertex->id - 1];
  };
  BORDER_FV_1D& outlet = end(1, 3, false);
  EXPECT_EQ(outlet.bc_type, 8);
  EXPECT_EQ(outlet.bc_values()[0], 11.0);
  EXPECT_EQ(end(1, 1, true).bc_type, 3);
  EXPECT_EQ(end(1, 1, true).bc_values()[1], 5.0);
  EXPECT_EQ(end(1, 2, true).bc_values()[0], 0.5);
  EXPECT_EQ(end(2, 1, true).pid_controller()->id, -2);
  EXPECT_EQ(end(1, 1, false).bc_type, kConditionJunction);
  // Tree 1's root is the outlet: its border is the downstream border of
  // the reach's last cell.
  EXPECT_EQ(from_files.downstream_bc_border, &outlet);
  EXPECT_EQ(outlet.upstream_node->downstream_border, &outlet);
  EXPECT_EQ(from_files.upstream_bc_borders.count, 0);
  from_files.close_log_files_mesh();
  EXPECT_NE(read_file(from_files.output_stem + ".log").find("Impose model parameters"),
            std::string::npos);
}

TEST(InitSimul1D, StepsRunInOrderAndWhatDependsOnTheOrderHolds) {
  struct Case {
    const char* name;
    std::optional<std::string> param;  // absent: no ".param"
    bool pids;                         // keep ".PIDs" (and the kind-8 records)
    std::vector<std::string> calls;
  };
  const std::vector<std::string> head{"log", "impose", "param", "lists", "mesher", "data"};
  const std::vector<std::string> tail{"cl",          "update borders", "after bc", "computed lists",
                                      "after lists", "downstream"};
  const auto sequence = [&](std::vector<std::string> middle, bool steady) {
    std::vector<std::string> s = head;
    s.insert(s.end(), middle.begin(), middle.end());
    s.insert(s.end(), tail.begin(), tail.end());
    if (steady) s.emplace_back("steady");
    return s;
  };
  const std::vector<Case> cases{
      {"keyed parameters", " Time :\nStart Time\t100.0\tc\n", true, sequence({"PIDs"}, false)},
      {"steady state asked", " Initialisation :\nSteady_state\t1\tc\n", true,
       sequence({"PIDs"}, true)},
      {"steady state 0", " Initialisation :\nSteady_state\t0\tc\n", true,
       sequence({"PIDs"}, false)},
      {"no parameter file", std::nullopt, true, sequence({"PIDs"}, false)},
      {"no controller list", std::nullopt, false, sequence({}, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelDirectory model;
    delete_file(model.dir / "in.param");
    if (c.param) model.write("in.param", *c.param);
    if (!c.pids) {
      delete_file(model.dir / "in.PIDs");
      model.write("in.cl", "2\n1 1 1 31 5.0\n1 2 1 1 0.5\n");
    }
    FileNetwork mesh;
    model.set_names(mesh);
    mesh.model_kind = 1;
    mesh.init_simul();
    EXPECT_EQ(mesh.calls, c.calls);
    // Without a ".param" the defaults are used and their template is left
    // beside the inputs.
    EXPECT_TRUE(file_exists(model.dir / "in.param.default"));
    EXPECT_EQ(mesh.number_of_pid_controllers, c.pids ? 2 : 0);
  }

  // The data come before the conditions: read the other way round, the
  // outlet's controller would start from the bare bed, 8.5.
  ModelDirectory model;
  FileNetwork mesh;
  model.set_names(mesh);
  mesh.model_kind = 1;
  mesh.init_simul();
  EXPECT_EQ(outlet_of(mesh).bc_values()[0], 11.0);
  // The borders were completed after the mesher linked them to their cells.
  for (BORDER_FV_1D* b : mesh.borders) {
    EXPECT_EQ(b->extra_unknowns()[3].left_value, b->upstream_node->section_values()[3]);
    EXPECT_EQ(b->extra_unknowns()[3].right_value, b->downstream_node->section_values()[3]);
  }
  // It runs once: a second set-up is refused before the skeleton is read.
  const std::int32_t cells = mesh.number_of_nodes;
  EXPECT_NE(error_text([&] { mesh.init_simul(); }).find("made already"), std::string::npos);
  EXPECT_EQ(mesh.skeleton.zones.count(), 2);
  EXPECT_EQ(mesh.number_of_nodes, cells);
}

TEST(InitSimul1D, ResetReturnsToTheStartTimeWithDataConditionsAndListsAgain) {
  struct Case {
    const char* name;
    std::optional<std::string> param;
    double start;
  };
  const std::vector<Case> cases{
      {"Start Time 100", " Time :\nStart Time\t100.0\tc\n", 100.0},
      {"no Start Time", " Time :\nMaximum time\t50.0\tc\n", 0.0},
      {"positional file", "5\n10.0\n1.0\n1\n0.0\n1\n1\n0.25\n20.0\n", 0.0},
      {"no parameter file", std::nullopt, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelDirectory model;
    delete_file(model.dir / "in.param");
    if (c.param) model.write("in.param", *c.param);
    FileNetwork mesh;
    model.set_names(mesh);
    mesh.model_kind = 1;
    mesh.init_simul();
    EXPECT_EQ(mesh.current_time, c.start);

    // A run's traces.
    mesh.current_time = 777.0;
    mesh.iteration = 12;
    mesh.current_stage = 2;
    mesh.run_status = 3;
    mesh.step_mode = StepMode::steady_relaxation;
    mesh.exchange_lists = std::make_unique<DYNAMIC_LIST_OF_EXCHANGE_LISTS>();
    mesh.exchange_lists->grow_list_of_exchange_lists(2);
    NODE_1D_FV& outlet_cell = *outlet_of(mesh).upstream_node;
    outlet_cell.unknowns()[1].previous_value = 40.0;
    outlet_of(mesh).bc_values()[0] = -1.0;
    NODE_1D_FV* const first_cell = mesh.computed_nodes(1);
    mesh.calls.clear();

    mesh.reset_simul();
    EXPECT_EQ(mesh.calls,
              (std::vector<std::string>{"data", "cl", "update borders", "computed lists"}));
    EXPECT_EQ(mesh.current_time, c.start);
    EXPECT_EQ(mesh.iteration, 0);
    EXPECT_EQ(mesh.current_stage, 0);
    EXPECT_EQ(mesh.run_status, 0);
    EXPECT_EQ(mesh.step_mode, StepMode::time_accurate);  // a run after a reset is one in time
    EXPECT_EQ(mesh.exchange_lists->count, 0);
    // The data and the conditions read again, the lists rebuilt from the
    // start rather than appended to.
    EXPECT_EQ(outlet_cell.unknowns()[1].previous_value, 2.5);
    EXPECT_EQ(outlet_of(mesh).bc_values()[0], 11.0);
    EXPECT_EQ(mesh.number_of_computed_nodes(), 8);
    EXPECT_EQ(mesh.number_of_computed_borders(), 12);
    EXPECT_EQ(mesh.computed_nodes(1), first_cell);
    EXPECT_EQ(first_cell->list_index, 1);
  }
}

// Every field the imposition sets, scrambled, then imposed again.
struct Dimensions {
  std::int8_t scheme_mode, inner_kind, end_kind;
  std::array<std::int8_t, 18> codes;
  std::array<std::int8_t, 13> counts;
  std::vector<std::int8_t> relation_kinds;
  bool operator==(const Dimensions&) const = default;
};
Dimensions dimensions(const MESH_1D_FV& m) {
  return {m.scheme_mode,
          m.inner_border_kind,
          m.end_border_kind,
          m.scheme_codes,
          {m.unknown_count, m.node_value_count, m.border_unknown_count, m.model_count_a,
           m.border_flux_count, m.node_array_size_a, m.tabular_relation_option,
           m.section_table_option, m.section_table_columns, m.number_of_tabular_relations,
           m.number_of_section_values, m.border_extra_count, m.number_of_bc_coefficients},
          m.tabular_relation_kinds};
}

TEST(InitSimul1D, ModelKindOneImposesTheNetworkDimensionsAnotherKindNothing) {
  for (const std::int32_t kind : {1, 2, 0}) {
    SCOPED_TRACE(kind);
    test::TempDir dir;
    FileNetwork mesh;
    mesh.set_simul_names(dir.path(), "in");
    mesh.open_log_file_mesh();
    mesh.verbose = false;
    mesh.model_kind = kind;
    mesh.scheme_mode = 9;
    mesh.inner_border_kind = 20;
    mesh.end_border_kind = 3;
    mesh.scheme_codes.fill(9);
    for (std::int8_t* count :
         {&mesh.unknown_count, &mesh.node_value_count, &mesh.border_unknown_count,
          &mesh.model_count_a, &mesh.border_flux_count, &mesh.node_array_size_a,
          &mesh.tabular_relation_option, &mesh.section_table_option, &mesh.section_table_columns,
          &mesh.number_of_tabular_relations, &mesh.number_of_section_values,
          &mesh.border_extra_count, &mesh.number_of_bc_coefficients}) {
      *count = 9;
    }
    mesh.tabular_relation_kinds = {9, 9};
    const Dimensions before = dimensions(mesh);
    mesh.NETWORK_1D_FV_PW::impose_model_parameters();
    if (kind != 1) {
      EXPECT_EQ(dimensions(mesh), before);
    } else {
      const Dimensions network{1,
                               1,
                               6,
                               {9, 3, 4, 5, 7, 9, 9, 1, 2, 2, 3, 5, 4, 5, 5, 6, 9, 1},
                               {3, 2, 1, 2, 5, 3, 0, -1, 3, 4, 4, 3, 3},
                               {0}};
      EXPECT_EQ(dimensions(mesh), network);
    }
    mesh.close_log_files_mesh();
    EXPECT_NE(read_file(dir / "in.log").find("Impose model parameters"), std::string::npos);
  }
}

TEST(InitSimul1D, ListsEmptiedAndTheFirstStateOfTheAveragedBorders) {
  test::TestMesh1DFV mesh;
  test::make_reach(mesh, 4, 1.0);
  mesh.number_of_nodes = 4;
  mesh.number_of_borders = 5;
  mesh.init_lists_mesh_1d_fv();
  for (BORDER_FV_1D* b : mesh.borders) {
    mesh.computed_borders.add_border_to_list_1d_fv(b);
    mesh.upstream_bc_borders.add_border_to_list_1d_fv(b);
    b->allocate_flux_values_border_fv_1d();
    b->fluxes()[0] = 2.0;
    for (std::size_t u = 0; u < 3; ++u) b->unknowns()[u].center_value = u + 1.0;
  }
  for (NODE_1D_FV* c : mesh.nodes) {
    mesh.computed_nodes.add_node_to_list_1d_fv(c);
    for (UNKNOWNS_NODE& u : c->unknowns()) u = {7.0, 3.0, 5.0};
  }
  const auto border = [&](std::int32_t k) -> test::TestBorder1D& {
    return dynamic_cast<test::TestBorder1D&>(*mesh.borders[k - 1]);
  };

  // With no averaged border only the cells' accumulators are cleared.
  mesh.init_first_state();
  for (NODE_1D_FV* c : mesh.nodes) {
    const std::span<UNKNOWNS_NODE> u = c->unknowns();
    EXPECT_EQ(u[0].next_value, 3.0);
    EXPECT_EQ(u[1].next_value, 0.0);
    EXPECT_EQ(u[2].estimation, 3.0);
  }
  for (BORDER_FV_1D* b : mesh.borders) {
    EXPECT_TRUE(dynamic_cast<test::TestBorder1D&>(*b).calls.empty());
  }

  // Kinds 1, 2, 3 and 4 on borders 1 to 4; border 5, of kind 3, is not
  // computed. Sums left over from before are cleared first.
  for (std::int32_t k = 1; k <= 5; ++k) {
    mesh.averaged_borders.add_border_to_average_list_1d_fv(
        &border(k), static_cast<std::uint8_t>(k <= 4 ? k : 3));
  }
  border(5).computed_position = 0;
  border(1).value_sums()[0] = 100.0;
  border(3).flux_sums()[0] = 100.0;
  *border(4).scalar_sum_1() = 6.0;
  mesh.init_first_state();
  for (std::int32_t k = 1; k <= 4; ++k) {
    EXPECT_EQ(border(k).calls, (std::vector<std::string>{"dispatch", "fluxes"})) << k;
  }
  EXPECT_TRUE(border(5).calls.empty());
  EXPECT_EQ(sums_of(border(1).value_sums()), (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_EQ(sums_of(border(2).flux_sums()), (std::vector<double>{2.0, 0.0, 0.0, 0.0, 0.0}));
  EXPECT_EQ(sums_of(border(3).flux_sums()), (std::vector<double>{2.0, 0.0, 0.0, 0.0, 0.0}));
  EXPECT_EQ(sums_of(border(3).value_sums()), (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_EQ(*border(4).scalar_sum_1(), 6.0);
  EXPECT_EQ(sums_of(border(5).value_sums()), (std::vector<double>{0.0, 0.0, 0.0}));

  // The lists are emptied, their storage kept.
  mesh.init_lists_mesh_1d_fv();
  for (const auto* list :
       {static_cast<const DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT*>(&mesh.computed_borders),
        static_cast<const DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT*>(&mesh.upstream_bc_borders),
        static_cast<const DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT*>(&mesh.averaged_borders)}) {
    EXPECT_EQ(list->count, 0);
    EXPECT_TRUE(list->has_storage());
  }
  EXPECT_EQ(mesh.computed_nodes.count, 0);
  EXPECT_EQ(mesh.computed_borders.growth_step, 300000);
  EXPECT_EQ(mesh.computed_nodes.growth_step, 100000);

  // The cells link their sections again; an entry not made is named.
  *mesh.nodes[2]->section_values()[0] = 5.0;
  *mesh.nodes[2]->section_values()[3] = 4.0;
  mesh.update_nodes_1d_fv();
  EXPECT_EQ(*mesh.nodes[2]->section_values()[0], 0.0);
  EXPECT_EQ(*mesh.nodes[2]->section_values()[3], 1.0);
  mesh.number_of_nodes = 5;
  EXPECT_NE(error_text([&] { mesh.update_nodes_1d_fv(); }).find("cell 5 is not made"),
            std::string::npos);
  mesh.number_of_borders = 6;
  EXPECT_NE(error_text([&] { mesh.update_borders_1d_fv(); }).find("border 6 is not made"),
            std::string::npos);
}

TEST(InitSimul1D, AMissingOrMalformedInputIsTheLibrarysErrorNamingItsFile) {
  enum class Kind { Io, Content, Other };
  struct Case {
    const char* name;
    const char* file;  // replaced, or removed when text is absent
    std::optional<std::string> text;
    Kind kind;
    std::vector<std::string> in_message;
  };
  const std::vector<Case> cases{
      {"no skeleton", "in.vecz", std::nullopt, Kind::Io, {"in.vecz"}},
      {"skeleton cut short",
       "in.vecz",
       "0.0 0.0\n1\nreaches\n1\nreach\n3\n0 0 1\n",
       Kind::Content,
       {"in.vecz"}},
      {"skeleton with a one-segment reach",
       "in.vecz",
       vecz_text({{{{0, 0, 1}, {10, 0, 0}}}}),
       Kind::Other,
       {"zone 1, polyline 1"}},
      {"unknown parameter",
       "in.param",
       " Time :\nStart Tim\t1.0\tc\n",
       Kind::Content,
       {"in.param"}},
      {"unknown scheme",
       "in.param",
       " Temporal scheme :\nRK model\t0\tc\n",
       Kind::Content,
       {"in.param"}},
      {"controller list short", "in.PIDs", "3\n3 'x.pid'\n", Kind::Content, {"in.PIDs"}},
      {"controller file missing", "level.pid", std::nullopt, Kind::Io, {"level.pid"}},
      {"controller file bad", "level.pid", "2\nhigh\n", Kind::Content, {"level.pid"}},
      {"condition side 2", "in.cl", "1\n1 1 2 1 0.5\n", Kind::Content, {"in.cl:2"}},
      {"condition on zone 3", "in.cl", "1\n3 1 1 1 0.5\n", Kind::Content, {"in.cl:2"}},
      {"controller number 7", "in.cl", "1\n1 3 -1 8 7\n", Kind::Content, {"in.cl:2"}},
      {"series without its file", "in.cl", "1\n1 1 1 11 0.5\n", Kind::Io, {"in.evolcl"}},
      {"controlled end but no list", "in.PIDs", std::nullopt, Kind::Content, {"in.cl:2"}},
      {"data file bad", "in.aini", "2\n1 3 2 2.5\n", Kind::Content, {"in.aini"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelDirectory model;
    if (c.text) {
      model.write(c.file, *c.text);
    } else {
      delete_file(model.dir / c.file);
    }
    FileNetwork mesh;
    model.set_names(mesh);
    mesh.model_kind = 1;
    std::string message;
    Kind kind = Kind::Other;
    try {
      mesh.init_simul();
      ADD_FAILURE() << "no error";
      continue;
    } catch (const IoError& e) {
      kind = Kind::Io;
      message = e.what();
    } catch (const FileContentError& e) {
      kind = Kind::Content;
      message = e.what();
    } catch (const Error& e) {
      message = e.what();
    }
    EXPECT_EQ(kind, c.kind) << message;
    for (const std::string& part : c.in_message) {
      EXPECT_NE(message.find(part), std::string::npos) << message;
    }
  }

  // A missing ".cl" is a warning, not an error: the ends keep the mark the
  // preparation gave them.
  ModelDirectory model;
  delete_file(model.dir / "in.cl");
  FileNetwork mesh;
  model.set_names(mesh);
  mesh.model_kind = 1;
  mesh.init_simul();
  EXPECT_EQ(outlet_of(mesh).bc_type, kConditionJunction);
  mesh.close_log_files_mesh();
  EXPECT_NE(read_file(mesh.output_stem + ".log").find("Missing file : .cl"), std::string::npos);
}

// ---- The boundary borders of a skeleton tree -----------------------------------------

TEST(BoundaryBorders1D, TheRootAndTheOtherFreeEndsOfATree) {
  struct Case {
    const char* name;
    std::vector<std::vector<Polyline>> skeleton;
    std::int32_t tree;
    VECTOR_END root;  // zone, polyline, at its first vertex
    std::vector<VECTOR_END> others;
  };
  const Polyline falling{{0, 0, 3}, {10, 0, 2}, {20, 0, 1}};
  const Polyline rising{{0, 0, 1}, {10, 0, 2}, {20, 0, 3}};
  const std::vector<Case> cases{
      {"drawn downstream: root at the last vertex", {{falling}}, 1, {1, 1, false}, {{1, 1, true}}},
      {"drawn upstream: root at the first vertex", {{rising}}, 1, {1, 1, true}, {{1, 1, false}}},
      {"three reaches at a confluence", kSkeleton, 1, {1, 3, false}, {}},
      {"the second tree", kSkeleton, 2, {2, 1, false}, {{2, 1, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    FileNetwork mesh;
    mesh.set_simul_names(dir.path(), "in");
    for (std::size_t z = 0; z < c.skeleton.size(); ++z) {
      mesh.skeleton.add_new_zone_zones();
      for (const Polyline& line : c.skeleton[z]) {
        test::add_reach(mesh.skeleton, static_cast<std::int32_t>(z + 1), line);
      }
    }
    mesh.init_lists_mesh_1d_fv();
    mesh.mesher_1d_fv();
    mesh.set_downstream_bc_border_1d_fv(c.tree);
    mesh.add_upstream_bc_borders_1d_fv(c.tree);

    BORDER_FV_1D* const root = border_at_end(mesh, c.root);
    EXPECT_EQ(mesh.downstream_bc_border, root);
    // At a first vertex it is the upstream border of the polyline's first
    // cell, at a last vertex the downstream border of its last cell.
    EXPECT_EQ(c.root.at_start ? root->downstream_node->upstream_border
                              : root->upstream_node->downstream_border,
              root);
    std::vector<BORDER_FV_1D*> expected;
    for (const VECTOR_END& e : c.others) expected.push_back(border_at_end(mesh, e));
    if (c.others.empty()) {
      // The confluence: the two tributaries' first vertices, in the order
      // of the tree's list of free ends.
      for (const std::int32_t key : mesh.skeleton.tree(1).leaves.values()) {
        expected.push_back(border_at_end(mesh, mesh.skeleton.decode_key_tree_zones(key)));
      }
      ASSERT_EQ(expected.size(), 2U);
      EXPECT_NE(expected[0], expected[1]);
      for (BORDER_FV_1D* b : expected) {
        EXPECT_TRUE(b == border_at_end(mesh, {1, 1, true}) ||
                    b == border_at_end(mesh, {1, 2, true}));
      }
    }
    const auto listed = [&] {
      const auto in = mesh.upstream_bc_borders.in_use();
      return std::vector<BORDER_FV_1D*>(in.begin(), in.end());
    };
    EXPECT_EQ(listed(), expected);

    // A second call appends the same borders again; a new downstream
    // border replaces the old one.
    mesh.add_upstream_bc_borders_1d_fv(c.tree);
    std::vector<BORDER_FV_1D*> twice = expected;
    twice.insert(twice.end(), expected.begin(), expected.end());
    EXPECT_EQ(listed(), twice);
    mesh.downstream_bc_border = nullptr;
    mesh.set_downstream_bc_border_1d_fv(c.tree);
    EXPECT_EQ(mesh.downstream_bc_border, root);

    // A tree the skeleton does not hold changes nothing.
    for (const std::int32_t bad : {0, mesh.skeleton.nb_trees() + 1, -1}) {
      EXPECT_NE(error_text([&] { mesh.set_downstream_bc_border_1d_fv(bad); }).find("outside"),
                std::string::npos);
      EXPECT_THROW(mesh.add_upstream_bc_borders_1d_fv(bad), ArgumentError);
    }
    EXPECT_EQ(mesh.downstream_bc_border, root);
    EXPECT_EQ(listed(), twice);
  }

  // Before the mesher the keys lead to no cell.
  FileNetwork bare;
  bare.skeleton.add_new_zone_zones();
  test::add_reach(bare.skeleton, 1, {{0, 0, 3}, {10, 0, 2}, {20, 0, 1}});
  bare.skeleton.create_trees_tree_zones();
  EXPECT_NE(error_text([&] { bare.set_downstream_bc_border_1d_fv(); }).find("has no cell"),
            std::string::npos);
  EXPECT_EQ(bare.downstream_bc_border, nullptr);
}

TEST(PointsSetup1D, ALineThroughThePointsCutIntoEqualCells) {
  struct Case {
    const char* name;
    std::vector<VERTEX> points;
    std::int32_t parts;
    std::int32_t option;
    std::int32_t cells;
    double first_length;  // horizontal
    double every_length;  // horizontal; 0: not the same for all
  };
  const std::vector<Case> cases{
      {"1000 long in 10 parts", {{0, 0, 0}, {600, 0, 0}, {600, 400, 0}}, 10, 0, 10, 100, 100},
      {"rising, measured in 3-D", {{0, 0, 0}, {600, 0, 0}, {600, 400, 300}}, 10, 0, 10, 110, 0},
      {"rising, measured in x and y",
       {{0, 0, 0}, {600, 0, 0}, {600, 400, 300}},
       10,
       1,
       10,
       100,
       100},
      {"two points in three parts", {{5, 5, 2}, {5, 35, 1}}, 3, 0, 3, 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    FileNetwork mesh;
    mesh.set_simul_names(dir.path() + "/model", "in");
    mesh.model_kind = 1;
    const std::vector<VERTEX> given = c.points;
    mesh.init_mesh_from_points_1d_fv(c.points, c.parts, c.option);
    EXPECT_EQ(mesh.calls, (std::vector<std::string>{"log", "impose", "param", "lists", "mesher"}));
    EXPECT_TRUE(file_exists(dir / "model/in.log"));
    ASSERT_EQ(mesh.number_of_nodes, c.cells);
    EXPECT_EQ(mesh.number_of_borders, c.cells + 1);
    EXPECT_EQ(mesh.number_of_reaches, 1);
    EXPECT_EQ(mesh.skeleton.zones.count(), 1);
    const VECTOR& line = *mesh.skeleton.zones(1)->vectors(1);
    EXPECT_TRUE(line.used);
    const VERTEX& last = *line.last()->vertex;
    EXPECT_NEAR(last.x, c.points.back().x, 1e-9);
    EXPECT_NEAR(last.y, c.points.back().y, 1e-9);
    EXPECT_NEAR(last.z, c.points.back().z, 1e-9);
    const NODE_1D_FV& first = *mesh.border_at_key_1d_fv(1)->downstream_node;
    EXPECT_NEAR(first.length, c.first_length, 1e-9);
    if (c.every_length > 0.0) {
      for (const NODE_1D_FV* cell : mesh.nodes) EXPECT_NEAR(cell->length, c.every_length, 1e-9);
    }
    // The caller's points are neither kept nor changed.
    for (std::size_t k = 0; k < given.size(); ++k) {
      EXPECT_EQ(c.points[k].use_count, given[k].use_count);
      EXPECT_EQ(c.points[k].id, given[k].id);
    }
    EXPECT_NE(error_text([&] {
                mesh.init_mesh_from_points_1d_fv(c.points, c.parts);
              }).find("made already"),
              std::string::npos);
    EXPECT_EQ(mesh.skeleton.zones(1)->vectors(1).get(), &line);
  }

  // Too few points, no parts or no length: refused before the skeleton
  // changes.
  const std::vector<std::pair<std::vector<VERTEX>, std::int32_t>> refused{
      {{{0, 0, 0}}, 4}, {{{0, 0, 0}, {10, 0, 0}}, 0}, {{{3, 3, 0}, {3, 3, 5}}, 2}};
  for (const auto& [points, parts] : refused) {
    test::TempDir dir;
    FileNetwork mesh;
    mesh.set_simul_names(dir.path(), "in");
    mesh.skeleton.add_new_zone_zones();
    test::add_reach(mesh.skeleton, 1, {{0, 0, 3}, {10, 0, 2}, {20, 0, 1}});
    EXPECT_THROW(mesh.init_mesh_from_points_1d_fv(points, parts, 1), ArgumentError);
    EXPECT_EQ(mesh.skeleton.zones(1)->vectors(1)->nb_vertices(), 3);
    EXPECT_EQ(mesh.number_of_nodes, 0);
  }
}

}  // namespace
}  // namespace vorozo
