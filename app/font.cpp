/*
 * Draws text in 8 x 16 cells, asking FontInk about each pixel; DrawLabel leaves pixels without ink
 * alone, while DrawTextCells paints them.
 */
#include "app/font.h"

void DrawLabel(const char* text, int x, int y, uint32_t* image, int pitch) {
    for (int k = 0; text[k]; ++k) {
        uint8_t c = static_cast<uint8_t>(text[k]);
        for (int r = 0; r < 16; ++r)
            for (int i = 0; i < 8; ++i)
                if (FontInk(c, r, i)) image[static_cast<long>(y + r) * pitch + x + 8 * k + i] = 0x00FFFFFF;
    }
}

void DrawTextCells(const char* text, int length, uint32_t* image, int pitch, uint32_t ink, uint32_t paper) {
    // Reads exactly length characters and looks for no terminator, so the text must be that long.
    for (int k = 0; k < length; ++k) {
        uint8_t c = static_cast<uint8_t>(text[k]);
        for (int r = 0; r < 16; ++r)
            for (int i = 0; i < 8; ++i) image[static_cast<long>(r) * pitch + 8 * k + i] = FontInk(c, r, i) ? ink : paper;
    }
}
