#include "app/object_open.h"

#include <cstdio>
#include <utility>

#include "app/app.h"
#include "app/parse.h"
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

bool OpenObject(AppState& app, const std::string& path) {
    // Read and built aside, so that a refusal touches nothing.
    ObjectFile file;
    Mesh mesh;
    std::string reason;
    if (ReadObjectFile(path, file, reason) != LoadStatus::Ok || LoadObject(file, mesh, &reason) != LoadStatus::Ok) {
        SayObjectRefused(path, reason.empty() ? "out of memory" : reason);
        return false;
    }
    RebuildDerived(mesh, static_cast<TexMapping>(app.panel.option(BtnTexMapping)));
    std::swap(app.scene.object, file);
    std::swap(app.scene.mesh, mesh);
    // The panel tells what is shown: the file's object, no patch set.
    app.panel.button(BtnCurrentObject).current = CurObjFile;
    app.panel.button(BtnBezierSurface).current = 0;
    DrawPanel(app);
    return true;
}

bool ChooseAndOpenObject(AppState& app) {
    bool noDialog = false;
    auto chosen = platform::ChooseFile(ObjectFileFilters(), noDialog);
    if (!chosen) {
        if (noDialog) std::fprintf(stderr, "quorvane: no file dialog to ask with (zenity or kdialog)\n");
        return false;
    }
    return OpenObject(app, *chosen);
}

void ReloadObject(AppState& app) {
    const std::string path = app.scene.object.ObjectPath;
    if (path.empty()) return;
    OpenObject(app, path);
}
