// The instruction sets of the span fillers and the lane operations they are
// written with.
//
// SSE4.1 is the compile baseline: the program refuses to start without it.
// AVX2 code lives only in functions that carry the avx2 target themselves,
// and no 256-bit value is passed to or returned from a function without it,
// since that changes the calling convention.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

// Every path draws the same pixels. Scalar is the plain statement of the
// rules, one pixel at a time; Best is the widest this processor runs.
enum class SpanPath : uint8_t { Best, Scalar, Sse41, Avx2 };

// The one processor check. Safe to call before anything else runs: its
// translation unit is built without the baseline's instructions.
bool SpanPathAvailable(SpanPath path);
SpanPath FastestSpanPath();
inline SpanPath ResolveSpanPath(SpanPath path) { return path == SpanPath::Best ? FastestSpanPath() : path; }

// The member of a family of span fillers, one per path, that path runs.
template <class Fill>
inline Fill ForPath(SpanPath path, Fill scalar, Fill sse41, Fill avx2) {
    switch (ResolveSpanPath(path)) {
        case SpanPath::Best:  // resolved, not reached
        case SpanPath::Scalar: return scalar;
        case SpanPath::Sse41: return sse41;
        case SpanPath::Avx2: return avx2;
    }
    return scalar;
}

// Calls the one of three callables that the path runs: direct calls that
// can be inlined, for work done once per span.
template <class Scalar, class Sse41, class Avx2>
inline void OnPath(SpanPath path, Scalar&& scalar, Sse41&& sse41, Avx2&& avx2) {
    switch (ResolveSpanPath(path)) {
        case SpanPath::Best:  // resolved, not reached
        case SpanPath::Scalar: scalar(); return;
        case SpanPath::Sse41: sse41(); return;
        case SpanPath::Avx2: avx2(); return;
    }
}

// Code between these gets the avx2 target, lambdas and templates included.
#if defined(__clang__)
#define QV_AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define QV_AVX2_END _Pragma("clang attribute pop")
#else
#define QV_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define QV_AVX2_END _Pragma("GCC pop_options")
#endif
#define QV_AVX2 __attribute__((target("avx2")))

// lane i = start + i * step, with the wrapping of the machine's adds.
inline __m128i Ramp4(int32_t start, int32_t step) {
    return _mm_add_epi32(_mm_set1_epi32(start), _mm_mullo_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(step)));
}
QV_AVX2 inline __m256i Ramp8(int32_t start, int32_t step) {
    return _mm256_add_epi32(_mm256_set1_epi32(start),
                            _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(step)));
}

// SSE has no gather: the four lanes are read one by one.
inline __m128i Gather4(const uint32_t* table, __m128i index) {
    return _mm_setr_epi32(static_cast<int>(table[_mm_cvtsi128_si32(index)]),
                          static_cast<int>(table[_mm_extract_epi32(index, 1)]),
                          static_cast<int>(table[_mm_extract_epi32(index, 2)]),
                          static_cast<int>(table[_mm_extract_epi32(index, 3)]));
}
inline __m128i GatherBytes4(const uint8_t* table, __m128i index) {
    return _mm_setr_epi32(table[_mm_cvtsi128_si32(index)], table[_mm_extract_epi32(index, 1)],
                          table[_mm_extract_epi32(index, 2)], table[_mm_extract_epi32(index, 3)]);
}
QV_AVX2 inline __m256i Gather8(const uint32_t* table, __m256i index) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), index, 4);
}

// Scalar forms of the lane operations, with the instructions' behaviour for
// NaN (the second operand wins), so that the scalar kernels match the
// vector ones bit for bit.
inline float MinLane(float a, float b) { return a < b ? a : b; }
inline float MaxLane(float a, float b) { return a > b ? a : b; }
inline float RsqrtLane(float x) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x))); }
inline int32_t RoundLane(float x) { return _mm_cvtss_si32(_mm_set_ss(x)); }
inline int32_t TruncLane(float x) { return _mm_cvttss_si32(_mm_set_ss(x)); }

// One lane: the integer span kernels' plain path and the tail of their
// vector paths, and the scalar light of the float families, written with the
// same operations as the vector lanes. A mask lane is all ones or zero.
struct Lanes1 {
    static constexpr int W = 1;
    static constexpr int Full = 1;  // MaskI of all lanes set
    using F = float;
    using I = int32_t;
    static F Set(float a) { return a; }
    static F Add(F a, F b) { return a + b; }
    static F Mul(F a, F b) { return a * b; }
    static F Min(F a, F b) { return MinLane(a, b); }
    static F Max(F a, F b) { return MaxLane(a, b); }
    static I SetI(int32_t a) { return a; }
    static I Ramp(int32_t start, int32_t) { return start; }
    static I AllLanes() { return -1; }
    static I FirstLanesI(int n) { return n > 0 ? -1 : 0; }
    static int32_t FirstLane(I a) { return a; }
    static I LoadI(const void* p) {
        int32_t a;
        std::memcpy(&a, p, 4);
        return a;
    }
    static void StoreI(void* p, I a) { std::memcpy(p, &a, 4); }
    static I AddI(I a, I b) { return static_cast<I>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
    static I SubI(I a, I b) { return static_cast<I>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
    static I AndI(I a, I b) { return a & b; }
    static I OrI(I a, I b) { return a | b; }
    template <int n> static I Shl(I a) { return static_cast<I>(static_cast<uint32_t>(a) << n); }
    template <int n> static I Shr(I a) { return static_cast<I>(static_cast<uint32_t>(a) >> n); }
    template <int n> static I Sar(I a) { return a >> n; }
    static I GreaterI(I a, I b) { return a > b ? -1 : 0; }
    static I EqualI(I a, I b) { return a == b ? -1 : 0; }
    static int MaskI(I m) { return m & 1; }
    static I BlendI(I m, I a, I b) { return (a & ~m) | (b & m); }  // m ? b : a
    static I Gather(const uint32_t* table, I index) { return static_cast<I>(table[static_cast<uint32_t>(index)]); }
    static I GatherMasked(const uint32_t* table, I index, I mask) { return mask ? Gather(table, index) : 0; }
    static I GatherBytes(const uint8_t* table, I index, I) { return table[static_cast<uint32_t>(index)]; }
    // Byte by byte (a * b) >> 8.
    static I MulBytesHigh(I a, I b) {
        uint32_t out = 0;
        for (int s = 0; s < 32; s += 8)
            out |= ((((static_cast<uint32_t>(a) >> s) & 0xFF) * ((static_cast<uint32_t>(b) >> s) & 0xFF)) >> 8) << s;
        return static_cast<I>(out);
    }
    // Blue, green and red words each held to 0..255, with a fourth byte of 255.
    static I PackBgr(I b, I g, I r) {
        auto channel = [](I c) { return static_cast<uint32_t>(c < 0 ? 0 : c > 255 ? 255 : c); };
        return static_cast<I>(channel(b) | channel(g) << 8 | channel(r) << 16 | 0xFF000000u);
    }
};

// One lane of the vector paths (their lone pixels and tails): the byte
// products formed as the four-lane ones are, not byte by byte.
struct Lanes1Of4 : Lanes1 {
    static I MulBytesHigh(I a, I b) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i product = _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(a), zero),
                                                _mm_unpacklo_epi8(_mm_cvtsi32_si128(b), zero));
        return _mm_cvtsi128_si32(_mm_packus_epi16(_mm_srli_epi16(product, 8), zero));
    }
};

// Four float or integer lanes (the compile baseline).
struct Lanes4 {
    static constexpr int W = 4;
    static constexpr int Full = 0xF;
    using Narrower = Lanes1Of4;
    using F = __m128;
    using I = __m128i;
    static F Set(float a) { return _mm_set1_ps(a); }
    static F Index() { return _mm_setr_ps(0, 1, 2, 3); }
    static F Add(F a, F b) { return _mm_add_ps(a, b); }
    static F Sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F Mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F Min(F a, F b) { return _mm_min_ps(a, b); }
    static F Max(F a, F b) { return _mm_max_ps(a, b); }
    static F Rsqrt(F a) { return _mm_rsqrt_ps(a); }
    static F Less(F a, F b) { return _mm_cmplt_ps(a, b); }
    static int Mask(F m) { return _mm_movemask_ps(m); }
    static F Load(const float* p) { return _mm_loadu_ps(p); }
    static void Store(float* p, F a) { _mm_storeu_ps(p, a); }
    static F Select(F m, F a, F b) { return _mm_blendv_ps(a, b, m); }  // m ? b : a
    static F And(F a, F b) { return _mm_and_ps(a, b); }
    static F FirstLanes(int n) { return _mm_cmplt_ps(Index(), _mm_set1_ps(static_cast<float>(n))); }
    static I SelectI(F m, I a, I b) { return _mm_blendv_epi8(a, b, _mm_castps_si128(m)); }
    static I Round(F a) { return _mm_cvtps_epi32(a); }
    static I Trunc(F a) { return _mm_cvttps_epi32(a); }
    static F ToFloat(I a) { return _mm_cvtepi32_ps(a); }
    static I SetI(int a) { return _mm_set1_epi32(a); }
    static I AddI(I a, I b) { return _mm_add_epi32(a, b); }
    static I AndI(I a, I b) { return _mm_and_si128(a, b); }
    static I OrI(I a, I b) { return _mm_or_si128(a, b); }
    static I MinI(I a, I b) { return _mm_min_epi32(a, b); }
    static I MaxI(I a, I b) { return _mm_max_epi32(a, b); }
    template <int n> static I Shl(I a) { return _mm_slli_epi32(a, n); }
    template <int n> static I Shr(I a) { return _mm_srli_epi32(a, n); }
    template <int n> static I Sar(I a) { return _mm_srai_epi32(a, n); }
    static I AddSaturateBytes(I a, I b) { return _mm_adds_epu8(a, b); }
    static I Gather(const uint32_t* table, I index) { return Gather4(table, index); }
    // The integer span kernels' operations (see Lanes1).
    static I Ramp(int32_t start, int32_t step) { return Ramp4(start, step); }
    static I AllLanes() { return _mm_set1_epi32(-1); }
    static I FirstLanesI(int n) { return _mm_cmpgt_epi32(_mm_set1_epi32(n), _mm_setr_epi32(0, 1, 2, 3)); }
    static int32_t FirstLane(I a) { return _mm_cvtsi128_si32(a); }
    static I LoadI(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    static void StoreI(void* p, I a) { _mm_storeu_si128(static_cast<__m128i*>(p), a); }
    static I SubI(I a, I b) { return _mm_sub_epi32(a, b); }
    static I GreaterI(I a, I b) { return _mm_cmpgt_epi32(a, b); }
    static I EqualI(I a, I b) { return _mm_cmpeq_epi32(a, b); }
    static int MaskI(I m) { return _mm_movemask_ps(_mm_castsi128_ps(m)); }
    static I BlendI(I m, I a, I b) { return _mm_blendv_epi8(a, b, m); }
    // Lanes off the mask read the table's first entry and hold 0, as a
    // masked gather would leave them.
    static I GatherMasked(const uint32_t* table, I index, I mask) {
        return _mm_and_si128(Gather4(table, _mm_and_si128(index, mask)), mask);
    }
    static I GatherBytes(const uint8_t* table, I index, I) { return GatherBytes4(table, index); }
    static I MulBytesHigh(I a, I b) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)), 8);
        return _mm_packus_epi16(lo, hi);
    }
    // The signed packs hold each word to 0..255 on their own: below zero
    // stays negative through the 16-bit pack and becomes 0 in the 8-bit one.
    static I PackBgr(I b, I g, I r) {
        const __m128i bg = _mm_packs_epi32(b, g), ra = _mm_packs_epi32(r, _mm_set1_epi32(255));
        return _mm_shuffle_epi8(_mm_packus_epi16(bg, ra),
                                _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
    }
};

// Eight lanes; only for code between QV_AVX2_BEGIN and QV_AVX2_END.
struct Lanes8 {
    static constexpr int W = 8;
    static constexpr int Full = 0xFF;
    using Narrower = Lanes4;
    using F = __m256;
    using I = __m256i;
    QV_AVX2 static F Set(float a) { return _mm256_set1_ps(a); }
    QV_AVX2 static F Index() { return _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7); }
    QV_AVX2 static F Add(F a, F b) { return _mm256_add_ps(a, b); }
    QV_AVX2 static F Sub(F a, F b) { return _mm256_sub_ps(a, b); }
    QV_AVX2 static F Mul(F a, F b) { return _mm256_mul_ps(a, b); }
    QV_AVX2 static F Min(F a, F b) { return _mm256_min_ps(a, b); }
    QV_AVX2 static F Max(F a, F b) { return _mm256_max_ps(a, b); }
    QV_AVX2 static F Rsqrt(F a) { return _mm256_rsqrt_ps(a); }
    QV_AVX2 static F Less(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    QV_AVX2 static int Mask(F m) { return _mm256_movemask_ps(m); }
    QV_AVX2 static F Load(const float* p) { return _mm256_loadu_ps(p); }
    QV_AVX2 static void Store(float* p, F a) { _mm256_storeu_ps(p, a); }
    QV_AVX2 static F Select(F m, F a, F b) { return _mm256_blendv_ps(a, b, m); }
    QV_AVX2 static F And(F a, F b) { return _mm256_and_ps(a, b); }
    QV_AVX2 static F FirstLanes(int n) {
        return _mm256_cmp_ps(Index(), _mm256_set1_ps(static_cast<float>(n)), _CMP_LT_OQ);
    }
    QV_AVX2 static I SelectI(F m, I a, I b) { return _mm256_blendv_epi8(a, b, _mm256_castps_si256(m)); }
    QV_AVX2 static I Round(F a) { return _mm256_cvtps_epi32(a); }
    QV_AVX2 static I Trunc(F a) { return _mm256_cvttps_epi32(a); }
    QV_AVX2 static F ToFloat(I a) { return _mm256_cvtepi32_ps(a); }
    QV_AVX2 static I SetI(int a) { return _mm256_set1_epi32(a); }
    QV_AVX2 static I AddI(I a, I b) { return _mm256_add_epi32(a, b); }
    QV_AVX2 static I AndI(I a, I b) { return _mm256_and_si256(a, b); }
    QV_AVX2 static I OrI(I a, I b) { return _mm256_or_si256(a, b); }
    QV_AVX2 static I MinI(I a, I b) { return _mm256_min_epi32(a, b); }
    QV_AVX2 static I MaxI(I a, I b) { return _mm256_max_epi32(a, b); }
    template <int n> QV_AVX2 static I Shl(I a) { return _mm256_slli_epi32(a, n); }
    template <int n> QV_AVX2 static I Shr(I a) { return _mm256_srli_epi32(a, n); }
    template <int n> QV_AVX2 static I Sar(I a) { return _mm256_srai_epi32(a, n); }
    QV_AVX2 static I AddSaturateBytes(I a, I b) { return _mm256_adds_epu8(a, b); }
    QV_AVX2 static I Gather(const uint32_t* table, I index) { return Gather8(table, index); }
    // The integer span kernels' operations (see Lanes1).
    QV_AVX2 static I Ramp(int32_t start, int32_t step) { return Ramp8(start, step); }
    QV_AVX2 static I AllLanes() { return _mm256_set1_epi32(-1); }
    QV_AVX2 static I FirstLanesI(int n) {
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }
    QV_AVX2 static int32_t FirstLane(I a) { return _mm256_cvtsi256_si32(a); }
    QV_AVX2 static I LoadI(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    QV_AVX2 static void StoreI(void* p, I a) { _mm256_storeu_si256(static_cast<__m256i*>(p), a); }
    QV_AVX2 static I SubI(I a, I b) { return _mm256_sub_epi32(a, b); }
    QV_AVX2 static I GreaterI(I a, I b) { return _mm256_cmpgt_epi32(a, b); }
    QV_AVX2 static I EqualI(I a, I b) { return _mm256_cmpeq_epi32(a, b); }
    QV_AVX2 static int MaskI(I m) { return _mm256_movemask_ps(_mm256_castsi256_ps(m)); }
    QV_AVX2 static I BlendI(I m, I a, I b) { return _mm256_blendv_epi8(a, b, m); }
    // Lanes off the mask read nothing and hold 0.
    QV_AVX2 static I GatherMasked(const uint32_t* table, I index, I mask) {
        return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(table), index, mask, 4);
    }
    // Bytes read as the aligned words that hold them, so that no read passes
    // the end of a table whose size is a multiple of 4.
    QV_AVX2 static I GatherBytes(const uint8_t* table, I index, I mask) {
        const __m256i word = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(table),
                                                         _mm256_srli_epi32(index, 2), mask, 4);
        const __m256i shift = _mm256_slli_epi32(_mm256_and_si256(index, _mm256_set1_epi32(3)), 3);
        return _mm256_and_si256(_mm256_srlv_epi32(word, shift), _mm256_set1_epi32(0xFF));
    }
    // In-lane unpacks and packs keep the pixel order.
    QV_AVX2 static I MulBytesHigh(I a, I b) {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i lo =
            _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero)), 8);
        const __m256i hi =
            _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero)), 8);
        return _mm256_packus_epi16(lo, hi);
    }
    // The packs work within each 128-bit half, so each half interleaves its
    // own four pixels.
    QV_AVX2 static I PackBgr(I b, I g, I r) {
        const __m256i bg = _mm256_packs_epi32(b, g), ra = _mm256_packs_epi32(r, _mm256_set1_epi32(255));
        return _mm256_shuffle_epi8(_mm256_packus_epi16(bg, ra),
                                   _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12,
                                                    1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
    }
};
