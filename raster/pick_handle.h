#pragma once

#include <cstdint>
#include <vector>

// Pick-buffer identities above every vertex, face and edge number: the
// texture area's corner handles, written by the frame's overlays and read
// by a left press in the view.
enum PickIdentity : uint16_t {
    PickTextureBottomRight = 0xFFFC,
    PickTextureTopLeft = 0xFFFD,
};

// The 6 x 6 pickable handle: yellow pixels in the view and the identity in
// the pick buffer, one entry per covered pixel at the given entry width
// (2, 4 or 6 bytes). Skipped whole when outside 4 < x < limitX, 4 < y < limitY.
void DrawPickHandle(uint32_t* viewImage, uint8_t* pickBuffer, int viewWidth, float x, float y,
                    uint64_t identity, int entryBytes, int limitX, int limitY);
