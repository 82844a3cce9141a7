// Runoff coefficients and overland velocities by land-use class and slope.
//
// The tables hold rows for classes 1 to 6 (the velocity table in feet per
// second for classes 1 to 4); a class without a row reads as 0, so its
// coefficient is 0 and its velocity takes the law's floor. A slope that is
// not a number falls in no slope class and likewise reads as 0.
#pragma once

#include <cstdint>

namespace vorozo {

// The runoff coefficient of land-use class k at slope (m/m), at most 1.
// Slope classes in percent: below 4, 4 to below 8, 8 to below 16, 16 and
// more.
double runoff_coefficient_from_slope(double slope, std::int32_t k);

// The overland velocity (m/s) of class k at slope (m/m). Method 2
// interpolates a table in feet per second at 4, 8 and 12 % (at least 0.01
// ft/s), sending classes above 4 to method 3; method 3 takes a table by
// slope class (at least 0.001 m/s); any other method gives 0.
double overland_velocity(double slope, std::int32_t k, std::int8_t method);

}  // namespace vorozo
