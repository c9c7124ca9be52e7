#include "raster/raster.h"

// Not drawn yet.
void TexturedPhongTriangle(const TriangleSetup&, const RasterContext&) {}
