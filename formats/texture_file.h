// Texture files: RAW (512 x 512 pixels of blue, green, red, top row first)
// and PNG, JPEG or BMP pictures scaled to that size. Choosing the file and
// reporting a refusal are the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int TextureSide = 512;
constexpr size_t TextureTexels = static_cast<size_t>(TextureSide) * TextureSide;
// Anything after the picture is ignored.
constexpr size_t RawTextureBytes = 3 * TextureTexels;

// What the reader keeps from one load to the next.
struct RawTextureFile {
    std::vector<uint8_t> buffer;  // kept, and grown when a load needs more
};

// Reads the file into the TextureTexels of texture; false (texture
// untouched) when it cannot be opened or read, is not a regular file, or is
// shorter than a picture, with the reason in plain words when one is asked
// for.
bool ReadRawTexture(const std::string& path, RawTextureFile& file, uint32_t* texture, std::string* reason = nullptr);

// A PNG, JPEG or BMP picture, from memory or a file, decoded and scaled to
// the TextureTexels of texels; false with the reason in plain words.
bool PictureTexture(const uint8_t* data, size_t size, std::vector<uint32_t>& texels, std::string& reason);
bool ReadPictureTexture(const std::string& path, std::vector<uint32_t>& texels, std::string& reason);

// Any texture file: a PNG, JPEG or BMP picture, known by its signature and
// scaled to 512 x 512, or else RAW. A file named .raw is always RAW.
bool ReadTextureFile(const std::string& path, RawTextureFile& file, uint32_t* texture, std::string& reason);
