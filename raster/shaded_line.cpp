// Gouraud shaded line: the end colours blended along the line.
#include "raster/line_walk.h"

namespace {

struct ColourDrawer {
    int32_t value[3], step[3];  // blue, green, red, 24.8

    // Each channel becomes 24.8 fixed point. Division truncates toward zero, so within n steps no
    // channel passes its end value: 10 to 20 over 4 pixels gives 2560 / 4 = 640, or 2.5 a pixel. n
    // must not be zero.
    void Start(const LineEnd& p, const LineEnd& q, int n) {
        for (int k = 0; k < 3; ++k) {
            value[k] = p.colour[k] * 256;
            step[k] = (q.colour[k] - p.colour[k]) * 256 / n;
        }
    }
    uint32_t Pixel() const {
        return static_cast<uint32_t>(value[0] >> 8) | static_cast<uint32_t>(value[1] >> 8) << 8 |
               static_cast<uint32_t>(value[2] >> 8) << 16;
    }
    void Step() {
        for (int k = 0; k < 3; ++k) value[k] += step[k];
    }
    // Lands on exactly the values that many Step calls would give.
    void Skip(int steps) {
        for (int k = 0; k < 3; ++k) value[k] += steps * step[k];
    }
};

}  // namespace

void ShadedLine(const LineEnd& a, const LineEnd& b, const RasterContext& c) {
    ColourDrawer drawer;
    WalkLine(a, b, c, drawer);
}
