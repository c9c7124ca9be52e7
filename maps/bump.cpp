#include "maps/bump.h"

void BuildBumpMap(Maps&, BumpSource) {}
