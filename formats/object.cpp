#include "formats/object.h"

#include <utility>

#include "formats/asc.h"
#include "formats/exchange.h"
#include "formats/library.h"
#include "formats/threeds.h"
#include "platform/platform.h"

ObjectKind DetectObjectKind(const std::vector<uint8_t>& bytes) {
    if (bytes.size() >= 2 && bytes[0] == 0x4D && bytes[1] == 0x4D) return ObjectKind::ThreeDS;
    return ObjectKind::Asc;
}

LoadStatus ReadObjectBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason) {
    const bool library = LibraryClaims(LowerExtension(path));
    switch (platform::ReadRegularFile(path, library ? MaxLibraryFileSize : MaxObjectFileSize, bytes, reason)) {
        case platform::ReadStatus::Ok: break;
        case platform::ReadStatus::Refused: return LoadStatus::Refused;
        case platform::ReadStatus::OutOfMemory: reason = "out of memory"; return LoadStatus::OutOfMemory;
    }
    if (bytes.empty()) {
        reason = "empty";
        return LoadStatus::Refused;
    }
    return LoadStatus::Ok;
}

void KeepObjectFile(const std::string& path, std::vector<uint8_t> bytes, TriangleSet triangles,
                    std::vector<std::string> notes, ObjectFile& file) {
    file.ObjectFileKind = LibraryClaims(LowerExtension(path)) ? ObjectKind::Library : DetectObjectKind(bytes);
    file.ObjectFileSize = static_cast<uint32_t>(bytes.size());
    file.ObjectFileBuffer = std::move(bytes);
    file.ObjectPath = path;
    file.LibraryTriangles = std::move(triangles);
    file.LibraryNotes = std::move(notes);
}

LoadStatus ReadObjectFile(const std::string& path, ObjectFile& file, std::string& reason, const ImportLimits& limits) {
    std::vector<uint8_t> bytes;
    const LoadStatus status = ReadObjectBytes(path, bytes, reason);
    if (status != LoadStatus::Ok) return status;
    TriangleSet triangles;
    std::vector<std::string> notes;
    if (LibraryClaims(LowerExtension(path)) && !ImportWithLibrary(path, triangles, reason, limits, &notes))
        return LoadStatus::Refused;
    KeepObjectFile(path, std::move(bytes), std::move(triangles), std::move(notes), file);
    return LoadStatus::Ok;
}

LoadStatus LoadObject(const ObjectFile& file, Mesh& mesh, std::string* reason) {
    if (file.ObjectFileKind == ObjectKind::Library) {
        std::string why;
        const LoadStatus status = MeshFromTriangles(file.LibraryTriangles, mesh, why);
        if (reason) *reason = why;
        return status;
    }
    const uint8_t* data = file.ObjectFileBuffer.data();
    size_t size = file.ObjectFileBuffer.size();
    const bool threeDs = file.ObjectFileKind == ObjectKind::ThreeDS;
    uint32_t vertices = 0, faces = 0;
    if (!(threeDs ? Count3ds(data, size, vertices, faces, reason) : CountAsc(data, size, vertices, faces, reason)))
        return LoadStatus::Refused;
    // Built aside and swapped in, so that a failure leaves the shown mesh whole.
    Mesh fresh;
    if (!AllocateMesh(fresh, vertices, faces)) return LoadStatus::OutOfMemory;
    if (threeDs)
        Fill3ds(data, size, fresh);
    else if (!FillAsc(data, size, fresh, reason))
        return LoadStatus::Refused;
    std::swap(mesh, fresh);
    return LoadStatus::Ok;
}
