// The object file: read once at start-up, kept, and turned into the mesh
// whenever "cur object" "file" asks for it again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mesh/mesh.h"

enum class ObjectKind : uint8_t { ThreeDS, Asc };

struct ObjectFile {
    std::vector<uint8_t> ObjectFileBuffer;
    uint32_t ObjectFileSize = 0;
    ObjectKind ObjectFileKind = ObjectKind::ThreeDS;
};

// The kind follows from the first two bytes alone.
ObjectKind DetectObjectKind(const std::vector<uint8_t>& bytes);

enum class LoadStatus { Ok, Refused, OutOfMemory };

// On anything but Ok the mesh is left exactly as it was.
LoadStatus LoadObject(const ObjectFile& file, Mesh& mesh);
