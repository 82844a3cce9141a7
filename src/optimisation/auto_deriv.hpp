// Everything on FUNC: the value and its order, arithmetic, elementary and
// piecewise functions, powers, products, extrema and reductions.
#pragma once

#include "optimisation/ad_arithmetic.hpp"
#include "optimisation/ad_functions.hpp"
#include "optimisation/ad_nonsmooth.hpp"
#include "optimisation/ad_power.hpp"
#include "optimisation/ad_products.hpp"
#include "optimisation/ad_reductions.hpp"
#include "optimisation/ad_value.hpp"
