// Masks by condition on every kind: the six codes, exact and signed
// comparisons, NaN, replacing and intersecting, the remembered intersect of
// the kinds that keep one, the logical and packed kinds, blocks, and masks
// whose extents no longer match the values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays_support.hpp"

namespace vorozo {
namespace {

using test::unit_grid;

FILTER_HEADER bare_condition(std::int32_t code) {
  FILTER_HEADER f;
  f.operator_code = code;
  return f;
}

// The mask's bytes of layer 1 as 0/1 per cell (1 where bit 0 is set).
std::vector<int> layer1(const QUOR_ARRAY& a) {
  std::vector<int> bits;
  for (std::int32_t j = 1; j <= a.mask->ny(); ++j) {
    for (std::int32_t i = 1; i <= a.mask->nx(); ++i) bits.push_back(a.mask->at(i, j) & 1);
  }
  return bits;
}

std::vector<int> all_bytes(const SelectionMask& m) {
  return std::vector<int>(m.data(), m.data() + m.size());
}

// ---- Every kind: the six codes ------------------------------------------------------

// Per kind: the threshold field it reads, values around the threshold t
// (t - 1, t, t + 1) and a value that tells signed from unsigned or a NaN.
template <class Kind>
struct Traits;

template <>
struct Traits<QUOR_REAL_2D> {
  static void set(FILTER_HEADER& f, double t) { f.real_threshold = static_cast<float>(t); }
  static constexpr bool remembers = true;
};
template <>
struct Traits<QUOR_DOUBLE_2D> {
  static void set(FILTER_HEADER& f, double t) { f.double_threshold = t; }
  static constexpr bool remembers = false;
};
template <>
struct Traits<QUOR_INTEGER_2D> {
  static void set(FILTER_HEADER& f, double t) { f.int_threshold = static_cast<std::int32_t>(t); }
  static constexpr bool remembers = false;
};
template <>
struct Traits<QUOR_INTEGER8_2D> {
  static void set(FILTER_HEADER& f, double t) { f.int8_threshold = static_cast<std::int64_t>(t); }
  static constexpr bool remembers = true;
};
template <>
struct Traits<QUOR_REAL_3D> {
  static void set(FILTER_HEADER& f, double t) { f.real_threshold = static_cast<float>(t); }
  static constexpr bool remembers = false;
};

template <class Kind>
class EveryKind : public ::testing::Test {};
using Kinds =
    ::testing::Types<QUOR_REAL_2D, QUOR_DOUBLE_2D, QUOR_INTEGER_2D, QUOR_INTEGER8_2D, QUOR_REAL_3D>;
TYPED_TEST_SUITE(EveryKind, Kinds);

// Which of the values t - 1, t, t + 1 each code selects, and whether the
// fourth value (the lowest of the type, or a NaN) is selected.
struct CodeCase {
  std::int32_t code;
  std::vector<int> selects;  // four cells
};
const std::vector<CodeCase> code_table = {
    {1, {0, 0, 1, 0}}, {2, {1, 0, 0, 1}}, {3, {0, 1, 0, 0}},
    {4, {0, 1, 1, 0}}, {5, {1, 1, 0, 1}}, {6, {1, 0, 1, 1}},
};

// A kind's array of 4 x 1 (x 2 layers for the 3-D kind) holding
// t - 1, t, t + 1 and the extreme value, with t = -5.
template <class Kind>
void fill_around(Kind& a, bool nan_last) {
  using T = typename Kind::value_type;
  if constexpr (std::is_same_v<Kind, QUOR_REAL_3D>) {
    a.init_real_3d(unit_grid(4, 1, 2));
  } else {
    a.init_array(unit_grid(4, 1));
  }
  const T lowest =
      nan_last ? std::numeric_limits<T>::quiet_NaN() : std::numeric_limits<T>::lowest();
  const std::vector<T> v = {T(-6), T(-5), T(-4), lowest};
  for (std::size_t k = 0; k < a.values.size(); ++k) a.values[k] = v[k % 4];
}

TYPED_TEST(EveryKind, EachCodeOnFreshAndOnSelectedMasks) {
  using Kind = TypeParam;
  using T = typename Kind::value_type;
  const std::vector<bool> lasts =
      std::is_floating_point_v<T> ? std::vector<bool>{false, true} : std::vector<bool>{false};
  for (const bool nan_last : lasts) {
    for (const CodeCase& c : code_table) {
      const std::string what = "code " + std::to_string(c.code) + (nan_last ? " NaN" : "");
      // A NaN satisfies code 6 alone; the lowest value is below t.
      std::vector<int> want = c.selects;
      if (nan_last) want[3] = c.code == 6 ? 1 : 0;
      FILTER_HEADER f = bare_condition(c.code);
      Traits<Kind>::set(f, -5.0);

      // Replacing on an array without a mask makes it and writes 0xFF or 0.
      Kind a;
      fill_around(a, nan_last);
      a.mask_by_condition(f, false);
      ASSERT_TRUE(a.mask.has_value()) << what;
      for (std::size_t k = 0; k < a.mask->size(); ++k) {
        EXPECT_EQ(a.mask->data()[k], want[k % 4] != 0 ? mask_selected : mask_clear) << what;
      }
      // Replacing overwrites: cells selected before and failing end clear.
      // (An absent argument replaces: the kinds that remember were just
      // told to.)
      a.mask->fill(mask_selected);
      a.mask_by_condition(f);
      for (std::size_t k = 0; k < a.mask->size(); ++k) {
        EXPECT_EQ(a.mask->data()[k] & 1, want[k % 4]) << what << " absent";
      }
      // Intersecting keeps only cells selected before (cells 1 and 4 here).
      for (std::size_t k = 0; k < a.mask->size(); ++k) {
        a.mask->data()[k] = (k % 4 == 0 || k % 4 == 3) ? mask_selected : mask_clear;
      }
      a.mask_by_condition(f, true);
      for (std::size_t k = 0; k < a.mask->size(); ++k) {
        const int kept = (k % 4 == 0 || k % 4 == 3) ? want[k % 4] : 0;
        EXPECT_EQ(a.mask->data()[k], kept != 0 ? mask_selected : mask_clear) << what;
      }
    }
  }
  // The kinds that remember were left intersecting by the last call.
  static_assert(Traits<Kind>::remembers ==
                (std::is_same_v<Kind, QUOR_REAL_2D> || std::is_same_v<Kind, QUOR_INTEGER8_2D>));
  Kind reset;
  fill_around(reset, false);
  reset.mask_by_condition(bare_condition(1), false);
}

TYPED_TEST(EveryKind, CodesBeyondOneToSixChangeNoByte) {
  using Kind = TypeParam;
  for (const std::int32_t code : {0, 7, -1}) {
    for (const bool intersect : {false, true}) {
      Kind a;
      fill_around(a, false);
      a.init_mask_array();
      for (std::size_t k = 0; k < a.mask->size(); ++k) a.mask->data()[k] = k % 3 ? 0xFF : 0x01;
      const std::vector<int> before = all_bytes(*a.mask);
      a.mask_by_condition(bare_condition(code), intersect);
      EXPECT_EQ(all_bytes(*a.mask), before) << code << " " << intersect;
      // Without a mask one is made, clear (the real kind, intersecting:
      // layer 1 all selected, the start of an intersection).
      Kind b;
      fill_around(b, false);
      b.mask_by_condition(bare_condition(code), intersect);
      ASSERT_TRUE(b.mask.has_value());
      const bool all = intersect && std::is_same_v<Kind, QUOR_REAL_2D>;
      EXPECT_EQ(all_bytes(*b.mask), std::vector<int>(b.mask->size(), all ? 0xFF : 0))
          << code << " " << intersect;
    }
  }
  Kind reset;
  fill_around(reset, false);
  reset.mask_by_condition(bare_condition(1), false);
}

TYPED_TEST(EveryKind, IntersectingWithoutAMask) {
  using Kind = TypeParam;
  Kind a;
  fill_around(a, false);
  FILTER_HEADER f = bare_condition(4);
  Traits<Kind>::set(f, -5.0);
  a.mask_by_condition(f, true);
  ASSERT_TRUE(a.mask.has_value());
  // The real kind starts from every cell selected: the condition alone.
  // Every other kind intersects with an empty selection.
  if (std::is_same_v<Kind, QUOR_REAL_2D>) {
    EXPECT_EQ(layer1(a), (std::vector<int>{0, 1, 1, 0}));
  } else {
    EXPECT_EQ(all_bytes(*a.mask), std::vector<int>(a.mask->size(), 0));
  }
  a.mask_by_condition(f, false);
}

// ---- Exact comparisons ------------------------------------------------------------

TEST(MaskByCondition, RealsCompareExactlyInTheirOwnPrecision) {
  // 4-byte: a value one step above the threshold in the last bit is not
  // equal; 8-byte likewise around 0.1.
  const float t = 0.1F;
  QUOR_REAL_2D r;
  r.init_real_2d(unit_grid(3, 1));
  r.values[0] = t;
  r.values[1] = std::nextafter(t, 1.0F);
  r.values[2] = static_cast<float>(0.1);  // the double rounded: t itself
  FILTER_HEADER f = bare_condition(3);
  f.real_threshold = t;
  f.double_threshold = 0.1;
  r.mask_by_condition_real_2d(f, false);
  EXPECT_EQ(layer1(r), (std::vector<int>{1, 0, 1}));

  QUOR_DOUBLE_2D d;
  d.init_double_2d(unit_grid(3, 1));
  d.values[0] = 0.1;
  d.values[1] = std::nextafter(0.1, 1.0);
  d.values[2] = static_cast<double>(t);  // the float's value, not 0.1
  d.mask_by_condition_double_2d(f);
  EXPECT_EQ(layer1(d), (std::vector<int>{1, 0, 0}));
  f.operator_code = 6;
  d.mask_by_condition_double_2d(f);
  EXPECT_EQ(layer1(d), (std::vector<int>{0, 1, 1}));
}

TEST(MaskByCondition, IntegersCompareSigned) {
  struct Case {
    std::int32_t code;
    std::int64_t t;
    std::vector<int> int4;  // over INT32_MIN, -1, 0, INT32_MAX
    std::vector<int> int8;  // over INT64_MIN, -1, 0, 2^40
  };
  const std::vector<Case> cases = {
      {1, -1, {0, 0, 1, 1}, {0, 0, 1, 1}}, {2, 0, {1, 1, 0, 0}, {1, 1, 0, 0}},
      {3, 0, {0, 0, 1, 0}, {0, 0, 1, 0}},  {6, 0, {1, 1, 0, 1}, {1, 1, 0, 1}},
      {5, -1, {1, 1, 0, 0}, {1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    QUOR_INTEGER_2D a;
    a.init_integer_2d(unit_grid(2, 2));
    a.values[0] = std::numeric_limits<std::int32_t>::min();
    a.values[1] = -1;
    a.values[2] = 0;
    a.values[3] = std::numeric_limits<std::int32_t>::max();
    FILTER_HEADER f = bare_condition(c.code);
    f.int_threshold = static_cast<std::int32_t>(c.t);
    a.mask_by_condition_integer_2d(f);
    EXPECT_EQ(layer1(a), c.int4) << c.code;

    QUOR_INTEGER8_2D b;
    b.init_integer8_2d(unit_grid(2, 2));
    b.values[0] = std::numeric_limits<std::int64_t>::min();
    b.values[1] = -1;
    b.values[2] = 0;
    b.values[3] = std::int64_t{1} << 40;
    f.int8_threshold = c.t;
    f.int_threshold = 12345;  // not read by the 8-byte kind
    b.mask_by_condition_integer8_2d(f, false);
    EXPECT_EQ(layer1(b), c.int8) << c.code;
  }
}

TEST(MaskByCondition, LogicalsCompareTheirWordsWithTheThresholdsLowestBit) {
  // Values: true (-1), false (0), and a word 1 read from a raw file.
  // Rows: code; columns: threshold false, threshold true. Each entry is
  // what the three cells give.
  struct Case {
    std::int32_t code;
    std::vector<int> when_false, when_true;
  };
  const std::vector<Case> table = {
      {1, {0, 0, 1}, {0, 1, 1}},  // no cell | the false cells (and 1)
      {2, {1, 0, 0}, {0, 0, 0}},  // the true cells | no cell
      {3, {0, 1, 0}, {1, 0, 0}},  // the false cells | the true cells
      {4, {0, 1, 1}, {1, 1, 1}},  // the false cells | every cell
      {5, {1, 1, 0}, {1, 0, 0}},  // every cell | the true cells
      {6, {1, 0, 1}, {0, 1, 1}},  // the true cells | the false cells
  };
  for (const Case& c : table) {
    // Only the lowest bit of the threshold word counts: 2 is false, 3 true.
    for (const std::int32_t word : {0, 2, 1, 3, -1}) {
      QUOR_LOGICAL4_2D a;
      a.init_logical4_2d(unit_grid(3, 1));
      a.values[0] = logical4_true;
      a.values[1] = logical4_false;
      a.values[2] = 1;
      FILTER_HEADER f = bare_condition(c.code);
      f.int_threshold = word;
      a.mask_by_condition_logical4_2d(f);
      EXPECT_EQ(layer1(a), (word & 1) ? c.when_true : c.when_false)
          << "code " << c.code << " threshold " << word;
    }
  }
}

TEST(MaskByCondition, ThreeDimensionalKindWritesEveryLayer) {
  QUOR_REAL_3D a;
  a.init_real_3d(unit_grid(2, 1, 3));
  for (std::size_t k = 0; k < 6; ++k) a.values[k] = static_cast<float>(k);
  FILTER_HEADER f = bare_condition(1);
  f.real_threshold = 2.5F;
  a.mask_by_condition_real_3d(f);
  EXPECT_EQ(all_bytes(*a.mask), (std::vector<int>{0, 0, 0, 0xFF, 0xFF, 0xFF}));
  // The two-dimensional kinds write layer 1 alone.
  QUOR_REAL_2D b;
  b.init_real_2d(unit_grid(2, 1, 2));
  b.init_mask_array();
  b.mask->fill(0x01);
  b.values[0] = 3.0F;
  b.mask_by_condition_real_2d(f, false);
  EXPECT_EQ(all_bytes(*b.mask), (std::vector<int>{0xFF, 0, 0x01, 0x01}));
}

TEST(MaskByCondition, PackedKindComparesItsFirstColumnAlone) {
  QUOR_SYMMETRIC_2D a;
  a.init_unbound_kind(unit_grid(4, 4));
  for (std::size_t k = 0; k < a.packed_values.size(); ++k) {
    a.packed_values[k] = static_cast<double>(k);  // column 1: 0 1 2 3
  }
  FILTER_HEADER f = bare_condition(4);
  f.double_threshold = 2.0;
  f.real_threshold = 100.0F;  // not read
  a.mask_by_condition_unbound_kind(f);
  EXPECT_EQ(layer1(a), (std::vector<int>{0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  // Cells of columns 2 to 4 keep their bytes, in both modes.
  a.mask->fill(0x01);
  f.operator_code = 2;  // cells (1, 1) and (2, 1)
  a.mask_by_condition_unbound_kind(f, false);
  std::vector<int> want(16, 0x01);
  want[0] = want[1] = 0xFF;
  want[2] = want[3] = 0;
  EXPECT_EQ(all_bytes(*a.mask), want);
  f.operator_code = 6;  // with t = 2: cells 1, 2 and 4; intersected: 1 and 2
  a.mask_by_condition(f, true);
  EXPECT_EQ(all_bytes(*a.mask), want);
  f.double_threshold = 1.0;  // 0, 2, 3 differ; intersected with 1 and 2: cell 1
  a.mask_by_condition(f, true);
  want[1] = 0;
  EXPECT_EQ(all_bytes(*a.mask), want);

  // Intersecting without a mask: made clear.
  QUOR_SYMMETRIC_2D b;
  b.init_unbound_kind(unit_grid(3, 3));
  b.mask_by_condition_unbound_kind(f, true);
  EXPECT_EQ(all_bytes(*b.mask), std::vector<int>(9, 0));

  // A store shorter than nbx (a grid that is not square): the cells
  // without a stored value end clear.
  QUOR_SYMMETRIC_2D c;
  c.init_unbound_kind(unit_grid(3, 1));  // (3 - 1) / 2 + 1 = 2 values
  ASSERT_EQ(c.packed_values.size(), 2U);
  c.init_mask_array();
  c.mask->fill(mask_selected);
  c.mask_by_condition_unbound_kind(bare_condition(5));  // both values 0 <= 0
  EXPECT_EQ(all_bytes(*c.mask), (std::vector<int>{0xFF, 0xFF, 0}));
}

// ---- Remembered intersect ---------------------------------------------------------

std::unique_ptr<QUOR_REAL_2D> real_row(std::vector<float> v, std::vector<int> selected = {}) {
  auto a = std::make_unique<QUOR_REAL_2D>();
  a->init_real_2d(unit_grid(static_cast<std::int32_t>(v.size()), 1));
  for (std::size_t k = 0; k < v.size(); ++k) a->values[k] = v[k];
  if (!selected.empty()) {
    a->init_mask_array();
    for (std::size_t k = 0; k < v.size(); ++k) a->mask->data()[k] = selected[k] ? 0xFF : 0;
  }
  return a;
}

TEST(RememberedIntersect, RealArraysShareOneFlagThatOnlyAGivenArgumentChanges) {
  FILTER_HEADER above10 = bare_condition(1);
  above10.real_threshold = 10.0F;
  FILTER_HEADER below20 = bare_condition(2);
  below20.real_threshold = 20.0F;
  const std::vector<float> v = {5, 15, 25, 12};

  // Two intersecting calls on an array without a mask: 10 < value < 20.
  const auto owned_a = real_row(v);
  QUOR_REAL_2D& a = *owned_a;
  a.mask_by_condition_real_2d(above10, true);
  a.mask_by_condition_real_2d(below20);  // remembered: intersects
  EXPECT_EQ(layer1(a), (std::vector<int>{0, 1, 0, 1}));
  // With an existing mask, only those of them selected before.
  const auto owned_b = real_row(v, {1, 1, 1, 0});
  QUOR_REAL_2D& b = *owned_b;
  b.mask_by_condition_real_2d(above10);
  b.mask_by_condition_real_2d(below20);
  EXPECT_EQ(layer1(b), (std::vector<int>{0, 1, 0, 0}));

  // Sequences of calls on other arrays: (argument given, result).
  struct Step {
    std::optional<bool> intersect;
    std::vector<int> result;  // from the selection {1, 1, 0, 0}, code 1 t = 10
  };
  const std::vector<Step> steps = {
      {std::nullopt, {0, 1, 0, 0}},  // still intersecting
      {false, {0, 1, 1, 1}},         // replaces, and is remembered
      {std::nullopt, {0, 1, 1, 1}}, {std::nullopt, {0, 1, 1, 1}},
      {true, {0, 1, 0, 0}},         {std::nullopt, {0, 1, 0, 0}},
  };
  for (std::size_t s = 0; s < steps.size(); ++s) {
    const auto owned_c = real_row(v, {1, 1, 0, 0});
    QUOR_REAL_2D& c = *owned_c;
    c.mask_by_condition_real_2d(above10, steps[s].intersect);
    EXPECT_EQ(layer1(c), steps[s].result) << "step " << s;
  }

  // The multi-block kind takes the real flag, block by block; the
  // eight-byte integer kind has its own.
  HEADER_QUOR_ARRAY h;
  static_cast<HEADER_QUOR_GENERIC&>(h) = unit_grid(4, 1);
  h.nbblocks = 2;
  h.block_headers = {unit_grid(4, 1), unit_grid(2, 1)};
  QUOR_REAL_MB_2D mb;
  mb.init_real_mb_2d(h);
  for (std::int32_t i = 1; i <= 2; ++i) {
    QUOR_REAL_2D& blk = *mb.block(i);
    for (std::size_t k = 0; k < blk.values.size(); ++k) blk.values[k] = v[k];
    blk.init_mask_array();
    blk.mask->data()[0] = blk.mask->data()[1] = mask_selected;
  }
  QUOR_INTEGER8_2D big;
  big.init_integer8_2d(unit_grid(2, 1));
  big.values[0] = 5;
  big.values[1] = 15;
  big.init_mask_array();
  big.mask->data()[0] = mask_selected;
  FILTER_HEADER big_above10 = bare_condition(1);
  big_above10.int8_threshold = 10;
  big.mask_by_condition_integer8_2d(big_above10, false);  // int8: replace
  big.mask->data()[0] = mask_selected;
  big.mask->data()[1] = mask_clear;

  a.mask_by_condition_real_2d(above10, true);  // real: intersect
  mb.mask_by_condition_real_mb_2d(above10);
  EXPECT_EQ(layer1(*mb.block(1)), (std::vector<int>{0, 1, 0, 0}));
  EXPECT_EQ(layer1(*mb.block(2)), (std::vector<int>{0, 1}));
  EXPECT_FALSE(mb.mask.has_value());
  big.mask_by_condition_integer8_2d(big_above10);
  EXPECT_EQ(layer1(big), (std::vector<int>{0, 1}));  // replaced

  big.mask_by_condition_integer8_2d(big_above10, true);
  a.mask_by_condition_real_2d(above10, false);
  big.mask->data()[0] = mask_selected;
  big.mask->data()[1] = mask_clear;
  big.mask_by_condition_integer8_2d(big_above10);
  EXPECT_EQ(layer1(big), (std::vector<int>{0, 0}));  // intersected
  big.mask_by_condition_integer8_2d(big_above10, false);
}

TEST(RememberedIntersect, TheOtherKindsRememberNothing) {
  QUOR_DOUBLE_2D d;
  d.init_double_2d(unit_grid(2, 1));
  d.values[0] = 5.0;
  d.values[1] = 15.0;
  FILTER_HEADER f = bare_condition(1);
  f.double_threshold = 10.0;
  d.init_mask_array();
  d.mask_by_condition_double_2d(f, true);
  EXPECT_EQ(layer1(d), (std::vector<int>{0, 0}));
  d.mask_by_condition_double_2d(f);  // combine absent: replace
  EXPECT_EQ(layer1(d), (std::vector<int>{0, 1}));
}

// ---- Blocks -----------------------------------------------------------------------

TEST(MaskByCondition, MultiBlockIntegerArraysBlockByBlock) {
  HEADER_QUOR_ARRAY h;
  static_cast<HEADER_QUOR_GENERIC&>(h) = unit_grid(4, 4);
  h.nbblocks = 2;
  h.block_headers = {unit_grid(2, 1), unit_grid(1, 3)};
  for (const bool nodes : {false, true}) {
    std::unique_ptr<QUOR_INTEGER_MB_2D> a =
        nodes ? std::make_unique<QUOR_NODES_MB_2D>() : std::make_unique<QUOR_INTEGER_MB_2D>();
    a->init_integer_mb_2d(h);
    a->block(1)->values[0] = 7;
    a->block(2)->values[2] = 7;
    FILTER_HEADER f = bare_condition(3);
    f.int_threshold = 7;
    a->mask_by_condition(f);
    EXPECT_EQ(layer1(*a->block(1)), (std::vector<int>{1, 0}));
    EXPECT_EQ(layer1(*a->block(2)), (std::vector<int>{0, 0, 1}));
    EXPECT_FALSE(a->mask.has_value());
    f.int_threshold = 0;
    a->mask_by_condition_integer_mb_2d(f, true);
    EXPECT_EQ(layer1(*a->block(1)), (std::vector<int>{0, 0}));
    EXPECT_EQ(layer1(*a->block(2)), (std::vector<int>{0, 0, 0}));
  }
  QUOR_INTEGER_MB_2D none;
  none.mask_by_condition_integer_mb_2d(bare_condition(6));
  EXPECT_FALSE(none.mask.has_value());
  QUOR_REAL_MB_2D none_real;
  none_real.mask_by_condition_real_mb_2d(bare_condition(6), false);
  EXPECT_FALSE(none_real.mask.has_value());
}

// ---- Extents ----------------------------------------------------------------------

TEST(MaskByCondition, MasksThatNoLongerMatchTheValuesStayWithinBoth) {
  struct Case {
    std::string what;
    std::int32_t mask_nx, mask_ny;  // the grid when the mask was made
    std::int32_t nx, ny;            // the grid of the values now
    std::vector<int> bytes;         // the mask afterwards, code 6 t = 0
  };
  // Values: all 1; every mask byte starts selected. Cells the values do
  // not reach end clear.
  const std::vector<Case> cases = {
      {"mask wider", 3, 2, 2, 2, {1, 1, 0, 1, 1, 0}},
      {"mask narrower", 2, 2, 3, 2, {1, 1, 1, 1}},
      {"mask taller", 2, 3, 2, 1, {1, 1, 0, 0, 0, 0}},
      {"mask shorter", 2, 1, 2, 3, {1, 1}},
  };
  for (const Case& c : cases) {
    for (const bool intersect : {false, true}) {
      QUOR_INTEGER_2D a;
      a.init_integer_2d(unit_grid(c.mask_nx, c.mask_ny));
      a.init_mask_array();
      a.mask->fill(mask_selected);
      a.init_integer_2d(unit_grid(c.nx, c.ny));
      for (std::int32_t& v : a.values) v = 1;
      a.mask_by_condition_integer_2d(bare_condition(6), intersect);
      EXPECT_EQ(layer1(a), c.bytes) << c.what << " " << intersect;
    }
  }
  // Values absent: nothing is compared, every cell ends clear.
  QUOR_REAL_2D r;
  r.init_real_2d(unit_grid(2, 2));
  r.init_mask_array();
  r.mask->fill(mask_selected);
  r.values.release();
  r.mask_by_condition_real_2d(bare_condition(6), false);
  EXPECT_EQ(layer1(r), (std::vector<int>{0, 0, 0, 0}));
}

TEST(MaskByCondition, LargeArraysGiveTheCellByCellResult) {
  // Large enough to be shared between threads, NaN values among them, and
  // in half the cases a mask one column wider than the values (rows of
  // different strides).
  const std::int32_t nx = 1031;
  const std::int32_t ny = 1023;
  std::mt19937 random(2718);
  std::uniform_real_distribution<float> unit(-1.0F, 1.0F);
  for (const std::int32_t code : {1, 2, 3, 4, 5, 6}) {
    const bool intersect = code % 2 == 0;
    const bool wider = code > 3;
    QUOR_REAL_2D a;
    a.init_real_2d(unit_grid(nx + (wider ? 1 : 0), ny));
    a.init_mask_array();
    a.init_real_2d(unit_grid(nx, ny));
    for (float& v : a.values) v = unit(random) > 0.95F ? std::nanf("") : unit(random);
    for (std::size_t k = 0; k < a.mask->size(); ++k) {
      a.mask->data()[k] = unit(random) > 0.0F ? 0xFF : 0;
    }
    const std::vector<std::uint8_t> before(a.mask->data(), a.mask->data() + a.mask->size());
    FILTER_HEADER f = bare_condition(code);
    f.real_threshold = 0.25F;
    a.values[777] = a.values[4444] = 0.25F;
    a.mask_by_condition_real_2d(f, intersect);
    std::size_t wrong = 0;
    for (std::int32_t j = 1; j <= ny; ++j) {
      for (std::int32_t i = 1; i <= a.mask->nx(); ++i) {
        const float v = a.value(std::min(i, nx), j);
        const float t = f.real_threshold;
        const bool holds = i <= nx && (code == 1   ? v > t
                                       : code == 2 ? v < t
                                       : code == 3 ? v == t
                                       : code == 4 ? v >= t
                                       : code == 5 ? v <= t
                                                   : v != t);
        const std::uint8_t was = before[(j - 1) * a.mask->nx() + (i - 1)];
        const std::uint8_t want = (holds && (!intersect || was)) ? 0xFF : 0;
        wrong += a.mask->at(i, j) != want;
      }
    }
    EXPECT_EQ(wrong, 0U) << "code " << code << " intersect " << intersect << " wider " << wider;
  }
  QUOR_REAL_2D reset;
  reset.init_real_2d(unit_grid(1, 1));
  reset.mask_by_condition_real_2d(bare_condition(1), false);
}

}  // namespace
}  // namespace vorozo
