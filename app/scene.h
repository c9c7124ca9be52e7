// What is shown: the object, the file it came from, and the maps and
// texture it is shaded with.
#pragma once

#include <optional>

#include "formats/object.h"
#include "maps/maps.h"
#include "formats/texture_file.h"
#include "mesh/mesh.h"

struct Scene {
    Mesh mesh;
    Maps maps;
    ObjectFile object;
    RawTextureFile rawTexture;
    // --up: the axis every file opened is turned to, instead of its format's.
    std::optional<UpAxis> askedUp;
    ImportLimits importLimits;  // for every file read through the mesh library
};
