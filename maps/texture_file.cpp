#include "maps/texture_file.h"

void ScrollTexture(Maps&, int, int) {}
