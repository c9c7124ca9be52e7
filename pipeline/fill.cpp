/*
 * Fills 32-bit runs with one value and sets pick bytes to 0xFF, never past the buffer's size.
 */
#include "pipeline/fill.h"

#include <algorithm>
#include <cstring>

void Fill32(uint32_t* destination, size_t count, uint32_t value) { std::fill_n(destination, count, value); }

void ResetPickBuffer(std::vector<uint8_t>& pickBuffer, size_t viewPixels) {
    std::memset(pickBuffer.data(), 0xFF, std::min(pickBuffer.size(), 6 * viewPixels));
}
