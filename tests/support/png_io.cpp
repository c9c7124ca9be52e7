/*
 * Reads a PNG through libpng's simplified interface, which converts the stored format to four
 * bytes a pixel.
 */
#include "tests/support/png_io.h"

#include <png.h>

bool ReadPng(const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_BGRA;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    pixels.assign(static_cast<size_t>(width) * height, 0);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
    // BGRA bytes read as little-endian words hold alpha on top; clearing it leaves 0x00RRGGBB.
    for (uint32_t& p : pixels) p &= 0x00FFFFFF;
    return true;
}
