/*
 * Tells a picture's kind from its first bytes and decodes it to packed RGB rows through libpng or
 * libjpeg, handing BMP data to DecodeBmp. Each decoder here reads the picture's size first, passes
 * it through ReserveImage, and only then lets the library write into the buffer, so the pixel
 * limit holds before decoding. Failures come back as false with a reason; libjpeg's arrive by
 * longjmp, which DecodeJpeg turns into the same form.
 */
#include "formats/image.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

ImageKind SniffImage(const uint8_t* data, size_t size) {
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::memcmp(data, png, 8) == 0) return ImageKind::Png;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImageKind::Jpeg;
    // "BM" alone is too short a signature: a RAW picture may begin with it.
    // The header's size and its one plane make it sure.
    if (size >= 26 && data[0] == 'B' && data[1] == 'M') {
        // The last byte is widened before its shift, as 0x80 << 24 would not fit a signed int.
        const uint32_t header = data[14] | data[15] << 8 | data[16] << 16 | static_cast<uint32_t>(data[17]) << 24;
        // The plane count follows 16-bit sides in a 12-byte header (14 + 4 + 2 + 2 = 22) and
        // 32-bit sides in the others (14 + 4 + 4 + 4 = 26).
        const size_t planes = header == 12 ? 22 : 26;
        const bool known = header == 12 || header == 40 || header == 52 || header == 56 || header == 64 ||
                           header == 108 || header == 124;
        if (known && size >= planes + 2 && data[planes] == 1 && data[planes + 1] == 0) return ImageKind::Bmp;
    }
    return ImageKind::None;
}

bool ReserveImage(RgbImage& image, uint64_t width, uint64_t height, std::string& reason) {
    if (width == 0 || height == 0) {
        reason = "a picture without pixels";
        return false;
    }
    // The product is taken in 64 bits, so 32-bit sides cannot wrap it. 8192 x 8192 is exactly the
    // limit and passes; the casts to int below then fit as well.
    if (width * height > MaxImagePixels) {
        reason = "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels, more than this program reads";
        return false;
    }
    try {
        // assign, unlike resize, also clears pixels left in an image that is used again.
        image.rgb.assign(3 * width * height, 0);
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
        return false;
    }
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    return true;
}

bool DecodeImage(const uint8_t* data, size_t size, RgbImage& image, std::string& reason) {
    switch (SniffImage(data, size)) {
        case ImageKind::Png: return DecodePng(data, size, image, reason);
        case ImageKind::Jpeg: return DecodeJpeg(data, size, image, reason);
        case ImageKind::Bmp: return DecodeBmp(data, size, image, reason);
        case ImageKind::None: break;
    }
    reason = "not a PNG, JPEG or BMP picture";
    return false;
}

bool DecodePng(const uint8_t* data, size_t size, RgbImage& image, std::string& reason) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, size)) {
        reason = std::string("damaged PNG: ") + png.message;
        return false;
    }
    // Set after the header is read, since that call fills in the file's own format; libpng then
    // converts grey, palette and 16-bit pictures to 8-bit RGB.
    png.format = PNG_FORMAT_RGB;
    if (!ReserveImage(image, png.width, png.height, reason)) {
        png_image_free(&png);
        return false;
    }
    // Transparency is laid over the zeroed buffer, that is over black.
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
        reason = std::string("damaged PNG: ") + png.message;
        png_image_free(&png);
        return false;
    }
    png_image_free(&png);
    return true;
}

namespace {

// manager must stay the first member: JpegFail casts libjpeg's pointer to it back to the whole
// struct.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that its error exit never return, so this one jumps to the setjmp in
// DecodeJpegRows after saving the message.
void JpegFail(j_common_ptr info) {
    JpegError* error = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, error->message);
    std::longjmp(error->jump, 1);
}

// Warnings are not printed; a file that ends before its picture does is
// refused rather than shown half grey.
void JpegMessage(j_common_ptr info, int level) {
    // Negative levels are warnings; other than the early end, they let decoding go on.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) JpegFail(info);
}

// Nothing with a destructor may live here: a failure jumps out of libjpeg
// back to the setjmp.
bool DecodeJpegRows(jpeg_decompress_struct& info, JpegError& error, const uint8_t* data, size_t size,
                    RgbImage& image, std::string& reason) {
    if (setjmp(error.jump)) return false;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // Must follow jpeg_read_header, which sets a default output colour space. Grey pictures are
    // expanded to three channels.
    info.out_color_space = JCS_RGB;
    if (!ReserveImage(image, info.image_width, info.image_height, reason)) return false;
    jpeg_start_decompress(&info);
    // The rows below are written at libjpeg's output size into a buffer reserved from the header's
    // size, so the two must agree.
    if (info.output_width != static_cast<JDIMENSION>(image.width) ||
        info.output_height != static_cast<JDIMENSION>(image.height) || info.output_components != 3) {
        std::snprintf(error.message, sizeof error.message, "unexpected output layout");
        return false;
    }
    while (info.output_scanline < info.output_height) {
        // jpeg_read_scanlines advances output_scanline, which moves the row on: at width 100,
        // scanline 2 starts at byte 600.
        JSAMPROW row = image.rgb.data() + 3 * static_cast<size_t>(image.width) * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, RgbImage& image, std::string& reason) {
    jpeg_decompress_struct info;
    JpegError error;
    error.message[0] = 0;
    info.err = jpeg_std_error(&error.manager);
    // The handlers are replaced after jpeg_std_error, which would otherwise overwrite them with
    // its defaults.
    error.manager.error_exit = JpegFail;
    error.manager.emit_message = JpegMessage;
    jpeg_create_decompress(&info);
    const bool ok = DecodeJpegRows(info, error, data, size, image, reason);
    jpeg_destroy_decompress(&info);
    // A refusal by ReserveImage has already given its reason, which is kept.
    if (!ok && reason.empty()) reason = std::string("damaged JPEG: ") + error.message;
    return ok;
}
