// The picture decoders on arbitrary bytes: every input is refused with a
// reason or decodes to a picture of the size it declares, and a small one
// scales to the texture as the X key would scale it.
#include <string>
#include <vector>

#include "formats/image.h"
#include "formats/texture_scale.h"
#include "fuzz/fuzz_check.h"
#include "maps/maps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RgbImage image;
    std::string reason;
    if (!DecodeImage(data, size, image, reason)) {
        FUZZ_CHECK(!reason.empty());
        return 0;
    }
    FUZZ_CHECK(image.width > 0 && image.height > 0);
    FUZZ_CHECK(image.rgb.size() == 3 * static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    if (static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height) <= 65536) {
        static std::vector<uint32_t> texels(MapTexels);
        FUZZ_CHECK(ScaleToTexture(image, texels.data()));
    }
    return 0;
}
