#include "maps/texture.h"

void FillStripes(Maps&) {}
void FillXorPattern(Maps&) {}
void FillWhite(Maps&) {}
