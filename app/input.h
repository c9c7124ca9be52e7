// What the window procedure keeps between messages.
#pragma once

#include <cstdint>

struct InputState {
    uint16_t PendingCommand = 0;
    uint32_t RotateDragStart = 0;  // client position; a zero low half means no drag
    uint32_t CustomAngles = 0;     // horizontal angle in the low half, vertical in the high
    uint8_t TextureHandleDrag = 0;  // 0 none, 1 bottom-right corner, 2 top-left corner
    uint8_t RightButtonHeld = 0;
    uint32_t RightDragPosition = 0;
    bool ProfilePresented = false;  // the profile editor went to the window last pass
    // The wheel's zoom: the scale it began from, notches since, and the
    // scale it left (any other value means something else zoomed).
    float WheelBase = 0;
    int32_t WheelLevel = 0;
    float WheelScale = -1;
};
