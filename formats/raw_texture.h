// RAW texture files: 512 x 512 pixels of blue, green, red, top row first.
// Choosing the file and reporting a refusal are the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t RawTextureTexels = 512 * 512;
// Anything after the picture is ignored.
constexpr size_t RawTextureBytes = 3 * RawTextureTexels;

// What the reader keeps from one load to the next.
struct RawTextureFile {
    std::vector<uint8_t> buffer;  // kept, and grown when a load needs more
};

// Reads the file into the RawTextureTexels of texture; false (texture
// untouched) when it cannot be opened or read, is not a regular file, or is
// shorter than a picture, with the reason in plain words when one is asked
// for.
bool ReadRawTexture(const std::string& path, RawTextureFile& file, uint32_t* texture, std::string* reason = nullptr);
