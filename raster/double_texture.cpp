#include "raster/raster.h"

// Not drawn yet.
void DoubleTextureTriangle(const TriangleSetup&, const RasterContext&) {}
