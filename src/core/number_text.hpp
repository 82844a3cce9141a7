// Numbers to text and back, in the one set of forms the library stores
// parameter values, header fields and generated names in.
//
// Texts are std::string without blank padding; every result starts with a
// non-blank character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorozo {

// What a blank text reads as, for text_to_double and text_to_real.
inline constexpr double blank_text_value = -99999.0;

// The first free-format item of the text as a real: blanks (and TABs) before
// it are skipped; it ends at a blank, TAB, comma or slash; an E, e, D or d
// exponent, or a sign-only exponent ("1.0+100"), is accepted; what follows is
// ignored. A blank text gives blank_text_value. Throws ArgumentError when the
// item is not a number or does not fit the result type.
double text_to_double(std::string_view text);
float text_to_real(std::string_view text);

// The text cleaned as clean_text does, cut at its first blank, then at its
// first decimal point (so the value is truncated, never rounded), read as a
// signed integer. Nothing left to read ("", ".true.", ".5") gives 0. Throws
// ArgumentError when what is left is not an integer or does not fit 32 bits.
std::int32_t text_to_integer(std::string_view text);

// The shortest text that reads back as the value ("0.25", "1e+30", "nan",
// "-inf"), for messages.
std::string shortest_text(double value);

// Scientific form with 16 decimals: "1.5000000000000000E+00",
// "1.0000000000000000+100" (the letter is dropped past an exponent of 99).
std::string double_to_text(double value);
// Fixed form with `decimals` (0 to 243) digits after the point, as Fw.d with
// w = decimals + 12; a value needing more than 11 characters before the point
// gives decimals + 12 asterisks. Throws ArgumentError for decimals outside
// 0..243.
std::string double_to_text(double value, int decimals);
// The same forms from the exact binary value of a 32-bit real.
std::string real_to_text(float value);
std::string real_to_text(float value, int decimals);

// Decimal digits with a leading "-" for negative values.
std::string integer_to_text(std::int32_t value);
std::string int_to_text(std::int32_t value);
std::string integer8_to_text(std::int64_t value);

}  // namespace vorozo
