#include "app/object_open.h"

#include <cstdio>
#include <utility>

#include "app/app.h"
#include "app/parse.h"
#include "formats/object.h"
#include "mesh/derived.h"

const char* const NoDialog = "no file dialog to ask with (zenity or kdialog)";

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

std::string RefusalLine(const std::string& path, const std::string& reason) { return Printable(path) + ": " + reason; }

void SayObjectRefused(const std::string& path, const std::string& reason) {
    const std::string why = RefusalLine(path, reason);
    std::fprintf(stderr, "quorvane: %s\n", why.c_str());
    platform::ShowMessage("Not an 3d object file or read error.", why);
}

void SayLibraryNotes(const std::string& path, const std::vector<std::string>& notes) {
    for (const std::string& note : notes) std::fprintf(stderr, "quorvane: %s: %s\n", Printable(path).c_str(), note.c_str());
}

namespace {

const char* const OwnLookShown = "shown with its own texture (M: the program's)";

bool OpenTurnedTo(AppState& app, const std::string& path, std::optional<UpAxis> up, const char* said) {
    // Read and built aside, so that a refusal touches nothing.
    ObjectFile file;
    Mesh mesh;
    std::string reason;
    const bool read = ReadObjectFile(path, file, reason, app.scene.importLimits) == LoadStatus::Ok;
    if (read && up) file.Up = *up;
    if (!read || LoadObject(file, mesh, &reason) != LoadStatus::Ok) {
        if (reason.empty()) reason = "out of memory";
        ShowInStrip(app, RefusalLine(path, reason));
        SayObjectRefused(path, reason);
        return false;
    }
    SayLibraryNotes(path, file.LibraryNotes);
    RebuildDerived(mesh, static_cast<TexMapping>(app.panel.option(BtnTexMapping)));
    std::swap(app.scene.object, file);
    std::swap(app.scene.mesh, mesh);
    // The panel tells what is shown: the file's object, no patch set.
    app.panel.button(BtnCurrentObject).current = CurObjFile;
    app.panel.button(BtnBezierSurface).current = 0;
    DrawPanel(app);
    Say(app, std::string(said) + " " + Printable(path) + " (" + std::to_string(app.scene.mesh.VertexCount) +
                 " vertices, " + std::to_string(app.scene.mesh.FaceCount) + " faces)" +
                 (ShowsModelLook(app.scene.mesh) ? ", " + std::string(OwnLookShown) : std::string()));
    return true;
}

}  // namespace

bool OpenObject(AppState& app, const std::string& path, const char* said) {
    return OpenTurnedTo(app, path, app.scene.askedUp, said);
}

bool ChooseAndOpenObject(AppState& app) {
    bool noDialog = false;
    auto chosen = platform::ChooseFile(ObjectFileFilters(), noDialog);
    if (!chosen) {
        if (noDialog) Say(app, NoDialog);
        return false;
    }
    return OpenObject(app, *chosen);
}

void ReloadObject(AppState& app) {
    const std::string path = app.scene.object.ObjectPath;
    if (path.empty()) return;
    OpenTurnedTo(app, path, app.scene.object.Up, "read again:");
}

void SwitchModelLook(AppState& app) {
    Mesh& mesh = app.scene.mesh;
    if (!HasModelLook(mesh)) return;
    mesh.Look.Shown = !mesh.Look.Shown;
    ComputeTexCoords(mesh, static_cast<TexMapping>(app.panel.option(BtnTexMapping)));
    Say(app, mesh.Look.Shown ? OwnLookShown : "shown with the program's texture (M: the model's own)");
}

void ShowProgramTexture(AppState& app) {
    Mesh& mesh = app.scene.mesh;
    if (!ShowsModelLook(mesh)) return;
    mesh.Look.Shown = false;
    ComputeTexCoords(mesh, static_cast<TexMapping>(app.panel.option(BtnTexMapping)));
    ShowInStrip(app, "shown with the program's texture (M: the model's own)");
}

void NextUpAxis(AppState& app) {
    ObjectFile& file = app.scene.object;
    const UpAxis next = static_cast<UpAxis>((static_cast<int>(file.Up) + 1) % UpAxisCount);
    const bool fileShown = app.panel.option(BtnCurrentObject) == CurObjFile &&
                           app.panel.option(BtnBezierSurface) == 0 && !file.ObjectPath.empty();
    if (fileShown) {
        // Turned back and on again in place, so that what D, T or a drag
        // did to it is kept.
        Mesh& mesh = app.scene.mesh;
        TurnToUp(mesh.VertexArray.data(), mesh.VertexCount, file.Up, true);
        TurnToUp(mesh.VertexArray.data(), mesh.VertexCount, next);
        RebuildDerived(mesh, static_cast<TexMapping>(app.panel.option(BtnTexMapping)));
    }
    file.Up = next;
    Say(app, std::string("the object file's ") + UpAxisName(next) + " axis up");
}
