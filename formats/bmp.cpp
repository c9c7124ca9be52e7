// Windows and OS/2 bitmaps: palettes of 1, 4 and 8 bits, 16-, 24- and
// 32-bit pixels with or without bit masks, bottom-up or top-down rows.
#include <bit>

#include "formats/image.h"

namespace {

// Both readers build the number byte by byte, so neither alignment nor the machine's byte order
// matters. They check no bounds: the caller must know that two or four bytes are there.
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

constexpr uint32_t PlainPixels = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, AlphaBitFields = 6;

// One colour channel picked out by its mask and widened to eight bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0, bits = 0;

    explicit Channel(uint32_t m = 0) : mask(m) {
        // A zero mask leaves bits at 0, and the channel then reads as 0 for each pixel. 0x03E0
        // gives shift 5 and 5 bits.
        if (m) {
            shift = std::countr_zero(m);
            bits = std::popcount(m);
        }
    }
    uint8_t operator()(uint32_t pixel) const {
        if (!bits) return 0;
        uint32_t v = (pixel & mask) >> shift;
        // Wide channels keep their top eight bits; narrow ones are scaled with rounding so that
        // the largest value becomes 255. With 5 bits, 31 gives (7905 + 15) / 31 = 255 and 16 gives
        // (4080 + 15) / 31 = 132.
        if (bits > 8) return static_cast<uint8_t>(v >> (bits - 8));
        const uint32_t top = (1u << bits) - 1;
        return static_cast<uint8_t>((v * 255 + top / 2) / top);
    }
};

bool Fail(std::string& reason, const char* why) {
    reason = std::string("damaged or unsupported BMP: ") + why;
    return false;
}

}  // namespace

bool DecodeBmp(const uint8_t* data, size_t size, RgbImage& image, std::string& reason) {
    // 14 bytes of file header and 12 of the smallest bitmap header. The subtraction of 14 below
    // relies on this check, as it could wrap otherwise.
    if (size < 26) return Fail(reason, "shorter than its headers");
    const uint32_t pixelOffset = Read32(data + 10);
    const uint32_t headerSize = Read32(data + 14);
    if (headerSize < 12 || size - 14 < headerSize) return Fail(reason, "shorter than its headers");
    const uint8_t* h = data + 14;
    const bool core = headerSize < 40;
    if (core && headerSize != 12) return Fail(reason, "an unknown header");
    // 64 bits hold the negated height even for the lowest 32-bit value.
    int64_t width, height;
    uint32_t bitsPerPixel, compression = PlainPixels, paletteUsed = 0;
    if (core) {
        width = Read16(h + 4);
        height = Read16(h + 6);
        bitsPerPixel = Read16(h + 10);
    } else {
        width = static_cast<int32_t>(Read32(h + 4));
        height = static_cast<int32_t>(Read32(h + 8));
        bitsPerPixel = Read16(h + 14);
        compression = Read32(h + 16);
        paletteUsed = Read32(h + 32);
    }
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (width <= 0) return Fail(reason, "no width");
    if (compression == Rle8 || compression == Rle4) return Fail(reason, "run-length compressed pixels");
    if (compression != PlainPixels && compression != BitFields && compression != AlphaBitFields)
        return Fail(reason, "compressed pixels");

    // Masks follow a 40-byte header, or are part of the longer ones.
    size_t paletteStart = 14 + headerSize;
    Channel red, green, blue;
    if (compression == BitFields || compression == AlphaBitFields) {
        if (bitsPerPixel != 16 && bitsPerPixel != 32) return Fail(reason, "bit masks on palette pixels");
        // Byte 54 holds the first mask in both layouts, so the same reads serve a 40-byte header
        // and a longer one.
        size_t at = 14 + 40;
        if (headerSize == 40) paletteStart += compression == BitFields ? 12 : 16;
        if (size < at + 12) return Fail(reason, "shorter than its bit masks");
        red = Channel(Read32(data + at));
        green = Channel(Read32(data + at + 4));
        blue = Channel(Read32(data + at + 8));
    } else if (bitsPerPixel == 16) {
        red = Channel(0x7C00), green = Channel(0x03E0), blue = Channel(0x001F);
    } else if (bitsPerPixel == 32) {
        red = Channel(0xFF0000), green = Channel(0xFF00), blue = Channel(0xFF);
    }

    uint8_t palette[256][3] = {};
    uint32_t paletteSize = 0;
    if (bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8) {
        // Zero used colours stands for the full palette, such as 16 at 4 bits. The limit that
        // follows also keeps the copy inside the 256 entries.
        paletteSize = paletteUsed ? paletteUsed : 1u << bitsPerPixel;
        if (paletteSize > (1u << bitsPerPixel)) return Fail(reason, "a palette larger than its pixels can name");
        const size_t entry = core ? 3 : 4;
        if (paletteStart + entry * paletteSize > size) return Fail(reason, "shorter than its palette");
        for (uint32_t i = 0; i < paletteSize; ++i) {
            const uint8_t* e = data + paletteStart + entry * i;
            palette[i][0] = e[2];
            palette[i][1] = e[1];
            palette[i][2] = e[0];
        }
    } else if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) {
        return Fail(reason, "an unknown number of bits per pixel");
    }

    // Rows are padded to four bytes: three 24-bit pixels take (72 + 31) / 32 * 4 = 12. Width and
    // depth are above zero here, so the stride is at least 4 and can be divided by below.
    const uint64_t stride = (static_cast<uint64_t>(width) * bitsPerPixel + 31) / 32 * 4;
    // Dividing the bytes left by the stride avoids a product of stride and height that could
    // overflow.
    if (pixelOffset > size || (size - pixelOffset) / stride < static_cast<uint64_t>(height))
        return Fail(reason, "shorter than its pixels");
    if (!ReserveImage(image, static_cast<uint64_t>(width), static_cast<uint64_t>(height), reason)) return false;

    for (int64_t row = 0; row < height; ++row) {
        // Output runs from the top, so a bottom-up file of three rows is read as 2, 1, 0.
        const uint8_t* src = data + pixelOffset + stride * static_cast<uint64_t>(topDown ? row : height - 1 - row);
        uint8_t* out = image.rgb.data() + 3 * static_cast<size_t>(width) * static_cast<size_t>(row);
        for (int64_t x = 0; x < width; ++x, out += 3) {
            if (paletteSize) {
                const uint64_t bit = static_cast<uint64_t>(x) * bitsPerPixel;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 1 starts at bit 4
                // and shifts by 8 - 4 - 4 = 0, taking the low half of the byte.
                const uint32_t index =
                    (src[bit / 8] >> (8 - bitsPerPixel - bit % 8)) & ((1u << bitsPerPixel) - 1);
                // A palette may be shorter than the index range, so this can fail after earlier
                // pixels are already written; callers must go by the return value.
                if (index >= paletteSize) return Fail(reason, "a pixel naming a colour beyond the palette");
                out[0] = palette[index][0];
                out[1] = palette[index][1];
                out[2] = palette[index][2];
            } else if (bitsPerPixel == 24) {
                out[0] = src[3 * x + 2];
                out[1] = src[3 * x + 1];
                out[2] = src[3 * x];
            } else {
                const uint32_t pixel = bitsPerPixel == 16 ? Read16(src + 2 * x) : Read32(src + 4 * x);
                out[0] = red(pixel);
                out[1] = green(pixel);
                out[2] = blue(pixel);
            }
        }
    }
    return true;
}
