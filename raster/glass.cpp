#include "raster/raster.h"

// Not drawn yet.
void GlassTriangle(const TriangleSetup&, const RasterContext&) {}
