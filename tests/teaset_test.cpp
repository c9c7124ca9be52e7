/*
 * Checks the teaset's patch tables, the mesh made from them and the overlay that shows their
 * control points. The tables are compared with a fresh run of their generator and tested for size
 * and index range. The mesh tests go through Build, which loads one set and welds it at a given
 * tolerance; Sample then finds where each grid sample went after welding, and SharedBorderSamples
 * uses that to see whether neighbouring patches really share vertices. The overlay tests draw into
 * small images and look at single pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "modelling/teaset.h"
#include "pipeline/overlays.h"
#include "tests/support/process.h"

namespace {

// A file that cannot be opened gives an empty string, which the next test uses to tell that the
// shared files are absent.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(TeasetTables, AreTheGeneratorsOutputOfTheSharedFiles) {
    const std::string source = std::string(QUORVANE_SHARED_DIR) + "/teaset";
    if (ReadText(source + "/teapot.txt").empty()) GTEST_SKIP() << "no teaset files at " << source;
    const std::string out = TempPath("teaset_tables.cpp");
    ProcessResult r = RunProcess({"python3", std::string(QUORVANE_SOURCE_DIR) + "/tools/make_teaset.py", source, out});
    // Only a status of -1 skips the test; any other nonzero status fails it and shows what the
    // script wrote to its error output.
    if (r.status == -1) GTEST_SKIP() << "python3 not available";
    ASSERT_EQ(r.status, 0) << r.errors;
    // The whole text is compared, so even a difference in spacing counts as a table that is out of
    // step with its source.
    EXPECT_EQ(ReadText(out), ReadText(std::string(QUORVANE_SOURCE_DIR) + "/modelling/teaset_tables.cpp"))
        << "run tools/make_teaset.py";
    std::remove(out.c_str());
}

TEST(TeasetTables, SizesAndOneBasedIndices) {
    struct Want {
        const char* label;
        int patches, points;
    };
    const Want want[TeasetCount] = {{"pot ", 32, 306}, {"cup ", 26, 251}, {"spoo", 16, 256}};
    for (int s = 0; s < TeasetCount; ++s) {
        const PatchSetTable& t = TeasetTables[s];
        EXPECT_STREQ(t.label, want[s].label);
        EXPECT_EQ(t.patchCount, want[s].patches);
        EXPECT_EQ(t.pointCount, want[s].points);
        bool usesFirst = false, usesLast = false;
        // Each patch has 16 indices, so the pot's 32 patches give 512 entries. Every entry must
        // lie in 1 to pointCount, and both ends must occur: a table counted from zero would fail
        // on its first 0.
        for (int k = 0; k < 16 * t.patchCount; ++k) {
            ASSERT_GE(t.patches[k], 1);
            ASSERT_LE(t.patches[k], t.pointCount);
            usesFirst = usesFirst || t.patches[k] == 1;
            usesLast = usesLast || t.patches[k] == t.pointCount;
        }
        EXPECT_TRUE(usesFirst && usesLast) << t.label;
        // Loading subtracts one once.
        const PatchSet set = LoadPatchSet(t);
        EXPECT_EQ(set.patches[0], t.patches[0] - 1);
        EXPECT_EQ(set.points[0].x, t.points[0]);
    }
    EXPECT_FLOAT_EQ(TeasetTables[0].points[0], 1.4f);  // the teapot's first rim point
}

TEST(TessellatePatch, GridCornersAndTriangles) {
    // A bilinear sheet: control point (r, c) at (c, r, r * c).
    Vec3 control[16];
    // Evenly spaced control points make the surface linear, x = 3u and y = 3v, so the expected
    // positions can be worked out by hand: sample 4 of 8 lies at 1.5.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) control[4 * r + c] = {float(c), float(r), float(r * c)};
    Vec3 v[PatchVertices];
    Face f[PatchFaces];
    TessellatePatch(control, v, f);
    EXPECT_EQ(v[0].x, 0.0f);
    EXPECT_EQ(v[0].y, 0.0f);
    // u runs along a row (x), v across the rows (y); the last sample falls
    // a hair short of the edge.
    EXPECT_NEAR(v[9 * 8].x, 3.0f, 2e-3f);
    EXPECT_NEAR(v[9 * 8].y, 0.0f, 1e-6f);
    EXPECT_NEAR(v[8].y, 3.0f, 2e-3f);
    EXPECT_LT(v[80].x, 3.0f);
    EXPECT_NEAR(v[9 * 4 + 4].x, 1.5f, 1e-3f);
    // Sample (i, j) is vertex 9 * i + j. Quad (0, 0) therefore splits into 0, 9, 1 and 9, 10, 1,
    // and the last triangle, of quad (7, 7), is 79, 80, 71. Sample below relies on this order.
    EXPECT_EQ(f[0].a, 0);
    EXPECT_EQ(f[0].b, 9);
    EXPECT_EQ(f[0].c, 1);
    EXPECT_EQ(f[1].a, 9);
    EXPECT_EQ(f[1].b, 10);
    EXPECT_EQ(f[1].c, 1);
    EXPECT_EQ(f[127].a, 9 * 8 + 7);
    EXPECT_EQ(f[127].b, 80);
    EXPECT_EQ(f[127].c, 9 * 7 + 8);
}

// The welded index of every (patch, i, j) sample, read back from the
// triangles that use it.
struct Welded {
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
    // The vectors keep their size from before welding; only the first vertexCount vertices belong
    // to the mesh.
    uint32_t vertexCount = 0;
    uint16_t Sample(int p, int i, int j) const {
        // The first triangle of quad (i, j) names (i, j), (i + 1, j), (i, j + 1).
        const int qi = i < 8 ? i : 7, qj = j < 8 ? j : 7;
        // A patch has 128 faces, two to a quad and eight quads for each i. Samples with i or j
        // equal to 8 start no quad, so the quad before them is read: (8, 3) is corner b of quad
        // (7, 3), whose first face is 2 * 59 = 118 within the patch.
        const Face& f = faces[128 * p + 2 * (8 * qi + qj)];
        if (i == qi && j == qj) return f.a;
        if (i != qi && j == qj) return f.b;
        if (i == qi) return f.c;
        return faces[128 * p + 2 * (8 * qi + qj) + 1].b;  // (i + 1, j + 1)
    }
};

// The buffers hold every sample unwelded, 81 vertices and 128 faces to a patch, since the caller
// cannot know beforehand how many will merge. The check is an EXPECT because GoogleTest's ASSERT
// macros need a function that returns void.
Welded Build(int set, float tolerance) {
    PatchSet s = LoadPatchSet(TeasetTables[set]);
    Welded w;
    w.vertices.resize(PatchVertices * s.patchCount());
    w.faces.resize(PatchFaces * s.patchCount());
    PatchSurfaceCounts counts = BuildPatchSurface(s, tolerance, w.vertices.data(), w.faces.data());
    EXPECT_EQ(counts.faces, w.faces.size());
    w.vertexCount = counts.vertices;
    return w;
}

// Every pair of patch borders with the same four control points (either
// way round); returns how many sample pairs of them were welded together.
int SharedBorderSamples(const Welded& w, const PatchSet& s, int& apart) {
    struct Border {
        int patch;
        std::array<uint16_t, 4> control;
        std::array<uint16_t, 9> samples;
    };
    std::vector<Border> borders;
    for (int p = 0; p < s.patchCount(); ++p) {
        const uint16_t* k = &s.patches[16 * p];
        // Control points and samples must run the same way along a border. The first two borders
        // hold i at 0 and 8 while j runs, the last two hold j while i runs.
        Border b[4] = {{p, {k[0], k[4], k[8], k[12]}, {}},
                       {p, {k[3], k[7], k[11], k[15]}, {}},
                       {p, {k[0], k[1], k[2], k[3]}, {}},
                       {p, {k[12], k[13], k[14], k[15]}, {}}};
        for (int n = 0; n < 9; ++n) {
            b[0].samples[n] = w.Sample(p, 0, n);
            b[1].samples[n] = w.Sample(p, 8, n);
            b[2].samples[n] = w.Sample(p, n, 0);
            b[3].samples[n] = w.Sample(p, n, 8);
        }
        // A border whose four control points are one and the same point has shrunk to that point
        // and is left out.
        for (const Border& x : b)
            if (!(x.control[0] == x.control[1] && x.control[1] == x.control[2] && x.control[2] == x.control[3]))
                borders.push_back(x);
    }
    int shared = 0;
    apart = 0;
    for (size_t a = 0; a < borders.size(); ++a) {
        for (size_t b = a + 1; b < borders.size(); ++b) {
            if (borders[a].patch == borders[b].patch) continue;
            const auto& ca = borders[a].control;
            // Copied, because it may be reversed for the comparison while the stored border must
            // keep its order for later pairs.
            auto cb = borders[b].control;
            bool reversed = false;
            if (ca != cb) {
                std::reverse(cb.begin(), cb.end());
                if (ca != cb) continue;
                reversed = true;
            }
            // Each matching pair adds nine to the two counts together. If the borders run opposite
            // ways, sample 0 of one meets sample 8 of the other.
            for (int n = 0; n < 9; ++n) {
                const uint16_t other = borders[b].samples[reversed ? 8 - n : n];
                (borders[a].samples[n] == other ? shared : apart)++;
            }
        }
    }
    return shared;
}

TEST(BezierSurface, TriangleCountsWhateverTheTolerance) {
    const uint32_t faces[TeasetCount] = {4096, 3328, 2048};
    // 81 samples to a patch: 32, 26 and 16 patches give 2592, 2106 and 1296. The strict comparison
    // below asks for at least one weld at each tolerance option, while the face count stays at 128
    // to a patch.
    const uint32_t unwelded[TeasetCount] = {2592, 2106, 1296};
    for (int set = 0; set < TeasetCount; ++set) {
        for (uint8_t option = 0; option < 3; ++option) {
            Welded w = Build(set, WeldTolerance(option));
            EXPECT_EQ(w.faces.size(), faces[set]);
            EXPECT_LT(w.vertexCount, unwelded[set]) << "set " << set << " option " << int(option);
            for (const Face& f : w.faces) ASSERT_TRUE(f.a < w.vertexCount && f.b < w.vertexCount && f.c < w.vertexCount);
        }
    }
}

TEST(BezierSurface, TeapotBordersCloseAtTheCoarseToleranceOnly) {
    const PatchSet s = LoadPatchSet(TeasetTables[0]);
    int apart = 0;
    const Welded coarse = Build(0, 0.009f);
    EXPECT_EQ(SharedBorderSamples(coarse, s, apart), 48 * 9);  // 48 shared borders
    EXPECT_EQ(apart, 0);
    // Smaller than the gap the approximate step leaves.
    const Welded fine = Build(0, 0.00009f);
    // Only apart matters here; the function sets it to zero itself, so nothing is carried over
    // from the coarse mesh.
    SharedBorderSamples(fine, s, apart);
    EXPECT_GT(apart, 0);
    EXPECT_GT(fine.vertexCount, coarse.vertexCount);
}

TEST(BezierSurface, TheSameSetTwiceGivesTheSameMesh) {
    PatchSet s = LoadPatchSet(TeasetTables[1]);
    std::vector<Vec3> v1(PatchVertices * s.patchCount()), v2 = v1;
    std::vector<Face> f1(PatchFaces * s.patchCount()), f2 = f1;
    // Both builds take the same set object, so a change the first one made to it would show in the
    // second. Faces must agree byte for byte, positions only to 1e-3.
    PatchSurfaceCounts c1 = BuildPatchSurface(s, 0.0009f, v1.data(), f1.data());
    PatchSurfaceCounts c2 = BuildPatchSurface(s, 0.0009f, v2.data(), f2.data());
    ASSERT_EQ(c1.vertices, c2.vertices);
    EXPECT_EQ(0, std::memcmp(f1.data(), f2.data(), sizeof(Face) * f1.size()));
    for (uint32_t i = 0; i < c1.vertices; ++i) {
        EXPECT_NEAR(v1[i].x, v2[i].x, 1e-3f);
        EXPECT_NEAR(v1[i].y, v2[i].y, 1e-3f);
        EXPECT_NEAR(v1[i].z, v2[i].z, 1e-3f);
    }
    // The control points lie in the unit cube once normalised.
    for (const Vec3& p : s.points) EXPECT_LE(std::fmax(std::fabs(p.x), std::fmax(std::fabs(p.y), std::fabs(p.z))), 1.001f);
}

TEST(PatchNet, SegmentsWithAnEndOnTheBorderAreSkippedWhole) {
    const int w = 40, h = 30;
    std::vector<uint32_t> image(w * h, 0);
    // A 4 x 4 grid of points 8 pixels apart from (4, 4); the first point
    // sits on column 0, so its row and column segments go.
    Vec3 points[16];
    uint16_t indices[16];
    for (int k = 0; k < 16; ++k) {
        points[k] = {4.0f + 8 * (k % 4), 4.0f + 8 * (k / 4), 0.0f};
        indices[k] = static_cast<uint16_t>(k);
    }
    points[0].x = 0.4f;  // rounds to column 0
    DrawPatchNet({image.data(), w, 0x0000FF00}, points, indices, w, h);
    auto at = [&](int x, int y) { return image[y * w + x]; };
    // Halfway between points 1 and 2, which lie at x = 12 and x = 20.
    EXPECT_EQ(at(16, 4), 0x0000FF00u);  // row 0, segment 1-2
    EXPECT_EQ(at(8, 4), 0u);             // row 0, segment 0-1 skipped
    EXPECT_EQ(at(0, 8), 0u);             // column 0, segment 0-4 skipped
    EXPECT_EQ(at(4, 16), 0x0000FF00u);   // column 0, segment 4-8
    EXPECT_EQ(at(28, 28), 0x0000FF00u);  // the last row reaches row 28 <= h - 1
}

TEST(PatchNet, HandlesCarryTheControlPointIndex) {
    const int w = 40, h = 30;
    std::vector<uint32_t> image(w * h, 0);
    std::vector<uint8_t> pick(4 * w * h, 0);
    // The list names point 2 first, so the handle at (20, 15) must carry 2, the point's own index,
    // and not its place 0 in the list.
    const Vec3 points[3] = {{10, 10, 0}, {3, 10, 0}, {20, 15, 0}};
    const uint16_t indices[3] = {2, 0, 1};
    DrawPatchHandles(image.data(), pick.data(), w, h, points, indices, 3);
    // The pick buffer has four bytes to a pixel; memcpy reads them as one number whatever their
    // alignment.
    auto id = [&](int x, int y) {
        uint32_t v;
        std::memcpy(&v, &pick[4 * (y * w + x)], 4);
        return v;
    };
    EXPECT_EQ(id(20, 15), 2u);
    EXPECT_EQ(id(10, 10), 0u);
    EXPECT_NE(image[15 * w + 20], 0u);
    EXPECT_EQ(image[10 * w + 3], 0u);  // too near the border: no handle
}

}  // namespace
