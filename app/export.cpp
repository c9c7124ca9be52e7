/*
 * Writes the mesh to exchange formats: ExportMesh makes one file and reports a failure on standard
 * error, and ExportObjectFiles calls it for four names, adding a message box for each failure and
 * one line naming the successes.
 */
#include "app/export.h"

#include <cstdio>
#include <filesystem>
#include <span>
#include <system_error>

#include "app/messages.h"
#include "app/parse.h"
#include "app/state.h"
#include "formats/exchange.h"
#include "platform/platform.h"

bool ExportMesh(const Mesh& mesh, const std::string& path) {
    std::string reason;
    // The counts, not the sizes of the arrays, decide how much is written.
    if (WriteExchangeFile(path, std::span<const Vec3>(mesh.VertexArray.data(), mesh.VertexCount),
                          std::span<const Face>(mesh.FaceArray.data(), mesh.FaceCount), reason,
                          ExchangeLookOf(mesh)))
        return true;
    std::fprintf(stderr, "quorvane: %s: %s\n", Printable(path).c_str(), reason.c_str());
    return false;
}

void ExportObjectFiles(AppState& app) {
    std::string written;
    for (const char* name : {"object.obj", "object.stl", "object.ply", "object.gltf"}) {
        if (ExportMesh(app.scene.mesh, name)) {
            written += (written.empty() ? "" : ", ") + std::string(name);
        } else {
            platform::ShowMessage(("Could not save " + std::string(name) + ".").c_str());
        }
    }
    if (written.empty()) return;
    std::error_code error;
    // The overload with an error code yields an empty path on failure instead of throwing.
    const std::string where = std::filesystem::current_path(error).string();
    Say(app, "wrote " + written + " in " + Printable(where));
}
