// What the window procedure keeps between messages.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/platform.h"

// The turn a rotation drag asks for: the drag's distance over 4 in each
// direction, wrapped at 16 bits; the frame loop reads the low 8 bits.
struct DragAngles {
    uint16_t horizontal = 0, vertical = 0;
    bool operator==(const DragAngles&) const = default;
};

struct InputState {
    uint16_t PendingCommand = 0;
    // Where the current rotation drag began; none while no drag turns.
    std::optional<platform::ClientPoint> RotateDragStart;
    DragAngles CustomAngles;
    uint8_t TextureHandleDrag = 0;  // 0 none, 1 bottom-right corner, 2 top-left corner
    uint8_t RightButtonHeld = 0;
    platform::ClientPoint RightDragPosition;
    bool profilePresented = false;  // the profile editor went to the window last pass
    // The wheel's zoom: the scale it began from, notches since, and the
    // scale it left (any other value means something else zoomed).
    float wheelBase = 0;
    int32_t wheelLevel = 0;
    float wheelScale = -1;
    // The texture as it was before the first scroll since it was last set,
    // so that Home can put it back; empty while it is unscrolled.
    std::vector<uint32_t> unscrolledTexture;
};
