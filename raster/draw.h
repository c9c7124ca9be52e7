// One-pixel lines into a 32-bit image. No depth, no clipping: callers keep
// their coordinates inside the target.
#pragma once

#include <cstdint>

struct DrawContext {
    uint32_t* DrawTarget;
    int32_t DrawPitch;
    uint32_t DrawColour = 0x0000FF00;
};

void DrawSpan(const DrawContext& c, int xa, int xb, int y);
void DrawLine(const DrawContext& c, int x0, int y0, int x1, int y1);
// The rows [top, bottom) of the same line, pixel for pixel.
void DrawLineInRows(const DrawContext& c, int x0, int y0, int x1, int y1, int top, int bottom);
void DrawRect(const DrawContext& c, int x0, int y0, int x1, int y1);
