// STL files, binary and text, read by us: the corners joined where they
// coincide, as the library's import gives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/own_reading.h"
#include "formats/triangles.h"

// Read fills `set`; Refused and LeftToLibrary say why in `reason`, and a
// file left to the library may be one we do not follow exactly.
OwnReading ReadStl(const uint8_t* data, size_t size, TriangleSet& set, std::string& reason);
