#include "app/app.h"
#include "app/procedural.h"
#include "app/object_open.h"
#include "app/shaping.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <cstdio>
#include <iterator>
#include <span>

#include "formats/asc.h"
#include "formats/threeds.h"
#include "maps/bump.h"
#include "maps/lights.h"
#include "maps/random.h"
#include "maps/texture.h"
#include "mesh/derived.h"

namespace {

using Command = void (*)(AppState&);

TexMapping CurrentMapping(const AppState& app) { return static_cast<TexMapping>(app.panel.option(BtnTexMapping)); }
BumpSource CurrentBumpSource(const AppState& app) { return static_cast<BumpSource>(app.panel.option(BtnBumps)); }
uint16_t FreshSeed() { return static_cast<uint16_t>(platform::TimeStampCounter()); }

// Both factors are floats, so every press rounds the scale to a float: in
// then out is not the identity.
void ZoomIn(AppState& app) { app.view.ViewScale = app.view.ViewScale * 1.2f; }
void ZoomOut(AppState& app) { app.view.ViewScale = app.view.ViewScale * 0.8f; }

void TexMappingCommand(AppState& app) {
    ShowProgramTexture(app);
    ComputeTexCoords(app.scene.mesh, CurrentMapping(app));
}

void RandomLight(AppState& app) {
    RandomiseLights(app.scene.maps, FreshSeed());
    NormaliseLights(app.scene.maps);
    BuildLightMap(app.scene.maps);
    BuildEnvironmentMap(app.scene.maps);
}

// A clean strip for the next mode name, which may be shorter.
void DrawModelCommand(AppState& app) {
    platform::FillClient(0, 0, app.view.geometry.ViewWidth, app.view.geometry.stripHeight, 0);
    app.strip.stale = true;
}

void BumpsCommand(AppState& app) { BuildBumpMap(app.scene.maps, CurrentBumpSource(app)); }

void TextureCommand(AppState& app) {
    ShowProgramTexture(app);
    switch (app.panel.option(BtnTexture)) {
        case 0: FillStripes(app.scene.maps); break;
        case 1: FillXorPattern(app.scene.maps); break;
        default: FillWhite(app.scene.maps); break;
    }
    app.input.unscrolledTexture.clear();
    BuildBumpMap(app.scene.maps, CurrentBumpSource(app));
}

// Both files are tried, the text first; each failure is told and leaves
// whatever stood under that name.
void SaveObject(AppState& app) {
    const Mesh& mesh = app.scene.mesh;
    const FrameVertices& frame = app.view.frame;
    // The object as last shown; one that no frame has shown has no positions.
    const bool shown = frame.capacity >= mesh.VertexCount;
    const std::span<const Vec3> positions(frame.ScreenVertices.data(), shown ? mesh.VertexCount : 0);
    const std::span<const Face> faces(mesh.FaceArray.data(), mesh.FaceCount);
    // Why, on standard error, then the message.
    auto refuse = [](const char* file, const std::string& reason) {
        std::fprintf(stderr, "quorvane: %s: %s\n", file, reason.c_str());
        platform::ShowMessage((std::string("Could not save ") + file + ".").c_str());
    };
    const std::string unshown = "no frame has shown the object yet";
    std::string reason = unshown;
    std::string written;
    if (shown && WriteAsc("object.asc", positions, faces, &reason))
        written = "object.asc";
    else
        refuse("object.asc", reason);
    reason = unshown;
    if (shown && Write3ds("object.3ds", positions, faces, &reason))
        written += written.empty() ? "object.3ds" : " and object.3ds";
    else
        refuse("object.3ds", reason);
    if (!written.empty()) Say(app, "wrote " + written);
}

void RandomShadow(AppState& app) {
    RandomiseShadow(app.scene.maps, FreshSeed());
    NormaliseShadowPlane(app.scene.maps);
}

void TransparentColourCommand(AppState& app) {
    app.editors.displacement.TransparentColour = app.panel.TransparentIsWhite() ? 0x00FFFFFF : 0;
}

void DisplaceFactor(AppState& app) {
    static constexpr int32_t Divisors[] = {6800, 13000, 30000, 60000};
    app.editors.displacement.DisplaceDivisor = Divisors[app.panel.option(BtnDisplacementFactor)];
}


struct CommandEntry {
    ButtonId id;
    Command run;
};

// The commands by button, grouped by what they change; order does not
// matter. A button without an entry only advances its option, which the
// frame loop, the frame driver or another command reads (rotary, mot. blur,
// run / stop, edit mesh., set t.area, set ap tol, b. derives, t&d wh|pos,
// speed, Lp Bez/Bsp).
constexpr CommandEntry Commands[] = {
    // The view.
    {BtnZoomIn, ZoomIn},
    {BtnZoomOut, ZoomOut},
    {BtnDrawModel, DrawModelCommand},

    // Lights, maps and the texture.
    {BtnRandomLight, RandomLight},
    {BtnRandomShadow, RandomShadow},
    {BtnBumps, BumpsCommand},
    {BtnTexture, TextureCommand},
    {BtnTexMapping, TexMappingCommand},

    // The object: loaded or built.
    {BtnCurrentObject, CurrentObject},
    {BtnBezierSurface, BezierSurface},
    {BtnCurrentSegment, CurrentSegment},
    {BtnRemoveUnusedVertices, RemoveUnusedCommand},

    // Object files.
    {BtnSaveObject, SaveObject},

    // Shaping the mesh.
    {BtnSetTextureColour, TransparentColourCommand},
    {BtnDisplacementFactor, DisplaceFactor},
    {BtnDoDisplacement, DisplaceCommand},
    {BtnDoTriangulation, SubdivideCommand},
    {BtnLongPipe, LongPipeCommand},
    {BtnLongPipeSegments, PipeSegmentsCommand},
    {BtnLongPipeQuality, PipeQualityCommand},
};

constexpr bool EachButtonOnce() {
    for (size_t i = 0; i < std::size(Commands); ++i) {
        if (Commands[i].id < 1 || Commands[i].id > PanelButtonCount) return false;
        for (size_t j = 0; j < i; ++j)
            if (Commands[j].id == Commands[i].id) return false;
    }
    return true;
}
static_assert(EachButtonOnce(), "every command needs a button of its own");

constexpr std::array<Command, PanelButtonCount + 1> CommandsById = [] {
    std::array<Command, PanelButtonCount + 1> byId{};
    for (const CommandEntry& e : Commands) byId[e.id] = e.run;
    return byId;
}();

// The commands that change the object: each is one step of the history.
constexpr ButtonId ObjectCommands[] = {BtnCurrentObject, BtnBezierSurface,  BtnCurrentSegment,
                                       BtnRemoveUnusedVertices, BtnDoDisplacement, BtnDoTriangulation,
                                       BtnLongPipe};

std::string Trimmed(const char* text, size_t size) {
    const std::string s(text, strnlen(text, size));
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

}  // namespace

std::string StepName(const PanelButton& b) {
    std::string name = Trimmed(b.label, sizeof b.label);
    if (b.optionLabels) name += ' ' + Trimmed(b.optionLabels[b.current], 4);
    return name;
}

bool ChangesObject(uint16_t id) {
    return std::find(std::begin(ObjectCommands), std::end(ObjectCommands), id) != std::end(ObjectCommands);
}

void DispatchCommand(AppState& app) {
    uint16_t id = app.input.PendingCommand;
    if (id <= PanelButtonCount && CommandsById[id]) CommandsById[id](app);
    app.input.PendingCommand = 0;
    // The step began where the button was pressed, before its option moved.
    if (ChangesObject(id)) EndStep(app);
}
