#pragma once

#include <string>

// A whole decimal number within [min, max]; false for anything else.
bool ParseLong(const std::string& text, long min, long max, long& value);
