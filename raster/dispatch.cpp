#include "raster/dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include <immintrin.h>

#include "maps/maps.h"
#include "mesh/mesh.h"
#include "mesh/vecmath.h"
#include "raster/draw.h"

int16_t SaturateToInt16(float value) {
    double r = std::nearbyint(static_cast<double>(value));
    if (std::isnan(r)) return 0;
    return static_cast<int16_t>(std::clamp(r, -32768.0, 32767.0));
}

// A unit normal addresses columns and rows 0..510; the clamp only keeps a
// degenerate normal inside the map.
static int16_t MapAxis(double t) {
    double r = std::nearbyint(t);
    if (!(r >= 0.0)) return 0;
    return static_cast<int16_t>(std::min(r, 511.0));
}

MapCoord NormalMapIndex(float nx, float ny) {
    return {MapAxis(255.0f * nx + 255.0f), MapAxis(255.0f * ny + 255.0f)};
}

static uint32_t MapTexel(const std::vector<uint32_t>& map, MapCoord c) {
    return map[static_cast<size_t>(c.v) * MapSize + c.u];
}

ScreenBand WorkerBand(WorkerSet set, int worker, int width, int height) {
    uint16_t w = static_cast<uint16_t>(width), h = static_cast<uint16_t>(height);
    switch (set) {
        case WorkerSet::Halves: {
            uint16_t top = static_cast<uint16_t>(worker * (h / 2));
            return {top, static_cast<uint16_t>(top + h / 2), 0, w};
        }
        case WorkerSet::Quarters: {
            uint16_t top = (worker & 2) ? h / 2 : 0;
            uint16_t left = (worker & 1) ? w / 2 : 0;
            return {top, static_cast<uint16_t>(top + h / 2), left, static_cast<uint16_t>(left + w / 2)};
        }
        case WorkerSet::MainThread: break;
    }
    return {0, h, 0, w};
}

static void SetColour(VertexSetup& s, uint32_t texel) {
    s.colour[0] = texel & 0xFF;
    s.colour[1] = (texel >> 8) & 0xFF;
    s.colour[2] = (texel >> 16) & 0xFF;
    s.colour[3] = static_cast<uint16_t>(s.depthWord);
}

// The spot light: dark brown where the light does not reach, an
// orange-yellow highlight where it does.
static void SpotLightColour(VertexSetup& s, const Vec3& p, const Vec3& n, const Maps& maps) {
    Vec3 l = {maps.SpotLightPosition[0] - p.x, maps.SpotLightPosition[1] - p.y, maps.SpotLightPosition[2] - p.z};
    float k = FastRsqrt(Dot3(l, l));
    l = {l.x * k, l.y * k, l.z * k};
    float d = std::max(0.0f, Dot3(n, l));
    float sp = d;
    for (int i = 0; i < 5; ++i) sp *= sp;  // d^32
    const LightSource& light = maps.LightTable[0];
    float c[3];
    for (int i = 0; i < 3; ++i) {
        float v = static_cast<float>(light.diffuse[i]) + static_cast<float>(light.ambient[i]) * d +
                  static_cast<float>(light.highlight[i]) * sp;
        c[i] = std::nearbyint(std::min(255.0f, v));
    }
    s.colour[0] = static_cast<uint16_t>(c[2]);
    s.colour[1] = static_cast<uint16_t>(c[0]);
    s.colour[2] = static_cast<uint16_t>(c[1]);
    s.colour[3] = static_cast<uint16_t>(s.depthWord);
}

static VertexSetup PrepareVertex(const FrameInputs& in, uint32_t index) {
    const VertexValues values = in.mode->values;
    const Vec3& p = in.frame->ScreenVertices[index];
    const Vec3& n = in.frame->RotatedNormals[index];
    VertexSetup s{};
    s.point = PackPoint(SaturateToInt16(p.x), SaturateToInt16(p.y));
    if (values & ValueDepthWord) s.depthWord = static_cast<int16_t>(RoundToInt32(p.z));
    if (values & ValueFloatDepth) s.floatDepth = p.z;
    if (values & ValueNormal) s.normal = {n.x, n.y, n.z, 0.0f};
    if (values & ValueSpotColour) SpotLightColour(s, p, n, *in.maps);
    if (values & ValueLightColour) SetColour(s, MapTexel(in.maps->LightMap, NormalMapIndex(n.x, n.y)));
    if (values & ValueEnvCoord) s.env = NormalMapIndex(n.x, n.y);
    if (values & ValueTexCoord) {
        const TexCoord& tc = in.mesh->TexCoords[index];
        s.tex = {tc.u, tc.v};
    }
    return s;
}

void PrepareVertices(const FrameInputs& in, uint32_t first, uint32_t end, VertexSetup* out) {
    if (!(in.mode->values & ValueLightColour)) {
        for (uint32_t v = first; v < end; ++v) out[v] = PrepareVertex(in, v);
        return;
    }
    // The light map is larger than the caches keep beside the view, and one
    // vertex's texel is far from the next's: asked for a block ahead, the
    // reads overlap instead of waiting one after another.
    constexpr uint32_t Block = 32;
    const uint32_t* map = in.maps->LightMap.data();
    for (uint32_t block = first; block < end; block += Block) {
        const uint32_t blockEnd = std::min(end, block + Block);
        for (uint32_t v = block; v < blockEnd; ++v) {
            const Vec3& n = in.frame->RotatedNormals[v];
            const MapCoord c = NormalMapIndex(n.x, n.y);
            _mm_prefetch(reinterpret_cast<const char*>(map + static_cast<size_t>(c.v) * MapSize + c.u), _MM_HINT_T0);
        }
        for (uint32_t v = block; v < blockEnd; ++v) out[v] = PrepareVertex(in, v);
    }
}

// The flat modes' LightMap texel of the face's mean normal.
static uint32_t FaceColour(const FrameInputs& in, const Face& face) {
    const FrameVertices& frame = *in.frame;
    const Vec3& n0 = frame.RotatedNormals[face.a];
    const Vec3& n1 = frame.RotatedNormals[face.b];
    const Vec3& n2 = frame.RotatedNormals[face.c];
    double sx = static_cast<double>(n0.x) + n1.x + n2.x;
    double sy = static_cast<double>(n0.y) + n1.y + n2.y;
    MapCoord c = {MapAxis(255.0 * sx / 3.0 + 255.0), MapAxis(255.0 * sy / 3.0 + 255.0)};
    return MapTexel(in.maps->LightMap, c) | 0xFF000000u;
}

TriangleSetup PrepareTriangle(const FrameInputs& in, uint32_t faceIndex) {
    const Face& face = in.mesh->FaceArray[faceIndex];
    const uint32_t index[3] = {face.a, face.b, face.c};
    TriangleSetup t{};
    for (int i = 0; i < 3; ++i) t.v[i] = in.vertices ? in.vertices[index[i]] : PrepareVertex(in, index[i]);
    if (in.mode->values & ValueFaceColour) t.faceColour = FaceColour(in, face);
    return t;
}

// Whether a face can reach the band, from its vertices' screen rows (and,
// for the families whose walks keep exactly to its columns, their columns) alone,
// so that a band prepares only its own share of the faces. Every rasterizer
// draws rows top .. bottom - 1 of its vertex rows and no row outside them.
static bool FaceMeetsBand(const FrameInputs& in, uint32_t faceIndex, const ScreenBand& band) {
    const Face& face = in.mesh->FaceArray[faceIndex];
    int16_t x[3], y[3];
    const uint32_t index[3] = {face.a, face.b, face.c};
    for (int i = 0; i < 3; ++i) {
        if (in.vertices) {
            // The same rounding, done once a frame for every vertex.
            x[i] = PointColumn(in.vertices[index[i]].point);
            y[i] = PointRow(in.vertices[index[i]].point);
        } else {
            const Vec3& p = in.frame->ScreenVertices[index[i]];
            x[i] = SaturateToInt16(p.x);
            y[i] = SaturateToInt16(p.y);
        }
    }
    if (std::max({y[0], y[1], y[2]}) < band.ymin || std::min({y[0], y[1], y[2]}) >= band.ymax) return false;
    if (!in.mode->skipsBesideBand) return true;
    return std::max({x[0], x[1], x[2]}) > band.xmin && std::min({x[0], x[1], x[2]}) < band.xmax;
}

static const uint32_t* SingleMap(const ModeRecord& mode, const Maps& maps) {
    return mode.map == MapSource::Environment ? maps.EnvironmentMap.data() : maps.TextureImage.data();
}

const uint32_t* SurfaceTexture(const RasterContext& c) { return c.texture ? c.texture : c.maps->TextureImage.data(); }

// Whether the mode lays a texture through the texture coordinates.
static bool ReadsTexture(const ModeRecord& mode) {
    switch (mode.family) {
        case RasterFamily::Mapped:
        case RasterFamily::TexturedLine: return mode.map == MapSource::Texture;
        case RasterFamily::BumpTexture:
        case RasterFamily::GouraudTexture:
        case RasterFamily::DoubleTexture:
        case RasterFamily::TexturedPhong: return true;
        default: return false;
    }
}

// The model's own material textures, when they are what the mode lays on.
static const ModelLook* LookLaid(const FrameInputs& in) {
    return ReadsTexture(*in.mode) && ShowsModelLook(*in.mesh) ? &in.mesh->look : nullptr;
}

static const uint32_t* MaterialTexture(const ModelLook& look, uint16_t material) {
    return look.materials[material].texels->data();
}

// The families that need no per-face value and so read their corners where
// they lie, a run of faces at a time (the float families through one
// kernel, whose set-up then lasts from face to face).
using TriangleRun = void (*)(const CornerRefs*, size_t, const RasterContext&);
static TriangleRun RunDrawer(RasterFamily family) {
    switch (family) {
        case RasterFamily::Gouraud: return GouraudTriangles;
        case RasterFamily::Phong: return PhongTriangles;
        case RasterFamily::TexturedPhong: return TexturedPhongTriangles;
        case RasterFamily::Glass: return GlassTriangles;
        default: return nullptr;
    }
}

static void DrawTriangles(const FrameInputs& in, const RasterContext& band, const uint32_t* list, uint32_t count) {
    const ModeRecord& mode = *in.mode;
    RasterContext ctx = band;
    const uint32_t* map = SingleMap(mode, *in.maps);
    const ModelLook* look = LookLaid(in);
    const bool useEnv = mode.map == MapSource::Environment;
    const TriangleRun run = RunDrawer(mode.family);
    // A run reads the prepared vertices where they are; without them its
    // faces are prepared here.
    constexpr size_t RunLength = 32;
    TriangleSetup held[RunLength];
    CornerRefs corners[RunLength];
    size_t holding = 0;
    // A band's list picks faces from all over a large mesh: their records
    // are asked for well before they are read.
    constexpr uint32_t FacesAhead = 16;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t f = list ? list[i] : i;
        if (list) {
            const Face& ahead = in.mesh->FaceArray[list[std::min(i + FacesAhead, count - 1)]];
            _mm_prefetch(reinterpret_cast<const char*>(&ahead), _MM_HINT_T0);
        }
        // A binned list holds only faces whose rows reach the band, and the
        // walks themselves pass over those beside its columns.
        if (!list && !FaceMeetsBand(in, f, ctx.band)) continue;
        if (look) {
            // Each material's faces are laid with its own texture; a run
            // holds faces of one.
            const uint32_t* texture = MaterialTexture(*look, look->faceMaterials[f]);
            if (texture != ctx.texture) {
                if (holding) run(corners, holding, ctx);
                holding = 0;
                ctx.texture = texture;
                if (mode.map == MapSource::Texture) map = texture;
            }
        }
        if (run) {
            CornerRefs& r = corners[holding];
            if (in.vertices) {
                const Face& face = in.mesh->FaceArray[f];
                r = {{&in.vertices[face.a], &in.vertices[face.b], &in.vertices[face.c]}};
            } else {
                held[holding] = PrepareTriangle(in, f);
                r = CornersOf(held[holding]);
            }
            if (mode.spotLightScene) std::swap(r.v[0], r.v[2]);
            if (++holding == RunLength) {
                run(corners, holding, ctx);
                holding = 0;
            }
            continue;
        }
        // The prepared corners are read where they lie rather than copied.
        TriangleSetup t;
        CornerRefs r;
        uint32_t colour = 0;
        if (in.vertices) {
            const Face& face = in.mesh->FaceArray[f];
            r = {{&in.vertices[face.a], &in.vertices[face.b], &in.vertices[face.c]}};
            if (mode.values & ValueFaceColour) colour = FaceColour(in, face);
        } else {
            t = PrepareTriangle(in, f);
            r = CornersOf(t);
            colour = t.faceColour;
        }
        if (mode.spotLightScene) std::swap(r.v[0], r.v[2]);
        switch (mode.family) {
            case RasterFamily::Flat: FlatCorners(r, colour, ctx); break;
            case RasterFamily::FlatFloatDepth: FlatCornersFloat(r, colour, ctx); break;
            case RasterFamily::Mapped: MappedCorners(r, ctx, map, useEnv); break;
            case RasterFamily::Bump: BumpCorners(r, ctx); break;
            case RasterFamily::BumpTexture: BumpTextureCorners(r, ctx); break;
            case RasterFamily::GouraudTexture: GouraudTextureCorners(r, ctx); break;
            case RasterFamily::DoubleTexture: DoubleTextureCorners(r, ctx); break;
            default: break;
        }
    }
    if (holding) run(corners, holding, ctx);
}

// A vertex as the end of an edge in the mode's line family.
static LineEnd PrepareLineEnd(const FrameInputs& in, uint32_t index) {
    const Vec3& p = in.frame->ScreenVertices[index];
    const Vec3& n = in.frame->RotatedNormals[index];
    const VertexValues values = in.mode->values;
    uint64_t colour = 0;  // blue, green, red words
    MapCoord coord{0, 0};
    if (values & ValueLightColour) {
        const uint64_t c = MapTexel(in.maps->LightMap, NormalMapIndex(n.x, n.y));
        colour = (c & 0xFF) | (c & 0xFF00) << 8 | (c & 0xFF0000) << 16;
    }
    if (values & ValueEnvCoord) coord = NormalMapIndex(n.x, n.y);
    if (values & ValueTexCoord) coord = {in.mesh->TexCoords[index].u, in.mesh->TexCoords[index].v};
    // Put together in two words: stored field by field, the record is read
    // back whole before the small stores have landed, which stalls.
    auto word = [](int16_t v) { return static_cast<uint64_t>(static_cast<uint16_t>(v)); };
    const uint64_t words[2] = {
        word(SaturateToInt16(p.x)) | word(SaturateToInt16(p.y)) << 16 | word(SaturateToInt16(p.z)) << 32 | colour << 48,
        colour >> 16 | word(coord.u) << 32 | word(coord.v) << 48};
    static_assert(sizeof(LineEnd) == sizeof words && offsetof(LineEnd, coord) == 12);
    LineEnd e;
    std::memcpy(&e, words, sizeof e);
    return e;
}

void PrepareLineEnds(const FrameInputs& in, uint32_t first, uint32_t end, LineEnd* out) {
    for (uint32_t v = first; v < end; ++v) out[v] = PrepareLineEnd(in, v);
}

static void DrawEdges(const FrameInputs& in, const RasterContext& ctx, const uint32_t* list, uint32_t count) {
    const Mesh& mesh = *in.mesh;
    const ModeRecord& mode = *in.mode;
    const uint32_t* map = SingleMap(mode, *in.maps);
    const ModelLook* look = LookLaid(in);
    DrawContext draw{in.image, in.width, 0x0000FF00};
    for (uint32_t i = 0; i < count; ++i) {
        const Edge edge = mesh.EdgeList[list ? list[i] : i];
        const uint32_t ia = EdgeFirst(edge), ib = EdgeSecond(edge);
        const LineEnd a = in.lineEnds ? in.lineEnds[ia] : PrepareLineEnd(in, ia);
        const LineEnd b = in.lineEnds ? in.lineEnds[ib] : PrepareLineEnd(in, ib);
        // An edge takes the material of its first end.
        if (look) map = MaterialTexture(*look, look->vertexMaterials[ia]);
        switch (mode.family) {
            case RasterFamily::ShadedLine: ShadedLine(a, b, ctx); break;
            case RasterFamily::TexturedLine: TexturedLine(a, b, ctx, map); break;
            case RasterFamily::PlainLine:
                // No clipping: an edge with any end outside the view is skipped whole.
                if (a.x >= 0 && a.x < in.width && a.y >= 0 && a.y < in.height && b.x >= 0 && b.x < in.width &&
                    b.y >= 0 && b.y < in.height)
                    DrawLineInRows(draw, a.x, a.y, b.x, b.y, ctx.band.ymin, ctx.band.ymax);
                break;
            default: break;
        }
    }
}

// Where a vertex is drawn in the point mode; NoNode off the view.
static PackedPoint NodePoint(const Vec3& p, int width, int height) {
    const int32_t x = RoundToInt32(p.x), y = RoundToInt32(p.y);
    if (x < 0 || x >= width || y < 0 || y >= height) return NoNode;
    return PackPoint(static_cast<int16_t>(x), static_cast<int16_t>(y));
}

void PrepareNodes(const FrameInputs& in, uint32_t first, uint32_t end, PackedPoint* out) {
    const Vec3* screen = in.frame->ScreenVertices.data();
    for (uint32_t v = first; v < end; ++v) out[v] = NodePoint(screen[v], in.width, in.height);
}

static void DrawNodes(const FrameInputs& in, const ScreenBand& band, const uint32_t* list, uint32_t count) {
    // Locals: the image's stores could otherwise change them as far as the
    // compiler knows.
    uint32_t* image = in.image;
    const int width = in.width, top = band.ymin, bottom = std::min<int>(band.ymax, in.height);
    auto draw = [&](int x, int y) {
        if (y >= top && y < bottom) image[static_cast<size_t>(y) * width + x] = 0x00FFFFFF;
    };
    if (in.nodes) {
        for (uint32_t i = 0; i < count; ++i) {
            const PackedPoint p = in.nodes[list ? list[i] : i];
            if (p != NoNode) draw(PointColumn(p), PointRow(p));
        }
        return;
    }
    const Vec3* screen = in.frame->ScreenVertices.data();
    for (uint32_t i = 0; i < count; ++i) {
        const Vec3& p = screen[list ? list[i] : i];
        const int32_t x = RoundToInt32(p.x), y = RoundToInt32(p.y);
        if (x >= 0 && x < width) draw(x, y);
    }
}

static void Dispatch(const FrameInputs& in, ScreenBand band, const uint32_t* list, uint32_t count,
                     ShadeBuffer* deferred = nullptr) {
    RasterContext ctx{in.image, in.depth, in.width, in.height, band, in.maps, deferred};
    switch (in.mode->primitive) {
        case Primitive::Vertices: DrawNodes(in, band, list, count); break;
        case Primitive::Edges: DrawEdges(in, ctx, list, count); break;
        case Primitive::Triangles: DrawTriangles(in, ctx, list, count); break;
    }
}

uint32_t PrimitiveCount(const Mesh& mesh, Primitive primitive) {
    switch (primitive) {
        case Primitive::Edges: return mesh.EdgeCount;
        case Primitive::Vertices: return mesh.VertexCount;
        case Primitive::Triangles: break;
    }
    return mesh.FaceCount;
}

void DispatchFacesInBand(const FrameInputs& in, ScreenBand band) {
    Dispatch(in, band, nullptr, PrimitiveCount(*in.mesh, in.mode->primitive));
}

void DispatchFaceList(const FrameInputs& in, ScreenBand band, const uint32_t* faces, uint32_t count,
                      ShadeBuffer* deferred) {
    Dispatch(in, band, faces, count, deferred);
}

// The bump-and-texture walk scales every step, the column's too, by 255.
bool ColumnsStepByHalves(const ModeRecord& mode) { return mode.family != RasterFamily::BumpTexture; }

bool DefersLighting(const ModeRecord& mode) {
    return mode.primitive == Primitive::Triangles && mode.family == RasterFamily::Phong;
}

void ResolveBand(const FrameInputs& in, ScreenBand band, ShadeBuffer& deferred) {
    if (!DefersLighting(*in.mode)) return;
    PhongResolve({in.image, in.depth, in.width, in.height, band, in.maps, &deferred});
}

void DispatchFaces(const FrameInputs& in, int worker) {
    DispatchFacesInBand(in, WorkerBand(in.mode->workers, worker, in.width, in.height));
}
