// seeds: fuzz/seeds/results_set fuzz/seeds/results_fields_fuzz
// Water depth and discharges of 2-D results sets, by every route a caller
// has: the first byte's low bits say which of the set's files the rest of
// the input replaces (header, index, depths, discharges along x, along y),
// the others are a small valid set; its high bit adds the export and the
// comparison. Of each step and block read, the fields read in one
// pass, in two passes, through the block's own arrays, through a window, in
// one call with the step, and as the matrix of block 1 must agree value for
// value, and so must the export files with the window they hold.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/binary_file.hpp"
#include "fuzz_support.hpp"
#include "results/results_comparison.hpp"
#include "results/results_matlab.hpp"

namespace {

using namespace vorozo;

constexpr std::array<const char*, 5> extensions = {".HEAD", ".RCSR", ".RH", ".RUH", ".RVH"};
constexpr std::int64_t max_cells = 1 << 18;

const std::array<std::string, 5>& valid_set() {
  static const std::array<std::string, 5> files = [] {
    std::array<std::string, 5> f;
    for (std::size_t i = 0; i < f.size(); ++i) {
      f[i] = read_binary_file(std::string(VOROZO_SOURCE_DIR) + "/tests/data/results/three_by_two" +
                              extensions[i]);
    }
    return f;
  }();
  return files;
}

// Value for value, bit for bit but for NaNs, which match any NaN: a
// signalling NaN comes back quiet through the matrix's doubles.
bool same_bits(const float* a, const float* b, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    if (a[k] != a[k] && b[k] != b[k]) continue;
    if (std::memcmp(a + k, b + k, sizeof(float)) != 0) return false;
  }
  return true;
}

struct Fields {
  std::vector<float> h, qx, qy;
  explicit Fields(std::size_t n) : h(n), qx(n), qy(n) {}
};

// The top-left nbx x nby cells of a field of `rows` rows, column-major.
std::vector<float> window_of(const std::vector<float>& field, std::int32_t rows, std::int32_t nbx,
                             std::int32_t nby) {
  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(nbx) * static_cast<std::size_t>(nby));
  for (std::int32_t j = 0; j < nby; ++j) {
    const auto column = field.begin() + static_cast<std::ptrdiff_t>(j) * rows;
    out.insert(out.end(), column, column + nbx);
  }
  return out;
}

// A block's dense field as floats, column-major, or empty when the block's
// reader left it unmade.
template <class T>
std::vector<float> dense(const DenseArray<T>& field, std::int32_t nbx, std::int32_t nby) {
  if (!field.allocated() || field.rows() != nbx || field.cols() != nby) return {};
  std::vector<float> out(static_cast<std::size_t>(nbx) * static_cast<std::size_t>(nby));
  std::transform(field.data(), field.data() + out.size(), out.begin(),
                 [](T v) { return static_cast<float>(v); });
  return out;
}

void check_step_block(QUOR_RESULTS& set, std::int32_t n, std::int32_t k) {
  const QUOR_RESULT_BLOCK& record = set.block(k);
  const std::int32_t nbx = record.nbx;
  const std::int32_t nby = record.nby;
  if (nbx < 0 || nby < 0 || std::int64_t{nbx} * nby > max_cells) return;
  const std::size_t cells = static_cast<std::size_t>(nbx) * static_cast<std::size_t>(nby);

  Fields one(cells);
  set.read_depth_and_discharges(k, one.h, one.qx, one.qy);
  Fields two(cells);
  set.read_block_fields(k, results::select_depth, two.h);
  set.read_block_fields(k, results::select_discharges, two.qx, two.qy);
  fuzz::check(same_bits(one.h.data(), two.h.data(), cells) &&
                  same_bits(one.qx.data(), two.qx.data(), cells) &&
                  same_bits(one.qy.data(), two.qy.data(), cells),
              "depth and discharges in one pass differ from the fields read apart");

  // The block's own arrays, where its reader makes them.
  QUOR_RESULT_BLOCK& block = set.block(k);
  block.read_sparse_index_quor_result_block();
  block.read_step_quor_result_block(results::select_depth);
  const bool single = set.precision == 4;
  const std::vector<float> h =
      single ? dense(block.field_1, nbx, nby) : dense(block.field_4, nbx, nby);
  fuzz::check(h.empty() || same_bits(h.data(), one.h.data(), cells),
              "the block's depth differs from the depth read directly");
  block.read_step_quor_result_block(results::select_discharges);
  const std::vector<float> qx =
      single ? dense(block.field_1, nbx, nby) : dense(block.field_4, nbx, nby);
  const std::vector<float> qy =
      single ? dense(block.field_2, nbx, nby) : dense(block.field_5, nbx, nby);
  fuzz::check(qx.empty() || same_bits(qx.data(), one.qx.data(), cells),
              "the block's qx differs from qx read directly");
  fuzz::check(qy.empty() || same_bits(qy.data(), one.qy.data(), cells),
              "the block's qy differs from qy read directly");

  // A window of the first rows and columns, alone and with the step.
  const std::int32_t wx = std::min(nbx, 2);
  const std::int32_t wy = std::min(nby, 3);
  const std::size_t wcells = static_cast<std::size_t>(wx) * static_cast<std::size_t>(wy);
  const std::vector<float> want_h = window_of(one.h, nbx, wx, wy);
  const std::vector<float> want_qx = window_of(one.qx, nbx, wx, wy);
  const std::vector<float> want_qy = window_of(one.qy, nbx, wx, wy);
  Fields window(wcells);
  set.read_depth_and_discharges(k, wx, wy, window.h, window.qx, window.qy);
  fuzz::check(same_bits(window.h.data(), want_h.data(), wcells) &&
                  same_bits(window.qx.data(), want_qx.data(), wcells) &&
                  same_bits(window.qy.data(), want_qy.data(), wcells),
              "a window differs from the same cells of the whole block");
  Fields with_step(wcells);
  const std::int32_t read =
      set.read_step_depth_and_discharges(n, k, wx, wy, with_step.h, with_step.qx, with_step.qy);
  fuzz::check(read == n, "the step read with the window is not the one asked for");
  fuzz::check(same_bits(with_step.h.data(), want_h.data(), wcells) &&
                  same_bits(with_step.qx.data(), want_qx.data(), wcells) &&
                  same_bits(with_step.qy.data(), want_qy.data(), wcells),
              "the window read with its step differs from the same cells of the block");

  if (k != 1) return;
  // The matrix: layer 1 zero, then depth, qx and qy.
  QUORRESULTS2D_MATLAB matrix;
  matrix.find_stem_quorresults2d(set.stem);
  matrix.read_header_quorresults2d();
  const std::array<std::int32_t, 2> sizes = matrix.get_sizes_quorresults2d(n);
  fuzz::check(sizes[0] == nbx && sizes[1] == nby, "the matrix gives block 1 other sizes");
  std::vector<double> layers(4 * cells);
  matrix.get_results_quorresults2d(layers, nbx, nby);
  for (std::size_t c = 0; c < cells; ++c) {
    const float got[4] = {static_cast<float>(layers[c]), static_cast<float>(layers[cells + c]),
                          static_cast<float>(layers[2 * cells + c]),
                          static_cast<float>(layers[3 * cells + c])};
    const float want[4] = {0.0F, one.h[c], one.qx[c], one.qy[c]};
    fuzz::check(same_bits(got, want, 4), "the matrix differs from the fields read directly");
  }
}

// The export files of step n, block k: the window of the block at cells
// (10, 10) to (649, 489), zeros beyond the block.
void check_export(QUOR_RESULTS& set, std::int32_t n) {
  std::int32_t first = n;
  std::int32_t last = n;
  export_steps_quor_results(set.stem, first, last);
  fuzz::check(first == n && last == n, "the export changed a step range it holds");
  set.read_step_header_quor_results(n);
  for (std::int32_t k = 1; k <= std::min(set.nb_blocks, 2); ++k) {
    const std::int32_t nbx = std::clamp(set.block(k).nbx, 0, export_first_i + export_nbx - 1);
    const std::int32_t nby = std::clamp(set.block(k).nby, 0, export_first_j + export_nby - 1);
    if (std::int64_t{nbx} * nby > max_cells) continue;
    Fields block(static_cast<std::size_t>(nbx) * static_cast<std::size_t>(nby));
    set.read_depth_and_discharges(k, nbx, nby, block.h, block.qx, block.qy);
    const std::string name = set.stem + "_bloc_" + std::to_string(k) + "_TS_" + std::to_string(n);
    for (const auto& [field, suffix] :
         {std::pair{&block.h, "_H"}, std::pair{&block.qx, "_QX"}, std::pair{&block.qy, "_QY"}}) {
      const std::string bytes = read_binary_file(name + suffix);
      fuzz::check(bytes.size() == std::size_t{4} * export_nbx * export_nby,
                  "an export file of another size than its window");
      std::vector<float> want(static_cast<std::size_t>(export_nbx) * export_nby, 0.0F);
      for (std::int32_t j = export_first_j; j <= nby; ++j) {
        for (std::int32_t i = export_first_i; i <= nbx; ++i) {
          want[static_cast<std::size_t>(j - export_first_j) * export_nbx +
               static_cast<std::size_t>(i - export_first_i)] =
              (*field)[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nbx) +
                       static_cast<std::size_t>(i - 1)];
        }
      }
      std::vector<float> got(want.size());
      std::memcpy(got.data(), bytes.data(), bytes.size());
      fuzz::check(same_bits(got.data(), want.data(), want.size()),
                  "an export file differs from the window of its block");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::clear_folder();
  const std::size_t replaced = (data[0] & 0x7F) % extensions.size();
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    fuzz::file_with(i == replaced ? fuzz::bytes(data + 1, size - 1) : valid_set()[i],
                    std::string("set") + extensions[i]);
  }
  const std::string stem = fuzz::folder().file("set");
  fuzz::accept_errors([&] {
    QUOR_RESULTS set;
    set.set_stem(stem);
    const std::int32_t steps = set.get_nb_steps_quor_results();
    for (std::int32_t n = 1; n <= std::min(steps, 3); ++n) {
      set.read_step_header_quor_results(n);
      for (std::int32_t k = 1; k <= std::min(set.nb_blocks, 3); ++k) {
        fuzz::accept_errors([&] { check_step_block(set, n, k); });
      }
    }
  });
  // The export and the comparison of the set with itself, at step 1, when
  // the first byte's high bit asks for them (writing the windows is slow).
  if ((data[0] & 0x80) == 0) return 0;
  fuzz::accept_errors([&] {
    QUOR_RESULTS set;
    set.set_stem(stem);
    if (set.get_nb_steps_quor_results() < 1) return;
    check_export(set, 1);
  });
  fuzz::accept_errors([&] {
    // The difference is made on block 1's whole grid, however few cells a
    // step stores: a grid that fits in memory but not in the fuzzer's is
    // left out, as the other routes leave it.
    QUOR_RESULTS probe;
    probe.set_stem(stem);
    probe.read_step_header_quor_results(1);
    if (std::int64_t{probe.block(1).nbx} * probe.block(1).nby > max_cells) return;
    RESULTS_COMPARISON comparison;
    comparison.init_results_comparison(stem, stem);
    const bool same = comparison.compare_results_comparison(1, results::select_depth);
    const QUOR_RESULT_BLOCK& b = comparison.first_results.block(1);
    const double time = comparison.first_results.step_record.time;
    fuzz::check(same || time != time || std::int64_t{b.nbx} * b.nby == 0,
                "a set differs from itself");
  });
  return 0;
}
