// The topography that marks the cells to compute: which file each method
// reads, which cells it clears, the origin moved into the mesh's frame, and
// the file reader's errors for broken files.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "model2d/support/gridded_support.hpp"

namespace vorozo::test {
namespace {

struct TopographyCase {
  const char* what;
  std::int32_t method;
  const char* extension;
  double threshold;
  std::vector<float> values;  // cells (1..4, 1) of a 4 x 1 file
  std::vector<bool> selected;
};

// Writes a 4 x 1 array of values under stem + extension, with its own
// origin and translation.
void write_topography(const std::string& name, const std::vector<float>& values) {
  auto a = real_grid(4, 1, 0.5, 0.5, 1.0, 2.0, [&](int i, int) { return values[i - 1]; });
  a->translx = 90.0;
  a->transly = 210.0;
  a->write_file_array(name);
}

TEST(ReadTopography2DFV, EachMethodReadsItsFileAndClearsItsCells) {
  const std::vector<TopographyCase> cases = {
      {"depth 1e-5 kept, just below and 0 cleared",
       1,
       ".hbin",
       0.0,
       {1.0e-5F, 0.99e-5F, 0.0F, 2.0F},
       {true, false, false, true}},
      {"negative depth cleared",
       1,
       ".hbin",
       0.0,
       {-1.0F, 1.0F, 1.0e-4F, 3.0F},
       {false, true, true, true}},
      {"bed equal to the threshold kept, above cleared",
       2,
       ".top",
       2.5,
       {2.5F, 2.5000002F, 1.0F, -3.0F},
       {true, false, true, true}},
      {"bed exactly 0 cleared, the smallest non-zero kept",
       3,
       ".top",
       0.0,
       {0.0F, -0.0F, 1.0e-30F, 5.0F},
       {false, false, true, true}},
  };
  for (const TopographyCase& c : cases) {
    SCOPED_TRACE(c.what);
    GridModel g(5, 5, 1.0, 1.0);
    g.model.cutcell_node_method = c.method;
    g.model.aggregation_threshold_1 = c.threshold;
    g.model.translation.x = 100.0;
    g.model.translation.y = 200.0;
    write_topography(g.model.simulation_stem + c.extension, c.values);
    // The file of the other methods holds nothing to select: it must not be read.
    const char* other = std::string(c.extension) == ".top" ? ".hbin" : ".top";
    write_topography(g.model.simulation_stem + other, {-9.0F, -9.0F, -9.0F, -9.0F});

    const auto array = g.model.read_topography_2d_fv();
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->nbx, 4);
    ASSERT_EQ(array->nby, 1);
    ASSERT_TRUE(array->mask.has_value());
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(array->value(i, 1), c.values[i - 1]) << "cell " << i;
      EXPECT_EQ(array->mask->selected(i, 1), c.selected[i - 1]) << "cell " << i;
    }
    // origin - (mesh translation - array translation)
    EXPECT_DOUBLE_EQ(array->origx, 1.0 - (100.0 - 90.0));
    EXPECT_DOUBLE_EQ(array->origy, 2.0 - (200.0 - 210.0));
  }
}

TEST(ReadTopography2DFV, OtherMethodsReadNothingButStillMoveTheOrigin) {
  for (const std::int32_t method : {0, -1, 4, 99}) {
    SCOPED_TRACE(method);
    GridModel g(5, 5, 1.0, 1.0);  // its folder holds no file at all
    g.model.cutcell_node_method = method;
    g.model.translation.x = 100.0;
    g.model.translation.y = -50.0;
    const auto array = g.model.read_topography_2d_fv();
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->nbx, 0);
    EXPECT_EQ(array->nby, 0);
    EXPECT_FALSE(array->mask.has_value());
    EXPECT_DOUBLE_EQ(array->origx, -100.0);
    EXPECT_DOUBLE_EQ(array->origy, 50.0);
  }
}

// A 2-D header of nx x ny cells of 1 m at the origin.
void overwrite_header(const std::string& name, std::int32_t nx, std::int32_t ny) {
  std::ofstream(name, std::ios::binary | std::ios::trunc)
      << "NbX : " << nx << "\nNbY : " << ny
      << "\nOrigX : 0\nOrigY : 0\ndX : 1\ndY : 1\nTypeEnregistrement : 1\nTranslX : 0\n"
         "TranslY : 0\n";
}

void overwrite(const std::string& name, const std::string& text);

// A grid without cells along one axis has nothing to select: no mask, which
// would otherwise take a byte per cell of the other axis (a header of
// 600 million by 0 over an empty file would cost 600 MB).
TEST(ReadTopography2DFV, AGridWithoutCellsGetsNoMask) {
  for (const auto& [nx, ny] : {std::pair{600000000, 0}, std::pair{0, 600000000}, std::pair{0, 0}}) {
    SCOPED_TRACE(std::to_string(nx) + " x " + std::to_string(ny));
    GridModel g(5, 5, 1.0, 1.0);
    g.model.cutcell_node_method = 2;
    const std::string name = g.model.simulation_stem + ".top";
    overwrite_header(name + ".txt", nx, ny);
    overwrite(name, "");
    const auto array = g.model.read_topography_2d_fv();
    EXPECT_EQ(array->nbx, nx);
    EXPECT_EQ(array->nby, ny);
    EXPECT_FALSE(array->mask.has_value());
  }
}

struct BrokenFile {
  const char* what;
  std::int32_t method;
  const char* file;  // the file the error names
  // Changes the good files of stem (".hbin" and ".top", with their headers).
  void (*spoil)(const std::string& stem);
};

void truncate_to(const std::string& name, std::uintmax_t size) {
  std::filesystem::resize_file(name, size);
}

void overwrite(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
}

TEST(ReadTopography2DFV, BrokenFilesAreErrorsNamingTheFile) {
  const std::vector<BrokenFile> cases = {
      {"no depth file", 1,
       "sim.hbin:", [](const std::string& s) { std::filesystem::remove(s + ".hbin"); }},
      {"no bed file", 2,
       "sim.top:", [](const std::string& s) { std::filesystem::remove(s + ".top"); }},
      {"no header of the bed file", 3,
       "sim.top.txt:", [](const std::string& s) { std::filesystem::remove(s + ".top.txt"); }},
      {"empty depth file", 1,
       "sim.hbin:", [](const std::string& s) { truncate_to(s + ".hbin", 0); }},
      {"bed file one value short", 2,
       "sim.top:", [](const std::string& s) { truncate_to(s + ".top", 12); }},
      {"bed file one byte short", 3,
       "sim.top:", [](const std::string& s) { truncate_to(s + ".top", 15); }},
      {"header of words", 1,
       "sim.hbin.txt:1:", [](const std::string& s) { overwrite(s + ".hbin.txt", "a\nb\nc\n"); }},
      {"empty header", 2,
       "sim.top.txt:1:", [](const std::string& s) { overwrite(s + ".top.txt", ""); }},
  };
  for (const BrokenFile& c : cases) {
    SCOPED_TRACE(c.what);
    GridModel g(5, 5, 1.0, 1.0);
    g.model.cutcell_node_method = c.method;
    write_topography(g.model.simulation_stem + ".hbin", {1.0F, 1.0F, 1.0F, 1.0F});
    write_topography(g.model.simulation_stem + ".top", {1.0F, 1.0F, 1.0F, 1.0F});
    c.spoil(g.model.simulation_stem);
    try {
      (void)g.model.read_topography_2d_fv();
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.file), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace vorozo::test
