#include "app/object_open.h"

#include <cstdio>
#include <sstream>
#include <utility>

#include "app/app.h"
#include "app/parse.h"
#include "formats/library.h"
#include "formats/object.h"
#include "mesh/derived.h"

const char* const NoDialog = "no file dialog to ask with (zenity or kdialog)";

namespace {

// Our own two, then every extension the library reads, as "*.3ds *.asc ...".
std::string ModelPatterns() {
    std::string patterns = "*.3ds *.asc";
    std::istringstream words(LibraryFormatsNote());
    for (std::string w; words >> w;) {
        const bool extension = w.size() > 1 && w[0] == '.' &&
                               w.find_first_not_of(".abcdefghijklmnopqrstuvwxyz0123456789") == std::string::npos;
        if (extension) patterns += " *" + w;
    }
    return patterns;
}

}  // namespace

const std::vector<platform::FileFilter>& ObjectFileFilters() {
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

std::string RefusalLine(const std::string& path, const std::string& reason) { return Printable(path) + ": " + reason; }

void SayObjectRefused(const std::string& path, const std::string& reason) {
    const std::string why = RefusalLine(path, reason);
    std::fprintf(stderr, "quorvane: %s\n", why.c_str());
    platform::ShowMessage("Not an 3d object file or read error.", why);
}

void SayLibraryNotes(const std::string& path, const std::vector<std::string>& notes) {
    for (const std::string& note : notes) std::fprintf(stderr, "quorvane: %s: %s\n", Printable(path).c_str(), note.c_str());
}

bool OpenObject(AppState& app, const std::string& path, const char* said) {
    // Read and built aside, so that a refusal touches nothing.
    ObjectFile file;
    Mesh mesh;
    std::string reason;
    if (ReadObjectFile(path, file, reason, app.scene.importLimits) != LoadStatus::Ok ||
        LoadObject(file, mesh, &reason) != LoadStatus::Ok) {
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
                 " vertices, " + std::to_string(app.scene.mesh.FaceCount) + " faces)");
    return true;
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
    const std::string path = app.scene.object.ObjectPath;
    if (path.empty()) return;
    OpenObject(app, path, "read again:");
}
