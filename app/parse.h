// Words and numbers from the command line and the events file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A whole decimal number within [min, max]: digits only, with a leading "-"
// only where min is negative; false for anything else (blanks, "+", "0x").
bool ParseLong(const std::string& text, long min, long max, long& value);
// Digits only, any value of 64 bits.
bool ParseUnsigned64(const std::string& text, uint64_t& value);

// Text from a file or the command line made safe for a terminal: control
// bytes, NUL, stray bytes of broken UTF-8 and the backslash come out as
// \xNN or \\, so that an echoed token cannot drive the terminal.
std::string Printable(std::string_view text);
