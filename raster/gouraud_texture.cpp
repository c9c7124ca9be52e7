#include "raster/raster.h"

// Not drawn yet.
void GouraudTextureTriangle(const TriangleSetup&, const RasterContext&) {}
