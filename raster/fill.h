#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Writes exactly count words.
void Fill32(uint32_t* destination, size_t count, uint32_t value);
// All one-bits over the first 6 x ViewWidth x ViewHeight bytes: nothing pickable.
void ResetPickBuffer(std::vector<uint8_t>& pickBuffer, size_t viewPixels);
