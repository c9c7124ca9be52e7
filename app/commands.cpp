#include "app/app.h"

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
void ZoomIn(AppState& app) { app.ViewScale = app.ViewScale * 1.2f; }
void ZoomOut(AppState& app) { app.ViewScale = app.ViewScale * 0.8f; }

void TexMappingCommand(AppState& app) { ComputeTexCoords(app.mesh, CurrentMapping(app)); }

void RandomLight(AppState& app) {
    RandomiseLights(app.maps, FreshSeed());
    NormaliseLights(app.maps);
    BuildLightMap(app.maps);
    BuildEnvironmentMap(app.maps);
}

// A clean strip for the next mode name, which may be shorter.
void DrawModelCommand(AppState& app) { platform::FillClient(0, 0, app.geometry.ViewWidth, 30, 0); }

void BumpsCommand(AppState& app) { BuildBumpMap(app.maps, CurrentBumpSource(app)); }

void TextureCommand(AppState& app) {
    switch (app.panel.option(BtnTexture)) {
        case 0: FillStripes(app.maps); break;
        case 1: FillXorPattern(app.maps); break;
        default: FillWhite(app.maps); break;
    }
    BuildBumpMap(app.maps, CurrentBumpSource(app));
}

void CurrentObject(AppState& app) {
    switch (app.panel.option(BtnCurrentObject)) {
        case CurObjFile:
            // The kept file was accepted at start-up, so only memory can fail.
            switch (LoadObject(app.object, app.mesh)) {
                case LoadStatus::Ok: RebuildDerived(app.mesh, CurrentMapping(app)); break;
                case LoadStatus::Refused: break;
                case LoadStatus::OutOfMemory:
                    platform::ShowMessage("Startup failed.");
                    app.quitPosted = true;
                    app.quitCode = 1;
                    break;
            }
            break;
        default: break;  // the built-in shapes and swept surfaces are added with their builders
    }
}

void RandomShadow(AppState& app) {
    RandomiseShadow(app.maps, FreshSeed());
    NormaliseShadowPlane(app.maps);
}

void TransparentColourCommand(AppState& app) {
    app.TransparentColour = app.panel.option(BtnSetTextureColour) == 0 ? 0x00FFFFFF : 0;
}

void DisplaceFactor(AppState& app) {
    static constexpr int32_t Divisors[] = {6800, 13000, 30000, 60000};
    app.DisplaceDivisor = Divisors[app.panel.option(BtnDisplacementFactor)];
}

void BezierSurface(AppState& app) {
    if (app.panel.option(BtnBezierSurface) == 0) CurrentObject(app);
    // The teaset's patch sets are added with their builder.
}

void PipeQuality(AppState& app) { app.PipeSamples = 4 * (app.panel.option(BtnLongPipeQuality) + 1); }

// Every command by identifier. A null entry only advances its option, which
// the frame loop, the frame driver or another command reads; the entries
// marked "later" get their routine with the part of the program they call.
constexpr Command CommandTable[PanelButtonCount + 1] = {
    nullptr,                   //  0  nothing pending
    nullptr,                   //  1  rotary: frame loop
    nullptr,                   //  2  mot. blur: frame driver
    ZoomIn,                    //  3  zoom in
    ZoomOut,                   //  4  zoom out
    TexMappingCommand,         //  5  tex. mapp.
    RandomLight,               //  6  ran. light
    DrawModelCommand,          //  7  dr. model
    BumpsCommand,              //  8  bumps
    TextureCommand,            //  9  texture
    nullptr,                   // 10  save obj.: later (object writers)
    nullptr,                   // 11  run / stop: frame loop
    nullptr,                   // 12  cur.segm.: later (swept surfaces)
    nullptr,                   // 13  do displ.: later (displacement)
    nullptr,                   // 14  do triang.: later (subdivision)
    CurrentObject,             // 15  cur object
    RandomShadow,              // 16  rand. shd.
    nullptr,                   // 17  edit mesh.: frame loop and mesh editing
    nullptr,                   // 18  set t.area: window procedure and frame driver
    TransparentColourCommand,  // 19  set t. col
    DisplaceFactor,            // 20  dsp factor
    BezierSurface,             // 21  bezier sr.
    nullptr,                   // 22  set ap tol: bezier sr.
    nullptr,                   // 23  b. derives: frame driver
    nullptr,                   // 24  t&d wh|pos: displacement and subdivision
    nullptr,                   // 25  speed: frame loop
    nullptr,                   // 26  rm unu ver: later (vertex cleanup)
    nullptr,                   // 27  Long pipe: later (long pipe)
    nullptr,                   // 28  Lp segs cn: later (long pipe)
    nullptr,                   // 29  Lp Bez/Bsp: long-pipe view
    PipeQuality,               // 30  Lp quality
};

}  // namespace

void DispatchCommand(AppState& app) {
    uint16_t id = app.input.PendingCommand;
    if (id <= PanelButtonCount && CommandTable[id]) CommandTable[id](app);
    app.input.PendingCommand = 0;
}
