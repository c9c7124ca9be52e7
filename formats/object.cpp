#include "formats/object.h"

#include <utility>

#include "formats/threeds.h"

ObjectKind DetectObjectKind(const std::vector<uint8_t>& bytes) {
    if (bytes.size() >= 2 && bytes[0] == 0x4D && bytes[1] == 0x4D) return ObjectKind::ThreeDS;
    return ObjectKind::Asc;
}

LoadStatus LoadObject(const ObjectFile& file, Mesh& mesh, std::string* reason) {
    // The ASC reader comes later; until then such files are refused.
    if (file.ObjectFileKind != ObjectKind::ThreeDS) {
        if (reason) *reason = "not a 3DS object (ASC objects are not read yet)";
        return LoadStatus::Refused;
    }
    const uint8_t* data = file.ObjectFileBuffer.data();
    size_t size = file.ObjectFileBuffer.size();
    uint32_t vertices = 0, faces = 0;
    if (!Count3ds(data, size, vertices, faces, reason)) return LoadStatus::Refused;
    // Built aside and swapped in, so that a failure leaves the shown mesh whole.
    Mesh fresh;
    if (!AllocateMesh(fresh, vertices, faces)) return LoadStatus::OutOfMemory;
    Fill3ds(data, size, fresh);
    std::swap(mesh, fresh);
    return LoadStatus::Ok;
}
