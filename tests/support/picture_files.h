// Picture files made in memory for tests: bitmaps byte by byte, PNG and
// JPEG through their libraries.
#pragma once

#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A bitmap: file header, a 40-byte (or 12-byte OS/2) header, `extra` (masks
// and palette), then the rows as given, each padded to four bytes.
Bytes Bmp(int width, int height, int bits, uint32_t compression, const Bytes& extra, const std::vector<Bytes>& rows,
          bool core = false, uint32_t paletteUsed = 0);
// format: a PNG_FORMAT_* of the simplified libpng interface.
Bytes EncodePng(int width, int height, uint32_t format, const Bytes& pixels);
// Quality 100, no chroma subsampling; 1 (grey) or 3 (RGB) components.
Bytes EncodeJpeg(int width, int height, int components, const Bytes& pixels);
