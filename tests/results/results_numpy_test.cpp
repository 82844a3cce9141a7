// Reading random results sets checked against numpy: a Python script reads
// the same files with numpy.fromfile from the formats alone and expands each
// block with its own CSC expansion; the library's dense arrays must match it
// bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "results/results_set.hpp"
#include "results_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

// Writes, for the set of each stem given, into the stem + ".numpy": the number of stored
// steps, then per step and block nbx, nby and the dense h, qx, qy, qx/h',
// qy/h' (h' = h, or 1 where h is 0) in column order, in the set's precision.
constexpr const char* kScript = R"PY(
import math
import sys

import numpy as np


def words(head, offset, count, kind="<i4"):
    return np.frombuffer(head[offset:].tobytes(), dtype=kind, count=count)


def oracle(stem):
    head = np.fromfile(stem + ".HEAD", dtype=np.uint8)
    hw, shw, _, nb, bw = (int(x) for x in words(head, 0, 5))
    flag = int(words(head, 8, 1, "<i2")[0])
    precision = int(words(head, 36, 1)[0]) or 4
    wps = bw * nb + shw + 10 * flag
    x = (head.size // 4 - hw) / wps
    steps = max(1, int(math.copysign(math.floor(abs(x) + 0.5), x)))
    dt = np.dtype("<f4") if precision == 4 else np.dtype("<f8")
    parts = [np.array([steps], "<i4").tobytes()]
    for n in range(1, steps + 1):
        s = 4 * (hw + (n - 1) * wps)
        for k in range(1, nb + 1):
            b = s + 4 * (shw + (k - 1) * bw)
            fr, fl, rr, rl, v, nbx, nby = (int(x) for x in words(head, b, 7))
            rows = np.fromfile(stem + ".RCSR", dtype="<i4", count=v, offset=(rr - 1) * rl)
            records = -(-4 * v // rl)
            ptr = np.fromfile(stem + ".RCSR", dtype="<i4", count=nby + 1,
                              offset=(rr - 1 + records) * rl)
            assert ptr[0] == 1 and ptr[-1] == v + 1

            def field(ext):
                return np.fromfile(stem + ext, dtype=dt, count=v, offset=(fr - 1) * fl)

            h, qx, qy = field(".RH"), field(".RUH"), field(".RVH")
            hp = np.where(h == 0, dt.type(1), h)
            cols = np.repeat(np.arange(nby), np.diff(ptr))

            def dense(values):
                d = np.zeros((nbx, nby), dtype=dt)
                d[rows - 1, cols] = values
                return d.tobytes(order="F")

            parts.append(np.array([nbx, nby], "<i4").tobytes())
            for q in (h, qx, qy, qx / hp, qy / hp):
                parts.append(dense(q))
    with open(stem + ".numpy", "wb") as f:
        f.write(b"".join(parts))


for stem in sys.argv[1:]:
    oracle(stem)
)PY";

// Draws the shape of one set: 1 to 3 blocks of at most 12 x 9 cells and 2 to 4 steps, with its own
// precision and two record lengths. The order of the draws is part of the result, since they share
// one generator: a draw added or moved changes this set and the ones after it.
test::SetLayout random_layout(std::mt19937& random) {
  test::SetLayout layout;
  std::uniform_int_distribution<int> blocks(1, 3), steps(2, 4), nx(1, 12), ny(1, 9);
  std::uniform_int_distribution<int> recl(1, 80);
  std::uniform_real_distribution<double> wet(0.0, 1.0);
  layout.precision = std::bernoulli_distribution(0.5)(random) ? 4 : 8;
  // A length from 1 to 80 bytes need not be a multiple of the value size, so values can straddle
  // records and leave a gap before the next block. With a length of 10, seven 4-byte values take
  // 28 bytes, hence 3 records, and the next block starts at byte 30.
  layout.field_recl = std::bernoulli_distribution(0.3)(random) ? 1000 : recl(random);
  layout.rcsr_recl = std::bernoulli_distribution(0.3)(random) ? 1000 : recl(random);
  layout.tx = 1000.25;
  const int nb = blocks(random);
  for (int k = 0; k < nb; ++k) layout.blocks.push_back({nx(random), ny(random), 1.0f, 1.0f, 0, 0});
  // At least two steps, so that the loop below can give block 1 both a fully wet step (n = 0) and
  // a dry one (n = 1) in every set.
  const int ns = steps(random);
  for (int n = 0; n < ns; ++n) {
    layout.steps.emplace_back();
    for (int k = 0; k < nb; ++k) {
      // The block list no longer grows at this point, so the reference stays valid.
      const test::BlockGeometry& g = layout.blocks[static_cast<std::size_t>(k)];
      // Some blocks dry at a step, some fully wet.
      const double w = n == 1 && k == 0 ? 0.0 : n == 0 && k == 0 ? 1.0 : wet(random);
      layout.steps.back().push_back(test::random_block_step(random, g.nbx, g.nby, w));
    }
  }
  return layout;
}

// Turns values into their raw bytes, so that a comparison tells -0.0 from 0.0, which == on
// floating-point numbers does not. random_block_step stores some depths as -0.0, so the sign
// matters.
template <class T>
std::string bytes_of(std::span<const T> values) {
  return std::string(reinterpret_cast<const char*>(values.data()), values.size_bytes());
}

TEST(ResultsAgainstNumpy, RandomSetsReadAsNumpyReadsThem) {
  // A missing interpreter fails the test instead of skipping it.
  ASSERT_TRUE(std::filesystem::exists(test::python))
      << test::python << " is missing: the numpy oracle cannot run (scripts/setup installs it)";
  TempDir dir;
  const std::string script = dir / "oracle.py";
  write_file(script, kScript);
  // The fixed seed gives the same sets on each run, so the trial number in a failure is enough to
  // find the set again.
  std::mt19937 random(2024);
  constexpr int kTrials = 16;
  std::vector<test::SetLayout> layouts;
  std::vector<std::string> args = {test::python, script};
  for (int trial = 0; trial < kTrials; ++trial) {
    layouts.push_back(random_layout(random));
    // The script treats every argument after its own path as a stem, so one Python process handles
    // all 16 sets.
    args.push_back(dir / ("set" + std::to_string(trial)));
    test::write_set(args.back(), layouts.back());
  }
  const ProgramResult oracle_run = test::tool_result(args, "python3-numpy");
  ASSERT_EQ(oracle_run.exit_status, 0) << "numpy oracle failed:\n" << oracle_run.output;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    const std::string stem = dir / ("set" + std::to_string(trial));
    const test::SetLayout& layout = layouts[static_cast<std::size_t>(trial)];
    const std::string oracle = read_file(stem + ".numpy");
    std::size_t at = 0;
    // Hands out the next n bytes of the script's output and moves on. Nothing in that file labels
    // its parts, so the calls below must follow the order in which the script appended them; one
    // call too few shifts all that come after.
    const auto take = [&](std::size_t n) {
      EXPECT_LE(at + n, oracle.size());
      std::string s = oracle.substr(at, n);
      at += n;
      return s;
    };
    const auto take_i32 = [&] {
      std::int32_t v = 0;
      // The string returned by take lives until the end of this full expression, so its bytes
      // still exist while memcpy copies them.
      std::memcpy(&v, take(4).data(), 4);
      return v;
    };

    QUOR_RESULTS set;
    set.set_stem(stem);
    const std::int32_t steps = set.get_nb_steps_quor_results();
    ASSERT_EQ(steps, take_i32());
    ASSERT_EQ(steps, static_cast<std::int32_t>(layout.steps.size()));
    const std::size_t width = layout.precision == 4 ? 4 : 8;
    for (std::int32_t n = 1; n <= steps; ++n) {
      set.read_step_header_quor_results(n);
      for (std::int32_t k = 1; k <= set.nb_blocks; ++k) {
        SCOPED_TRACE(testing::Message() << "step " << n << ", block " << k);
        QUOR_RESULT_BLOCK& b = set.block(k);
        ASSERT_EQ(b.nbx, take_i32());
        ASSERT_EQ(b.nby, take_i32());
        const std::size_t cells = static_cast<std::size_t>(b.nbx) * b.nby;
        std::vector<std::string> want;
        // Taken for a dry block too, because the script writes five arrays of zeros for it. A 4 x
        // 3 block in precision 8 uses 5 * 12 * 8 = 480 bytes.
        for (int q = 0; q < 5; ++q) want.push_back(take(cells * width));

        // The block's own readers, in the set's precision.
        if (b.nb_values > 0) {
          b.read_sparse_index_quor_result_block();
          const int selectors[] = {1, 2, 3};
          for (const int selector : selectors) {
            set.read_selector = selector;
            b.read_step_quor_result_block();
            // Position in want of the selector's first array. Selector 1 checks want[0] alone,
            // selector 2 checks want[1] and want[2], and selector 3 the quotients in want[3] and
            // want[4].
            const int first = selector == 1 ? 0 : selector == 2 ? 1 : 3;
            // The precision decides where a read leaves its result: field_1 and field_2 for 4-byte
            // sets, field_4 and field_5 for 8-byte ones.
            if (layout.precision == 4) {
              EXPECT_EQ(bytes_of<float>(b.field_1.values()), want[first]) << selector;
              if (selector > 1) {
                EXPECT_EQ(bytes_of<float>(b.field_2.values()), want[first + 1]);
              }
            } else {
              EXPECT_EQ(bytes_of<double>(b.field_4.values()), want[first]) << selector;
              if (selector > 1) {
                EXPECT_EQ(bytes_of<double>(b.field_5.values()), want[first + 1]);
              }
            }
          }
        }

        // Straight into floats: numpy's values narrowed.
        const auto as_floats = [&](const std::string& raw) {
          std::vector<float> f(cells);
          for (std::size_t c = 0; c < cells; ++c) {
            if (width == 4) {
              std::memcpy(&f[c], raw.data() + 4 * c, 4);
            } else {
              double d = 0;
              // Copied rather than cast, since the string's bytes need not be aligned for a
              // double.
              std::memcpy(&d, raw.data() + 8 * c, 8);
              f[c] = static_cast<float>(d);
            }
          }
          return f;
        };
        // The -1 fill exposes cells a reader leaves untouched: a dry cell must come back as 0. Dry
        // blocks are checked here as well, although the readers above are skipped for them.
        std::vector<float> h(cells, -1.0f), qx(cells, -1.0f), qy(cells, -1.0f);
        set.read_block_fields(k, 1, h);
        set.read_block_fields(k, 2, qx, qy);
        // Vectors of floats compare as numbers, so 0.0 equals -0.0 here, unlike in the byte
        // comparison above.
        EXPECT_EQ(h, as_floats(want[0]));
        EXPECT_EQ(qx, as_floats(want[1]));
        EXPECT_EQ(qy, as_floats(want[2]));
        std::fill(h.begin(), h.end(), -1.0f);
        std::fill(qy.begin(), qy.end(), -1.0f);
        // One call for all three fields must agree with the two separate reads.
        set.read_depth_and_discharges(k, h, qx, qy);
        EXPECT_EQ(h, as_floats(want[0]));
        EXPECT_EQ(qx, as_floats(want[1]));
        EXPECT_EQ(qy, as_floats(want[2]));
      }
    }
    // Catches leftover bytes, such as those of a block or step that the loops did not visit.
    EXPECT_EQ(at, oracle.size());
  }
}

}  // namespace
}  // namespace vorozo
