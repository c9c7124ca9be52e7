// Built without the Open Asset Import Library: the common formats are still
// recognised, so that opening one says what this build lacks.
#include "formats/exchange.h"
#include "formats/library.h"

namespace {

const char* const Common[] = {".obj", ".stl", ".ply", ".gltf", ".glb", ".fbx", ".dae", ".off", ".3mf", ".x3d"};

}  // namespace

bool LibraryAvailable() { return false; }

bool LibraryClaims(const std::string& extension) {
    for (const char* e : Common)
        if (extension == e) return true;
    return false;
}

bool ExtractLibraryModel(const std::string& path, LibraryModel&, std::string& reason) {
    reason = "this build reads no " + LowerExtension(path) +
             " files: it was built without the Open Asset Import Library (Debian libassimp-dev)";
    return false;
}

int RunLibraryChild(const std::string&, bool) { return 1; }

std::string LibraryFormatsNote() {
    return "built without the Open Asset Import Library: OBJ, STL, PLY, glTF, FBX, COLLADA, OFF, 3MF and X3D "
           "files cannot be read (writing OBJ, STL, PLY and glTF works)";
}
