#include "formats/object.h"

#include <utility>

#include "formats/asc.h"
#include "formats/threeds.h"

ObjectKind DetectObjectKind(const std::vector<uint8_t>& bytes) {
    if (bytes.size() >= 2 && bytes[0] == 0x4D && bytes[1] == 0x4D) return ObjectKind::ThreeDS;
    return ObjectKind::Asc;
}

LoadStatus LoadObject(const ObjectFile& file, Mesh& mesh, std::string* reason) {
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
