#include "raster/draw.h"

#include <algorithm>

void DrawSpan(const DrawContext& c, int xa, int xb, int y) {
    int lo = std::min(xa, xb), hi = std::max(xa, xb);
    int n = hi - lo;
    if (n == 0) n = 1;
    std::fill_n(c.DrawTarget + static_cast<int64_t>(y) * c.DrawPitch + lo, n, c.DrawColour);
}

void DrawLine(const DrawContext& c, int x0, int y0, int x1, int y1) {
    if (y0 == y1) {
        DrawSpan(c, x0, x1, y0);
        return;
    }
    int xa = x0, ya = y0, xb = x1, yb = y1;
    if (ya < yb) {
        std::swap(xa, xb);
        std::swap(ya, yb);
    }
    // 16.16 advance per row over ya - yb + 1 rows; the division truncates
    // towards zero and the start sits half a pixel in (0x7FFF).
    int32_t step = static_cast<int32_t>((static_cast<int64_t>(xa - xb) * 65536) / (ya - yb + 1));
    int32_t p = xb * 65536 + 0x7FFF;
    for (int y = yb; y <= ya; ++y) {
        int32_t q = p + step;
        // Arithmetic shift: the integer part rounds towards minus infinity.
        DrawSpan(c, p >> 16, q >> 16, y);
        p = q;
    }
}

void DrawRect(const DrawContext& c, int x0, int y0, int x1, int y1) {
    DrawLine(c, x1, y1, x0, y1);
    DrawLine(c, x1, y1, x1, y0);
    DrawLine(c, x1, y0, x0, y0);
    DrawLine(c, x0, y1, x0, y0);
}
