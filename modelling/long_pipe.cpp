/*
 * Holds the path editor of the pipe and the builder of its tube. Control points are projected into
 * screen points, a drag is added to those, and SamplePipePath turns them into the path, so each
 * stage relies on the one before having run. The drawing routines read the screen points and the
 * path, while BuildLongPipe works on whatever point array it is given and puts a square ring at
 * each point.
 */
#include "modelling/long_pipe.h"

#include <cmath>

#include "raster/draw.h"
#include "raster/fill.h"

namespace {

// From the path to each corner of the square, which makes its sides about 21.4 long.
constexpr float TubeRadius = 15.15f;

Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Scale(Vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
// An exact comparison is enough, because Normalise3 writes true zeros when there is no direction.
bool IsZero(Vec3 v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// A unit vector across d (unit), from the axis least along it.
Vec3 AnyAcross(Vec3 d) {
    // The smallest component of a unit vector is at most 0.58, so the cross product is at least
    // 0.81 long and cannot vanish. For d = (0, 0, 1) the x axis wins the tie and b is (0, 1, 0).
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    const Vec3 axis = ax <= ay && ax <= az ? Vec3{1, 0, 0} : ay <= az ? Vec3{0, 1, 0} : Vec3{0, 0, 1};
    Vec3 b = Cross3(d, axis);
    Normalise3(b);
    return b;
}

// The previous ring's b with its part along d taken out, so that a turn
// after a straight stretch still gives a ring across the new direction.
Vec3 CarriedAcross(Vec3 previous, Vec3 d) {
    // For previous = (0, 1, 0) and d = (0.6, 0.8, 0) this leaves (-0.48, 0.36, 0), normalised to
    // about (-0.8, 0.6, 0). If previous lies along d nothing is left, and AnyAcross supplies a
    // fresh vector.
    Vec3 b = Subtract3(previous, Scale(d, Dot3(previous, d)));
    Normalise3(b);
    return IsZero(b) ? AnyAcross(d) : b;
}

}  // namespace

int PipeSegmentsForOption(uint8_t option) {
    static constexpr int Segments[] = {2, 4, 8, 11};
    // The mask keeps the index inside the table for every option value.
    return Segments[option & 3];
}

void ResetPipeControlPoints(LongPipe& pipe, uint8_t segmentsOption) {
    pipe.PipeSegmentCount = PipeSegmentsForOption(segmentsOption);
    const int n = pipe.PipeSegmentCount;
    // The inner division is in integers. For n = 2 it gives 3, so steps of 60 degrees, and k = 6
    // comes back to the start; for n = 11 it gives 17, and the last point stops one step short of
    // the full circle.
    const long double theta = 3.141592653589793238462643383279502884L / ((3 * n + 1) / 2);
    for (int k = 0; k <= 3 * n; ++k) {
        const long double a = k * theta;
        const Matrix3 m = BuildRotationMatrix(static_cast<float>(std::sin(a)), static_cast<float>(std::cos(a)), 0, 1, 0, 1);
        pipe.PipeControlPoints[k + 1] = Transform(m, {1, 0, 0});
    }
}

// Rewrites the screen points from the control points on each call, so drag offsets added to them
// earlier don't build up.
void ProjectPipeControlPoints(LongPipe& pipe, const Matrix3& scaled, float centreX, float centreY) {
    const size_t count = pipe.ControlCount();
    TransformVectors(scaled, pipe.PipeControlPoints.data(), pipe.PipeScreenPoints.data(), count);
    for (size_t i = 0; i < count; ++i) {
        pipe.PipeScreenPoints[i].x += centreX;
        pipe.PipeScreenPoints[i].y += centreY;
    }
}

void SamplePipePath(LongPipe& pipe, bool bspline) {
    const int n = pipe.PipeSegmentCount, q = pipe.PipeSamples;
    // Bezier segments share only their end points and so advance by three control points; B-spline
    // segments advance by one, each using four. For n = 8 that is 8 against 22.
    const int segments = bspline ? 3 * n - 2 : n;
    const float delta = FastRcp(static_cast<float>(q));
    PipePath& path = pipe.path;
    uint32_t out = 0;
    for (int j = 0; j < segments; ++j) {
        // t starts at delta, not 0, because a segment's start is the end of the one before. The
        // path therefore begins one step after its first segment's start.
        const Vec3* P = &pipe.PipeScreenPoints[bspline ? j : 3 * j];
        // Four lanes of t, each next four one step of 4 delta further.
        float t4[4] = {delta * 1, delta * 2, delta * 3, delta * 4};
        const float step = delta * 4;
        // Each pass writes four points, so q must be a multiple of 4 or the segment would get more
        // than q of them.
        for (int i = 0; i < q; i += 4) {
            for (int lane = 0; lane < 4; ++lane) {
                const float t = t4[lane], s = 1 - t;
                float w[4];
                if (bspline) {
                    w[0] = s * s * s / 6;
                    w[1] = (3 * t * t * t - 6 * t * t + 4) / 6;
                    w[2] = (-3 * t * t * t + 3 * t * t + 3 * t + 1) / 6;
                    w[3] = t * t * t / 6;
                } else {
                    w[0] = s * s * s;
                    w[1] = 3 * s * s * t;
                    w[2] = 3 * s * t * t;
                    w[3] = t * t * t;
                }
                Vec3 p = Scale(P[0], w[0]);
                for (int k = 1; k < 4; ++k) p = Add(p, Scale(P[k], w[k]));
                path.points[out++] = p;
                t4[lane] += step;
            }
        }
    }
    path.count = out;
    // Without its last segment a Bezier tube finds real samples in the two points it reads past
    // its end. For n = 8 and q = 12 it follows 84 of 96 points.
    path.tubePoints = bspline ? out : out - q;
    // The tube reads two points past its last; a B-spline tube ends with the
    // path, so the last step continues.
    for (uint32_t k = out; k < out + 2; ++k)
        path.points[k] = Subtract3(Scale(path.points[k - 1], 2), path.points[k - 2]);
}

void DrawPipeControlPolygon(const LongPipe& pipe, uint32_t* image, int width, int height) {
    const DrawContext draw{image, width, 0x0000FF00};
    const size_t count = pipe.ControlCount();
    for (size_t i = 0; i + 1 < count; ++i) {
        const Vec3 &a = pipe.PipeScreenPoints[i], &b = pipe.PipeScreenPoints[i + 1];
        // Rounded before the test, so the values checked are the very ones converted to pixels:
        // -0.4 counts as column 0, and width - 0.4 is outside.
        const float ax = std::nearbyint(a.x), ay = std::nearbyint(a.y), bx = std::nearbyint(b.x), by = std::nearbyint(b.y);
        // Tested as floats: a point far outside does not fit an int, NaN fails.
        if (!(ax >= 0 && ax < width && ay >= 0 && ay < height && bx >= 0 && bx < width && by >= 0 && by < height))
            continue;
        DrawLine(draw, static_cast<int>(ax), static_cast<int>(ay), static_cast<int>(bx), static_cast<int>(by));
    }
}

void DrawPipeEditingView(LongPipe& pipe, const Matrix3& scaled, float centreX, float centreY, bool bspline,
                         const EditSelection& selection, float dx, float dy, const PickTarget& target) {
    ProjectPipeControlPoints(pipe, scaled, centreX, centreY);
    // The drag has to come after the projection, which would overwrite it, and before the
    // sampling, so that the path follows the dragged point. The control points themselves stay
    // unchanged.
    ApplyEditDrag(selection, dx, dy, pipe.PipeScreenPoints.data(), pipe.ControlCount());
    SamplePipePath(pipe, bspline);
    const int w = target.width, h = target.height;
    Fill32(target.image, static_cast<size_t>(w) * h, 0);
    for (uint32_t i = 0; i < pipe.path.count; ++i) {
        const float x = std::nearbyint(pipe.path.points[i].x), y = std::nearbyint(pipe.path.points[i].y);
        if (x >= 0 && x < w && y >= 0 && y < h)
            target.image[static_cast<size_t>(y) * w + static_cast<size_t>(x)] = 0x00FFFFFF;
    }
    DrawPipeControlPolygon(pipe, target.image, w, h);
}

// Uses the screen points as the last projection and drag left them, so the editing view has to be
// drawn first.
void DrawPipeHandles(const LongPipe& pipe, const PickTarget& target) {
    DrawVertexHandles(target, pipe.PipeScreenPoints.data(), pipe.ControlCount());
}

void BuildLongPipe(const Vec3* Q, uint32_t count, Vec3* vertices, Face* faces) {
    Vec3 d1 = {0, 0, 0}, b = {0, 0, 0};
    bool haveFrame = false;
    for (uint32_t p = 0; p < count; ++p) {
        Vec3 travel = Subtract3(Q[p + 1], Q[p]);
        Normalise3(travel);
        if (!IsZero(travel)) {
            d1 = travel;
        } else if (!haveFrame) {
            // Coincident points at the start: the first step that goes somewhere.
            for (uint32_t k = p + 1; k <= count && IsZero(d1); ++k) {
                d1 = Subtract3(Q[k + 1], Q[k]);
                Normalise3(d1);
            }
            // All the points coincide; any direction will do to keep the rings square.
            if (IsZero(d1)) d1 = {1, 0, 0};
        }
        // The next step reversed. Its cross product with d1 is normal to the plane of the turn:
        // going along x and then y gives (0, 0, -1). On a straight stretch it is zero.
        Vec3 back = Subtract3(Q[p + 1], Q[p + 2]);
        Normalise3(back);
        Vec3 across = Cross3(d1, back);
        Normalise3(across);
        // Without travel d1 is left from an earlier step or found further ahead, so the product
        // would not describe a turn at this point.
        if (!IsZero(across) && !IsZero(travel))
            b = across;
        else
            b = haveFrame ? CarriedAcross(b, d1) : AnyAcross(d1);
        haveFrame = true;
        const Vec3 r = Scale(b, TubeRadius);
        for (int k = 0; k < 4; ++k) {
            const double angle = k * 1.5707963267948966;
            const Matrix3 turn = AxisRotationMatrix(d1, static_cast<float>(std::sin(angle)), static_cast<float>(std::cos(angle)));
            // r is perpendicular to d1, so quarter turns about d1 give the four corners of a
            // square around Q[p].
            vertices[4 * p + k] = Add(Q[p], Transform(turn, r));
        }
    }
    Face* f = faces;
    for (uint32_t s = 0; s + 2 < count; ++s) {
        // For s = 0 the loop joins corners 0 to 3 with 4 to 7 on three sides. The fourth side is
        // written apart, since i + 1 would be 4, in the next ring, where corner 0 is needed.
        const uint32_t first = 4 * s, last = 4 * s + 3;
        for (uint32_t i = first; i < last; ++i) {
            *f++ = {i, i + 1, i + 4};
            *f++ = {i + 5, i + 4, i + 1};
        }
        *f++ = {last, first + 4, last + 4};
        *f++ = {first, first + 4, last};
    }
}
