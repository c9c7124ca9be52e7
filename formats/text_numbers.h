// Decimal numbers in model texts, rounded the way the mesh library rounds
// them (a float sum of the whole and the fraction, then a power of ten;
// not always the nearest float), so that a file we read ourselves gives
// the same bits as the library's reading of it.
#pragma once

namespace text_numbers {

// [+-]digits[.digits][(e|E)[+-]digits] and nothing else: at most 19 whole
// digits and 9 of exponent. On success `at` is past the number; false for
// any other form, which the library may read in a way of its own.
bool ReadDecimal(const char*& at, const char* end, float& value);

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace text_numbers
