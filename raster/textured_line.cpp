// Textured line: map texels copied whole along the line.
#include "raster/line_walk.h"

namespace {

struct TexelDrawer {
    const uint32_t* map;
    int32_t u, v, du, dv;  // 24.8

    void Start(const LineEnd& p, const LineEnd& q, int n) {
        u = p.coord.u * 256;
        v = p.coord.v * 256;
        du = (q.coord.u - p.coord.u) * 256 / n;
        dv = (q.coord.v - p.coord.v) * 256 / n;
    }
    // Low 18 bits of the index: past 511 runs into the next row, past the
    // last texel wraps to the first.
    uint32_t Pixel() const {
        return map[(static_cast<uint32_t>(v >> 8) * 512 + static_cast<uint32_t>(u >> 8)) & 0x3FFFF];
    }
    void Step() {
        u += du;
        v += dv;
    }
    void Skip(int steps) {
        u += steps * du;
        v += steps * dv;
    }
};

}  // namespace

void TexturedLine(const LineEnd& a, const LineEnd& b, const RasterContext& c, const uint32_t* map) {
    TexelDrawer drawer{map, 0, 0, 0, 0};
    WalkLine(a, b, c, drawer);
}
