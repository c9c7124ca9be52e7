/*
 * Prepares geometry, maps and buffers for the rasterizers and draws them through the face
 * dispatcher. The usual order is MakeTorus, Project, then DrawBands, which clears the buffers and
 * passes the same inputs to the dispatcher for each band. MakeTriangle writes screen positions
 * directly and so takes the place of the first two steps. All steps share the fixture's mesh,
 * frame vertices, maps and buffers.
 */
#include "tests/support/render_fixture.h"

#include <cmath>

#include "mesh/vecmath.h"
#include "pipeline/frame_driver.h"

RenderFixture::RenderFixture(int w, int h) : width(w), height(h), image(w * h), depth(w * h) {
    // Distinct, smooth-ish map content: each channel a different function of
    // the texel position, so wrong coordinates show as wrong colours.
    for (int v = 0; v < MapSize; ++v) {
        for (int u = 0; u < MapSize; ++u) {
            int i = v * MapSize + u;
            // At u = 10, v = 4 this gives b = 5, g = 2, r = 3, so the light map holds 0x00030205
            // and the environment map 0xFF0EFDFA.
            uint32_t b = (u / 2) & 0xFF, g = (v / 2) & 0xFF, r = ((u + v) / 4) & 0xFF;
            maps.LightMap[i] = b | (g << 8) | (r << 16);
            maps.EnvironmentMap[i] = ((255 - b) | ((255 - g) << 8) | (((u ^ v) & 0xFF) << 16)) | 0xFF000000u;
            maps.TextureImage[i] = ((u ^ v) & 0xFF) | (((u * 3) & 0xFF) << 8) | (((v * 5) & 0xFF) << 16);
            maps.BumpMap[i] = static_cast<uint8_t>((u * 7 + v * 13 + ((u * v) >> 5)) & 0xFF);
        }
    }
}

void RenderFixture::MakeTorus(int rings, int sides) {
    const double pi = 3.14159265358979323846;
    // Every quad of the grid gives one vertex and two faces: 12 rings of 8 sides make 96 vertices
    // and 192 faces. Faces hold 16-bit indices, so rings * sides must stay within 65536.
    AllocateMesh(mesh, rings * sides, rings * sides * 2);
    ReserveFrameVertices(frame, mesh.VertexCount);
    // Dividing by 1.4 puts the outermost point, R + r, at exactly 1 while keeping the ratio of the
    // radii.
    const double R = 1.0 / 1.4, r = 0.4 / 1.4;
    for (int i = 0; i < rings; ++i) {
        double a = 2 * pi * i / rings;
        for (int j = 0; j < sides; ++j) {
            double b = 2 * pi * j / sides;
            int k = i * sides + j;
            Vec3 n = {static_cast<float>(std::cos(a) * std::cos(b)), static_cast<float>(std::sin(a) * std::cos(b)),
                      static_cast<float>(std::sin(b))};
            mesh.VertexArray[k] = {static_cast<float>((R + r * std::cos(b)) * std::cos(a)),
                                   static_cast<float>((R + r * std::cos(b)) * std::sin(a)),
                                   static_cast<float>(r * std::sin(b))};
            mesh.VertexNormals[k] = n;
            // Maps -1..1 to 0..512, so x = 0.5 becomes 384.
            mesh.TexCoords[k] = {static_cast<int16_t>(std::nearbyint(256 * mesh.VertexArray[k].x + 256)),
                                 static_cast<int16_t>(std::nearbyint(256 * mesh.VertexArray[k].y + 256))};
        }
    }
    int f = 0;
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < sides; ++j) {
            // The modulo closes the surface in both directions. For the last quad of a 12 x 8
            // torus, p = 95, q = 88, s = 7 and t = 0. The two faces run along their shared edge
            // q-s in opposite directions, which gives them the same winding.
            uint16_t p = static_cast<uint16_t>(i * sides + j);
            uint16_t q = static_cast<uint16_t>(i * sides + (j + 1) % sides);
            uint16_t s = static_cast<uint16_t>(((i + 1) % rings) * sides + j);
            uint16_t t = static_cast<uint16_t>(((i + 1) % rings) * sides + (j + 1) % sides);
            mesh.FaceArray[f++] = {p, s, q};
            mesh.FaceArray[f++] = {q, s, t};
        }
    }
}

// VertexArray is not filled here, so a call to Project afterwards would overwrite the given screen
// positions.
void RenderFixture::MakeTriangle(const Vec3 screen[3], const Vec3 normals[3]) {
    AllocateMesh(mesh, 3, 1);
    ReserveFrameVertices(frame, 3);
    for (int i = 0; i < 3; ++i) {
        frame.ScreenVertices[i] = screen[i];
        frame.RotatedNormals[i] = normals[i];
        mesh.VertexNormals[i] = normals[i];
        // The corners get (0, 100), (200, 250) and (400, 400).
        mesh.TexCoords[i] = {static_cast<int16_t>(i * 200), static_cast<int16_t>(100 + i * 150)};
    }
    mesh.FaceArray[0] = {0, 1, 2};
}

void RenderFixture::Project(int angleX, int angleY, int angleZ, float scale) {
    Matrix3 rotation = RotationFromAngles(angleX, angleY, angleZ);
    // Positions use the scaled copy; normals use the plain rotation, so the scale does not change
    // their length.
    Matrix3 scaled = rotation;
    ScaleMatrix(scaled, scale);
    TransformVectors(scaled, mesh.VertexArray.data(), frame.ScreenVertices.data(), mesh.VertexCount);
    TransformVectors(rotation, mesh.VertexNormals.data(), frame.RotatedNormals.data(), mesh.VertexCount);
    for (uint32_t i = 0; i < mesh.VertexCount; ++i) {
        // Moves the origin to the middle of the view, (160, 120) for 320 x 240. Depth gets no
        // offset.
        frame.ScreenVertices[i].x += static_cast<float>(width / 2);
        frame.ScreenVertices[i].y += static_cast<float>(height / 2);
    }
}

void RenderFixture::Clear(uint8_t mode) {
    std::fill(image.begin(), image.end(), 0u);
    // The clear value depends on the kind of depth the mode stores, so the buffers must be cleared
    // for the mode about to be drawn.
    std::fill(depth.begin(), depth.end(), DepthClear(ModeTable[mode].depth));
}

FrameInputs RenderFixture::Inputs(uint8_t mode) {
    // The result points into this fixture, so it must not outlive it or a resize of its buffers.
    return {&ModeTable[mode], &mesh, &frame, &maps, image.data(), depth.data(), width, height};
}

void RenderFixture::DrawBands(uint8_t mode, const std::vector<ScreenBand>& bands) {
    // Cleared once before all bands, not per band, so that they add up to one picture.
    Clear(mode);
    FrameInputs in = Inputs(mode);
    for (const ScreenBand& band : bands) DispatchFacesInBand(in, band);
}

// Asks for the bands of the worker set named in the mode's table entry, so the split can differ
// between modes.
std::vector<ScreenBand> RenderFixture::WorkerBands(uint8_t mode) const {
    const WorkerSet set = ModeTable[mode].workers;
    std::vector<ScreenBand> bands;
    for (int w = 0; w < WorkerCount(set); ++w) bands.push_back(WorkerBand(set, w, width, height));
    return bands;
}

ScreenBand RenderFixture::WholeView() const {
    // Rows come first, then columns, each as a start and an exclusive end; the casts need sizes
    // that fit 16 bits.
    return {0, static_cast<uint16_t>(height), 0, static_cast<uint16_t>(width)};
}
