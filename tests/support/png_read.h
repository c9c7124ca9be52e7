// Reads an 8-bit RGB PNG (our screenshots) into 0x00RRGGBB pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool ReadPng(const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height);
// A width x height crop at (x, y).
std::vector<uint32_t> Crop(const std::vector<uint32_t>& pixels, int pitch, int x, int y, int width, int height);
