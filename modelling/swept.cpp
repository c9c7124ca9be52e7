#include "modelling/swept.h"

#include <cmath>
#include <cstring>

#include "mesh/vecmath.h"

namespace {

constexpr int Steps = 24;  // of 15 degrees, around every sweep

// Ring k's rotation: callers pass the cosine as s and the sine as c, which
// turns by 90 degrees minus the step's angle.
Matrix3 RingMatrix(Vec3 axis, int k) {
    const double theta = 6.283185307179586 * k / Steps;
    return AxisRotationMatrix(axis, static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta)));
}

bool IsZero(Vec3 v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// Revolution of one profile segment: ring k at base + 24 k.
void Revolve(const Vec3* profile, Vec3 axis, Vec3* out) {
    Normalise3(axis);
    // Coincident axis handles give no direction; the editor's vertical
    // keeps the surface finite.
    if (IsZero(axis)) axis = {0.0f, 1.0f, 0.0f};
    for (int k = 0; k < Steps; ++k) TransformVectors(RingMatrix(axis, k), profile, out + ProfileSamples * k, ProfileSamples);
}

// Tube along one profile segment: a circle of radius L about the middle of
// every step, across the step. after is the point that follows the segment.
void Tube(const Vec3* profile, Vec3 after, float radius, Vec3* out) {
    Vec3 tangent[Steps];
    int firstGood = -1;
    for (int r = 0; r < Steps; ++r) {
        const Vec3 next = r + 1 < Steps ? profile[r + 1] : after;
        tangent[r] = Subtract3(next, profile[r]);
        Normalise3(tangent[r]);
        if (firstGood < 0 && !IsZero(tangent[r])) firstGood = r;
    }
    // Coincident points give no direction across the step: such a ring
    // keeps the frame of the ring before it (the first good one at the start).
    const Vec3 fallback = firstGood < 0 ? Vec3{1.0f, 0.0f, 0.0f} : tangent[firstGood];
    for (int r = 0; r < Steps; ++r)
        if (IsZero(tangent[r])) tangent[r] = r == 0 ? fallback : tangent[r - 1];

    for (int r = 0; r < Steps; ++r) {
        const Vec3 cur = profile[r], next = r + 1 < Steps ? profile[r + 1] : after;
        const Vec3 arm = {(next.x - cur.x) / 2, (next.y - cur.y) / 2, radius};
        for (int k = 1; k <= Steps; ++k) {
            const Vec3 p = Transform(RingMatrix(tangent[r], k), arm);
            out[Steps * r + k - 1] = {p.x + cur.x, p.y + cur.y, p.z};
        }
    }
}

// Turns a segment's 576 points about the centre of their bounding box.
void RotateSegment(Vec3* points, const SegmentAngles& angles) {
    Vec3 lo = points[0], hi = points[0];
    for (uint32_t i = 1; i < SegmentVertices; ++i) {
        lo = {std::fmin(lo.x, points[i].x), std::fmin(lo.y, points[i].y), std::fmin(lo.z, points[i].z)};
        hi = {std::fmax(hi.x, points[i].x), std::fmax(hi.y, points[i].y), std::fmax(hi.z, points[i].z)};
    }
    const Vec3 centre = {lo.x + (hi.x - lo.x) / 2, lo.y + (hi.y - lo.y) / 2, lo.z + (hi.z - lo.z) / 2};
    // The segment angles are A, B, C of the rotation, in the frame's steps.
    const Matrix3 m = RotationFromAngles(static_cast<int32_t>(angles.c), static_cast<int32_t>(angles.b),
                                         static_cast<int32_t>(angles.a));
    for (uint32_t i = 0; i < SegmentVertices; ++i) {
        const Vec3 p = Transform(m, Subtract3(points[i], centre));
        points[i] = {p.x + centre.x, p.y + centre.y, p.z + centre.z};
    }
}

Face MakeFace(uint32_t a, uint32_t b, uint32_t c) {
    return {a, b, c};
}

// Both ends of the profile stay open; the sweep closes.
Face* RevolutionFaces(uint32_t base, Face* out) {
    auto v = [base](int k, int j) { return base + 24 * k + j; };
    for (int k = 0; k < 23; ++k) {
        for (int j = 0; j < 23; ++j) {
            *out++ = MakeFace(v(k, j), v(k + 1, j), v(k, j + 1));
            *out++ = MakeFace(v(k, j + 1), v(k + 1, j), v(k + 1, j + 1));
        }
    }
    for (int j = 0; j < 23; ++j) {
        *out++ = MakeFace(v(0, j), v(0, j + 1), v(23, j));
        *out++ = MakeFace(v(23, j), v(0, j + 1), v(23, j + 1));
    }
    return out;
}

Face* TubeFaces(uint32_t base, int strips, Face* out) {
    auto v = [base](int r, int k) { return base + 24 * r + k; };
    for (int r = 0; r < strips; ++r) {
        for (int k = 0; k < 23; ++k) {
            *out++ = MakeFace(v(r, k), v(r + 1, k), v(r, k + 1));
            *out++ = MakeFace(v(r + 1, k), v(r + 1, k + 1), v(r, k + 1));
        }
    }
    for (int r = 0; r < strips; ++r) {
        *out++ = MakeFace(v(r, 0), v(r, 23), v(r + 1, 0));
        *out++ = MakeFace(v(r + 1, 0), v(r, 23), v(r + 1, 23));
    }
    return out;
}

}  // namespace

void BuildSweptSurface(SweptKind kind, const ProfileEditor& editor, const SegmentAngles angles[2], SweptSurface& out) {
    const Vec3* profile = editor.ProfilePoints;
    const Vec3 axis = ProfileAxis(editor);
    const float radius = ProfileAxisLength(editor);
    // The last step of the profile has no point after it; the tube carries
    // the step before it on.
    const Vec3 last = profile[47], beforeLast = profile[46];
    const Vec3 beyond = {2 * last.x - beforeLast.x, 2 * last.y - beforeLast.y, 0.0f};

    // The second tube's last two rings get no triangles and are dropped,
    // but they still count for the box the segment turns about.
    Vec3 second[SegmentVertices];
    Face* faces = out.faces;
    switch (kind) {
        case SweptKind::Revolution:
            Revolve(profile, axis, out.vertices);
            Revolve(profile + ProfileSamples, axis, second);
            faces = RevolutionFaces(SegmentVertices, RevolutionFaces(0, faces));
            break;
        case SweptKind::Pipe:
            Tube(profile, profile[ProfileSamples], radius, out.vertices);
            Tube(profile + ProfileSamples, beyond, radius, second);
            faces = TubeFaces(SegmentVertices, 21, TubeFaces(0, 22, faces));
            break;
        case SweptKind::PipeAndRevolution:
            Tube(profile, profile[ProfileSamples], radius, out.vertices);
            Revolve(profile + ProfileSamples, axis, second);
            faces = RevolutionFaces(SegmentVertices, TubeFaces(0, 22, faces));
            break;
    }
    for (int s = 0; s < 2; ++s) SegmentRange(kind, s, out.segmentFirst[s], out.segmentCount[s]);
    RotateSegment(out.vertices, angles[0]);
    RotateSegment(second, angles[1]);
    for (uint32_t i = 0; i < out.segmentCount[1]; ++i) out.vertices[SegmentVertices + i] = second[i];
    out.VertexCount = SegmentVertices + out.segmentCount[1];
    out.FaceCount = static_cast<uint32_t>(faces - out.faces);
}

void SegmentRange(SweptKind kind, int segment, uint32_t& first, uint32_t& count) {
    first = segment == 0 ? 0 : SegmentVertices;
    // The second tube stops after its 22nd ring.
    count = segment == 1 && kind == SweptKind::Pipe ? 22 * 24 : SegmentVertices;
}

void DragSegment(SegmentAngles& angles, int x, int y) {
    angles.a = static_cast<uint32_t>(x) & 0xFF;
    angles.b = static_cast<uint32_t>(y - 100) & 0xFF;
}

bool InstallSweptSurface(const SweptSurface& surface, Mesh& mesh, TexMapping mapping) {
    if (!ResizeMesh(mesh, surface.VertexCount, surface.FaceCount)) return false;
    std::memcpy(mesh.VertexArray.data(), surface.vertices, sizeof(Vec3) * surface.VertexCount);
    std::memcpy(mesh.FaceArray.data(), surface.faces, sizeof(Face) * surface.FaceCount);
    NormaliseVertices(mesh.VertexArray.data(), mesh.VertexCount);
    ComputeFaceNormals(mesh);
    ComputeVertexNormals(mesh);
    ComputeTexCoords(mesh, mapping);
    // A mesh operation may have changed the triangles since the last build.
    BuildEdgeList(mesh);
    return true;
}
