/*
 * Resamples a picture in two passes, one per axis, from weights worked out beforehand for each
 * output column and row. The first pass narrows or widens every source row to 512 float pixels,
 * and the second blends those rows into the texels. Rounding to bytes waits until the end, so the
 * passes don't add up rounding errors. Everything is allocated before the first texel is written,
 * so a false leaves the texels untouched.
 */
#include "formats/texture_scale.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "formats/texture_file.h"

namespace {

struct Tap {
    int source;
    float weight;
};

// The source pixels and weights of each of the 512 output positions along
// one axis of `length` source pixels.
std::vector<std::vector<Tap>> AxisTaps(int length) {
    std::vector<std::vector<Tap>> taps(TextureSide);
    const double step = static_cast<double>(length) / TextureSide;
    for (int i = 0; i < TextureSide; ++i) {
        if (length >= TextureSide) {
            // Each output covers [i, i + 1) * step of the source exactly.
            const double lo = i * step, hi = (i + 1) * step;
            for (int s = static_cast<int>(lo); s < length && s < hi; ++s) {
                const double overlap = std::min<double>(hi, s + 1) - std::max<double>(lo, s);
                // Dividing by step makes the weights of one output sum to 1. With 768 source
                // pixels step is 1.5, and output 0 takes 2/3 of pixel 0 and 1/3 of pixel 1.
                if (overlap > 0) taps[i].push_back({s, static_cast<float>(overlap / step)});
            }
        } else {
            // Pixel centres are lined up, and the clamp holds the borders: with 256 source pixels
            // output 0 falls at -0.25 and becomes 0, while output 1 falls at 0.25 and mixes pixels
            // 0 and 1 as 0.75 and 0.25.
            const double x = std::clamp((i + 0.5) * step - 0.5, 0.0, static_cast<double>(length - 1));
            const int s = static_cast<int>(x);
            const float f = static_cast<float>(x - s);
            taps[i].push_back({s, 1.0f - f});
            // At the last source pixel f is 0, so this test also keeps s + 1 inside the picture.
            if (f > 0) taps[i].push_back({s + 1, f});
        }
    }
    return taps;
}

// Clamped before the cast, since float sums may land slightly outside a byte's range.
uint8_t Channel(float v) { return static_cast<uint8_t>(std::clamp(std::nearbyint(v), 0.0f, 255.0f)); }

}  // namespace

bool ScaleToTexture(const RgbImage& image, uint32_t* texels) {
    try {
        const auto across = AxisTaps(image.width), down = AxisTaps(image.height);
        // Rows first, into floats, then the columns of that.
        std::vector<float> rows(static_cast<size_t>(image.height) * TextureSide * 3);
        for (int y = 0; y < image.height; ++y) {
            const uint8_t* src = image.rgb.data() + 3 * static_cast<size_t>(image.width) * y;
            float* out = rows.data() + static_cast<size_t>(y) * TextureSide * 3;
            for (int x = 0; x < TextureSide; ++x) {
                float r = 0, g = 0, b = 0;
                for (const Tap& t : across[x]) {
                    r += t.weight * src[3 * t.source];
                    g += t.weight * src[3 * t.source + 1];
                    b += t.weight * src[3 * t.source + 2];
                }
                out[3 * x] = r;
                out[3 * x + 1] = g;
                out[3 * x + 2] = b;
            }
        }
        for (int y = 0; y < TextureSide; ++y) {
            for (int x = 0; x < TextureSide; ++x) {
                float r = 0, g = 0, b = 0;
                for (const Tap& t : down[y]) {
                    const float* p = rows.data() + (static_cast<size_t>(t.source) * TextureSide + x) * 3;
                    r += t.weight * p[0];
                    g += t.weight * p[1];
                    b += t.weight * p[2];
                }
                texels[y * TextureSide + x] = static_cast<uint32_t>(Channel(r)) << 16 |
                                          static_cast<uint32_t>(Channel(g)) << 8 | Channel(b);
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
