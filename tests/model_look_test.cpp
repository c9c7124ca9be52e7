// A model's own look: the axis it stands on and the textures it brings.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/view.h"
#include "formats/library.h"
#include "mesh/derived.h"
#include "tests/support/png_io.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

#define SKIP_WITHOUT_LIBRARY() \
    if (!LibraryAvailable()) GTEST_SKIP() << "built without the mesh library"

constexpr int ScreenW = 1280, ScreenH = 830;

struct Shot {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A headless run's picture of the whole client area, after one frame.
Shot TakeShot(const TempDir& dir, const std::string& model, std::vector<std::string> extra) {
    const std::string png = dir / "shot.png";
    std::vector<std::string> args = {QUORVANE_BINARY, "--headless", "--frames", "1", "--seed", "1",
                                     "--screen", std::to_string(ScreenW) + "x" + std::to_string(ScreenH)};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"--screenshot", png, model});
    ProcessResult r = RunProcess(args);
    EXPECT_EQ(r.status, 0) << r.errors;
    Shot s;
    EXPECT_TRUE(ReadPng(png, s.pixels, s.width, s.height));
    return s;
}

// Columns and rows of the view that the object covers.
struct Extent {
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    int RowWidth(const Shot& s, int y) const {
        int lo = right + 1, hi = left - 1;
        for (int x = left; x <= right; ++x)
            if (s.at(x, y) != 0) lo = std::min(lo, x), hi = std::max(hi, x);
        return hi >= lo ? hi - lo + 1 : 0;
    }
};

Extent Covered(const Shot& s) {
    const ViewGeometry g = ComputeViewGeometry(ScreenW, ScreenH);
    Extent e;
    for (int y = 30; y < 30 + g.ViewHeight; ++y)
        for (int x = 0; x < g.ViewWidth; ++x)
            if (s.at(x, y) != 0) {
                e.left = std::min(e.left, x), e.right = std::max(e.right, x);
                e.top = std::min(e.top, y), e.bottom = std::max(e.bottom, y);
            }
    return e;
}

}  // namespace

TEST(UpAxis, NamesAndTurnsBackExactly) {
    for (int i = 0; i < UpAxisCount; ++i) {
        const UpAxis up = static_cast<UpAxis>(i);
        UpAxis parsed = UpAxis::MinusY;
        ASSERT_TRUE(UpAxisFromName(UpAxisName(up), parsed));
        EXPECT_EQ(parsed, up);
        // The axis named ends where -y was, and the turn is undone exactly.
        Vec3 p[2] = {{0, 0, 0}, {1.5f, -2.25f, 3.0f}};
        const int axis = i / 2 == 0 ? 1 : i / 2 == 1 ? 2 : 0;
        float* c = &p[0].x;
        c[axis] = i % 2 == 0 ? 1.0f : -1.0f;
        const Vec3 before = p[1];
        TurnToUp(p, 2, up);
        EXPECT_EQ(p[0].x, 0.0f) << UpAxisName(up);
        EXPECT_EQ(p[0].y, -1.0f) << UpAxisName(up);
        EXPECT_EQ(p[0].z, 0.0f) << UpAxisName(up);
        TurnToUp(p, 2, up, true);
        EXPECT_TRUE(p[1].x == before.x && p[1].y == before.y && p[1].z == before.z) << UpAxisName(up);
    }
    UpAxis up;
    for (const char* bad : {"y", "+Y", "", "+w", "++y"}) EXPECT_FALSE(UpAxisFromName(bad, up)) << bad;
}

// A pyramid standing on z = 0 with its tip at z = 4, as a Z-up program
// writes it: seen from the front it lies along the line of sight until
// --up +z stands it up, tip at the top; -z stands it on its tip, and K
// reaches +z from the file's own -y in one press.
TEST(UpAxis, StandsAZUpModelUpright) {
    SKIP_WITHOUT_LIBRARY();
    TempDir dir;
    const std::string model = WriteFile(dir / "tower.obj",
                                        std::string("v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nv 0 0 4\n"
                                                    "f 1 3 2\nf 1 4 3\nf 1 2 5\nf 2 3 5\nf 3 4 5\nf 4 1 5\n"));
    const std::string pressK = WriteFile(dir / "k.txt", std::string("key K\n"));
    struct Case {
        std::vector<std::string> args;
        bool upright, tipUp;
    } cases[] = {
        {{"--mode", "1"}, false, false},
        {{"--mode", "1", "--up", "+z"}, true, true},
        {{"--mode", "1", "--up=-z"}, true, false},
        {{"--mode", "1", "--events", pressK, "--frames", "2"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Shot s = TakeShot(dir, model, c.args);
        const Extent e = Covered(s);
        ASSERT_GE(e.right, e.left);
        const int w = e.right - e.left + 1, h = e.bottom - e.top + 1;
        if (!c.upright) {
            EXPECT_LT(h, w * 5 / 4) << "looking along its height";
            continue;
        }
        EXPECT_GT(h, 3 * w / 2) << "standing";
        const int topWidth = e.RowWidth(s, e.top + h / 8), bottomWidth = e.RowWidth(s, e.bottom - h / 8);
        if (c.tipUp)
            EXPECT_LT(topWidth * 3, bottomWidth) << "tip at the top";
        else
            EXPECT_GT(topWidth, bottomWidth * 3) << "tip at the bottom";
    }
}
