// What a frame leaves for the next one: where it drew, so that the next
// clears only there. Nothing is known after anything but the object drew.
#include <algorithm>

#include "pipeline/frame_state.h"

namespace {

struct ColumnSpan {
    uint16_t left, right;
};

ColumnSpan Rounded(int lo, int hi, int width) {
    if (lo > hi) return {0, 0};
    return {static_cast<uint16_t>(std::clamp(lo - 2, 0, width)), static_cast<uint16_t>(std::clamp(hi + 3, 0, width))};
}

// The columns a band's items can reach (the corners of its faces, the
// ends of its edges, its vertices), rounded outwards as Bounds::Rect rounds
// the whole object's. column(v): vertex v's column as the walks round it.
template <typename Column>
ColumnSpan BandColumns(const FaceBins& bins, int band, const Mesh& mesh, Primitive primitive, Column&& column,
                       int width) {
    int lo = INT32_MAX, hi = INT32_MIN;
    auto add = [&](uint32_t v) {
        const int x = column(v);
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    };
    ForBandFaces(bins, band, [&](const uint32_t* items, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            switch (primitive) {
                case Primitive::Triangles: {
                    const Face& f = mesh.FaceArray[items[i]];
                    add(f.a), add(f.b), add(f.c);
                    break;
                }
                case Primitive::Edges: {
                    const Edge e = mesh.EdgeList[items[i]];
                    add(EdgeFirst(e)), add(EdgeSecond(e));
                    break;
                }
                case Primitive::Vertices: add(items[i]); break;
            }
        }
    });
    return Rounded(lo, hi, width);
}

}  // namespace

void RecordBandColumns(FrameState& s, int tile) {
    const FrameScratch& scratch = s.scratch;
    if (scratch.bins.drawnRows) {
        int lo, hi;
        DrawnColumns(scratch.bins, tile, lo, hi);
        const ColumnSpan drawn = Rounded(lo, hi, s.t.width);
        s.record->bandLeft[tile] = drawn.left;
        s.record->bandRight[tile] = drawn.right;
        return;
    }
    auto column = [&](uint32_t v) -> int {
        switch (s.mode.primitive) {
            case Primitive::Edges: return scratch.lineEnds[v].x;
            case Primitive::Vertices: return PointColumn(scratch.nodes[v]);
            case Primitive::Triangles: break;
        }
        return PointColumn(scratch.vertices[v].point);
    };
    const ColumnSpan drawn = BandColumns(scratch.bins, tile, s.mesh, s.mode.primitive, column, s.t.width);
    s.record->bandLeft[tile] = drawn.left;
    s.record->bandRight[tile] = drawn.right;
}

bool DrawnRect(const FrameState& s, PixelRect& r) {
    Bounds drawn;
    for (int i = 0; i < s.vertexItems; ++i) drawn.Merge(s.bounds[i]);
    r = drawn.Rect(s.t.width, s.t.height);
    return !(s.blur || s.mode.spotLightScene || s.touched || drawn.unknown);
}

void RecordView(FrameState& s) {
    if (!s.record) return;
    ViewClear& c = *s.record;
    PixelRect r;
    c.known = DrawnRect(s, r);
    c.depth = s.mode.depth;
    c.x0 = r.x0, c.y0 = r.y0, c.x1 = r.x1, c.y1 = r.y1;
    // The bands' columns were recorded as they were drawn.
    c.bandRows = c.known && s.tiled ? s.tileRows : 0;
    c.bandColumns = s.tileColumns;
}
