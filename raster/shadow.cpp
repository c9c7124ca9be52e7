/*
 * Projects a mesh's vertices onto a plane and darkens the pixels its faces cover there.
 * ShadowPoints turns the vertices into packed pixel positions first; ShadowPass then looks up
 * three of them per face, and ShadowTriangle walks the rows between them and hands each row to
 * ShadowSpan. The mask is the state shared by all triangles of a frame: a marked pixel is left
 * alone, so face order does not change the picture.
 */
#include "raster/shadow.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "mesh/vecmath.h"
#include "raster/dispatch.h"
#include "raster/fixed_point.h"
#include "raster/triangle_walk.h"

namespace {

void ShadowSpan(int row, int32_t xa, int32_t xb, const ShadowTarget& t) {
    SpanExtent s;
    // From here xa and xb are the prepared range, with xb exclusive; false means the row has
    // nothing to draw.
    if (!PrepareSpan(xa, xb, 0, t.width, s)) return;
    xa = s.first;
    xb = s.end;
    uint32_t* image = t.image + static_cast<size_t>(row) * t.width;
    uint8_t* mask = t.mask + static_cast<size_t>(row) * t.width;
    const __m128i shadow = _mm_set1_epi32(static_cast<int32_t>(ShadowColour));
    int x = xa;
    for (; x + 4 <= xb; x += 4) {
        int32_t marks;
        std::memcpy(&marks, mask + x, 4);
        // All four pixels are already marked, so neither image nor mask needs a write.
        if (marks == 0x01010101) continue;
        // The mask keeps a pixel covered by several triangles from being
        // darkened twice.
        const __m128i fresh = _mm_cmpeq_epi32(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(marks)), _mm_setzero_si128());
        __m128i* p = reinterpret_cast<__m128i*>(image + x);
        const __m128i pixels = _mm_loadu_si128(p);
        // Pixels marked earlier are written back unchanged; only the fresh lanes take the
        // subtracted value.
        _mm_storeu_si128(p, _mm_blendv_epi8(pixels, _mm_subs_epu8(pixels, shadow), fresh));
        std::memset(mask + x, 1, 4);
    }
    // At most three pixels remain, done singly so that nothing at or past xb is touched.
    for (; x < xb; ++x) {
        if (mask[x]) continue;
        const __m128i pixel = _mm_cvtsi32_si128(static_cast<int32_t>(image[x]));
        // Each byte stops at zero instead of borrowing from its neighbour: 0xFFC86432 becomes
        // 0x00190000, since 200 - 175 = 25 and the smaller colours run out.
        image[x] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_subs_epu8(pixel, shadow)));
        mask[x] = 1;
    }
}

}  // namespace

void ShadowTriangle(PackedPoint a, PackedPoint b, PackedPoint c, const ShadowTarget& t) {
    const PackedPoint points[3] = {a, b, c};
    int order[3];
    // The points stay in place and order lists their indices by row. The arrays filled below
    // follow that order, so from and to in the slope callback index sorted corners, not a, b, c.
    SortThreeByRow(points, order);
    int32_t x[3], y[3], start[3][1];
    for (int i = 0; i < 3; ++i) {
        x[i] = PointColumn(points[order[i]]);
        y[i] = PointRow(points[order[i]]);
        start[i][0] = Fixed16::From(x[i]);
    }
    // Wholly left of or above the view. Rows past the bottom are cut by the row limits passed to
    // the walk.
    if (x[0] < 0 && x[1] < 0 && x[2] < 0) return;
    if (y[0] < 0 && y[1] < 0 && y[2] < 0) return;
    // Row 0 never receives a shadow.
    WalkIntegerTriangle<1>(
        y, start, std::max(1, t.rowBegin), std::min(t.height, t.rowEnd),
        [&](int from, int to, int32_t dy, int32_t* step) { step[0] = Fixed16::Slope(x[to] - x[from], dy); },
        [&](int row, const IntegerEdge<1>& l, const IntegerEdge<1>& r) {
            ShadowSpan(row, Fixed16::Whole(l.value[0]), Fixed16::Whole(r.value[0]), t);
        });
}

PackedPoint ShadowPoint(Vec3 v, const float spotLight[4], const float plane[4], int32_t centreX, int32_t centreY) {
    // The light direction is taken towards this vertex, so the matrix below differs from vertex to
    // vertex.
    Vec3 l = {v.x - spotLight[0], v.y - spotLight[1], v.z - spotLight[2]};
    const float k = FastRsqrt(Dot3(l, l));
    const float light[4] = {l.x * k, l.y * k, l.z * k, 1.0f};
    const float p = plane[0] * light[0] + plane[1] * light[1] + plane[2] * light[2] + plane[3] * light[3];
    // The projection matrix as built, row i = plane_i * light with p on the
    // diagonal, applied as x * row0 + y * row1 + z * row2 + row3.
    float row[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) row[i][j] = plane[i] * light[j] + (i == j ? p : 0.0f);
    float s[2];
    // Only the two columns that give a pixel position are needed. Algebraically s[j] is p * v[j]
    // plus (plane dot v) * light[j], but folding the sum that way could round differently.
    for (int j = 0; j < 2; ++j) s[j] = v.x * row[0][j] + v.y * row[1][j] + v.z * row[2][j] + row[3][j];
    auto place = [](float value, int32_t centre) {
        // The sum is formed in 64 bits so the centre cannot overflow it, then held to range before
        // narrowing: 40000 becomes 32767 rather than wrapping to -25536.
        const int64_t r = static_cast<int64_t>(RoundToInt32(value)) + centre;
        return static_cast<int16_t>(std::clamp<int64_t>(r, INT16_MIN, INT16_MAX));
    };
    return PackPoint(place(s[0], centreX), place(s[1], centreY));
}

std::vector<PackedPoint> ShadowPoints(const Mesh& mesh, const FrameVertices& frame, const float spotLight[4],
                                      const float plane[4], int32_t centreX, int32_t centreY) {
    // A vertex's shadow point does not depend on the face, so each is
    // projected once.
    std::vector<PackedPoint> points(mesh.VertexCount);
    // Slot i belongs to vertex i, because ShadowPass indexes the result with the faces' vertex
    // numbers.
    for (uint32_t i = 0; i < mesh.VertexCount; ++i)
        points[i] = ShadowPoint(frame.ScreenVertices[i], spotLight, plane, centreX, centreY);
    return points;
}

void ShadowPass(const Mesh& mesh, const std::vector<PackedPoint>& points, const ShadowTarget& target,
                const uint32_t* faces, uint32_t count) {
    // Without a list the passed count is ignored; with a list, a count of 0 draws nothing.
    if (!faces) count = mesh.FaceCount;
    for (uint32_t i = 0; i < count; ++i) {
        const Face& face = mesh.FaceArray[faces ? faces[i] : i];
        ShadowTriangle(points[face.a], points[face.b], points[face.c], target);
    }
}
