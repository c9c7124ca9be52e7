#include "raster/raster.h"

// Not drawn yet.
void PhongTriangle(const TriangleSetup&, const RasterContext&) {}
