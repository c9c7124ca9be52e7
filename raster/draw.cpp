#include "raster/draw.h"

#include <algorithm>
#include <climits>

void DrawSpan(const DrawContext& c, int xa, int xb, int y) {
    int lo = std::min(xa, xb), hi = std::max(xa, xb);
    int n = hi - lo;
    if (n == 0) n = 1;
    std::fill_n(c.DrawTarget + static_cast<int64_t>(y) * c.DrawPitch + lo, n, c.DrawColour);
}

void DrawLineInRows(const DrawContext& c, int x0, int y0, int x1, int y1, int top, int bottom) {
    if (y0 == y1) {
        if (y0 >= top && y0 < bottom) DrawSpan(c, x0, x1, y0);
        return;
    }
    int xa = x0, ya = y0, xb = x1, yb = y1;
    if (ya < yb) {
        std::swap(xa, xb);
        std::swap(ya, yb);
    }
    // 16.16 advance per row over ya - yb + 1 rows; the division truncates
    // towards zero and the start sits half a pixel in (0x7FFF). A row's
    // position is the start plus whole steps, so a walk that begins at the
    // first row it may draw lands where one from yb would.
    int32_t step = static_cast<int32_t>((static_cast<int64_t>(xa - xb) * 65536) / (ya - yb + 1));
    const int first = std::max(yb, top), last = std::min(ya, bottom - 1);
    int32_t p = static_cast<int32_t>(int64_t{xb} * 65536 + 0x7FFF + int64_t{first - yb} * step);
    for (int y = first; y <= last; ++y) {
        int32_t q = p + step;
        // Arithmetic shift: the integer part rounds towards minus infinity.
        DrawSpan(c, p >> 16, q >> 16, y);
        p = q;
    }
}

void DrawLine(const DrawContext& c, int x0, int y0, int x1, int y1) {
    DrawLineInRows(c, x0, y0, x1, y1, INT_MIN, INT_MAX);
}

void DrawRect(const DrawContext& c, int x0, int y0, int x1, int y1) {
    DrawLine(c, x1, y1, x0, y1);
    DrawLine(c, x1, y1, x1, y0);
    DrawLine(c, x1, y0, x0, y0);
    DrawLine(c, x0, y1, x0, y0);
}
