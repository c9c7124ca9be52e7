/*
 * Drives the application through key codes and button clicks and checks the state that results.
 * For the map commands the expected state comes from a second application on which the builders
 * are called directly. Both runs take their random seeds from a clock that the fixture restarts,
 * so the first run has to finish before the second fixture is built. The remaining tests compare
 * single settings, the view scale, pixels of the window, and a mesh reloaded from a file kept in
 * memory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "formats/threeds_writer.h"
#include "maps/bump.h"
#include "maps/lights.h"
#include "maps/random.h"
#include "maps/texture.h"
#include "mesh/derived.h"
#include "tests/support/app_fixture.h"

namespace {

// Keeps the low 16 bits of the counter: 0x12345 becomes 0x2345. A reference run must read it as
// often, and at the same points, as the command does.
uint16_t Seed() { return static_cast<uint16_t>(platform::TimeStampCounter()); }

// Compares floats as raw bytes, with no tolerance, so even 0.0 and -0.0 count as different. EXPECT
// rather than ASSERT lets one run report all the maps that differ.
void ExpectSameMaps(const Maps& got, const Maps& want) {
    for (int i = 0; i < 3; ++i) {
        const LightSource &g = got.LightTable[i], &w = want.LightTable[i];
        EXPECT_EQ(0, std::memcmp(g.direction, w.direction, sizeof g.direction)) << "light " << i;
        EXPECT_EQ(0, std::memcmp(g.diffuse, w.diffuse, sizeof g.diffuse)) << "light " << i;
        EXPECT_EQ(0, std::memcmp(g.ambient, w.ambient, sizeof g.ambient)) << "light " << i;
        EXPECT_EQ(0, std::memcmp(g.highlight, w.highlight, sizeof g.highlight)) << "light " << i;
        EXPECT_EQ(g.exponentSelector, w.exponentSelector) << "light " << i;
        // The whole struct is compared, so any padding bytes in it would have to match too.
        EXPECT_EQ(0, std::memcmp(&got.PixelLightTable[i], &want.PixelLightTable[i], sizeof(PixelLight)));
    }
    EXPECT_TRUE(got.LightMap == want.LightMap);
    EXPECT_TRUE(got.EnvironmentMap == want.EnvironmentMap);
    EXPECT_TRUE(got.TextureImage == want.TextureImage);
    EXPECT_TRUE(got.BumpMap == want.BumpMap);
    // Equal generator states show that both runs also drew equally far, not merely that the maps
    // agree.
    EXPECT_EQ(got.RandomState, want.RandomState);
    EXPECT_EQ(0, std::memcmp(got.SpotLightPosition, want.SpotLightPosition, sizeof got.SpotLightPosition));
    EXPECT_EQ(0, std::memcmp(got.ShadowPlane, want.ShadowPlane, sizeof got.ShadowPlane));
}

void ExpectSameMesh(const Mesh& got, const Mesh& want) {
    // The counts size the memcmp calls below, so a mismatch has to stop here or they would read
    // past the shorter array. ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(got.VertexCount, want.VertexCount);
    ASSERT_EQ(got.FaceCount, want.FaceCount);
    EXPECT_EQ(got.EdgeCount, want.EdgeCount);
    EXPECT_EQ(0, std::memcmp(got.VertexArray.data(), want.VertexArray.data(), sizeof(Vec3) * got.VertexCount));
    EXPECT_EQ(0, std::memcmp(got.FaceArray.data(), want.FaceArray.data(), sizeof(Face) * got.FaceCount));
    EXPECT_EQ(0, std::memcmp(got.TexCoords.data(), want.TexCoords.data(), sizeof(TexCoord) * got.VertexCount));
    EXPECT_EQ(0, std::memcmp(got.VertexNormals.data(), want.VertexNormals.data(), sizeof(Vec3) * got.VertexCount));
}

// A file of one object: a triangle and a square fan.
std::vector<uint8_t> SmallThreeDs() {
    // The extents are 2, 3 and 4 on x, y and z, so mixing up two axes changes the result. All five
    // points are used by some face.
    const std::vector<Vec3> points = {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 1}, {1, 1, 4}};
    const std::vector<Face> faces = {{0, 1, 2}, {0, 2, 3}, {0, 1, 4}, {1, 2, 4}};
    return ThreeDsFile({ThreeDsMeshObject("kit", points, faces)});
}

}  // namespace

// Each command that rebuilds maps runs the same builders, in the same
// order and with the same seed source, as calling them by hand; the
// reference starts from the same state with the same clock.
TEST(Commands, MapCommandsRunTheirBuilders) {
    using Steps = std::function<void(AppState&)>;
    // The keys are pressed in order on one application; the steps are what those presses together
    // must amount to.
    struct Case {
        const char* name;
        std::vector<uint16_t> keys;
        Steps steps;
    } cases[] = {
        {"ran. light", {0x09},
         [](AppState& a) {
             // One press reads the clock once. The lights are normalised before the two maps are
             // built.
             RandomiseLights(a.scene.maps, Seed());
             NormaliseLights(a.scene.maps);
             BuildLightMap(a.scene.maps);
             BuildEnvironmentMap(a.scene.maps);
         }},
        {"bumps tex", {0x75}, [](AppState& a) { BuildBumpMap(a.scene.maps, BumpSource::Texture); }},
        {"texture xor", {0x76},
         [](AppState& a) {
             // A new texture is followed by a bump rebuild even when the bump source is Random and
             // does not name the texture.
             FillXorPattern(a.scene.maps);
             BuildBumpMap(a.scene.maps, BumpSource::Random);
         }},
        {"texture none, then str.", {0x76, 0x76, 0x76},
         [](AppState& a) {
             // Three presses walk through xor, white and stripes. The bump map is rebuilt after
             // each, not once at the end.
             FillXorPattern(a.scene.maps);
             BuildBumpMap(a.scene.maps, BumpSource::Random);
             FillWhite(a.scene.maps);
             BuildBumpMap(a.scene.maps, BumpSource::Random);
             FillStripes(a.scene.maps);
             BuildBumpMap(a.scene.maps, BumpSource::Random);
         }},
        {"texture after bumps tex", {0x75, 0x76},
         [](AppState& a) {
             // The first key makes the texture the bump source, and that choice has to last: the
             // rebuild after the next key uses Texture, not Random.
             BuildBumpMap(a.scene.maps, BumpSource::Texture);
             FillXorPattern(a.scene.maps);
             BuildBumpMap(a.scene.maps, BumpSource::Texture);
         }},
        {"rand. shd.", {'U', 'U'},
         [](AppState& a) {
             for (int i = 0; i < 2; ++i) {
                 // Each press takes a fresh seed, so the clock is read inside the loop.
                 RandomiseShadow(a.scene.maps, Seed());
                 NormaliseShadowPlane(a.scene.maps);
             }
         }},
        {"tex. mapp. p.xz, p.yz", {0x74, 0x74},
         [](AppState& a) {
             ComputeTexCoords(a.scene.mesh, TexMapping::PlanarXZ);
             ComputeTexCoords(a.scene.mesh, TexMapping::PlanarYZ);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both fixtures share the clock. If byHand were built before the keys are pressed, the
        // presses would use up readings that its steps expect.
        AppFixture pressed;
        for (uint16_t key : c.keys) pressed.Key(key);
        AppFixture byHand;  // restarts the seeded clock
        c.steps(*byHand);
        ExpectSameMaps(pressed->scene.maps, byHand->scene.maps);
        ExpectSameMesh(pressed->scene.mesh, byHand->scene.mesh);
    }
}

TEST(Commands, SettingsFollowTheirButtons) {
    // Zero presses checks the starting value. The displacement divisor starts at 5800, which is
    // not one of the steps tested: a fourth press gives 6800 and not the start again.
    struct Case {
        const char* name;
        ButtonId button;
        int presses;
        // int64_t is wide enough for the divisors, the colours and the sample counts, so one table
        // serves them all.
        std::function<int64_t(const AppState&)> value;
        int64_t want;
    } cases[] = {
        {"dsp factor at start", BtnDisplacementFactor, 0, [](const AppState& a) { return a.editors.displacement.DisplaceDivisor; }, 5800},
        {"dsp factor 2", BtnDisplacementFactor, 1, [](const AppState& a) { return a.editors.displacement.DisplaceDivisor; }, 13000},
        {"dsp factor 4", BtnDisplacementFactor, 3, [](const AppState& a) { return a.editors.displacement.DisplaceDivisor; }, 60000},
        {"dsp factor 1", BtnDisplacementFactor, 4, [](const AppState& a) { return a.editors.displacement.DisplaceDivisor; }, 6800},
        {"t. col at start", BtnSetTextureColour, 0, [](const AppState& a) { return a.editors.displacement.TransparentColour; }, 0xFFFFFF},
        {"t. col blck", BtnSetTextureColour, 1, [](const AppState& a) { return a.editors.displacement.TransparentColour; }, 0},
        {"t. col whit", BtnSetTextureColour, 2, [](const AppState& a) { return a.editors.displacement.TransparentColour; }, 0xFFFFFF},
        {"Lp quality at start", BtnLongPipeQuality, 0, [](const AppState& a) { return a.editors.longPipe.PipeSamples; }, 12},
        {"Lp quality 2", BtnLongPipeQuality, 1, [](const AppState& a) { return a.editors.longPipe.PipeSamples; }, 8},
        {"Lp quality 4", BtnLongPipeQuality, 3, [](const AppState& a) { return a.editors.longPipe.PipeSamples; }, 16},
        {"Lp quality 1", BtnLongPipeQuality, 4, [](const AppState& a) { return a.editors.longPipe.PipeSamples; }, 4},
    };
    for (const Case& c : cases) {
        AppFixture f;
        f.Click(c.button, c.presses);
        EXPECT_EQ(c.value(*f), c.want) << c.name;
    }
}

// The scale is a float and every press rounds it: five presses give
// 1.2^5 ~ 2.49 times the start, in then out 0.96 times, not the start.
TEST(Commands, ZoomRoundsToFloatEveryPress) {
    // The ratio is the exact decimal product, for example 1.2 * 0.8 = 0.96.
    struct Case {
        std::vector<uint16_t> keys;
        double ratio;
    } cases[] = {
        {{0x72, 0x72, 0x72, 0x72, 0x72}, 2.48832},
        {{0x72, 0x73}, 0.96},
        {{0x6B, 0x6D}, 0.96},
        {{0x73}, 0.8},
    };
    for (const Case& c : cases) {
        AppFixture f;
        const float start = f->view.ViewScale;
        ASSERT_EQ(start, 490.0f);
        // volatile forces each product to be stored as a float. Without it the compiler might
        // carry extra precision from one step to the next, and the exact comparison below could
        // fail.
        volatile float want = start;
        for (uint16_t key : c.keys) {
            f.Key(key);
            want = want * (key == 0x72 || key == 0x6B ? 1.2f : 0.8f);
        }
        // This pins the rounding to the last bit; the looser check after it ties the total to the
        // ratio worked out by hand.
        EXPECT_EQ(f->view.ViewScale, want);
        EXPECT_NEAR(f->view.ViewScale / start, c.ratio, 1e-6);
    }
    AppFixture f;
    // 490 goes to about 588 and then to about 470.4.
    f.Key(0x72);
    f.Key(0x73);
    EXPECT_NE(f->view.ViewScale, 490.0f);
}

// Buttons without a command of their own only change their option.
TEST(Commands, SettingOnlyButtonsChangeNothingElse) {
    const uint16_t keys[] = {0x7B, 0x70, 0x7A, 'V', 'W', 'A', 'E', 'G'};
    for (uint16_t key : keys) {
        AppFixture pressed;
        pressed.Key(key);
        // These two clicks follow each key, so the comparison covers all three settings together.
        pressed.Click(BtnTextureDisplacementWhole);
        pressed.Click(BtnLongPipeBezierBspline);
        AppFixture untouched;
        SCOPED_TRACE(key);
        ExpectSameMaps(pressed->scene.maps, untouched->scene.maps);
        ExpectSameMesh(pressed->scene.mesh, untouched->scene.mesh);
        EXPECT_EQ(pressed->view.ViewScale, untouched->view.ViewScale);
        // These are the starting values from the settings test; they show that no press reached a
        // neighbouring setting.
        EXPECT_EQ(pressed->editors.displacement.DisplaceDivisor, 5800);
        EXPECT_EQ(pressed->editors.longPipe.PipeSamples, 12);
    }
}

// A new mode blanks the strip above the view, left of the panel, so that a
// shorter name leaves nothing of the longer one.
TEST(Commands, DrawModelBlanksTheNameStrip) {
    AppFixture f;
    const int w = f->view.geometry.ViewWidth;
    // Paints 40 rows, more than the strip's 30, so that a blank reaching too far down shows as
    // well as one that stops short.
    platform::FillClient(0, 0, w, 40, 0x00ABCDEF);
    f.Key(0x20);
    EXPECT_EQ(f->Mode(), RenderMode::TexturedPhong);
    for (int x : {0, 10, w - 1})
        for (int y : {0, 29}) EXPECT_EQ(f.ClientPixel(x, y), 0u) << x << ", " << y;
    EXPECT_EQ(f.ClientPixel(5, 30), 0x00ABCDEFu);  // the view's first row
    EXPECT_EQ(f.ClientPixel(w - 1, 30), 0x00ABCDEFu);
}

// "file" rebuilds the object from the kept file; "bezier sr." "main" does
// exactly the same while "cur object" is "file".
TEST(Commands, CurrentObjectFileReloadsTheKeptFile) {
    struct Case {
        const char* name;
        ButtonId button;
        int presses;
    } cases[] = {{"cur object", BtnCurrentObject, 6}, {"bezier sr. main", BtnBezierSurface, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppFixture f;
        f->scene.object.ObjectFileBuffer = SmallThreeDs();
        // The size and kind are kept beside the buffer, so all three are set together before a
        // reload.
        f->scene.object.ObjectFileSize = static_cast<uint32_t>(f->scene.object.ObjectFileBuffer.size());
        f->scene.object.ObjectFileKind = ObjectKind::ThreeDS;
        f.Key(0x74);  // p.xz, to see that the reload uses the current mapping
        f.Click(c.button, c.presses);

        Mesh want;
        // The reference is loaded from the same kept object. ASSERT prevents a comparison with a
        // mesh that failed to load.
        ASSERT_EQ(LoadObject(f->scene.object, want), LoadStatus::Ok);
        RebuildDerived(want, TexMapping::PlanarXZ);
        // Guards against both sides agreeing on some other object: the small file has five points.
        EXPECT_EQ(f->scene.mesh.VertexCount, 5);
        ExpectSameMesh(f->scene.mesh, want);
    }
}
