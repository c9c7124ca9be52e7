/*
 * Times scaling an image into the texture buffer and decoding a PNG held in memory, with the
 * pictures, and the encoded file for the decoder, made before the timing loops start.
 */
#include <benchmark/benchmark.h>

#include <png.h>

#include <cstring>
#include <vector>

#include "formats/image.h"
#include "formats/texture_scale.h"
#include "maps/maps.h"

namespace {

RgbImage Picture(int width, int height) {
    RgbImage image;
    std::string reason;
    ReserveImage(image, width, height, reason);
    // Byte 9 is 261 % 251 = 10; the pattern repeats after 251 bytes and is the same on every run.
    for (size_t i = 0; i < image.rgb.size(); ++i) image.rgb[i] = static_cast<uint8_t>(i * 29 % 251);
    return image;
}

// A photograph's size shrunk, a small picture grown, and the texture's own.
void ScaleToTexture(benchmark::State& state) {
    const RgbImage image = Picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<uint32_t> texels(MapTexels);
    for (auto _ : state) {
        // This benchmark's own name hides the two-argument function from ordinary lookup, so the
        // call finds it through the type of image.
        ScaleToTexture(image, texels.data());
        benchmark::DoNotOptimize(texels.data());
    }
}
BENCHMARK(ScaleToTexture)->Args({4000, 3000})->Args({300, 200})->Args({512, 512})->Unit(benchmark::kMillisecond);

void DecodePng(benchmark::State& state) {
    const RgbImage image = Picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // Given a null buffer, libpng only stores the byte count in size; the second call fills a
    // buffer of that length. A row stride of 0 means tightly packed rows.
    png_image_write_to_memory(&png, nullptr, &size, 0, image.rgb.data(), 0, nullptr);
    std::vector<uint8_t> file(size);
    png_image_write_to_memory(&png, file.data(), &size, 0, image.rgb.data(), 0, nullptr);
    for (auto _ : state) {
        RgbImage decoded;
        std::string reason;
        benchmark::DoNotOptimize(DecodeImage(file.data(), size, decoded, reason));
    }
}
BENCHMARK(DecodePng)->Args({4000, 3000})->Unit(benchmark::kMillisecond);

}  // namespace
