#include "optimisation/ad_nonsmooth.hpp"

#include <cmath>

namespace vorozo {

float raise_float_error(std::int32_t code, bool on) {
  if (!on) return 0.0f;
  // volatile operands keep the operations at run time, where they raise
  // the condition, instead of folded away by the compiler.
  volatile float minus_one = -1.0f;
  volatile float zero = 0.0f;
  if (code == 3) return std::sqrt(minus_one);
  if (code == 2) {
    volatile float quotient = 1.0f / zero;
    static_cast<void>(quotient);
  }
  return 0.0f;
}

}  // namespace vorozo
