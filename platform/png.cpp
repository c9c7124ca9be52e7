#include <cstdio>
#include <new>
#include <vector>

#include <png.h>

#include "platform/platform.h"

namespace platform {

namespace {

void Append(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void NoFlush(png_structp) {}

// The whole file in memory, so that it reaches its name complete or not at all.
bool EncodePng(const uint32_t* pixels, int width, int height, std::vector<uint8_t>& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, Append, NoFlush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            row[3 * x + 0] = static_cast<png_byte>(p >> 16);
            row[3 * x + 1] = static_cast<png_byte>(p >> 8);
            row[3 * x + 2] = static_cast<png_byte>(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

// Pixels are blue, green, red, fourth byte; the fourth byte is not shown, so
// the PNG is plain RGB.
bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height, std::string* reason) {
    std::vector<uint8_t> bytes;
    bool encoded = false;
    try {
        encoded = EncodePng(pixels, width, height, bytes);
    } catch (const std::bad_alloc&) {
    }
    if (!encoded) {
        if (reason) *reason = "out of memory";
        return false;
    }
    return ReplaceFile(path, bytes.data(), bytes.size(), reason);
}

}  // namespace platform
