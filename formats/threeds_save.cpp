#include <new>

#include "formats/threeds.h"
#include "formats/threeds_writer.h"
#include "platform/platform.h"

void ThreeDsImage(std::span<const Vec3> positions, std::span<const Face> faces, std::vector<uint8_t>& image) {
    image = ThreeDsFile({ThreeDsMeshObject("", positions, faces)});
}

bool Write3ds(const std::string& path, std::span<const Vec3> positions, std::span<const Face> faces,
              std::string* reason) {
    std::vector<uint8_t> image;
    try {
        ThreeDsImage(positions, faces, image);
    } catch (const std::bad_alloc&) {
        if (reason) *reason = "out of memory";
        return false;
    }
    return platform::ReplaceFile(path, image.data(), image.size(), reason);
}
