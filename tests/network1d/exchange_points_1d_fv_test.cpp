// Exchange points of the network: the reach ends of every tree and the
// cells, chosen in full or by a selection table, and the values a caller
// reads and writes through a registered list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "core/text_file.hpp"
#include "geometry/geometry_lists.hpp"
#include "geometry/vector.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace exchange_points_test {
namespace {

struct P {
  double x, y, z;
};

// Seventeen significant digits are enough for a double to survive the trip through text unchanged,
// so the shared end (100, 0, 9.8) is written identically in the three polylines that meet there.
std::string text_of(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

// n segments from a to b, the bed falling along them.
std::vector<P> line(P a, P b, std::int32_t n) {
  std::vector<P> out;
  // The loop includes i = n, so n segments give n + 1 points. With n = 10 from (0, 60, 10) to
  // (100, 0, 9.8), each step is (10, -6, -0.02). n must be at least 1, since t divides by it.
  for (std::int32_t i = 0; i <= n; ++i) {
    const double t = static_cast<double>(i) / n;
    out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)});
  }
  return out;
}

// Polylines 1 and 2 join polyline 3 at (100, 0): one tree with an outlet
// and two upstream ends. Polyline 4 is a tree of its own.
struct TwoTrees {
  // Members are destroyed in reverse order, so declaring the directory first keeps it in existence
  // until the network is gone.
  test::TempDir dir;
  NETWORK_1D_FV_PW net;

  TwoTrees() {
    // The segments number 10, 10, 12 and 5, so the polylines have 11, 11, 13 and 6 vertices and
    // the network has 37 segments to give a width to.
    const std::vector<std::vector<P>> lines{
        line({0, 60, 10}, {100, 0, 9.8}, 10), line({0, -60, 10}, {100, 0, 9.8}, 10),
        line({100, 0, 9.8}, {220, 0, 9.5}, 12), line({0, 500, 5}, {50, 500, 4.9}, 5)};
    std::string t = "0.0 0.0\n1\nreaches\n" + std::to_string(lines.size()) + "\n";
    for (const auto& l : lines) {
      // Each polyline is a block: a name, its vertex count, the vertices one per line, then three
      // property lines that are the same for all four.
      t += "reach\n" + std::to_string(l.size()) + "\n";
      for (const P& p : l) t += text_of(p.x) + " " + text_of(p.y) + " " + text_of(p.z) + "\n";
      t += "0, 1, 0,#FALSE#,#FALSE#,#FALSE#,#FALSE#, 0,#FALSE#\n";
      t += "\"...\", 5, 0.0, 0.0,#FALSE#,#FALSE#,\"arial\", 10, 0,#FALSE#\n";
      t += "#TRUE#\n";
    }
    write_text_file(dir / "in.vecz", t);
    // Every cell 1 m wide.
    std::string widths;
    std::size_t segments = 0;
    for (std::size_t j = 0; j < lines.size(); ++j) {
      // k starts at 1 and stops at the last vertex, so it numbers segments, not vertices. Each row
      // names zone 1, the polyline, the segment and the width, with numbering from 1.
      for (std::size_t k = 1; k < lines[j].size(); ++k, ++segments) {
        widths += "1 " + std::to_string(j + 1) + " " + std::to_string(k) + " 1.0\n";
      }
    }
    // The row count has to head the file, so the rows are gathered first: 10 + 10 + 12 + 5 = 37.
    write_text_file(dir / "in.width", std::to_string(segments) + "\n" + widths);
    net.set_simul_names(dir.path(), "in");
    net.model_kind = 1;
    // Both files must be on disk and the names and model kind set before this call, because it
    // sets up the network the tests then query.
    net.init_simul();
  }
  const VECTOR& polyline(std::int32_t j) const { return *net.skeleton.zones(1)->vectors(j); }
  // The border at the first (or last) vertex of polyline j.
  std::int32_t end_border(std::int32_t j, bool first) const {
    // A vertex id of the skeleton serves as a border number, which is what border() takes and what
    // the exchange points carry as their id.
    return (first ? polyline(j).first() : polyline(j).last())->vertex->id;
  }
  // The cell of segment c of polyline j.
  std::int32_t cell(std::int32_t j, std::int32_t c) const {
    // The segments form a linked list, so segment c is reached by following c - 1 links; c = 1
    // returns the first. c must lie between 1 and the polyline's segment count, as nothing checks
    // it here. The segment's alt_index is the cell number, counted from 1.
    const SEGMENT_PTR* s = polyline(j).first();
    for (std::int32_t k = 1; k < c; ++k) s = s->next;
    return s->alt_index;
  }
  // Border numbers start at 1 while the vector starts at 0. The reference is writable even from a
  // const fixture, which the tests use to plant values. A number outside 1 to the border count is
  // not caught.
  BORDER_FV_1D& border(std::int32_t number) const {
    return *net.borders[static_cast<std::size_t>(number - 1)];
  }
};

std::vector<std::int32_t> ids(const EXCHANGE_LIST_OF_VERTEX& list) {
  // Gathers the ids in list order, so comparing two results also compares the order of the points.
  std::vector<std::int32_t> out;
  for (std::int32_t i = 1; i <= list.count; ++i) out.push_back(list.point(i).id);
  return out;
}

// A selection table of the given rows of four columns.
std::unique_ptr<QUOR_INTEGER_2D> selection(const std::vector<std::array<std::int32_t, 4>>& rows) {
  HEADER_QUOR_GENERIC h;
  // The first dimension holds the rows and the second the four columns. The header has to be given
  // to the table before its data can be allocated.
  h.nbx = static_cast<std::int32_t>(rows.size());
  h.nby = 4;
  h.dx = h.dy = 1.0;
  auto table = std::make_unique<QUOR_INTEGER_2D>();
  table->init_array(h);
  table->allocate_data_array();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::int32_t c = 0; c < 4; ++c) {
      // The table counts rows and columns from 1, the vectors from 0, hence the shift on both
      // indices.
      table->value(static_cast<std::int32_t>(r + 1), c + 1) = rows[r][static_cast<std::size_t>(c)];
    }
  }
  // The caller owns the table and must keep it alive as long as a zone's mask points at it,
  // because the mask is given the bare pointer.
  return table;
}

TEST(ExchangePoints1D, BorderPointsOfEachTreeLeaveTheOutletAndUpstreamListAlone) {
  TwoTrees m;
  BORDER_FV_1D* const outlet = m.net.downstream_bc_border;
  const auto upstream = m.net.upstream_bc_borders.in_use();
  // The entries are copied so that a later change to the network's own list would show in the
  // comparison.
  const std::vector<BORDER_FV_1D*> upstream_before(upstream.begin(), upstream.end());
  // The second round repeats every check, so a first call that disturbed the network's shared
  // state would be noticed.
  for (int call = 0; call < 2; ++call) {
    const auto list = m.net.get_exchange_coordinates(EXCHANGE_LIST::kServedByBorders);
    // Three points come from the junction's tree and two from the lone reach. The junction at
    // (100, 0) itself is not among them.
    ASSERT_EQ(list->count, 5);
    EXPECT_EQ(list->capacity(), 2 * m.net.number_of_reaches);
    // Tree by tree, in the skeleton's order: the junction's tree gives its
    // outlet then its two upstream ends, the lone reach its outlet then its
    // upstream end.
    const std::vector<std::int32_t> got = ids(*list);
    const std::vector<std::int32_t> junction_tree{m.end_border(3, false), m.end_border(1, true),
                                                  m.end_border(2, true)};
    const std::vector<std::int32_t> lone_tree{m.end_border(4, false), m.end_border(4, true)};
    // Which tree comes first is read from the result instead of being assumed. With the lone reach
    // first, its points sit at 0 and 1 and the junction's at 2 to 4; otherwise the junction's sit
    // at 0 to 2 and the lone reach's at 3 and 4.
    const bool lone_first = got[0] == lone_tree[0];
    const std::size_t j = lone_first ? 2 : 0;
    const std::size_t l = lone_first ? 0 : 3;
    EXPECT_EQ(got[j], junction_tree[0]);
    // Comparing the smaller and the larger id checks the pair of upstream ends without fixing
    // their order, which the tree's own leaves settle further down.
    EXPECT_EQ(std::min(got[j + 1], got[j + 2]), std::min(junction_tree[1], junction_tree[2]));
    EXPECT_EQ(std::max(got[j + 1], got[j + 2]), std::max(junction_tree[1], junction_tree[2]));
    EXPECT_EQ(std::vector<std::int32_t>(got.begin() + l, got.begin() + l + 2), lone_tree);
    // Those upstream ends, in the order the tree lists them.
    const TREE_VECTORS& tree = m.net.skeleton.tree(lone_first ? 2 : 1);
    ASSERT_EQ(tree.leaves.values().size(), 2u);
    EXPECT_EQ(got[j + 1], m.net.border_at_key_1d_fv(tree.leaves.values()[0])->position_number);
    for (std::int32_t i = 1; i <= list->count; ++i) {
      const VERTEX& p = list->point(i);
      // The point's id must lead back to a border that carries the same number and stands at the
      // same place.
      const BORDER_FV_1D& b = m.border(p.id);
      EXPECT_EQ(b.position_number, p.id);
      EXPECT_EQ(p.x, b.position.x);
      EXPECT_EQ(p.y, b.position.y);
    }
    EXPECT_EQ(m.net.downstream_bc_border, outlet);
    const auto after = m.net.upstream_bc_borders.in_use();
    EXPECT_EQ(std::vector<BORDER_FV_1D*>(after.begin(), after.end()), upstream_before);
  }
  // Every cell without a selection, numbered 1 on.
  const auto cells = m.net.get_exchange_coordinates(EXCHANGE_LIST::kServedByNodes);
  ASSERT_EQ(cells->count, m.net.number_of_nodes);
  for (std::int32_t k = 1; k <= cells->count; ++k) {
    EXPECT_EQ(cells->point(k).id, k);
    EXPECT_EQ(cells->point(k).x, m.net.nodes[static_cast<std::size_t>(k - 1)]->position.x);
  }
}

TEST(ExchangePoints1D, SelectionRowsChooseEndsAndCells) {
  TwoTrees m;
  struct End {
    std::int32_t polyline;
    bool first;
  };
  struct Cell {
    std::int32_t polyline, segment;
  };
  struct Case {
    std::int32_t selector;
    std::vector<std::array<std::int32_t, 4>> rows;
    std::vector<End> ends;    // border points
    std::vector<Cell> cells;  // cell points
  };
  // The columns are zone, polyline, place and switch. For selector -2 the place is 1 for the first
  // vertex or -1 for the last; for -1 and 5 it is the segment number. A switch of 0 drops the row,
  // while 1, 2, 3 and 5 all keep it. So {1, 2, -1, 0} gives nothing and {1, 2, -1, 5} gives the
  // last end of polyline 2.
  const std::vector<Case> cases{
      {-2, {{1, 1, 1, 1}, {1, 2, -1, 0}, {1, 2, -1, 5}}, {{1, true}, {2, false}}, {}},
      {-2, {{1, 4, -1, 1}, {1, 3, 1, 2}, {1, 4, 1, 1}}, {{4, false}, {3, true}, {4, true}}, {}},
      {-2, {{1, 1, 1, 0}}, {}, {}},
      {-1, {{1, 1, 1, 1}}, {}, {{1, 1}}},
      {-1, {{1, 3, 12, 1}, {1, 3, 7, 0}, {1, 2, 4, 1}}, {}, {{3, 12}, {2, 4}}},
      {5, {{1, 4, 5, 3}, {1, 1, 10, 1}}, {}, {{4, 5}, {1, 10}}},
  };
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    const auto table = selection(c.rows);
    EXCHANGE_ZONE zone;
    zone.mask = table.get();
    const auto list = m.net.get_exchange_coordinates(c.selector, &zone);
    std::vector<std::int32_t> expected;
    // A case fills at most one of the two lists, so the other loop adds nothing. Points are
    // expected in the order of the rows, not in the order of the network.
    for (const End& e : c.ends) expected.push_back(m.end_border(e.polyline, e.first));
    for (const Cell& e : c.cells) expected.push_back(m.cell(e.polyline, e.segment));
    EXPECT_EQ(ids(*list), expected) << "case " << n;
  }
  // A zone without the table selects as no zone does.
  EXCHANGE_ZONE bare;
  EXPECT_EQ(ids(*m.net.get_exchange_coordinates(-2, &bare)),
            ids(*m.net.get_exchange_coordinates(-2)));
}

TEST(ExchangePoints1D, RowsNamingNoPointAreRefused) {
  TwoTrees m;
  struct Case {
    std::int32_t selector;
    std::array<std::int32_t, 4> row;
    bool bad_segment;
  };
  // For selector -2 the refused rows have a place that is neither 1 nor -1, a zone other than 1,
  // or a polyline outside 1 to 4. For -1 they have zone 0, or a segment past the end: 11 of 10 and
  // 6 of 5. Just those last two are expected to log the message.
  const std::vector<Case> cases{
      {-2, {1, 1, 0, 1}, false}, {-2, {1, 1, 2, 1}, false},  {-2, {2, 1, 1, 1}, false},
      {-2, {1, 5, 1, 1}, false}, {-2, {1, 0, -1, 1}, false}, {-1, {0, 1, 1, 1}, false},
      {-1, {1, 1, 11, 1}, true}, {-1, {1, 4, 6, 1}, true},
  };
  constexpr const char* kStop = "Error in get_exchange_coordinates_1D_FV : bad segment in vector";
  std::size_t logged = 0;
  for (const Case& c : cases) {
    // A good row comes first, so the table is refused for its second row even though the first one
    // selects a point.
    const auto table = selection({{1, 1, 1, 1}, c.row});
    EXCHANGE_ZONE zone;
    zone.mask = table.get();
    EXPECT_THROW(m.net.get_exchange_coordinates(c.selector, &zone), ArgumentError)
        << c.selector << ": " << c.row[0] << " " << c.row[1] << " " << c.row[2];
    const std::string log = test::read_file(m.net.output_stem + ".log");
    std::size_t stops = 0;
    // Searching again from at + 1 steps past the match just found; starting at the same position
    // would return it for ever.
    for (std::size_t at = log.find(kStop); at != std::string::npos; at = log.find(kStop, at + 1)) {
      ++stops;
    }
    // The log keeps the messages of earlier cases, so the count is compared with the previous
    // total plus one or plus nothing.
    EXPECT_EQ(stops, logged + (c.bad_segment ? 1 : 0))
        << c.row[0] << " " << c.row[1] << " " << c.row[2];
    logged = stops;
  }
  // Fewer than four columns.
  HEADER_QUOR_GENERIC h;
  h.nbx = 1;
  h.nby = 3;
  QUOR_INTEGER_2D narrow;
  narrow.init_array(h);
  narrow.allocate_data_array();
  EXCHANGE_ZONE zone;
  zone.mask = &narrow;
  EXPECT_THROW(m.net.get_exchange_coordinates(-2, &zone), ArgumentError);
}

TEST(ExchangePoints1D, ValuesMoveByCode) {
  TwoTrees m;
  // The tables of three columns and the coefficient loops below rely on this number.
  ASSERT_EQ(m.net.number_of_bc_coefficients, 3);
  const auto points = m.net.get_exchange_coordinates(EXCHANGE_LIST::kServedByBorders);
  const std::vector<std::int32_t> at = ids(*points);
  const auto n = static_cast<std::int32_t>(at.size());
  for (std::size_t i = 0; i < at.size(); ++i) {
    BORDER_FV_1D& b = m.border(at[i]);
    for (std::size_t j = 0; j < 3; ++j) {
      // Each value tells its point and column: the second point's third coefficient is 22 and its
      // third unknown 202. A read from the wrong row, column or quantity therefore cannot match.
      b.bc_coefficients()[j] = 10.0 * (i + 1) + j;
      b.unknowns()[j].center_value = 100.0 * (i + 1) + j;
    }
  }
  struct Added {
    std::int32_t code, values_per_point;
  };
  // The lists get the numbers 1 to 4 in this order, and the reads and writes below refer to them
  // by number. Codes 100 and 11 report 0 values per point although both can be read.
  const std::vector<Added> added{{9, 3}, {92, 3}, {100, 0}, {11, 0}};
  for (std::size_t k = 0; k < added.size(); ++k) {
    // The preset 77 must come back untouched, while the 0 and the -1 must be replaced by the list
    // number and the values per point.
    ExchangeHandle handle{77, 0, -1};
    m.net.add_exchange_list(added[k].code, EXCHANGE_LIST::kServedByBorders, *points, handle);
    EXPECT_EQ(handle.caller_value, 77);
    EXPECT_EQ(handle.list_number, static_cast<std::int32_t>(k + 1));
    EXPECT_EQ(handle.values_per_point, added[k].values_per_point) << added[k].code;
    EXPECT_EQ(m.net.exchange_lists->list(handle.list_number).indices, at);
  }
  // NaN equals nothing, not even itself, so an entry the read fails to fill makes the comparison
  // fail.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Reads: list, columns, and the value expected at point i, column j.
  struct Read {
    std::int32_t list, m;
    double (*expected)(std::size_t i, std::size_t j);
  };
  // List 1 gives the coefficients, list 3 just the third unknown, and list 4 all three unknowns.
  // For the first point these are 10, 11, 12, then 102, then 100, 101, 102.
  const std::vector<Read> reads{
      {1, 3, [](std::size_t i, std::size_t j) { return 10.0 * (i + 1) + j; }},
      {3, 1, [](std::size_t i, std::size_t) { return 100.0 * (i + 1) + 2; }},
      {4, 3, [](std::size_t i, std::size_t j) { return 100.0 * (i + 1) + j; }},
  };
  for (const Read& r : reads) {
    std::vector<double> table(static_cast<std::size_t>(n * r.m), nan);
    m.net.get_exchange_values(table, n, r.m, r.list);
    for (std::size_t i = 0; i < at.size(); ++i) {
      for (std::size_t j = 0; j < static_cast<std::size_t>(r.m); ++j) {
        // Tables are stored column after column, so with 5 points the second point's third column
        // is at 2 * 5 + 1 = 11.
        EXPECT_EQ(table[j * at.size() + i], r.expected(i, j)) << r.list << " " << i << " " << j;
      }
    }
  }
  // 92 writes the second coefficient from column 2 and nothing else.
  std::vector<double> put(static_cast<std::size_t>(n * 3));
  // All entries are negative and distinct, so they cannot be mistaken for the planted positive
  // values. The first point's second coefficient should become put[5] = -6.
  for (std::size_t v = 0; v < put.size(); ++v) put[v] = -1.0 - static_cast<double>(v);
  m.net.put_exchange_values(put, n, 3, 2);
  for (std::size_t i = 0; i < at.size(); ++i) {
    const std::span<const double> c = m.border(at[i]).bc_coefficients();
    EXPECT_EQ(c[0], 10.0 * (i + 1));
    EXPECT_EQ(c[1], put[at.size() + i]);
    EXPECT_EQ(c[2], 10.0 * (i + 1) + 2);
  }
  // Reads that move nothing leave the table as it was.
  std::vector<double> untouched(static_cast<std::size_t>(n), 5.0);
  m.net.get_exchange_values(untouched, n, 1, 2);
  EXPECT_EQ(untouched, std::vector<double>(static_cast<std::size_t>(n), 5.0));

  // Borders without coefficients: code 9 reads zeros, 92 writes nothing.
  m.net.bc_coefficient_values.release();
  std::vector<double> zeros(static_cast<std::size_t>(n * 3), nan);
  m.net.get_exchange_values(zeros, n, 3, 1);
  EXPECT_EQ(zeros, std::vector<double>(zeros.size(), 0.0));
  EXPECT_NO_THROW(m.net.put_exchange_values(put, n, 3, 2));
  EXPECT_TRUE(m.border(at[0]).bc_coefficients().empty());
}

TEST(ExchangePoints1D, CellStartValuesRoundTrip) {
  TwoTrees m;
  EXCHANGE_ZONE zone;
  const auto table = selection({{1, 3, 2, 1}, {1, 1, 9, 1}});
  zone.mask = table.get();
  const auto points = m.net.get_exchange_coordinates(EXCHANGE_LIST::kServedByNodes, &zone);
  ExchangeHandle handle;
  m.net.add_exchange_list(1, EXCHANGE_LIST::kServedByNodes, *points, handle);
  EXPECT_EQ(handle.values_per_point, m.net.unknown_count);
  // Stored by columns, the first cell gets 1.5, 3.5 and 5.5 and the second 2.5, 4.5 and 6.5.
  const std::vector<double> in{1.5, 2.5, 3.5, 4.5, 5.5, 6.5};  // 2 rows x 3 columns
  m.net.put_exchange_values(in, 2, 3, handle.list_number);
  // The second row of the selection is segment 9 of polyline 1. Looking at its cell directly shows
  // where the values landed, which a round trip alone would not.
  const NODE_1D_FV& second = *m.net.nodes[static_cast<std::size_t>(m.cell(1, 9) - 1)];
  EXPECT_EQ(second.unknowns()[0].previous_value, 2.5);
  EXPECT_EQ(second.unknowns()[1].previous_value, 4.5);
  EXPECT_EQ(second.unknowns()[2].previous_value, 6.5);
  std::vector<double> out(6, 0.0);
  m.net.get_exchange_values(out, 2, 3, handle.list_number);
  EXPECT_EQ(out, in);
}

// Discharge integrals exist only on averaged borders: a border without
// them reads 0 in column 1, and without the second its column 2 stays.
TEST(ExchangePoints1D, DischargeIntegralsReadWhatTheBorderHolds) {
  TwoTrees m;
  const auto points = m.net.get_exchange_coordinates(EXCHANGE_LIST::kServedByBorders);
  const std::vector<std::int32_t> at = ids(*points);
  // The expected tables below are written for exactly five rows.
  ASSERT_EQ(at.size(), 5u);
  // The first border holds both sums and the second just the first one; the other three hold none.
  m.net.averaged_borders.add_border_to_average_list_1d_fv(&m.border(at[0]), kAverageTwoScalars);
  m.net.averaged_borders.add_border_to_average_list_1d_fv(&m.border(at[1]), kAverageScalar);
  *m.border(at[0]).scalar_sum_1() = 3.0;
  *m.border(at[0]).scalar_sum_2() = 4.0;
  *m.border(at[1]).scalar_sum_1() = 5.0;
  struct Case {
    std::int32_t code, m;
    std::vector<double> expected;  // 5 rows, column after column
  };
  // The 9s are the table's initial fill. With code 81 and two columns, the second border reads 5
  // in column 1 but keeps 9 in column 2, as do the three borders without sums. Asking code 81 for
  // one column gives what code 80 gives.
  const std::vector<Case> cases{
      {80, 1, {3, 5, 0, 0, 0}},
      {81, 2, {3, 5, 0, 0, 0, 4, 9, 9, 9, 9}},
      {81, 1, {3, 5, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ExchangeHandle handle;
    m.net.add_exchange_list(c.code, EXCHANGE_LIST::kServedByBorders, *points, handle);
    EXPECT_EQ(handle.values_per_point, 0);
    std::vector<double> table(c.expected.size(), 9.0);
    m.net.get_exchange_values(table, 5, c.m, handle.list_number);
    EXPECT_EQ(table, c.expected) << c.code << " " << c.m;
    // Nothing is written back through them.
    m.net.put_exchange_values(std::vector<double>(table.size(), -1.0), 5, c.m, handle.list_number);
    EXPECT_EQ(*m.border(at[0]).scalar_sum_1(), 3.0);
  }
}

TEST(ExchangePoints1D, BadArgumentsAreRefusedBeforeAnyValueMoves) {
  TwoTrees m;
  // The largest request below is 5 x 4 = 20 values, so 64 entries are ample and a refusal has
  // another cause, except where a case shortens the table.
  std::vector<double> table(64, 0.0);
  EXPECT_THROW(m.net.get_exchange_values(table, 1, 1, 1), ArgumentError);  // no list yet
  const auto points = m.net.get_exchange_coordinates(EXCHANGE_LIST::kServedByBorders);
  ExchangeHandle handle;
  // The order fixes the list numbers used in the cases: 9 is list 1, 92 is list 2, 100 is list 3
  // and 11 is list 4.
  for (const std::int32_t code : {9, 92, 100, 11}) {
    m.net.add_exchange_list(code, EXCHANGE_LIST::kServedByBorders, *points, handle);
  }
  struct Case {
    bool reading;
    std::int32_t list, n, m;
    std::size_t size;
  };
  const std::vector<Case> cases{
      {true, 1, 6, 3, 64},                        // more rows than the list's 5 points
      {true, 1, 5, 4, 64},                        // 4 coefficients of 3
      {false, 1, 5, 4, 64}, {true, 4, 5, 4, 64},  // 4 unknowns of 3
      {false, 2, 5, 1, 64},                       // 92 needs column 2
      {true, 1, 5, 3, 14},                        // a table shorter than 5 x 3
      {true, 5, 1, 1, 64},                        // no list 5
      {true, 0, 1, 1, 64},  {true, 1, -1, 1, 64},
  };
  for (const Case& c : cases) {
    // The span covers the first c.size entries of the shared table without copying, so the case
    // with 14 presents a table one short of the 15 it needs.
    const std::span<double> s(table.data(), c.size);
    if (c.reading) {
      EXPECT_THROW(m.net.get_exchange_values(s, c.n, c.m, c.list), ArgumentError)
          << c.list << " " << c.n << " " << c.m;
    } else {
      EXPECT_THROW(m.net.put_exchange_values(s, c.n, c.m, c.list), ArgumentError)
          << c.list << " " << c.n << " " << c.m;
    }
  }
  // A point naming a border the network does not hold.
  EXCHANGE_LIST_OF_VERTEX stray = *points;
  // The list is copied, so the good points are not altered. Border numbers run from 1 to the size,
  // which makes size + 1 the first number out of range.
  stray.point(2).id = static_cast<std::int32_t>(m.net.borders.size()) + 1;
  const std::int32_t lists = m.net.exchange_lists->count;
  EXPECT_THROW(m.net.add_exchange_list(9, EXCHANGE_LIST::kServedByBorders, stray, handle),
               ArgumentError);
  // The refused list must not be left registered, or later lists would get shifted numbers.
  EXPECT_EQ(m.net.exchange_lists->count, lists);
}

}  // namespace
}  // namespace exchange_points_test
}  // namespace vorozo
