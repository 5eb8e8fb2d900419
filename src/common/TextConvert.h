#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Integer conversion with a default, wherever a text becomes a number:
// optional leading blanks and sign, then decimal digits, or hexadecimal
// digits after "$" or "0x"; nothing after the digits; the value must fit in
// 32 bits. Anything else, the empty text included, gives the default.
std::int32_t IntFromText(std::string_view text, std::int32_t defaultValue);

// The value of one hexadecimal digit (either case); -1 for any other character.
int HexDigitValue(char c);

// Whole texts compared ignoring case (UTF-8; ASCII and Unicode simple case
// folding for the common scripts).
bool SameText(std::string_view a, std::string_view b);

// The text upper-cased character by character under the current locale
// (UTF-8 in and out; bytes that are not valid UTF-8 are kept as they are).
std::string UpperCaseText(std::string_view text);
