/*
 * Turns scheme codes into stage counts and fills the weights of one to three stages, from keyed
 * parameters or from positional values. Weight 0 is derived from the other coefficients, not read.
 */
#include "mesh/model_parameters_fv.hpp"

namespace vorozo {

RK_SCHEME_CODE_FV rk_scheme_of_code_fv(std::int32_t code) {
  switch (code) {
    case 1:
      return {1, "Euler Scheme"};
    case 2:
      return {2, "RK Scheme 2x"};
    case 21:
      return {2, "RK Scheme 21"};
    case 22:
      return {2, "RK Scheme 22"};
    case 3:
      return {3, ""};
    case 311:
      return {3, "RK Scheme 31a"};
    case 312:
      return {3, "RK Scheme 31b"};
    case 313:
      return {3, "RK Scheme 31c"};
    default:
      break;
  }
  // Codes named above never get here; 25 gives two stages and 320 three, while 300, 0 and negative
  // codes fall through to 0.
  if (code >= 23 && code <= 299) return {2, ""};
  if (code >= 301) return {3, ""};
  return {0, ""};
}

void read_rk_weights_fv(DYNAMIC_LIST_OF_GROUP& group, std::int32_t stages,
                        RkThirdCoefficientFv third, std::span<double, 3> weights) {
  constexpr std::string_view kGroup = "Temporal scheme";
  if (stages == 1) {
    weights[0] = 1.0;
    return;
  }
  const bool with_two = third == RkThirdCoefficientFv::kWithTwoOrThreeStages;
  group.get_double_param_or_default("RK Coeff (2)", kGroup, weights[1]);
  if (stages == 3 || with_two)
    group.get_double_param_or_default("RK Coeff (3)", kGroup, weights[2]);
  if (stages == 3) {
    weights[0] = 1.0 - (weights[1] + weights[2]);
    return;
  }
  // The third value was read only so the file may hold it; zeroing it keeps the sum at 1, as 0.5
  // then leaves 0.5 for weight 0.
  if (with_two) weights[2] = 0.0;
  weights[0] = 1.0 - weights[1];
}

void positional_rk_weights_fv(std::int32_t stages, double c2, double c3,
                              std::span<double, 3> weights) {
  if (stages == 1) {
    weights[0] = 1.0;
    return;
  }
  weights[0] = 1.0 - c2 - c3;
  weights[1] = c2;
  if (stages == 3) weights[2] = c3;
}

}  // namespace vorozo
