/*
 * Turns a path into the shown object and changes how that object looks or stands. OpenTurnedTo
 * reads and builds file and mesh aside; with background imports on and an extension the library
 * claims, BeginImport may instead park the request in app.importing, and repeated AdvanceImport
 * calls poll it until ShowImported can finish. Both ways meet in ShowOpened, which swaps the
 * results in. Changes to the shown object sit between BeginStep and EndStep, so that undo can take
 * them back.
 */
#include "app/object_open.h"

#include <cstdio>
#include <sstream>
#include <utility>

#include "app/app.h"
#include "app/parse.h"
#include "formats/exchange.h"
#include "formats/library.h"
#include "formats/object.h"
#include "formats/threeds.h"
#include "mesh/derived.h"

const char* const NoDialog = "no file dialog to ask with (zenity or kdialog)";

namespace {

// Our own two, then every extension the library reads, as "*.3ds *.asc ...".
std::string ModelPatterns() {
    std::string patterns = "*.3ds *.asc";
    std::istringstream words(LibraryFormatsNote());
    for (std::string w; words >> w;) {
        // The note is running text, so words that are not extensions have to be passed over:
        // ".obj" becomes " *.obj", while a lone "." or a word holding a comma or a capital is
        // skipped.
        const bool extension = w.size() > 1 && w[0] == '.' &&
                               w.find_first_not_of(".abcdefghijklmnopqrstuvwxyz0123456789") == std::string::npos;
        if (extension) patterns += " *" + w;
    }
    return patterns;
}

}  // namespace

const std::vector<platform::FileFilter>& ObjectFileFilters() {
    // Built once, at the first call, and in this order: the description quotes the patterns, and
    // the filter list uses both strings.
    static const std::string patterns = ModelPatterns();
    static const std::string described = "every model file (" + patterns + ")";
    static const std::vector<platform::FileFilter> filters = {
        {described.c_str(), patterns.c_str()},
        {"3ds objects (*.3ds)", "*.3ds"},
        {"asc objects (*.asc)", "*.asc"},
        {"All files (*.*)", "*.*"},
    };
    return filters;
}

void NameWindow(const AppState& app) {
    const std::string& path = app.scene.object.objectPath;
    // For "/models/cup.3ds" the title ends in "cup.3ds"; a path without a slash is shown whole,
    // and without a path the caption stands alone.
    const size_t slash = path.rfind('/');
    platform::SetWindowTitle(path.empty() ? WindowCaption
                                          : std::string(WindowCaption) + " - " +
                                                Printable(slash == std::string::npos ? path : path.substr(slash + 1)));
}

std::string RefusalLine(const std::string& path, const std::string& reason) { return Printable(path) + ": " + reason; }

void SayObjectRefused(const std::string& path, const std::string& reason) {
    const std::string why = RefusalLine(path, reason);
    std::fprintf(stderr, "quorvane: %s\n", why.c_str());
    platform::ShowMessage("Not an 3d object file or read error.", why);
}

void SayObjectNotes(const ObjectFile& file) {
    if (file.ObjectFileKind != ObjectKind::ThreeDS) return;
    const size_t after = BytesAfterMainChunk(file.ObjectFileBuffer.data(), file.ObjectFileBuffer.size());
    if (after == 0) return;
    std::fprintf(stderr, "quorvane: %s: ignored %zu byte%s after the main chunk\n", Printable(file.objectPath).c_str(),
                 after, after == 1 ? "" : "s");
}

void SayLibraryNotes(const std::string& path, const std::vector<std::string>& notes) {
    for (const std::string& note : notes) std::fprintf(stderr, "quorvane: %s: %s\n", Printable(path).c_str(), note.c_str());
}

namespace {

const char* const OwnLookShown = "shown with its own texture (M: the program's)";
const char* const ProgramTextureShown = "shown with the program's texture (M: the model's own)";
const char* const ProgramTextureStep = "program's texture";

// The new object file and its mesh take the place of the shown ones; a file
// newly opened (not read again) starts with the start view.
void ShowOpened(AppState& app, ObjectFile& file, Mesh& mesh, const std::string& said, const std::string& step,
                bool freshView) {
    // Done while the new mesh is still aside, so the shown object stays untouched until the swaps
    // below.
    RebuildDerived(mesh, static_cast<TexMapping>(app.panel.option(BtnTexMapping)));
    // The step must begin before the first swap, since it keeps the object as it is at this
    // moment. After the swap `file` holds the replaced object file, which is what KeepReplacedFile
    // needs. The panel and swept changes come before EndStep so that they belong to the same step.
    BeginStep(app, step);
    std::swap(app.scene.object, file);
    KeepReplacedFile(app, std::move(file));
    std::swap(app.scene.mesh, mesh);
    // The panel tells what is shown: the file's object, no patch set.
    app.panel.button(BtnCurrentObject).current = CurObjFile;
    app.panel.button(BtnBezierSurface).current = 0;
    app.editors.swept.shown = false;
    EndStep(app);
    DrawPanel(app);
    if (freshView) ResetView(app, false);
    NameWindow(app);
    Say(app, said + " " + Printable(app.scene.object.objectPath) + " (" + std::to_string(app.scene.mesh.VertexCount) +
                 " vertices, " + std::to_string(app.scene.mesh.FaceCount) + " faces)" +
                 (ShowsModelLook(app.scene.mesh) ? ", " + std::string(OwnLookShown) : std::string()));
}

void Refuse(AppState& app, const std::string& path, const std::string& reason) {
    // The strip alone is used here because SayObjectRefused prints the same line on standard
    // error; Say would print it twice.
    ShowInStrip(app, RefusalLine(path, reason));
    SayObjectRefused(path, reason);
}

// The common end of a file our own readers took and of a finished library import. The import
// handle in `done` is not used here: it is null in the first case and already freed in the second.
bool ShowImported(AppState& app, ImportInFlight done, TriangleSet set, std::vector<std::string> notes) {
    ObjectFile file;
    Mesh mesh;
    std::string reason;
    KeepObjectFile(done.path, std::move(done.bytes), done.size, std::move(set), std::move(notes), file);
    // Set before LoadObject builds the mesh: NextUpAxis later turns the vertices back from
    // file.up, so the field and the mesh have to agree.
    if (done.up) file.up = *done.up;
    if (LoadObject(file, mesh, &reason) != LoadStatus::Ok) {
        Refuse(app, done.path, reason.empty() ? "out of memory" : reason);
        return false;
    }
    SayLibraryNotes(done.path, file.libraryNotes);
    ShowOpened(app, file, mesh, done.said, done.step, done.freshView);
    return true;
}

bool BeginImport(AppState& app, const std::string& path, const char* said, const char* step,
                 std::optional<UpAxis> up, bool freshView) {
    // One at a time: a drop meanwhile is input that is not kept.
    if (app.importing.import) return false;
    std::vector<uint8_t> bytes;
    uint64_t size = 0;
    std::string reason;
    if (ReadObjectBytes(path, bytes, size, reason) != LoadStatus::Ok) {
        Refuse(app, path, reason);
        return false;
    }
    // A file our own readers take is there at once; only the library's run aside.
    TriangleSet set;
    switch (ReadOwnMesh(path, bytes, set, reason)) {
        case OwnReading::Read:
            return ShowImported(app, {nullptr, path, std::move(bytes), size, said, step, up, freshView}, std::move(set), {});
        case OwnReading::Refused: Refuse(app, path, reason); return false;
        case OwnReading::LeftToLibrary: break;
    }
    // A null result means that the import did not start, and the reason then goes to the user as
    // for any other refusal.
    LibraryImport* import = StartLibraryImport(path, app.scene.importLimits, reason);
    if (!import) {
        Refuse(app, path, reason);
        return false;
    }
    // The file's bytes wait here with the request, because ShowImported needs them for the object
    // file once the triangles arrive.
    app.importing = {import, path, std::move(bytes), size, said, step, up, freshView};
    // True says that the reading has begun, not that the object is shown; a refusal can still come
    // through AdvanceImport.
    return true;
}

}  // namespace

void AdvanceImport(AppState& app) {
    if (!app.importing.import) return;
    TriangleSet set;
    std::vector<std::string> notes;
    std::string reason;
    const ImportProgress progress = PollLibraryImport(app.importing.import, 0, set, notes, reason);
    if (progress == ImportProgress::Running) {
        const double seconds = LibraryImportSeconds(app.importing.import);
        if (seconds < 0.5) return;
        const std::string& path = app.importing.path;
        const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
        // The cast drops the fraction, so 2.9 seconds reads as "2 s" and the first half second of
        // display as "0 s".
        ShowInStrip(app, "reading " + Printable(name) + " " + std::to_string(static_cast<int>(seconds)) + " s");
        return;
    }
    // Moving the request copies its raw import pointer, so app.importing would still point at the
    // freed import without the reset below. The slot is emptied before the outcome is handled, on
    // refusal as on success, and the next file can then be opened.
    ImportInFlight done = std::move(app.importing);
    FreeLibraryImport(done.import);
    app.importing = {};
    if (progress == ImportProgress::Refused) {
        Refuse(app, done.path, reason);
        return;
    }
    ShowImported(app, std::move(done), std::move(set), std::move(notes));
}

void CancelImport(AppState& app) {
    if (!app.importing.import) return;
    FreeLibraryImport(app.importing.import);
    // The path is read from the request, so the message has to come before the reset.
    Say(app, RefusalLine(app.importing.path, "reading cancelled"));
    app.importing = {};
}

namespace {

bool OpenTurnedTo(AppState& app, const std::string& path, const char* said, const char* step,
                  std::optional<UpAxis> up, bool freshView) {
    // Leaving here with true may mean only that a background reading started. Without background
    // imports, or for an extension the library does not claim, the file is read and shown before
    // this returns.
    if (app.importInBackground && LibraryClaims(LowerExtension(path)))
        return BeginImport(app, path, said, step, up, freshView);
    // Read and built aside, so that a refusal touches nothing.
    ObjectFile file;
    Mesh mesh;
    std::string reason;
    const bool read = ReadObjectFile(path, file, reason, app.scene.importLimits) == LoadStatus::Ok;
    if (read && up) file.up = *up;
    // `reason` can still be empty after a failed load, which is reported as lack of memory.
    if (!read || LoadObject(file, mesh, &reason) != LoadStatus::Ok) {
        if (reason.empty()) reason = "out of memory";
        Refuse(app, path, reason);
        return false;
    }
    SayObjectNotes(file);
    SayLibraryNotes(path, file.libraryNotes);
    ShowOpened(app, file, mesh, said, step, freshView);
    return true;
}

}  // namespace

bool OpenObject(AppState& app, const std::string& path, const char* said, const char* step) {
    return OpenTurnedTo(app, path, said, step, app.scene.askedUp, true);
}

void ChooseAndOpenObject(AppState& app) {
    bool noDialog = false;
    auto chosen = platform::ChooseFile(ObjectFileFilters(), noDialog);
    if (!chosen) {
        if (noDialog) Say(app, NoDialog);
        return;
    }
    OpenObject(app, *chosen);
}

void ReloadObject(AppState& app) {
    const std::string path = app.scene.object.objectPath;
    if (path.empty()) return;
    // Passing the file's present axis keeps a turn made with NextUpAxis, where OpenObject starts
    // again from askedUp. The view stays as it is, too.
    OpenTurnedTo(app, path, "read again:", "reload", app.scene.object.up, false);
}

void SwitchModelLook(AppState& app) {
    Mesh& mesh = app.scene.mesh;
    if (!HasModelLook(mesh)) return;
    // The step is named after the look about to appear, so `shown` is read before it is flipped:
    // true here means that the program's texture comes next.
    BeginStep(app, mesh.look.shown ? ProgramTextureStep : "own texture");
    mesh.look.shown = !mesh.look.shown;
    // Has to follow the flip, because the coordinates depend on which look is shown.
    ComputeTexCoords(mesh, static_cast<TexMapping>(app.panel.option(BtnTexMapping)));
    EndStep(app);
    Say(app, mesh.look.shown ? OwnLookShown : ProgramTextureShown);
}

void ShowProgramTexture(AppState& app) {
    Mesh& mesh = app.scene.mesh;
    // With the program's texture already shown this returns before BeginStep, so repeated calls
    // add no steps to the history.
    if (!ShowsModelLook(mesh)) return;
    // Undone as M is: the look comes back.
    BeginStep(app, ProgramTextureStep);
    mesh.look.shown = false;
    ComputeTexCoords(mesh, static_cast<TexMapping>(app.panel.option(BtnTexMapping)));
    EndStep(app);
    ShowInStrip(app, ProgramTextureShown);
}

void NextUpAxis(AppState& app) {
    ObjectFile& file = app.scene.object;
    // The remainder takes the last axis back to the first.
    const UpAxis next = static_cast<UpAxis>((static_cast<int>(file.up) + 1) % UpAxisCount);
    const bool fileShown = app.panel.option(BtnCurrentObject) == CurObjFile &&
                           app.panel.option(BtnBezierSurface) == 0 && !file.objectPath.empty();
    if (fileShown) {
        // Turned back and on again in place, so that what D, T or a drag
        // did to it is kept.
        BeginStep(app, "up axis");
        Mesh& mesh = app.scene.mesh;
        // The first call undoes the turn for the old axis and the second applies the new one.
        // file.up must keep the old value until both are done, or the vertices would be turned
        // back from the wrong axis.
        TurnToUp(mesh.VertexArray.data(), mesh.VertexCount, file.up, true);
        TurnToUp(mesh.VertexArray.data(), mesh.VertexCount, next);
        // The vertices have moved, so the data derived from them is computed again before the step
        // ends.
        RebuildDerived(mesh, static_cast<TexMapping>(app.panel.option(BtnTexMapping)));
        file.up = next;
        EndStep(app);
    }
    // Also reached when the file's object is not on show: then no vertices move and no step is
    // made, but a later ReloadObject reads the file with this axis.
    file.up = next;
    Say(app, std::string("the object file's ") + UpAxisName(next) + " axis up");
}
