// The panel as it must look, built pixel by pixel from the button table
// and the font's ink, without the drawing primitives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/panel.h"

constexpr uint32_t Green = 0x0000FF00;
constexpr uint32_t White = 0x00FFFFFF;

// 400 x 250 pixels: black, inclusive green frames, white captions at
// (x0 + 3, y0) and option labels at (x0 + 93, y0).
std::vector<uint32_t> ExpectedPanel(const Panel& panel);

// Ink of a text in white at (x, y) on an image of the given pitch.
void ExpectText(std::vector<uint32_t>& image, int pitch, const char* text, int x, int y);

// Positions of the first few differing pixels, for failure messages.
std::string DescribeDifferences(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, int pitch);
