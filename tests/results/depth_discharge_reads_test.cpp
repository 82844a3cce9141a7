// Malformed sets met by the routes that read water depth and discharges: the
// direct reads, whole and through a window, the matrix of block 1, the
// export and the comparison. Each row is also a seed of results_fields_fuzz
// (the file's position first, its high bit set for the export and the
// comparison).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "results/results_comparison.hpp"
#include "results/results_matlab.hpp"
#include "support/bounded_memory.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

constexpr std::array<const char*, 5> kSetFiles = {".HEAD", ".RCSR", ".RH", ".RUH", ".RVH"};

std::string fixture_file(const char* extension) {
  return test::read_file(std::string(VOROZO_TEST_DATA) + "/three_by_two" + extension);
}

// Every route, each on a set of its own opened afresh.
std::vector<std::pair<const char*, std::function<void(const std::string&)>>> depth_routes() {
  return {
      {"both fields in one pass",
       [](const std::string& stem) {
         QUOR_RESULTS set;
         set.set_stem(stem);
         set.read_step_header_quor_results(1);
         std::vector<float> h(6), qx(6), qy(6);
         set.read_depth_and_discharges(1, h, qx, qy);
       }},
      {"a window with its step",
       [](const std::string& stem) {
         QUOR_RESULTS set;
         set.set_stem(stem);
         std::vector<float> h(6), qx(6), qy(6);
         set.read_step_depth_and_discharges(1, 1, 3, 2, h, qx, qy);
       }},
      {"the matrix",
       [](const std::string& stem) {
         QUORRESULTS2D_MATLAB m;
         m.find_stem_quorresults2d(stem);
         m.read_header_quorresults2d();
         const auto sizes = m.get_sizes_quorresults2d(1);
         std::vector<double> out(4 * 6);
         m.get_results_quorresults2d(out, sizes[0], sizes[1]);
       }},
      {"the export",
       [](const std::string& stem) {
         std::int32_t first = 1;
         std::int32_t last = 1;
         export_steps_quor_results(stem, first, last);
       }},
      {"the comparison",
       [](const std::string& stem) {
         RESULTS_COMPARISON c;
         c.init_results_comparison(stem, stem);
         c.compare_results_comparison(1, results::select_discharges);
         c.compare_results_comparison(1, results::select_depth);
       }},
  };
}

TEST(DepthAndDischargeReads, MalformedSetsAreRefusedByEveryRoute) {
  const std::int64_t block = 4 * (598 + 56);  // block 1 of step 1 in ".HEAD"
  struct Case {
    const char* name;
    std::size_t file;     // index in kSetFiles
    std::int64_t offset;  // -1: the file cut to `value` bytes
    std::int32_t value;
    std::size_t named = 5;  // the file the error names, when not the one changed
  };
  const Case cases[] = {
      {"more values than cells", 0, block + 16, 7},
      {"negative nby", 0, block + 24, -2},
      {"field record length zero", 0, block + 4, 0},
      {"index record beyond the index", 0, block + 8, 100, 1},
      {"row index above nbx", 1, 4, 4},
      {"pointers decreasing", 1, 1004, 5},
      {"last pointer not V + 1", 1, 1008, 5},
      {"index cut inside the pointers", 1, -1, 1010},
      {"depths cut short", 2, -1, 10},
      {"discharges along x cut short", 3, -1, 4},
      {"discharges along y empty", 4, -1, 0},
  };
  test::TempDir dir;
  const std::string stem = dir / "set";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = fixture_file(kSetFiles[c.file]);
    if (c.offset < 0) {
      bytes.resize(static_cast<std::size_t>(c.value));
    } else {
      std::memcpy(bytes.data() + c.offset, &c.value, 4);
    }
    for (std::size_t f = 0; f < kSetFiles.size(); ++f) {
      test::write_file(stem + kSetFiles[f], f == c.file ? bytes : fixture_file(kSetFiles[f]));
    }
    test::expect_seed("results_fields_fuzz", c.name, static_cast<char>(0x80 | c.file) + bytes);
    const std::string file = stem + kSetFiles[c.named < kSetFiles.size() ? c.named : c.file];
    for (const auto& [route, read] : depth_routes()) {
      SCOPED_TRACE(route);
      try {
        read(stem);
        ADD_FAILURE() << "no error";
      } catch (const IoError& e) {
        EXPECT_EQ(e.file(), file);
      } catch (const FileContentError& e) {
        EXPECT_EQ(e.file(), file);
      }
      EXPECT_REFUSED_WITHIN(test::kMalformedReadBytes, read(stem));
    }
  }
}

}  // namespace
}  // namespace vorozo
