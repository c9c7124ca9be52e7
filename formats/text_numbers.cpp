/*
 * Parses a number in one pass over the text: the sign, the whole digits gathered in 64 bits, then
 * an optional fraction and exponent applied to a float. It moves a cursor of its own and stores
 * its results last, so after a false the caller's position and value are as they were.
 */
#include "formats/text_numbers.h"

#include <cmath>
#include <cstdint>

namespace text_numbers {

namespace {

// The fraction keeps its first 15 digits, scaled by one of these.
const double FractionScale[16] = {0.0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                  1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15};

}  // namespace

bool ReadDecimal(const char*& at, const char* end, float& value) {
    const char* p = at;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    const char* digits = p;
    uint64_t whole = 0;
    while (p < end && IsDigit(*p)) whole = whole * 10 + static_cast<uint64_t>(*p++ - '0');
    // Twenty digits may wrap, which the library takes in its own way.
    if (p == digits || p - digits > 19) return false;
    float f = static_cast<float>(whole);
    if (p < end && *p == '.') {
        ++p;
        if (p == end || !IsDigit(*p)) return false;
        // For 12.345 this gathers 345 with kept at 3, and 345 * 1e-3 is added to 12. Digits past
        // the fifteenth are stepped over without effect.
        uint64_t fraction = 0;
        unsigned kept = 0;
        for (; p < end && IsDigit(*p); ++p)
            if (kept < 15) fraction = fraction * 10 + static_cast<uint64_t>(*p - '0'), ++kept;
        f += static_cast<float>(static_cast<double>(fraction) * FractionScale[kept]);
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool below = false;
        if (p < end && (*p == '-' || *p == '+')) below = *p++ == '-';
        const char* first = p;
        uint64_t power = 0;
        while (p < end && IsDigit(*p)) power = power * 10 + static_cast<uint64_t>(*p++ - '0');
        if (p == first || p - first > 9) return false;
        float exponent = static_cast<float>(power);
        if (below) exponent = -exponent;
        // A large power makes pow infinite: 1e99 still succeeds, giving infinity, so testing for a
        // finite value is left to the caller.
        f *= std::pow(10.0f, exponent);
    }
    value = negative ? -f : f;
    at = p;
    return true;
}

}  // namespace text_numbers
