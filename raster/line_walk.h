// The walk shared by the shaded and textured lines. Lines are not clipped:
// one with an end off the view is left out whole. Q's own pixel is never
// drawn. Positions, depth and the drawer's values are 24.8 (Fixed8) and step
// by truncated divisions by the pixel count n.
#pragma once

#include <cstdlib>
#include <utility>

#include "raster/fixed_point.h"
#include "raster/raster.h"

// Drawer: Start(p, q, n) once the ends are ordered, Pixel() for a pixel that
// passes the depth test, Step() after every pixel.
template <typename Drawer>
void WalkLine(LineEnd p, LineEnd q, const RasterContext& c, Drawer& drawer) {
    auto off = [&](const LineEnd& e) { return e.x < 0 || e.y < 0 || e.x > c.width - 1 || e.y > c.height - 1; };
    if (off(p) || off(q)) return;
    const int adx = std::abs(q.x - p.x), ady = std::abs(q.y - p.y);
    auto orderBy = [&](bool byRow) {
        if (byRow ? p.y > q.y : p.x > q.x) std::swap(p, q);
    };
    // Every case is one DDA: column and row start at P x 256 and step by
    // colStep, rowStep; the exact cases step by whole pixels.
    int n;
    int32_t colStep, rowStep;
    if (p.x == q.x) {
        orderBy(true);
        n = q.y - p.y;
        if (n == 0) return;
        colStep = 0;
        rowStep = Fixed8::One;
    } else if (p.y == q.y) {
        orderBy(false);
        n = q.x - p.x;
        colStep = Fixed8::One;
        rowStep = 0;
    } else if (adx == ady) {
        orderBy(false);
        n = q.x - p.x;
        colStep = Fixed8::One;
        rowStep = q.y > p.y ? Fixed8::One : -Fixed8::One;
    } else if (adx < ady) {
        orderBy(true);
        n = q.y - p.y;
        colStep = Fixed8::Slope(q.x - p.x, n);
        rowStep = Fixed8::One;
    } else {
        orderBy(false);
        n = q.x - p.x;
        colStep = Fixed8::One;
        rowStep = Fixed8::Slope(q.y - p.y, n);
    }
    int32_t col = Fixed8::From(p.x), row = Fixed8::From(p.y);
    int32_t z = Fixed8::From(p.z);
    const int32_t dz = Fixed8::Slope(q.z - p.z, n);
    drawer.Start(p, q, n);
    int32_t* depth = reinterpret_cast<int32_t*>(c.depth);
    for (int i = 0; i < n; ++i) {
        // Arithmetic shifts: a leftward or upward minor axis rounds towards
        // minus infinity.
        size_t at = static_cast<size_t>(Fixed8::Whole(row)) * c.width + Fixed8::Whole(col);
        if (z < depth[at]) {
            depth[at] = z;
            c.image[at] = drawer.Pixel();
        }
        col += colStep;
        row += rowStep;
        z += dz;
        drawer.Step();
    }
}
