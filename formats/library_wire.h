// What the mesh library's child hands back: the model it extracted, in a
// small binary form of tagged, length-prefixed records. The parent trusts
// none of it: every count, index and number is checked before use.
//
// The form: "QVLM", a u32 version, then records of a u32 tag, a u64 length
// and that many bytes, ending with an End record. A reader skips tags it
// does not know, so that fields can be added without breaking older
// readers; a known tag twice, a record past the end, or no End is damage.
// Numbers are in this machine's byte order: both sides are one build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/triangles.h"

// The model as the library's child extracted it, before coincident corners
// are joined.
struct LibraryModel {
    TriangleSet set;
    // Per vertex: 1 where its mesh had no shared corners. The child joins
    // before it answers and sends none; a reader takes none as all 0.
    std::vector<uint8_t> joinable;
    std::vector<std::string> notes;  // what was left out, for the user
};

enum class WireTag : uint32_t {
    End = 0,
    Refusal = 1,   // text: why the library could not read the file
    Note = 2,      // text, one per record
    Vertices = 3,  // u32 count, then count x 3 floats
    Triangles = 4, // u32 count, then count x 3 u32 vertex indices
    Joinable = 5,  // u32 count (the vertex count), then count bytes of 0 or 1
    Uvs = 6,       // u32 count (the vertex count), then count x 2 floats
    FaceMaterials = 7,  // u32 count (the triangle count), then count u16 material numbers
    // One a material, in order: u32 base colour, u32 name length, the
    // name, u32 texel count (0 or 512 x 512), the texels.
    Material = 8,
};

constexpr uint32_t WireVersion = 1;

std::vector<uint8_t> EncodeLibraryModel(const LibraryModel& model);
// The same bytes handed to write as they come, the large arrays from where
// they lie; false as soon as write fails.
bool WriteLibraryModel(const LibraryModel& model, const std::function<bool(const void*, size_t)>& write);
std::vector<uint8_t> EncodeLibraryRefusal(const std::string& reason);

enum class WireStatus { Ok, Refused, Damaged };
// Refused: the child said why (in reason); Damaged: the bytes do not hold
// a whole, consistent model (reason says what is wrong). The model is
// filled only on Ok.
WireStatus DecodeLibraryModel(const uint8_t* data, size_t size, LibraryModel& model, std::string& reason);
