/*
 * Carries one run from parsed options to an exit status. RunProgram owns the AppState and does the
 * cleaning up after Run, which either passes on to a windowless conversion or count, or opens the
 * window, loads the start object and loops. A pass of the loop draws a frame, advances the
 * rotation, presents what changes and then takes input, from the script until it is used up and
 * from the platform after that. The order inside Run matters: the geometry sizes the buffers and
 * the window, and the object is loaded before its derived data is built.
 */
#include "app/app.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "app/export.h"
#include "app/font.h"
#include "app/frame.h"
#include "app/object_open.h"
#include "app/parse.h"
#include "app/procedural.h"
#include "app/script.h"
#include "maps/prepare.h"
#include "maps/random.h"
#include "mesh/derived.h"
#include "raster/fill.h"
#include "pipeline/frame_driver.h"
#include "platform/workers.h"
#include "raster/dispatch.h"

namespace {

const char* const StartupFailed = "Startup failed.";

enum ExitStatus { ExitOk = 0, ExitStartup = 1, ExitUsage = 2 };

// Keeps the low 16 bits of the counter, so 65537 gives seed 1. With --seed the counter is
// deterministic, and this seed repeats with it.
uint16_t SeedFromClock() { return static_cast<uint16_t>(platform::TimeStampCounter()); }

// The cast relies on the button's options standing in the same order as the TexMapping
// enumerators.
TexMapping CurrentMapping(const AppState& app) { return static_cast<TexMapping>(app.panel.option(BtnTexMapping)); }

// Returns the status so that a caller can report the refusal and leave in one statement.
int RefuseObject(const std::string& path, const std::string& reason) {
    SayObjectRefused(path, reason);
    return ExitStartup;
}

// The object file: given on the command line, or chosen in the dialog.
// Returns an exit status, or -1 to go on.
int ChooseObjectFile(AppState& app, const Options& options) {
    std::string path = options.objectFile;
    if (path.empty()) {
        bool noDialog = false;
        auto chosen = platform::ChooseFile(ObjectFileFilters(), noDialog);
        // An empty result has two meanings, told apart by noDialog: there was nothing to ask with,
        // which is a usage error, or the user backed out.
        if (!chosen) {
            if (noDialog) {
                // A launcher without a terminal sees the box.
                platform::ShowMessage("No object file given.");
                return ExitUsage;
            }
            // Run turns this normal end into ExitStartup when a screenshot or an export was asked
            // for, because that file will not be written.
            return ExitOk;  // cancelled
        }
        path = *chosen;
    }
    std::string reason;
    app.scene.importLimits = options.importLimits;
    // Only Ok goes on past the switch; the other two outcomes have told the user by the time they
    // return.
    switch (ReadObjectFile(path, app.scene.object, reason, app.scene.importLimits)) {
        case LoadStatus::Ok: SayLibraryNotes(path, app.scene.object.libraryNotes); break;
        case LoadStatus::Refused: return RefuseObject(path, reason);
        case LoadStatus::OutOfMemory: platform::ShowMessage(StartupFailed); return ExitStartup;
    }
    // Comes after the read so that --up wins over the axis the object has by then, and before
    // LoadStartObject makes the mesh from it.
    if (options.up) app.scene.object.up = *options.up;
    return -1;
}

// The file the run was asked to write, if any.
const std::string& WrittenFile(const Options& options) {
    // The screenshot is named when both were asked for; the result is empty when neither was,
    // which Run uses as its test.
    return options.screenshot.empty() ? options.exportFile : options.screenshot;
}

// Follows the convention of ChooseObjectFile: -1 to go on, otherwise the exit status, with the
// user already told.
int LoadStartObject(AppState& app) {
    std::string reason;
    switch (LoadObject(app.scene.object, app.scene.mesh, &reason)) {
        case LoadStatus::Ok: SayObjectNotes(app.scene.object); return -1;
        case LoadStatus::Refused: return RefuseObject(app.scene.object.objectPath, reason);
        case LoadStatus::OutOfMemory: platform::ShowMessage(StartupFailed); return ExitStartup;
    }
    // Reached only by a status outside the three cases, which counts as a failure.
    return ExitStartup;
}

// The mode name's cells, drawn again only when the mode changes.
struct ModeNameImage {
    // Null until the first drawing, so the first pass always fills the cells.
    const char* name = nullptr;
    uint32_t cells[16 * 8 * ModeNameLength];
};

void PrintModeName(AppState& app, ModeNameImage& image) {
    const char* name = app.ModeNow().name;
    // Compares addresses, not text; the cells are reused as long as the mode hands out the same
    // pointer.
    if (image.name != name) {
        DrawTextCells(name, ModeNameLength, image.cells, 8 * ModeNameLength, 0x00000000, 0x00FFFFFF);
        image.name = name;
    }
    const int scale = app.view.geometry.uiScale;
    platform::PresentScaled(image.cells, 8 * ModeNameLength, 16, 10 * scale, 10 * scale, scale);
}

// Takes its values by copy, so sorting leaves the caller's order alone. The list must not be
// empty. An odd count gives the middle value, 3 for {5, 1, 3}; an even one the mean of the middle
// two, so {4, 1, 3, 2} sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Returns false after giving the reason on standard error. The screenshot at the end of a run
// makes that the exit status; a scripted shot goes on regardless.
bool WriteScreenshot(const std::string& path) {
    int w = 0, h = 0;
    const uint32_t* client = platform::ClientImage(w, h);
    std::string reason;
    if (platform::WritePng(path, client, w, h, &reason)) return true;
    std::fprintf(stderr, "quorvane: cannot write %s: %s\n", Printable(path).c_str(), reason.c_str());
    return false;
}

// The line of --info and of the info event.
void PrintMeshInfo(const Mesh& mesh) {
    std::printf("vertices %u faces %u edges %u\n", mesh.VertexCount, mesh.FaceCount, mesh.EdgeCount);
    // Standard output may be buffered in full when it is a pipe; flushing lets a reader see the
    // counts while the program still runs.
    std::fflush(stdout);
}

// Scripted events first, then real input.
struct MessageSource {
    std::vector<ScriptItem> items;
    size_t next = 0;
    // Passes still to wait for the current Frames item; -1 means that no wait has begun, which
    // keeps a fresh item apart from one counted down to 0.
    long framesLeft = -1;

    bool exhausted() const { return next >= items.size(); }

    // Gives at most one event per call; false means none for this pass. Shots and infos are
    // carried out on the spot and the loop goes on, so several can run in one pass before the next
    // event.
    bool Fetch(const AppState& app, platform::Event& event) {
        while (next < items.size()) {
            ScriptItem& item = items[next];
            if (item.kind == ScriptItem::Frames) {
                // For an item of 2 frames the first call sets 2, counts to 1 and returns false,
                // the second counts to 0 and returns false, and the third clears the counter and
                // moves on to the next item at once. An item of 0 costs no pass.
                if (framesLeft < 0) framesLeft = item.frames;
                if (framesLeft > 0) {
                    --framesLeft;
                    return false;
                }
                framesLeft = -1;
                ++next;
                continue;
            }
            if (item.kind == ScriptItem::Shot) {
                WriteScreenshot(item.path);
                ++next;
                continue;
            }
            if (item.kind == ScriptItem::Info) {
                PrintMeshInfo(app.scene.mesh);
                ++next;
                continue;
            }
            event = item.event;
            ++next;
            return true;
        }
        // Real input is polled only after the last item, so a scripted wait holds it back as well.
        return platform::PollEvent(event);
    }
};

}  // namespace

// Either copies the angles set by dragging or adds the run/stop step to one axis. Both ways keep
// the angles they change within 0 to 255.
void AdvanceRotation(AppState& app) {
    const Panel& p = app.panel;
    if (p.LongPipeEditing() || p.CustomRotary()) {
        // The mask wraps negative angles too: -1 becomes 255.
        app.view.AngleY = app.input.CustomAngles.vertical & 0xFF;
        app.view.AngleX = app.input.CustomAngles.horizontal & 0xFF;
        return;
    }
    // The option's value is itself the step, so 0 stands still. Mesh editing forces 0, which keeps
    // the object still under the pointer.
    int step = p.option(BtnRunStop);
    if (p.MeshEditing()) step = 0;
    switch (p.option(BtnRotary)) {
        // At 255 a step of 1 gives 256 % 256 = 0, and the turn starts over.
        case RotaryY: app.view.AngleY = (app.view.AngleY + step) % 256; break;
        case RotaryX: app.view.AngleX = (app.view.AngleX + step) % 256; break;
        case RotaryZ: app.view.AngleZ = (app.view.AngleZ + step) % 256; break;
        default: break;
    }
}

// --info and a plain --export: the object file alone, without a window.
static int RunWithoutWindow(const Options& options) {
    // A separate state from the one Run was given, which stays as it was made.
    auto app = std::make_unique<AppState>();
    platform::Config config;
    config.headless = true;
    std::string error;
    platform::Init(config, error);
    Options o = options;
    // Tested before ChooseObjectFile, which would otherwise turn to the dialog for an empty path.
    if (o.objectFile.empty()) {
        std::fprintf(stderr, "quorvane: No object file given.\n");
        return ExitUsage;
    }
    int status = ChooseObjectFile(*app, o);
    // A conversion keeps the file's own coordinates.
    if (!options.exportFile.empty()) app->scene.object.up = UpAxis::MinusY;
    // The up axis has to be settled by now, since LoadObject works from the object as it stands.
    if (status < 0) status = LoadStartObject(*app);
    if (status >= 0) return status;
    // A conversion keeps the file's own coordinates.
    if (!options.exportFile.empty()) return ExportMesh(app->scene.mesh, options.exportFile) ? ExitOk : ExitStartup;
    // Only the counts need the rebuild; an export has returned by here with the mesh as loaded.
    RebuildDerived(app->scene.mesh, CurrentMapping(*app));
    PrintMeshInfo(app->scene.mesh);
    return ExitOk;
}

static int Run(AppState& app, const Options& options) {
    // An export with a script has to go through the loop, because the script may build the object.
    // Given both --info and --export, the windowless path exports and returns before it prints any
    // counts.
    if (options.info || (!options.exportFile.empty() && options.eventsFile.empty())) return RunWithoutWindow(options);

    platform::Config config;
    // An export after a script runs it without a window.
    config.headless = options.headless || !options.exportFile.empty();
    config.screenWidth = options.screenWidth;
    config.screenHeight = options.screenHeight;
    config.answers = options.answers;
    config.seeded = options.seeded;
    config.seed = options.seed;

    MessageSource messages;
    // The script is read and parsed in full before the platform starts, so a bad one ends the run
    // with ExitUsage and no window.
    if (!options.eventsFile.empty()) {
        std::vector<uint8_t> bytes;
        std::string error;
        std::string reason;
        // The limit is 64 x 2^20 = 67,108,864 bytes. A failure that comes without a reason is
        // reported as lack of memory.
        if (platform::ReadRegularFile(options.eventsFile, 64ull << 20, bytes, reason) !=
            platform::ReadStatus::Ok) {
            std::fprintf(stderr, "quorvane: cannot read %s: %s\n", Printable(options.eventsFile).c_str(),
                         reason.empty() ? "out of memory" : reason.c_str());
            return ExitUsage;
        }
        if (!ParseEventScript(std::string(bytes.begin(), bytes.end()), messages.items, error)) {
            std::fprintf(stderr, "quorvane: %s: %s\n", Printable(options.eventsFile).c_str(), error.c_str());
            return ExitUsage;
        }
    }

    std::string error;
    if (!platform::Init(config, error)) {
        std::fprintf(stderr, "quorvane: %s\n", error.c_str());
        return ExitStartup;
    }

    // Start-up, in the order the rest of the program relies on.
    int sw = 0, sh = 0;
    platform::ScreenSize(sw, sh);
    // A width of 0 means that no size was given, and the platform's own is kept.
    if (options.screenWidth) {
        sw = options.screenWidth;
        sh = options.screenHeight;
    }
    // A factor asked for must fit; the display's own falls back to 1.
    int uiScale = options.uiScale;
    // Zero stands for no factor asked for.
    if (uiScale == 0) {
        uiScale = platform::DefaultUiScale();
        if (sw < MinScreenWidth(uiScale) || sh < MinScreenHeight(uiScale)) uiScale = 1;
    } else if (sw < MinScreenWidth(uiScale) || sh < MinScreenHeight(uiScale)) {
        std::fprintf(stderr, "quorvane: %s\n", UiScaleTooLarge(uiScale, sw, sh).c_str());
        return ExitUsage;
    }
    // Has to precede the texture area, the buffers, the window and the start scale, which are all
    // taken from it.
    app.view.geometry = ComputeViewGeometry(sw, sh, uiScale);
    const ViewGeometry& g = app.view.geometry;
    // Places the far corner 7 pixels in from the view's size: a width of 800 gives 793.
    app.view.TextureArea[2] = static_cast<float>(g.ViewWidth - 7);
    app.view.TextureArea[3] = static_cast<float>(g.ViewHeight - 7);
    // The buffers come first, so no window is opened when they cannot be had. The window is taller
    // than the screen geometry by the name strip.
    if (!ReserveViewBuffers(app.view.buffers, g) ||
        !platform::OpenWindow(WindowCaption, g.ScreenWidth, g.ScreenHeight + NameStripHeight)) {
        platform::ShowMessage(StartupFailed);
        return ExitStartup;
    }
    if (options.mode) app.panel.button(BtnDrawModel).current = static_cast<uint8_t>(*options.mode);
    ResetPipeControlPoints(app.editors.longPipe, app.panel.option(BtnLongPipeSegments));
    app.view.ViewScale = StartViewScale(g);
    NormaliseShadowPlane(app.scene.maps);
    // The profile's sixteen draws come first: the bump map goes on from them.
    RandomiseProfile(app.editors.profileEditor, app.scene.maps.RandomState, SeedFromClock());

    app.strip.shown = !platform::IsHeadless() || options.messages;
    app.scene.askedUp = options.up;
    // A script that exports without a file starts from no object at all;
    // what it builds is what gets written.
    if (!options.objectFile.empty() || options.exportFile.empty() || !options.answers.empty()) {
        // A status below 0 goes on to loading. What remains at 0 or above is final, and a
        // cancelled dialog becomes an error if a file was to be written.
        int status = ChooseObjectFile(app, options);
        if (status < 0) status = LoadStartObject(app);
        if (status == ExitOk && !WrittenFile(options).empty()) {
            std::fprintf(stderr, "quorvane: %s not written: no object file was chosen\n",
                         Printable(WrittenFile(options)).c_str());
            return ExitStartup;
        }
        if (status >= 0) return status;
    }
    NameWindow(app);
    // Also reached without a start object, so the mesh may have no faces here.
    RebuildDerived(app.scene.mesh, CurrentMapping(app));
    PrepareMaps(app.scene.maps, static_cast<BumpSource>(app.panel.option(BtnBumps)));
    DrawPanel(app);
    // Scripted runs stay in step with their script.
    app.importInBackground = !platform::IsHeadless();

    // The frame loop.
    WorkerPool pool(options.fixedWorkers ? MaxWorkers : options.workers);
    app.view.sharing = options.fixedWorkers ? BandSharing::Fixed : BandSharing::Tiled;
    std::vector<double> frameTimes, presentTimes;
    ModeNameImage modeName;
    // The first three passes are drawn but not timed: --bench with --frames 100 runs 103 passes
    // and measures 100.
    const int benchWarmUp = 3;
    long passes = 0;
    double benchStart = 0;
    for (;;) {
        // A negative frame count sets no limit.
        if (options.frames >= 0 && passes >= options.frames + (options.bench ? benchWarmUp : 0)) break;
        double t0 = platform::MonotonicSeconds();
        if (passes == benchWarmUp) benchStart = t0;
        // The panel went up when it was drawn; only the view, the editor
        // and the mode name change every pass.
        const FrameResult frame = DrawPass(app, pool, {true, 0, g.stripHeight});
        // DrawPass presents as well as draws, so its presenting time is taken out here and added
        // to presentTimes below: 12 ms with 2 ms of presenting counts as 10 ms of drawing.
        if (options.bench && passes >= benchWarmUp)
            frameTimes.push_back(platform::MonotonicSeconds() - t0 - frame.presentSeconds);
        // Comes after the drawing, so the first frame shows the start angles.
        AdvanceRotation(app);
        const double t1 = platform::MonotonicSeconds();
        PresentProfileEditor(app);
        PrintModeName(app, modeName);
        // Without a display the strip's clock counts passes at 60 a second, so pass 30 is at 0.5 s
        // however fast the machine is.
        app.strip.now = platform::IsHeadless() ? static_cast<double>(passes) / 60 : platform::MonotonicSeconds();
        // The strip and the button tips are for a window (or --messages).
        if (app.strip.shown) DrawMessageStrip(app);
        if (app.strip.shown || app.help.open) PresentHelp(app);
        platform::Flush();
        if (options.bench && passes >= benchWarmUp)
            presentTimes.push_back(platform::MonotonicSeconds() - t1 + frame.presentSeconds);
        ++passes;
        if (!app.panel.MeshEditing() && !app.panel.FullSpeed() && !options.bench)
            platform::SleepMilliseconds(3);
        // A quit posted by an event takes effect here one pass later, after another frame, unless
        // the frame limit ends the loop first.
        if (app.quitPosted || platform::TerminationRequested()) break;
        platform::Event event;
        // The script is not fetched from while a file is being read; its items wait for the
        // reading to end.
        if (ImportRunning(app)) {
            AdvanceImport(app);
            // Input given while a file is read is not kept for later:
            // only Escape, which ends the reading, and closing count.
            while (platform::PollEvent(event)) {
                if (event.type == platform::EventType::KeyDown && event.key == platform::KeyEscape) CancelImport(app);
                if (event.type == platform::EventType::Destroy) {
                    CancelImport(app);
                    app.quitPosted = true;
                }
            }
        } else if (messages.Fetch(app, event)) {
            WindowProcedure(app, event);
        } else if (platform::IsHeadless() && options.frames < 0 && messages.exhausted()) {
            // Nothing more can arrive without a display: end as if closed.
            break;
        }
    }

    // Both lists grow in the same passes, so this one test covers the two medians.
    if (options.bench && !frameTimes.empty()) {
        std::printf("mode %d: median %.3f ms per frame (%zu frames)\n", static_cast<int>(app.Mode()),
                    Median(frameTimes) * 1000.0, frameTimes.size());
        std::printf("presenting: median %.3f ms per frame (%d workers)\n", Median(presentTimes) * 1000.0,
                    pool.Workers());
        // What a user sees: whole passes, events and presenting included.
        std::printf("passes: %.1f per second\n",
                    static_cast<double>(frameTimes.size()) / (platform::MonotonicSeconds() - benchStart));
    }
    // A failed screenshot ends the run here, before any export.
    if (!options.screenshot.empty() && !WriteScreenshot(options.screenshot)) return ExitStartup;
    if (!options.exportFile.empty()) {
        if (app.scene.mesh.FaceCount == 0) {
            std::fprintf(stderr, "quorvane: %s not written: the script left no object (press F2 for a built one)\n",
                         Printable(options.exportFile).c_str());
            return ExitStartup;
        }
        if (!ExportMesh(app.scene.mesh, options.exportFile)) return ExitStartup;
    }
    return app.quitCode;
}

// The status starts as a failure, so running out of memory inside Run leaves it so. What follows
// the try is reached from every return of Run as well as from that exception.
int RunProgram(const Options& options) {
    platform::CatchTerminationSignals();
    auto app = std::make_unique<AppState>();
    int status = ExitStartup;
    try {
        status = Run(*app, options);
    } catch (const std::bad_alloc&) {
        platform::ShowMessage(StartupFailed);
    }
    // A reading still under way is ended before the mesh is released. The view image is then
    // swapped with an empty vector, which gives its memory back where clear() would keep the
    // capacity.
    CancelImport(*app);
    // The exit path: the view, the mesh, then the window.
    ZeroedVector<uint32_t>().swap(app->view.buffers.ViewImage);
    ReleaseMesh(app->scene.mesh);
    platform::CloseWindow();
    platform::Shutdown();
    return status;
}
