#include "app/object_open.h"

#include <cstdio>
#include <utility>

#include "app/app.h"
#include "app/font.h"
#include "app/parse.h"
#include "formats/exchange.h"
#include "formats/object.h"
#include "mesh/derived.h"

const std::vector<platform::FileFilter>& ObjectFileFilters() {
    static const std::vector<platform::FileFilter> filters = {
        {"3ds objects (*.3ds)", "*.3ds"},
        {"asc objects (*.asc)", "*.asc"},
        {"mesh files (*.obj *.stl *.ply *.gltf *.glb *.fbx *.dae *.off)",
         "*.obj *.stl *.ply *.gltf *.glb *.fbx *.dae *.off"},
        {"All files (*.*)", "*.*"},
    };
    return filters;
}

void SayObjectRefused(const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "quorvane: %s: %s\n", Printable(path).c_str(), reason.c_str());
    platform::ShowMessage("Not an 3d object file or read error.");
}

void SayLibraryNotes(const std::string& path, const std::vector<std::string>& notes) {
    for (const std::string& note : notes) std::fprintf(stderr, "quorvane: %s: %s\n", Printable(path).c_str(), note.c_str());
}

namespace {

// The new object file and its mesh take the place of the shown ones.
void ShowOpened(AppState& app, ObjectFile& file, Mesh& mesh) {
    RebuildDerived(mesh, static_cast<TexMapping>(app.panel.option(BtnTexMapping)));
    std::swap(app.scene.object, file);
    std::swap(app.scene.mesh, mesh);
    // The panel tells what is shown: the file's object, no patch set.
    app.panel.button(BtnCurrentObject).current = CurObjFile;
    app.panel.button(BtnBezierSurface).current = 0;
    DrawPanel(app);
}

// Beside the mode name, where the message strip goes.
constexpr int ProgressX = 10 + 8 * ModeNameLength + 8, ProgressCells = 48;

void DrawProgress(const std::string& text) {
    uint32_t image[16 * 8 * ProgressCells];
    DrawTextCells(text.c_str(), ProgressCells, image, 8 * ProgressCells, 0x00000000, 0x00FFFFFF);
    platform::Present(image, 8 * ProgressCells, 16, ProgressX, 10);
}

void EndImport(AppState& app) {
    FreeLibraryImport(app.importing.import);
    if (app.importing.progressShown) platform::FillClient(ProgressX, 10, ProgressX + 8 * ProgressCells, 26, 0);
    app.importing = {};
}

bool BeginImport(AppState& app, const std::string& path) {
    // One at a time: a drop meanwhile is input that is not kept.
    if (app.importing.import) return false;
    std::vector<uint8_t> bytes;
    std::string reason;
    if (ReadObjectBytes(path, bytes, reason) != LoadStatus::Ok) {
        SayObjectRefused(path, reason);
        return false;
    }
    LibraryImport* import = StartLibraryImport(path, app.scene.importLimits, reason);
    if (!import) {
        SayObjectRefused(path, reason);
        return false;
    }
    app.importing = {import, path, std::move(bytes), false};
    return true;
}

}  // namespace

bool ImportRunning(const AppState& app) { return app.importing.import != nullptr; }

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
        DrawProgress("reading " + Printable(name) + " " + std::to_string(static_cast<int>(seconds)) + " s");
        app.importing.progressShown = true;
        return;
    }
    const std::string path = app.importing.path;
    std::vector<uint8_t> bytes = std::move(app.importing.bytes);
    EndImport(app);
    ObjectFile file;
    Mesh mesh;
    if (progress == ImportProgress::Refused) {
        SayObjectRefused(path, reason);
        return;
    }
    KeepObjectFile(path, std::move(bytes), std::move(set), std::move(notes), file);
    if (LoadObject(file, mesh, &reason) != LoadStatus::Ok) {
        SayObjectRefused(path, reason.empty() ? "out of memory" : reason);
        return;
    }
    SayLibraryNotes(path, file.LibraryNotes);
    ShowOpened(app, file, mesh);
}

void CancelImport(AppState& app) {
    if (!app.importing.import) return;
    std::fprintf(stderr, "quorvane: %s: reading cancelled\n", Printable(app.importing.path).c_str());
    EndImport(app);
}

bool OpenObject(AppState& app, const std::string& path) {
    if (app.importInBackground && LibraryClaims(LowerExtension(path))) return BeginImport(app, path);
    // Read and built aside, so that a refusal touches nothing.
    ObjectFile file;
    Mesh mesh;
    std::string reason;
    if (ReadObjectFile(path, file, reason, app.scene.importLimits) != LoadStatus::Ok ||
        LoadObject(file, mesh, &reason) != LoadStatus::Ok) {
        SayObjectRefused(path, reason.empty() ? "out of memory" : reason);
        return false;
    }
    SayLibraryNotes(path, file.LibraryNotes);
    ShowOpened(app, file, mesh);
    return true;
}

void ChooseAndOpenObject(AppState& app) {
    bool noDialog = false;
    auto chosen = platform::ChooseFile(ObjectFileFilters(), noDialog);
    if (!chosen) {
        if (noDialog) std::fprintf(stderr, "quorvane: no file dialog to ask with (zenity or kdialog)\n");
        return;
    }
    OpenObject(app, *chosen);
}

void ReloadObject(AppState& app) {
    const std::string path = app.scene.object.ObjectPath;
    if (path.empty()) return;
    OpenObject(app, path);
}
