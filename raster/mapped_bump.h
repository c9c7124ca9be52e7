// Span level of the map-textured and bump-mapped rasterizers, and the choice
// of the vector width. Every path draws the same pixels; the scalar one is
// the plain statement of the rules and also finishes each span's tail.
#pragma once

#include <cstdint>

#include "raster/raster.h"
#include "raster/simd.h"


// One end of a span: a column and 24.8 values.
struct MappedEnd {
    int x;
    int32_t u, v, z;
};

struct BumpEnd {
    int x;
    int32_t tu, tv, eu, ev, z;
};

enum class BumpMember : uint8_t { Bump, BumpTexture };

void MappedSpan(int row, MappedEnd a, MappedEnd b, const uint32_t* map, const RasterContext& c, SpanPath path);
void BumpSpan(int row, BumpEnd a, BumpEnd b, const RasterContext& c, BumpMember member, SpanPath path);

void MappedTriangle(const TriangleSetup& t, const RasterContext& c, const uint32_t* map, bool useEnv, SpanPath path);
void MappedCorners(const CornerRefs& t, const RasterContext& c, const uint32_t* map, bool useEnv, SpanPath path);
void BumpTriangle(const TriangleSetup& t, const RasterContext& c, SpanPath path);
void BumpTextureTriangle(const TriangleSetup& t, const RasterContext& c, SpanPath path);
