#include "raster/raster.h"

// Not drawn yet.
void FlatTriangle(const TriangleSetup&, const RasterContext&) {}
void FlatTriangleFloat(const TriangleSetup&, const RasterContext&) {}
