// Helpers of the results tests: a byte builder for expected file images, and
// a description of a two-dimensional results set that can be written through
// the library and, independently, laid out byte by byte from the file formats.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "results/results_set.hpp"
#include "support/test_support.hpp"

namespace vorozo::test {

// A file image grown as values are put at byte offsets; gaps read as zero.
class Bytes {
 public:
  template <class T>
  void put(std::int64_t offset, T value) {
    const std::size_t end = static_cast<std::size_t>(offset) + sizeof(T);
    if (data_.size() < end) data_.resize(end, '\0');
    std::memcpy(data_.data() + offset, &value, sizeof(T));  // the host is little-endian
  }
  void i32(std::int64_t offset, std::int32_t v) { put(offset, v); }
  void f32(std::int64_t offset, float v) { put(offset, v); }
  void f64(std::int64_t offset, double v) { put(offset, v); }
  const std::string& str() const { return data_; }
  std::size_t size() const { return data_.size(); }

 private:
  std::string data_;
};

// ---- A results set described in memory ---------------------------------------

struct BlockGeometry {
  std::int32_t nbx = 0;
  std::int32_t nby = 0;
  float dx = 1.0f;
  float dy = 1.0f;
  float ox = 0.0f;
  float oy = 0.0f;
};

// One block at one step: the index (rows in any order within a column) and
// the values of every quantity on the stored cells.
struct BlockStep {
  std::vector<std::int32_t> rows;
  std::vector<std::int32_t> pointers;
  std::vector<double> h, qx, qy, k, eps, hc, lset;
  std::int32_t values() const { return static_cast<std::int32_t>(rows.size()); }
};

struct SetLayout {
  std::int32_t precision = 4;
  std::int32_t field_recl = 1000;
  std::int32_t rcsr_recl = 1000;
  double tx = 0.0;
  double ty = 0.0;
  bool turbulence = false;  // also codes 10 and 9 (".RTK", ".RTE")
  std::vector<BlockGeometry> blocks;
  std::vector<std::vector<BlockStep>> steps;  // steps[n][k]
  std::int32_t step_number(std::size_t n) const { return 10 * static_cast<std::int32_t>(n + 1); }
  double time(std::size_t n) const { return 0.5 + 1.25 * static_cast<double>(n); }
};

// A step of a block with a random wet mask (about `wet` of the cells),
// rows shuffled within each column, and values that exercise the derived
// quantities: zero and negative depths, tiny hc, tiny epsilon.
inline BlockStep random_block_step(std::mt19937& random, std::int32_t nbx, std::int32_t nby,
                                   double wet) {
  BlockStep s;
  std::bernoulli_distribution is_wet(wet);
  std::uniform_real_distribution<double> value(-2.0, 2.0);
  std::uniform_int_distribution<int> special(0, 9);
  s.pointers.push_back(1);
  for (std::int32_t j = 1; j <= nby; ++j) {
    std::vector<std::int32_t> column;
    for (std::int32_t i = 1; i <= nbx; ++i)
      if (is_wet(random)) column.push_back(i);
    std::shuffle(column.begin(), column.end(), random);
    s.rows.insert(s.rows.end(), column.begin(), column.end());
    s.pointers.push_back(static_cast<std::int32_t>(s.rows.size()) + 1);
  }
  for (std::size_t q = 0; q < s.rows.size(); ++q) {
    const int c = special(random);
    s.h.push_back(c == 0 ? 0.0 : c == 1 ? -0.5 : c == 2 ? -0.0 : value(random) + 2.5);
    s.qx.push_back(value(random));
    s.qy.push_back(value(random));
    s.k.push_back(value(random));
    s.eps.push_back(c == 3 ? 0.0 : c == 4 ? 1e-9 : c == 5 ? 1e-10 : std::fabs(value(random)));
    s.hc.push_back(c == 6 ? 1e-4 : c == 7 ? 2e-4 : c == 8 ? 0.0 : std::fabs(value(random)));
    s.lset.push_back(value(random));
  }
  return s;
}

// Writes the set through the library in the writers' order. ".RHC" and
// ".RLSET" have no writer: extra_files adds them from the layout.
inline void write_set(const std::string& stem, const SetLayout& layout) {
  QUOR_RESULTS set;
  const auto nb = static_cast<std::int32_t>(layout.blocks.size());
  set.init_quor_results(stem, nb, std::array<double, 2>{layout.tx, layout.ty}, layout.precision);
  set.allocate_blocks_quor_results(layout.field_recl, layout.rcsr_recl);
  for (std::int32_t k = 1; k <= nb; ++k) {
    const BlockGeometry& g = layout.blocks[static_cast<std::size_t>(k) - 1];
    set.block(k).set_geometry_quor_result_block(g.nbx, g.nby, g.dx, g.dy, g.ox, g.oy);
  }
  set.write_header_quor_results();
  if (layout.turbulence) {
    write_file(stem + ".RTK", "stale");
    write_file(stem + ".RTE", "stale");
  }
  set.create_result_files_quor_results();
  for (std::size_t n = 0; n < layout.steps.size(); ++n) {
    set.step_record.write_quor_one_result(layout.step_number(n), layout.time(n));
    for (std::int32_t k = 1; k <= nb; ++k) {
      const BlockStep& s = layout.steps[n][static_cast<std::size_t>(k) - 1];
      QUOR_RESULT_BLOCK& b = set.block(k);
      if (layout.turbulence) {
        b.write_step_quor_result_block(s.rows, s.pointers, s.h, s.qx, s.qy, s.k, s.eps);
      } else {
        b.write_step_quor_result_block(s.rows, s.pointers, s.h, s.qx, s.qy);
      }
    }
  }
}

inline std::int64_t ceil_div(std::int64_t a, std::int64_t b) {
  return (a + b - 1) / b;
}

// The files of a set laid out from the formats alone, without the library.
struct SetImage {
  Bytes head, rcsr, rh, ruh, rvh, rtk, rte, rhc, rlset;
};

inline SetImage layout_set(const SetLayout& layout) {
  SetImage img;
  const std::int64_t nb = static_cast<std::int64_t>(layout.blocks.size());
  const std::int64_t hw = 598, shw = 56, bw = 50;
  const std::int64_t wps = shw + bw * nb;
  img.head.i32(0, 598);
  img.head.i32(4, 56);
  img.head.i32(8, 0);
  img.head.i32(12, static_cast<std::int32_t>(nb));
  img.head.i32(16, 50);
  img.head.f64(20, layout.tx);
  img.head.f64(28, layout.ty);
  img.head.i32(36, layout.precision);
  const std::int64_t width = layout.precision == 4 ? 4 : 8;
  const std::int64_t lf = layout.field_recl, li = layout.rcsr_recl;
  std::int64_t index_record = 1, field_record = 1;
  const auto put_values = [&](Bytes& file, std::int64_t at, const std::vector<double>& v) {
    for (std::size_t q = 0; q < v.size(); ++q) {
      if (width == 4)
        file.f32(at + 4 * static_cast<std::int64_t>(q), static_cast<float>(v[q]));
      else
        file.f64(at + 8 * static_cast<std::int64_t>(q), v[q]);
    }
  };
  for (std::size_t n = 0; n < layout.steps.size(); ++n) {
    const std::int64_t s = 4 * (hw + static_cast<std::int64_t>(n) * wps);
    img.head.i32(s, layout.step_number(n));
    img.head.f64(s + 4, layout.time(n));
    for (std::int64_t k = 0; k < nb; ++k) {
      const BlockStep& bs = layout.steps[n][static_cast<std::size_t>(k)];
      const BlockGeometry& g = layout.blocks[static_cast<std::size_t>(k)];
      const std::int64_t v = bs.values();
      const std::int64_t r = index_record;
      for (std::int64_t q = 0; q < v; ++q)
        img.rcsr.i32((r - 1) * li + 4 * q, bs.rows[static_cast<std::size_t>(q)]);
      const std::int64_t r2 = r + ceil_div(4 * v, li);
      for (std::size_t q = 0; q < bs.pointers.size(); ++q)
        img.rcsr.i32((r2 - 1) * li + 4 * static_cast<std::int64_t>(q), bs.pointers[q]);
      index_record = r2 + ceil_div(4 * (g.nby + 1), li);
      const std::int64_t at = (field_record - 1) * lf;
      put_values(img.rh, at, bs.h);
      put_values(img.ruh, at, bs.qx);
      put_values(img.rvh, at, bs.qy);
      put_values(img.rhc, at, bs.hc);
      put_values(img.rlset, at, bs.lset);
      if (layout.turbulence) {
        put_values(img.rtk, at, bs.k);
        put_values(img.rte, at, bs.eps);
      }
      const std::int64_t b = s + 4 * (shw + k * bw);
      img.head.i32(b, static_cast<std::int32_t>(field_record));
      img.head.i32(b + 4, layout.field_recl);
      img.head.i32(b + 8, static_cast<std::int32_t>(r));
      img.head.i32(b + 12, layout.rcsr_recl);
      img.head.i32(b + 16, static_cast<std::int32_t>(v));
      img.head.i32(b + 20, g.nbx);
      img.head.i32(b + 24, g.nby);
      img.head.f32(b + 28, g.dx);
      img.head.f32(b + 32, g.dy);
      img.head.f32(b + 36, g.ox);
      img.head.f32(b + 40, g.oy);
      img.head.i32(b + 44, 1);
      img.head.i32(b + 48, 1);
      field_record += ceil_div(v * width, lf);
    }
  }
  return img;
}

// Adds the fields that have no writer (".RHC", ".RLSET") to a written set.
inline void write_extra_files(const std::string& stem, const SetImage& img) {
  write_file(stem + ".RHC", img.rhc.str());
  write_file(stem + ".RLSET", img.rlset.str());
}

}  // namespace vorozo::test
