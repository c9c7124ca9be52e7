// Wavefront OBJ files read by us: positions, texture coordinates, faces of
// any corner count, groups and objects, corners joined where they coincide,
// as the library's import gives them. Material libraries, and the forms we
// do not follow exactly, are left to the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/own_reading.h"
#include "formats/triangles.h"

// Read fills `set`; Refused and LeftToLibrary say why in `reason`.
OwnReading ReadObj(const uint8_t* data, size_t size, TriangleSet& set, std::string& reason);

// True when a file that begins with these bytes is left to the library
// whatever follows them, as ReadObj would leave it: most such files say so
// in their first lines (an mtllib), and the rest need not be read.
bool ObjLeftToLibrary(const uint8_t* data, size_t size);
