// The parent's check of what the mesh library's child sends: any bytes are
// refused or give a model whose every index names a vertex, whose every
// coordinate is finite and whose flags fit its vertices; such a model is
// written (whole, or as it goes: the same bytes) and read back unchanged.
#include <cmath>
#include <cstring>
#include <string>

#include "formats/library_wire.h"
#include "fuzz/fuzz_check.h"

// memcmp may not be handed the null data of an empty vector, even for no bytes.
static bool SameBytes(const void* a, const void* b, size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LibraryModel model;
    std::string reason;
    const WireStatus status = DecodeLibraryModel(data, size, model, reason);
    if (status != WireStatus::Ok) {
        FUZZ_CHECK(!reason.empty());
        FUZZ_CHECK(model.set.vertices.empty() && model.set.triangles.empty());
        return 0;
    }
    const size_t vertices = model.set.vertices.size();
    FUZZ_CHECK(model.joinable.size() == vertices);
    for (uint8_t j : model.joinable) FUZZ_CHECK(j <= 1);
    for (const Vec3& v : model.set.vertices) FUZZ_CHECK(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    for (const auto& t : model.set.triangles)
        for (uint32_t index : t) FUZZ_CHECK(index < vertices);
    // A look comes whole: a coordinate per vertex, a known material per face.
    if (!model.set.looks.empty()) {
        FUZZ_CHECK(model.set.uvs.size() == vertices && model.set.materials.size() == model.set.triangles.size());
        for (uint16_t m : model.set.materials) FUZZ_CHECK(m < model.set.looks.size());
        for (const MaterialLook& m : model.set.looks) FUZZ_CHECK(!m.texels || m.texels->size() == MapTexelCount);
    } else {
        FUZZ_CHECK(model.set.uvs.empty() && model.set.materials.empty());
    }
    for (const std::string& note : model.notes)
        for (char c : note) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    const std::vector<uint8_t> again = EncodeLibraryModel(model);
    std::vector<uint8_t> written;
    FUZZ_CHECK(WriteLibraryModel(model, [&](const void* p, size_t n) {
        written.insert(written.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
        return true;
    }));
    FUZZ_CHECK(written == again);
    LibraryModel back;
    FUZZ_CHECK(DecodeLibraryModel(again.data(), again.size(), back, reason) == WireStatus::Ok);
    FUZZ_CHECK(back.set.vertices.size() == vertices && back.set.triangles.size() == model.set.triangles.size());
    FUZZ_CHECK(SameBytes(back.set.vertices.data(), model.set.vertices.data(), vertices * sizeof(Vec3)));
    FUZZ_CHECK(SameBytes(back.set.triangles.data(), model.set.triangles.data(),
                         model.set.triangles.size() * sizeof(model.set.triangles[0])));
    FUZZ_CHECK(back.joinable == model.joinable && back.notes == model.notes);
    FUZZ_CHECK(back.set.materials == model.set.materials && back.set.looks.size() == model.set.looks.size());
    FUZZ_CHECK(SameBytes(back.set.uvs.data(), model.set.uvs.data(), model.set.uvs.size() * 8));
    return 0;
}
