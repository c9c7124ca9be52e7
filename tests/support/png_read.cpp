/*
 * Decodes a PNG row by row with libpng's classic interface, and cuts rectangles out of such pixel
 * arrays. Formats other than 8-bit RGB are refused, not converted.
 */
#include "tests/support/png_read.h"

#include <cstdio>

#include <png.h>

bool ReadPng(const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // The null tests come first so that setjmp has a valid structure. A later libpng error jumps
    // back here with a nonzero result, and this branch then releases everything and reports
    // failure.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    width = static_cast<int>(png_get_image_width(png, info));
    height = static_cast<int>(png_get_image_height(png, info));
    // For another format the result is false and pixels stays untouched, though width and height
    // are already set.
    bool rgb = png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8;
    if (rgb) {
        std::vector<png_byte> row(static_cast<size_t>(width) * 3);
        pixels.assign(static_cast<size_t>(width) * height, 0);
        for (int y = 0; y < height; ++y) {
            png_read_row(png, row.data(), nullptr);
            // Bytes 12 34 56 become 0x00123456.
            for (int x = 0; x < width; ++x)
                pixels[static_cast<size_t>(y) * width + x] =
                    static_cast<uint32_t>(row[3 * x]) << 16 | static_cast<uint32_t>(row[3 * x + 1]) << 8 | row[3 * x + 2];
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return rgb;
}

// The rectangle must lie inside the source, as no index is checked.
std::vector<uint32_t> Crop(const std::vector<uint32_t>& pixels, int pitch, int x, int y, int width, int height) {
    std::vector<uint32_t> out;
    out.reserve(static_cast<size_t>(width) * height);
    for (int row = y; row < y + height; ++row)
        for (int col = x; col < x + width; ++col) out.push_back(pixels[static_cast<size_t>(row) * pitch + col]);
    return out;
}
