#include "raster/raster.h"

// Not drawn yet.
void ShadedLine(const LineEnd&, const LineEnd&, const RasterContext&) {}
