/*
 * Builds picture files as byte vectors from pixels the test supplies. Bitmaps are put together
 * field by field through two little-endian writers, so a test can also ask for unusual headers.
 * PNG and JPEG data come from the library encoders and are copied into a vector the caller owns.
 */
#include "tests/support/picture_files.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Low byte first: 0x1234 goes out as 34 12.
void Put16(Bytes& b, uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}

}  // namespace

Bytes Bmp(int width, int height, int bits, uint32_t compression, const Bytes& extra, const std::vector<Bytes>& rows,
          bool core, uint32_t paletteUsed) {
    // The info header is built apart from the file header because its size enters the pixel
    // offset.
    Bytes info;
    if (core) {
        Put32(info, 12);
        Put16(info, width);
        Put16(info, height);
        Put16(info, 1);
        Put16(info, bits);
    } else {
        Put32(info, 40);
        // The casts keep the bit pattern of a negative number, so a height of -2 is stored as FE
        // FF FF FF, which marks a top-down bitmap.
        Put32(info, static_cast<uint32_t>(width));
        Put32(info, static_cast<uint32_t>(height));
        Put16(info, 1);
        Put16(info, bits);
        Put32(info, compression);
        for (int i = 0; i < 3; ++i) Put32(info, 0);
        Put32(info, paletteUsed);
        Put32(info, 0);
    }
    Bytes b = {'B', 'M'};
    Put32(b, 0);
    Put32(b, 0);
    // Offset of the first row: a 40-byte header with a 1024-byte palette gives 14 + 40 + 1024 =
    // 1078.
    Put32(b, static_cast<uint32_t>(14 + info.size() + extra.size()));
    b.insert(b.end(), info.begin(), info.end());
    b.insert(b.end(), extra.begin(), extra.end());
    // Each row is taken by copy, so the padding leaves the caller's data alone; five bytes gain
    // three zeros.
    for (Bytes row : rows) {
        while (row.size() % 4) row.push_back(0);
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

Bytes EncodePng(int width, int height, uint32_t format, const Bytes& pixels) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = width;
    png.height = height;
    png.format = format;
    png_alloc_size_t size = 0;
    // With no buffer this call only reports the size needed; the second call encodes and sets the
    // size really used.
    png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, nullptr);
    Bytes out(size);
    EXPECT_TRUE(png_image_write_to_memory(&png, out.data(), &size, 0, pixels.data(), 0, nullptr));
    out.resize(size);
    return out;
}

Bytes EncodeJpeg(int width, int height, int components, const Bytes& pixels) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    // This must follow jpeg_set_defaults, which fills in the sampling factors and would halve the
    // chroma of an RGB picture.
    for (int c = 0; c < info.num_components; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(pixels.data()) + static_cast<size_t>(info.next_scanline) * width * components;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Buffer and size are final only after jpeg_finish_compress. The library allocated the buffer
    // with malloc, hence the free below.
    Bytes out(buffer, buffer + size);
    free(buffer);
    return out;
}

