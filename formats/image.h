// Pictures in the common formats (PNG, JPEG, BMP), decoded to 8-bit RGB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // rows top first, red, green, blue
};

enum class ImageKind : uint8_t { None, Png, Jpeg, Bmp };

// A picture larger than this many pixels is refused before it is decoded.
constexpr uint64_t MaxImagePixels = uint64_t{1} << 26;

// By the signature at the start of the data; this many bytes always tell.
constexpr size_t ImageSignatureBytes = 28;
ImageKind SniffImage(const uint8_t* data, size_t size);

// False with a reason in plain words; the image is then unspecified.
bool DecodeImage(const uint8_t* data, size_t size, RgbImage& image, std::string& reason);

bool DecodePng(const uint8_t* data, size_t size, RgbImage& image, std::string& reason);
bool DecodeJpeg(const uint8_t* data, size_t size, RgbImage& image, std::string& reason);
bool DecodeBmp(const uint8_t* data, size_t size, RgbImage& image, std::string& reason);

// Checks a picture's size against the limit and reserves its pixels.
bool ReserveImage(RgbImage& image, uint64_t width, uint64_t height, std::string& reason);
