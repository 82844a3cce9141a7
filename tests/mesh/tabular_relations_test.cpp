// Complex tabular relations: the mean of two relations' lookups, the list
// that keeps every holder designating its element across growths, and
// appends from a thread team.
#include <gtest/gtest.h>
#include <omp.h>

#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "mesh/borders.hpp"
#include "mesh/tabular_relations.hpp"

namespace vorozo {
namespace {

// Rows of (x, c2, c3, ...), abscissae in column 1.
void fill(TABULAR_VALUES& table, const std::vector<std::vector<double>>& rows) {
  // The first row sets the column count, so rows must not be empty and no later row may be
  // shorter, since the copy below reads each row up to that width unchecked.
  const auto columns = static_cast<std::int32_t>(rows.front().size());
  table.allocate_tabular_values(static_cast<std::int32_t>(rows.size()), columns);
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::int32_t j = 1; j <= columns; ++j)
      table.values(static_cast<std::int32_t>(i + 1), j) = rows[i][static_cast<std::size_t>(j - 1)];
  table.select_column_tabular_values(1);
}

// A border with one holder per pair of tables.
std::unique_ptr<BORDER_FV_2D> border_with(std::int32_t holders, std::int32_t position) {
  auto border = std::make_unique<BORDER_FV_2D>();
  // The holder count is narrowed to eight bits, so it must stay within 127.
  border->allocate_tabular_relations_border_fv(static_cast<std::int8_t>(holders));
  // The list copies this number into its element's border_position, which lets a test tell which
  // border an element came from.
  border->computed_position = position;
  return border;
}

TEST(ComplexRelation, LookupsGiveTheMeanOfBothRelations) {
  auto border = border_with(1, 7);
  TABULAR_RELATION& holder = border->tabular_relations()[0];
  fill(*holder.first_relation, {{0, 0, 2, 4}, {2, 2, 2, 2}});
  fill(*holder.second_relation, {{0, 2, 4, 6}, {2, 4, 4, 4}});
  DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE list;
  // The index counts from 1, so 1 designates tabular_relations()[0].
  list.add_tabular_relation_to_list(*border, 1);
  // The append is what sets active_relation, so this reference can only be taken after it.
  TABULAR_VALUES& active = *holder.active_relation;
  EXPECT_EQ(&active, &list(1));
  EXPECT_EQ(list(1).border_position, 7);
  EXPECT_EQ(list(1).relation_index, 1);
  EXPECT_EQ(list(1).nb_columns, 4);
  // Through the holder the table's own lookup is the combined one: at x = 1
  // the relations give (1, 1, 2, 3) and (1, 3, 4, 5).
  active.interpolate_tabular_values(1.0);
  EXPECT_EQ(active.results, (std::vector<double>{1, 2, 3, 4}));
  // The combined lookup runs each relation's own lookup, so the first relation is left holding its
  // separate results.
  EXPECT_EQ(holder.first_relation->results, (std::vector<double>{1, 1, 2, 3}));
  // Three points: the parabola through three rows of a linear column is the line.
  fill(*holder.first_relation, {{0, 0, 0, 0}, {1, 1, 2, 3}, {2, 2, 4, 6}});
  // The tables are refilled in place, so the element's pointers stay good. At 0.5 the relations
  // give (0.5, 0.5, 1, 1.5) and (0.5, 2.5, 4.5, 6.5), whose mean is expected below.
  fill(*holder.second_relation, {{0, 2, 4, 6}, {1, 3, 5, 7}, {2, 4, 6, 8}});
  active.interpolate_quadratic_tabular_values(0.5);
  EXPECT_EQ(active.results, (std::vector<double>{0.5, 1.5, 2.75, 4.0}));
}

TEST(ComplexRelation, AssignmentCopiesRelationsNumbersAndTable) {
  auto border = border_with(1, 3);
  fill(*border->tabular_relations()[0].first_relation, {{0, 1}, {1, 2}});
  fill(*border->tabular_relations()[0].second_relation, {{0, 3}, {1, 4}});
  DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE list;
  list.add_tabular_relation_to_list(*border, 1);
  // Gives the source results to copy: column 2 is 1.5 in one relation and 3.5 in the other, hence
  // 2.5.
  list(1).interpolate_tabular_values(0.5);
  const double factor = 2.0;
  TABULAR_VALUES_COMPLEXE copy;
  // Set before the assignment to show that the target keeps its own scale factor pointer. Copy
  // construction, checked at the end, starts with a null one instead.
  copy.scale_factor = &factor;
  copy = list(1);
  EXPECT_EQ(copy.first_relation, list(1).first_relation);
  EXPECT_EQ(copy.second_relation, list(1).second_relation);
  EXPECT_EQ(copy.border_position, 3);
  EXPECT_EQ(copy.relation_index, 1);
  EXPECT_EQ(copy.nb_columns, 2);
  EXPECT_EQ(copy.results, (std::vector<double>{0.5, 2.5}));
  EXPECT_EQ(copy.scale_factor, &factor);
  const TABULAR_VALUES_COMPLEXE built(copy);
  EXPECT_EQ(built.results, copy.results);
  EXPECT_EQ(built.scale_factor, nullptr);
}

TEST(ComplexRelation, UnusableRelationsOnlyWriteAMessage) {
  auto border = border_with(1, 1);
  TABULAR_RELATION& holder = border->tabular_relations()[0];
  fill(*holder.first_relation, {{0, 1, 2}, {1, 1, 2}});
  fill(*holder.second_relation, {{0, 3, 4}, {1, 3, 4}});
  DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE list;
  list.add_tabular_relation_to_list(*border, 1);
  TABULAR_VALUES_COMPLEXE& element = list(1);
  // Marker values, one per column of the relations: a refused lookup must leave all three as they
  // are.
  element.results = {9, 9, 9};
  struct Case {
    const char* name;
    std::function<void()> spoil;
    const char* message;
  };
  // Declared outside the cases because the element keeps a plain pointer to it while the lookups
  // run.
  TABULAR_VALUES four;
  fill(four, {{0, 1, 2, 3}, {1, 1, 2, 3}});
  const Case cases[] = {
      {"no second relation", [&] { element.second_relation = nullptr; },
       "Une relation tabulée n est pas disponible pour une interpolation complexe\n"},
      {"no first relation", [&] { element.first_relation = nullptr; },
       "Une relation tabulée n est pas disponible pour une interpolation complexe\n"},
      {"3 and 4 columns", [&] { element.second_relation = &four; },
       "Une interpolation complexe linéaire est demandée pour deux rel tab non compatibles\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both pointers are restored first, since the preceding case left one of them null or on
    // another table.
    element.first_relation = holder.first_relation.get();
    element.second_relation = holder.second_relation.get();
    c.spoil();
    for (bool quadratic : {false, true}) {
      // A new recorder for each lookup, so that the transcript holds the message of that call
      // alone.
      RecordingConsole console;
      ScopedConsole scoped(console);
      if (quadratic) {
        element.interpolate_quadratic_tabular_values_complexe(0.5);
      } else {
        element.interpolate_tabular_values_complexe(0.5);
      }
      EXPECT_EQ(console.transcript(), c.message);
      EXPECT_EQ(element.results, (std::vector<double>{9, 9, 9}));
    }
  }
  // A first relation without columns: empty results, nothing written.
  auto bare = border_with(1, 2);
  bare->tabular_relations()[0].first_relation->nb_columns = -1;
  // The first append already gave the list room for 100 elements, so this one does not grow it and
  // the reference element stays valid.
  list.add_tabular_relation_to_list(*bare, 1);
  EXPECT_TRUE(list(2).results.empty());
  // A relation that lost columns after the append is read within its results.
  element.first_relation = holder.first_relation.get();
  element.second_relation = holder.second_relation.get();
  // Two columns are left while results still has three entries: column 2 becomes (1 + 3) / 2 = 2
  // and the third entry keeps its 9.
  fill(*holder.first_relation, {{0, 1}, {1, 1}});
  fill(*holder.second_relation, {{0, 3}, {1, 3}});
  element.interpolate_tabular_values_complexe(0.5);
  EXPECT_EQ(element.results, (std::vector<double>{0.5, 2, 9}));
}

TEST(ComplexRelationList, HoldersKeepTheirElementsAcrossGrowth) {
  DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE list;
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.capacity, 0);
  EXPECT_EQ(list.values.size(), 1u);
  std::vector<std::unique_ptr<BORDER_FV_2D>> borders;
  // One more than the growth step of 100, so the last append has to enlarge a full list that 100
  // holders already point into.
  for (std::int32_t k = 1; k <= 101; ++k) {
    // Two holders per border, of which only the second is appended; the first must keep a null
    // active_relation.
    borders.push_back(border_with(2, k));
    fill(*borders.back()->tabular_relations()[1].first_relation, {{0, double(k)}, {1, double(k)}});
    fill(*borders.back()->tabular_relations()[1].second_relation, {{0, double(k)}, {1, double(k)}});
    list.add_tabular_relation_to_list(*borders.back(), 2);
    if (k == 1) {
      EXPECT_EQ(list.capacity, 100);
      EXPECT_EQ(list.count, 1);
    }
  }
  EXPECT_EQ(list.count, 101);
  EXPECT_EQ(list.capacity, 200);
  for (std::int32_t k = 1; k <= 101; ++k) {
    const BORDER_FV_2D& border = *borders[static_cast<std::size_t>(k - 1)];
    const TABULAR_RELATION& holder = border.tabular_relations()[1];
    // Compared with the element's address after the growth: a holder not redirected when the
    // elements moved would point to released storage, and the lookup below goes through it.
    ASSERT_EQ(holder.active_relation, &list(k));
    EXPECT_EQ(border.tabular_relations()[0].active_relation, nullptr);
    const TABULAR_VALUES_COMPLEXE& element = list(k);
    EXPECT_EQ(element.first_relation, holder.first_relation.get());
    EXPECT_EQ(element.second_relation, holder.second_relation.get());
    EXPECT_EQ(element.border_position, k);
    EXPECT_EQ(element.relation_index, 2);
    holder.active_relation->interpolate_tabular_values(0.5);
    EXPECT_EQ(holder.active_relation->results, (std::vector<double>{0.5, double(k)}));
  }
  // Holders that do not exist are refused before the list changes.
  EXPECT_THROW(list.add_tabular_relation_to_list(*borders[0], 3), ArgumentError);
  EXPECT_THROW(list.add_tabular_relation_to_list(*borders[0], 0), ArgumentError);
  // A holder lacking one of its two relations is refused too. This is the holder that was never
  // appended, so no element refers to the released table.
  borders[0]->tabular_relations()[0].second_relation.reset();
  EXPECT_THROW(list.add_tabular_relation_to_list(*borders[0], 1), ArgumentError);
  EXPECT_EQ(list.count, 101);
  // Emptied: one default element, counters back to the start.
  list.init_list_of_tabular_values_complexe();
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.capacity, 0);
  EXPECT_EQ(list.values.size(), 1u);
  EXPECT_EQ(list.growth_step, 100);
}

TEST(ComplexRelationList, AppendsFromAThreadTeamGiveTheSameElements) {
  constexpr int n = 2000;
  std::vector<std::unique_ptr<BORDER_FV_2D>> borders;
  for (int k = 1; k <= n; ++k) borders.push_back(border_with(1, k));
  DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE list;
#pragma omp parallel for num_threads(4) schedule(dynamic, 7)
  // The threads append in no fixed order, so element k need not belong to border k; the checks
  // below go by border_position instead.
  for (int k = 0; k < n; ++k)
    list.add_tabular_relation_to_list(*borders[static_cast<std::size_t>(k)], 1);
  ASSERT_EQ(list.count, n);
  // Twenty growths of 100 hold the 2000 elements exactly; a growth made twice by competing threads
  // would show as a larger capacity.
  EXPECT_EQ(list.capacity, 2000);
  std::set<std::int32_t> positions;
  for (std::int32_t k = 1; k <= n; ++k) {
    const TABULAR_VALUES_COMPLEXE& element = list(k);
    positions.insert(element.border_position);
    const BORDER_FV_2D& border = *borders[static_cast<std::size_t>(element.border_position - 1)];
    // Checked once the team has finished, because a growth during the loop may still move elements
    // appended earlier.
    EXPECT_EQ(border.tabular_relations()[0].active_relation, &element);
  }
  // As many distinct positions as elements means that no border was lost or entered twice.
  EXPECT_EQ(positions.size(), static_cast<std::size_t>(n));
}

}  // namespace
}  // namespace vorozo
