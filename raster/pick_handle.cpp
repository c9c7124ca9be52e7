/*
 * Stamps a square handle around a rounded screen point, putting colour and identity at the same
 * pixel index of both buffers.
 */
#include "raster/pick_handle.h"

#include <cmath>
#include <cstring>

void DrawPickHandle(uint32_t* viewImage, uint8_t* pickBuffer, int viewWidth, float fx, float fy,
                    uint64_t identity, int entryBytes, int limitX, int limitY) {
    double rx = std::nearbyint(fx), ry = std::nearbyint(fy);
    // Testing the doubles before the cast rejects NaN and values too large for int.
    if (!(rx > 4 && rx < limitX && ry > 4 && ry < limitY)) return;
    int x = static_cast<int>(rx), y = static_cast<int>(ry);
    for (int row = y - 3; row <= y + 2; ++row) {
        for (int col = x - 3; col <= x + 2; ++col) {
            size_t index = static_cast<size_t>(row) * viewWidth + col;
            viewImage[index] = 0x00FFFF00;
            std::memcpy(&pickBuffer[index * entryBytes], &identity, entryBytes);
        }
    }
}
