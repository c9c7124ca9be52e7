// RAW texture files and scrolling the texture with the right button.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "maps/maps.h"

// 512 x 512 pixels of blue, green, red; anything after them is ignored.
constexpr size_t RawTextureBytes = 3 * static_cast<size_t>(MapTexels);

// What the loader keeps from one load to the next.
struct RawTextureFile {
    std::vector<uint8_t> buffer;  // kept, and grown when a load needs more
};

// Reads the file into the texture; false (texture untouched) when it cannot
// be opened or read, is not a regular file, or is shorter than a picture,
// with the reason in plain words when one is asked for.
bool ReadRawTexture(const std::string& path, RawTextureFile& file, Maps& maps, std::string* reason = nullptr);

// Any texture file: a PNG, JPEG or BMP picture, known by its signature and
// scaled to 512 x 512, or else RAW. A file named .raw is always RAW.
bool ReadTextureFile(const std::string& path, RawTextureFile& file, Maps& maps, std::string& reason);

// Shifts by whole texels, rows first; texels that nothing is copied into
// keep their values and nothing wraps. A step of 512 or more along an axis
// copies nothing along it.
void ScrollTexture(Maps& maps, int dx, int dy);
