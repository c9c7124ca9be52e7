// A model's own look: the axis it stands on and the textures it brings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/view.h"
#include "formats/library.h"
#include "formats/library_wire.h"
#include "mesh/derived.h"
#include "tests/support/png_io.h"
#include "tests/support/process.h"
#include "tests/support/shared_models.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wire_refusal.h"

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

namespace {

std::string Fixture(const std::string& name) { return std::string(QUORVANE_SOURCE_DIR) + "/tests/fixtures/look/" + name; }

constexpr uint32_t Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF, Yellow = 0xFFFF00, Magenta = 0xFF00FF;

// The pixel a quarter of the way in from the given corner of an extent.
uint32_t QuarterPixel(const Shot& s, const Extent& e, bool right, bool bottom) {
    const int w = e.right - e.left + 1, h = e.bottom - e.top + 1;
    return s.at(right ? e.right - w / 4 : e.left + w / 4, bottom ? e.bottom - h / 4 : e.top + h / 4);
}

int Channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

}  // namespace

// The picture lies on the front face of the cube where its UVs put it,
// upright and unmirrored, whether it came beside an OBJ, inside a glTF's
// data URI or in a GLB's binary chunk; the OBJ's corners that share a
// place but not a coordinate stay apart.
TEST(ModelLook, TexelsWhereTheUvsPutThem) {
    SKIP_WITHOUT_LIBRARY();
    TempDir dir;
    struct Case {
        const char* file;
        std::vector<std::string> args;
        const char* info;
    } cases[] = {
        {"cube.obj", {"--up", "+y"}, "vertices 20 faces 12 edges 30\n"},
        {"cube.gltf", {}, "vertices 24 faces 12 edges 30\n"},
        {"cube.glb", {}, "vertices 24 faces 12 edges 30\n"},
    };
    std::vector<uint32_t> first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(RunProcess({QUORVANE_BINARY, "--info", Fixture(c.file)}).output, c.info);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--mode", "5"});
        const Shot s = TakeShot(dir, Fixture(c.file), args);
        const Extent e = Covered(s);
        ASSERT_GT(e.right - e.left, 400);
        EXPECT_EQ(QuarterPixel(s, e, false, false), Red);
        EXPECT_EQ(QuarterPixel(s, e, true, false), Green);
        EXPECT_EQ(QuarterPixel(s, e, false, true), Blue);
        EXPECT_EQ(QuarterPixel(s, e, true, true), Yellow);
        if (first.empty())
            first = s.pixels;
        else
            EXPECT_TRUE(s.pixels == first) << "the same cube, the same picture";
    }
}

// Every mode that lays the texture lays the model's: green and blue stay
// the strongest channel of their quarters under the modes' lighting, and M
// brings back the program's stripes, which have neither.
TEST(ModelLook, EveryTextureModeAndTheSwitch) {
    SKIP_WITHOUT_LIBRARY();
    TempDir dir;
    const std::string pressM = WriteFile(dir / "m.txt", std::string("key M\n"));
    for (int mode : {5, 6, 7, 8, 12, 16}) {
        SCOPED_TRACE(mode);
        const std::vector<std::string> args = {"--mode", std::to_string(mode)};
        const Shot own = TakeShot(dir, Fixture("cube.gltf"), args);
        std::vector<std::string> switched = args;
        switched.insert(switched.end(), {"--events", pressM, "--frames", "2"});
        const Shot program = TakeShot(dir, Fixture("cube.gltf"), switched);
        EXPECT_FALSE(own.pixels == program.pixels);
        if (mode == 12) continue;  // lines: only the edges show the texture
        const Extent e = Covered(own);
        const uint32_t green = QuarterPixel(own, e, true, false), blue = QuarterPixel(own, e, false, true);
        EXPECT_GT(Channel(green, 8), std::max(Channel(green, 16), Channel(green, 0))) << std::hex << green;
        EXPECT_GT(Channel(blue, 0), std::max(Channel(blue, 16), Channel(blue, 8))) << std::hex << blue;
        if (mode == 5) {
            const Extent p = Covered(program);
            for (int y = p.top; y <= p.bottom; y += 7)
                for (int x = p.left; x <= p.right; x += 7) {
                    const uint32_t px = program.at(x, y);
                    ASSERT_TRUE(px == Red || px == 0xFFFFFF || px == 0) << std::hex << px << " at " << x << "," << y;
                }
        }
    }
}

// Each material's faces get its own look: the picture on the left square,
// the plain base colour of the untextured material on the right.
TEST(ModelLook, TwoMaterialsEachOnTheirFaces) {
    SKIP_WITHOUT_LIBRARY();
    TempDir dir;
    const Shot s = TakeShot(dir, Fixture("two.obj"), {"--mode", "5", "--up", "+y"});
    const Extent e = Covered(s);
    const int w = e.right - e.left + 1, h = e.bottom - e.top + 1;
    ASSERT_GT(w, 600);
    // The left square in quarters of its own, the right one all magenta.
    const int midY = e.top + h / 2;
    EXPECT_EQ(s.at(e.left + w / 8, e.top + h / 4), Red);
    EXPECT_EQ(s.at(e.left + 3 * w / 8, e.top + h / 4), Green);
    EXPECT_EQ(s.at(e.left + w / 8, e.bottom - h / 4), Blue);
    EXPECT_EQ(s.at(e.left + 3 * w / 8, e.bottom - h / 4), Yellow);
    for (int x : {e.left + 5 * w / 8, e.left + 7 * w / 8}) EXPECT_EQ(s.at(x, midY), Magenta) << x;
}

// Displacement reads the texel under each vertex from the texture shown:
// the model's own picture moves the cube's corners otherwise than the
// program's stripes do.
TEST(ModelLook, DisplacementReadsTheTextureShown) {
    SKIP_WITHOUT_LIBRARY();
    TempDir dir;
    auto displaced = [&](const std::string& script) {
        const std::string events = WriteFile(dir / "d.txt", script), out = dir / "out.obj";
        ProcessResult r = RunProcess({QUORVANE_BINARY, "--events", events, "--export", out, Fixture("cube.gltf")});
        EXPECT_EQ(r.status, 0) << r.errors;
        std::ifstream in(out);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string own = displaced("frames 1\nkey D\n"), program = displaced("key M\nframes 1\nkey D\n");
    const std::string switchedBack = displaced("key M\nkey M\nframes 1\nkey D\n");
    EXPECT_NE(own, program);
    EXPECT_EQ(own, switchedBack);
}

// The look crosses from the library's child whole: coordinates, each
// face's material, base colours, picture names and texels; a face naming a
// material that was not sent, a look missing a part or texels of another
// size are damage.
TEST(ModelLook, CrossesTheChildsAnswerWhole) {
    LibraryModel model;
    model.set.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    model.set.triangles = {{0, 1, 2}, {0, 2, 3}};
    model.joinable = {0, 0, 0, 0};
    model.set.uvs = {{0, 0}, {1, 0}, {0.5f, 2.5f}, {-1, 0.25f}};
    model.set.materials = {1, 0};
    MaterialLook plain, pictured;
    plain.baseColour = 0x00FF00FF;
    pictured.textureName = "textures/brick.png";
    std::vector<uint32_t> texels(MapTexelCount);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint32_t>(i * 2654435761u) & 0x00FFFFFF;
    pictured.texels = std::make_shared<const std::vector<uint32_t>>(texels);
    model.set.looks = {plain, pictured};

    const std::vector<uint8_t> good = EncodeLibraryModel(model);
    // Written as it goes (the texels from where they lie), the same bytes;
    // a write that fails is said.
    std::vector<uint8_t> written;
    ASSERT_TRUE(WriteLibraryModel(model, [&](const void* data, size_t n) {
        written.insert(written.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
        return true;
    }));
    EXPECT_EQ(written, good);
    int writes = 0;
    EXPECT_FALSE(WriteLibraryModel(model, [&](const void*, size_t) { return ++writes < 2; }));
    LibraryModel back;
    std::string reason;
    ASSERT_EQ(DecodeLibraryModel(good.data(), good.size(), back, reason), WireStatus::Ok) << reason;
    EXPECT_EQ(back.set.uvs, model.set.uvs);
    EXPECT_EQ(back.set.materials, model.set.materials);
    ASSERT_EQ(back.set.looks.size(), 2u);
    EXPECT_EQ(back.set.looks[0].baseColour, 0x00FF00FFu);
    EXPECT_TRUE(back.set.looks[0].textureName.empty());
    EXPECT_FALSE(back.set.looks[0].texels);
    EXPECT_EQ(back.set.looks[1].textureName, "textures/brick.png");
    ASSERT_TRUE(back.set.looks[1].texels);
    EXPECT_TRUE(*back.set.looks[1].texels == texels);

    // Into the mesh: the plain material gets its colour throughout.
    Mesh mesh;
    ASSERT_EQ(MeshFromTriangles(back.set, mesh, reason), LoadStatus::Ok) << reason;
    ASSERT_TRUE(HasModelLook(mesh));
    EXPECT_TRUE(mesh.look.shown) << "a material with a picture shows it";
    EXPECT_EQ((*mesh.look.materials[0].texels)[12345], 0x00FF00FFu);
    EXPECT_EQ(mesh.look.vertexMaterials, (std::vector<uint16_t>{0, 1, 0, 0}));

    LibraryModel bad = model;
    bad.set.materials[1] = 2;
    EXPECT_NE(WireRefusal(bad).find("triangle 1 names material 2"), std::string::npos);
    bad = model;
    bad.set.uvs.pop_back();
    EXPECT_NE(WireRefusal(bad).find("without all of its parts"), std::string::npos);
    bad = model;
    bad.set.materials.clear();
    EXPECT_NE(WireRefusal(bad).find("without all of its parts"), std::string::npos);
    bad = model;
    bad.set.looks[1].texels = std::make_shared<const std::vector<uint32_t>>(100, 0u);
    EXPECT_NE(WireRefusal(bad).find("texels"), std::string::npos);
    for (size_t cut = good.size() - 40; cut < good.size(); ++cut)
        ASSERT_EQ(DecodeLibraryModel(good.data(), cut, back, reason), WireStatus::Damaged) << cut;
}

// --export writes the look where the format holds one: OBJ with its
// material file, glTF and GLB with texture coordinates and the picture by
// name, PLY with texture coordinates and its one picture; read back beside
// the picture, each shows what the original showed. M only changes the
// view: the file's own look is written all the same.
TEST(ModelLook, ExportKeepsCoordinatesAndThePictureName) {
    SKIP_WITHOUT_LIBRARY();
    TempDir dir;
    std::filesystem::copy_file(Fixture("quarters.png"), dir / "quarters.png");
    auto exportedShot = [&](const char* model, const std::string& out, const std::string& script) {
        std::vector<std::string> args = {QUORVANE_BINARY, "--export", dir / out, Fixture(model)};
        if (!script.empty()) args.insert(args.end(), {"--events", WriteFile(dir / "e.txt", script)});
        ProcessResult r = RunProcess(args);
        EXPECT_EQ(r.status, 0) << r.errors;
        return TakeShot(dir, dir / out, {"--mode", "5", "--up", "+y"});
    };
    struct Case {
        const char* model;
        const char* ext;
    } cases[] = {{"two.obj", ".obj"}, {"two.obj", ".gltf"}, {"two.obj", ".glb"}, {"cube.obj", ".ply"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        const Shot original = TakeShot(dir, Fixture(c.model), {"--mode", "5", "--up", "+y"});
        EXPECT_TRUE(exportedShot(c.model, std::string("out") + c.ext, "").pixels == original.pixels);
        // A script leaves the object normalised: compared with one that
        // does not press M.
        EXPECT_TRUE(exportedShot(c.model, std::string("m") + c.ext, "key M\n").pixels ==
                    exportedShot(c.model, std::string("f") + c.ext, "frames 1\n").pixels);
    }
    std::ifstream mtl(dir / "out.mtl");
    const std::string text(std::istreambuf_iterator<char>(mtl), {});
    EXPECT_EQ(text, "# written by Quorvane\nnewmtl material0\nKd 1 1 1\nmap_Kd quarters.png\n"
                    "newmtl material1\nKd 1 0 1\n");
}

// A 3DS file's mapping coordinates and its material's texture map are
// there for M; by default the program's texture and mapping are shown as
// always, and M twice gives that picture back.
TEST(ModelLook, ThreeDsMappingShowsWithTheSwitch) {
    SKIP_WITHOUT_SHARED_MODELS();
    TempDir dir;
    const std::string model = dir / "cube.3ds";
    std::filesystem::copy_file(SharedModel("cube_with_diffuse_texture.3DS"), model);
    std::filesystem::copy_file(Fixture("quarters.png"), dir / "TEST.PNG");  // the name its material gives
    const std::string once = WriteFile(dir / "m.txt", std::string("key M\n")),
                      twice = WriteFile(dir / "mm.txt", std::string("key M\nkey M\n"));
    const Shot program = TakeShot(dir, model, {"--mode", "5", "--frames", "3"});
    const Shot back = TakeShot(dir, model, {"--mode", "5", "--events", twice, "--frames", "3"});
    const Shot own = TakeShot(dir, model, {"--mode", "5", "--events", once, "--frames", "2"});
    EXPECT_TRUE(program.pixels == back.pixels);
    size_t stripes = 0, quarters = 0;
    for (uint32_t p : program.pixels) stripes += p == Red || p == 0xFFFFFF;
    for (uint32_t p : own.pixels) quarters += p == Green || p == Blue || p == Yellow;
    EXPECT_GT(stripes, 10000u);
    EXPECT_GT(quarters, 10000u) << "the file's picture where its mapping coordinates put it";
}

// "do triang." keeps the model's look: each new corner takes the mean of
// its edge's coordinates, each new face its face's material. "rm unu ver"
// keeps it on the vertices it renumbers.
TEST(ModelLook, SubdivisionAndUnusedVertexRemovalCarryTheLook) {
    SKIP_WITHOUT_LIBRARY();
    TempDir dir;
    struct Case {
        const char* key;
        const char* counts;
    } cases[] = {
        {"T", "vertices 8 faces 4 edges 10\nvertices 18 faces 16 edges 32\n"},
        {"H", "vertices 8 faces 4 edges 10\nvertices 8 faces 4 edges 10\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string events = WriteFile(
            dir / "t.txt", "key F11\nframes 1\ninfo\nkey " + std::string(c.key) + "\ninfo\nframes 1\n");
        ProcessResult r = RunProcess({QUORVANE_BINARY, "--headless", "--mode", "5", "--screen", "1280x830", "--events",
                                      events, "--screenshot", dir / "shot.png", Fixture("two.obj"), "--up", "+y"});
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.output, c.counts);
        Shot s;
        ASSERT_TRUE(ReadPng(dir / "shot.png", s.pixels, s.width, s.height));
        const Extent e = Covered(s);
        const int w = e.right - e.left + 1, h = e.bottom - e.top + 1;
        EXPECT_EQ(s.at(e.left + w / 8, e.top + h / 4), Red);
        EXPECT_EQ(s.at(e.left + 3 * w / 8, e.bottom - h / 4), Yellow);
        EXPECT_EQ(s.at(e.left + 7 * w / 8, e.top + h / 2), Magenta);
    }
}

namespace {

// The view alone, without the strip's messages and the panel's options.
std::vector<uint32_t> ViewPixels(const Shot& s) {
    const ViewGeometry g = ComputeViewGeometry(ScreenW, ScreenH);
    std::vector<uint32_t> view;
    for (int y = 30; y < 30 + g.ViewHeight; ++y)
        for (int x = 0; x < g.ViewWidth; ++x) view.push_back(s.at(x, y));
    return view;
}

}  // namespace

// The switch of the texture shown is a step of the undo history, whether
// M made it or a key that acts on the program's texture: undone, the view
// shows the texture before it; redone, the one after.
TEST(ModelLook, UndoAndRedoOfTheTextureShown) {
    SKIP_WITHOUT_LIBRARY();
    TempDir dir;
    // Each event takes a pass: every script runs the same number of them.
    auto view = [&](const std::string& keys) {
        const int events = static_cast<int>(std::count(keys.begin(), keys.end(), '\n'));
        const std::string script =
            WriteFile(dir / "e.txt", "frames 1\n" + keys + "frames " + std::to_string(9 - events) + "\n");
        return ViewPixels(TakeShot(dir, Fixture("cube.gltf"), {"--mode", "5", "--events", script, "--frames", "10"}));
    };
    const std::vector<uint32_t> own = view(""), program = view("key M\n");
    ASSERT_FALSE(own == program);
    struct Case {
        const char* keys;
        const std::vector<uint32_t>& shows;
    } cases[] = {
        {"key M\nundo\n", own},
        {"key M\nundo\nredo\n", program},
        {"key M\nkey M\nundo\n", program},
        {"key F7\nundo\n", own},
        {"key F5\nundo\n", own},
        {"key T\nkey M\nundo\nundo\nredo\n", own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_TRUE(view(c.keys) == c.shows);
    }
}
