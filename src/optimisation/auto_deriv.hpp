// Everything on FUNC: the value and its order, arithmetic, elementary
// functions and powers.
#pragma once

#include "optimisation/ad_arithmetic.hpp"
#include "optimisation/ad_functions.hpp"
#include "optimisation/ad_power.hpp"
#include "optimisation/ad_value.hpp"
