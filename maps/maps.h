// The tables the rasterizers read colours from: lights, light and
// environment maps, the texture, the bump map, and the random generator
// with the spot-light settings it changes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

constexpr int MapSize = 512;
constexpr int MapTexels = MapSize * MapSize;

// Colour triples are blue, green, red plus an unused fourth word, so that a
// triple loads as four lanes.
struct LightSource {
    float direction[3];
    uint16_t diffuse[4];
    uint16_t ambient[4];
    uint16_t highlight[4];
    uint16_t exponentSelector;
};

struct alignas(16) PixelLight {
    float direction[4];
    float diffuse[4];
    float ambient[4];
    float specular[4];
};

struct Maps {
    std::array<LightSource, 3> LightTable;
    std::array<PixelLight, 3> PixelLightTable;
    std::vector<uint32_t> LightMap = std::vector<uint32_t>(MapTexels);
    std::vector<uint32_t> EnvironmentMap = std::vector<uint32_t>(MapTexels);
    std::vector<uint32_t> TextureImage = std::vector<uint32_t>(MapTexels);
    std::vector<uint8_t> BumpMap = std::vector<uint8_t>(MapTexels);

    uint16_t RandomState = 0;
    float SpotLightPosition[4] = {-500.0f, -500.0f, -900.0f, 0.0f};
    float ShadowPlane[4] = {0.5f, 0.5f, 1.0f, 0.0f};

    Maps();  // the default light tables
};
