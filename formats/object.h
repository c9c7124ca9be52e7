// The object file: read once at start-up, kept, and turned into the mesh
// whenever "cur object" "file" asks for it again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/library.h"
#include "formats/own_reading.h"
#include "formats/triangles.h"
#include "mesh/derived.h"
#include "mesh/mesh.h"

// Library: a format of the mesh library, read when the file was chosen.
enum class ObjectKind : uint8_t { ThreeDS, Asc, Library };

struct ObjectFile {
    std::vector<uint8_t> ObjectFileBuffer;  // empty for a library format: its triangles are kept
    uint32_t ObjectFileSize = 0;
    ObjectKind ObjectFileKind = ObjectKind::ThreeDS;
    std::string objectPath;  // where it was read from, for what is said about it
    // A library file's triangles, read from its path so that the files it
    // names beside it (a glTF buffer) are found.
    TriangleSet libraryTriangles;
    // The axis that goes up the screen, turned to each time the object is
    // made from the file: the format's own convention unless asked.
    UpAxis up = UpAxis::MinusY;
    // What the library's file named but was left out, for the user.
    std::vector<std::string> libraryNotes;
};

// glTF (and what the library turns to its convention) is +y up; any other
// file is shown in its own coordinates.
UpAxis FormatUpAxis(const std::string& path);

// Larger files are refused before they are read (and the size kept in 32
// bits): the largest mesh fits a 3DS file of about 340 MB, and an ASC text
// of it would pass 2 GiB only with padded numbers.
constexpr uint64_t MaxObjectFileSize = (2ull << 30) - 1;

// Files of the mesh library's formats may carry pictures and much else
// besides the mesh; a binary STL of the largest mesh is 840 MB.
constexpr uint64_t MaxLibraryFileSize = (2ull << 30) - 1;

// The kind follows from the first two bytes alone.
ObjectKind DetectObjectKind(const std::vector<uint8_t>& bytes);

// Reads a file into `file`, left untouched on a refusal: a file whose
// extension the mesh library claims goes to it; any other is kept whole,
// its kind told by its first two bytes.
LoadStatus ReadObjectFile(const std::string& path, ObjectFile& file, std::string& reason,
                          const ImportLimits& limits = {});

// The library's common formats that our own readers take (as the library
// would give them); LeftToLibrary for any other file or form.
OwnReading ReadOwnMesh(const std::string& path, const std::vector<uint8_t>& bytes, TriangleSet& set,
                       std::string& reason);

// ReadObjectFile in parts, for an import that runs while the window draws:
// the file's own checks and the bytes our readers need (of a file only the
// library reads, none or its first part), then, once the library's
// triangles are there, the object file made of them. size is the file's.
LoadStatus ReadObjectBytes(const std::string& path, std::vector<uint8_t>& bytes, uint64_t& size, std::string& reason);
void KeepObjectFile(const std::string& path, std::vector<uint8_t> bytes, uint64_t size, TriangleSet triangles,
                    std::vector<std::string> notes, ObjectFile& file);

// On anything but Ok the mesh is left exactly as it was; a refusal says why
// in plain words when a reason is asked for.
LoadStatus LoadObject(const ObjectFile& file, Mesh& mesh, std::string* reason = nullptr);
