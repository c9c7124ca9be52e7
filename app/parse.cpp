/*
 * Turns text into range-checked numbers and makes foreign text printable. ParseLong strips the
 * sign and leaves the digits to ParseUnsigned64; both write the result only on success, so a
 * caller's default survives bad input.
 */
#include "app/parse.h"

#include <cstdio>
#include <limits>

namespace {

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Length of the UTF-8 sequence that starts at text[i] if it is one a
// terminal only shows; 0 for control bytes, C1 controls and broken input.
size_t ShownLength(std::string_view text, size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) return c >= 0x20 && c < 0x7F && c != '\\' ? 1 : 0;
    // The lead byte's high bits give the length: 110 is 2 bytes, 1110 is 3, 11110 is 4.
    const size_t n = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) return 0;  // U+0080..U+009F
    return n;
}

}  // namespace

bool ParseUnsigned64(const std::string& text, uint64_t& value) {
    if (!AllDigits(text)) return false;
    uint64_t v = 0;
    for (char c : text) {
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so v cannot wrap: with v at 1844674407370955161 a last digit 5
        // still fits 64 bits and a 6 is refused.
        if (v > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
        v = 10 * v + digit;
    }
    value = v;
    return true;
}

bool ParseLong(const std::string& text, long min, long max, long& value) {
    const bool negative = min < 0 && !text.empty() && text[0] == '-';
    uint64_t magnitude = 0;
    if (!ParseUnsigned64(negative ? text.substr(1) : text, magnitude)) return false;
    // The size of min is built as -(min + 1) + 1 because -min overflows for the lowest long; for
    // -32768 it is 32767 + 1.
    if (negative ? magnitude > static_cast<uint64_t>(-(min + 1)) + 1 : magnitude > static_cast<uint64_t>(max < 0 ? 0 : max))
        return false;
    const long v = negative ? static_cast<long>(-static_cast<int64_t>(magnitude)) : static_cast<long>(magnitude);
    if (v < min || v > max) return false;
    value = v;
    return true;
}

std::string Printable(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (size_t n = ShownLength(text, i)) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        // Only one byte is escaped before scanning resumes, so a broken sequence comes out byte by
        // byte.
        const unsigned char c = static_cast<unsigned char>(text[i++]);
        if (c == '\\') {
            out += "\\\\";
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}
