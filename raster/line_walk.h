// The walk shared by the shaded and textured lines. Lines are not clipped:
// one with an end off the view is left out whole. Q's own pixel is never
// drawn. Positions, depth and the drawer's values are 24.8 and step by
// truncated divisions by the pixel count n.
#pragma once

#include <cstdlib>
#include <utility>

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
        rowStep = 256;
    } else if (p.y == q.y) {
        orderBy(false);
        n = q.x - p.x;
        colStep = 256;
        rowStep = 0;
    } else if (adx == ady) {
        orderBy(false);
        n = q.x - p.x;
        colStep = 256;
        rowStep = q.y > p.y ? 256 : -256;
    } else if (adx < ady) {
        orderBy(true);
        n = q.y - p.y;
        colStep = (q.x - p.x) * 256 / n;
        rowStep = 256;
    } else {
        orderBy(false);
        n = q.x - p.x;
        colStep = 256;
        rowStep = (q.y - p.y) * 256 / n;
    }
    int32_t col = p.x * 256, row = p.y * 256;
    int32_t z = p.z * 256;
    const int32_t dz = (q.z - p.z) * 256 / n;
    drawer.Start(p, q, n);
    int32_t* depth = reinterpret_cast<int32_t*>(c.depth);
    for (int i = 0; i < n; ++i) {
        // Arithmetic shifts: a leftward or upward minor axis rounds towards
        // minus infinity.
        size_t at = static_cast<size_t>(row >> 8) * c.width + (col >> 8);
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
