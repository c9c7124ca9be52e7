#include "formats/texture_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <new>

#include "formats/image.h"
#include "formats/texture_scale.h"
#include "platform/platform.h"

namespace {

// Pictures are read whole before they are decoded; none that a texture is
// made from needs more.
constexpr uint64_t MaxPictureFileSize = 256u << 20;

bool IsRawName(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".raw";
}

bool ReadPicture(const std::string& path, uint32_t* texture, std::string& reason) {
    // Scaled aside, so that a failure leaves the texture as it was.
    std::vector<uint32_t> texels;
    if (!ReadPictureTexture(path, texels, reason)) return false;
    std::copy(texels.begin(), texels.end(), texture);
    return true;
}

}  // namespace

bool PictureTexture(const uint8_t* data, size_t size, std::vector<uint32_t>& texels, std::string& reason) {
    RgbImage image;
    if (!DecodeImage(data, size, image, reason)) return false;
    try {
        texels.resize(TextureTexels);
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
        return false;
    }
    if (!ScaleToTexture(image, texels.data())) {
        reason = "out of memory";
        return false;
    }
    return true;
}

bool ReadPictureTexture(const std::string& path, std::vector<uint32_t>& texels, std::string& reason) {
    std::vector<uint8_t> bytes;
    if (platform::ReadRegularFile(path, MaxPictureFileSize, bytes, reason) != platform::ReadStatus::Ok) {
        if (reason.empty()) reason = "out of memory";
        return false;
    }
    return PictureTexture(bytes.data(), bytes.size(), texels, reason);
}

bool ReadRawTexture(const std::string& path, RawTextureFile& file, uint32_t* texture, std::string* reason) {
    // Only the picture is read: a huge file must not cost its size in memory.
    std::string why;
    if (platform::ReadFilePrefix(path, RawTextureBytes, file.buffer, why) != platform::ReadStatus::Ok) {
        if (reason) *reason = why.empty() ? "out of memory" : why;
        return false;
    }
    const uint8_t* p = file.buffer.data();
    for (size_t i = 0; i < TextureTexels; ++i, p += 3)
        texture[i] = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
    return true;
}

bool ReadTextureFile(const std::string& path, RawTextureFile& file, uint32_t* texture, std::string& reason) {
    if (!IsRawName(path)) {
        std::vector<uint8_t> head;
        // Too short for a signature is left to the RAW reader to refuse.
        if (platform::ReadFilePrefix(path, ImageSignatureBytes, head, reason) == platform::ReadStatus::Ok &&
            SniffImage(head.data(), head.size()) != ImageKind::None)
            return ReadPicture(path, texture, reason);
    }
    return ReadRawTexture(path, file, texture, &reason);
}
