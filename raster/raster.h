// Values the face dispatch hands to the rasterizers, and the rasterizers.
//
// PackedPoint: a screen point in one word, signed 16-bit row in the low half
// and signed 16-bit column in the high half, so comparing the low halves
// compares rows. Smaller depths are nearer in both depth-buffer formats. The
// fixed-point formats of the rasterizers are in raster/fixed_point.h.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

struct Maps;

using PackedPoint = uint32_t;

inline PackedPoint PackPoint(int16_t column, int16_t row) {
    return (static_cast<uint32_t>(static_cast<uint16_t>(column)) << 16) | static_cast<uint16_t>(row);
}
inline int16_t PointRow(PackedPoint p) { return static_cast<int16_t>(p & 0xFFFF); }
inline int16_t PointColumn(PackedPoint p) { return static_cast<int16_t>(p >> 16); }

// Column u, row v of a 512 x 512 map.
struct MapCoord {
    int16_t u, v;
};

// Rows [ymin, ymax) and columns [xmin, xmax) that one call may write.
struct ScreenBand {
    uint16_t ymin, ymax, xmin, xmax;
};

struct alignas(16) Vec4 {
    float x, y, z, w;
};

// Everything a rasterizer may need of one vertex; each mode fills its part.
struct VertexSetup {
    PackedPoint point;
    int16_t depthWord;   // screen z rounded, low 16 bits
    float floatDepth;    // screen z unchanged
    uint16_t colour[4];  // blue, green, red words, then the depth word (the Gouraud record)
    MapCoord tex;        // TexCoords entry
    MapCoord env;        // MapIndex of the rotated normal
    Vec4 normal;         // rotated normal (x, y, z, 0)
};

struct TriangleSetup {
    VertexSetup v[3];     // face order
    uint32_t faceColour;  // flat modes: LightMap texel, fourth byte 255
};

// A face's corners, in face order, read where they are kept.
struct CornerRefs {
    const VertexSetup* v[3];
};
inline CornerRefs CornersOf(const TriangleSetup& t) { return {{&t.v[0], &t.v[1], &t.v[2]}}; }

// One end of a line: rounded, saturated screen x, y, z and per-end values.
struct LineEnd {
    int16_t x, y, z;
    uint16_t colour[3];  // blue, green, red
    MapCoord coord;      // texture or environment coordinate
};

// Each pixel's nearest normal so far in one band's rows, kept to be lit
// once all of the band's faces are drawn, so that a pixel drawn over is lit
// once. Three planes (x, y, z) of `stride` floats a row, with room for a
// group of lanes past the last column; each row's columns [left, right)
// hold every pixel drawn in it.
struct ShadeBuffer {
    static constexpr int Room = 8;
    int top = 0, rows = 0, stride = 0;
    float clear = 0.0f;  // the depth of a pixel not drawn since the clear
    std::vector<float> normals;
    std::vector<int16_t> left, right;

    void Start(int firstRow, int rowCount, int width, float depthClear) {
        top = firstRow;
        rows = rowCount;
        stride = width + Room;
        clear = depthClear;
        const size_t size = 3 * static_cast<size_t>(rows) * stride;
        if (normals.size() < size) normals.resize(size);
        left.assign(static_cast<size_t>(rows), INT16_MAX);
        right.assign(static_cast<size_t>(rows), INT16_MIN);
    }
    float* Plane(int axis, int y) {
        return normals.data() + (static_cast<size_t>(axis) * rows + (y - top)) * stride;
    }
    void Reach(int y, int from, int to) {
        int16_t& l = left[y - top];
        int16_t& r = right[y - top];
        l = static_cast<int16_t>(std::min<int>(l, from));
        r = static_cast<int16_t>(std::max<int>(r, to));
    }
};

struct RasterContext {
    uint32_t* image;  // ViewImage, pitch = width
    uint32_t* depth;  // DepthBuffer, integer or float by mode
    int width, height;
    ScreenBand band;
    const Maps* maps;
    // Where the Phong family keeps its normals to be lit at the band's end
    // (PhongResolve); lit as drawn without one.
    ShadeBuffer* deferred = nullptr;
    // The surface texture of the faces drawn, when not the program's own
    // (a model's material).
    const uint32_t* texture = nullptr;
};

// The 512 x 512 texture the context's faces are laid with.
const uint32_t* SurfaceTexture(const RasterContext& c);

// Triangle rasterizers (one file each under raster/).
void FlatTriangle(const TriangleSetup& t, const RasterContext& c);
void FlatTriangleFloat(const TriangleSetup& t, const RasterContext& c);
void GouraudTriangle(const TriangleSetup& t, const RasterContext& c);
// Runs of faces from corners kept elsewhere, drawn in turn.
void GouraudTriangles(const CornerRefs* t, size_t count, const RasterContext& c);
// Reads v[i].point, .tex (or .env with useEnv) and .depthWord.
void MappedTriangle(const TriangleSetup& t, const RasterContext& c, const uint32_t* map, bool useEnv);
void BumpTriangle(const TriangleSetup& t, const RasterContext& c);
void BumpTextureTriangle(const TriangleSetup& t, const RasterContext& c);
void GouraudTextureTriangle(const TriangleSetup& t, const RasterContext& c);
void DoubleTextureTriangle(const TriangleSetup& t, const RasterContext& c);
// The same from corners kept elsewhere (the flat ones given the face's
// colour), for a caller that would otherwise copy them.
void FlatCorners(const CornerRefs& t, uint32_t colour, const RasterContext& c);
void FlatCornersFloat(const CornerRefs& t, uint32_t colour, const RasterContext& c);
void MappedCorners(const CornerRefs& t, const RasterContext& c, const uint32_t* map, bool useEnv);
void BumpCorners(const CornerRefs& t, const RasterContext& c);
void BumpTextureCorners(const CornerRefs& t, const RasterContext& c);
void GouraudTextureCorners(const CornerRefs& t, const RasterContext& c);
void DoubleTextureCorners(const CornerRefs& t, const RasterContext& c);
// The same, through one kernel for the whole run.
void PhongTriangles(const CornerRefs* t, size_t count, const RasterContext& c);
void TexturedPhongTriangles(const CornerRefs* t, size_t count, const RasterContext& c);
void GlassTriangles(const CornerRefs* t, size_t count, const RasterContext& c);
void PhongResolve(const RasterContext& c);

// Line rasterizers.
void ShadedLine(const LineEnd& a, const LineEnd& b, const RasterContext& c);
void TexturedLine(const LineEnd& a, const LineEnd& b, const RasterContext& c, const uint32_t* map);

// 32-bit arithmetic that wraps like the processor's, without signed
// overflow: the rasterizers rely on start + k * step being exactly k
// repeated additions of step.
inline int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t WrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Sorts three vertices by row, smallest first, as order[0..2]. Only a
// strictly lower row swaps, and a swap of the last pair restarts the
// comparisons: equal rows keep their face order, which decides the top and
// middle vertex of a flat-topped triangle.
inline void SortThreeByRow(const PackedPoint points[3], int order[3]) {
    order[0] = 0, order[1] = 1, order[2] = 2;
    for (;;) {
        if (PointRow(points[order[0]]) > PointRow(points[order[1]])) std::swap(order[0], order[1]);
        if (PointRow(points[order[1]]) <= PointRow(points[order[2]])) return;
        std::swap(order[1], order[2]);
    }
}

// The same order for corners kept elsewhere, without copying them.
inline CornerRefs SortedByRow(const CornerRefs& t) {
    const PackedPoint points[3] = {t.v[0]->point, t.v[1]->point, t.v[2]->point};
    int order[3];
    SortThreeByRow(points, order);
    return {{t.v[order[0]], t.v[order[1]], t.v[order[2]]}};
}

inline void SortByRow(VertexSetup v[3]) {
    const PackedPoint points[3] = {v[0].point, v[1].point, v[2].point};
    int order[3];
    SortThreeByRow(points, order);
    const VertexSetup in[3] = {v[0], v[1], v[2]};
    for (int i = 0; i < 3; ++i) v[i] = in[order[i]];
}

// Columns a span may write: the view's, narrowed by the band's.
inline void SpanColumns(const RasterContext& c, int& lo, int& hi) {
    lo = c.band.xmin > 0 ? c.band.xmin : 0;
    hi = c.band.xmax < c.width ? c.band.xmax : c.width;
}
