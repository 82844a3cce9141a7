#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "network1d/border_1d_pure_water.hpp"
#include "support/pure_water_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// Cell states of the front rules: wet (and computed), computed but dry,
// dry.
enum class Cell { wet, computed, dry };

// A reach of three cells of width 2: border 1 between cells 1 and 2,
// border 2 between cells 2 and 3, border 3 the upstream end, border 4 the
// downstream end.
struct FrontReach {
  test::TestNetwork net;
  FrontReach() { test::make_pure_water_reach(net, 3, 2.0); }
  NODE_1D_PURE_WATER& cell(std::int32_t k) { return test::cell_of(net, k); }
  BORDER_1D_PURE_WATER& border(std::int32_t k) { return test::border_of(net, k); }
  // Bed z; a wet cell holds depth 1 and is listed as computed.
  void set(std::int32_t k, Cell state, double z = 0.0) {
    NODE_1D_PURE_WATER& c = cell(k);
    test::set_cell(c, z, state == Cell::wet ? 2.0 : 0.0, 0.0);
    c.compute_section_node_1d_fv(kLevelStart);
    if (state != Cell::dry) net.computed_nodes.add_node_to_counted_list_1d_fv(&c);
    c.wet = state == Cell::wet;
  }
  // Border k computed (and averaged), as the set-up lists it.
  void compute(std::int32_t k) {
    net.computed_borders.add_border_to_counted_list_1d_fv(&border(k));
    net.averaged_borders.add_border_to_average_list_1d_fv(&border(k), kAverageFluxes);
  }
  static bool listed(const PointerList<BORDER_FV_1D>& list, const BORDER_FV_1D* b) {
    const auto end = list.elements.begin() + list.count;
    return std::find(list.elements.begin(), end, b) != end;
  }
};

TEST(PureWaterFronts, WettingRuleOfInnerBorders) {
  {
    FrontReach r;  // neither wet: the border waits on the front
    r.set(1, Cell::dry);
    r.set(2, Cell::dry);
    r.border(1).wetting_rule_1d_pw();
    EXPECT_TRUE(FrontReach::listed(r.net.front_borders, &r.border(1)));
    EXPECT_EQ(r.border(1).test_mark, 255);
  }
  {
    FrontReach r;  // the wet level exactly 1e-10 above the dry bed: not enough
    r.set(1, Cell::wet, 0.0);
    r.set(2, Cell::dry, 1.0 - 1e-10);
    r.border(1).wetting_rule_1d_pw();
    EXPECT_TRUE(FrontReach::listed(r.net.front_borders, &r.border(1)));
    EXPECT_EQ(r.cell(2).list_index, 0);
    EXPECT_EQ(r.net.computed_borders.count, 0);
  }
  {
    FrontReach r;  // water above the bed: the dry cell joins
    r.set(1, Cell::wet, 0.0);
    r.set(2, Cell::dry, 0.5);
    r.border(1).wetting_rule_1d_pw();
    EXPECT_EQ(r.cell(2).list_index, 2);
    EXPECT_TRUE(r.cell(2).wetted_by_front);
    EXPECT_TRUE(FrontReach::listed(r.net.computed_borders, &r.border(1)));
    EXPECT_EQ(r.border(1).kind, kBorderWetted);
    EXPECT_TRUE(FrontReach::listed(r.net.candidate_borders, &r.border(2)));
    EXPECT_FALSE(FrontReach::listed(r.net.front_borders, &r.border(1)));
  }
  {
    FrontReach r;  // the wetted cell's outer border is never queued
    r.set(1, Cell::dry, 0.0);
    r.set(2, Cell::wet, 0.0);
    r.border(1).wetting_rule_1d_pw();
    EXPECT_EQ(r.cell(1).list_index, 2);
    for (const PointerList<BORDER_FV_1D>* list :
         {static_cast<PointerList<BORDER_FV_1D>*>(&r.net.candidate_borders),
          static_cast<PointerList<BORDER_FV_1D>*>(&r.net.front_borders),
          static_cast<PointerList<BORDER_FV_1D>*>(&r.net.computed_borders)}) {
      EXPECT_FALSE(FrontReach::listed(*list, &r.border(3)));
    }
    // Nor does an outer border enter the computed borders by its own rule.
    r.border(3).wetting_rule_1d_pw();
    EXPECT_FALSE(FrontReach::listed(r.net.computed_borders, &r.border(3)));
    EXPECT_EQ(r.border(3).kind, kBorderWithCondition);
  }
}

// The inner drying rule per cell states, and the border each conversion
// leaves in the old one's place.
TEST(PureWaterFronts, DryingRuleConvertsInnerBorders) {
  struct Row {
    Cell up, down;
    bool result;
    int kind;  // of the border in border 1's place; 1: unchanged
  };
  const std::vector<Row> table = {
      {Cell::wet, Cell::wet, true, kBorderComposite},
      {Cell::wet, Cell::computed, true, kBorderComposite},
      {Cell::wet, Cell::dry, true, kBorderWetSide},
      {Cell::dry, Cell::wet, true, kBorderWetSide},
      {Cell::computed, Cell::dry, true, kBorderPointedTo},
      {Cell::dry, Cell::dry, false, kBorderOrdinary},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(std::to_string(int(row.up)) + " " + std::to_string(int(row.down)));
    FrontReach r;
    r.set(1, row.up);
    r.set(2, row.down);
    r.compute(2);
    r.compute(1);
    EXPECT_EQ(r.border(1).drying_rule_1d_pw(), row.result);
    BORDER_FV_1D* placed = r.net.computed_borders.elements[1];
    EXPECT_EQ(placed->kind, row.kind);
    EXPECT_EQ(placed->computed_position, 2);
    EXPECT_EQ(r.net.computed_borders.count, 2);
    if (row.kind == kBorderOrdinary) {
      EXPECT_EQ(placed, &r.border(1));
      continue;
    }
    EXPECT_EQ(placed->linked_border_3, &r.border(1));
    EXPECT_EQ(r.net.averaged_borders.elements[1], placed);
    EXPECT_EQ(placed->average_index, 2);
    if (row.kind == kBorderComposite) {
      // Each cell meets a component: the wet side the closed one.
      EXPECT_EQ(placed->linked_border_1->kind, kBorderWetSide);
      EXPECT_EQ(placed->linked_border_2->kind, kBorderPointedTo);
    }
  }
}

// The families of converted borders: the linked (free, complex) and closed
// rules give the twin back, convert it again or keep things as they are.
TEST(PureWaterFronts, LinkedAndClosedRulesGiveTheTwinBack) {
  struct Row {
    int made;  // kind border 1 is converted into first
    Cell up, down;
    bool result;
    bool replaced;  // the converted border went out of service
    int kind;       // of the border then in border 1's place
  };
  const std::vector<Row> table = {
      {kBorderPointedTo, Cell::wet, Cell::computed, true, true, kBorderComposite},
      {kBorderPointedTo, Cell::wet, Cell::dry, true, true, kBorderWetSide},
      {kBorderPointedTo, Cell::computed, Cell::dry, true, false, kBorderPointedTo},
      {kBorderPointedTo, Cell::dry, Cell::dry, false, true, kBorderPointedTo},
      {kBorderComposite, Cell::wet, Cell::wet, true, true, kBorderComposite},
      {kBorderWetSide, Cell::wet, Cell::wet, true, true, kBorderComposite},
      {kBorderWetSide, Cell::wet, Cell::dry, true, false, kBorderWetSide},
      {kBorderWetSide, Cell::computed, Cell::dry, true, true, kBorderPointedTo},
      {kBorderWetSide, Cell::dry, Cell::dry, false, true, kBorderWetSide},
  };
  for (const Row& row : table) {
    SCOPED_TRACE("kind " + std::to_string(row.made) + ", cells " + std::to_string(int(row.up)) +
                 " " + std::to_string(int(row.down)));
    FrontReach r;
    r.set(1, row.up);
    r.set(2, row.down);
    r.compute(1);
    r.border(1).convert_mobile_structure_border_fv(static_cast<std::int8_t>(row.made));
    auto& converted = dynamic_cast<BORDER_1D_PURE_WATER&>(*r.net.computed_borders.elements[0]);
    ASSERT_EQ(converted.kind, row.made);
    EXPECT_EQ(converted.drying_rule_1d_pw(), row.result);
    EXPECT_EQ(FrontReach::listed(r.net.replaced_borders, &converted), row.replaced);
    // The computed list is the caller's to mend: the converted border stays
    // in its place unless the twin was converted again into that place.
    BORDER_FV_1D* placed = r.net.computed_borders.elements[0];
    EXPECT_EQ(placed->kind, row.kind);
    if (!row.replaced) {
      EXPECT_EQ(placed, &converted);
    } else if (placed == &converted) {
      // The twin is back between its cells.
      EXPECT_EQ(r.cell(2).upstream_border, &r.border(1));
      EXPECT_EQ(r.cell(1).downstream_border, &r.border(1));
    } else {
      EXPECT_EQ(placed->linked_border_3, &r.border(1));
    }
  }
  // The closed rule's wetting: the twin enters the computed borders as a
  // wetted border and takes the converted border's place between the cells.
  FrontReach r;
  r.set(1, Cell::wet, 0.0);
  r.set(2, Cell::dry, 0.5);
  r.border(1).convert_mobile_structure_border_fv(kBorderWetSide);
  auto* made = dynamic_cast<BORDER_1D_PURE_WATER*>(r.cell(1).downstream_border);
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(made->kind, kBorderWetSide);
  made->wetting_rule_1d_pw();
  EXPECT_EQ(r.border(1).kind, kBorderWetted);
  EXPECT_TRUE(FrontReach::listed(r.net.computed_borders, &r.border(1)));
  EXPECT_TRUE(FrontReach::listed(r.net.replaced_borders, made));
  EXPECT_EQ(r.cell(1).downstream_border, &r.border(1));
  EXPECT_EQ(r.cell(2).list_index, 2);
}

TEST(PureWaterFronts, MobileDams) {
  test::TempDir dir;
  FrontReach r;
  r.net.logs[0].open_log_file(dir / "run", 0);
  r.set(1, Cell::wet);
  r.set(2, Cell::dry);
  // Without a twin and with a dry cell: false, nothing changes.
  BORDER_1D_PURE_WATER& b = r.border(1);
  b.test_mark = 255;
  EXPECT_FALSE(b.update_mobile_structure_border_fv());
  EXPECT_EQ(b.kind, kBorderOrdinary);
  EXPECT_EQ(b.test_mark, 255);
  EXPECT_EQ(r.net.computed_borders.count, 0);
  // A dam converted: the message, and the conversion still made.
  b.kind = kBorderSplit;
  r.compute(1);
  b.convert_mobile_structure_border_fv(kBorderWetSide);
  BORDER_FV_1D* made = r.net.computed_borders.elements[0];
  EXPECT_NE(made, &b);
  EXPECT_EQ(made->kind, kBorderWetSide);
  // A dam whose twin finds a dry cell writes its log line; with both cells
  // wet the twin joins the computed borders.
  BORDER_1D_PURE_WATER* dam = create_border_1d_for_bc_kind(r.net, kBorderSplit);
  dam->copy_border_1d_pw(r.border(2));
  dam->test_mark = 255;
  EXPECT_FALSE(dam->update_mobile_structure_border_fv());
  EXPECT_EQ(dam->test_mark, 0);
  r.set(3, Cell::wet);
  r.cell(2).wet = true;
  EXPECT_TRUE(r.border(2).update_mobile_structure_border_fv());
  EXPECT_TRUE(FrontReach::listed(r.net.computed_borders, &r.border(2)));
  EXPECT_EQ(r.border(2).kind, kBorderOrdinary);
  // A converted border whose twin finds both cells wet gives it back.
  r.set(1, Cell::wet);
  BORDER_1D_PURE_WATER& back = r.border(1);
  back.kind = kBorderOrdinary;
  back.convert_mobile_structure_border_fv(kBorderWetSide);
  auto& closed = dynamic_cast<BORDER_1D_PURE_WATER&>(*r.net.computed_borders.elements[0]);
  ASSERT_NE(&closed, &back);
  closed.test_mark = 255;
  EXPECT_TRUE(closed.update_mobile_structure_border_fv());
  EXPECT_EQ(closed.test_mark, 0);
  EXPECT_TRUE(FrontReach::listed(r.net.replaced_borders, &closed));
  EXPECT_EQ(r.cell(2).upstream_border, &back);
  EXPECT_EQ(back.kind, kBorderOrdinary);
  EXPECT_EQ(r.net.computed_borders.elements[0], &back);
  r.net.logs[0].close_log_file();
  const std::string log = test::read_file(dir / "run.log");
  EXPECT_NE(log.find(">>>> stop"), std::string::npos);
  EXPECT_NE(log.find("Try to convert mobile dam border into internal BC - Impossible !!"),
            std::string::npos);
  EXPECT_NE(log.find("Bord de barrage mobile qui est voisin de maille seche"), std::string::npos);
}

// The drying rule no kind installs, on a border converted into a free one.
TEST(PureWaterFronts, AlternateDryingRule) {
  struct Row {
    Cell up, down;
    bool result, replaced;
    int kind;  // of the border then in border 1's place
  };
  const std::vector<Row> table = {
      {Cell::wet, Cell::wet, true, false, kBorderPointedTo},
      {Cell::wet, Cell::dry, true, true, kBorderWetSide},
      {Cell::computed, Cell::dry, true, true, kBorderPointedTo},
      {Cell::dry, Cell::dry, false, true, kBorderPointedTo},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(std::to_string(int(row.up)) + " " + std::to_string(int(row.down)));
    FrontReach r;
    r.set(1, row.up);
    r.set(2, row.down);
    r.compute(1);
    r.border(1).convert_mobile_structure_border_fv(kBorderPointedTo);
    auto& converted = dynamic_cast<BORDER_1D_PURE_WATER&>(*r.net.computed_borders.elements[0]);
    EXPECT_EQ(converted.dry_front_alternate_border_1d_pw(), row.result);
    EXPECT_EQ(FrontReach::listed(r.net.replaced_borders, &converted), row.replaced);
    BORDER_FV_1D* placed = r.net.computed_borders.elements[0];
    EXPECT_EQ(placed->kind, row.kind);
    if (placed != &converted) {
      EXPECT_EQ(placed->linked_border_3, &r.border(1));
    }
  }
}

// A converted border that the computed list holds gives its place there to
// its twin when the water returns.
TEST(PureWaterFronts, WettingGivesTheTwinTheConvertedPlace) {
  FrontReach r;
  r.set(1, Cell::wet, 0.0);
  r.set(2, Cell::dry, 0.5);
  r.compute(1);
  r.compute(2);
  r.border(2).kind = kBorderWetted;
  r.border(1).convert_mobile_structure_border_fv(kBorderWetSide);
  BORDER_FV_1D* closed = r.net.computed_borders.elements[0];
  ASSERT_EQ(closed->kind, kBorderWetSide);
  dynamic_cast<BORDER_1D_PURE_WATER&>(*closed).wetting_rule_1d_pw();
  EXPECT_EQ(r.net.computed_borders.count, 2);
  EXPECT_EQ(r.net.computed_borders.elements[0], &r.border(1));
  EXPECT_EQ(r.border(1).computed_position, 1);
  EXPECT_EQ(r.border(1).kind, kBorderWetted);
  EXPECT_EQ(r.net.averaged_borders.elements[0], &r.border(1));
  EXPECT_TRUE(FrontReach::listed(r.net.replaced_borders, closed));
  // The wetted cell's other border, computed after this one and not
  // ordinary, is queued for a test.
  EXPECT_TRUE(FrontReach::listed(r.net.front_borders, &r.border(2)));
}

}  // namespace
}  // namespace vorozo
