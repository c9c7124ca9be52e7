// The object in the formats other programs read: the S key beside
// "save obj.", and --export.
#pragma once

#include <string>

#include "app/state.h"

// object.obj, object.stl, object.ply and object.gltf in the current
// directory, the object as the mesh holds it. Each file that cannot be
// written says so ("Could not save object.obj.") and leaves what stood
// under its name; the others are still written.
void ExportObjectFiles(AppState& app);

// One file by its extension; false after saying why on standard error.
bool ExportMesh(const Mesh& mesh, const std::string& path);
