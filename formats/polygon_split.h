// Polygons of a model file as triangles, the same way wherever they come
// from (the library's meshes in the import child, our own OBJ reader), so
// that a file gives the same faces by either path. Every step is float
// arithmetic in a fixed order: the results are exact copies, not near.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace polygon_split {

using Triangles = std::vector<std::array<uint32_t, 3>>;

struct P3 {
    float x, y, z;
};

template <class Point>
P3 At(const Point* points, uint32_t i) {
    return {points[i].x, points[i].y, points[i].z};
}
inline P3 Minus(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline float Dot(P3 a, P3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// To unit length by one reciprocal; a zero vector stays.
inline P3 Unit(P3 v) {
    const float length = std::sqrt(Dot(v, v));
    if (length == 0) return v;
    const float inverse = 1.0f / length;
    return {v.x * inverse, v.y * inverse, v.z * inverse};
}
inline float Cross2(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

// A quad has at most one corner where it folds inwards; the split goes
// from there (from the first corner when there is none).
template <class Point>
void SplitQuad(const Point* points, const uint32_t* q, Triangles& out) {
    unsigned start = 0;
    for (unsigned i = 0; i < 4; ++i) {
        const P3 p = At(points, q[i]);
        const P3 before = Unit(Minus(At(points, q[(i + 3) % 4]), p));
        const P3 across = Unit(Minus(At(points, q[(i + 2) % 4]), p));
        const P3 after = Unit(Minus(At(points, q[(i + 1) % 4]), p));
        if (std::acos(Dot(before, across)) + std::acos(Dot(after, across)) > static_cast<float>(M_PI)) {
            start = i;
            break;
        }
    }
    out.push_back({q[start], q[(start + 1) % 4], q[(start + 2) % 4]});
    out.push_back({q[start], q[(start + 2) % 4], q[(start + 3) % 4]});
}

// A polygon of five or more corners, as ears cut from its outline projected
// on the plane it most faces; a polygon that has no ear left (it crosses
// itself) gives the rest as a fan.
template <class Point>
void CutEars(const Point* points, const std::vector<uint32_t>& polygon, Triangles& out) {
    const size_t n = polygon.size();
    // Newell's normal picks the axis to drop.
    P3 normal{0, 0, 0};
    for (size_t i = 0; i < n; ++i) {
        const P3 a = At(points, polygon[i]), b = At(points, polygon[(i + 1) % n]);
        normal.x += (a.y - b.y) * (a.z + b.z);
        normal.y += (a.z - b.z) * (a.x + b.x);
        normal.z += (a.x - b.x) * (a.y + b.y);
    }
    int u = 0, v = 1;
    float sign = normal.z;
    const float ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
    if (ax >= ay && ax >= az) u = 1, v = 2, sign = normal.x;
    else if (ay >= az) u = 2, v = 0, sign = normal.y;
    if (sign < 0) std::swap(u, v);
    std::vector<float> px(n), py(n);
    for (size_t i = 0; i < n; ++i) {
        const P3 p = At(points, polygon[i]);
        const float c[3] = {p.x, p.y, p.z};
        px[i] = c[u];
        py[i] = c[v];
    }
    std::vector<size_t> left(n);
    for (size_t i = 0; i < n; ++i) left[i] = i;
    auto inside = [&](size_t a, size_t b, size_t c, size_t p) {
        const float d1 = Cross2(px[b] - px[a], py[b] - py[a], px[p] - px[a], py[p] - py[a]);
        const float d2 = Cross2(px[c] - px[b], py[c] - py[b], px[p] - px[b], py[p] - py[b]);
        const float d3 = Cross2(px[a] - px[c], py[a] - py[c], px[p] - px[c], py[p] - py[c]);
        return d1 >= 0 && d2 >= 0 && d3 >= 0;
    };
    // Quadratic in the corners: a huge polygon is fanned instead.
    constexpr size_t MaxEarCorners = 1024;
    size_t at = 0, tries = 0;
    while (left.size() > 3 && n <= MaxEarCorners && tries < left.size()) {
        const size_t m = left.size();
        const size_t a = left[(at + m - 1) % m], b = left[at % m], c = left[(at + 1) % m];
        bool ear = Cross2(px[b] - px[a], py[b] - py[a], px[c] - px[b], py[c] - py[b]) > 0;
        for (size_t k = 0; ear && k < m; ++k) {
            const size_t p = left[k];
            if (p != a && p != b && p != c && inside(a, b, c, p)) ear = false;
        }
        if (!ear) {
            at = (at + 1) % m;
            ++tries;
            continue;
        }
        out.push_back({polygon[a], polygon[b], polygon[c]});
        left.erase(left.begin() + static_cast<long>(at % m));
        at = at % left.size();
        tries = 0;
    }
    for (size_t k = 1; k + 1 < left.size(); ++k) out.push_back({polygon[left[0]], polygon[left[k]], polygon[left[k + 1]]});
}

}  // namespace polygon_split
