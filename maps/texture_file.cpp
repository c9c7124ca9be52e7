#include "maps/texture_file.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/platform.h"

namespace {

const char* const RawRefused = "Not an RAW 512X512 file or read error.";

}  // namespace

bool ReadRawTexture(const std::string& path, RawTextureFile& file, Maps& maps) {
    // A directory opens like a file on Linux; only regular files have a size.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size < RawTextureBytes) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Only the picture is read: a huge file must not cost its size in memory.
    if (file.buffer.size() < RawTextureBytes) file.buffer.resize(RawTextureBytes);
    if (!in.read(reinterpret_cast<char*>(file.buffer.data()), static_cast<std::streamsize>(RawTextureBytes))) {
        std::vector<uint8_t>().swap(file.buffer);
        return false;
    }
    const uint8_t* p = file.buffer.data();
    for (size_t i = 0; i < MapTexels; ++i, p += 3)
        maps.TextureImage[i] = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                               static_cast<uint32_t>(p[2]) << 16;
    return true;
}

void LoadRawTexture(RawTextureFile& file, Maps& maps) {
    bool noDialog = false;
    auto chosen = platform::ChooseFile({{"raw file 512X512 (*.raw)", "*.raw"}, {"All files (*.*)", "*.*"}}, noDialog);
    if (!chosen) return;
    if (!ReadRawTexture(*chosen, file, maps)) platform::ShowMessage(RawRefused);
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
