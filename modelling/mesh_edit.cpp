#include "modelling/mesh_edit.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/workers.h"

namespace {

constexpr uint32_t Yellow = 0x00FFFF00;

// The 6 x 6 handle: columns x - 3 .. x + 2, rows y - 3 .. y + 2. Overlays
// draw hundreds of thousands of them a frame, so each row of pixels and of
// entries goes out in a few wide stores.
template <int Bytes>
void Handle(const PickTarget& t, int x, int y, uint64_t identity) {
    const int rowFirst = std::max(y - 3, t.rowBegin), rowLast = std::min(y + 2, t.rowEnd - 1);
    if (rowFirst > rowLast) return;
    // Six entries in a row, repeated into 36 bytes, built in registers.
    __m128i e0, e1;
    uint32_t e2 = 0;
    if constexpr (Bytes == 2) {
        e0 = e1 = _mm_set1_epi16(static_cast<short>(identity));
    } else if constexpr (Bytes == 4) {
        e0 = e1 = _mm_set1_epi32(static_cast<int>(identity));
    } else {
        const uint64_t id = identity & 0xFFFFFFFFFFFFull;
        const long long q0 = static_cast<long long>(id | id << 48), q1 = static_cast<long long>(id >> 16 | id << 32);
        const long long q2 = static_cast<long long>(id >> 32 | id << 16);
        e0 = _mm_set_epi64x(q1, q0);
        e1 = _mm_set_epi64x(q0, q2);
        e2 = static_cast<uint32_t>(id >> 16);
    }
    const __m128i yellow = _mm_set1_epi32(static_cast<int>(Yellow));
    for (int row = rowFirst; row <= rowLast; ++row) {
        const size_t first = static_cast<size_t>(row) * t.width + (x - 3);
        uint32_t* pixels = t.image + first;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), yellow);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pixels + 4), yellow);
        uint8_t* out = t.pick + first * Bytes;
        if constexpr (Bytes == 2) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), e0);
            const uint32_t tail = static_cast<uint32_t>(_mm_cvtsi128_si32(e0));
            std::memcpy(out + 8, &tail, 4);
        } else if constexpr (Bytes == 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), e0);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), e1);
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), e0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), e1);
            std::memcpy(out + 32, &e2, 4);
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

uint64_t AllOnes(int bytes) { return bytes >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * bytes)) - 1; }

// The entry under a view position, or all ones outside the view.
uint64_t ReadEntry(const PickTarget& t, int bytes, int x, int y) {
    if (x < 0 || y < 0 || x >= t.width || y >= t.height) return AllOnes(bytes);
    uint64_t entry = 0;
    std::memcpy(&entry, t.pick + (static_cast<size_t>(y) * t.width + x) * bytes, bytes);
    return entry;
}

}  // namespace

int PickEntryBytes(EditMode mode, bool pipeEditing) {
    if (pipeEditing) return 2;
    switch (mode) {
        case EditMode::Face: return 6;
        case EditMode::Edge: return 4;
        default: return 2;
    }
}

void DrawVertexHandles(const PickTarget& target, const Vec3* screen, size_t count) {
    int x = 0, y = 0;
    for (size_t i = 0; i < count; ++i)
        if (VertexCentre(target, screen[i].x, screen[i].y, x, y)) Handle<2>(target, x, y, i);
}

void DrawEditOverlay(const PickTarget& target, EditMode mode, const Vec3* screen, const Face* faces,
                     size_t faceCount, size_t vertexCount) {
    int x = 0, y = 0;
    switch (mode) {
        case EditMode::Off: break;
        case EditMode::Vertex: DrawVertexHandles(target, screen, vertexCount); break;
        case EditMode::Face:
            for (size_t i = 0; i < faceCount; ++i) {
                const Face f = faces[i];
                const Vec3 &a = screen[f.a], &b = screen[f.b], &c = screen[f.c];
                if (OtherCentre(target, (a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, x, y))
                    Handle<6>(target, x, y, f.a | uint64_t{f.b} << 16 | uint64_t{f.c} << 32);
            }
            break;
        case EditMode::Edge:
            for (size_t i = 0; i < faceCount; ++i) {
                const Face f = faces[i];
                const uint16_t ends[3][2] = {{f.a, f.b}, {f.b, f.c}, {f.c, f.a}};
                for (const auto& e : ends) {
                    const Vec3 &p = screen[e[0]], &q = screen[e[1]];
                    if (OtherCentre(target, (p.x + q.x) / 2, (p.y + q.y) / 2, x, y))
                        Handle<4>(target, x, y, e[0] | uint64_t{e[1]} << 16);
                }
            }
            break;
    }
}

void DrawEditOverlayOnWorkers(WorkerPool& pool, const PickTarget& target, EditMode mode, const Vec3* screen,
                              const Face* faces, size_t faceCount, size_t vertexCount) {
    if (mode == EditMode::Off) return;
    if (faceCount < 4096 && vertexCount < 4096) {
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
    const uint64_t entry = ReadEntry(target, entryBytes, x, y);
    if (entry == AllOnes(entryBytes)) return false;
    switch (entryBytes) {
        case 6:
            selection.face[0] = static_cast<uint16_t>(entry);
            selection.face[1] = static_cast<uint16_t>(entry >> 16);
            selection.face[2] = static_cast<uint16_t>(entry >> 32);
            break;
        case 4:
            selection.edge[0] = static_cast<uint16_t>(entry + 1);
            selection.edge[1] = static_cast<uint16_t>(entry >> 16);
            break;
        default: selection.vertex = static_cast<uint16_t>(entry + 1); break;
    }
    return true;
}

size_t SelectedVertices(const EditSelection& s, uint16_t out[6]) {
    size_t n = 0;
    auto add = [&](uint16_t v) {
        for (size_t i = 0; i < n; ++i)
            if (out[i] == v) return;
        out[n++] = v;
    };
    if (s.vertex != 0) add(static_cast<uint16_t>(s.vertex - 1));
    if (s.face[0] != 0 || s.face[1] != 0)
        for (uint16_t v : s.face) add(v);
    if (s.edge[0] != 0) {
        add(static_cast<uint16_t>(s.edge[0] - 1));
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

bool EditRelease(const EditSelection& selection, const PickTarget& target, int entryBytes, int x, int y,
                 const Matrix3& scaled, float centreX, float centreY, Vec3* positions, const Vec3* screen,
                 size_t count) {
    if (ReadEntry(target, entryBytes, x, y) == AllOnes(entryBytes)) return false;
    // A view scale zoomed out to nothing has no inverse.
    const Matrix3 inverse = InvertMatrix3(scaled);
    for (float e : inverse.m)
        if (!std::isfinite(e)) return false;
    uint16_t vertices[6];
    const size_t n = SelectedVertices(selection, vertices);
    bool moved = false;
    for (size_t i = 0; i < n; ++i) {
        const uint16_t v = vertices[i];
        if (v >= count) continue;
        positions[v] = Transform(inverse, {screen[v].x - centreX, screen[v].y - centreY, screen[v].z});
        moved = true;
    }
    return moved;
}
