/*
 * Turns tables of bicubic patches into one indexed triangle mesh. LoadPatchSet unpacks a table
 * into points and point numbers; BuildPatchSurface normalises the points, samples each patch on
 * its own 9 x 9 grid and then welds vertices that lie close together. Each patch writes its own
 * vertices even along a common border, so the patches are joined only by the weld.
 */
#include "modelling/teaset.h"

#include <cmath>

#include "mesh/derived.h"
#include "mesh/vecmath.h"
#include "mesh/weld.h"

PatchSet LoadPatchSet(const PatchSetTable& table) {
    PatchSet set;
    set.patches.resize(16 * static_cast<size_t>(table.patchCount));
    // The tables number points from 1, the set from 0.
    for (size_t k = 0; k < set.patches.size(); ++k) set.patches[k] = static_cast<uint16_t>(table.patches[k] - 1);
    set.points.resize(table.pointCount);
    for (size_t i = 0; i < set.points.size(); ++i)
        set.points[i] = {table.points[3 * i], table.points[3 * i + 1], table.points[3 * i + 2]};
    return set;
}

Teaset::Teaset() {
    for (int s = 0; s < TeasetCount; ++s) sets[s] = LoadPatchSet(TeasetTables[s]);
}

namespace {

// The four cubic weights, which add up to 1: t = 0.5 gives 0.125, 0.375, 0.375, 0.125.
void Bernstein(float t, float w[4]) {
    const float s = 1.0f - t;
    w[0] = s * s * s;
    w[1] = 3.0f * s * s * t;
    w[2] = 3.0f * s * t * t;
    w[3] = t * t * t;
}

}  // namespace

void TessellatePatch(const Vec3 control[16], Vec3 vertices[PatchVertices], Face faces[PatchFaces]) {
    // Coordinates apart, so that each row is a four-term dot product.
    float px[16], py[16], pz[16];
    for (int k = 0; k < 16; ++k) {
        px[k] = control[k].x;
        py[k] = control[k].y;
        pz[k] = control[k].z;
    }
    // The estimate of 1/8 falls just short of it, and so does the last
    // sample of every row and column: the weld closes those hairlines.
    const float step = FastRcp(8.0f);
    float u = 0.0f;
    for (int i = 0; i <= 8; ++i, u += step) {
        float wu[4];
        Bernstein(u, wu);
        float v = 0.0f;
        for (int j = 0; j <= 8; ++j, v += step) {
            float wv[4];
            Bernstein(v, wv);
            float x = 0.0f, y = 0.0f, z = 0.0f;
            for (int r = 0; r < 4; ++r) {
                const int row = 4 * r;
                // u weights the four points within a row of control, v the four rows.
                x += wv[r] * (wu[0] * px[row] + wu[1] * px[row + 1] + wu[2] * px[row + 2] + wu[3] * px[row + 3]);
                y += wv[r] * (wu[0] * py[row] + wu[1] * py[row + 1] + wu[2] * py[row + 2] + wu[3] * py[row + 3]);
                z += wv[r] * (wu[0] * pz[row] + wu[1] * pz[row + 1] + wu[2] * pz[row + 2] + wu[3] * pz[row + 3]);
            }
            vertices[9 * i + j] = {x, y, z};
        }
    }
    Face* out = faces;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            // a + 9 is one step on in u, a + 1 one step in v. The first cell gives (0, 9, 1) and
            // (9, 10, 1), wound the same way.
            const uint32_t a = 9 * i + j;
            *out++ = {a, a + 9, a + 1};
            *out++ = {a + 9, a + 10, a + 1};
        }
    }
}

float WeldTolerance(uint8_t option) {
    static constexpr float Tolerances[] = {0.009f, 0.0009f, 0.00009f};
    // An option past the table takes the finest tolerance.
    return Tolerances[option < 3 ? option : 2];
}

PatchSurfaceCounts BuildPatchSurface(PatchSet& set, float tolerance, Vec3* vertices, Face* faces) {
    // Changes the set in place. It comes before the weld because the fixed tolerances suit only
    // one scale of object.
    NormaliseVertices(set.points.data(), set.points.size());
    const uint32_t patches = set.patchCount();
    for (uint32_t p = 0; p < patches; ++p) {
        Vec3 control[16];
        for (int k = 0; k < 16; ++k) control[k] = set.points[set.patches[16 * p + k]];
        Face* patchFaces = faces + PatchFaces * p;
        TessellatePatch(control, vertices + PatchVertices * p, patchFaces);
        const uint32_t base = PatchVertices * p;
        for (uint32_t f = 0; f < PatchFaces; ++f) {
            // TessellatePatch numbers each patch from 0; the base moves the corners to the patch's
            // place in the shared array.
            patchFaces[f].a += base;
            patchFaces[f].b += base;
            patchFaces[f].c += base;
        }
    }
    const uint32_t faceCount = PatchFaces * patches;
    // vertices needs room for the count before welding, which can exceed the one returned.
    const uint32_t vertexCount = WeldVertices(vertices, PatchVertices * patches, faces, faceCount, tolerance);
    return {vertexCount, faceCount};
}
