#include "formats/threeds.h"

bool Count3ds(const uint8_t*, size_t, uint32_t& vertices, uint32_t& faces) {
    vertices = faces = 0;
    return false;
}

void Fill3ds(const uint8_t*, size_t, Mesh&) {}
