/*
 * Turns view angles into a rotation matrix and adds a drag's offset to the screen positions of its
 * vertices.
 */
#include "mesh/view_math.h"

#include <cmath>

Matrix3 RotationFromAngles(int32_t angleX, int32_t angleY, int32_t angleZ) {
    // z, y, x as A, B, C.
    const long double step = 6.283185307179586476925286766559L / 256.0L;
    // An angle of 64 is a quarter turn; negative angles and those past 255 simply wrap round.
    auto s = [&](int32_t a) { return static_cast<float>(std::sin(step * a)); };
    auto c = [&](int32_t a) { return static_cast<float>(std::cos(step * a)); };
    return BuildRotationMatrix(s(angleZ), c(angleZ), s(angleY), c(angleY), s(angleX), c(angleX));
}

void ApplyFrameDrag(const FrameDrag& drag, Vec3* screen, size_t count) { ApplyFrameDrag(drag, screen, 0, count); }

void ApplyFrameDrag(const FrameDrag& drag, Vec3* screen, size_t first, size_t end) {
    for (size_t i = 0; i < drag.count; ++i) {
        const size_t v = drag.vertices[i];
        if (v < first || v >= end) continue;
        // Only x and y move; the depth in z stays.
        screen[v].x += drag.dx;
        screen[v].y += drag.dy;
    }
}
