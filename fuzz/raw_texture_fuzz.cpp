// The RAW texture loader on arbitrary files: a picture's worth of bytes
// becomes the texture exactly, anything shorter leaves it untouched.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "fuzz/fuzz_check.h"
#include "formats/texture_file.h"
#include "maps/maps.h"

// The random part of the name is drawn once per process, so each run rewrites one file and
// parallel fuzzers are unlikely to share it.
static const std::string& InputPath() {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("quorvane-raw-fuzz-" + std::to_string(std::random_device{}()) + ".raw"))
            .string();
    return path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Maps maps;
    static RawTextureFile file;
    const uint32_t marker = 0x00123456;
    // The tables outlive a run, so texels from an earlier input could pass for untouched ones
    // without this refill.
    std::fill(maps.TextureImage.begin(), maps.TextureImage.end(), marker);
    {
        // The block's end closes the stream, so the bytes are in the file before the loader opens
        // it.
        std::ofstream out(InputPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        FUZZ_CHECK(out.good());
    }
    const bool loaded = ReadRawTexture(InputPath(), file, maps.TextureImage.data());
    FUZZ_CHECK(loaded == (size >= RawTextureBytes));
    for (size_t i = 0; i < MapTexels; ++i) {
        // Bytes 1, 2, 3 must give 0x00030201: first byte lowest, top byte zero.
        const uint32_t want = loaded ? static_cast<uint32_t>(data[3 * i]) | static_cast<uint32_t>(data[3 * i + 1]) << 8 |
                                           static_cast<uint32_t>(data[3 * i + 2]) << 16
                                     : marker;
        FUZZ_CHECK(maps.TextureImage[i] == want);
    }
    return 0;
}
