#include "raster/raster.h"

// Not drawn yet.
void TexturedLine(const LineEnd&, const LineEnd&, const RasterContext&, const uint32_t*) {}
