#include "formats/object.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <utility>

#include "formats/asc.h"
#include "formats/exchange.h"
#include "formats/library.h"
#include "formats/obj_reader.h"
#include "formats/stl_reader.h"
#include "formats/texture_file.h"
#include "formats/threeds.h"
#include "platform/platform.h"

ObjectKind DetectObjectKind(const std::vector<uint8_t>& bytes) {
    if (bytes.size() >= 2 && bytes[0] == 0x4D && bytes[1] == 0x4D) return ObjectKind::ThreeDS;
    return ObjectKind::Asc;
}

UpAxis FormatUpAxis(const std::string& path) {
    const std::string ext = LowerExtension(path);
    // The library gives Collada and FBX scenes in glTF's convention.
    if (ext == ".gltf" || ext == ".glb" || ext == ".dae" || ext == ".fbx") return UpAxis::PlusY;
    return UpAxis::MinusY;
}

namespace {

// Enough of an OBJ file to show most of those our reader leaves to the
// library (an mtllib comes first), without reading the rest.
constexpr size_t ObjFirstPart = 64 << 10;

LoadStatus ReadStart(const std::string& path, uint64_t maxBytes, size_t most, std::vector<uint8_t>& bytes,
                     uint64_t& size, std::string& reason) {
    switch (platform::ReadRegularFileStart(path, maxBytes, most, bytes, size, reason)) {
        case platform::ReadStatus::Ok: break;
        case platform::ReadStatus::Refused: return LoadStatus::Refused;
        case platform::ReadStatus::OutOfMemory: reason = "out of memory"; return LoadStatus::OutOfMemory;
    }
    if (size == 0) {
        reason = "empty";
        return LoadStatus::Refused;
    }
    return LoadStatus::Ok;
}

}  // namespace

LoadStatus ReadObjectBytes(const std::string& path, std::vector<uint8_t>& bytes, uint64_t& size, std::string& reason) {
    const std::string ext = LowerExtension(path);
    if (!LibraryClaims(ext)) return ReadStart(path, MaxObjectFileSize, SIZE_MAX, bytes, size, reason);
    // The library reads its files itself: what no reader of ours takes is
    // only checked here, and an OBJ read no further than shows it is the
    // library's.
    if (ext == ".stl") return ReadStart(path, MaxLibraryFileSize, SIZE_MAX, bytes, size, reason);
    if (ext != ".obj") return ReadStart(path, MaxLibraryFileSize, 0, bytes, size, reason);
    const LoadStatus status = ReadStart(path, MaxLibraryFileSize, ObjFirstPart, bytes, size, reason);
    if (status != LoadStatus::Ok || bytes.size() == size || ObjLeftToLibrary(bytes.data(), bytes.size())) return status;
    return ReadStart(path, MaxLibraryFileSize, SIZE_MAX, bytes, size, reason);
}

namespace {

// A 3DS file's materials and mapping coordinates as a look; the pictures
// are looked for by their bare names in the file's folder, as written and
// in either case (the classic modeller wrote 8.3 names in capitals).
void Keep3dsLook(const std::string& path, const std::vector<uint8_t>& bytes, TriangleSet& set) {
    ThreeDsLook look = Read3dsLook(bytes.data(), bytes.size());
    if (look.materials.empty()) return;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    for (const ThreeDsMaterial& m : look.materials) {
        MaterialLook material;
        material.baseColour = m.baseColour;
        std::string name = m.textureName;
        std::replace(name.begin(), name.end(), '\\', '/');
        name = std::filesystem::path(name).filename().string();
        std::string lower = name, upper = name, reason;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::vector<uint32_t> texels;
        for (const std::string& candidate : {name, lower, upper}) {
            if (candidate.empty() || !ReadPictureTexture((folder / candidate).string(), texels, reason)) continue;
            material.textureName = m.textureName;
            material.texels = std::make_shared<const std::vector<uint32_t>>(std::move(texels));
            break;
        }
        set.looks.push_back(std::move(material));
    }
    set.uvs = std::move(look.uvs);
    set.materials = std::move(look.faceMaterials);
}

}  // namespace

void KeepObjectFile(const std::string& path, std::vector<uint8_t> bytes, uint64_t size, TriangleSet triangles,
                    std::vector<std::string> notes, ObjectFile& file) {
    file.ObjectFileKind = LibraryClaims(LowerExtension(path)) ? ObjectKind::Library : DetectObjectKind(bytes);
    file.ObjectFileSize = static_cast<uint32_t>(size);
    // A library format's mesh is made again from its triangles, never from
    // the text: the bytes would only add the file's size to every frame's memory.
    if (file.ObjectFileKind == ObjectKind::Library) std::vector<uint8_t>().swap(bytes);
    file.ObjectFileBuffer = std::move(bytes);
    file.objectPath = path;
    file.libraryTriangles = std::move(triangles);
    if (file.ObjectFileKind == ObjectKind::ThreeDS) Keep3dsLook(path, file.ObjectFileBuffer, file.libraryTriangles);
    file.up = FormatUpAxis(path);
    file.libraryNotes = std::move(notes);
}

OwnReading ReadOwnMesh(const std::string& path, const std::vector<uint8_t>& bytes, TriangleSet& set,
                       std::string& reason) {
    const std::string ext = LowerExtension(path);
    // A build without the library says it lacks the format, as before.
    if (!LibraryAvailable()) {
        reason = "no library to compare with";
        return OwnReading::LeftToLibrary;
    }
    if (ext == ".stl") return ReadStl(bytes.data(), bytes.size(), set, reason);
    if (ext == ".obj") return ReadObj(bytes.data(), bytes.size(), set, reason);
    reason = "no reader of ours";
    return OwnReading::LeftToLibrary;
}

LoadStatus ReadObjectFile(const std::string& path, ObjectFile& file, std::string& reason, const ImportLimits& limits) {
    std::vector<uint8_t> bytes;
    uint64_t size = 0;
    const LoadStatus status = ReadObjectBytes(path, bytes, size, reason);
    if (status != LoadStatus::Ok) return status;
    TriangleSet triangles;
    std::vector<std::string> notes;
    if (LibraryClaims(LowerExtension(path))) {
        std::string why;
        switch (ReadOwnMesh(path, bytes, triangles, why)) {
            case OwnReading::Read: break;
            case OwnReading::Refused: reason = why; return LoadStatus::Refused;
            case OwnReading::LeftToLibrary:
                if (!ImportWithLibrary(path, triangles, reason, limits, &notes)) return LoadStatus::Refused;
                break;
        }
    }
    KeepObjectFile(path, std::move(bytes), size, std::move(triangles), std::move(notes), file);
    return LoadStatus::Ok;
}

LoadStatus LoadObject(const ObjectFile& file, Mesh& mesh, std::string* reason) {
    if (file.ObjectFileKind == ObjectKind::Library) {
        std::string why;
        const LoadStatus status = MeshFromTriangles(file.libraryTriangles, mesh, why);
        if (reason) *reason = why;
        if (status == LoadStatus::Ok) TurnToUp(mesh.VertexArray.data(), mesh.VertexCount, file.up);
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
    TurnToUp(fresh.VertexArray.data(), fresh.VertexCount, file.up);
    // A 3DS file's own look is there for M; the program's texture is shown.
    if (threeDs) {
        SetModelLook(file.libraryTriangles, fresh);
        fresh.look.shown = fresh.look.ownByDefault = false;
    }
    std::swap(mesh, fresh);
    return LoadStatus::Ok;
}
