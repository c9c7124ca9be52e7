// The 8 x 16 bitmap font, kept as a complete 1-bit BMP image: a 16 x 16 grid
// of glyph cells turned by 180 degrees.
#pragma once

#include <cstdint>

constexpr int FontBitmapSize = 4158;
extern const uint8_t FontBitmap[FontBitmapSize];

// True where glyph c has ink at row r (0 top) and column i (0 left).
inline bool FontInk(uint8_t c, int r, int i) {
    uint8_t byte = FontBitmap[62 + 256 * (c / 16) + 16 * r + (15 - (c % 16))];
    return ((byte >> i) & 1) == 0;
}

// Writes a zero-terminated string in white onto a 32-bit image; no clipping.
void DrawLabel(const char* text, int x, int y, uint32_t* image, int pitch);

// length characters of text, ink on paper, each cell filled; for the
// mode name, printed like a default device context (black on white).
void DrawTextCells(const char* text, int length, uint32_t* image, int pitch, uint32_t ink, uint32_t paper);
