#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Writes exactly count words.
void Fill32(uint32_t* destination, size_t count, uint32_t value);
// All one-bits over the first 12 x viewPixels of the buffer's bytes: nothing pickable.
void ResetPickBuffer(uint8_t* pickBuffer, size_t bytes, size_t viewPixels);
