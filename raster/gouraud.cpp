#include "raster/raster.h"

// Not drawn yet.
void GouraudTriangle(const TriangleSetup&, const RasterContext&) {}
