// The Runge-Kutta weights as every model's file reads them: the scheme
// codes of a parameter file, a "Temporal scheme" group read in either form
// side by side, and the coefficients of a file of one value per line.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mesh/model_parameters_fv.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

TEST(RungeKuttaWeightsFV, SchemeCodesAsATable) {
  struct Row {
    std::int32_t code;
    std::int32_t stages;
    std::string_view message;
  };
  for (const Row& r :
       {Row{1, 1, "Euler Scheme"}, Row{2, 2, "RK Scheme 2x"}, Row{21, 2, "RK Scheme 21"},
        Row{22, 2, "RK Scheme 22"}, Row{23, 2, ""}, Row{299, 2, ""}, Row{3, 3, ""},
        Row{311, 3, "RK Scheme 31a"}, Row{312, 3, "RK Scheme 31b"}, Row{313, 3, "RK Scheme 31c"},
        Row{301, 3, ""}, Row{310, 3, ""}, Row{1000000, 3, ""}, Row{0, 0, ""}, Row{-1, 0, ""},
        Row{4, 0, ""}, Row{20, 0, ""}, Row{300, 0, ""}}) {
    const RK_SCHEME_CODE_FV scheme = rk_scheme_of_code_fv(r.code);
    EXPECT_EQ(scheme.stages, r.stages) << r.code;
    EXPECT_EQ(scheme.message, r.message) << r.code;
  }
  for (std::int32_t stages = -1; stages <= 4; ++stages)
    EXPECT_EQ(rk_stages_of_scenario_fv(stages), stages >= 1 && stages <= 3) << stages;
}

// What a group gives in one form: the weights, or a key left unread (which
// the readers then refuse as a parameter no setting reads).
struct Outcome {
  std::array<double, 3> weights;
  bool all_read;
};

Outcome read_group(const test::TempDir& dir, const std::string& group, std::int32_t stages,
                   RkThirdCoefficientFv third) {
  const std::string path = dir / "scheme.param";
  test::write_file(path, " Temporal scheme :\n" + group);
  DYNAMIC_LIST_OF_GROUP set;
  set.read_param_file(path);
  // The weights a file's defaults hold before it is read.
  std::array<double, 3> weights{0.5, 0.5, 0.0};
  read_rk_weights_fv(set, stages, third, weights);
  return {weights, set.all_params_read()};
}

TEST(RungeKuttaWeightsFV, GroupsReadInBothFormsSideBySide) {
  using W = std::array<double, 3>;
  struct Row {
    const char* name;
    std::int32_t stages;
    std::string group;
    // Scenarios and 2-D parameter files, then 1-D parameter files.
    std::optional<W> with_two_or_three;
    std::optional<W> with_three;
  };
  const Row rows[] = {
      {"one stage, nothing more", 1, "", W{1.0, 0.5, 0.0}, W{1.0, 0.5, 0.0}},
      {"one stage with a second coefficient", 1, "RK Coeff (2)\t0.3\tx\n", std::nullopt,
       std::nullopt},
      {"two stages, no key", 2, "", W{0.5, 0.5, 0.0}, W{0.5, 0.5, 0.0}},
      {"two stages, 0.3", 2, "RK Coeff (2)\t0.3\tx\n", W{0.7, 0.3, 0.0}, W{0.7, 0.3, 0.0}},
      {"two stages with a third coefficient", 2, "RK Coeff (2)\t0.3\tx\nRK Coeff (3)\t0.2\tx\n",
       W{0.7, 0.3, 0.0}, std::nullopt},
      {"three stages, 0.25 and 0.25", 3, "RK Coeff (2)\t0.25\tx\nRK Coeff (3)\t0.25\tx\n",
       W{0.5, 0.25, 0.25}, W{0.5, 0.25, 0.25}},
      {"three stages, the third alone", 3, "RK Coeff (3)\t0.1\tx\n", W{1.0 - (0.5 + 0.1), 0.5, 0.1},
       W{1.0 - (0.5 + 0.1), 0.5, 0.1}},
      {"three stages summed before taken from 1", 3, "RK Coeff (2)\t0.1\tx\nRK Coeff (3)\t0.3\tx\n",
       W{1.0 - (0.1 + 0.3), 0.1, 0.3}, W{1.0 - (0.1 + 0.3), 0.1, 0.3}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const test::TempDir dir;
    const Outcome two =
        read_group(dir, r.group, r.stages, RkThirdCoefficientFv::kWithTwoOrThreeStages);
    const Outcome three =
        read_group(dir, r.group, r.stages, RkThirdCoefficientFv::kWithThreeStages);
    EXPECT_EQ(two.all_read, r.with_two_or_three.has_value());
    if (r.with_two_or_three) EXPECT_EQ(two.weights, *r.with_two_or_three);
    EXPECT_EQ(three.all_read, r.with_three.has_value());
    if (r.with_three) EXPECT_EQ(three.weights, *r.with_three);
  }
}

TEST(RungeKuttaWeightsFV, PositionalCoefficientsTakenFromOneInTurn) {
  struct Row {
    std::int32_t stages;
    double c2;
    double c3;
    std::array<double, 3> want;
  };
  for (const Row& r : {Row{1, 0.0, 0.0, {1.0, 9.0, 9.0}}, Row{2, 0.3, 0.0, {0.7, 0.3, 9.0}},
                       Row{3, 0.1, 0.3, {1.0 - 0.1 - 0.3, 0.1, 0.3}}}) {
    std::array<double, 3> weights{9.0, 9.0, 9.0};
    positional_rk_weights_fv(r.stages, r.c2, r.c3, weights);
    EXPECT_EQ(weights, r.want) << r.stages;
  }
  // Taken in turn, not summed first: the last bit differs.
  EXPECT_NE(1.0 - 0.1 - 0.3, 1.0 - (0.1 + 0.3));
}

}  // namespace
}  // namespace vorozo
