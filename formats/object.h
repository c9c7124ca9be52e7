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
    std::string ObjectPath;  // where it was read from, for what is said about it
};

// No file larger than this can hold a mesh within the 16-bit counts, in
// either format (the largest such 3DS file is about 1.3 MB of records, an
// ASC text well under 20 MB), so it is refused before it is read.
constexpr uint64_t MaxObjectFileSize = 64ull << 20;

// The kind follows from the first two bytes alone.
ObjectKind DetectObjectKind(const std::vector<uint8_t>& bytes);

enum class LoadStatus { Ok, Refused, OutOfMemory };

// On anything but Ok the mesh is left exactly as it was; a refusal says why
// in plain words when a reason is asked for.
LoadStatus LoadObject(const ObjectFile& file, Mesh& mesh, std::string* reason = nullptr);
