#include "raster/fill.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

void Fill32(uint32_t* destination, size_t count, uint32_t value) {
    // Long fills (the per-frame clears) go round the caches: their lines are
    // not read in first, and most of them are not drawn on again this frame.
    if (count < 4096) {
        // The band clears' rows: 16-byte stores, since a plain loop here is
        // compiled to one pixel a store.
        const __m128i v = _mm_set1_epi32(static_cast<int>(value));
        size_t i = 0;
        for (; i + 8 <= count; i += 8) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), v);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i + 4), v);
        }
        if (i + 4 <= count) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), v);
            i += 4;
        }
        for (; i < count; ++i) destination[i] = value;
        return;
    }
    const size_t head = ((16 - (reinterpret_cast<uintptr_t>(destination) & 15)) & 15) / 4;
    std::fill_n(destination, head, value);
    uint32_t* p = destination + head;
    const size_t n = count - head;
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    size_t i = 0;
    for (; i + 4 <= n; i += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(p + i), v);
    // The workers read these lines next; the fence orders the streamed
    // stores before anything that follows.
    _mm_sfence();
    std::fill_n(p + i, n - i, value);
}

void ResetPickBuffer(uint8_t* pickBuffer, size_t bytes, size_t viewPixels) {
    std::memset(pickBuffer, 0xFF, std::min(bytes, 12 * viewPixels));
}
