#include "formats/raw_texture.h"

#include "platform/platform.h"

bool ReadRawTexture(const std::string& path, RawTextureFile& file, uint32_t* texture, std::string* reason) {
    // Only the picture is read: a huge file must not cost its size in memory.
    std::string why;
    if (platform::ReadFilePrefix(path, RawTextureBytes, file.buffer, why) != platform::ReadStatus::Ok) {
        if (reason) *reason = why.empty() ? "out of memory" : why;
        return false;
    }
    const uint8_t* p = file.buffer.data();
    for (size_t i = 0; i < RawTextureTexels; ++i, p += 3)
        texture[i] = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
    return true;
}
