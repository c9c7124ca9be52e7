// The walk shared by the shaded and textured lines. Lines are not clipped:
// one with an end off the view is left out whole. Q's own pixel is never
// drawn. Positions, depth and the drawer's values are 24.8 (Fixed8) and step
// by truncated divisions by the pixel count n.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "raster/fixed_point.h"
#include "raster/raster.h"

// The steps [first, end) of an n-step walk whose rows Whole(row + i * rowStep)
// lie in [top, bottom). Rows move one way only, so those steps are one run,
// found by halving over the same sums the walk makes.
struct LineSteps {
    int first, end;
};

inline LineSteps LineStepsInRows(int32_t row, int32_t rowStep, int n, int top, int bottom) {
    auto rowAt = [&](int i) { return Fixed8::Whole(static_cast<int32_t>(row + int64_t{i} * rowStep)); };
    const int r0 = rowAt(0), r1 = rowAt(n - 1);
    if (std::min(r0, r1) >= top && std::max(r0, r1) < bottom) return {0, n};
    // The first step in [0, n] for which `past` holds; it holds for every later one.
    auto firstWhere = [&](auto past) {
        int lo = 0, hi = n;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (past(rowAt(mid)))
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    };
    if (rowStep >= 0)
        return {firstWhere([&](int r) { return r >= top; }), firstWhere([&](int r) { return r >= bottom; })};
    return {firstWhere([&](int r) { return r < bottom; }), firstWhere([&](int r) { return r < top; })};
}

// Drawer: Start(p, q, n) once the ends are ordered, Skip(k) for k steps
// left out before the band, Pixel() for a pixel that passes the depth test,
// Step() after every pixel. Only the band's rows are drawn; every position
// and value is the start plus whole steps, so the band's pixels are those
// of a walk over the whole line.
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
    const LineSteps steps = LineStepsInRows(row, rowStep, n, c.band.ymin, c.band.ymax);
    if (steps.first >= steps.end) return;
    drawer.Start(p, q, n);
    if (steps.first > 0) {
        const int64_t k = steps.first;
        col = static_cast<int32_t>(col + k * colStep);
        row = static_cast<int32_t>(row + k * rowStep);
        z = static_cast<int32_t>(z + k * dz);
        drawer.Skip(steps.first);
    }
    int32_t* depth = reinterpret_cast<int32_t*>(c.depth);
    for (int i = steps.first; i < steps.end; ++i) {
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
