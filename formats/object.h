// The object file: read once at start-up, kept, and turned into the mesh
// whenever "cur object" "file" asks for it again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/library.h"
#include "formats/triangles.h"
#include "mesh/derived.h"
#include "mesh/mesh.h"

// Library: a format of the mesh library, read when the file was chosen.
enum class ObjectKind : uint8_t { ThreeDS, Asc, Library };

struct ObjectFile {
    std::vector<uint8_t> ObjectFileBuffer;
    uint32_t ObjectFileSize = 0;
    ObjectKind ObjectFileKind = ObjectKind::ThreeDS;
    std::string ObjectPath;  // where it was read from, for what is said about it
    // A library file's triangles, read from its path so that the files it
    // names beside it (a glTF buffer) are found.
    TriangleSet LibraryTriangles;
    // The axis that goes up the screen, turned to each time the object is
    // made from the file: the format's own convention unless asked.
    UpAxis Up = UpAxis::MinusY;
    // What the library's file named but was left out, for the user.
    std::vector<std::string> LibraryNotes;
};

// glTF (and what the library turns to its convention) is +y up; any other
// file is shown in its own coordinates.
UpAxis FormatUpAxis(const std::string& path);

// No file larger than this can hold a mesh within the 16-bit counts, in
// either format (the largest such 3DS file is about 1.3 MB of records, an
// ASC text well under 20 MB), so it is refused before it is read.
constexpr uint64_t MaxObjectFileSize = 64ull << 20;

// Files of the mesh library's formats may carry pictures and much else
// besides the mesh.
constexpr uint64_t MaxLibraryFileSize = 256ull << 20;

// The kind follows from the first two bytes alone.
ObjectKind DetectObjectKind(const std::vector<uint8_t>& bytes);

// Reads a file into `file`, left untouched on a refusal: a file whose
// extension the mesh library claims goes to it; any other is kept whole,
// its kind told by its first two bytes.
LoadStatus ReadObjectFile(const std::string& path, ObjectFile& file, std::string& reason,
                          const ImportLimits& limits = {});

// On anything but Ok the mesh is left exactly as it was; a refusal says why
// in plain words when a reason is asked for.
LoadStatus LoadObject(const ObjectFile& file, Mesh& mesh, std::string* reason = nullptr);
