#include "maps/texture_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <fstream>
#include <system_error>

#include "formats/image.h"
#include "maps/texture_scale.h"
#include "platform/platform.h"

namespace {

const char* const RawRefused = "Not an RAW 512X512 file or read error.";

// Pictures are read whole before they are decoded; none that a texture is
// made from needs more.
constexpr std::uintmax_t MaxPictureFileSize = 256u << 20;

bool Refuse(std::string* reason, const std::string& why) {
    if (reason) *reason = why;
    return false;
}

// Regular files only: a directory opens like a file on Linux.
bool MeasureFile(const std::string& path, std::uintmax_t& size, std::string* reason) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) return Refuse(reason, "not found");
    if (std::filesystem::is_directory(status)) return Refuse(reason, "a directory");
    if (!std::filesystem::is_regular_file(status)) return Refuse(reason, "not a regular file");
    size = std::filesystem::file_size(path, error);
    if (error) return Refuse(reason, "its size cannot be measured");
    return true;
}

bool IsRawName(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".raw";
}

bool ReadPicture(const std::string& path, std::uintmax_t size, Maps& maps, std::string* reason) {
    if (size > MaxPictureFileSize) return Refuse(reason, "a picture file larger than 256 MiB");
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> texels;
    try {
        bytes.resize(size);
        texels.resize(MapTexels);
    } catch (const std::bad_alloc&) {
        return Refuse(reason, "out of memory");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        return Refuse(reason, "cannot be read");
    RgbImage image;
    std::string why;
    if (!DecodeImage(bytes.data(), bytes.size(), image, why)) return Refuse(reason, why);
    // Scaled aside, so that a failure leaves the texture as it was.
    if (!ScaleToTexture(image, texels.data())) return Refuse(reason, "out of memory");
    std::copy(texels.begin(), texels.end(), maps.TextureImage.begin());
    return true;
}

}  // namespace

bool ReadRawTexture(const std::string& path, RawTextureFile& file, Maps& maps, std::string* reason) {
    std::uintmax_t size = 0;
    if (!MeasureFile(path, size, reason)) return false;
    if (size < RawTextureBytes)
        return Refuse(reason, "shorter than a 512 x 512 RAW picture (" + std::to_string(size) + " of 786432 bytes)");
    std::ifstream in(path, std::ios::binary);
    if (!in) return Refuse(reason, "cannot be opened");
    // Only the picture is read: a huge file must not cost its size in memory.
    if (file.buffer.size() < RawTextureBytes) file.buffer.resize(RawTextureBytes);
    if (!in.read(reinterpret_cast<char*>(file.buffer.data()), static_cast<std::streamsize>(RawTextureBytes))) {
        std::vector<uint8_t>().swap(file.buffer);
        return Refuse(reason, "cannot be read");
    }
    const uint8_t* p = file.buffer.data();
    for (size_t i = 0; i < MapTexels; ++i, p += 3)
        maps.TextureImage[i] = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                               static_cast<uint32_t>(p[2]) << 16;
    return true;
}

bool ReadTextureFile(const std::string& path, RawTextureFile& file, Maps& maps, std::string& reason) {
    std::uintmax_t size = 0;
    if (!MeasureFile(path, size, &reason)) return false;
    if (!IsRawName(path)) {
        uint8_t head[8] = {};
        std::ifstream in(path, std::ios::binary);
        if (!in) return Refuse(&reason, "cannot be opened");
        in.read(reinterpret_cast<char*>(head), sizeof head);
        if (SniffImage(head, static_cast<size_t>(in.gcount())) != ImageKind::None)
            return ReadPicture(path, size, maps, &reason);
    }
    return ReadRawTexture(path, file, maps, &reason);
}

void LoadRawTexture(RawTextureFile& file, Maps& maps) {
    bool noDialog = false;
    auto chosen = platform::ChooseFile({{"raw file 512X512 (*.raw)", "*.raw"},
                                        {"pictures (*.png *.jpg *.jpeg *.bmp)", "*.png *.jpg *.jpeg *.bmp"},
                                        {"All files (*.*)", "*.*"}},
                                       noDialog);
    if (!chosen) return;
    std::string reason;
    if (!ReadTextureFile(*chosen, file, maps, reason)) {
        std::fprintf(stderr, "quorvane: %s: %s\n", chosen->c_str(), reason.c_str());
        platform::ShowMessage(RawRefused);
    }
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
