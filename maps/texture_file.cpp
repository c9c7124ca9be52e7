#include "maps/texture_file.h"

#include <cstring>

#include "platform/platform.h"

bool ReadRawTexture(const std::string& path, RawTextureFile& file, Maps& maps, std::string* reason) {
    // Only the picture is read: a huge file must not cost its size in memory.
    std::string why;
    if (platform::ReadFilePrefix(path, RawTextureBytes, file.buffer, why) != platform::ReadStatus::Ok) {
        if (reason) *reason = why.empty() ? "out of memory" : why;
        return false;
    }
    const uint8_t* p = file.buffer.data();
    for (size_t i = 0; i < MapTexels; ++i, p += 3)
        maps.TextureImage[i] = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                               static_cast<uint32_t>(p[2]) << 16;
    return true;
}

void ScrollTexture(Maps& maps, int dx, int dy) {
    uint32_t* t = maps.TextureImage.data();
    // Copying in the order that reads every source before it is overwritten
    // is exactly a memmove of the overlapping range.
    if (dy > 0 && dy < MapSize)
        std::memmove(t, t + MapSize * dy, sizeof(uint32_t) * MapSize * (MapSize - dy));
    else if (dy < 0 && -dy < MapSize)
        std::memmove(t + MapSize * -dy, t, sizeof(uint32_t) * MapSize * (MapSize + dy));
    if (dx > 0 && dx < MapSize) {
        for (int row = 0; row < MapSize; ++row)
            std::memmove(t + MapSize * row, t + MapSize * row + dx, sizeof(uint32_t) * (MapSize - dx));
    } else if (dx < 0 && -dx < MapSize) {
        for (int row = 0; row < MapSize; ++row)
            std::memmove(t + MapSize * row - dx, t + MapSize * row, sizeof(uint32_t) * (MapSize + dx));
    }
}
