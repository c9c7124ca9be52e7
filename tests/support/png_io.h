#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads an 8-bit RGB or RGBA PNG into 0x00RRGGBB words.
bool ReadPng(const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height);
