#include "raster/raster.h"

// Not drawn yet.
void MappedTriangle(const TriangleSetup&, const RasterContext&, const uint32_t*, bool) {}
