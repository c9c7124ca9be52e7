#include "modelling/mesh_edit.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/workers.h"

namespace {

constexpr uint32_t Yellow = 0x00FFFF00;

// The 6 x 6 handle: columns x - 3 .. x + 2, rows y - 3 .. y + 2. Overlays
// draw hundreds of thousands of them a frame, so each row of pixels and of
// entries goes out in a few wide stores. A 12-byte identity is `identity`
// (its first 8 bytes) followed by `high`.
template <int Bytes>
void Handle(const PickTarget& t, int x, int y, uint64_t identity, uint32_t high = 0) {
    static_assert(Bytes == 4 || Bytes == 8 || Bytes == 12);
    const int rowFirst = std::max(y - 3, t.rowBegin), rowLast = std::min(y + 2, t.rowEnd - 1);
    if (rowFirst > rowLast) return;
    // Six entries in a row, built once.
    __m128i e0 = _mm_setzero_si128(), e1 = e0, e2 = e0;
    if constexpr (Bytes == 4) {
        e0 = _mm_set1_epi32(static_cast<int>(identity));
    } else if constexpr (Bytes == 8) {
        e0 = _mm_set1_epi64x(static_cast<long long>(identity));
    } else {
        // Four entries are three registers: a b c | a b c | ...
        const int a = static_cast<int>(identity), b = static_cast<int>(identity >> 32), c = static_cast<int>(high);
        e0 = _mm_setr_epi32(a, b, c, a);
        e1 = _mm_setr_epi32(b, c, a, b);
        e2 = _mm_setr_epi32(c, a, b, c);
    }
    const __m128i yellow = _mm_set1_epi32(static_cast<int>(Yellow));
    for (int row = rowFirst; row <= rowLast; ++row) {
        const size_t first = static_cast<size_t>(row) * t.width + (x - 3);
        uint32_t* pixels = t.image + first;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), yellow);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pixels + 4), yellow);
        uint8_t* out = t.pick + first * Bytes;
        if constexpr (Bytes == 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), e0);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), e0);
        } else if constexpr (Bytes == 8) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), e0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), e0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), e0);
        } else {
            for (int half = 0; half < 2; ++half) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48 * half), e0);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48 * half + 16), e1);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48 * half + 32), e2);
            }
        }
    }
}

// Rounded centre, or false when outside the bounds; NaN is outside.
inline bool VertexCentre(const PickTarget& t, float fx, float fy, int& x, int& y) {
    const float rx = std::nearbyint(fx), ry = std::nearbyint(fy);
    if (!(rx >= 4 && rx < t.width - 4 && ry >= 4 && ry < t.height - 4)) return false;
    x = static_cast<int>(rx);
    y = static_cast<int>(ry);
    return true;
}

inline bool OtherCentre(const PickTarget& t, float fx, float fy, int& x, int& y) {
    const float rx = std::nearbyint(fx), ry = std::nearbyint(fy);
    if (!(rx > 4 && rx < t.width - 4 && ry > 4 && ry < t.height - 4)) return false;
    x = static_cast<int>(rx);
    y = static_cast<int>(ry);
    return true;
}

// An entry as up to three little-endian 32-bit numbers, zero beyond its
// width; `empty` when every byte of it is all ones (no handle there).
struct PickEntry {
    uint32_t number[3] = {0, 0, 0};
    bool empty = true;
};

// The entry under a view position; empty outside the view.
PickEntry ReadEntry(const PickTarget& t, int bytes, int x, int y) {
    PickEntry e;
    if (x < 0 || y < 0 || x >= t.width || y >= t.height) return e;
    uint8_t raw[12] = {};
    std::memcpy(raw, t.pick + (static_cast<size_t>(y) * t.width + x) * bytes, bytes);
    e.empty = std::all_of(raw, raw + bytes, [](uint8_t b) { return b == 0xFF; });
    std::memcpy(e.number, raw, sizeof raw);
    return e;
}

}  // namespace

int PickEntryBytes(EditMode mode, bool pipeEditing) {
    if (pipeEditing) return 4;
    switch (mode) {
        case EditMode::Face: return 12;
        case EditMode::Edge: return 8;
        default: return 4;
    }
}

void DrawVertexHandles(const PickTarget& target, const Vec3* screen, size_t count) {
    int x = 0, y = 0;
    for (size_t i = 0; i < count; ++i)
        if (VertexCentre(target, screen[i].x, screen[i].y, x, y)) Handle<4>(target, x, y, i);
}

namespace {

// The overlay of a mesh past 16-bit counts: a handle for each 12 x 12
// cell of the view at most, the element nearest the viewer among those
// whose centre lies in the cell (the later one on a tie), drawn in index
// order. Handles of millions of elements would cover the object in one
// yellow sheet, every one of them hidden under the next; these leave the
// object visible between them and each picks what it shows.
void DrawThinnedOverlay(const PickTarget& target, EditMode mode, const Vec3* screen, const Face* faces,
                        size_t faceCount, size_t vertexCount) {
    constexpr int Cell = 12;
    const int columns = (target.width + Cell - 1) / Cell, rows = (target.height + Cell - 1) / Cell;
    struct Choice {
        float z;
        uint64_t item;  // vertex, face, or 3 x face + edge; ~0: none
    };
    std::vector<Choice> cells(static_cast<size_t>(columns) * rows, Choice{0, ~uint64_t{0}});
    auto offer = [&](int x, int y, float z, uint64_t item) {
        Choice& c = cells[static_cast<size_t>(y / Cell) * columns + x / Cell];
        if (c.item == ~uint64_t{0} || !(z > c.z)) c = {z, item};
    };
    int x = 0, y = 0;
    if (mode == EditMode::Vertex) {
        for (size_t i = 0; i < vertexCount; ++i)
            if (VertexCentre(target, screen[i].x, screen[i].y, x, y)) offer(x, y, screen[i].z, i);
    } else {
        for (size_t i = 0; i < faceCount; ++i) {
            const Face f = faces[i];
            const Vec3 &a = screen[f.a], &b = screen[f.b], &c = screen[f.c];
            if (mode == EditMode::Face) {
                if (OtherCentre(target, (a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, x, y))
                    offer(x, y, (a.z + b.z + c.z) / 3, i);
                continue;
            }
            const Vec3* ends[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
            for (int k = 0; k < 3; ++k) {
                const Vec3 &p = *ends[k][0], &q = *ends[k][1];
                if (OtherCentre(target, (p.x + q.x) / 2, (p.y + q.y) / 2, x, y)) offer(x, y, (p.z + q.z) / 2, 3 * i + k);
            }
        }
    }
    std::vector<uint64_t> chosen;
    for (const Choice& c : cells)
        if (c.item != ~uint64_t{0}) chosen.push_back(c.item);
    std::sort(chosen.begin(), chosen.end());
    for (uint64_t item : chosen) {
        if (mode == EditMode::Vertex) {
            VertexCentre(target, screen[item].x, screen[item].y, x, y);
            Handle<4>(target, x, y, item);
            continue;
        }
        const Face f = faces[mode == EditMode::Face ? item : item / 3];
        const Vec3 &a = screen[f.a], &b = screen[f.b], &c = screen[f.c];
        if (mode == EditMode::Face) {
            OtherCentre(target, (a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, x, y);
            Handle<12>(target, x, y, f.a | uint64_t{f.b} << 32, f.c);
            continue;
        }
        const uint32_t ends[3][2] = {{f.a, f.b}, {f.b, f.c}, {f.c, f.a}};
        const uint32_t* e = ends[item % 3];
        OtherCentre(target, (screen[e[0]].x + screen[e[1]].x) / 2, (screen[e[0]].y + screen[e[1]].y) / 2, x, y);
        Handle<8>(target, x, y, e[0] | uint64_t{e[1]} << 32);
    }
}

bool PastSixteenBits(size_t faceCount, size_t vertexCount) { return faceCount > 65535 || vertexCount > 65535; }

}  // namespace

void DrawEditOverlay(const PickTarget& target, EditMode mode, const Vec3* screen, const Face* faces,
                     size_t faceCount, size_t vertexCount) {
    if (mode != EditMode::Off && PastSixteenBits(faceCount, vertexCount)) {
        DrawThinnedOverlay(target, mode, screen, faces, faceCount, vertexCount);
        return;
    }
    int x = 0, y = 0;
    switch (mode) {
        case EditMode::Off: break;
        case EditMode::Vertex: DrawVertexHandles(target, screen, vertexCount); break;
        case EditMode::Face:
            for (size_t i = 0; i < faceCount; ++i) {
                const Face f = faces[i];
                const Vec3 &a = screen[f.a], &b = screen[f.b], &c = screen[f.c];
                if (OtherCentre(target, (a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, x, y))
                    Handle<12>(target, x, y, f.a | uint64_t{f.b} << 32, f.c);
            }
            break;
        case EditMode::Edge:
            for (size_t i = 0; i < faceCount; ++i) {
                const Face f = faces[i];
                const uint32_t ends[3][2] = {{f.a, f.b}, {f.b, f.c}, {f.c, f.a}};
                for (const auto& e : ends) {
                    const Vec3 &p = screen[e[0]], &q = screen[e[1]];
                    if (OtherCentre(target, (p.x + q.x) / 2, (p.y + q.y) / 2, x, y))
                        Handle<8>(target, x, y, e[0] | uint64_t{e[1]} << 32);
                }
            }
            break;
    }
}

void DrawEditOverlayOnWorkers(WorkerPool& pool, const PickTarget& target, EditMode mode, const Vec3* screen,
                              const Face* faces, size_t faceCount, size_t vertexCount) {
    if (mode == EditMode::Off) return;
    if ((faceCount < 4096 && vertexCount < 4096) || PastSixteenBits(faceCount, vertexCount)) {
        DrawEditOverlay(target, mode, screen, faces, faceCount, vertexCount);
        return;
    }
    // Every centre is a mean of vertex positions, so the vertices' rows
    // bound the handles' rows; equal shares of those keep the workers busy
    // alike. NaN positions draw no handle and are left out.
    float top = static_cast<float>(target.height), bottom = 0;
    for (size_t i = 0; i < vertexCount; ++i) {
        top = std::min(top, screen[i].y);
        bottom = std::max(bottom, screen[i].y);
    }
    const int first = std::max(target.rowBegin, static_cast<int>(std::max(top, 0.0f)) - 4);
    const int last = std::min({target.rowEnd, target.height, static_cast<int>(std::min(bottom, static_cast<float>(target.height))) + 4});
    if (first >= last) return;
    pool.RunWorkers(MaxWorkers, [&](int band) {
        PickTarget t = target;
        t.rowBegin = first + (last - first) * band / MaxWorkers;
        t.rowEnd = first + (last - first) * (band + 1) / MaxWorkers;
        DrawEditOverlay(t, mode, screen, faces, faceCount, vertexCount);
    });
}

bool EditPress(EditSelection& selection, const PickTarget& target, int entryBytes, int x, int y) {
    const PickEntry entry = ReadEntry(target, entryBytes, x, y);
    if (entry.empty) return false;
    const uint32_t* n = entry.number;
    switch (entryBytes) {
        case 12:
            selection.face[0] = n[0];
            selection.face[1] = n[1];
            selection.face[2] = n[2];
            break;
        case 8:
            selection.edge[0] = n[0] + 1;
            selection.edge[1] = n[1];
            break;
        default: selection.vertex = n[0] + 1; break;
    }
    return true;
}

size_t SelectedVertices(const EditSelection& s, uint32_t out[6]) {
    size_t n = 0;
    auto add = [&](uint32_t v) {
        for (size_t i = 0; i < n; ++i)
            if (out[i] == v) return;
        out[n++] = v;
    };
    if (s.vertex != 0) add(s.vertex - 1);
    if (s.face[0] != 0 || s.face[1] != 0)
        for (uint32_t v : s.face) add(v);
    if (s.edge[0] != 0) {
        add(s.edge[0] - 1);
        add(s.edge[1]);
    }
    return n;
}

FrameDrag EditDrag(const EditSelection& selection, float dx, float dy) {
    FrameDrag drag;
    drag.count = SelectedVertices(selection, drag.vertices);
    drag.dx = dx;
    drag.dy = dy;
    return drag;
}

void ApplyEditDrag(const EditSelection& selection, float dx, float dy, Vec3* screen, size_t count) {
    ApplyFrameDrag(EditDrag(selection, dx, dy), screen, count);
}

bool EditRelease(const EditSelection& selection, const Matrix3& scaled, float centreX, float centreY,
                 Vec3* positions, const Vec3* screen, size_t count, float dx, float dy) {
    // A view scale zoomed out to nothing has no inverse.
    const Matrix3 inverse = InvertMatrix3(scaled);
    for (float e : inverse.m)
        if (!std::isfinite(e)) return false;
    uint32_t vertices[6];
    const size_t n = SelectedVertices(selection, vertices);
    bool moved = false;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t v = vertices[i];
        if (v >= count) continue;
        positions[v] = Transform(inverse, {screen[v].x + dx - centreX, screen[v].y + dy - centreY, screen[v].z});
        moved = true;
    }
    return moved;
}
