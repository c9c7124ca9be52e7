/*
 * Paints the curve editor into one image that is both picture and pick map, and finds and moves
 * handles through it. ProfileHandleAt reads the identifier the last repaint left in a pixel, and
 * MoveProfileHandle stores a new position under that identifier. Neither moving nor randomising
 * touches the image or ProfilePoints, so RedrawProfileEditor has to follow before the new curve is
 * seen or swept. The axis functions read the handle positions directly.
 */
#include "modelling/profile.h"

#include <algorithm>
#include <cmath>

#include "maps/random.h"
#include "raster/draw.h"

namespace {

// The top byte 0xFF equals NoHandle, so bare background picks nothing.
constexpr uint32_t Background = 0xFF1F1F1F;
constexpr uint32_t PointColour = 0x00FF0000;
constexpr uint32_t AxisColour = 0x0000FFFF;
constexpr uint32_t LineColour = 0xFF00FF00;  // lines pick nothing
constexpr uint32_t CurveColour = 0xFFFFFFFF;

Vec3 PointOf(const uint16_t p[2]) { return {static_cast<float>(p[0]), static_cast<float>(p[1]), 0.0f}; }

}  // namespace

void RandomiseProfile(ProfileEditor& editor, uint16_t& randomState, uint16_t seed) {
    randomState = seed;
    // Each point takes two draws from the running state, x first; swapping them would give another
    // curve for the same seed.
    for (auto& point : editor.controlPoints) {
        point[0] = static_cast<uint16_t>(RandomRange(randomState, 0, 399));
        point[1] = static_cast<uint16_t>(RandomRange(randomState, 0, 399));
    }
}

void DrawHandle(uint32_t* image, int x, int y, uint32_t colour, uint8_t identifier) {
    // The limits keep the square inside the image: x = 5 fills columns 0 to 4, x = 395 fills 390
    // to 394. The stored point is not changed.
    x = std::clamp(x, 5, ProfileSize - 5);
    y = std::clamp(y, 5, ProfileSize - 5);
    const uint32_t pixel = (colour & 0x00FFFFFF) | static_cast<uint32_t>(identifier) << 24;
    for (int row = y - 2; row <= y + 2; ++row) std::fill_n(image + row * ProfileSize + x - 5, 5, pixel);
}

void EvaluateBezierSegment(const Vec3 control[4], Vec3 destination[ProfileSamples], uint32_t* image) {
    // Four parameters at a time, each group 4/24 further along.
    float t[4] = {1.0f / 24.0f, 2.0f / 24.0f, 3.0f / 24.0f, 4.0f / 24.0f};
    const float advance = 4.0f / 24.0f;
    for (int group = 0; group < ProfileSamples / 4; ++group) {
        for (int lane = 0; lane < 4; ++lane) {
            const float u = t[lane], s = 1.0f - u;
            const float w0 = s * s * s, w1 = 3.0f * s * s * u, w2 = 3.0f * s * u * u, w3 = u * u * u;
            const Vec3 p = {w0 * control[0].x + w1 * control[1].x + w2 * control[2].x + w3 * control[3].x,
                            w0 * control[0].y + w1 * control[1].y + w2 * control[2].y + w3 * control[3].y, 0.0f};
            // Group 1, lane 0 has t = 1/24 + 4/24 = 5/24 and lands in entry 4. t = 0 is not
            // sampled, so the curve starts one step past control[0].
            destination[4 * group + lane] = p;
            // Inside the hull of handles that stay in the area, so the
            // pixel is always there; the check costs nothing.
            const float x = std::nearbyint(p.x), y = std::nearbyint(p.y);
            if (x >= 0 && x < ProfileSize && y >= 0 && y < ProfileSize)
                image[static_cast<int>(y) * ProfileSize + static_cast<int>(x)] = CurveColour;
            t[lane] += advance;
        }
    }
}

void RedrawProfileEditor(ProfileEditor& editor, uint32_t* image) {
    std::fill_n(image, ProfileSize * ProfileSize, Background);
    const DrawContext lines{image, ProfileSize, LineColour};
    const auto& axis = editor.AxisHandles;
    DrawHandle(image, axis[0][0], axis[0][1], AxisColour, FirstAxisHandle);
    DrawHandle(image, axis[1][0], axis[1][1], AxisColour, SecondAxisHandle);
    DrawLine(lines, axis[0][0], axis[0][1], axis[1][0], axis[1][1]);
    const auto& cp = editor.controlPoints;
    for (int k = 0; k < 8; k += 2) DrawLine(lines, cp[k][0], cp[k][1], cp[k + 1][0], cp[k + 1][1]);
    // Painted after the lines, whose 0xFF top byte would otherwise cut into a handle's pick area.
    // Where two of these overlap, the higher number wins.
    for (int k = 0; k < 8; ++k) DrawHandle(image, cp[k][0], cp[k][1], PointColour, static_cast<uint8_t>(k));
    for (int s = 0; s < 2; ++s) {
        const Vec3 control[4] = {PointOf(cp[4 * s]), PointOf(cp[4 * s + 1]), PointOf(cp[4 * s + 2]),
                                 PointOf(cp[4 * s + 3])};
        EvaluateBezierSegment(control, editor.ProfilePoints + ProfileSamples * s, image);
    }
}

uint8_t ProfileHandleAt(const uint32_t* image, int x, int y) {
    if (x < 0 || x >= ProfileSize || y < 0 || y >= ProfileSize) return NoHandle;
    return static_cast<uint8_t>(image[y * ProfileSize + x] >> 24);
}

void MoveProfileHandle(ProfileEditor& editor, uint8_t handle, int x, int y) {
    uint16_t* point = handle < 8                   ? editor.controlPoints[handle]
                      : handle == FirstAxisHandle  ? editor.AxisHandles[0]
                      : handle == SecondAxisHandle ? editor.AxisHandles[1]
                                                   : nullptr;
    // NoHandle and the numbers 8 to 252 end here without a change.
    if (!point) return;
    // Clamped before the cast, since x = -3 would otherwise wrap to 65533.
    point[0] = static_cast<uint16_t>(std::clamp(x, 0, ProfileSize - 1));
    point[1] = static_cast<uint16_t>(std::clamp(y, 0, ProfileSize - 1));
}

Vec3 ProfileAxis(const ProfileEditor& editor) {
    const auto& a = editor.AxisHandles;
    // The uint16_t values promote to int before the subtraction, so going from 30 to 15 gives -15
    // and not a wrapped number.
    return {static_cast<float>(a[1][0] - a[0][0]), static_cast<float>(a[1][1] - a[0][1]), 0.0f};
}

float ProfileAxisLength(const ProfileEditor& editor) {
    const Vec3 d = ProfileAxis(editor);
    return std::sqrt(d.x * d.x + d.y * d.y);
}
