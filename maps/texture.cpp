#include "maps/texture.h"

void FillStripes(Maps&) {}
void FillXorPattern(Maps&) {}
void FillWhite(Maps&) {}
void ScrollTexture(Maps&, int, int) {}
