// The fixed-point formats of the rasterizers, all in signed 32-bit words.
// A format with F fraction bits holds a value times 2^F; its whole part is
// the word shifted right arithmetically by F, which rounds towards minus
// infinity.
//
//  24.8 (Fixed8)   The integer triangles: edge columns and every value they
//                  carry (colours, map coordinates, depth), along the edges
//                  and across the spans. The lines: the minor-axis position,
//                  depth, colours and map coordinates. The integer depth
//                  buffer holds the depth word in 24.8 (in the Gouraud-and-
//                  texture mode the depth word times 128, half of it).
//  22.10 (Fixed10) Edge columns of the float triangles (Phong, textured
//                  Phong, glass); their other values are floats.
//  16.16 (Fixed16) Edge columns of the cast shadows.
//
// Each walk starts from whole vertex values (From) and steps them by
// per-row increments that stay in the same format.
#pragma once

#include <cstdint>

template <int FractionBits>
struct FixedFormat {
    static constexpr int Bits = FractionBits;
    static constexpr int32_t One = int32_t{1} << FractionBits;
    static constexpr int32_t From(int32_t whole) { return whole * One; }
    static constexpr int32_t Whole(int32_t value) { return value >> FractionBits; }
    // (difference x 2^F) / rows, truncated towards zero.
    static constexpr int32_t Slope(int32_t difference, int32_t rows) {
        if constexpr (FractionBits > 15)
            return static_cast<int32_t>(static_cast<int64_t>(difference) * One / rows);
        else
            return difference * One / rows;
    }
};

using Fixed8 = FixedFormat<8>;
using Fixed10 = FixedFormat<10>;
using Fixed16 = FixedFormat<16>;
