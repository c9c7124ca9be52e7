// What the frame draws over the finished object: the control net of a patch
// set, the texture-area frame and the outline of a swept surface's segment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh/mesh.h"
#include "raster/draw.h"

// The control net of one patch, its 16 indices into the projected control
// points: the segments along the four rows and the four columns, each
// drawn only when both ends lie strictly inside the view's border.
void DrawPatchNet(const DrawContext& target, const Vec3* screenPoints, const uint16_t indices[16], int viewWidth,
                  int viewHeight);

// A pickable handle at each of count entries, carrying the control point's
// index in 4-byte pick entries.
void DrawPatchHandles(uint32_t* viewImage, uint8_t* pickBuffer, int viewWidth, int viewHeight,
                      const Vec3* screenPoints, const uint16_t* indices, size_t count);

// The texture-area corner handle drawn over a view pixel: 1 the
// bottom-right (drawn last, so on top), 2 the top-left, 0 none. Read from
// the area itself, so that whatever else writes the pick buffer cannot
// hide the handles.
int TextureAreaHandleAt(const float area[4], int width, int height, int x, int y);

// The frame around the screen box of one segment's vertices, those of them
// below vertexCount, kept between (1, 1) and the limit.
void DrawSegmentRectangle(const DrawContext& target, const Vec3* screenVertices, uint32_t first, uint32_t count,
                          uint32_t vertexCount, float limitX, float limitY);
