// The shading modes and everything the program knows about each:
// one record per mode that the frame driver, the face dispatch, the band
// split, the command line and the tests read, so that no per-mode fact is
// written anywhere else.
#pragma once

#include <cstdint>
#include <iterator>
#include <span>

enum class RenderMode : uint8_t {
    SpotLight,
    Flat,
    Gouraud,
    Environment,
    Bump,
    Texture,
    GouraudTexture,
    DoubleTexture,
    BumpTexture,
    GouraudLine,
    FlatFloatDepth,
    EnvironmentLine,
    TexturedLine,
    PlainLine,
    Nodes,
    Phong,
    TexturedPhong,
    Glass,
};

constexpr int ModeNameLength = 36;

// Who draws a frame: the frame driver itself over the whole view, two
// workers in horizontal halves, or four in quarters.
enum class WorkerSet : uint8_t { MainThread, Halves, Quarters };

constexpr int WorkerCount(WorkerSet set) { return set == WorkerSet::Quarters ? 4 : set == WorkerSet::Halves ? 2 : 1; }

enum class DepthFormat : uint8_t { Integer, Float };

// Smaller is nearer in both formats; the clear lies behind anything drawn.
constexpr uint32_t IntegerDepthClear = 0x13880000;  // 5000 x 65536
constexpr uint32_t FloatDepthClear = 0x45BB80CD;    // 6000.1f
constexpr uint32_t DepthClear(DepthFormat format) {
    return format == DepthFormat::Float ? FloatDepthClear : IntegerDepthClear;
}

enum class Primitive : uint8_t { Triangles, Edges, Vertices };

// The per-vertex values the dispatch prepares for a mode, besides the
// screen point (and, for lines, the rounded screen x, y, z).
using VertexValues = uint16_t;
enum : VertexValues {
    ValueDepthWord = 1 << 0,    // screen z rounded, low 16 bits
    ValueFloatDepth = 1 << 1,   // screen z unchanged
    ValueLightColour = 1 << 2,  // LightMap texel of the rotated normal
    ValueSpotColour = 1 << 3,   // the spot light's colour
    ValueFaceColour = 1 << 4,   // one LightMap texel for the face
    ValueEnvCoord = 1 << 5,     // MapIndex of the rotated normal
    ValueTexCoord = 1 << 6,     // TexCoords entry
    ValueNormal = 1 << 7,       // rotated normal
    AllVertexValues = (1 << 8) - 1,
};

enum class RasterFamily : uint8_t {
    Flat,
    FlatFloatDepth,
    Gouraud,
    Mapped,
    Bump,
    BumpTexture,
    GouraudTexture,
    DoubleTexture,
    Phong,
    TexturedPhong,
    Glass,
    ShadedLine,
    TexturedLine,
    PlainLine,
    Points,
};

// The map a single-map family reads.
enum class MapSource : uint8_t { None, Environment, Texture };

struct ModeRecord {
    char name[ModeNameLength + 1];  // blank padded to the full field
    WorkerSet workers;
    DepthFormat depth;  // the format DepthBuffer is cleared to
    Primitive primitive;
    VertexValues values;
    RasterFamily family;
    MapSource map;
    // The background texture and the cast shadow of the spot light, the
    // faces handed over last vertex first.
    bool spotLightScene;
    // The family's walk keeps exactly to the band's columns, so faces
    // wholly beside them can be skipped before they are prepared.
    bool skipsBesideBand;
};

inline constexpr ModeRecord ModeTable[] = {
    {"Shadow + spot light                 ", WorkerSet::Halves, DepthFormat::Integer, Primitive::Triangles,
     ValueDepthWord | ValueSpotColour, RasterFamily::Gouraud, MapSource::None, true, false},
    {"Flat Shading                        ", WorkerSet::Halves, DepthFormat::Integer, Primitive::Triangles,
     ValueDepthWord | ValueFaceColour, RasterFamily::Flat, MapSource::None, false, false},
    {"Gouraud Shading                     ", WorkerSet::Halves, DepthFormat::Integer, Primitive::Triangles,
     ValueDepthWord | ValueLightColour, RasterFamily::Gouraud, MapSource::None, false, false},
    {"Spherical Environment Mapping       ", WorkerSet::Halves, DepthFormat::Integer, Primitive::Triangles,
     ValueDepthWord | ValueEnvCoord, RasterFamily::Mapped, MapSource::Environment, false, false},
    {"Bump Mapping                        ", WorkerSet::Halves, DepthFormat::Integer, Primitive::Triangles,
     ValueDepthWord | ValueEnvCoord | ValueTexCoord, RasterFamily::Bump, MapSource::None, false, false},
    {"Texture Maping                      ", WorkerSet::Halves, DepthFormat::Integer, Primitive::Triangles,
     ValueDepthWord | ValueTexCoord, RasterFamily::Mapped, MapSource::Texture, false, false},
    {"Gouraud Shading and Texture Mapping ", WorkerSet::Halves, DepthFormat::Integer, Primitive::Triangles,
     ValueDepthWord | ValueLightColour | ValueTexCoord, RasterFamily::GouraudTexture, MapSource::None, false, false},
    {"Double Texture Mapping              ", WorkerSet::Halves, DepthFormat::Integer, Primitive::Triangles,
     ValueDepthWord | ValueEnvCoord | ValueTexCoord, RasterFamily::DoubleTexture, MapSource::None, false, false},
    {"Bump and Texture Mapping Pararell   ", WorkerSet::Halves, DepthFormat::Integer, Primitive::Triangles,
     ValueDepthWord | ValueEnvCoord | ValueTexCoord, RasterFamily::BumpTexture, MapSource::None, false, false},
    {"Gouraud Shaded Line                 ", WorkerSet::MainThread, DepthFormat::Integer, Primitive::Edges,
     ValueLightColour, RasterFamily::ShadedLine, MapSource::None, false, false},
    {"Flat Shading with Float zBuffer     ", WorkerSet::MainThread, DepthFormat::Float, Primitive::Triangles,
     ValueFloatDepth | ValueFaceColour, RasterFamily::FlatFloatDepth, MapSource::None, false, false},
    {"Textured Line - Env. Mapping        ", WorkerSet::MainThread, DepthFormat::Integer, Primitive::Edges,
     ValueEnvCoord, RasterFamily::TexturedLine, MapSource::Environment, false, false},
    {"Textured Line                       ", WorkerSet::MainThread, DepthFormat::Integer, Primitive::Edges,
     ValueTexCoord, RasterFamily::TexturedLine, MapSource::Texture, false, false},
    {"Simple line without z coord. interp.", WorkerSet::MainThread, DepthFormat::Integer, Primitive::Edges, 0,
     RasterFamily::PlainLine, MapSource::None, false, false},
    {"Nodes of object                     ", WorkerSet::MainThread, DepthFormat::Integer, Primitive::Vertices, 0,
     RasterFamily::Points, MapSource::None, false, false},
    {"Real Phongs Shading                 ", WorkerSet::Quarters, DepthFormat::Float, Primitive::Triangles,
     ValueFloatDepth | ValueNormal, RasterFamily::Phong, MapSource::None, false, true},
    {"Tex. with bilinear filtering + Phong", WorkerSet::Quarters, DepthFormat::Float, Primitive::Triangles,
     ValueFloatDepth | ValueNormal | ValueTexCoord, RasterFamily::TexturedPhong, MapSource::None, false, true},
    // Glass draws without depth; the buffer is cleared all the same.
    {"Glass like rendering                ", WorkerSet::Quarters, DepthFormat::Float, Primitive::Triangles,
     ValueNormal, RasterFamily::Glass, MapSource::None, false, true},
};

constexpr int RenderModeCount = static_cast<int>(std::size(ModeTable));
constexpr RenderMode StartMode = RenderMode::Phong;
static_assert(static_cast<int>(RenderMode::Glass) + 1 == RenderModeCount, "one RenderMode per record");

// The modes as the program's surface offers them: the panel's "dr. model"
// options, the --mode range, the help text and --list-modes all read one of
// these, so that a table handed in (a test's longer copy) reaches them all.
struct ModeSet {
    std::span<const ModeRecord> records;
    RenderMode start;

    int Count() const { return static_cast<int>(records.size()); }
    const ModeRecord& operator[](int mode) const { return records[static_cast<size_t>(mode)]; }
};
inline constexpr ModeSet AllModes{ModeTable, StartMode};

constexpr const ModeRecord& ModeInfo(RenderMode mode) { return ModeTable[static_cast<uint8_t>(mode)]; }

// A "dr. model" option as a mode.
constexpr RenderMode ModeFromOption(uint8_t option) { return static_cast<RenderMode>(option); }

constexpr bool NamesFillTheirFields() {
    for (const ModeRecord& m : ModeTable)
        if (m.name[ModeNameLength - 1] == '\0') return false;
    return true;
}
static_assert(NamesFillTheirFields(), "a mode name must fill its 36 characters");
