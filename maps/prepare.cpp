/*
 * Normalises the lights first, since both maps built from them use the directions as stored.
 */
#include "maps/prepare.h"

#include "maps/lights.h"
#include "maps/texture.h"

void PrepareMaps(Maps& maps, BumpSource bumps) {
    NormaliseLights(maps);
    NormalisePixelLights(maps);
    BuildEnvironmentMap(maps);
    BuildLightMap(maps);
    BuildBumpMap(maps, bumps);
    FillStripes(maps);
}
