#include "raster/raster.h"

// Not drawn yet.
void BumpTriangle(const TriangleSetup&, const RasterContext&) {}
void BumpTextureTriangle(const TriangleSetup&, const RasterContext&) {}
